#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

namespace sorting {

// The HTTP client's own cookie store: one "name=value" per cookie, names
// compared without regard to case, kept in the order first stored.
//
// Every stored cookie goes out with every request, so the store is bounded
// as a browser bounds one host's cookies (the least RFC 6265 asks a client
// to keep): a service that sets new cookies on every answer would otherwise
// grow the Cookie header without end, until servers refuse the request. When
// a bound is passed, the cookies set longest ago go first.
class TCookieMgr {
public:
    static constexpr int kMaxCookies = 50;
    static constexpr qsizetype kMaxCookieBytes = 4096;   // name, "=" and value; a larger cookie is not stored
    // The whole Cookie header value. Common servers refuse a header line past
    // 8190 bytes (Apache) or 8 KB (nginx) with 400; this leaves room for the
    // header's name.
    static constexpr qsizetype kMaxHeaderBytes = 8000;

    void AddCookiePair(const QString &part);
    void ParseSetCookie(const QString &header);
    QString GetCookieHeader() const;   // "a=1; b=2"
    int count() const { return int(m_cookies.size()); }

private:
    struct Cookie {
        QString name;
        QString value;
        quint64 setAt = 0;   // when it was last stored, in stores of this store
    };
    qsizetype headerBytes() const;
    void dropOldest();

    QList<Cookie> m_cookies;
    quint64 m_stores = 0;
    bool m_expired = false;
};

// An HTTP date as the site's local time (UTC+8); invalid for an empty or
// unreadable text.
QDateTime HttpDateToDateTime(const QString &text);

} // namespace sorting
