/*
 * Reads, writes and validates the booking-check keys. The four site codes are reached through one
 * table of member pointers, so reading, writing, siteCode and takeBookingCheck all walk them in
 * the order of the keys CheckYY_KCDM1 to 4. takeBookingCheck checks the operator's input first and
 * writes into the settings only once every check passed.
 */
#include "BookingCheckSettings.h"

#include "ConfigValues.h"
#include "IniFile.h"

namespace vm {
namespace {
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// Index i holds subject i+1's code; codeKey(i) names the matching key, e.g. index 0 and
// CheckYY_KCDM1.
std::array<QString BookingCheckSettings::*, 4> codeMembers()
{
    return {&BookingCheckSettings::CheckYY_KCDM1, &BookingCheckSettings::CheckYY_KCDM2,
            &BookingCheckSettings::CheckYY_KCDM3, &BookingCheckSettings::CheckYY_KCDM4};
}

QString codeKey(int i) { return QStringLiteral("CheckYY_KCDM%1").arg(i + 1); }
} // namespace

QString BookingCheckSettings::siteCode(int testSub) const
{
    // Subjects outside 1 to 4 give an empty text instead of indexing the table; testSub 2 gives
    // CheckYY_KCDM2.
    return testSub >= 1 && testSub <= 4 ? this->*codeMembers()[testSub - 1] : QString();
}

void readBookingCheck(const ConfigValues &values, BookingCheckSettings &s)
{
    // With a default of 0, flagText leaves each switch as the text "0" or "1".
    s.CheckYY = values.flagText(QStringLiteral("CheckYY"), 0);
    s.CheckYY_JKXLH = values.text(QStringLiteral("CheckYY_JKXLH"));
    s.CheckYY_QQLX = values.text(QStringLiteral("CheckYY_QQLX"));
    for (int i = 0; i < 4; ++i)
        s.*codeMembers()[i] = values.text(codeKey(i));
    s.CheckYY_UseDef = values.flagText(QStringLiteral("CheckYY_UseDef"), 0);
    s.CheckYY_NOT4 = values.flagText(QStringLiteral("CheckYY_NOT4"), 0);
}

void setBookingCheck(IniFile &ini, const QString &section, const BookingCheckSettings &s)
{
    // Each key is written, empty texts included.
    auto text = [&](const QString &key, const QString &v) { ini.setString(section, key, v); };
    text(QStringLiteral("CheckYY"), s.CheckYY);
    text(QStringLiteral("CheckYY_JKXLH"), s.CheckYY_JKXLH);
    text(QStringLiteral("CheckYY_QQLX"), s.CheckYY_QQLX);
    for (int i = 0; i < 4; ++i)
        text(codeKey(i), s.*codeMembers()[i]);
    text(QStringLiteral("CheckYY_UseDef"), s.CheckYY_UseDef);
    text(QStringLiteral("CheckYY_NOT4"), s.CheckYY_NOT4);
}

BookingCheckProblem takeBookingCheck(const BookingCheckInput &in, const std::array<bool, 4> &subjects,
                                     BookingCheckSettings &out)
{
    // With the check off, every text becomes empty, so switching it off also empties the stored
    // serial number, request kind and codes.
    const QString jkxlh = in.on ? in.jkxlh.trimmed() : QString();
    const QString qqlx = in.on ? in.qqlx.trimmed() : QString();
    std::array<QString, 4> codes;
    for (int i = 0; i < 4; ++i)
        codes[i] = in.on ? in.kcdm[i].trimmed() : QString();
    if (in.on) {
        if (jkxlh.isEmpty())
            return {QStringLiteral("请输入接口序列号！"), BookingCheckField::Jkxlh};
        if (qqlx.isEmpty())
            return {QStringLiteral("请输入请求类型！"), BookingCheckField::Qqlx};
        static const char *const missing[] = {"请输入考场科目一代码！", "请输入考场科目二代码！",
                                              "请输入考场科目三代码！", "请输入考场科目四代码！"};
        // Only ticked subjects need a code, and the first missing one is reported. Its field steps
        // from Kcdm1 by i, so i = 2 gives Kcdm3.
        for (int i = 0; i < 4; ++i) {
            if (subjects[i] && codes[i].isEmpty())
                return {QString::fromUtf8(missing[i]), BookingCheckField(int(BookingCheckField::Kcdm1) + i)};
        }
    }
    // Reached only when every check passed. CheckYY_UseDef is not assigned here and keeps its
    // value in `out`.
    out.CheckYY = in.on ? kOne : kZero;
    out.CheckYY_JKXLH = jkxlh;
    out.CheckYY_QQLX = qqlx;
    for (int i = 0; i < 4; ++i)
        out.*codeMembers()[i] = codes[i];
    out.CheckYY_NOT4 = in.not4 ? kOne : kZero;
    return {};
}

} // namespace vm
