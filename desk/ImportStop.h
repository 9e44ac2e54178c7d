#pragma once
#include <QString>

namespace desk {

// The memo line prefix of record `i` of an import: i + "：考生：" + name + "(" +
// number + ")，".
QString recordLinePrefix(int i, const QString &name, const QString &number);

// How far a loop over import records got when it ended before its last
// record: the operator reads from it what stands and what to import again.
struct ImportStop {
    enum class Reason { None, ConnectionLost, Operator };
    Reason reason = Reason::None;
    int total = 0;    // records read
    int done = 0;     // records handled to their end (written, refused or failed)
    int stored = 0;   // rows written and confirmed by the server
    // The record whose write was under way when the connection went: the
    // server may have stored it or not (a frozen server stores it when it
    // wakes), so it is neither counted nor reported failed. 0: none.
    int unconfirmedRecord = 0;
    QString unconfirmedName;
    QString unconfirmedNumber;

    bool stopped() const { return reason != Reason::None; }
    // The message that ends the import.
    QString message() const;
    // The memo line of the unconfirmed record; empty when there is none.
    QString unconfirmedLine() const;
    // Record `i` was being written when the connection went: kept as the
    // unconfirmed record, and its memo line returned.
    QString markUnconfirmed(int i, const QString &name, const QString &number);
};

} // namespace desk
