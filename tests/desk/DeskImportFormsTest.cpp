/*
 * Drives the desk's import, mock-list and quota dialogs through their widgets against the test
 * database, and checks both the message boxes they raise and the rows they write. Helpers write
 * input files into a temporary folder: a GBK-encoded XML data packet or an xlsx sheet. Each helper
 * opens a form, points its chooseFile hook at the file, loads it and presses import. A
 * parameterised table then finds each expected box by its text among the prompter's recorded
 * boxes. A fixture holds student_info under a read lock from a second connection, so the booking
 * import can be stopped while an insert waits and then re-imported.
 */
#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "Gbk.h"
#include "UnitMockStuAdd.h"
#include "UnitMockStuImport.h"
#include "UnitMockStuList.h"
#include "UnitQueueFixed.h"
#include "UnitStuImport.h"
#include "UnitUnMockLimitAdd.h"
#include "XlsxWriter.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {
using desktest::DeskFormTest;
using Icon = desk::Prompter::Icon;
using Default = desk::Prompter::Default;

const QString kInUse = QStringLiteral("该文件已在其他地方打开，请关闭后再进行操作！");

// A client-dataset data file with the given rows, each a list of attributes.
QString writePacket(const QString &path, const QString &keyField, const QStringList &rows)
{
    // Returns an empty string when the file cannot be created, and callers pass that empty path on
    // to the form as the chosen file.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // The packet declares only keyField as a field, while each row string is pasted verbatim as
    // the attributes of a ROW element. A row can therefore carry attributes the metadata does not
    // list, such as IDCardNum next to the declared Name.
    QString xml = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                 "<FIELD attrname=\"%1\" fieldtype=\"string\" WIDTH=\"100\"/></FIELDS></METADATA><ROWDATA>")
                      .arg(keyField);
    for (const QString &r : rows)
        xml += QStringLiteral("<ROW ") + r + QStringLiteral("/>");
    xml += QStringLiteral("</ROWDATA></DATAPACKET>");
    // The bytes are written GBK-encoded even though the XML header names no encoding.
    f.write(vm::toGbk(xml));
    return path;
}

// What a driven screen needs: the desk, the database and a folder for files.
struct Env {
    desk::DeskContext &ctx;
    vm::DbConnection &db;
    QTemporaryDir &dir;

    // Yields an empty path when writeXlsx fails, so a failed write reaches the form as "no file
    // chosen" rather than failing the test outright.
    QString sheet(const QString &name, const QList<QList<QVariant>> &rows)
    {
        const QString path = dir.filePath(name);
        return desktest::writeXlsx(path, rows) ? path : QString();
    }
};

// Imports a one-row sheet into the block start..start+4, pressing import `times` times. With times
// 2 the second press meets the earlier import and asks whether to clear it.
void importBlock(Env &env, int times, int start = 1)
{
    const QString path = env.sheet(QStringLiteral("block.xlsx"),
                                   {{QStringLiteral("姓名")}, {QStringLiteral("张三"), QStringLiteral("110101199001011237"),
                                                              QString::number(start)}});
    desk::TFormQueueFixed form(env.ctx);
    form.show();
    // Captures path by reference; this is sound because path and form both live until this
    // function returns.
    form.chooseFile = [&] { return path; };
    form.EditDocumentButtonClick();
    // Picks the first subject and then calls the change handler explicitly, so the form's
    // subject-dependent state follows the selection.
    form.cbSub->setCurrentIndex(0);
    form.cbSubChange();
    // With start 5 the range is 5..9, which contains the MaxSequence 7 stored by
    // QueueFixedCounterInside and so triggers its refusal.
    form.EditMin->setText(QString::number(start));
    form.EditMax->setText(QString::number(start + 4));
    // The second press raises the repeat question; the fixture's prompter answers Yes, so that
    // import goes ahead too.
    for (int i = 0; i < times; ++i)
        form.btnImport->click();
}

void importMock(Env &env, const QString &path)
{
    desk::TFormMockStuImport form(env.ctx);
    form.show();
    form.chooseFile = [&] { return path; };
    form.EditDocumentButtonClick();
    form.btnImport->click();
}

// Unlike the other helpers, this one waits up to 60 s, because this form imports on a background
// thread and reports only when that thread ends.
void importBookings(Env &env, const QString &path)
{
    desk::TFormStuImport form(env.ctx);
    form.show();
    form.chooseFile = [&] { return path; };
    form.EditDocumentButtonClick();
    form.btnImport->click();
    // The import runs on a thread of its own and ends with its message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.importing(); }, 60000));
}

// Writes a sheet and, beside it, an empty ".~lock.<name>#" file; the import screens are expected
// to report such a file as open elsewhere. Returns an empty path if the lock file cannot be
// created.
QString heldByOffice(Env &env)
{
    const QString path = env.sheet(QStringLiteral("held.xlsx"), {{QStringLiteral("h")}, {QStringLiteral("x")}});
    QFile lock(env.dir.filePath(QStringLiteral(".~lock.held.xlsx#")));
    return lock.open(QIODevice::WriteOnly) ? path : QString();
}

// An empty editingId makes the dialog add a new quota rather than edit one; the number is typed
// into edtNum before OK.
void saveQuota(Env &env, const QString &editingId, const QString &number)
{
    desk::TFormUnMockLimitAdd form(env.ctx);
    form.EditingID = editingId;
    form.show();
    form.edtNum->setText(number);
    form.btnOK->click();
}

// Only the name varies between calls. A name of a single space is expected to be refused like an
// empty one.
void saveMock(Env &env, const QString &name)
{
    desk::TFormMockStuAdd form(env.ctx);
    form.show();
    form.edtName->setText(name);
    form.edtIDNo->setText(QStringLiteral("110101199001011237"));
    form.btnOK->click();
}

// One row of the box table: label names the instance, drive runs the screen, text is the expected
// box text in UTF-8. question chooses which recorded list is searched and whether def is checked.
struct BoxCase {
    const char *label;
    std::function<void(Env &)> drive;
    const char *text;
    Icon icon;
    bool question = false;
    Default def = Default::Yes;
};

// Lets gtest print the label instead of dumping the struct's bytes, which include a std::function.
void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.label; }

class DeskImportBoxTest : public DeskFormTest, public testing::WithParamInterface<BoxCase> {};

// Every box of the import, mock-list and quota screens: caption "提示", the
// screen's own icon, and for questions Yes/No with its default button.
TEST_P(DeskImportBoxTest, CaptionIconAndButtons)
{
    const BoxCase &c = GetParam();
    QTemporaryDir dir;
    Env env{*m_ctx, db(), dir};
    // Every question is answered Yes, so flows continue past confirmations, as QueueFixedAgain
    // needs.
    m_prompter.answer = true;
    c.drive(env);
    const QString text = QString::fromUtf8(c.text);
    // Questions and plain boxes are recorded in separate lists, so a question's text is looked up
    // only among questions.
    const QList<desktest::RecordingPrompter::Shown> &boxes = c.question ? m_prompter.questions : m_prompter.shown;
    // Searches all boxes, not just the last one, because a flow may show further boxes after the
    // one under test, for example the import report after the repeat question.
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const auto &b) { return b.text == text; });
    ASSERT_NE(box, boxes.end()) << "not shown: " << text.toStdString() << "; last: " << m_prompter.lastText().toStdString();
    EXPECT_EQ(box->caption, QStringLiteral("提示"));
    EXPECT_EQ(box->icon, c.icon);
    if (c.question)
        EXPECT_EQ(box->def, c.def);
}

// The final lambda names each instance after its label, so labels must be unique and valid as test
// names.
INSTANTIATE_TEST_SUITE_P(Table, DeskImportBoxTest, testing::Values(
    BoxCase{"QueueFixedWithoutFile",
            [](Env &env) {
                desk::TFormQueueFixed form(env.ctx);
                form.show();
                form.btnImport->click();
            },
            "请选择需要导入的数据文件！", Icon::Warning},
    BoxCase{"QueueFixedDone", [](Env &env) { importBlock(env, 1); }, "导入结束！", Icon::Warning},
    BoxCase{"QueueFixedAgain", [](Env &env) { importBlock(env, 2); },
            "在此之前已进行过当前操作，是否清除上一次操作导入的数据并继续导入？", Icon::Question, true, Default::Yes},
    BoxCase{"QueueFixedCounterInside",
            [](Env &env) {
                // Stores a counter row for subject 1 today with MaxSequence 7, which the block
                // 5..9 then overlaps.
                env.db.exec(QStringLiteral("insert into student_sort set TestSub=1, TestDate=CURRENT_DATE, MaxSequence=7"));
                importBlock(env, 1, 5);
            },
            "当前已排最大考试序号(7)包含起始序号，请重新选择序号范围！", Icon::Warning},
    BoxCase{"MockDataFileDone",
            [](Env &env) {
                importMock(env, writePacket(env.dir.filePath(QStringLiteral("m.xml")), QStringLiteral("Name"),
                                            {QStringLiteral("Name=\"甲\" IDCardNum=\"1\"")}));
            },
            "导入完成！", Icon::None},
    BoxCase{"MockSheetDone", [](Env &env) { importMock(env, QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls")); },
            "导入结束！", Icon::Warning},
    BoxCase{"MockFileInUse", [](Env &env) { importMock(env, heldByOffice(env)); }, "该文件已在其他地方打开，请关闭后再进行操作！",
            Icon::Warning},
    BoxCase{"MockListNumberedRow",
            [](Env &env) {
                // HasSort=1 marks the row as already numbered; after the refresh, the modify
                // button must refuse to edit it.
                env.db.exec(QStringLiteral("insert into student_mocklist set `Name`='甲', IDCardNum='1', TestSub=2, "
                                           "TestDate=CURRENT_DATE, CarType='C1', HasSort=1"));
                desk::TFormMockStuList form(env.ctx);
                form.show();
                form.btnRefresh->click();
                form.btnMod->click();
            },
            "学员已排号，不允许修改！", Icon::Warning},
    BoxCase{"MockSaved", [](Env &env) { saveMock(env, QStringLiteral("甲")); }, "保存成功！", Icon::None},
    BoxCase{"MockWithoutName", [](Env &env) { saveMock(env, QStringLiteral(" ")); }, "请填写学员姓名！", Icon::Warning},
    BoxCase{"QuotaSaved", [](Env &env) { saveQuota(env, {}, QStringLiteral("3")); }, "保存成功！", Icon::None},
    BoxCase{"QuotaTwice",
            [](Env &env) {
                // The second save repeats the dialog's default subject, date and car type. It is
                // refused as a duplicate even though the number differs.
                saveQuota(env, {}, QStringLiteral("3"));
                saveQuota(env, {}, QStringLiteral("4"));
            },
            "系统已存在相同的设置！", Icon::Warning},
    BoxCase{"QuotaZero", [](Env &env) { saveQuota(env, {}, QStringLiteral("0")); }, "限制人数必须大于0！", Icon::Warning},
    BoxCase{"BookingsDone",
            [](Env &env) {
                importBookings(env, env.sheet(QStringLiteral("b.xlsx"),
                                              {{QStringLiteral("h")},
                                               {QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("1"),
                                                QStringLiteral("2"), QVariant(), QVariant(), QStringLiteral("C1")}}));
            },
            "考生信息导入完成！", Icon::None},
    BoxCase{"BookingsWithoutFile", [](Env &env) { importBookings(env, QString()); }, "请选择需要导入的数据文件！",
            Icon::Warning},
    BoxCase{"BookingsFileInUse", [](Env &env) { importBookings(env, heldByOffice(env)); },
            "该文件已在其他地方打开，请关闭后再进行操作！", Icon::Warning}),
    [](const auto &info) { return std::string(info.param.label); });

// Counts statements on this database in the server's process list whose text starts with insert.
// It reads 1 while the import's insert is blocked by the lock; the polling select itself does not
// match.
const QString kInsertWaiting = QStringLiteral(
    "select count(*) from information_schema.processlist where db=database() and lower(info) like 'insert%'");

// Three bookings of today, all of one number.
QString threeBookings(Env &env)
{
    // A header row followed by three rows that share one ID number and differ only in name.
    QList<QList<QVariant>> rows{{QStringLiteral("h")}};
    for (const char *name : {"甲", "乙", "丙"})
        rows.append({QStringLiteral("L"), QString::fromUtf8(name), QStringLiteral("110101199001011237"), QStringLiteral("2"),
                     QVariant(), QVariant(), QStringLiteral("C1")});
    return env.sheet(QStringLiteral("b.xlsx"), rows);
}

// A booking import of three bookings of one number whose first insert waits
// on the server: the test holds student_info under a read lock (reads go on).
class WaitingBookingImport : public DeskFormTest {
protected:
    // Starts the import and returns once its first insert waits.
    bool startWaiting(desk::TFormStuImport &form)
    {
        // Uses the fixture's folder so the sheet outlives this call while the import is still
        // reading it.
        Env env{*m_ctx, db(), m_dir};
        const QString path = threeBookings(env);
        // Table locks belong to a session, so the lock is taken on a separate connection. A READ
        // lock lets the import's reads through but blocks its writes to student_info.
        m_locker = connect(QStringLiteral("locker"));
        m_locker->exec(QStringLiteral("LOCK TABLES student_info READ"));
        form.show();
        // Captures path by value, because the import outlives this function.
        form.chooseFile = [path] { return path; };
        form.EditDocumentButtonClick();
        form.btnImport->click();
        // Fails if the import did not start, or if no waiting insert shows up within 60 s.
        return form.importing()
               && QTest::qWaitFor([&] { return desktest::intOf(db(), kInsertWaiting) == 1; }, 60000);
    }
    void unlock() { m_locker->exec(QStringLiteral("UNLOCK TABLES")); }

    QTemporaryDir m_dir;
    // Keeps the locking session, and with it the lock, alive until unlock() or the end of the
    // fixture.
    std::unique_ptr<vm::DbConnection> m_locker;
};

// While a statement of the booking import waits on the database the dialog
// answers; closing it stops the import after the record under way, says how
// far it got, and the same sheet again imports the rest.
TEST_F(WaitingBookingImport, AnswersWhileItWaitsAndClosingStopsIt)
{
    desk::TFormStuImport form(*m_ctx);
    // The record under way is left to finish: the lock is given back below.
    form.cutAfterMs = 10 * 60 * 1000;
    ASSERT_TRUE(startWaiting(form));
    EXPECT_TRUE(form.Panel->isVisible());
    EXPECT_FALSE(form.btnImport->isEnabled());
    // Closing while running must not close the dialog: it only requests a stop, which disables the
    // stop button.
    form.reject();
    EXPECT_TRUE(form.isVisible()) << "closing a running import stops it instead";
    EXPECT_FALSE(form.btnStop->isEnabled());
    // Releasing the lock lets the blocked first insert finish. The import then stops before the
    // second record, giving 3 records, 1 processed and 1 imported.
    unlock();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.importing(); }, 60000));
    ASSERT_FALSE(m_prompter.shown.isEmpty());
    EXPECT_EQ(m_prompter.shown.last().text, QStringLiteral("导入已停止！共3条记录，已处理1条，已导入1人。重新导入同一文件即可导入其余"
                                                          "考生，已导入的考生不会重复导入。"));
    EXPECT_EQ(m_prompter.shown.last().icon, Icon::Warning);
    EXPECT_FALSE(form.Panel->isVisible());
    EXPECT_EQ(desktest::intOf(db(), QStringLiteral("select count(*) from student_info")), 1);

    form.btnImport->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.importing(); }, 60000));
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("考生信息导入完成！"));
    EXPECT_EQ(form.MemoMsg->toPlainText(), QStringLiteral("1：考生：甲(110101199001011237)，C1 %1 科目2 信息已存在！")
                                               .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_EQ(desktest::intOf(db(), QStringLiteral("select count(*) from student_info")), 3);
}

// A server that does not answer (its statement waits under a lock the test
// holds throughout) keeps no stopped import waiting for the read time-out: its
// connection is cut, the record under way is reported unconfirmed, and the same
// sheet again finishes the rest without doubling it.
TEST_F(WaitingBookingImport, ClosedWhileTheServerDoesNotAnswerEndsAtOnce)
{
    desk::TFormStuImport form(*m_ctx);
    // Zero makes a stop cut the database connection at once instead of waiting for the pending
    // insert.
    form.cutAfterMs = 0;
    ASSERT_TRUE(startWaiting(form));
    form.reject();
    // Well within the minute a statement would otherwise wait for its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.importing(); }, 30000));
    // Cutting the client leaves the server's insert still queued behind the lock.
    EXPECT_EQ(desktest::intOf(db(), kInsertWaiting), 1) << "the lock was held throughout";
    EXPECT_EQ(m_prompter.lastText(),
              QStringLiteral("导入已停止！共3条记录，已处理0条，已导入0人。第1条记录（考生：甲(110101199001011237)）写入时连接中断，"
                             "无法确认是否已导入。重新导入同一文件即可导入其余考生，已导入的考生不会重复导入。"));
    EXPECT_EQ(form.MemoMsg->toPlainText(),
              QStringLiteral("1：考生：甲(110101199001011237)，写入时与数据库的连接中断，无法确认是否已导入！"));
    EXPECT_TRUE(form.btnImport->isEnabled());

    // The insert that went with the connection runs, or not, once the lock goes.
    unlock();
    // Waits until the orphaned insert has run or been dropped, so the re-import's existence check
    // sees its outcome.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktest::intOf(db(), kInsertWaiting) == 0; }, 60000));
    form.btnImport->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.importing(); }, 60000));
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("考生信息导入完成！"));
    EXPECT_EQ(desktest::intOf(db(), QStringLiteral("select count(*) from student_info")), 3);
    // Three distinct names across three rows shows that nothing was inserted twice, whichever way
    // the cut insert ended.
    EXPECT_EQ(desktest::intOf(db(), QStringLiteral("select count(distinct `Name`) from student_info")), 3);
}

TEST_F(DeskFormTest, MockOfficeImportListsFailedRecordsAndCountsThem)
{
    QTemporaryDir dir;
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString tooLong(60, QLatin1Char('9'));
    // Record 1 differs from the others only in KSCX C2 and is passed over silently despite its bad
    // date. Record 2 has a bad date, record 3 a 60-digit SFZMHM, and only record 4 is valid.
    const QString path = writePacket(
        dir.filePath(QStringLiteral("office.xml")), QStringLiteral("XM"),
        {QStringLiteral("XM=\"甲\" SFZMHM=\"1\" KSKM=\"2\" KSCX=\"C2\" YKRQ=\"notadate\""),
         QStringLiteral("XM=\"乙\" SFZMHM=\"2\" KSKM=\"2\" KSCX=\"C1\" YKRQ=\"notadate\""),
         QStringLiteral("XM=\"丙\" SFZMHM=\"%1\" KSKM=\"3\" KSCX=\"C1\" YKRQ=\"%2\"").arg(tooLong, day),
         QStringLiteral("XM=\"丁\" SFZMHM=\"4\" KSKM=\"2\" KSCX=\"C1\" YKRQ=\"%1\"").arg(day)});
    desk::TFormMockStuImport form(*m_ctx);
    form.show();
    // Selects the import source whose fields are the XM/SFZMHM/KSKM/KSCX/YKRQ attributes used
    // above.
    form.RadioButton2->click();
    form.chooseFile = [&] { return path; };
    form.EditDocumentButtonClick();
    form.btnImport->click();

    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(`Name`) from student_mocklist")).toString(), QStringLiteral("丁"))
        << "a bad date in a record passed over stops nothing";
    const QStringList lines = form.Memo->toPlainText().split(QLatin1Char('\n'));
    // Exactly two failure lines: record 2 for its date, and record 3 for the write error with the
    // exception text appended.
    ASSERT_EQ(lines.size(), 2) << form.Memo->toPlainText().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2：考生：乙(2)，考试日期(notadate)不正确！"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("3：考生：丙(") + tooLong + QStringLiteral(")，信息导入失败！异常信息：")))
        << lines[1].toStdString();
    ASSERT_FALSE(m_prompter.shown.isEmpty());
    // The closing box counts those two failures and switches to a warning icon.
    EXPECT_EQ(m_prompter.shown.last().text, QStringLiteral("导入完成！其中2条记录导入失败，请查看列表！"));
    EXPECT_EQ(m_prompter.shown.last().icon, Icon::Warning);
}

TEST_F(DeskFormTest, EditsThatChangeNothingAreRefusedAndTheDialogStaysOpen)
{
    // 8 students are already numbered under a limit of 10, so the limit cannot drop below 8.
    db().exec(QStringLiteral("insert into sort_unmock_limit set TestSub=2, TestDate=CURRENT_DATE, CarType='C1', MaxNo=10, SortNo=8"));
    const QString quotaId = db().scalar(QStringLiteral("select id from sort_unmock_limit")).toString();
    desk::TFormUnMockLimitAdd quota(*m_ctx);
    quota.EditingID = quotaId;
    quota.show();
    ASSERT_EQ(quota.edtNum->text(), QStringLiteral("10"));
    quota.edtNum->setText(QStringLiteral("7"));
    // 7 < 8 is refused; the dialog stays open, OKFlag stays false and the stored MaxNo remains 10.
    quota.btnOK->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("保存失败！限制人数不能小于已排号人数(8)！"));
    EXPECT_EQ(m_prompter.shown.last().icon, Icon::Warning);
    EXPECT_FALSE(quota.OKFlag);
    EXPECT_TRUE(quota.isVisible()) << "the operator can enter another number";
    EXPECT_EQ(db().scalar(QStringLiteral("select MaxNo from sort_unmock_limit")).toInt(), 10);
    quota.edtNum->setText(QStringLiteral("8"));
    // 8 equals the numbered count and is accepted, so the bound is inclusive.
    quota.btnOK->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("保存成功！"));
    EXPECT_TRUE(quota.OKFlag);

    db().exec(QStringLiteral("insert into student_mocklist set `Name`='甲', IDCardNum='1', TestSub=2, TestDate=CURRENT_DATE, "
                             "CarType='C1'"));
    desk::TFormMockStuAdd mock(*m_ctx);
    mock.EditingID = db().scalar(QStringLiteral("select id from student_mocklist")).toInt();
    mock.show();
    // The row becomes numbered after the dialog loaded it, so the check must happen again at save
    // time, not only at open.
    db().exec(QStringLiteral("update student_mocklist set HasSort=1, SortTime=Now()"));   // a kiosk numbers him meanwhile
    mock.cbSub->setCurrentIndex(mock.cbSub->findData(3));
    mock.btnOK->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("学员已排号，不允许修改！"));
    EXPECT_FALSE(mock.OKFlag);
    EXPECT_TRUE(mock.isVisible());
    EXPECT_EQ(db().scalar(QStringLiteral("select TestSub from student_mocklist")).toInt(), 2);
}

} // namespace
