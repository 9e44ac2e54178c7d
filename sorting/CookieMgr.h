#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace sorting {

// The HTTP client's own cookie store: one "name=value" per cookie, names
// compared without regard to case, kept in the order first stored.
class TCookieMgr {
public:
    void AddCookiePair(const QString &part);
    void ParseSetCookie(const QString &header);
    QString GetCookieHeader() const;   // "a=1; b=2"
    int count() const { return int(m_cookies.size()); }

private:
    QList<QPair<QString, QString>> m_cookies;
    bool m_expired = false;
};

// An HTTP date as the site's local time (UTC+8); invalid for an empty or
// unreadable text.
QDateTime HttpDateToDateTime(const QString &text);

} // namespace sorting
