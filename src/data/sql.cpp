#include "data/sql.h"

#include "data/dates.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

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
    return t;
}

// Prepared statements kept per connection and text; one in use is never handed out twice.
struct CacheEntry {
    std::shared_ptr<QSqlQuery> query;
    QStringList names;
    bool inUse = false;
};
QHash<QString, CacheEntry>& cache()
{
    static QHash<QString, CacheEntry> c;
    return c;
}

}  // namespace

RewrittenSql rewriteSql(const QString& text, const QString& driverName)
{
    RewrittenSql out;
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
        static const QRegularExpression top(QStringLiteral(R"(^(\s*select\s+(?:distinct\s+)?)top\s+(\d+)\s+)"),
                                            QRegularExpression::CaseInsensitiveOption);
        const auto m = top.match(s);
        if (m.hasMatch()) {
            const QString n = m.captured(2);
            s = m.captured(1) + s.mid(m.capturedEnd());
            while (s.endsWith(QLatin1Char(';')) || s.endsWith(QLatin1Char(' ')))
                s.chop(1);
            s += QStringLiteral(" limit ") + n;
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
    static const QRegularExpression dml(QStringLiteral(R"(^\s*(select|insert|update|delete)\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const bool cacheable = dml.match(text).hasMatch();
    if (cacheable && it != c.end() && !it->inUse) {
        it->inUse = true;
        query_ = it->query;
        names_ = it->names;
        cached_ = true;
        prepared_ = true;
    } else {
        const RewrittenSql rw = rewriteSql(text, db.driverName());
        names_ = rw.names;
        query_ = std::make_shared<QSqlQuery>(db);
        query_->setForwardOnly(true);
        if (!query_->prepare(rw.text)) {
            error_ = errorText(query_->lastError());
        } else {
            prepared_ = true;
            if (cacheable && it == c.end()) {
                c.insert(cacheKey_, CacheEntry{query_, names_, true});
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
    for (qsizetype i = 0; i < names_.size(); ++i)
        if (names_.at(i) == n)
            values_[i] = v;
    return *this;
}

bool Sql::exec()
{
    if (!prepared_)
        return false;
    query_->finish();
    for (qsizetype i = 0; i < values_.size(); ++i)
        query_->bindValue(int(i), values_.at(i));
    if (!query_->exec()) {
        error_ = errorText(query_->lastError());
        return false;
    }
    error_.clear();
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

QVariant sqlScalar(QSqlDatabase db, const QString& text, Params params)
{
    Sql q(db, text, params);
    return q.scalar();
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

Transaction::Transaction(QSqlDatabase db) : db_(db)
{
    QSqlQuery q(db_);
    const bool sqlite = db_.driverName() == QLatin1String("QSQLITE");
    if (!q.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        throw SqlError(errorText(q.lastError()));
    active_ = true;
    if (SqlTrace::active())
        SqlTrace::record(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {});
}

Transaction::~Transaction()
{
    if (active_)
        rollback();
}

void Transaction::commit()
{
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QString err = errorText(q.lastError());
        rollback();
        throw SqlError(err);
    }
    active_ = false;
    if (SqlTrace::active())
        SqlTrace::record(QStringLiteral("COMMIT"), {});
}

void Transaction::rollback()
{
    QSqlQuery q(db_);
    q.exec(QStringLiteral("ROLLBACK"));
    active_ = false;
}

}  // namespace wd
