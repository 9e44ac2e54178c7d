#pragma once
#include "DeskContext.h"
#include "NoticeFlow.h"
#include "UnitBaseForm.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace desk {

// Adds a full-screen notice for a set of subjects, or edits the text of one.
class TFormFullAdd : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormFullAdd(DeskContext &ctx, QWidget *parent = nullptr);

    bool Editing = false;
    SubjectSet Subjects;      // set by the caller in edit mode
    QString Content;          // the text to edit
    bool OKFlag = false;

    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QPlainTextEdit *MemoContent = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnQuit = nullptr;

    void CheckBox1Click();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormShow();

    DeskContext &m_ctx;
    NoticeFlow m_flow;
    QList<int> m_ids;
};

} // namespace desk
