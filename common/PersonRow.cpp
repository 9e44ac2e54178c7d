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

} // namespace vm
