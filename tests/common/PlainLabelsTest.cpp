// Text that looks like markup, as a booked name, a card or a notice may hold
// it, in the suite's message boxes and in the labels of its windows: shown as
// typed, never rendered.
#include "MessagePrompter.h"
#include "ModalAnswerer.h"
#include "PlainLabels.h"
#include "UnitBaseForm.h"

#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct MarkupCase {
    const char *name;
    QString text;
};
void PrintTo(const MarkupCase &c, std::ostream *os) { *os << c.name; }

class PlainTextTest : public testing::TestWithParam<MarkupCase> {};

// A label paints what it holds: rendered as markup, the tags and entities
// would take no room of their own.
void expectShownAsTyped(const QLabel &label, const QString &typed)
{
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), typed);
    if (!label.wordWrap())
        EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(typed));
}

TEST_P(PlainTextTest, MessageBoxesShowTheirTextAsTyped)
{
    const QString text = QStringLiteral("是否停用当前选中员工：") + GetParam().text + QStringLiteral("？");
    vm::MessageBoxPrompter prompter;
    QList<Qt::TextFormat> formats;
    vmtest::ModalAnswerer answerer([&](QWidget &w) {
        auto *box = qobject_cast<QMessageBox *>(&w);
        ASSERT_NE(box, nullptr);
        formats << box->textFormat();
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        expectShownAsTyped(*label, text);
    });
    prompter.show(nullptr, QStringLiteral("提示"), text, vm::MessagePrompter::Icon::Warning);
    EXPECT_FALSE(prompter.ask(nullptr, QStringLiteral("提示"), text));
    EXPECT_EQ(answerer.answered, 2);
    EXPECT_EQ(formats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));
}

TEST_P(PlainTextTest, LabelsOfAWindowShowTheirTextAsTyped)
{
    const QString text = GetParam().text;
    vm::TFormBaseForm form;
    auto *made = new QLabel(text, &form);
    auto *setLater = new QLabel(&form);
    form.show();
    setLater->setText(text);
    auto *addedShown = new QLabel(&form);   // a label a window adds while it stands
    addedShown->setText(text);
    addedShown->show();
    for (const QLabel *label : {made, setLater, addedShown})
        expectShownAsTyped(*label, text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlainTextTest,
    testing::Values(MarkupCase{"FontTag", QStringLiteral("<font color=white>张三</font>")},
                    MarkupCase{"Entity", QStringLiteral("李&amp;四")}, MarkupCase{"Bold", QStringLiteral("<b>王五</b>")},
                    MarkupCase{"LoneBracket", QStringLiteral("赵<六")},
                    MarkupCase{"Break", QStringLiteral("<br>钱七&nbsp;<hr>")}),
    [](const auto &info) { return std::string(info.param.name); });

// A label the program means to render as markup keeps its format.
TEST(PlainLabelsTest, ALabelAskedToRenderMarkupKeepsIt)
{
    vm::TFormBaseForm form;
    auto *rich = new QLabel(&form);
    rich->setTextFormat(Qt::RichText);
    rich->setText(QStringLiteral("<b>x</b>"));
    form.show();
    EXPECT_EQ(rich->textFormat(), Qt::RichText);
}

// A plain dialog of a program (not one of the suite's forms) counts as well.
TEST(PlainLabelsTest, ReachesWindowsThatAreNotFormsOfTheSuite)
{
    vm::keepLabelsPlain();
    QWidget window;
    auto *label = new QLabel(QStringLiteral("<i>x</i>"), &window);
    window.show();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

} // namespace
