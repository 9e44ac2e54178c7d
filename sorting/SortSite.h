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

} // namespace sorting
