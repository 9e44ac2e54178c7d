// The desk's questions and dialogs that name a person, as the operator sees
// them (the real message boxes and dialogs, answered No): a name holding tags
// or entities is shown as it was booked, and hides nothing of the question.
#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "ModalAnswerer.h"
#include "StudentRows.h"
#include "UnitEmployeeReg.h"
#include "UnitRecharge.h"
#include "UnitRechargeMgr.h"
#include "UnitSearchInfo.h"
#include "UnitUserMgr.h"
#include "UserFlow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <ostream>
#include <tuple>

namespace {

// Declared ahead so that DialogCase can hold a function that takes the fixture.
class NameDialogTest;

struct DialogCase {
    const char *name;
    // Books `person`, opens the screen and asks its question; returns what the
    // dialog's text starts with.
    std::function<QString(NameDialogTest &, const QString &person)> raise;
};
// A name for the generated test, and the person's text as it is booked, holding markup.
struct NameCase {
    const char *name;
    QString text;
};

// Each parameter pairs one dialog with one name, so every dialog is run with every name.
class NameDialogTest : public desktest::DeskFormTest,
                       public testing::WithParamInterface<std::tuple<DialogCase, NameCase>> {
public:
    vm::DbConnection &conn() { return db(); }
    // The desk's screens with the message boxes the operator sees.
    desk::DeskContext &boxes()
    {
        // Built on first use: a second context with the same data module, folder and operator, but
        // real message boxes instead of the recording prompter.
        if (!m_boxesCtx)
            m_boxesCtx = std::make_unique<desk::DeskContext>(
                desk::DeskContext{*m_dm, m_boxes, m_site.binDir(), m_ctx->op});
        return *m_boxesCtx;
    }

protected:
    void TearDown() override
    {
        // Dropped before the fixture's own teardown, while everything the context refers to still
        // exists.
        m_boxesCtx.reset();
        DeskFormTest::TearDown();
    }

    vm::MessageBoxPrompter m_boxes;
    std::unique_ptr<desk::DeskContext> m_boxesCtx;
};

QString staffQuestion(NameDialogTest &t, const QString &person, bool disabled)
{
    // IsDel follows the case, so the row is listed under the matching status filter.
    t.conn().exec(QStringLiteral("insert into employee set `Name`=:aName, IDCardNum='1', IsDel=:aZT"),
                  {{QStringLiteral("aName"), person}, {QStringLiteral("aZT"), disabled ? 1 : 0}});
    desk::TFormEmployeeReg form(t.boxes());
    form.show();
    // Index 2 lists disabled staff and 1 lists active staff; the change handler is called directly
    // so that the filter takes effect before the refresh.
    form.cbZT->setCurrentIndex(disabled ? 2 : 1);
    form.cbZTChange();
    form.btnRefresh->click();
    form.btnOp->click();
    return (disabled ? QStringLiteral("是否启用当前选中员工：") : QStringLiteral("是否停用当前选中员工：")) + person
           + QStringLiteral("？");
}

QString searchDelete(NameDialogTest &t, const QString &person)
{
    vmtest::insertStudent(t.conn(), {{QStringLiteral("Name"), person},
                                     {QStringLiteral("IDCardNum"), QStringLiteral("110101199001011234")},
                                     {QStringLiteral("TestSub"), 1}});
    desk::TFormSearchInfo form(t.boxes());
    form.show();
    // The start date is set to today so that the booked student falls within the searched range.
    form.DateB->setDate(QDate::currentDate());
    form.btnRefresh->click();
    form.btnDel->click();
    // The expected prefix ends after the ID and its space; the question goes on past it.
    return QStringLiteral("确认删除") + person + QStringLiteral("(110101199001011234) ");
}

QString userRetire(NameDialogTest &t, const QString &person)
{
    // The person is booked as the user's login, which the delete question names.
    desk::UserFlow(t.conn()).save({}, person, QStringLiteral("王五"), QStringLiteral("pw"));
    desk::TFormUserMgr form(t.boxes());
    form.show();
    form.ButtonDel->click();
    return QStringLiteral("是否删除用户 ") + person + QStringLiteral("？");
}

QString recharge(NameDialogTest &t, const QString &person)
{
    t.conn().exec(QStringLiteral("insert into employee set `Name`=:aName, IDCardNum='1', ICCardNum='9'"),
                  {{QStringLiteral("aName"), person}});
    desk::TFormRechargeMgr form(t.boxes());
    form.show();
    form.btnRefresh->click();
    // Selects the only row; cbAdd then opens the recharge dialog, whose name label must equal the
    // person.
    form.DBGrid->setCurrentCell(0, 1);
    form.cbAdd->click();
    return person;
}

// The label that carries the person: the box's text, or the recharge dialog's name.
const QLabel *personLabel(QWidget &modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(&modal)) {
        // A message box must show its text as plain text; qt_msgbox_label is the object name of
        // the label that QMessageBox uses for its text.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        return box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    }
    if (auto *dialog = qobject_cast<desk::TFormRecharge *>(&modal))
        return dialog->LabelName;
    // Any other modal makes the answerer's assertion fail and name its class.
    return nullptr;
}

TEST_P(NameDialogTest, ShowsTheNameAsBooked)
{
    const auto &[dialog, name] = GetParam();
    // Counts the modals seen, so a question that never appears, or appears twice, fails.
    int looked = 0;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool whole = false;
    vmtest::ModalAnswerer answerer([&](QWidget &modal) {
        const QLabel *label = personLabel(modal);
        ASSERT_NE(label, nullptr) << modal.metaObject()->className();
        ++looked;
        text = label->text();
        format = label->textFormat();
        // Rendered as markup, tags and entities would take no room.
        whole = label->wordWrap() || label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(text);
    });
    const QString expected = dialog.raise(*this, name.text);
    ASSERT_EQ(looked, 1);
    // Only the start is compared, since the question's text may continue after the name.
    EXPECT_TRUE(text.startsWith(expected)) << text.toStdString();
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(whole);
}

// Lets gtest print a parameter as dialog_name.
void PrintTo(const std::tuple<DialogCase, NameCase> &c, std::ostream *os)
{
    *os << std::get<0>(c).name << '_' << std::get<1>(c).name;
}

// Five dialogs combined with three names give fifteen cases, named dialog_name.
INSTANTIATE_TEST_SUITE_P(
    Table, NameDialogTest,
    testing::Combine(
        testing::Values(DialogCase{"StaffDisable", [](NameDialogTest &t, const QString &p) { return staffQuestion(t, p, false); }},
                        DialogCase{"StaffEnable", [](NameDialogTest &t, const QString &p) { return staffQuestion(t, p, true); }},
                        DialogCase{"SearchDelete", searchDelete}, DialogCase{"UserRetire", userRetire},
                        DialogCase{"Recharge", recharge}),
        testing::Values(NameCase{"FontTag", QStringLiteral("<font color=white>x</font>张三")},
                        NameCase{"Entity", QStringLiteral("李&amp;四")}, NameCase{"Bold", QStringLiteral("<b>王五</b>")})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
