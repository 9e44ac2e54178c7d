#pragma once
#include "BaseSetFlow.h"
#include "DeskContext.h"
#include "UnitBaseForm.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace desk {

// The site's settings: call texts and timings, the board's page, the charge check.
class TFormBaseSet : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormBaseSet(DeskContext &ctx, QWidget *parent = nullptr);

    QLineEdit *edtCallTimes = nullptr;
    QLineEdit *edtCallTimeSpace = nullptr;
    QLineEdit *edtCallContent = nullptr;
    QLineEdit *edtCallContentL = nullptr;
    QLineEdit *edtCallContentNew = nullptr;
    QLineEdit *edtCallContentNewEX = nullptr;
    QLineEdit *edtReFreshTimeSpace = nullptr;
    QLineEdit *edtStuNo = nullptr;
    QLineEdit *edtContentBottom = nullptr;
    QCheckBox *cbChargeVerify = nullptr;
    QPushButton *btnKSCC = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonQuit = nullptr;

    // One template field with its token boxes ("科目", "车型", "序号", "场次");
    // the template for subjects 1 and 4 has no car-type box.
    struct Template {
        QLineEdit *edit = nullptr;
        std::array<QCheckBox *, 4> boxes{};
    };
    Template tplContent, tplContentL, tplContentNew, tplContentNewEX;

    void FormShow();
    void ButtonSaveClick();
    void btnKSCCClick();
    int chargeVerifyTag() const { return m_chargeVerify; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTemplate(Template &t, bool withCarType);
    static void refreshBoxes(const Template &t);
    static void boxClicked(const Template &t, int token);
    BaseSettings fields() const;

    DeskContext &m_ctx;
    BaseSetFlow m_flow;
    int m_chargeVerify = 0;
};

} // namespace desk
