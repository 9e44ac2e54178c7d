#pragma once
#include "RepeatedFailureLog.h"
#include "SortConfig.h"
#include "SortRequest.h"
#include "SortSite.h"
#include "StuChooseFlow.h"

#include "DbConnection.h"

namespace vm {
class Voice;
}

namespace sorting {

class NumberingFlow;

struct WalkInChoice {
    int result = -1;   // 1: a new row is asked for
    int subject = 0;
    QString carType;
};

// The screens a run opens; the kiosk's forms implement it, tests answer it.
class SortScreens {
public:
    virtual ~SortScreens() = default;
    virtual void showStatus(const QString &text) = 0;   // LabelStr
    virtual QString status() const = 0;
    // TFormStuChoose over `rows`; its own lookups and insert go through `flow`.
    virtual StuChoice chooseRow(const QList<StuRow> &rows, StuChooseFlow &flow) = 0;
    virtual int askWalkIn() = 0;                 // TFormOPChoose
    virtual WalkInChoice askWalkInEx() = 0;      // TFormOPChooseEX
    virtual NumberingResult numberWithForm(const NumberingHandover &h) = 0;   // TFormQueueOP
    virtual void showSlip(int rowId, int result) = 0;                         // TFormQueueInfo
};

// The sorting flow: from an identity number to the candidate's row of the day,
// through the admission checks, to the numbering and the slip.
class SortFlow {
public:
    SortFlow(vm::DbConnection &conn, const SortConfig &cfg, SiteSettings &site, vm::Voice &voice,
             SortScreens &screens, NumberingFlow &numbering);

    // The web services are asked on the database server's host; tests point
    // them at a stand-in at `base` ("http://host:port").
    void setWebBase(const QString &base) { m_webBase = base; }

    // Reconnects and runs StuSort; false when the run failed (the status shows
    // "操作失败，请重试！", the kiosk's connected flag is cleared). A kiosk that
    // has not read the site settings yet reads them first and numbers nobody
    // without them ("网络故障").
    bool StuSortEX(const SortRequest &request);
    void StuSort(const SortRequest &request);

    // Program-wide car model of the current run, read by its numbering.
    int SortCarModel = 0;

private:
    struct Run;
    void refuse(const QString &shown, const QString &spoken);
    bool siteKnown();
    void runChecks(Run &r);
    bool lookup(Run &r);
    bool bookingCheck(Run &r);
    bool feeCheck(Run &r);
    bool stationCheck(Run &r);
    bool routingCheck(Run &r);
    bool insertNewRow(Run &r);
    bool chargeCheck(Run &r);
    void numberAndSlip(Run &r);
    void showSlip(Run &r, int result);
    void finalWrite(Run &r);
    QString feeAddress() const;
    QString bookingAddress() const;

    vm::DbConnection &m_conn;
    const SortConfig &m_cfg;
    SiteSettings &m_site;
    vm::Voice &m_voice;
    SortScreens &m_screens;
    NumberingFlow &m_numbering;
    QString m_webBase;
    // A server that is down fails every card read the same way: logged when it
    // starts, at most once a minute while it lasts, and when it ends.
    vm::SystemTickClock m_clock;
    vm::RepeatedFailureLog m_outage;
};

} // namespace sorting
