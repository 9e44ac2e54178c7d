#pragma once
#include "StatusConfig.h"
#include "StatusFlow.h"

#include "BoardForm.h"
#include "MinuteClock.h"

#include <memory>

class QLabel;
class QTimer;

namespace status {

// The status board: how many candidates of the day hold a queue number, per
// subject, refreshed every five seconds.
class TFormMain : public vm::BoardForm {
    Q_OBJECT
public:
    TFormMain(const StatusConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent = nullptr);

    QLabel *LabelGround;
    QLabel *LabelTopLeft;
    QLabel *LabelBottom;
    QTimer *TimerPaint;
    QTimer *TimerTime;

    void TimerPaintTimer();
    void TimerTimeTimer();

    bool clockValid() const { return m_clock->started(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void showSite(const SiteRead &site);

    StatusConfig m_cfg;
    StatusFlow m_flow;
    bool m_shown = false;
    std::unique_ptr<vm::MinuteClock> m_clock;   // PanelTop on TimerTime
};

} // namespace status
