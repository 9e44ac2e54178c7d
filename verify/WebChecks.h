#pragma once
#include "DbConnection.h"

#include <QString>

namespace verify {

// The two outside web checks of the decision.
class WebChecks {
public:
    virtual ~WebChecks() = default;
    // True when the fee of `subject` is paid; throws on transport or service faults.
    virtual bool feePaid(int subject, const QString &idCardNumEX) = 0;
    // "1" when the booking is confirmed, otherwise the text to show and speak.
    virtual QString booking(const QString &jkxlh, const QString &qqlx, const QString &kcdm, const QString &sfzmhm,
                            const QString &kskm, const QString &checkYYUseDef) = 0;
};

// The services on the database server's host, at the addresses of the site.
class SiteWebChecks final : public WebChecks {
public:
    explicit SiteWebChecks(const vm::DbConnection &db) : m_db(db) {}
    bool feePaid(int subject, const QString &idCardNumEX) override;
    QString booking(const QString &jkxlh, const QString &qqlx, const QString &kcdm, const QString &sfzmhm,
                    const QString &kskm, const QString &checkYYUseDef) override;

private:
    const vm::DbConnection &m_db;
};

} // namespace verify
