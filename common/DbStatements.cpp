/*
 * Runs SQL on the libmariadb handle beneath a Qt MySQL driver, outside Qt's own query path. exec
 * finds or prepares a cached statement through statementFor. run then binds each value into a
 * ParamBuffer, executes, and reads every row into a StoredResult, which the caller's QSqlQuery
 * serves from memory. Column types, records and value conversions follow Qt's MySQL driver, so
 * results look the same either way. Any statement that fails is dropped from the cache and
 * prepared again on its next use. command sends plain text for statements that need no values or
 * rows.
 */
#include "DbStatements.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <errmsg.h>
#include <mysql.h>

#include <cstring>
#include <vector>

namespace vm {

namespace {
// Cap per connection: the server allows only so many prepared statements in all
// (max_prepared_stmt_count), and texts with pasted numbers or table names vary.
constexpr std::size_t kMaxStatements = 64;

// Rows read whole from a statement, served to a QSqlQuery.
class StoredResult : public QSqlResult {
public:
    // Takes rows that are already read, so the query serves them with no further calls to the
    // server and the statement underneath may run again at once.
    StoredResult(const QSqlDriver *driver, QSqlRecord record, QList<QList<QVariant>> rows, bool select,
                 int affected, QVariant insertId)
        : QSqlResult(driver)
        , m_record(std::move(record))
        , m_rows(std::move(rows))
        , m_affected(affected)
        , m_insertId(std::move(insertId))
    {
        setSelect(select);
        setActive(true);
        // Starts before the first row, as a freshly executed query does: the caller must move to a
        // row (next() or first()) before reading a value.
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override
    {
        // Any index outside the current row or its columns, including the before-first and
        // after-last positions, yields an invalid QVariant rather than failing.
        const int row = at();
        if (row < 0 || row >= m_rows.size() || i < 0 || i >= m_rows[row].size())
            return {};
        return m_rows[row][i];
    }
    bool isNull(int i) override { return data(i).isNull(); }
    // The rows are fixed once built, so running new text on this result is refused.
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        // Moving past either end returns false and leaves the position unchanged here.
        if (i < 0 || i >= m_rows.size())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    // With no rows this asks for row -1, which fetch refuses.
    bool fetchLast() override { return fetch(int(m_rows.size()) - 1); }
    // Counts rows only for a select and returns -1 otherwise.
    int size() override { return isSelect() ? int(m_rows.size()) : -1; }
    int numRowsAffected() override { return m_affected; }
    QSqlRecord record() const override { return m_record; }
    QVariant lastInsertId() const override { return m_insertId; }

private:
    QSqlRecord m_record;
    QList<QList<QVariant>> m_rows;
    int m_affected;
    QVariant m_insertId;
};

// The value types a column reads as: those of Qt's own MySQL driver, so that a
// row reads the same whichever way its statement was sent.
QMetaType columnType(const MYSQL_FIELD &f)
{
    // Signedness comes from UNSIGNED_FLAG, so an unsigned TINYINT reads as UChar and a signed one
    // as Char. String and blob columns with BINARY_FLAG become byte arrays; the rest become
    // strings.
    const bool unsig = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY: return QMetaType(unsig ? QMetaType::UChar : QMetaType::Char);
    case MYSQL_TYPE_SHORT: return QMetaType(unsig ? QMetaType::UShort : QMetaType::Short);
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24: return QMetaType(unsig ? QMetaType::UInt : QMetaType::Int);
    case MYSQL_TYPE_YEAR: return QMetaType(QMetaType::Int);
    case MYSQL_TYPE_LONGLONG: return QMetaType(unsig ? QMetaType::ULongLong : QMetaType::LongLong);
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return QMetaType(QMetaType::Double);
    case MYSQL_TYPE_DATE: return QMetaType(QMetaType::QDate);
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return QMetaType(QMetaType::QDateTime);
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON: return QMetaType((f.flags & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString);
    default: return QMetaType(QMetaType::QString);   // times, bits: their text, as Qt gives it
    }
}

// Integer columns of every width are bound as one 64-bit slot in run and narrowed afterwards in
// columnValue.
bool isIntegerColumn(enum_field_types t)
{
    return t == MYSQL_TYPE_TINY || t == MYSQL_TYPE_SHORT || t == MYSQL_TYPE_LONG || t == MYSQL_TYPE_INT24
        || t == MYSQL_TYPE_YEAR || t == MYSQL_TYPE_LONGLONG;
}

// Selects the columns read through a MYSQL_TIME rather than as text.
bool isDateColumn(enum_field_types t)
{
    return t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP;
}

// Also looks inside typed variants, so a variant carrying a null string, byte array, date, time or
// date-time is sent as SQL NULL rather than as an empty value.
bool isNullValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QTime: return v.toTime().isNull();
    case QMetaType::QDateTime: return v.toDateTime().isNull();
    default: return false;
    }
}

// Storage for one bound parameter; kept alive until the statement has run.
struct ParamBuffer {
    // Each MYSQL_BIND points into these members, so they must not move between binding and
    // execute.
    my_bool isNull = 0;
    long long integer = 0;
    double real = 0;
    MYSQL_TIME time{};
    QByteArray bytes;
};

void bindParam(MYSQL_BIND &b, ParamBuffer &p, const QVariant &v)
{
    // Zeroed first, so every field the switch leaves alone (length pointer, is_unsigned) reads as
    // unset.
    std::memset(&b, 0, sizeof b);
    p.isNull = isNullValue(v);
    b.is_null = &p.isNull;
    if (p.isNull) {
        b.buffer_type = MYSQL_TYPE_NULL;
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    // Every signed type and bool travels as a 64-bit signed value; bool sends 0 or 1.
    case QMetaType::Bool:
        p.integer = v.toLongLong();
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &p.integer;
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The bits are kept as they are and is_unsigned tells the server to read them unsigned, so
        // values above the signed maximum survive the cast.
        p.integer = static_cast<long long>(v.toULongLong());
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &p.integer;
        b.is_unsigned = 1;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        p.real = v.toDouble();
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &p.real;
        break;
    case QMetaType::QByteArray:
        p.bytes = v.toByteArray();
        b.buffer_type = MYSQL_TYPE_BLOB;
        b.buffer = p.bytes.data();
        b.buffer_length = static_cast<unsigned long>(p.bytes.size());
        break;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime: {
        // Each type is widened to a date-time only to reach its parts: a date gets midnight, and a
        // time gets a fixed day whose date parts are never copied.
        const QDateTime dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime()
                           : v.typeId() == QMetaType::QDate    ? QDateTime(v.toDate(), QTime(0, 0))
                                                               : QDateTime(QDate(1970, 1, 1), v.toTime());
        if (v.typeId() != QMetaType::QTime) {
            p.time.year = dt.date().year();
            p.time.month = dt.date().month();
            p.time.day = dt.date().day();
        }
        if (v.typeId() != QMetaType::QDate) {
            p.time.hour = dt.time().hour();
            p.time.minute = dt.time().minute();
            p.time.second = dt.time().second();
            // Milliseconds become the microseconds MYSQL_TIME holds: 250 ms is stored as 250000.
            p.time.second_part = dt.time().msec() * 1000UL;
        }
        p.time.time_type = v.typeId() == QMetaType::QDate   ? MYSQL_TIMESTAMP_DATE
                         : v.typeId() == QMetaType::QTime   ? MYSQL_TIMESTAMP_TIME
                                                            : MYSQL_TIMESTAMP_DATETIME;
        b.buffer_type = v.typeId() == QMetaType::QDate   ? MYSQL_TYPE_DATE
                      : v.typeId() == QMetaType::QTime   ? MYSQL_TYPE_TIME
                                                         : MYSQL_TYPE_DATETIME;
        b.buffer = &p.time;
        b.buffer_length = sizeof p.time;
        break;
    }
    // Anything not listed, strings included, is sent as its UTF-8 text.
    default:
        p.bytes = v.toString().toUtf8();
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = p.bytes.data();
        b.buffer_length = static_cast<unsigned long>(p.bytes.size());
        break;
    }
}

// Storage for one result column of the row being read.
struct ColumnBuffer {
    my_bool isNull = 0;
    my_bool error = 0;
    unsigned long length = 0;
    long long integer = 0;
    MYSQL_TIME time{};
    // Holds text or blob bytes. It stays empty for integer and date columns, which is how run
    // tells which columns may need a larger buffer.
    std::vector<char> bytes;
};

QVariant columnValue(const MYSQL_FIELD &f, const QMetaType &type, const ColumnBuffer &c)
{
    // A NULL comes back as a null variant of the column's own type.
    if (c.isNull)
        return QVariant(type);
    if (isIntegerColumn(f.type)) {
        // Small integers come as int or uint, as Qt's driver gives them.
        switch (type.id()) {
        case QMetaType::Char:
        case QMetaType::Short:
        case QMetaType::Int: return QVariant(static_cast<int>(c.integer));
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt: return QVariant(static_cast<uint>(c.integer));
        case QMetaType::ULongLong: return QVariant(static_cast<qulonglong>(c.integer));
        default: return QVariant(static_cast<qlonglong>(c.integer));
        }
    }
    if (isDateColumn(f.type)) {
        // DATE columns return only the date. DATETIME and TIMESTAMP add the time, with
        // microseconds cut to milliseconds.
        const QDate date(int(c.time.year), int(c.time.month), int(c.time.day));
        if (type.id() == QMetaType::QDate)
            return date;
        return QDateTime(date, QTime(int(c.time.hour), int(c.time.minute), int(c.time.second),
                                     int(c.time.second_part / 1000)));
    }
    // Takes the shorter of the reported length and the buffer, so a value longer than its buffer
    // is never read past the buffer's end.
    const auto n = static_cast<qsizetype>(std::min<std::size_t>(c.length, c.bytes.size()));
    if (type.id() == QMetaType::QByteArray)
        return QByteArray(c.bytes.data(), n);
    if (type.id() == QMetaType::Double) {
        // Read from the column's text, as Qt does: a FLOAT read as a double
        // would carry digits the stored value never had.
        bool ok = false;
        const double d = QString::fromLatin1(c.bytes.data(), n).toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    // Every other column is the server's text, taken as UTF-8.
    return QString::fromUtf8(c.bytes.data(), n);
}

// Copies the statement's error number and text into the caller's out-parameters.
void errorOf(MYSQL_STMT *stmt, int &code, QString &message)
{
    code = static_cast<int>(mysql_stmt_errno(stmt));
    message = QString::fromUtf8(mysql_stmt_error(stmt));
}
} // namespace

struct PreparedStatement {
    // Owned by the entry: destroying the entry, whether by eviction, erase or clear, closes the
    // statement through the destructor.
    MYSQL_STMT *stmt = nullptr;
    std::uint64_t lastUse = 0;
    // The result's shape as last seen; built again when the server describes it
    // anew (a "select *" after a column was added).
    const MYSQL_FIELD *shapeOf = nullptr;
    unsigned shapeColumns = 0;
    // Built for the shape in shapeOf and reused by each later execution while that shape holds;
    // every result receives a copy of this record.
    QSqlRecord record;
    std::vector<QMetaType> types;
    ~PreparedStatement()
    {
        if (stmt)
            mysql_stmt_close(stmt);
    }
};

DbStatements::DbStatements() = default;
DbStatements::~DbStatements() { clear(); }

// Destroying each entry closes its statement. Forgetting the handle makes the next statementFor
// start with an empty cache.
void DbStatements::clear()
{
    m_statements.clear();
    m_handle = nullptr;
}

PreparedStatement *DbStatements::statementFor(void *handle, const QString &sql, int &code, QString &message)
{
    if (handle != m_handle) {   // a new handle: the old one's statements died with it
        clear();
        m_handle = handle;
    }
    // Same text, same statement: a hit only advances its use stamp and costs no round trip.
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        it->second->lastUse = ++m_clock;
        return it->second.get();
    }
    // At the cap, a linear scan finds the least recently used entry and closes it. Among stamps 5,
    // 2 and 9, the entry stamped 2 goes first.
    if (m_statements.size() >= kMaxStatements) {
        auto oldest = m_statements.begin();
        for (auto i = m_statements.begin(); i != m_statements.end(); ++i)
            if (i->second->lastUse < oldest->second->lastUse)
                oldest = i;
        m_statements.erase(oldest);
    }
    auto *mysql = static_cast<MYSQL *>(handle);
    auto ps = std::make_unique<PreparedStatement>();
    ps->stmt = mysql_stmt_init(mysql);
    // On failure the partly built entry is destroyed here and never reaches the map, so the same
    // text is tried afresh on the next call.
    if (!ps->stmt) {
        code = static_cast<int>(mysql_errno(mysql));
        message = QString::fromUtf8(mysql_error(mysql));
        return nullptr;
    }
    // Sent to the server as UTF-8, while the map keeps the QString as its key.
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(ps->stmt, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        errorOf(ps->stmt, code, message);
        return nullptr;
    }
    ps->lastUse = ++m_clock;
    return m_statements.emplace(sql, std::move(ps)).first->second.get();
}

namespace {
// The libmariadb handle under Qt's driver, or null when it is not open.
MYSQL *handleOf(const QSqlDriver *driver)
{
    // The driver hands out its handle as a QVariant; it is asked only when the driver is open.
    const QVariant h = driver && driver->isOpen() ? driver->handle() : QVariant();
    // The type name is checked before the cast, so a variant holding anything other than the MySQL
    // handle pointer gives null.
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return nullptr;
    // The variant stores the pointer itself, and constData points at that pointer.
    return *static_cast<MYSQL *const *>(h.constData());
}
} // namespace

bool DbStatements::exec(const QSqlDriver *driver, const QString &positional, const QList<QVariant> &values,
                        QSqlQuery &result, int &code, QString &message)
{
    MYSQL *mysql = handleOf(driver);
    if (!mysql) {
        code = 0;
        message = QStringLiteral("the connection is not open");
        return false;
    }
    if (run(driver, mysql, positional, values, result, code, message))
        return true;
    // Columns added to a table since the statement was prepared fail it once
    // (the failed statement is dropped); prepared anew it reads the new shape.
    return code == CR_NEW_STMT_METADATA && run(driver, mysql, positional, values, result, code, message);
}

bool DbStatements::run(const QSqlDriver *driver, void *handle, const QString &positional,
                       const QList<QVariant> &values, QSqlQuery &result, int &code, QString &message)
{
    PreparedStatement *ps = statementFor(handle, positional, code, message);
    if (!ps)
        return false;
    MYSQL_STMT *stmt = ps->stmt;
    // A count mismatch is refused before binding. The statement stays cached, since it did not
    // fail on the server.
    if (mysql_stmt_param_count(stmt) != static_cast<unsigned long>(values.size())) {
        code = 0;
        message = QStringLiteral("the statement takes %1 values, %2 given")
                      .arg(mysql_stmt_param_count(stmt))
                      .arg(values.size());
        return false;
    }
    // One MYSQL_BIND and one ParamBuffer per value, sized once and never grown, so the bound
    // addresses stay valid through execute.
    std::vector<MYSQL_BIND> binds(values.size());
    std::vector<ParamBuffer> params(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        bindParam(binds[i], params[i], values[i]);
    // bind_param is skipped for a statement with no placeholders, since there is nothing to bind.
    if ((!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) || mysql_stmt_execute(stmt) != 0) {
        errorOf(stmt, code, message);
        // A failed statement is prepared afresh next time rather than trusting
        // whatever state the failure left it in.
        m_statements.erase(positional);
        return false;
    }
    // Both counts are read right after execute, before any rows are fetched.
    const int affected = static_cast<int>(mysql_stmt_affected_rows(stmt));
    // An id of 0 means none was generated, and it is then returned as an invalid QVariant.
    const QVariant insertId = mysql_stmt_insert_id(stmt) ? QVariant(qulonglong(mysql_stmt_insert_id(stmt))) : QVariant();
    const unsigned columns = mysql_stmt_field_count(stmt);
    // No result columns means an insert, update or the like, so the result is an empty non-select
    // carrying the counts.
    if (columns == 0) {
        result = QSqlQuery(new StoredResult(driver, {}, {}, false, affected, insertId));
        return true;
    }
    const MYSQL_FIELD *fields = stmt->fields;
    // Compares the field array's address and count, so the record and types are rebuilt only when
    // the server describes the result anew.
    if (ps->shapeOf != fields || ps->shapeColumns != columns) {
        ps->record.clear();
        ps->types.assign(columns, QMetaType());
        for (unsigned i = 0; i < columns; ++i) {
            const MYSQL_FIELD &f = fields[i];
            ps->types[i] = columnType(f);
            QSqlField field(QString::fromUtf8(f.name), ps->types[i], QString::fromUtf8(f.table));
            // Maps flags onto QSqlField as Qt's driver does: NOT NULL as required, length and
            // decimals as given, and AUTO_INCREMENT as an auto value.
            field.setRequired(IS_NOT_NULL(f.flags));
            field.setLength(int(f.length));
            field.setPrecision(int(f.decimals));
            field.setAutoValue(f.flags & AUTO_INCREMENT_FLAG);
            ps->record.append(field);
        }
        ps->shapeOf = fields;
        ps->shapeColumns = columns;
    }
    const std::vector<QMetaType> &types = ps->types;
    std::vector<ColumnBuffer> cols(columns);
    std::vector<MYSQL_BIND> out(columns);
    for (unsigned i = 0; i < columns; ++i) {
        const MYSQL_FIELD &f = fields[i];
        MYSQL_BIND &b = out[i];
        std::memset(&b, 0, sizeof b);
        b.is_null = &cols[i].isNull;
        b.error = &cols[i].error;
        b.length = &cols[i].length;
        // Every integer width reads into one 64-bit slot, with signedness taken from the column.
        if (isIntegerColumn(f.type)) {
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &cols[i].integer;
            b.is_unsigned = (f.flags & UNSIGNED_FLAG) ? 1 : 0;
        } else if (isDateColumn(f.type)) {
            // Dates keep their own type and read into a MYSQL_TIME.
            b.buffer_type = f.type;
            b.buffer = &cols[i].time;
            b.buffer_length = sizeof cols[i].time;
        } else {
            // Text and blobs start with at most 256 bytes plus one. A VARCHAR(1000) column gets
            // 257, and a longer value is read again below at its full length.
            cols[i].bytes.resize(std::min<unsigned long>(f.length, 256) + 1);
            // Byte-array columns are bound as blobs, so their bytes come back unchanged. Other
            // columns are asked for as text, which also gives decimals and floats the text that
            // columnValue parses.
            b.buffer_type = types[i].id() == QMetaType::QByteArray ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            b.buffer = cols[i].bytes.data();
            b.buffer_length = static_cast<unsigned long>(cols[i].bytes.size());
        }
    }
    QList<QList<QVariant>> rows;
    // store_result buffers the whole result on the client, so each fetch below reads local memory
    // and the statement is free once the loop ends.
    bool ok = mysql_stmt_bind_result(stmt, out.data()) == 0 && mysql_stmt_store_result(stmt) == 0;
    while (ok) {
        // Besides 0 and MYSQL_NO_DATA, fetch may return MYSQL_DATA_TRUNCATED, which is not treated
        // as an error: the length check below reads such columns again.
        const int r = mysql_stmt_fetch(stmt);
        if (r == MYSQL_NO_DATA)
            break;
        if (r == 1) {
            ok = false;
            break;
        }
        QList<QVariant> row;
        row.reserve(columns);
        bool grown = false;
        for (unsigned i = 0; i < columns; ++i) {
            ColumnBuffer &c = cols[i];
            // Only text and blob columns have a non-empty buffer and can grow. A 600-byte value in
            // a 257-byte buffer reports length 600, so the buffer becomes 601 bytes and the column
            // is fetched again from offset 0.
            if (!c.isNull && !c.bytes.empty() && c.length > out[i].buffer_length) {
                // Longer than the buffer: read the column whole into a bigger one.
                c.bytes.resize(c.length + 1);
                out[i].buffer = c.bytes.data();
                out[i].buffer_length = static_cast<unsigned long>(c.bytes.size());
                // A failure here stops the row. The partial row is still appended below, but ok
                // being false discards the whole result.
                if (mysql_stmt_fetch_column(stmt, &out[i], i, 0) != 0) {
                    ok = false;
                    break;
                }
                grown = true;
            }
            row << columnValue(fields[i], types[i], c);
        }
        rows << row;
        // The next fetch must write into the grown buffers too. Only once the row
        // is read: binding again forgets where this row's later columns are.
        if (ok && grown && mysql_stmt_bind_result(stmt, out.data()) != 0)
            ok = false;
    }
    // Any fetch failure drops the statement, as an execute failure does, so the next call prepares
    // it anew.
    if (!ok) {
        errorOf(stmt, code, message);
        m_statements.erase(positional);
        return false;
    }
    // Frees the client-side buffer, so the statement can execute again while the caller still
    // holds these rows.
    mysql_stmt_free_result(stmt);
    result = QSqlQuery(new StoredResult(driver, ps->record, std::move(rows), true, affected, insertId));
    return true;
}

// Gives -1 when the driver is not open.
int DbStatements::socketOf(const QSqlDriver *driver)
{
    MYSQL *mysql = handleOf(driver);
    return mysql ? static_cast<int>(mysql_get_socket(mysql)) : -1;
}

bool DbStatements::command(const QSqlDriver *driver, const QString &sql, int &code, QString &message)
{
    MYSQL *mysql = handleOf(driver);
    if (!mysql) {
        code = 0;
        message = QStringLiteral("the connection is not open");
        return false;
    }
    const QByteArray text = sql.toUtf8();
    // Sent as plain text rather than prepared, so the statement cache is untouched.
    bool ok = mysql_real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) == 0;
    // Whatever rows come back are not wanted; reading them keeps the handle in step.
    while (ok) {
        // A null result with a field count of zero came from a statement with no rows. A null
        // result when columns were expected means reading them failed.
        if (MYSQL_RES *rows = mysql_store_result(mysql))
            mysql_free_result(rows);
        else if (mysql_field_count(mysql) != 0)
            ok = false;
        if (!ok)
            break;
        // next_result gives 0 when another result follows, -1 when none does and above 0 on error,
        // so the loop goes on only on 0.
        const int more = mysql_next_result(mysql);
        if (more > 0)
            ok = false;
        if (more != 0)
            break;
    }
    // The error comes from the handle rather than a statement, since nothing was prepared.
    if (!ok) {
        code = static_cast<int>(mysql_errno(mysql));
        message = QString::fromUtf8(mysql_error(mysql));
    }
    return ok;
}

} // namespace vm
