#pragma once
#include "StatusConfig.h"
#include "StatusFlow.h"

#include "MessagePrompter.h"
#include "MinuteClock.h"
#include "UnitBaseForm.h"

#include <QImage>

#include <memory>

class QLabel;
class QTimer;

namespace status {

// The status board: how many candidates of the day hold a queue number, per
// subject, refreshed every five seconds.
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormMain(const StatusConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *parent = nullptr);

    QLabel *PanelTop;
    QLabel *LabelGround;
    QLabel *LabelTopLeft;
    QLabel *LabelBottom;
    QTimer *TimerPaint;
    QTimer *TimerTime;

    void TimerPaintTimer();
    void TimerTimeTimer();

    bool clockValid() const { return m_clock->started(); }
    const QImage &tableImage() const { return m_tableImage; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormShow();
    void showSite(const SiteRead &site);

    StatusConfig m_cfg;
    StatusFlow m_flow;
    vm::MessagePrompter &m_prompter;
    bool m_shown = false;
    QImage m_tableImage;
    int m_tableY = 0;
    std::unique_ptr<vm::MinuteClock> m_clock;   // PanelTop on TimerTime
};

} // namespace status
