/*
 * Declares the entrance station's main window. Its public labels and timers match the fields of
 * the flow's EntranceScreen. Its private state is the voice and tick clock handed to the flow, the
 * flow itself, and the flags that stop a second check, a second start-up and a second shutdown.
 */
#pragma once
#include "EntranceFlow.h"

#include "MessagePrompter.h"
#include "UnitBaseForm.h"

#include <memory>

class QLabel;
class QTimer;

namespace entrance {

// The entrance station "入场管理": identity cards on the reader, staff IC
// cards typed by the keyboard-wedge reader (digits, then Enter).
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormMain(EntranceConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent = nullptr);
    ~TFormMain() override;

    QLabel *LabelReadCardStr;
    QLabel *LabelStr;
    QLabel *LabelTopLeft;
    QLabel *LabelName;
    QLabel *LabelIDCardNum;
    QLabel *LabelType;
    QLabel *ImagePhoto;
    QTimer *TimerCard;
    QTimer *TimerClearInfo;

    void TimerCardTimer();
    void TimerClearInfoTimer();
    EntranceFlow &flow() { return *m_flow; }
    bool busy() const { return m_busy; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void FormCloseQuery();
    void render();

    vm::MessagePrompter &m_prompter;
    std::unique_ptr<vm::Voice> m_voice;
    vm::SystemTickClock m_clock;
    // Built from *m_voice and m_clock; being declared after them, it is destroyed before them.
    std::unique_ptr<EntranceFlow> m_flow;
    // Taken by the BusyGuard in the card tick and on Enter.
    bool m_busy = false;
    bool m_shown = false;
    bool m_closed = false;
};

} // namespace entrance
