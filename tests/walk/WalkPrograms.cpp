/*
 * Sets up one database connection per station program and builds each station's flow on it: kiosk,
 * charge, sign-in, desk dispatch, verification gate and exam room. A test can then walk one
 * candidate through the stations in turn against the same database. Each helper drives a single
 * card read, or a desk call, through one flow and returns what that flow showed or reported. The
 * flows hold references to fixture members such as connections, settings and devices. TearDown
 * therefore releases every flow before the connection it was built on, and only then hands over to
 * DbTest::TearDown.
 */
#include "WalkPrograms.h"

namespace walktest {

void Programs::SetUp()
{
    DbTest::SetUp();
    // ASSERT_TRUE in SetUp only returns from SetUp, so if a temporary directory fails, the later
    // members stay null and the test body must not run on them.
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(m_fingerDir.isValid());

    m_kioskDm = connect(QStringLiteral("kiosk"));
    // The kiosk site settings are filled before the numbering and sort flows are built, because
    // both flows are handed m_sortSite.
    m_sortSite.AllowNoInfo = QStringLiteral("1");
    m_sortSite.UseKSCC = 0;
    m_sortSite.FingerTimes = 0;
    m_sortSite.ChargeVerify = 1;
    m_sortSite.known = true;
    // The numbering flow is made first because the scripted screens and the sort flow both take it
    // by reference.
    m_numbering = std::make_unique<sorting::NumberingFlow>(*m_kioskDm, m_sortSite);
    m_kioskScreens = std::make_unique<sorttest::ScriptedScreens>(*m_numbering);
    m_kiosk = std::make_unique<sorting::SortFlow>(*m_kioskDm, m_sortCfg, m_sortSite, m_kioskVoice, *m_kioskScreens,
                                                  *m_numbering);

    m_chargeDm = connect(QStringLiteral("charge"));
    m_charge = std::make_unique<charge::ChargeFlow>(*m_chargeDm, m_chargeSpeech.voice());

    m_signInDm = connect(QStringLiteral("signin"));
    m_signIn = std::make_unique<signin::SignInFlow>(*m_signInDm, m_signInClock);
    // The verify type is set right after construction, so every onCard call in a test sees it.
    m_signIn->setVerifyType(0);

    m_deskDm = connect(QStringLiteral("desk"));
    m_dispatch = std::make_unique<desk::DispatchFlow>(
        *m_deskDm, desk::Operator{QStringLiteral("1"), QStringLiteral("op1"), QStringLiteral("王五")});

    m_gateDm = connect(QStringLiteral("gate"));
    // The day log lives in the test's temporary directory, so each test starts with no earlier
    // gate log file.
    m_gateLog = std::make_unique<verify::DayLog>(m_dir.filePath(QStringLiteral("VMVerify.txt")));
    m_verify = std::make_unique<verify::VerifyFlow>(
        *m_gateDm, m_gateCfg, m_gateSite,
        verify::VerifyDevices{m_gateVoice, m_gateScreen, m_gate, *m_gateLog, m_web, m_gateClock});

    m_examDm = connect(QStringLiteral("exam"));
    m_engine = std::make_unique<vm::FingerSim>(m_fingerDir.path());
    m_exam = std::make_unique<examverify::ExamVerifyFlow>(*m_examDm, m_examCfg, *m_engine, m_examSpeech.voice());
    // The exam flow's StartClearTimer hook is replaced by a lambda that does nothing, so whatever
    // the flow does when it calls the hook has no effect here.
    m_exam->StartClearTimer = [] {};
}

void Programs::TearDown()
{
    // The exam flow goes before its engine and connection, and the same holds for each station
    // down to the kiosk, whose screens and numbering go before m_kioskDm.
    m_exam.reset();
    m_engine.reset();
    m_examDm.reset();
    m_verify.reset();
    m_gateDm.reset();
    m_dispatch.reset();
    m_deskDm.reset();
    m_signIn.reset();
    m_signInDm.reset();
    m_charge.reset();
    m_chargeDm.reset();
    m_kiosk.reset();
    m_kioskScreens.reset();
    m_numbering.reset();
    m_kioskDm.reset();
    DbTest::TearDown();
}

QString Programs::charge(const QString &number)
{
    m_charge->TryCheckCharge(number, charge::EntrySource::Card);
    // The result is the charge screen's LabelStr after a card entry, so a test compares what the
    // station displayed.
    return m_charge->screen().LabelStr;
}

sorting::SortRequest Programs::kioskCard(const QString &number, const QString &name) const
{
    // The reader library leaves a photo file of each read; the numbering takes it.
    return sorttest::cardRead(number, name, sorttest::writeCardPhoto(m_dir));
}

void Programs::kiosk(const QString &number, const QString &name)
{
    m_kiosk->StuSortEX(kioskCard(number, name));
}

QString Programs::signIn(const QString &number, const QString &name)
{
    // An outcome without a status gives an empty string, so "" means the sign-in showed nothing.
    const signin::Outcome o = m_signIn->onCard(number, name);
    return o.status.value_or(QString());
}

QString Programs::gateCard(const QString &number, const QString &name)
{
    // Recorded texts are cleared first, so the last entry belongs to this read; if nothing was
    // shown, the result is empty.
    m_gateScreen.shown.clear();
    m_verify->CardRead(number, name);
    return m_gateScreen.shown.isEmpty() ? QString() : m_gateScreen.shown.last();
}

QString Programs::gateTcp(const QString &number)
{
    m_gateScreen.shown.clear();
    // Unlike gateCard, this returns TryVerify's own result rather than the screen text; the screen
    // is still cleared for later checks.
    return m_verify->TryVerify(number, verify::VerifySource::Tcp);
}

QString Programs::examRoom(const QString &number, const QString &name)
{
    // The card lies on the simulated reader for exactly one timer tick and is lifted afterwards,
    // so the next tick sees no card.
    m_card.lay(name, number);
    m_exam->TimerCardTimer();
    m_card.lift();
    return m_exam->screen().LabelStr;
}

int Programs::deskCall(int testSub, int kscc)
{
    // What the window reads when it is shown: the site may have changed since.
    m_dispatch->readSettings();
    m_dispatch->createCallRec();
    QList<desk::DispatchGroup> groups;
    // Subjects 2 and 3 get one group per car type the dispatch lists; any other subject gets a
    // single group with no car type.
    if (testSub == 2 || testSub == 3) {
        for (const desk::CarTypeChoice &car : m_dispatch->carTypes())
            groups.append({testSub, true, car.code, car.model, kscc});
    } else {
        groups.append({testSub, false, QString(), 0, kscc});
    }
    // More than any group of the tests holds: the call takes them all.
    constexpr int kEveryone = 10000;
    int called = 0;
    for (const desk::DispatchGroup &g : groups) {
        const desk::CallOutcome o = m_dispatch->ButtonCall(g, kEveryone, 1);
        // A group with nobody new to call is accepted as long as the dispatch answers with that
        // exact no-new-sign-in message; any other failure fails the test and prints its message.
        EXPECT_TRUE(o.success || o.message == QStringLiteral("当前无新签到学员，请稍后重试！"))
            << o.message.toStdString();
        called += o.called;
    }
    return called;
}

int Programs::column(int id, const char *name)
{
    // The column name is spliced into the query inside back quotes, while the id is bound as :aID;
    // a missing row or a non-number gives 0 through toInt.
    return db()
        .scalar(QStringLiteral("select `%1` from student_info where id=:aID").arg(QLatin1String(name)),
                {{QStringLiteral("aID"), id}})
        .toInt();
}

} // namespace walktest
