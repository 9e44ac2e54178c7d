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

enum class KsccSave {
    Saved,
    Nothing,   // an empty list: nothing to save
    Changed,   // another desk changed the table since this list was read
    Failed,
};

// The exam-slot table. The list is a live view: adding and deleting change the
// table at once; saving confirms that the table holds the listed rows.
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
    // btnSaveClick: writes no row; Changed when the table no longer holds
    // exactly the listed rows.
    KsccSave save(const QList<KsccRow> &rows);
    static QString changedText();

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
