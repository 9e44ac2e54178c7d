#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

#include <QTime>

namespace desk {

struct KsccRow {
    int Id = 0;
    QString CCName;
    int KSCC = 0;
    QString BTime;   // "hh:mm:ss"
    QString ETime;
    bool operator==(const KsccRow &) const = default;
};

// The exam-slot table. The list is a live view: adding and deleting change the
// table at once; saving writes the listed rows afresh.
class KsccFlow {
public:
    explicit KsccFlow(vm::DbConnection &conn);

    // LoadSessions; throws DbError.
    QList<KsccRow> LoadSessions();
    // The slots as the desk's choosers offer them, in slot order: "CCName(KSCC)"
    // with the slot number as value. Throws DbError.
    static QList<SlotChoice> slotChoices(vm::DbConnection &conn);
    // btnAddClick's checks against the listed rows: empty, or the refusal.
    static QString checkAdd(const QList<KsccRow> &listed, const QString &name, int number);
    // Appends the slot to the table and returns it as stored; throws DbError.
    KsccRow add(const QString &name, int number, const QTime &begin, const QTime &end);
    // Deletes one row; throws DbError.
    void remove(int id);
    // btnSaveClick: the listed rows replace the table's, all or nothing.
    bool save(const QList<KsccRow> &rows);

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
