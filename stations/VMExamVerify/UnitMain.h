#pragma once
#include "ExamVerifyFlow.h"

#include "MessagePrompter.h"
#include "UnitBaseForm.h"

#include <memory>

class QLabel;
class QTimer;

namespace examverify {

// The exam-room check station "考试验证": a finger or an identity card, and
// whether the candidate passed the verification gate today.
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormMain(const ExamConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter,
              std::unique_ptr<vm::FingerEngine> engine, QWidget *parent = nullptr);
    ~TFormMain() override;

    QLabel *LabelStr;
    QLabel *LabelReadCardStr;
    QLabel *LabelFingerStr;
    QLabel *LabelTopLeft;
    QLabel *LabelName, *LabelIDCardNum, *LabelSub, *LabelSequence, *LabelCarType;
    QLabel *ImagePhoto;
    QTimer *TimerCard;
    QTimer *TimerClearInfo;

    void TimerCardTimer();
    void TimerClearInfoTimer();
    // The engine's OnCapture: a finger placed while busy is ignored.
    void FingerCapture(bool result, const QString &templateText);

    ExamVerifyFlow &flow() { return *m_flow; }
    vm::FingerEngine &engine() { return *m_engine; }
    bool busy() const { return m_busy; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void render();

    vm::MessagePrompter &m_prompter;
    std::unique_ptr<vm::Voice> m_voice;
    std::unique_ptr<vm::FingerEngine> m_engine;
    std::unique_ptr<ExamVerifyFlow> m_flow;
    bool m_busy = false;
    bool m_shown = false;
};

} // namespace examverify
