#include "data/migrate.h"

#include "data/schema.h"
#include "data/sql.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace wd::migrate {

namespace {

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString errorText(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// The last id a table's sequence handed out (0 when none).
qint64 sequencePosition(QSqlDatabase db, const QString& table, const QString& column)
{
    if (isPostgres(db)) {
        // The sequence's name as the server quotes it, never typed text.
        const QString seq = sqlScalar(db, u"select pg_get_serial_sequence(:t, :c)"_s,
                                      {{u"t"_s, quoted(table)}, {u"c"_s, column}})
                                .toString();
        if (seq.isEmpty())
            return 0;
        return sqlScalar(db, u"select case when is_called then last_value else 0 end from "_s + seq).toLongLong();
    }
    QSqlQuery s(db);
    s.prepare(u"select seq from sqlite_sequence where name=?"_s);
    s.addBindValue(table);
    return s.exec() && s.next() ? s.value(0).toLongLong() : 0;
}

// Moves the table's sequence to last: the next id handed out comes after it.
void setSequence(QSqlDatabase db, const QString& table, const QString& column, qint64 last)
{
    if (isPostgres(db)) {
        QSqlQuery q(db);
        const QString seq = u"pg_get_serial_sequence('%1', '%2')"_s.arg(quoted(table), column);
        const QString sql = last > 0 ? u"select setval(%1, %2)"_s.arg(seq).arg(last)
                                     : u"select setval(%1, 1, false)"_s.arg(seq);
        if (!q.exec(sql))
            throw SqlError(table + u": "_s + errorText(q));
        return;
    }
    // Only the tables with ids of their own have a row there; the others' rowids go on from their rows.
    if (column == u"rowid"_s)
        return;
    sqlRun(db, u"delete from sqlite_sequence where name=:t"_s, {{u"t"_s, table}});
    if (last > 0)
        sqlRun(db, u"insert into sqlite_sequence (name, seq) values (:t, :n)"_s, {{u"t"_s, table}, {u"n"_s, last}});
}

bool isWhole(schema::ColType t)
{
    using enum schema::ColType;
    return t == AutoId || t == Integer || t == YesNo || t == IntegerZero;
}
bool isMoney(schema::ColType t) { return t == schema::ColType::Money || t == schema::ColType::MoneyZero; }
bool isNumber(schema::ColType t) { return t == schema::ColType::Number || t == schema::ColType::NumberZero; }

// A value of the file as the server's column takes it. The file may hold a text in a number
// column (SQLite keeps whatever it was given): a number written as text is taken as that
// number, an empty text as no value; any other text cannot be copied and stops the copy.
bool serverValue(const QVariant& v, schema::ColType type, QVariant* out)
{
    if (v.isNull() || (!isWhole(type) && !isMoney(type) && !isNumber(type)) ||
        v.typeId() != QMetaType::QString) {
        *out = v;
        return true;
    }
    const QString t = v.toString().trimmed();
    if (t.isEmpty()) {
        *out = QVariant(QMetaType(QMetaType::Double));
        return true;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok)
        return false;
    *out = isWhole(type) ? QVariant(qint64(std::llround(d))) : QVariant(d);
    return true;
}

// What is compared per column: exact whole sums, money in ten-thousandths, numbers within a
// rounding's width, texts by their total length in characters.
QString sumExpression(const schema::Column& c, bool postgres)
{
    const QString n = quoted(c.name);
    if (isWhole(c.type))
        return u"cast(coalesce(sum(%1),0) as text)"_s.arg(n);
    if (isMoney(c.type))
        return postgres ? u"cast(coalesce(sum(round(%1*10000)),0) as text)"_s.arg(n)
                        : u"cast(coalesce(sum(cast(round(%1*10000) as integer)),0) as text)"_s.arg(n);
    if (isNumber(c.type))
        return u"coalesce(sum(%1),0)"_s.arg(n);
    return u"cast(coalesce(sum(length(%1)),0) as text)"_s.arg(n);
}

bool sameSum(const schema::Column& c, const QVariant& a, const QVariant& b)
{
    if (isNumber(c.type)) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::abs(x - y) <= 1e-6 * std::max(1.0, std::abs(x));
    }
    // Whole sums compare as whole numbers whatever text the engine gave ("12" or "12.0000").
    return std::llround(a.toString().toDouble()) == std::llround(b.toString().toDouble());
}

// keepSequences: the target's sequences never go back (a station whose ids travelled elsewhere).
void copyTable(QSqlDatabase source, QSqlDatabase target, const schema::Table& t, const QSet<QString>& have,
               bool keepSequences)
{
    QList<schema::Column> cols;
    QString autoId;
    for (const schema::Column& c : t.columns) {
        if (c.type == schema::ColType::AutoId)
            autoId = c.name;
        if (have.contains(c.name))
            cols << c;
    }
    QStringList names, marks;
    for (const schema::Column& c : cols) {
        names << quoted(c.name);
        marks << u"?"_s;
    }
    // A table without ids of its own keeps the source's row order in its rowid.
    const bool ownRowid = autoId.isEmpty();
    if (ownRowid) {
        names << u"rowid"_s;
        marks << u"?"_s;
    }
    const bool toServer = isPostgres(target);
    QSqlQuery read(source);
    read.setForwardOnly(true);
    if (!read.exec(u"select %1 from %2 order by rowid"_s.arg(names.join(u','), quoted(t.name))))
        throw SqlError(t.name + u": "_s + errorText(read));
    // Many rows to a statement: one round trip to the server per row would make a big station's
    // copy take most of an hour.
    const int n = int(names.size());
    const int rowsPerInsert = std::max(1, 8000 / n);
    const QString tuple = QLatin1Char('(') + marks.join(u',') + QLatin1Char(')');
    const auto prepared = [&](int rows) {
        auto q = std::make_unique<QSqlQuery>(target);
        QStringList tuples(rows, tuple);
        if (!q->prepare(u"insert into %1 (%2) values %3"_s.arg(quoted(t.name), names.join(u','), tuples.join(u','))))
            throw SqlError(t.name + u": "_s + errorText(*q));
        return q;
    };
    std::unique_ptr<QSqlQuery> full;
    QList<QVariant> pending;
    const auto flush = [&] {
        const int rows = int(pending.size()) / n;
        if (rows == 0)
            return;
        std::unique_ptr<QSqlQuery> tail;
        if (rows == rowsPerInsert && !full)
            full = prepared(rowsPerInsert);
        QSqlQuery& write = rows == rowsPerInsert ? *full : *(tail = prepared(rows));
        for (qsizetype i = 0; i < pending.size(); ++i)
            write.bindValue(int(i), pending.at(i));
        if (!write.exec())
            throw SqlError(t.name + u": "_s + errorText(write));
        pending.clear();
    };
    while (read.next()) {
        for (int i = 0; i < n; ++i) {
            QVariant v = read.value(i);
            if (toServer && i < cols.size() && !serverValue(v, cols.at(i).type, &v))
                throw SqlError(u"%1 （%2）的 %3 不是数字：%4"_s.arg(t.name, read.value(0).toString(), cols.at(i).name,
                                                                   read.value(i).toString()));
            pending << v;
        }
        if (pending.size() / n == rowsPerInsert)
            flush();
    }
    flush();
    // The target hands out ids after the last one the source ever handed out, never one again.
    const QString column = ownRowid ? u"rowid"_s : autoId;
    qint64 last = sqlScalar(source, u"select coalesce(max(%1),0) from %2"_s.arg(quoted(column), quoted(t.name))).toLongLong();
    if (!ownRowid)
        last = std::max(last, sequencePosition(source, t.name, autoId));
    if (keepSequences)
        last = std::max(last, sequencePosition(target, t.name, column));
    setSequence(target, t.name, column, last);
}

// Compares one table on both sides; the line for the report, or throws with the difference.
QString compareTable(QSqlDatabase source, QSqlDatabase target, const schema::Table& t, const QSet<QString>& have)
{
    QStringList exprSource{u"count(*)"_s}, exprTarget{u"count(*)"_s};
    QList<schema::Column> cols;
    for (const schema::Column& c : t.columns)
        if (have.contains(c.name)) {
            cols << c;
            exprSource << sumExpression(c, isPostgres(source));
            exprTarget << sumExpression(c, isPostgres(target));
        }
    const auto row = [&](QSqlDatabase db, const QStringList& exprs) {
        QSqlQuery q(db);
        if (!q.exec(u"select %1 from %2"_s.arg(exprs.join(u','), quoted(t.name))) || !q.next())
            throw SqlError(t.name + u": "_s + errorText(q));
        QList<QVariant> out;
        for (int i = 0; i < exprs.size(); ++i)
            out << q.value(i);
        return out;
    };
    const QList<QVariant> a = row(source, exprSource), b = row(target, exprTarget);
    if (a.at(0).toLongLong() != b.at(0).toLongLong())
        throw SqlError(u"%1: 行数不同（%2 / %3）"_s.arg(t.name, a.at(0).toString(), b.at(0).toString()));
    for (qsizetype i = 0; i < cols.size(); ++i)
        if (!sameSum(cols.at(i), a.at(i + 1), b.at(i + 1)))
            throw SqlError(u"%1.%2: 合计不同（%3 / %4）"_s.arg(t.name, cols.at(i).name, a.at(i + 1).toString(),
                                                               b.at(i + 1).toString()));
    return u"%1: %2 行, %3 列合计相同"_s.arg(t.name, a.at(0).toString()).arg(cols.size());
}

}  // namespace

namespace {

// Every table of the station from source into target, inside the caller's transaction on target:
// the target's rows (a new station's seed rows too) are replaced, then every table is compared.
QStringList copyAll(QSqlDatabase source, QSqlDatabase target, bool keepSequences, const Progress& progress)
{
    const QSet<QString> sourceTables = schema::existingTables(source);
    QString error;
    if (!schema::ensureSchema(target, &error))
        throw SqlError(error);
    for (const schema::Table& t : schema::tables())
        sqlRun(target, u"delete from %1"_s.arg(quoted(t.name)));
    const qint64 total = schema::tables().size() * 2;
    qint64 done = 0;
    QHash<QString, QSet<QString>> columns;
    for (const schema::Table& t : schema::tables()) {
        if (sourceTables.contains(t.name)) {
            columns.insert(t.name, schema::existingColumns(source, t.name));
            copyTable(source, target, t, columns.value(t.name), keepSequences);
        }
        if (progress)
            progress(++done, total);
    }
    QStringList checked;
    for (const schema::Table& t : schema::tables()) {
        if (sourceTables.contains(t.name))
            checked << compareTable(source, target, t, columns.value(t.name));
        if (progress)
            progress(++done, total);
    }
    return checked;
}

// copyAll in one transaction of target: all of it, or nothing.
Result copyInOneTransaction(QSqlDatabase source, QSqlDatabase target, bool keepSequences, const Progress& progress)
{
    Result r;
    try {
        Transaction tx(target);
        r.checked = copyAll(source, target, keepSequences, progress);
        tx.commit();
        r.ok = true;
        // The planner's figures at once, not when the server's own vacuum gets round to it. Only
        // the station's tables: a database owner who is no superuser may not analyse the catalogs,
        // and the server would warn about each of them.
        if (isPostgres(target)) {
            QStringList names;
            for (const schema::Table& t : schema::tables())
                names << quoted(t.name);
            QSqlQuery(target).exec(u"analyze "_s + names.join(u','));
        }
    } catch (const SqlError& e) {
        r.error = e.text();
        r.checked.clear();
    }
    return r;
}

}  // namespace

Result copyStation(QSqlDatabase source, QSqlDatabase target)
{
    Result r;
    if (!isPostgres(target)) {
        r.error = u"目标必须是 PostgreSQL 数据库"_s;
        return r;
    }
    try {
        QSet<QString> names;
        for (const schema::Table& t : schema::tables())
            names.insert(t.name);
        for (const QString& have : schema::existingTables(target))
            if (names.contains(have)) {
                r.error = u"目标数据库不是空的（已有表 %1），只能复制到空的数据库"_s.arg(have);
                return r;
            }
    } catch (const SqlError& e) {
        r.error = e.text();
        return r;
    }
    return copyInOneTransaction(source, target, false, {});
}

Result replaceStation(QSqlDatabase source, QSqlDatabase target, const Progress& progress)
{
    return copyInOneTransaction(source, target, true, progress);
}

Result copyToFile(QSqlDatabase server, QSqlDatabase file, const Progress& progress)
{
    Result r;
    QSqlQuery snapshot(server);
    // One moment of the server: other desks go on writing, none of it half in the copy.
    if (!snapshot.exec(u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s)) {
        r.error = errorText(snapshot);
        return r;
    }
    r = copyInOneTransaction(server, file, false, progress);
    snapshot.exec(u"ROLLBACK"_s);
    return r;
}

}  // namespace wd::migrate
