#include "CookieMgr.h"

#include <QLocale>

namespace sorting {
namespace {
constexpr int kSiteOffsetSec = 8 * 3600;
}

QDateTime HttpDateToDateTime(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Cookie dates are often written "21-Oct-2015".
    t.replace(QLatin1Char('-'), QLatin1Char(' '));
    if (!t.endsWith(QLatin1String("GMT"), Qt::CaseInsensitive))
        t += QStringLiteral(" GMT");
    QDateTime utc = QDateTime::fromString(t, Qt::RFC2822Date);
    if (!utc.isValid()) {
        const QLocale c = QLocale::c();
        for (const char *f : {"ddd, dd MMM yyyy hh:mm:ss 'GMT'", "dddd, dd MMM yy hh:mm:ss 'GMT'",
                              "ddd MMM d hh:mm:ss yyyy 'GMT'"}) {
            utc = c.toDateTime(t, QLatin1String(f));
            if (utc.isValid())
                break;
        }
        if (!utc.isValid())
            return {};
        utc.setTimeSpec(Qt::UTC);
    }
    return utc.toOffsetFromUtc(kSiteOffsetSec);
}

void TCookieMgr::AddCookiePair(const QString &part)
{
    static const char *const kAttributes[] = {"domain", "expires", "max-age", "path", "secure", "version"};
    for (const char *a : kAttributes) {
        if (part.startsWith(QLatin1String(a), Qt::CaseInsensitive))
            return;
    }
    const int eq = int(part.indexOf(QLatin1Char('=')));
    if (eq < 1)
        return;
    const QString name = part.left(eq);
    const QString value = m_expired ? QString() : part.mid(eq + 1);
    for (int i = 0; i < m_cookies.size(); ++i) {
        if (m_cookies[i].first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (value.isEmpty())
            m_cookies.removeAt(i);
        else
            m_cookies[i].second = value;
        return;
    }
    if (!value.isEmpty())
        m_cookies.append({name, value});
}

void TCookieMgr::ParseSetCookie(const QString &header)
{
    const int from = int(header.indexOf(QLatin1String("expires="), 0, Qt::CaseInsensitive));
    if (from >= 0) {
        const int start = from + 8;
        // Without "GMT" there is no expiry text to apply: the cookie stays.
        const int end = int(header.indexOf(QLatin1String("GMT"), start, Qt::CaseInsensitive));
        if (end >= 0) {
            // A date that cannot be read counts as the earliest time there is,
            // so the cookie expires.
            const QDateTime when = HttpDateToDateTime(header.mid(start, end - start));
            if (!when.isValid() || QDateTime::currentDateTimeUtc() > when)
                m_expired = true;
        }
    }
    for (const QString &part : header.split(QLatin1Char(';'))) {
        qsizetype i = 0;
        while (i < part.size() && part.at(i) == QLatin1Char(' '))
            ++i;
        AddCookiePair(part.mid(i));
    }
    m_expired = false;
}

QString TCookieMgr::GetCookieHeader() const
{
    QStringList parts;
    for (const auto &c : m_cookies)
        parts << c.first + QLatin1Char('=') + c.second;
    return parts.join(QStringLiteral("; "));
}

} // namespace sorting
