/*
 * Declares the kiosk main form, which is both the window and the SortScreens implementation the
 * sort flow drives. It owns the voice and finger engine it is given. The data module, config and
 * prompter are held by reference and must outlive the form.
 */
#pragma once
#include "NumberingFlow.h"
#include "SlipFlow.h"
#include "SortConfig.h"
#include "SortFlow.h"
#include "SortSite.h"

#include "FingerEngine.h"
#include "MessagePrompter.h"
#include "MinuteClock.h"
#include "UnitBaseForm.h"
#include "UnitCardReader.h"

#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace vm {
class Voice;
}

namespace sorting {

class InformationUpload;

// The sorting kiosk "考生排号": polls the card reader, takes manual entries,
// runs the sorting flow and opens its dialogs.
class TFormMain : public vm::TFormBaseForm, public SortScreens {
    Q_OBJECT
public:
    // `dm` is the data module; it is connected when the form is first shown.
    TFormMain(vm::DbConnection &dm, SortConfig &cfg, vm::MessagePrompter &prompter,
              std::unique_ptr<vm::Voice> voice, std::unique_ptr<vm::FingerEngine> engine, QWidget *parent = nullptr);
    ~TFormMain() override;

    // Created in the constructor and owned through Qt parenting.
    QLabel *PanelTop, *LabelTopLeft, *Label2, *Label3, *LabelStr, *LabelReadCardStr, *ImagePhoto;
    QPushButton *ButtonInput;
    QTimer *Timer, *TimerTime;

    void TimerTimer();
    void TimerTimeTimer();
    void ButtonInputClick();
    bool connected() const { return m_connected; }
    const SiteSettings &site() const { return m_site; }
    SortFlow &flow() { return m_flow; }

    // The screens of a run.
    void showStatus(const QString &text) override;
    QString status() const override;
    StuChoice chooseRow(const QList<StuRow> &rows, StuChooseFlow &flow) override;
    int askWalkIn() override;
    WalkInChoice askWalkInEx() override;
    NumberingResult numberWithForm(const NumberingHandover &h) override;
    void showSlip(int rowId, int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;   // FormCloseQuery

private:
    void FormShow();
    void run(const SortRequest &request);
    void AppException(const QString &text);

    vm::DbConnection &m_dm;
    SortConfig &m_cfg;
    vm::MessagePrompter &m_prompter;
    std::unique_ptr<vm::Voice> m_voice;
    std::unique_ptr<vm::FingerEngine> m_engine;
    // Declared before m_numbering, m_flow and m_slip, which are given references to it and to
    // m_voice during construction.
    SiteSettings m_site;
    NumberingFlow m_numbering;
    SortFlow m_flow;
    SlipFlow m_slip;
    // Turns null when the self-deleting thread is gone.
    QPointer<InformationUpload> m_thread;
    // Card data from the current poll; a scope guard in TimerTimer clears it after each tick.
    vm::TIDCardData m_card{};
    QString m_sdtNumber, m_sdtName;
    std::unique_ptr<vm::MinuteClock> m_clock;   // PanelTop on TimerTime
    int m_ticks = 0;
    // Tested and held by BusyGuard in TimerTimer and ButtonInputClick, so that only one of them
    // works at a time.
    bool m_busy = false;
    // A false value makes manual entry reopen the data module before its dialog.
    bool m_connected = true;
    // Shared by reference with every numbering form.
    bool m_engineStarted = false;
    bool m_shown = false;
};

} // namespace sorting
