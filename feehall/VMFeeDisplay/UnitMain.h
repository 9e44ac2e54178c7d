#pragma once
#include "FeeBottomLine.h"
#include "FeeDisplayConfig.h"
#include "FeeTableFlow.h"

#include "BoardForm.h"
#include "MinuteClock.h"

#include <memory>

class QLabel;
class QTimer;

namespace feedisplay {

class TCallThread;

// The fee hall board: the open tickets page by page, the scrolling calls at
// the bottom, the clock, and the calling thread that speaks the calls.
class TFormMain : public vm::BoardForm {
    Q_OBJECT
public:
    // `dm` is the data module's connection (clock and bottom line).
    TFormMain(const FeeDisplayConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter,
              QWidget *parent = nullptr);
    ~TFormMain() override;   // FormDestroy: waits for the calling thread

    QLabel *LabelTopLeft;
    QLabel *LabelGoOn;
    QTimer *TimerPaint;
    QTimer *TimerMove;
    QTimer *TimerTime;

    void TimerPaintTimer();
    void TimerMoveTimer();
    void TimerTimeTimer();

    const FeeTableFlow &table() const { return m_table; }
    const FeeTableTick &lastTableTick() const { return m_lastTable; }
    bool clockValid() const { return m_clock->started(); }
    TCallThread *callThread() const { return m_thread.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    FeeDisplayConfig m_cfg;
    vm::DbConnection &m_dm;
    FeeTableFlow m_table;
    FeeBottomLine m_bottom;
    std::unique_ptr<TCallThread> m_thread;
    bool m_shown = false;

    FeeTableTick m_lastTable;
    std::unique_ptr<vm::MinuteClock> m_clock;   // PanelTop on TimerTime
};

} // namespace feedisplay
