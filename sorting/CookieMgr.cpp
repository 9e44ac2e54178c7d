/*
 * Keeps the HTTP client's cookies, bounded in count and header size, and builds the Cookie header
 * from them. ParseSetCookie first checks the header's expiry. If it has passed or cannot be read,
 * m_expired is set while the header's pairs are split, so each pair deletes its cookie instead of
 * storing it. The flag is then reset. Eviction uses setAt, a counter taken from m_stores.
 */
#include "CookieMgr.h"

#include <QLocale>

#include <algorithm>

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
    // ParseSetCookie passes the text cut before "GMT", so the zone is added back; the formats
    // below need it as a literal.
    if (!t.endsWith(QLatin1String("GMT"), Qt::CaseInsensitive))
        t += QStringLiteral(" GMT");
    QDateTime utc = QDateTime::fromString(t, Qt::RFC2822Date);
    if (!utc.isValid()) {
        const QLocale c = QLocale::c();
        // For example, "Wed, 21-Oct-2015 07:28:00 " becomes "Wed, 21 Oct 2015 07:28:00 GMT" before
        // parsing.
        for (const char *f : {"ddd, dd MMM yyyy hh:mm:ss 'GMT'", "dddd, dd MMM yy hh:mm:ss 'GMT'",
                              "ddd MMM d hh:mm:ss yyyy 'GMT'"}) {
            utc = c.toDateTime(t, QLatin1String(f));
            if (utc.isValid())
                break;
        }
        if (!utc.isValid())
            return {};
        // toDateTime yields local time, so the spec is set to UTC to read the clock fields as UTC.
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
    // Rejects a part with no '=' (-1) and one with an empty name (0).
    if (eq < 1)
        return;
    const QString name = part.left(eq);
    // While the header's expiry has passed, the value is forced empty, so the pair deletes below.
    const QString value = m_expired ? QString() : part.mid(eq + 1);
    const auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie &c) {
        return c.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (value.isEmpty()) {
        if (same != m_cookies.end())
            m_cookies.erase(same);
        return;
    }
    // Larger than a client must keep: dropped as browsers drop it, and an
    // earlier value of that name stays.
    if (part.size() > kMaxCookieBytes)
        return;
    // A value that is stored again gets the newest setAt, so it counts as fresh for eviction while
    // keeping its place in the list.
    ++m_stores;
    if (same != m_cookies.end()) {
        same->value = value;
        same->setAt = m_stores;
    } else {
        m_cookies.append({name, value, m_stores});
    }
    while (m_cookies.size() > kMaxCookies || headerBytes() > kMaxHeaderBytes)
        dropOldest();
}

qsizetype TCookieMgr::headerBytes() const
{
    qsizetype bytes = 0;
    for (const Cookie &c : m_cookies)
        bytes += c.name.size() + 1 + c.value.size();
    // Each gap between cookies adds 2 bytes for "; ". For a=1 and bb=22 that is 3 + 5 + 2 = 10,
    // the length of "a=1; bb=22".
    return m_cookies.isEmpty() ? 0 : bytes + 2 * (m_cookies.size() - 1);
}

// The newest cookie is never the one dropped: alone it is within every bound.
void TCookieMgr::dropOldest()
{
    const auto oldest = std::min_element(m_cookies.cbegin(), m_cookies.cend(),
                                         [](const Cookie &a, const Cookie &b) { return a.setAt < b.setAt; });
    m_cookies.erase(oldest);
}

void TCookieMgr::ParseSetCookie(const QString &header)
{
    // Only the first "expires=" is read; 8 is that text's length.
    const int from = int(header.indexOf(QLatin1String("expires="), 0, Qt::CaseInsensitive));
    if (from >= 0) {
        const int start = from + 8;
        // Without "GMT" there is no expiry text to apply: the cookie stays.
        const int end = int(header.indexOf(QLatin1String("GMT"), start, Qt::CaseInsensitive));
        if (end >= 0) {
            // A date that cannot be read counts as the earliest time there is,
            // so the cookie expires.
            const QDateTime when = HttpDateToDateTime(header.mid(start, end - start));
            // The expiry applies to every pair in this header.
            if (!when.isValid() || QDateTime::currentDateTimeUtc() > when)
                m_expired = true;
        }
    }
    for (const QString &part : header.split(QLatin1Char(';'))) {
        qsizetype i = 0;
        // Leading spaces are skipped, so " path=/" is still recognised as an attribute.
        while (i < part.size() && part.at(i) == QLatin1Char(' '))
            ++i;
        AddCookiePair(part.mid(i));
    }
    // Reset, so the next header starts unexpired.
    m_expired = false;
}

QString TCookieMgr::GetCookieHeader() const
{
    QStringList parts;
    for (const Cookie &c : m_cookies)
        parts << c.name + QLatin1Char('=') + c.value;
    return parts.join(QStringLiteral("; "));
}

} // namespace sorting
