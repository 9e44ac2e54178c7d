// The charge station's windows: the main form's record panel, the row
// chooser, the manual-entry dialog and the message boxes.
#include "ChargeFlow.h"
#include "PromptedBox.h"
#include "UnitInput.h"
#include "UnitMain.h"
#include "UnitStuChoose.h"

#include "BoardStyle.h"
#include "RecordingPrompter.h"
#include "RecordGrid.h"
#include "SpeechLog.h"
#include "UnitConfig.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Two rows alike but for id and subject, 科目二 with id 1 and 科目三 with id 2, both unmarked.
QList<charge::ChargeRow> twoRows()
{
    charge::ChargeRow a{1, QStringLiteral("张三"), QStringLiteral("110101199001011234"), QStringLiteral("C1"),
                        QStringLiteral("科目二"), QStringLiteral("未核查"), 0};
    charge::ChargeRow b = a;
    b.id = 2;
    b.Sub = QStringLiteral("科目三");
    return {a, b};
}

TEST(ChargeChooserTest, ChosenRowIsTheCurrentRecord)
{
    charge::TFormStuChoose chooser(twoRows());
    // One grid row per offered row, with the subject in column 4.
    EXPECT_EQ(chooser.Grid->rowCount(), 2);
    EXPECT_EQ(chooser.Grid->item(1, 4)->text(), QStringLiteral("科目三"));
    chooser.Grid->setCurrentCell(1, 2);
    QTest::mouseClick(chooser.ButtonOK, Qt::LeftButton);
    // OK takes the current row: the second, whose id is also 2.
    EXPECT_EQ(chooser.ChosenRow, 2);

    charge::TFormStuChoose left(twoRows());
    left.Grid->setCurrentCell(1, 2);
    QTest::mouseClick(left.ButtonBack, Qt::LeftButton);
    // Back leaves ChosenRow at 0 even with a row current.
    EXPECT_EQ(left.ChosenRow, 0);
}

// The longest name, number and car type the table holds: each cut at its
// column ends in "…", and its tooltip holds it whole.
TEST(ChargeChooserTest, LongestTextsEndInAnEllipsis)
{
    QList<charge::ChargeRow> rows = twoRows();
    rows[0].Name = QString(100, QChar(0x6B27));
    rows[0].IDCardNum = QString(50, QLatin1Char('8'));
    rows[0].CarType = QStringLiteral("C1A1A2A3B1B2C2C3C4C5");
    charge::TFormStuChoose chooser(rows);
    // The chooser is shown so its columns are laid out before the shown, possibly cut, texts are
    // read.
    chooser.show();
    const QStringList texts{rows[0].Name, rows[0].IDCardNum, rows[0].CarType};
    for (int column = 1; column <= 3; ++column) {
        EXPECT_TRUE(chooser.Grid->shownText(0, column).endsWith(QStringLiteral("…")))
            << chooser.Grid->shownText(0, column).toStdString();
        EXPECT_EQ(chooser.Grid->item(0, column)->toolTip(), texts[column - 1]);
    }
    // The second row's short name fits and is shown whole.
    EXPECT_EQ(chooser.Grid->shownText(1, 1), QStringLiteral("张三"));
}

TEST(ChargeInputTest, BlankNumberIsRefusedAndTheNumberTrimmed)
{
    vmtest::RecordingPrompter prompter;
    charge::TFormInput input(prompter);
    input.EditIDCardNum->setText(QStringLiteral("   "));
    QTest::mouseClick(input.ButtonOK, Qt::LeftButton);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请输入您的证件号码！")});
    // A blank number only prompts; the dialog is not accepted, its result staying 0.
    EXPECT_EQ(input.result(), 0);
    input.EditIDCardNum->setText(QStringLiteral(" 110101199001011234 "));
    QTest::mouseClick(input.ButtonOK, Qt::LeftButton);
    // Spaces around the number are trimmed from InputIDCardNum.
    EXPECT_EQ(input.InputIDCardNum, QStringLiteral("110101199001011234"));

    charge::TFormInput cancelled(prompter);
    cancelled.EditIDCardNum->setText(QStringLiteral("110101199001011234"));
    QTest::mouseClick(cancelled.ButtonCancel, Qt::LeftButton);
    // Cancel discards the typed number.
    EXPECT_TRUE(cancelled.InputIDCardNum.isEmpty());
}

// A server nobody answers on: the forms are built without touching a database.
vm::DbSettings nowhere()
{
    vm::DbSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = 1;
    return s;
}

// Dark blue is the kiosk's background; every text of the record panel must
// stand out on it as the other panels' texts do.
TEST(ChargeMainFormTest, RecordPanelTextsAreWhiteOnTheKioskBlue)
{
    vmtest::SpeechLog speech;
    vmtest::RecordingPrompter prompter;
    vm::DbConnection dm(QStringLiteral("charge_panel_dm"), nowhere());
    charge::TFormMain form(dm, prompter);
    // The timer is stopped so the form does no polling of its own during the test.
    form.Timer->stop();
    const QColor blue = vm::bgrColor(vm::kTitlePanelColor);
    EXPECT_EQ(form.PanelInfo->palette().color(form.PanelInfo->backgroundRole()), blue);
    const QList<QLabel *> labels = form.PanelInfo->findChildren<QLabel *>();
    // The labels are counted so a label added to the panel without white text cannot slip past the
    // loop.
    ASSERT_EQ(labels.size(), 8) << "four captions and four values";
    for (QLabel *label : labels) {
        // Polishing applies the style before the palette is read; an unpolished label can still
        // report default colours.
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(Qt::white))
            << label->text().toStdString();
    }
    form.LabelStr->ensurePolished();
    // LabelStr is polished too, so both colours come from the applied style.
    EXPECT_EQ(form.lbName->palette().color(form.lbName->foregroundRole()),
              form.LabelStr->palette().color(form.LabelStr->foregroundRole()))
        << "the panel's texts look like the station's other texts";
}

// ---- every message box of the station ----

class ChargeBoxTest;
// act drives one window through the fixture; box is the one message box it must raise.
struct ChargeBoxCase {
    const char *name;
    void (*act)(ChargeBoxTest &);
    vmtest::Box box;
};
void PrintTo(const ChargeBoxCase &c, std::ostream *os) { *os << c.name; }

class ChargeBoxTest : public testing::TestWithParam<ChargeBoxCase> {
public:
    vmtest::SpeechLog speech;
    vmtest::RecordingPrompter prompter;
    // Every window here is given the unanswered server, and config files go to a temporary
    // directory.
    vm::DbConnection dm{QStringLiteral("charge_box_dm"), nowhere()};
    QTemporaryDir dir;
};

TEST_P(ChargeBoxTest, CaptionIconAndButtons)
{
    GetParam().act(*this);
    vmtest::expectOnlyBox(prompter, GetParam().box);
}

using Icon = vm::MessagePrompter::Icon;
// Escape on the main form asks a question; OK in the config dialog warns of an empty host, and
// with a host where no server answers shows the connection failure without an icon.
INSTANTIATE_TEST_SUITE_P(Table, ChargeBoxTest, testing::Values(
    ChargeBoxCase{"Exit",
                  [](ChargeBoxTest &t) {
                      charge::TFormMain form(t.dm, t.prompter);
                      form.Timer->stop();
                      QTest::keyClick(&form, Qt::Key_Escape);
                  },
                  {"提示", "确定要退出吗?", Icon::Question, true}},
    ChargeBoxCase{"NoNumber",
                  [](ChargeBoxTest &t) {
                      charge::TFormInput input(t.prompter);
                      QTest::mouseClick(input.ButtonOK, Qt::LeftButton);
                  },
                  {"提示", "请输入您的证件号码！", Icon::Warning}},
    ChargeBoxCase{"NoHost",
                  [](ChargeBoxTest &t) {
                      // The fee-sort config dialog serves this station, writing ChargeVerify.conf
                      // in the temporary directory.
                      feesort::TFormConfig dlg(t.dm, t.dir.filePath(QStringLiteral("ChargeVerify.conf")), t.prompter);
                      dlg.ButtonOK->click();
                  },
                  {"提示", "请填写服务器地址！", Icon::Warning}},
    ChargeBoxCase{"NoServer",
                  [](ChargeBoxTest &t) {
                      feesort::TFormConfig dlg(t.dm, t.dir.filePath(QStringLiteral("ChargeVerify.conf")), t.prompter);
                      dlg.RzEditHost->setText(QStringLiteral("127.0.0.1"));
                      dlg.ButtonOK->click();
                  },
                  {"提示", "服务器连接失败，请确认服务器地址是否正确！", Icon::None}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
