#include "PersonRow.h"

#include "IdLookup.h"

#include <QStringList>

namespace vm {

QString personRowOrder(const QString &alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringList{a + QStringLiteral("HasVerify desc"), QStringLiteral("(") + a + QStringLiteral("SignInSequence>0) desc"),
                       QStringLiteral("(") + a + QStringLiteral("SortSequence>0) desc"),
                       a + QStringLiteral("ChargeVerify desc"), a + QStringLiteral("id")}
        .join(QStringLiteral(", "));
}

QString personRowTail(const QString &alias)
{
    return QStringLiteral(" order by ") + personRowOrder(alias) + QStringLiteral(" limit 1");
}

QString personNumber(const QString &idCardNum, const QString &idCardNumEX)
{
    const QString read = idCardNumEX.trimmed();
    if (!read.isEmpty() && (read == idCardNum || MaskText(read) == idCardNum))
        return read;
    return idCardNum;
}

IdCardCondition personRowsCondition(const QString &idCardNum, const QString &idCardNumEX, const QString &name)
{
    const QString number = personNumber(idCardNum, idCardNumEX);
    const QString masked = number.trimmed().isEmpty() ? QString() : MaskText(number);
    if (masked.isEmpty())
        return fullIdCardCondition(number);
    const SqlParams byName{{QStringLiteral("aPersonName"), name}, {QStringLiteral("IDCardNumEX"), masked}};
    // Two full numbers are two people, whatever their masked forms; a masked
    // number is no one's own and matches only with the name. insert() masks
    // the stored number as MaskText() does (a number shorter than 13
    // characters never comes out as long as `masked`).
    if (number == masked)
        return {QStringLiteral("(`Name`=:aPersonName and insert(IDCardNum, 7, 6, '******')=:IDCardNumEX)"), byName};
    return {QStringLiteral("(IDCardNum=:aIDCardNum or (`Name`=:aPersonName and IDCardNum=:IDCardNumEX))"),
            SqlParams{{QStringLiteral("aIDCardNum"), number}} + byName};
}

} // namespace vm
