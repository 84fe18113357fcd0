#include "data/sql.h"
#include "data/transactionserial.h"

#include "data/dates.h"
#include "data/schema.h"
#include "data/sqliteapi.h"
#include "data/station.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlResult>
#include <QThread>

#include <optional>

#if __has_include(<sqlite3.h>) && __has_include(<dlfcn.h>)
#define WD_DIRECT_SQLITE 1
#include <sqlite3.h>

using namespace Qt::StringLiterals;
#endif

namespace wd {

QVariant toBindValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return QVariant(v.toBool() ? 1 : 0);
    case QMetaType::QDate:
        return QVariant(dates::isoDate(v.toDate()));
    case QMetaType::QDateTime:
        return QVariant(dates::isoDateTime(v.toDateTime()));
    default:
        return v;
    }
}

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

QString errorText(const QSqlError& e)
{
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    if (t.isEmpty())
        t = e.driverText();
    // A server's message comes as "ERROR:  text", then its context and code on lines of their
    // own: the clerk is shown the text.
    if (t.startsWith(u"ERROR:"_s))
        t = t.mid(6).section(QLatin1Char('\n'), 0, 0).trimmed();
    return t;
}

// Prepared statements kept per connection and text; one in use is never handed out twice. A
// connection belongs to the thread that opened it, so each thread keeps its own.
struct CacheEntry {
    std::shared_ptr<QSqlQuery> query;
    QStringList names;
    bool inUse = false;
    bool returnsId = false;
};
QHash<QString, CacheEntry>& cache()
{
    thread_local QHash<QString, CacheEntry> c;
    return c;
}

}  // namespace

RewrittenSql rewriteSql(const QString& text, const QString& driverName)
{
    RewrittenSql out;
    // The desk's contains-searches expect like to ignore case, as it does on SQLite.
    const bool postgres = driverName == QLatin1String("QPSQL");
    QString s;
    s.reserve(text.size());
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            s += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            s += c;
            continue;
        }
        if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
            s += c;
            continue;
        }
        const bool castBefore = i > 0 && text.at(i - 1) == QLatin1Char(':');
        const bool castAfter = i + 1 < text.size() && text.at(i + 1) == QLatin1Char(':');
        if (postgres && (c == u'l' || c == u'L') && (i == 0 || !isNameChar(text.at(i - 1))) &&
            text.mid(i, 4).compare(u"like"_s, Qt::CaseInsensitive) == 0 &&
            (i + 4 >= text.size() || !isNameChar(text.at(i + 4)))) {
            s += u"ilike"_s;
            i += 3;
            continue;
        }
        if (c == QLatin1Char(':') && !castBefore && !castAfter && i + 1 < text.size() && isNameChar(text.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < text.size() && isNameChar(text.at(j)))
                ++j;
            out.names << text.mid(i + 1, j - i - 1);
            s += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        s += c;
    }
    if (driverName != QLatin1String("QODBC")) {
        static const QRegularExpression top(uR"(^(\s*select\s+(?:distinct\s+)?)top\s+(\d+)\s+)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
        const auto m = top.match(s);
        if (m.hasMatch()) {
            const QString n = m.captured(2);
            s = m.captured(1) + s.mid(m.capturedEnd());
            while (s.endsWith(QLatin1Char(';')) || s.endsWith(QLatin1Char(' ')))
                s.chop(1);
            s += u" limit "_s + n;
        }
    }
    if (postgres) {
        // A server's table keeps the file's hidden rowid as a column of its own: "*" of one
        // table names the station's columns, so that grids and exports show what the file shows.
        static const QRegularExpression star(uR"re((\bselect\s+(?:distinct\s+)?|,\s*)\*(\s+from\s+"?([^\s",();]+)"?)(?=\s|\)|;|$))re"_s,
                                             QRegularExpression::CaseInsensitiveOption);
        QString expanded;
        qsizetype done = 0;
        for (auto it = star.globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            const schema::Table* t = schema::findTable(m.captured(3));
            if (!t)
                continue;
            QStringList cols;
            for (const schema::Column& col : t->columns)
                cols << u"\""_s + col.name + u"\""_s;
            expanded += s.mid(done, m.capturedStart(0) - done) + m.captured(1) + cols.join(u',') + m.captured(2);
            done = m.capturedEnd(0);
        }
        if (done > 0)
            s = expanded + s.mid(done);
        // The server hands out no row id after an insert: the insert returns it.
        static const QRegularExpression insert(uR"re(^\s*insert\s+into\s+"?([^\s"(]+)"?)re"_s,
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression returning(uR"(\breturning\b)"_s, QRegularExpression::CaseInsensitiveOption);
        const auto m = insert.match(s);
        if (m.hasMatch() && !returning.match(s).hasMatch()) {
            if (const schema::Table* t = schema::findTable(m.captured(1))) {
                for (const schema::Column& col : t->columns)
                    if (col.type == schema::ColType::AutoId) {
                        while (s.endsWith(QLatin1Char(';')) || s.endsWith(QLatin1Char(' ')))
                            s.chop(1);
                        s += u" returning \""_s + col.name + u"\""_s;
                        out.returnsId = true;
                        break;
                    }
            }
        }
    }
    out.text = s;
    return out;
}

Sql::Sql(QSqlDatabase db, const QString& text) : text_(text)
{
    cacheKey_ = db.connectionName() + QChar(0x1f) + text;
    auto& c = cache();
    auto it = c.find(cacheKey_);
    // Only data statements are kept prepared; DDL and pragmas run once.
    static const QRegularExpression dml(uR"(^\s*(select|insert|update|delete)\b)"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    const bool cacheable = dml.match(text).hasMatch();
    if (cacheable && it != c.end() && !it->inUse) {
        it->inUse = true;
        query_ = it->query;
        names_ = it->names;
        returnsId_ = it->returnsId;
        cached_ = true;
        prepared_ = true;
    } else {
        const RewrittenSql rw = rewriteSql(text, db.driverName());
        names_ = rw.names;
        returnsId_ = rw.returnsId;
        query_ = std::make_shared<QSqlQuery>(db);
        // The server's driver reads a forward-only result row by row from the connection, and
        // the next statement on it drops the rows not yet read: a loop that runs statements
        // while it reads would silently stop. On a server the whole result is fetched at once.
        query_->setForwardOnly(!isPostgres(db));
        if (!cacheable && names_.isEmpty() && isPostgres(db)) {
            // The server prepares only data statements; the rest run as they stand.
            direct_ = rw.text;
            prepared_ = true;
        } else if (!query_->prepare(rw.text)) {
            error_ = errorText(query_->lastError());
        } else {
            prepared_ = true;
            if (cacheable && it == c.end()) {
                c.insert(cacheKey_, CacheEntry{query_, names_, true, returnsId_});
                cached_ = true;
            }
        }
    }
    values_.resize(names_.size());
}

Sql::Sql(QSqlDatabase db, const QString& text, Params params) : Sql(db, text)
{
    for (const Param& p : params)
        bind(p.name, p.value);
}

Sql::~Sql()
{
    query_->finish();
    if (cached_) {
        auto& c = cache();
        auto it = c.find(cacheKey_);
        if (it != c.end() && it->query == query_)
            it->inUse = false;
    }
}

Sql& Sql::bind(const QString& name, const QVariant& value)
{
    QString n = name;
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    const QVariant v = toBindValue(value);
    bool found = false;
    for (qsizetype i = 0; i < names_.size(); ++i)
        if (names_.at(i) == n) {
            values_[i] = v;
            found = true;
        }
    // A name the statement does not hold is a mistake in the caller: binding it would leave the
    // intended parameter NULL without a word.
    if (!found)
        throw SqlError(u"语句中没有参数 :%1（%2）"_s.arg(n, text_));
    return *this;
}

bool Sql::holds(const QString& name) const
{
    return names_.contains(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name);
}

bool Sql::exec()
{
    if (!prepared_)
        return false;
    query_->finish();
    for (qsizetype i = 0; i < values_.size(); ++i)
        query_->bindValue(int(i), values_.at(i));
    if (!(direct_.isEmpty() ? query_->exec() : query_->exec(direct_))) {
        error_ = errorText(query_->lastError());
        return false;
    }
    error_.clear();
    if (returnsId_) {
        lastId_ = query_->next() ? query_->value(0) : QVariant();
        query_->finish();
    }
    if (SqlTrace::active())
        SqlTrace::record(query_->lastQuery(), values_);
    return true;
}

Sql& Sql::run()
{
    if (!exec())
        throw SqlError(error_);
    return *this;
}

QVariant Sql::scalar()
{
    run();
    QVariant v;
    if (query_->next())
        v = query_->value(0);
    query_->finish();
    return v;
}

QList<QSqlRecord> Sql::all()
{
    run();
    QList<QSqlRecord> rows;
    // The record's shape is built once; each row is a copy of it with its own values, which is
    // much cheaper than asking the driver for a new record per row.
    QSqlRecord shape;
    int columns = -1;
    while (query_->next()) {
        if (columns < 0) {
            shape = query_->record();
            columns = shape.count();
            rows << shape;
            continue;
        }
        QSqlRecord row = shape;
        for (int i = 0; i < columns; ++i)
            row.setValue(i, query_->value(i));
        rows << row;
    }
    query_->finish();
    return rows;
}

#ifdef WD_DIRECT_SQLITE
namespace {

// The engine's own calls, taken from the library the SQLite driver has already loaded, so that
// they and the driver's connection handle belong to one engine. Where the driver carries an
// engine of its own, the library is not loaded and reads go through the driver.
struct Engine {
    decltype(&sqlite3_prepare_v2) prepare = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_bind_null) bindNull = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_bind_double) bindDouble = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_bind_blob) bindBlob = nullptr;
    decltype(&sqlite3_column_count) columnCount = nullptr;
    decltype(&sqlite3_column_name) columnName = nullptr;
    decltype(&sqlite3_column_decltype) columnDecltype = nullptr;
    decltype(&sqlite3_column_table_name) columnTable = nullptr;  // may be missing
    decltype(&sqlite3_column_type) columnType = nullptr;
    decltype(&sqlite3_column_int64) columnInt64 = nullptr;
    decltype(&sqlite3_column_double) columnDouble = nullptr;
    decltype(&sqlite3_column_text) columnText = nullptr;
    decltype(&sqlite3_column_blob) columnBlob = nullptr;
    decltype(&sqlite3_column_bytes) columnBytes = nullptr;
};

const Engine* engine()
{
    // Asked only once a SQLite connection is open, so the driver's library is loaded by then.
    static const std::optional<Engine> e = []() -> std::optional<Engine> {
        using sqliteapi::resolve;
        Engine e;
        const bool ok = resolve(e.prepare, "sqlite3_prepare_v2") && resolve(e.finalize, "sqlite3_finalize") &&
                        resolve(e.reset, "sqlite3_reset") && resolve(e.step, "sqlite3_step") && resolve(e.errmsg, "sqlite3_errmsg") &&
                        resolve(e.bindNull, "sqlite3_bind_null") && resolve(e.bindInt64, "sqlite3_bind_int64") &&
                        resolve(e.bindDouble, "sqlite3_bind_double") && resolve(e.bindText, "sqlite3_bind_text") &&
                        resolve(e.bindBlob, "sqlite3_bind_blob") &&
                        resolve(e.columnCount, "sqlite3_column_count") &&
                        resolve(e.columnName, "sqlite3_column_name") &&
                        resolve(e.columnDecltype, "sqlite3_column_decltype") &&
                        resolve(e.columnType, "sqlite3_column_type") &&
                        resolve(e.columnInt64, "sqlite3_column_int64") &&
                        resolve(e.columnDouble, "sqlite3_column_double") &&
                        resolve(e.columnText, "sqlite3_column_text") &&
                        resolve(e.columnBlob, "sqlite3_column_blob") &&
                        resolve(e.columnBytes, "sqlite3_column_bytes");
        resolve(e.columnTable, "sqlite3_column_table_name");
        return ok ? std::optional<Engine>(e) : std::nullopt;
    }();
    return e ? &*e : nullptr;
}

sqlite3* sqliteHandle(const QSqlDriver* driver)
{
    return static_cast<sqlite3*>(sqliteapi::handle(driver));
}

// A value bound as the driver binds it: null strings, byte arrays and invalid dates are NULL,
// whole numbers and bools are integers, doubles are reals, anything else is its text.
int bindDirect(const Engine& e, sqlite3_stmt* st, int i, const QVariant& v)
{
    bool null = !v.isValid() || v.isNull();
    switch (v.typeId()) {
    case QMetaType::QString:
        null = null || v.toString().isNull();
        break;
    case QMetaType::QByteArray:
        null = null || v.toByteArray().isNull();
        break;
    case QMetaType::QDateTime:
        null = null || !v.toDateTime().isValid();
        break;
    case QMetaType::QDate:
        null = null || !v.toDate().isValid();
        break;
    case QMetaType::QTime:
        null = null || !v.toTime().isValid();
        break;
    default:
        break;
    }
    if (null)
        return e.bindNull(st, i);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return e.bindBlob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return e.bindInt64(st, i, v.toLongLong());
    case QMetaType::Double:
        return e.bindDouble(st, i, v.toDouble());
    case QMetaType::QDateTime:
        return bindDirect(e, st, i, v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return bindDirect(e, st, i, v.toTime().toString(u"hh:mm:ss.zzz"_s));
    default: {
        const QByteArray t = v.toString().toUtf8();
        return e.bindText(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    }
}

// The field a column gets, typed as the driver types it: by its declared type, else by the
// first row's value.
QSqlField fieldOf(const Engine& e, sqlite3_stmt* st, int i, bool hasRow)
{
    const QString name = QString::fromUtf8(e.columnName(st, i)).remove(QLatin1Char('"'));
    const char* table = e.columnTable ? e.columnTable(st, i) : nullptr;
    const QString declared = QString::fromUtf8(e.columnDecltype(st, i)).toLower();
    const int stored = hasRow ? e.columnType(st, i) : -1;
    QMetaType::Type type = QMetaType::UnknownType;
    if (!declared.isEmpty()) {
        if (declared == QLatin1String("integer") || declared == QLatin1String("int"))
            type = QMetaType::Int;
        else if (declared == QLatin1String("double") || declared == QLatin1String("float") ||
                 declared == QLatin1String("real") || declared.startsWith(QLatin1String("numeric")))
            type = QMetaType::Double;
        else if (declared == QLatin1String("blob"))
            type = QMetaType::QByteArray;
        else if (declared == QLatin1String("boolean") || declared == QLatin1String("bool"))
            type = QMetaType::Bool;
        else
            type = QMetaType::QString;
    } else {
        switch (stored) {
        case SQLITE_INTEGER:
            type = QMetaType::Int;
            break;
        case SQLITE_FLOAT:
            type = QMetaType::Double;
            break;
        case SQLITE_BLOB:
            type = QMetaType::QByteArray;
            break;
        case SQLITE_TEXT:
            type = QMetaType::QString;
            break;
        default:
            break;
        }
    }
    QSqlField f(name, QMetaType(type), table ? QString::fromUtf8(table) : QString());
    f.setSqlType(stored);
    return f;
}

struct Finalizer {
    const Engine* e;
    void operator()(sqlite3_stmt* st) const { e->finalize(st); }
};

}  // namespace
#endif

#ifdef WD_DIRECT_SQLITE
namespace {

// The engine's own wait for a lock sleeps ever longer between tries, up to a tenth of a second.
// While other desks save back to back their lock is free only for moments between their
// transactions, which those sleeps keep missing until the wait runs out and the clerk reads
// "database is locked". Tried again every millisecond, a waiting desk gets its turn.
int retryEveryMillisecond(void* patience, int tries)
{
    // One wait at a time per thread: a connection is used by the thread that opened it.
    thread_local QElapsedTimer waited;
    if (tries == 0)
        waited.start();
    if (waited.elapsed() >= qint64(reinterpret_cast<quintptr>(patience)))
        return 0;
    QThread::usleep(1000);
    return 1;
}

}  // namespace
#endif

// Declared with the connection's other settings in station.h; kept here beside the engine's calls.
bool station::setLockWait(QSqlDatabase db, int ms)
{
    QSqlQuery q(db);
    if (isPostgres(db))
        return q.exec(u"set lock_timeout = %1"_s.arg(ms));
#ifdef WD_DIRECT_SQLITE
    decltype(&sqlite3_busy_handler) busyHandler = nullptr;
    if (void* handle = sqliteapi::handle(db); handle && sqliteapi::resolve(busyHandler, "sqlite3_busy_handler"))
        return busyHandler(static_cast<sqlite3*>(handle), ms > 0 ? retryEveryMillisecond : nullptr,
                           reinterpret_cast<void*>(quintptr(qMax(ms, 0)))) == SQLITE_OK;
#endif
    return q.exec(u"PRAGMA busy_timeout=%1"_s.arg(ms));
}

RowSet Sql::rowSet()
{
#ifdef WD_DIRECT_SQLITE
    // On SQLite the rows are read straight from the engine into the row set: the driver would
    // turn every text into UTF-16 in the engine, copy each value into a row cache and copy it
    // out again, which costs more than the read itself on a wide table.
    if (sqlite3* handle = prepared_ ? sqliteHandle(query_->driver()) : nullptr) {
        if (engine())
            return readDirect(handle);
    }
#endif
    run();
    RowSet rows;
    // The shape is known once the statement has run, rows or none.
    rows.setShape(query_->record());
    const int columns = rows.columns_;
    while (query_->next()) {
        for (int i = 0; i < columns; ++i)
            rows.values_.append(query_->value(i));
        ++rows.rows_;
    }
    query_->finish();
    return rows;
}

#ifdef WD_DIRECT_SQLITE
RowSet Sql::readDirect(sqlite3* handle)
{
    const Engine& e = *engine();
    query_->finish();
    const QString text = query_->lastQuery();
    // The driver's own prepared statement, kept with this statement's cache entry: preparing it
    // again for every read costs more than the read for a long statement.
    sqlite3_stmt* raw = nullptr;
    const QVariant kept = query_->result() ? query_->result()->handle() : QVariant();
    if (kept.isValid() && qstrcmp(kept.typeName(), "sqlite3_stmt*") == 0)
        raw = *static_cast<sqlite3_stmt* const*>(kept.constData());
    std::unique_ptr<sqlite3_stmt, Finalizer> own(nullptr, Finalizer{&e});
    if (!raw) {
        const QByteArray utf8 = text.toUtf8();
        if (e.prepare(handle, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK) {
            error_ = QString::fromUtf8(e.errmsg(handle));
            if (raw)
                e.finalize(raw);
            throw SqlError(error_);
        }
        own.reset(raw);
    }
    // Left reset however the read ends, holding no lock and ready for its next use.
    struct Reset {
        const Engine& e;
        sqlite3_stmt* st;
        ~Reset() { e.reset(st); }
    } const resetAfter{e, raw};
    e.reset(raw);
    for (qsizetype i = 0; i < values_.size(); ++i)
        if (bindDirect(e, raw, int(i) + 1, values_.at(i)) != SQLITE_OK) {
            error_ = QString::fromUtf8(e.errmsg(handle));
            throw SqlError(error_);
        }
    RowSet rows;
    int rc = e.step(raw);
    const int columns = e.columnCount(raw);
    QSqlRecord shape;
    for (int c = 0; c < columns; ++c)
        shape.append(fieldOf(e, raw, c, rc == SQLITE_ROW));
    rows.setShape(shape);
    for (; rc == SQLITE_ROW; rc = e.step(raw)) {
        for (int c = 0; c < columns; ++c) {
            // The values the driver would give: NULL as a null string, integers as 64 bits.
            switch (e.columnType(raw, c)) {
            case SQLITE_INTEGER:
                rows.values_.emplace_back(qint64(e.columnInt64(raw, c)));
                break;
            case SQLITE_FLOAT:
                rows.values_.emplace_back(e.columnDouble(raw, c));
                break;
            case SQLITE_NULL:
                rows.values_.emplace_back(QMetaType::fromType<QString>());
                break;
            case SQLITE_BLOB: {
                const char* b = static_cast<const char*>(e.columnBlob(raw, c));
                rows.values_.emplace_back(QByteArray(b, e.columnBytes(raw, c)));
                break;
            }
            default: {
                const char* t = reinterpret_cast<const char*>(e.columnText(raw, c));
                rows.values_.emplace_back(QString::fromUtf8(t, e.columnBytes(raw, c)));
                break;
            }
            }
        }
        ++rows.rows_;
    }
    if (rc != SQLITE_DONE) {
        error_ = QString::fromUtf8(e.errmsg(handle));
        throw SqlError(error_);
    }
    error_.clear();
    if (SqlTrace::active())
        SqlTrace::record(text, values_);
    return rows;
}
#endif

void RowSet::setShape(const QSqlRecord& shape)
{
    shape_ = shape;
    shape_.clearValues();
    columns_ = shape_.count();
    names_.clear();
    index_.clear();
    names_.reserve(columns_);
    index_.reserve(columns_);
    for (int i = 0; i < columns_; ++i) {
        const QString name = shape_.fieldName(i);
        names_ << name;
        // A name read twice (a join's two ids) finds its first column, as a record does.
        if (!index_.contains(name))
            index_.insert(name, i);
    }
}

int RowSet::indexOf(const QString& name) const
{
    const auto it = index_.constFind(name);
    if (it != index_.constEnd())
        return *it;
    for (int i = 0; i < columns_; ++i)
        if (names_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RowSet::value(int row, const QString& name) const
{
    const int c = indexOf(name);
    return c < 0 ? QVariant() : value(row, c);
}

QSqlRecord RowSet::record(int row) const
{
    QSqlRecord r = shape_;
    for (int c = 0; c < columns_; ++c)
        r.setValue(c, value(row, c));
    return r;
}

RowSet RowSet::fromRecords(const QList<QSqlRecord>& records)
{
    RowSet rows;
    if (records.isEmpty())
        return rows;
    rows.setShape(records.first());
    rows.values_.reserve(qsizetype(records.size()) * rows.columns_);
    for (const QSqlRecord& r : records) {
        for (int c = 0; c < rows.columns_; ++c) {
            // Records of the same shape are read by position; any other by name.
            const bool same = c < r.count() && r.fieldName(c) == rows.names_.at(c);
            rows.values_.append(same ? r.value(c) : r.value(rows.names_.at(c)));
        }
        ++rows.rows_;
    }
    return rows;
}

RowSet RowSet::part(int tagColumn, qint64 tag, int first, const QStringList& names) const
{
    RowSet rows;
    QSqlRecord shape;
    for (int c = 0; c < names.size(); ++c) {
        QSqlField f = shape_.field(first + c);
        f.setName(names.at(c));
        shape.append(f);
    }
    rows.setShape(shape);
    for (int r = 0; r < rows_; ++r) {
        if (value(r, tagColumn).toLongLong() != tag)
            continue;
        for (int c = 0; c < rows.columns_; ++c)
            rows.values_.append(value(r, first + c));
        ++rows.rows_;
    }
    return rows;
}

RowSet RowSet::fromColumn(const QString& name, const QStringList& values)
{
    RowSet rows;
    QSqlRecord shape;
    shape.append(QSqlField(name, QMetaType(QMetaType::QString)));
    rows.setShape(shape);
    for (const QString& v : values) {
        rows.values_.append(v);
        ++rows.rows_;
    }
    return rows;
}

QVariant sqlScalar(QSqlDatabase db, const QString& text, Params params)
{
    Sql q(db, text, params);
    return q.scalar();
}

QStringList sqlColumn(QSqlDatabase db, const QString& text, Params params)
{
    Sql q(db, text, params);
    q.run();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

int sqlRun(QSqlDatabase db, const QString& text, Params params)
{
    Sql q(db, text, params);
    q.run();
    return q.rowsAffected();
}

namespace {
bool tracing = false;
QList<TracedStatement>& traced()
{
    static QList<TracedStatement> t;
    return t;
}
}  // namespace

void SqlTrace::start()
{
    traced().clear();
    tracing = true;
}

QList<TracedStatement> SqlTrace::stop()
{
    tracing = false;
    return std::exchange(traced(), {});
}

bool SqlTrace::active() { return tracing; }

void SqlTrace::record(const QString& text, const QList<QVariant>& values) { traced().append({text, values}); }

void clearStatementCache(const QString& connectionName)
{
    auto& c = cache();
    const QString prefix = connectionName + QChar(0x1f);
    for (auto it = c.begin(); it != c.end();) {
        if (it.key().startsWith(prefix))
            it = c.erase(it);
        else
            ++it;
    }
}

namespace {
// Connections with a transaction of this program open on them (a second desk in a test may run
// on another thread).
// Each open transaction carries a serial of its own, never reused, so that what belongs to one
// transaction (its event number) is not taken for the next one's.
QHash<QString, quint64>& openTransactions()
{
    static QHash<QString, quint64> open;
    return open;
}
quint64 nextTransactionSerial = 0;
QMutex& openTransactionsLock()
{
    static QMutex m;
    return m;
}
}  // namespace

Transaction::Transaction(QSqlDatabase db) : db_(db)
{
    QSqlQuery q(db_);
    const bool sqlite = db_.driverName() == QLatin1String("QSQLITE");
    if (!q.exec(sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s))
        throw SqlError(errorText(q.lastError()));
    if (isPostgres(db_)) {
        // One writer at a time, as BEGIN IMMEDIATE gives on the file: "max + 1" numbers and the
        // checks repeated against stored balances hold against other desks. Readers never wait.
        // Held until commit or rollback; a wait beyond the connection's lock_timeout fails.
        if (!q.exec(u"select pg_advisory_xact_lock(%1)"_s.arg(kWriteLockKey))) {
            const QString err = errorText(q.lastError());
            q.exec(u"ROLLBACK"_s);
            throw SqlError(err);
        }
    }
    setActive(true);
    if (SqlTrace::active())
        SqlTrace::record(sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s, {});
}

Transaction::~Transaction()
{
    if (active_)
        rollback();
}

void Transaction::setActive(bool on)
{
    active_ = on;
    const QMutexLocker lock(&openTransactionsLock());
    if (on)
        openTransactions().insert(db_.connectionName(), ++nextTransactionSerial);
    else
        openTransactions().remove(db_.connectionName());
}

bool Transaction::isOpen(const QSqlDatabase& db)
{
    const QMutexLocker lock(&openTransactionsLock());
    return openTransactions().contains(db.connectionName());
}

quint64 transactionSerial(const QSqlDatabase& db)
{
    const QMutexLocker lock(&openTransactionsLock());
    return openTransactions().value(db.connectionName(), 0);
}

void Transaction::commit()
{
    QSqlQuery q(db_);
    if (!q.exec(u"COMMIT"_s)) {
        const QString err = errorText(q.lastError());
        rollback();
        throw SqlError(err);
    }
    setActive(false);
    if (SqlTrace::active())
        SqlTrace::record(u"COMMIT"_s, {});
}

void Transaction::rollback()
{
    QSqlQuery q(db_);
    q.exec(u"ROLLBACK"_s);
    setActive(false);
}

}  // namespace wd
