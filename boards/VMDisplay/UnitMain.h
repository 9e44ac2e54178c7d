#pragma once
#include "BoardTable.h"
#include "DisplayConfig.h"
#include "ScrollLines.h"
#include "UnitCallFunction.h"

#include "UnitBaseForm.h"

#include <QDateTime>
#include <QImage>

#include <memory>

class QLabel;
class QTimer;

namespace display {

class TCallThread;

// The call board "叫号管理": the paged table, the scrolling bottom and top
// lines, the clock and the calling thread. Every tick's database work runs
// in the flows on a connection of its own.
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    // `dm` is the data module's connection, already connected by LoadConfig.
    TFormMain(const DisplayConfig &cfg, vm::DbConnection &dm, QWidget *parent = nullptr);
    ~TFormMain() override;   // FormDestroy: waits for the calling thread

    CallState &callState() { return m_callState; }
    const TableTick &lastTableTick() const { return m_lastTable; }
    QString bottomText() const;
    QString topText() const;
    bool clockValid() const { return m_clockValid; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormShow();
    void TimerPaintTimer();
    void TimerMoveTimer();
    void TimerTopContentTimer();
    void TimerTimeTimer();
    void startClock(const QDateTime &serverTime);
    void showFullDisplay();
    static void placeLabel(QLabel *label, const MovingLabel &state);

    DisplayConfig m_cfg;
    vm::DbConnection &m_dm;
    CallState m_callState;
    BoardTableFlow m_table;
    BottomLineFlow m_bottom;
    TopLineFlow m_top;
    std::unique_ptr<TCallThread> m_thread;
    bool m_shown = false;

    QLabel *PanelTop;
    QLabel *LabelTestSub;
    QLabel *LabelVersion;
    QLabel *LabelGoOnTop;
    QLabel *LabelGoOn;
    QTimer *TimerPaint;
    QTimer *TimerMove;
    QTimer *TimerTopContent;
    QTimer *TimerTime;

    TableTick m_lastTable;
    QImage m_tableImage;   // the last table drawn
    int m_tableY = 0;
    QDateTime m_serverTime;
    bool m_clockValid = false;
};

} // namespace display
