/*
 * The dialog for adding or editing a full-screen notice: four subject check boxes, a text box
 * limited to kContentWidth characters, and save and cancel buttons. In add mode, each tick
 * rebuilds Subjects from all the ticked boxes. In edit mode, FormShow normalises the caller's
 * Subjects and shows them read-only, fills the text, and fetches the ids the save needs.
 * btnSaveClick passes everything to NoticeFlow::saveFull and sets OKFlag and closes only when the
 * flow returns no message.
 */
#include "UnitFullAdd.h"

#include "Prompter.h"
#include "SubjectName.h"
#include "TDMDesk.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitFullAdd");
constexpr int kContentWidth = 400;
} // namespace

TFormFullAdd::TFormFullAdd(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("全屏显示信息"));
    // Any maximised state is cleared, so the dialog opens at its layout size.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    CheckBox1 = new QCheckBox(vm::subjectName(1), this);
    CheckBox2 = new QCheckBox(vm::subjectName(2), this);
    CheckBox3 = new QCheckBox(vm::subjectName(3), this);
    CheckBox4 = new QCheckBox(vm::subjectName(4), this);
    MemoContent = new QPlainTextEdit(this);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnQuit = new QPushButton(QStringLiteral("取消"), this);
    btnSave->setAutoDefault(false);
    btnQuit->setAutoDefault(false);
    auto *subjects = new QHBoxLayout;
    subjects->addWidget(new QLabel(QStringLiteral("显示科目："), this));
    for (QCheckBox *b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4}) {
        subjects->addWidget(b);
        // All four boxes share one handler, which reads every box rather than only the one
        // clicked.
        connect(b, &QCheckBox::clicked, this, &TFormFullAdd::CheckBox1Click);
    }
    subjects->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnQuit);
    auto *main = new QVBoxLayout(this);
    main->addLayout(subjects);
    main->addWidget(new QLabel(QStringLiteral("显示内容："), this));
    main->addWidget(MemoContent);
    main->addLayout(buttons);
    // The memo takes at most 400 characters, as the column's readers expect.
    connect(MemoContent, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = MemoContent->toPlainText();
        // Setting the shortened text emits textChanged again. That second pass sees exactly
        // kContentWidth characters and changes nothing.
        if (t.size() > kContentWidth) {
            MemoContent->setPlainText(t.left(kContentWidth));
            // The cursor moves to the end so that typing continues after the cut text.
            MemoContent->moveCursor(QTextCursor::End);
        }
    });
    connect(btnSave, &QPushButton::clicked, this, &TFormFullAdd::btnSaveClick);
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormFullAdd::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TFormFullAdd::FormShow()
{
    // In add mode the boxes stay empty and editable, and m_ids stays empty.
    if (!Editing)
        return;
    // The save checks the subject list, which the caller may have left empty.
    Subjects = NoticeFlow::storedSet(Subjects.str, Subjects.strEX);
    const QList<QCheckBox *> boxes{CheckBox1, CheckBox2, CheckBox3, CheckBox4};
    for (int i = 0; i < boxes.size(); ++i) {
        boxes[i]->setChecked(Subjects.subjects.contains(i + 1));
        // The boxes are disabled, so in edit mode only the text can change.
        boxes[i]->setEnabled(false);
    }
    MemoContent->setPlainText(Content);
    try {
        // On failure only a log entry is made and m_ids keeps its previous value, which is empty
        // on the first show. A later save still uses it.
        m_ids = m_flow.idsOf(Subjects.str);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
    }
}

void TFormFullAdd::CheckBox1Click()
{
    QList<int> ticked;
    const QList<QCheckBox *> boxes{CheckBox1, CheckBox2, CheckBox3, CheckBox4};
    for (int i = 0; i < boxes.size(); ++i) {
        if (boxes[i]->isChecked())
            ticked << i + 1;
    }
    // Subject numbers start at 1: box index 0 maps to subject 1, and index 3 maps to subject 4.
    Subjects = NoticeFlow::subjectSet(ticked);
}

void TFormFullAdd::btnSaveClick()
{
    QString message;
    {
        // WaitCursor is limited to the save call, so the cursor is restored before any warning.
        const WaitCursor wait;
        message = m_flow.saveFull(Editing, Subjects, MemoContent->toPlainText(), m_ids);
    }
    // An empty message means the save succeeded. Any other message is shown and the dialog stays
    // open.
    if (!message.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, message);
        return;
    }
    OKFlag = true;
    accept();
}

} // namespace desk
