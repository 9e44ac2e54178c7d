#pragma once
#include "BoardTable.h"
#include "DisplayConfig.h"
#include "ScrollLines.h"
#include "UnitCallFunction.h"

#include "BoardForm.h"
#include "MinuteClock.h"

#include <memory>

class QLabel;
class QTimer;

namespace display {

class TCallThread;

// The call board "叫号管理": the paged table, the scrolling bottom and top
// lines, the clock and the calling thread. Every tick's database work runs
// in the flows on a connection of its own.
class TFormMain : public vm::BoardForm {
    Q_OBJECT
public:
    // `dm` is the data module's connection, already connected by LoadConfig.
    TFormMain(const DisplayConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent = nullptr);
    ~TFormMain() override;   // FormDestroy: waits for the calling thread

    CallState &callState() { return m_callState; }
    const TableTick &lastTableTick() const { return m_lastTable; }
    QString bottomText() const;
    QString topText() const;
    bool clockValid() const { return m_clock->started(); }

    QLabel *LabelTestSub;
    QLabel *LabelVersion;
    QLabel *LabelGoOnTop;
    QLabel *LabelGoOn;
    QTimer *TimerPaint;
    QTimer *TimerMove;
    QTimer *TimerTopContent;
    QTimer *TimerTime;

    void TimerPaintTimer();
    void TimerMoveTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void TimerTopContentTimer();
    void TimerTimeTimer();
    void showFullDisplay();

    DisplayConfig m_cfg;
    vm::DbConnection &m_dm;
    CallState m_callState;
    BoardTableFlow m_table;
    BottomLineFlow m_bottom;
    TopLineFlow m_top;
    std::unique_ptr<TCallThread> m_thread;
    bool m_shown = false;

    TableTick m_lastTable;
    std::unique_ptr<vm::MinuteClock> m_clock;   // PanelTop on TimerTime
};

} // namespace display
