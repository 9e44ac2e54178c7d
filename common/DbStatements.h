#pragma once
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <unordered_map>

class QSqlDriver;

namespace vm {

// A statement of this connection's libmariadb handle, prepared once on the
// server and executed again as often as it is sent.
struct PreparedStatement;

// The server-side prepared statements of one connection, keyed by their text.
// Each is prepared on first use and then only executed: one round trip per
// statement instead of prepare, reset, execute and close. Results are read whole
// into the returned query, so the statement is free again at once and a caller
// may keep its rows while the same text runs again. The statements belong to
// the handle they were prepared on and are dropped with it.
class DbStatements {
public:
    DbStatements();
    ~DbStatements();
    DbStatements(const DbStatements &) = delete;
    DbStatements &operator=(const DbStatements &) = delete;

    // Runs `positionalSql` ("?" placeholders) with `values` (one per "?", in
    // order) on `driver`'s open handle. On failure returns false and sets `code`
    // and `message` to the server's.
    bool exec(const QSqlDriver *driver, const QString &positionalSql, const QList<QVariant> &values,
              QSqlQuery &result, int &code, QString &message);
    // Runs `sql`, a statement without values whose rows (if any) are not
    // wanted, straight on the handle: the transaction statements.
    bool command(const QSqlDriver *driver, const QString &sql, int &code, QString &message);
    // Closes every statement; call before the handle closes.
    void clear();
    // The socket of `driver`'s open handle, or -1.
    static int socketOf(const QSqlDriver *driver);
    int size() const { return static_cast<int>(m_statements.size()); }

private:
    bool run(const QSqlDriver *driver, void *handle, const QString &positionalSql, const QList<QVariant> &values,
             QSqlQuery &result, int &code, QString &message);
    PreparedStatement *statementFor(void *handle, const QString &sql, int &code, QString &message);

    void *m_handle = nullptr;
    std::unordered_map<QString, std::unique_ptr<PreparedStatement>> m_statements;
    std::uint64_t m_clock = 0;
};

} // namespace vm
