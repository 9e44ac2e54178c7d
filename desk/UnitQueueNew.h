/*
 * Declares the manual numbering dialog. Public widget fields and read-only accessors expose the
 * subject, car type and slot mode that the handlers record. showSlip is the hook ButtonOKClick
 * calls after a successful registration.
 */
#pragma once
#include "DeskContext.h"
#include "QueueNewFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace desk {

// Manual registration with an immediate queue number.
class TFormQueueNew : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormQueueNew(DeskContext &ctx, QWidget *parent = nullptr);

    QLineEdit *EditName = nullptr;
    QLineEdit *EditIDNum = nullptr;
    QComboBox *cbKSCC = nullptr;
    QComboBox *cbCarType = nullptr;
    QRadioButton *btn1 = nullptr;
    QRadioButton *btn2 = nullptr;
    QRadioButton *btn3 = nullptr;
    QRadioButton *btn4 = nullptr;
    QList<QPushButton *> carTypeButtons;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonQuit = nullptr;

    void btn1Click();
    void A1Click(QPushButton *button);
    void ButtonOKClick();

    int chosenSubject() const { return m_subject; }
    const QString &chosenCarType() const { return m_carType; }
    int slotMode() const { return m_slotMode; }

    // Opens the slip for a registered row; a test replaces it to stay out of the modal loop.
    std::function<void(int studentId, int alreadyNumbered)> showSlip;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormShow();

    DeskContext &m_ctx;
    QueueNewFlow m_flow;
    QButtonGroup *m_subjects = nullptr;
    QButtonGroup *m_carTypes = nullptr;
    // 0 means no subject radio has been clicked since the last show, and 1 to 4 follow btn1 to
    // btn4.
    int m_subject = 0;
    QString m_carType;
    // Copied from the flow's setup on each show and passed back unchanged in every QueueNewInput.
    int m_slotMode = 0;
};

} // namespace desk
