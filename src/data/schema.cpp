/*
 * Creates and extends the schema on SQLite or PostgreSQL from the tables() and indexes()
 * descriptions. ensureSchema first checks, without writing, that every table, column and index
 * exists, that no retired index remains and that every one-row table has its row. Only when
 * something is missing does it create tables, add columns, create and drop indexes and seed data
 * inside one transaction. The declaration helpers map each ColType to SQL for either engine; on
 * PostgreSQL a rowid column, a unique index and, for AutoId tables, a trigger provide the rowid
 * that the queries order by.
 */
#include "data/schema.h"

#include "data/passwords.h"
#include "data/sql.h"
#include "data/upgrade.h"

#include <QSet>
#include <optional>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace wd::schema {

QString declaredType(ColType type)
{
    // The bare SQLite type, without constraints; Text falls through to TEXT.
    switch (type) {
    case ColType::AutoId:
    case ColType::Integer:
    case ColType::YesNo:
    case ColType::IntegerZero:
        return u"INTEGER"_s;
    case ColType::Number:
    case ColType::Money:
    case ColType::NumberZero:
    case ColType::MoneyZero:
        return u"REAL"_s;
    case ColType::DateTime:
        return u"DATETIME"_s;
    case ColType::Text:
        break;
    }
    return u"TEXT"_s;
}

QString columnDeclaration(ColType type)
{
    switch (type) {
    case ColType::AutoId:
        return u"INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    case ColType::YesNo:
    case ColType::IntegerZero:
        // YesNo and the Zero types are NOT NULL with default 0, so rows inserted without them read
        // 0 rather than NULL.
        return u"INTEGER NOT NULL DEFAULT 0"_s;
    case ColType::NumberZero:
    case ColType::MoneyZero:
        return u"REAL NOT NULL DEFAULT 0"_s;
    default:
        return declaredType(type);
    }
}

QString serverColumnDeclaration(ColType type)
{
    switch (type) {
    case ColType::AutoId:
        return u"bigserial PRIMARY KEY"_s;
    case ColType::Integer:
        return u"bigint"_s;
    case ColType::YesNo:
        return u"integer NOT NULL DEFAULT 0"_s;
    case ColType::IntegerZero:
        return u"bigint NOT NULL DEFAULT 0"_s;
    case ColType::Number:
        return u"double precision"_s;
    case ColType::NumberZero:
        return u"double precision NOT NULL DEFAULT 0"_s;
    case ColType::Money:
        // Money is an exact numeric(19,4) on the server, four decimals like Money's units, while
        // SQLite keeps it REAL.
        return u"numeric(19,4)"_s;
    case ColType::MoneyZero:
        return u"numeric(19,4) NOT NULL DEFAULT 0"_s;
    case ColType::DateTime:
    case ColType::Text:
        break;
    }
    return u"text"_s;
}

namespace {
QString autoIdColumn(const Table& table)
{
    for (const Column& c : table.columns)
        if (c.type == ColType::AutoId)
            return c.name;
    return {};
}
bool hasAutoId(const Table& table) { return !autoIdColumn(table).isEmpty(); }
}  // namespace

QString createTableSql(const Table& table, bool postgres)
{
    QStringList cols;
    for (const Column& c : table.columns)
        cols << QLatin1Char('"') + c.name + u"\" "_s + (postgres ? serverColumnDeclaration(c.type) : columnDeclaration(c.type));
    // With an AutoId, rowid is a plain bigint that the trigger from serverRowidSql copies from the
    // id; without one, bigserial numbers the rows in insertion order.
    if (postgres)
        cols << (hasAutoId(table) ? u"rowid bigint"_s : u"rowid bigserial"_s);
    return u"CREATE TABLE \"%1\" (%2)"_s.arg(table.name, cols.join(u", "_s));
}

QStringList serverRowidSql(const Table& table)
{
    QStringList out{u"CREATE UNIQUE INDEX IF NOT EXISTS \"%1_rowid\" ON \"%1\" (rowid)"_s.arg(table.name)};
    // The trigger passes the id column's name to wd_rowid_from_id, which must already exist;
    // ensureSchema creates that function before any table.
    if (hasAutoId(table))
        out << u"CREATE TRIGGER \"%1_rowid\" BEFORE INSERT OR UPDATE OF \"%2\" ON \"%1\" FOR EACH ROW "
               "EXECUTE FUNCTION wd_rowid_from_id('%2')"_s.arg(table.name, autoIdColumn(table));
    return out;
}

QString createIndexSql(const Index& index)
{
    QStringList cols;
    for (const QString& c : index.columns)
        cols << QLatin1Char('"') + c + QLatin1Char('"');
    // For example, a unique index "ix" on t(a, b) with where x gives CREATE UNIQUE INDEX IF NOT
    // EXISTS "ix" ON "t" ("a", "b") WHERE x.
    return u"CREATE %1INDEX IF NOT EXISTS \"%2\" ON \"%3\" (%4)%5"_s
        .arg(index.unique ? u"UNIQUE "_s : QString(), index.name, index.table,
             cols.join(u", "_s),
             index.where.isEmpty() ? QString() : u" WHERE "_s + index.where);
}

QSet<QString> existingTables(QSqlDatabase db)
{
    QSet<QString> names;
    // On PostgreSQL only the current schema is read, so tables in other schemas do not count as
    // present.
    Sql q(db, isPostgres(db) ? u"select table_name from information_schema.tables where table_schema=current_schema()"_s
                             : u"select name from sqlite_master where type='table'"_s);
    q.run();
    while (q.next())
        names.insert(q.value(0).toString());
    return names;
}

QSet<QString> existingColumns(QSqlDatabase db, const QString& table)
{
    QSet<QString> names;
    if (isPostgres(db)) {
        for (const QString& c : sqlColumn(db, u"select column_name from information_schema.columns "
                                              "where table_schema=current_schema() and table_name=:t"_s,
                                          {{u"t"_s, table}}))
            names.insert(c);
        return names;
    }
    QSqlQuery q(db);
    if (q.exec(u"PRAGMA table_info(\"%1\")"_s.arg(table)))
        while (q.next())
            names.insert(q.value(1).toString());
    return names;
}

namespace {

// Indexes of earlier versions that did more harm than good: (发货完毕, 交款完毕) told the
// planner too little and led it away from the partial indexes.
const char* const kRetiredIndexes[] = {"ix_orders_shipped_paid"};

bool isEmpty(QSqlDatabase db, const QString& table)
{
    // The table name is quoted and comes from the fixed list in oneRowTables.
    return sqlScalar(db, u"select count(*) from \"%1\""_s.arg(table)).toLongLong() == 0;
}

// The one row of each one-row settings table, with its starting values.
const QList<QPair<QString, QString>>& oneRowTables()
{
    static const QList<QPair<QString, QString>> rows = {
        {u"颜色显示"_s, u"insert into 颜色显示 (需要颜色) values (1)"_s},
        {u"串口编号"_s, u"insert into 串口编号 (编号) values (0)"_s},
        {u"来电路数"_s, u"insert into 来电路数 (路数) values ('MODEM')"_s},
        {u"录音设备"_s, u"insert into 录音设备 (录音设备, 路数) values ('', '1')"_s},
        {u"预约设置"_s, u"insert into 预约设置 (提前分钟, 间隔分钟) values (0, 10)"_s},
        {u"未订水提醒天数"_s,
         u"insert into 未订水提醒天数 (超时天数, 包含未订水) values (0, 0)"_s},
        {u"饮水机清洗提醒"_s, u"insert into 饮水机清洗提醒 (天数) values (0)"_s},
        {u"提成方式"_s,
         u"insert into 提成方式 (方式, 业务员提成单价, 水票循环使用, 允许多返空桶, 发货功能) "
                        "values ('产品', 0, '否', '否', '需要')"_s},
        {u"版本号"_s, u"insert into 版本号 (版本号) values (0)"_s},
    };
    return rows;
}

void seedOneRowTables(QSqlDatabase db)
{
    // Only an empty table gets its row, so repeated runs never add a second one.
    for (const auto& [table, insert] : oneRowTables())
        if (isEmpty(db, table))
            sqlRun(db, insert);
}

// A new station's product types, default warehouse and initial operator; only into tables
// created just now, so that a station that emptied them keeps them empty.
void seedStation(QSqlDatabase db, const QSet<QString>& created)
{
    if (created.contains(u"商品类型"_s))
        for (const char* t : {"桶装水", "饮水机", "杯", "其他", "空桶"})
            sqlRun(db, u"insert into 商品类型 (类型) values (:类型)"_s, {{u"类型"_s, t}});
    // The usual kinds of other income and expense, so that the first entry has names to pick.
    if (created.contains(u"收入类别"_s))
        for (const char* c : {"废品收入", "利息收入", "其他收入"})
            sqlRun(db, u"insert into 收入类别 (收入类别) values (:c)"_s, {{u"c"_s, c}});
    if (created.contains(u"支出类别"_s))
        for (const char* c : {"房租", "水电费", "员工工资", "车辆油费", "车辆维修", "电话费", "办公用品", "其他支出"})
            sqlRun(db, u"insert into 支出类别 (支出类别) values (:c)"_s, {{u"c"_s, c}});
    if (created.contains(u"库房名称"_s))
        sqlRun(db, u"insert into 库房名称 (库房名称) values (:库房名称)"_s,
               {{u"库房名称"_s, kDefaultWarehouse}});
    if (created.contains(u"登陆"_s)) {
        Sql q(db, u"insert into 登陆 (用户, 密码, 权限, right1, right2, right3, right4, right5, right6, "
                                 "right7, right8, right9) values (:用户, :密码, '', :r1, :r2, :r3, :r4, :r5, :r6, :r7, "
                                 ":r8, :r9)"_s);
        q.bind(u"用户"_s, kInitialOperator)
            .bind(u"密码"_s, passwords::hash(QString::fromUtf8(kInitialPassword)));
        // Each of the nine rights fields gets a string of '1' characters whose length is that
        // group's entry in kRightsGroupLengths.
        for (int g = 0; g < 9; ++g)
            q.bind(u"r%1"_s.arg(g + 1), QString(kRightsGroupLengths[g], QLatin1Char('1')));
        q.run();
    }
}

}  // namespace

bool ensureSchema(QSqlDatabase db, QString* error)
{
    try {
        // Look first without a write lock: a complete database is left untouched.
        QSet<QString> have = existingTables(db);
        bool complete = true;
        for (const Table& t : tables()) {
            // A missing table ends the check at once; columns are looked for only in tables that
            // exist.
            if (!have.contains(t.name)) {
                complete = false;
                break;
            }
            const QSet<QString> cols = existingColumns(db, t.name);
            for (const Column& c : t.columns)
                if (!cols.contains(c.name))
                    complete = false;
            if (!complete)
                break;
        }
        QSet<QString> haveIndexes;
        {
            Sql q(db, isPostgres(db) ? u"select indexname from pg_indexes where schemaname=current_schema()"_s
                                     : u"select name from sqlite_master where type='index'"_s);
            q.run();
            while (q.next())
                haveIndexes.insert(q.value(0).toString());
        }
        for (const Index& ix : indexes())
            if (!haveIndexes.contains(ix.name))
                complete = false;
        for (const char* retired : kRetiredIndexes)
            if (haveIndexes.contains(QString::fromLatin1(retired)))
                complete = false;
        // Asked only while the schema still counts as complete, since once it is not the answer no
        // longer matters.
        if (complete && !upgrade::customerSearchIndexComplete(db))
            complete = false;
        // A one-row table that exists but has lost its row also leads to the write path, where
        // seedOneRowTables restores it.
        for (const auto& oneRow : oneRowTables())
            if (complete && isEmpty(db, oneRow.first))
                complete = false;
        if (complete)
            return true;

        // A caller that opened the transaction (the copy to a server) keeps it, all or nothing.
        std::optional<Transaction> tx;
        // Otherwise this opens its own transaction and commits it after the last step.
        if (!Transaction::isOpen(db))
            tx.emplace(db);
        const bool postgres = isPostgres(db);
        // The function reads the column named by the trigger argument out of the new row as JSON,
        // so one function serves every table's id column.
        if (postgres)
            sqlRun(db, u"CREATE OR REPLACE FUNCTION wd_rowid_from_id() RETURNS trigger LANGUAGE plpgsql AS "
                       "'begin new.rowid := (to_jsonb(new)->>TG_ARGV[0])::bigint; return new; end'"_s);
        // round(x, n) of a double, as SQLite has it, for the amounts that statements round.
        if (postgres)
            sqlRun(db, u"CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS double precision "
                       "LANGUAGE sql IMMUTABLE AS 'select round($1::numeric, $2)::double precision'"_s);
        // Tables missing here are created and recorded in created, which decides what seedStation
        // and openBookMoves do.
        have = existingTables(db);
        QSet<QString> created;
        for (const Table& t : tables()) {
            if (!have.contains(t.name)) {
                // On PostgreSQL the rowid index and trigger are created right after their table.
                sqlRun(db, createTableSql(t, postgres));
                if (postgres)
                    for (const QString& sql : serverRowidSql(t))
                        sqlRun(db, sql);
                created.insert(t.name);
                continue;
            }
            const QSet<QString> cols = existingColumns(db, t.name);
            for (const Column& c : t.columns) {
                // An AutoId column is never added to an existing table, since SQLite's ALTER TABLE
                // cannot add a PRIMARY KEY column.
                if (cols.contains(c.name) || c.type == ColType::AutoId)
                    continue;
                sqlRun(db, u"ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3"_s.arg(
                               t.name, c.name, postgres ? serverColumnDeclaration(c.type) : columnDeclaration(c.type)));
            }
        }
        // IF NOT EXISTS leaves indexes that are already there as they are.
        for (const Index& ix : indexes())
            sqlRun(db, createIndexSql(ix));
        // A retired index found during the check marks the schema incomplete, so this drop runs on
        // the next start that finds it.
        for (const char* retired : kRetiredIndexes)
            sqlRun(db, u"DROP INDEX IF EXISTS \"%1\""_s.arg(QString::fromLatin1(retired)));
        // The contains-index of the customers, filled when it is new (see schema_search.h).
        upgrade::ensureCustomerSearchIndex(db);
        // Seeding comes after every table and column exists, because its inserts name columns that
        // may have just been added.
        seedOneRowTables(db);
        seedStation(db, created);
        // Runs only when the book table is new in a database whose customer table already existed.
        if (created.contains(u"账簿变动"_s) && !created.contains(u"客户资料"_s))
            upgrade::openBookMoves(db);
        if (tx)
            tx->commit();
        return true;
    } catch (const SqlError& e) {
        if (error)
            *error = e.text();
        return false;
    }
}

}  // namespace wd::schema
