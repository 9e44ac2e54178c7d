#pragma once
#include "DeskContext.h"
#include "NoticeFlow.h"
#include "UnitBaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace desk {

// The call board's top line for one subject and car type.
class TFormAddDispatch : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormAddDispatch(DeskContext &ctx, int testSub, const QString &carTypeText, QWidget *parent = nullptr);

    QLabel *LabelSub = nullptr;
    QLabel *LabelCarType = nullptr;
    QLineEdit *MemoTxt = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormShow();

    DeskContext &m_ctx;
    NoticeFlow m_flow;
    int m_testSub;
    QString m_carType;
    std::optional<QString> m_shown;   // what the editor was opened with
};

} // namespace desk
