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

QSet<QString> sourceColumns(QSqlDatabase db, const QString& table)
{
    QSet<QString> names;
    QSqlQuery q(db);
    if (q.exec(u"PRAGMA table_info(%1)"_s.arg(quoted(table))))
        while (q.next())
            names.insert(q.value(1).toString());
    return names;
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

void copyTable(QSqlDatabase source, QSqlDatabase target, const schema::Table& t, const QSet<QString>& have)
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
    // A table without ids of its own keeps the file's row order in its rowid.
    const bool ownRowid = autoId.isEmpty();
    if (ownRowid) {
        names << u"rowid"_s;
        marks << u"?"_s;
    }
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
            if (i < cols.size() && !serverValue(v, cols.at(i).type, &v))
                throw SqlError(u"%1 （%2）的 %3 不是数字：%4"_s.arg(t.name, read.value(0).toString(), cols.at(i).name,
                                                                   read.value(i).toString()));
            pending << v;
        }
        if (pending.size() / n == rowsPerInsert)
            flush();
    }
    flush();
    // The server hands out ids after the last one the file ever handed out, never one again.
    const auto setSequence = [&](const QString& column, qint64 last) {
        QSqlQuery q(target);
        const QString seq = u"pg_get_serial_sequence('%1', '%2')"_s.arg(quoted(t.name), column);
        const QString sql = last > 0 ? u"select setval(%1, %2)"_s.arg(seq).arg(last)
                                     : u"select setval(%1, 1, false)"_s.arg(seq);
        if (!q.exec(sql))
            throw SqlError(t.name + u": "_s + errorText(q));
    };
    if (!autoId.isEmpty()) {
        qint64 last = sqlScalar(source, u"select coalesce(max(%1),0) from %2"_s.arg(quoted(autoId), quoted(t.name))).toLongLong();
        QSqlQuery s(source);
        s.prepare(u"select seq from sqlite_sequence where name=?"_s);
        s.addBindValue(t.name);
        if (s.exec() && s.next())
            last = std::max(last, s.value(0).toLongLong());
        setSequence(autoId, last);
    } else {
        setSequence(u"rowid"_s, sqlScalar(source, u"select coalesce(max(rowid),0) from %1"_s.arg(quoted(t.name))).toLongLong());
    }
}

// Compares one table on both sides; the line for the report, or throws with the difference.
QString compareTable(QSqlDatabase source, QSqlDatabase target, const schema::Table& t, const QSet<QString>& have)
{
    QStringList exprSource{u"count(*)"_s}, exprTarget{u"count(*)"_s};
    QList<schema::Column> cols;
    for (const schema::Column& c : t.columns)
        if (have.contains(c.name)) {
            cols << c;
            exprSource << sumExpression(c, false);
            exprTarget << sumExpression(c, true);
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
        for (const QString& have : sqlColumn(target, u"select table_name from information_schema.tables "
                                                     "where table_schema=current_schema()"_s))
            if (names.contains(have)) {
                r.error = u"目标数据库不是空的（已有表 %1），只能复制到空的数据库"_s.arg(have);
                return r;
            }
        QSet<QString> sourceTables;
        for (const QString& n : sqlColumn(source, u"select name from sqlite_master where type='table'"_s))
            sourceTables.insert(n);

        Transaction tx(target);
        QString error;
        if (!schema::ensureSchema(target, &error))
            throw SqlError(error);
        // The rows a new station starts with come from the file instead.
        for (const schema::Table& t : schema::tables())
            sqlRun(target, u"delete from %1"_s.arg(quoted(t.name)));
        for (const schema::Table& t : schema::tables())
            if (sourceTables.contains(t.name))
                copyTable(source, target, t, sourceColumns(source, t.name));
        for (const schema::Table& t : schema::tables())
            if (sourceTables.contains(t.name))
                r.checked << compareTable(source, target, t, sourceColumns(source, t.name));
        tx.commit();
        r.ok = true;
        // The planner's figures at once, not when the server's own vacuum gets round to it.
        QSqlQuery(target).exec(u"analyze"_s);
    } catch (const SqlError& e) {
        r.error = e.text();
        r.checked.clear();
    }
    return r;
}

}  // namespace wd::migrate
