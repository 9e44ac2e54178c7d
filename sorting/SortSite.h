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

// At a site with ChargeVerify on, a row of subjects 1 to 3 is numbered only
// after the charge station has checked it (the row's ChargeVerify 1). A row
// refused for it gets these texts.
bool awaitsChargeCheck(const SiteSettings &site, int rowChargeVerify, int testSub);
inline const QString kChargeFirstShown = QStringLiteral("请先核查缴费信息");
inline const QString kChargeFirstSpoken = QStringLiteral("寝先核查缴费信息");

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
