#pragma once
#include "DbConnection.h"

#include <QDate>
#include <QDateTime>

namespace sorting {

// Site settings the kiosk reads once when its main form is shown; the values
// here are those in force before (or without) the read.
struct SiteSettings {
    QString AllowNoInfo;     // "1" when the column is empty
    int CheckFeeStep = 0;
    int LimitSort = 1;
    int UseKSCC = 1;
    int FingerTimes = 3;
    int ChargeVerify = 0;
    // Read from the server. Until then the kiosk numbers nobody: the values
    // above would skip the site's fee and charge checks.
    bool known = false;
};

struct StartInfo {
    bool connected = false;
    QDateTime clock;          // server time, or the local time without a server
    QDate SvrDate;
    QString greeting;         // LabelTopLeft
    QString status;           // LabelStr: "网络故障" when the server was not reached
};

// FormShow steps 2 to 6: connects `conn`, reads the server time and the site
// settings into `site`; a failure is logged and leaves `site` as it was.
StartInfo readStartInfo(vm::DbConnection &conn, SiteSettings &site);

// The same read on an open connection, for a kiosk that started without the
// server: fills `site` and marks it known; throws DbError and leaves `site`
// as it was.
void readSiteSettings(vm::DbConnection &conn, SiteSettings &site);

} // namespace sorting
