// The booking and fee checks of the decision, through the real web clients
// against the service stub.
#include "VerifyFixture.h"

#include <gtest/gtest.h>

namespace {
using namespace verifytest;
using verify::VerifySource;

// The welcome shown on acceptance; the spoken form checked below is a different, shorter text.
const QString kWelcome = QStringLiteral("祝您考试成功！");
const QString kNoFee = QStringLiteral("您没有缴费");

// One row of the fee table. The settings and row fields go in; the last three flags say what the
// decision must do.
struct FeeCase {
    const char *name;
    int checkFeeStep;
    int limitPass;
    int online;      // OnlineCheckJFBJ
    int jfbj;        // of the row
    int sub;
    const char *answer;   // fee service's JFBJ; "" not set
    bool asked;           // the service was asked
    bool warned;          // "您没有缴费" shown and spoken
    bool accepted;
};

// Names each case by its name in gtest output instead of a byte dump.
void PrintTo(const FeeCase &c, std::ostream *os) { *os << c.name; }

class FeeTable : public VerifyFixture, public testing::WithParamInterface<FeeCase> {};

TEST_P(FeeTable, FeeStepDecides)
{
    const FeeCase &c = GetParam();
    site.CheckFeeStep = c.checkFeeStep;
    site.LimitPass = c.limitPass;
    cfg.OnlineCheckJFBJ = c.online;
    StudentRow r;
    r.jfbj = c.jfbj;
    r.sub = c.sub;
    // A subject-4 row is given no car type.
    r.carType = c.sub == 4 ? QString() : QStringLiteral("C1");
    // This number differs from kId, the number verified, so the request check below proves the
    // service receives the row's IDCardNumEX.
    r.idCardNumEX = QStringLiteral("110101199001019999");
    const int id = addStudent(db(), r);
    // An empty answer leaves the stub's QueryCheckJF unconfigured.
    if (*c.answer)
        stub().setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"),
                         QStringLiteral("<R><JFBJ>%1</JFBJ></R>").arg(QString::fromLatin1(c.answer)));

    EXPECT_EQ(verify(kId, VerifySource::Tcp), c.accepted ? QStringLiteral("1") : QStringLiteral("0"));
    QStringList shown, spoken;
    // Expected order: the fee warning first, then the welcome when accepted.
    if (c.warned)
        shown << kNoFee, spoken << kNoFee;
    if (c.accepted)
        shown << kWelcome, spoken << QStringLiteral("祝您成功");
    EXPECT_EQ(screen.shown, shown);
    EXPECT_EQ(voice.spoken, spoken);
    EXPECT_EQ(hasVerify(id), c.accepted ? 1 : 0);

    // Each QueryCheckJF request is reduced to "subject,number" from its first two arguments; any
    // other operation is ignored.
    const auto requests = stub().requests();
    QStringList asked;
    for (const auto &q : requests) {
        if (q.operation == QStringLiteral("QueryCheckJF"))
            asked << q.args.value(0).second + QLatin1Char(',') + q.args.value(1).second;
    }
    // The service is asked for the row's subject and its number as read.
    EXPECT_EQ(asked, c.asked ? QStringList{QString::number(c.sub) + QStringLiteral(",110101199001019999")}
                             : QStringList{});
}

// For example, UnpaidOnlyWarns (step 2, LimitPass 0, JFBJ 0, answer "1") expects the service to be
// asked and the warning to be given, yet the candidate is accepted. UnpaidStops (step 3, LimitPass
// 1, answer "1") is refused. OfflineCountsAsUnpaid (online 0) never asks the service, warns, and
// refuses although the stub would answer "2".
INSTANTIATE_TEST_SUITE_P(
    Table, FeeTable,
    testing::Values(FeeCase{"NoFeeStep", 1, 1, 1, 0, 2, "", false, false, true},
                    FeeCase{"PaidAtTheDesk", 2, 1, 1, 1, 2, "", false, false, true},
                    FeeCase{"PaidOnline", 2, 1, 1, 0, 2, "2", true, false, true},
                    FeeCase{"UnpaidStops", 3, 1, 1, 0, 3, "1", true, true, false},
                    FeeCase{"UnpaidOnlyWarns", 2, 0, 1, 0, 2, "1", true, true, true},
                    FeeCase{"OfflineCountsAsUnpaid", 2, 1, 0, 0, 1, "2", false, true, false},
                    FeeCase{"Subject4NotChecked", 2, 1, 1, 0, 4, "1", false, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A SOAP fault from the fee service refuses with the retry text only: no fee warning, and
// HasVerify stays 0.
TEST_F(VerifyFixture, FeeServiceFaultIsAFailureToRetry)
{
    site.CheckFeeStep = 2;
    StudentRow r;
    r.jfbj = 0;
    const int id = addStudent(db(), r);
    stub().setAnswer(QStringLiteral("QueryCheckJF"), QStringLiteral("*"), QStringLiteral("@fault:no database"));
    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("0"));
    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("验证失败，请重试！")});
    EXPECT_EQ(hasVerify(id), 0);
}

TEST_F(VerifyFixture, BookingRefusalIsShownAndSpokenAndNothingWritten)
{
    cfg.CheckYY = QStringLiteral("1");
    cfg.CheckYY_JKXLH = QStringLiteral("JK01");
    cfg.CheckYY_QQLX = QStringLiteral("Q02");
    cfg.CheckYY_KCDM2 = QStringLiteral("K2");
    const int id = addStudent(db(), StudentRow{});
    // The stub answer is keyed by the number and subject 2 of the default row.
    stub().setAnswer(QStringLiteral("executeMethod"), kId + QStringLiteral(",2"),
                     QStringLiteral("{\"code\":\"0\",\"message\":\"预约查询失败\"}"));
    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("0"));
    EXPECT_EQ(screen.shown, QStringList{QStringLiteral("您没有预约")});
    EXPECT_EQ(voice.spoken, QStringList{QStringLiteral("您没有预约")});
    EXPECT_EQ(hasVerify(id), 0);

    // The same row with code "1" is accepted, so the earlier refusal wrote nothing that blocks a
    // later try.
    stub().setAnswer(QStringLiteral("executeMethod"), kId + QStringLiteral(",2"), QStringLiteral("{\"code\":\"1\"}"));
    EXPECT_EQ(verify(kId, VerifySource::Card), QStringLiteral("1"));
    EXPECT_EQ(hasVerify(id), 1);
}

// Booking is on, but only the subject-4 code is set and CheckYY_NOT4 is "1". The subject-4 row and
// the subject-2 row of a second person are both accepted with no request reaching the stub.
TEST_F(VerifyFixture, BookingCheckSkippedWithoutTheSubjectsCode)
{
    cfg.CheckYY = QStringLiteral("1");
    cfg.CheckYY_JKXLH = QStringLiteral("JK01");
    cfg.CheckYY_QQLX = QStringLiteral("Q02");
    cfg.CheckYY_KCDM4 = QStringLiteral("K4");
    cfg.CheckYY_NOT4 = QStringLiteral("1");
    StudentRow r;
    r.sub = 4;
    r.carType.clear();
    addStudent(db(), r);
    addStudent(db(), [] {
        StudentRow two;
        two.name = QStringLiteral("李四");
        two.idCardNum = two.idCardNumEX = QStringLiteral("110101199202022222");
        return two;
    }());
    EXPECT_EQ(verify(kId, VerifySource::Tcp), QStringLiteral("1"));
    EXPECT_EQ(verify(QStringLiteral("110101199202022222"), VerifySource::Tcp), QStringLiteral("1"));
    EXPECT_TRUE(stub().requests().isEmpty());
}

} // namespace
