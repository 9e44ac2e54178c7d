#pragma once
#include "EnrolFlow.h"
#include "NumberingFlow.h"
#include "SortFlow.h"

#include "MessagePrompter.h"
#include "UnitBaseForm.h"

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace vm {
class Voice;
}

namespace sorting {

// The numbering form "考生排号": shows the candidate, enrols his fingerprint
// (when the site asks for it) and draws his number.
class TFormQueueOP : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormQueueOP(NumberingFlow &numbering, const SiteSettings &site, vm::FingerEngine &engine, bool &engineStarted,
                 vm::Voice &voice, vm::MessagePrompter &prompter, SortScreens &main, QWidget *parent = nullptr);
    ~TFormQueueOP() override;

    NumberingHandover Handover;   // set by the flow before it is shown
    int Result = -1;

    QLabel *Label8;
    QGroupBox *RzGroupBox1, *GroupBoxFinger;
    QLineEdit *EditName, *EditSex, *EditIDCardNum, *EditSub, *EditCarType, *EditTestDate, *EditSchoolName;
    QLabel *ImagePhoto, *LabelIndex, *LabelFingerStr;
    QWidget *PanelFinger;
    QPushButton *ButtonOK, *ButtonQuit;
    QTimer *TimerFinger;

    void FormShow();
    void ButtonOKClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int r) override;   // FormCloseQuery

private:
    void render();

    NumberingFlow &m_numbering;
    const SiteSettings &m_site;
    vm::FingerEngine &m_engine;
    vm::Voice &m_voice;
    vm::MessagePrompter &m_prompter;
    SortScreens &m_main;
    EnrolFlow m_enrol;
    NumberingSetup m_setup;
    QImage m_photo;
    int m_enrolCount = 3;
    bool m_shown = false;
    bool m_drawing = false;
};

} // namespace sorting
