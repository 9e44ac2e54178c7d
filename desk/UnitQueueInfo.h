#pragma once
#include "DeskContext.h"
#include "QueueInfoFlow.h"
#include "UnitBaseForm.h"

#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace vm {
class Voice;
}

namespace desk {

// The desk's on-screen queue slip: shows and speaks the number, then closes by
// itself when its countdown runs out.
class TFormQueueInfo : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormQueueInfo(DeskContext &ctx, QWidget *parent = nullptr);
    ~TFormQueueInfo() override;

    int SecondsLeft = 5;
    int StudentID = 0;
    int AlreadyNumbered = 0;

    QLabel *LabelStr1 = nullptr;
    QLabel *LabelSequence = nullptr;
    QLabel *LabelInfo = nullptr;
    QLabel *ImagePhoto = nullptr;
    QLabel *LabelSeconds = nullptr;
    QLabel *LabelStr = nullptr;
    QPushButton *ButtonQuit = nullptr;
    QTimer *Timer = nullptr;

    void TimerTimer();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void FormShow();

    DeskContext &m_ctx;
    QueueInfoFlow m_flow;
    std::unique_ptr<vm::Voice> m_voice;
};

} // namespace desk
