#include "WalkPrograms.h"

namespace walktest {

void Programs::SetUp()
{
    DbTest::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(m_fingerDir.isValid());

    m_kioskDm = connect(QStringLiteral("kiosk"));
    m_sortSite.AllowNoInfo = QStringLiteral("1");
    m_sortSite.UseKSCC = 0;
    m_sortSite.FingerTimes = 0;
    m_sortSite.ChargeVerify = 1;
    m_sortSite.known = true;
    m_numbering = std::make_unique<sorting::NumberingFlow>(*m_kioskDm, m_sortSite);
    m_kioskScreens = std::make_unique<sorttest::ScriptedScreens>(*m_numbering);
    m_kiosk = std::make_unique<sorting::SortFlow>(*m_kioskDm, m_sortCfg, m_sortSite, m_kioskVoice, *m_kioskScreens,
                                                  *m_numbering);

    m_chargeDm = connect(QStringLiteral("charge"));
    m_charge = std::make_unique<charge::ChargeFlow>(*m_chargeDm, m_chargeSpeech.voice());

    m_signInDm = connect(QStringLiteral("signin"));
    m_signIn = std::make_unique<signin::SignInFlow>(*m_signInDm, m_signInClock);
    m_signIn->setVerifyType(0);

    m_gateDm = connect(QStringLiteral("gate"));
    m_gateLog = std::make_unique<verify::DayLog>(m_dir.filePath(QStringLiteral("VMVerify.txt")));
    m_verify = std::make_unique<verify::VerifyFlow>(
        *m_gateDm, m_gateCfg, m_gateSite,
        verify::VerifyDevices{m_gateVoice, m_gateScreen, m_gate, *m_gateLog, m_web, m_gateClock});

    m_examDm = connect(QStringLiteral("exam"));
    m_engine = std::make_unique<vm::FingerSim>(m_fingerDir.path());
    m_exam = std::make_unique<examverify::ExamVerifyFlow>(*m_examDm, m_examCfg, *m_engine, m_examSpeech.voice());
    m_exam->StartClearTimer = [] {};
}

void Programs::TearDown()
{
    m_exam.reset();
    m_engine.reset();
    m_examDm.reset();
    m_verify.reset();
    m_gateDm.reset();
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
    const signin::Outcome o = m_signIn->onCard(number, name);
    return o.status.value_or(QString());
}

QString Programs::gateCard(const QString &number, const QString &name)
{
    m_gateScreen.shown.clear();
    m_verify->CardRead(number, name);
    return m_gateScreen.shown.isEmpty() ? QString() : m_gateScreen.shown.last();
}

QString Programs::gateTcp(const QString &number)
{
    m_gateScreen.shown.clear();
    return m_verify->TryVerify(number, verify::VerifySource::Tcp);
}

QString Programs::examRoom(const QString &number, const QString &name)
{
    m_card.lay(name, number);
    m_exam->TimerCardTimer();
    m_card.lift();
    return m_exam->screen().LabelStr;
}

int Programs::deskCall(int testSub, int kscc)
{
    QString sql = QStringLiteral("update student_info set CanVerify=1 where TestDate=CURRENT_DATE and TestSub=:aTestSub "
                                 "and SortSequence>0 and SignInSequence>0 and CanVerify=0");
    vm::SqlParams params{{QStringLiteral("aTestSub"), testSub}};
    if (kscc >= 0) {
        sql += QStringLiteral(" and KSCC=:aKSCC");
        params.append({QStringLiteral("aKSCC"), kscc});
    }
    return db().exec(sql, params).numRowsAffected();
}

int Programs::column(int id, const char *name)
{
    return db()
        .scalar(QStringLiteral("select `%1` from student_info where id=:aID").arg(QLatin1String(name)),
                {{QStringLiteral("aID"), id}})
        .toInt();
}

} // namespace walktest
