#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

namespace desk {

// The fields of the settings screen, as the operator sees and types them.
struct BaseSettings {
    bool found = false;            // the table has a row
    QString CallTimes;
    QString CallTimeSpace;
    QString CallContent;
    QString CallContentL;
    QString CallContentNew;
    QString CallContentNewEX;
    QString ReFreshTimeSpace;
    QString StuNo;
    QString ContentBottom;
    bool hasChargeVerify = false;  // the row carries the column
    int ChargeVerify = 0;          // the stored value, written back unless the box is clicked
    bool operator==(const BaseSettings &) const = default;
};

struct SaveResult {
    bool ok = false;
    QString message;
    bool operator==(const SaveResult &) const = default;
};

// The site's settings row: reading it for the screen and saving it back.
class BaseSetFlow {
public:
    explicit BaseSetFlow(vm::DbConnection &conn);

    // FormShow; throws DbError.
    BaseSettings load();
    // ButtonSaveClick: the column checks, then the row in one transaction.
    SaveResult save(const BaseSettings &s);

    // The fill-in tokens of a call-text template, in box order.
    static const QStringList &tokens();
    // The template with every occurrence of `token` taken out of its trimmed text.
    static QString removeToken(const QString &text, const QString &token);

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
