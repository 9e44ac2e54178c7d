#include "IdLookup.h"

namespace vm {

QString MaskText(const QString &text, int first, int last, QChar mask)
{
    if (text.size() < 13 || first < 1 || last > text.size() || first > last)
        return {};
    QString out = text;
    for (int i = first - 1; i < last; ++i)
        out[i] = mask;
    return out;
}

IdCardCondition fullIdCardCondition(const QString &number)
{
    // An empty number (or one of blanks, which the server compares as empty)
    // would match every row whose number was never filled in.
    if (number.trimmed().isEmpty())
        return {QStringLiteral("(IDCardNum=:aIDCardNum and IDCardNum<>'')"), {{QStringLiteral("aIDCardNum"), number}}};
    return {QStringLiteral("IDCardNum=:aIDCardNum"), {{QStringLiteral("aIDCardNum"), number}}};
}

IdCardCondition idCardCondition(const QString &number)
{
    const QString masked = number.trimmed().isEmpty() ? QString() : MaskText(number);
    if (masked.isEmpty())
        return fullIdCardCondition(number);
    return {QStringLiteral("(IDCardNum=:aIDCardNum or IDCardNum=:IDCardNumEX)"),
            {{QStringLiteral("aIDCardNum"), number}, {QStringLiteral("IDCardNumEX"), masked}}};
}

} // namespace vm
