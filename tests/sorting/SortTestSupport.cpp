/*
 * Test support for the kiosk sort flow. It builds kiosk requests, either typed or card reads with
 * a BMP photo written to the temporary folder, and writes candidate rows straight to the database.
 * It reads single values back from queries. ScriptedScreens answers the flow's dialogs from fields
 * the test sets. SortTest wires one numbering flow, the scripted screens and one SortFlow over its
 * own connection.
 */
#include "SortTestSupport.h"
#include "StudentRows.h"

#include "Gbk.h"

#include <QImage>
#include <QSqlQuery>

#include <cstring>

namespace sorttest {

QString writeCardPhoto(const QTemporaryDir &dir, const QString &name)
{
    QImage img(102, 126, QImage::Format_RGB32);
    img.fill(QColor(200, 180, 160));
    const QString path = dir.filePath(name);
    img.save(path, "BMP");
    return path;
}

sorting::SortRequest cardRead(const QString &number, const QString &name, const QString &photoPath)
{
    sorting::SortRequest r;
    r.number = number;
    r.fromCard = true;
    // The name is turned into GBK at a fixed width of 32 and copied byte for byte, so its size
    // sets how much of Name is written.
    const QByteArray n = vm::toGbkFixed(name, 32);
    std::memcpy(r.card.Name, n.constData(), size_t(n.size()));
    const QByteArray id = number.toLatin1();
    // At most 38 bytes of the Latin-1 number are copied: an 18-digit ID copies all 18.
    std::memcpy(r.card.IDCardNo, id.constData(), size_t(qMin(id.size(), 38)));
    r.card.Sex[0] = '1';
    const QByteArray photo = photoPath.toUtf8();
    // The UTF-8 photo path is cut at 254 bytes.
    std::memcpy(r.card.PhotoFileName, photo.constData(), size_t(qMin(photo.size(), 254)));
    return r;
}

int addCandidate(vm::DbConnection &db, const Candidate &c)
{
    return vmtest::insertStudent(db,
                                 {{QStringLiteral("Name"), c.name},
                                  {QStringLiteral("IDCardNum"), c.idCardNum},
                                  {QStringLiteral("TestSub"), c.testSub},
                                  {QStringLiteral("CarType"), c.carType},
                                  {QStringLiteral("KSCC"), c.kscc},
                                  {QStringLiteral("SortSequence"), c.sortSequence},
                                  {QStringLiteral("JFBJ"), c.jfbj},
                                  {QStringLiteral("HasVerify"), c.hasVerify},
                                  {QStringLiteral("ChargeVerify"), c.chargeVerify}},
                                 c.dayOffset);
}

int intOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params)
{
    return db.scalar(sql, params).toInt();
}

QString textOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params)
{
    return db.scalar(sql, params).toString();
}

sorting::StuChoice ScriptedScreens::chooseRow(const QList<sorting::StuRow> &rows, sorting::StuChooseFlow &flow)
{
    // The rows are kept for the test before the one-shot onQuestion hook runs, so another kiosk's
    // action happens while the chooser is open.
    chooserRows = rows;
    meanwhile();
    // Only rows whose TestSub equals chooseSubject go to the flow, and the last outcome's status
    // is kept. If no offered row closes the chooser, the empty choice is returned.
    for (const sorting::StuRow &row : rows) {
        if (row.TestSub != chooseSubject)
            continue;
        const sorting::ChooseOutcome o = flow.choose(row);
        chooserStatus = o.status;
        if (o.close)
            return o.choice;
    }
    return {};
}

sorting::NumberingResult ScriptedScreens::numberWithForm(const sorting::NumberingHandover &h)
{
    ++formCalls;
    const sorting::NumberingSetup s = m_numbering.setup(h.rowId);
    sorting::FormInput in;
    // With no name in the row's setup, the name typed into the request fills the form.
    in.name = s.Name.isEmpty() ? h.request->typedName : s.Name;
    in.idText = s.IDCardNum;
    const sorting::FormNumbering o = m_numbering.formOK(h, s, in);
    // A status is shown only when the form gives one, so an empty outcome leaves the screen's last
    // status in place.
    if (!o.status.isEmpty())
        showStatus(o.status);
    formMessage = o.message;
    return o.result;
}

void SortTest::SetUp()
{
    vmtest::DbTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    m_dm = connect(QStringLiteral("kiosk_dm"));
    site.AllowNoInfo = QStringLiteral("1");
    site.UseKSCC = 0;
    site.FingerTimes = 0;
    site.known = true;
    // Screens and flow keep references to numbering and site, so numbering is built first.
    // TearDown resets them in reverse order.
    numbering = std::make_unique<sorting::NumberingFlow>(*m_dm, site);
    screens = std::make_unique<ScriptedScreens>(*numbering);
    flow = std::make_unique<sorting::SortFlow>(*m_dm, cfg, site, voice, *screens, *numbering);
    flow->setWebBase(web.base());
}

void SortTest::TearDown()
{
    flow.reset();
    screens.reset();
    numbering.reset();
    m_dm.reset();
    vmtest::DbTest::TearDown();
}

sorting::SortRequest SortTest::manual(const QString &number, const QString &name) const
{
    sorting::SortRequest r;
    r.number = number;
    r.typedName = name;
    return r;
}

sorting::SortRequest SortTest::card(const QString &number, const QString &name) const
{
    return cardRead(number, name, writePhoto());
}

bool SortTest::run(const sorting::SortRequest &request) { return flow->StuSortEX(request); }

QString SortTest::debugLog() const { return m_log.text(); }

QString SortTest::writePhoto(const QString &name) const { return writeCardPhoto(dir, name); }

} // namespace sorttest
