#pragma once
#include "FeeWindowConfig.h"

#include <QString>

namespace feewindow {

inline const QString kCallFailed = QStringLiteral("叫号失败，请重试！");

// The payer a window holds: 0 none, 1 called, 2 being served.
struct HeldPayer {
    int id = 0;
    int state = 0;
    QString Name;
    QString IDCardNum;
    int SubjectSelected = 0;
};

// What the window shows of the held payer.
struct WindowView {
    QString labelName;
    QString labelIDNo;
    bool endEnabled = false;
    QString endCaption = QStringLiteral("办理业务");
};

// One payment window's calls. The ticket's Status moves 0 → 1 (call),
// 1 → 2 (serve), 1 → 3 (next call or close while only called) and
// 2 → 4 (finish, next call or close while serving).
class FeeWindowFlow {
public:
    FeeWindowFlow(vm::DbConnection &dm, WindowConfig &cfg);

    // Window set-up: reads whether the hall is divided and which tickets this
    // window calls; returns LabelWindow. Throws DbError.
    QString FormShow();

    // btnCall: closes the held ticket (again after a deadlock, and on a fresh
    // connection when the server had dropped the old one), then calls the first
    // waiting ticket of the window's subjects under row locks. Returns the
    // message to show (empty when a payer was called). Throws DbError only when
    // closing the held ticket failed; the payer then stays held.
    QString btnCall();
    // btnEnd: serve the called payer, or finish the one being served, on a
    // fresh connection when the server had dropped the old one. Throws
    // DbError; the state is then unchanged.
    void btnEnd();
    // FormClose: ends the held ticket (3 while called, 4 while serving), on a
    // fresh connection when the server had dropped the old one. Throws DbError;
    // the ticket is then ended at the window's next start (keepHeldTicketIn).
    void FormClose();

    // While a ticket is held its id stays in the file `path` (written whole), so
    // that a ticket the window could not end (a close during an outage, a
    // killed program, a power cut) is ended at its next start, and never stays
    // called or served all day at a window that no longer holds it. Empty: none.
    void keepHeldTicketIn(const QString &path) { m_heldFile = path; }
    // Ends the ticket a previous run of this window left held, as its close
    // would have (3 while called, 4 while serving), unless it has moved on
    // since; then forgets it. Nothing when none was left. Throws DbError; the
    // ticket is then kept for the next try (the next call, the close, the
    // next start).
    void endLeftTicket();

    const HeldPayer &held() const { return m_held; }
    bool divided() const { return m_divided; }
    int filter(int n) const { return m_filter[n]; }
    WindowView view() const;

private:
    void closeHeld();
    // Sets the held ticket's Status; again after a deadlock, and once more on a
    // fresh connection when the server had dropped the old one.
    void setHeldStatus(const QString &sql);
    void updateTicket(const QString &sql, const vm::SqlParams &params);
    void forget();
    // The held ticket's file: written when a ticket is called, removed once
    // it is ended. A file that cannot be written is logged; the call stands.
    void rememberHeld(int id);
    void forgetHeldFile();

    vm::DbConnection &m_dm;
    WindowConfig &m_cfg;
    HeldPayer m_held;
    QString m_heldFile;
    bool m_divided = false;
    int m_filter[3] = {4, 4, 4};   // i, j, k of "SubjectSelected in (:i,:j,:k)"
};

} // namespace feewindow
