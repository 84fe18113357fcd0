#include "data/upgrade.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/passwords.h"
#include "data/schema.h"
#include "data/schema_search.h"
#include "data/sql.h"

#include <QRegularExpression>
#include <QHash>
#include <functional>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace wd::upgrade {

namespace {

// The declared type a conversion asks for, in this database's terms.
QString targetType(const QString& type)
{
    const QString t = type.trimmed().toLower();
    if (t.startsWith(QLatin1String("datetime")) || t == QLatin1String("date"))
        return u"DATETIME"_s;
    if (t.startsWith(QLatin1String("money")) || t.startsWith(QLatin1String("currency")) ||
        t.startsWith(QLatin1String("double")) || t.startsWith(QLatin1String("real")) ||
        t.startsWith(QLatin1String("number")))
        return u"REAL"_s;
    if (t.startsWith(QLatin1String("integer")) || t.startsWith(QLatin1String("long")) ||
        t.startsWith(QLatin1String("int")))
        return u"INTEGER"_s;
    return u"TEXT"_s;
}

// A declared type without its length: "TEXT(50)" and "text (255)" are both TEXT.
QString bareType(const QString& declared)
{
    QString t = declared.trimmed().toUpper();
    const qsizetype paren = t.indexOf(QLatin1Char('('));
    if (paren >= 0)
        t = t.left(paren).trimmed();
    return t;
}

QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), u"\"\""_s) + QLatin1Char('"'); }

void exec(QSqlDatabase db, const QString& statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement)) {
        QString e = q.lastError().databaseText();
        throw SqlError(e.isEmpty() ? q.lastError().text() : e);
    }
    q.finish();
}

struct ColumnInfo {
    QString name, type, defaultValue;
    bool notNull = false, primaryKey = false;
};

QList<ColumnInfo> columnsOf(QSqlDatabase db, const QString& table)
{
    QList<ColumnInfo> cols;
    QSqlQuery q(db);
    if (!q.exec(u"PRAGMA table_info(%1)"_s.arg(quoted(table))))
        throw SqlError(q.lastError().databaseText());
    while (q.next())
        cols << ColumnInfo{q.value(1).toString(), q.value(2).toString(), q.value(4).toString(), q.value(3).toInt() != 0,
                           q.value(5).toInt() != 0};
    return cols;
}

void normalizeDates(QSqlDatabase db, const QString& table, const QString& column)
{
    QList<QPair<qint64, QString>> changes;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(u"select rowid, %1 from %2 where %1 is not null"_s.arg(quoted(column), quoted(table))))
            throw SqlError(q.lastError().databaseText());
        while (q.next()) {
            const QString before = q.value(1).toString();
            QString after = dates::normalize(before);
            // A midnight time on a date column is the date itself.
            if (after.endsWith(QLatin1String(" 00:00:00")))
                after.chop(9);
            if (after != before || q.value(1).typeId() != QMetaType::QString)
                changes.append({q.value(0).toLongLong(), after});
        }
    }
    QSqlQuery u(db);
    u.prepare(u"update %1 set %2=? where rowid=?"_s.arg(quoted(table), quoted(column)));
    for (const auto& [rowid, text] : changes) {
        u.bindValue(0, text);
        u.bindValue(1, rowid);
        if (!u.exec())
            throw SqlError(u.lastError().databaseText());
    }
}

}  // namespace

void alterColumnType(QSqlDatabase db, const QString& table, const QString& column, const QString& type)
{
    const QString target = targetType(type);
    QList<ColumnInfo> cols = columnsOf(db, table);
    if (cols.isEmpty())
        throw SqlError(u"没有找到表 "_s + table);
    auto it = std::find_if(cols.begin(), cols.end(), [&](const ColumnInfo& c) { return c.name == column; });
    if (it == cols.end())
        throw SqlError(u"表 %1 中没有字段 %2"_s.arg(table, column));
    if (bareType(it->type) == target)
        return;
    it->type = target;

    Transaction tx(db);
    const QString createSql = sqlScalar(db, u"select sql from sqlite_master where type='table' and name=:n"_s,
                                        {{u"n"_s, table}})
                                  .toString();
    const bool autoIncrement = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    QVariant sequence;
    if (autoIncrement)
        sequence = sqlScalar(db, u"select seq from sqlite_sequence where name=:n"_s,
                             {{u"n"_s, table}});
    // Indexes and triggers go with the table when it is dropped; both are made again afterwards.
    QStringList indexSql;
    {
        Sql q(db, u"select sql from sqlite_master where type in ('index','trigger') and tbl_name=:n "
                                 "and sql is not null order by type"_s,
              {{u"n"_s, table}});
        q.run();
        while (q.next())
            indexSql << q.value(0).toString();
    }

    const QString temp = table + u"__rebuild"_s;
    QStringList defs, names;
    for (const ColumnInfo& c : cols) {
        QString def = quoted(c.name) + QLatin1Char(' ') + (c.type.isEmpty() ? u"TEXT"_s : c.type);
        if (c.primaryKey)
            def += autoIncrement ? u" PRIMARY KEY AUTOINCREMENT"_s : u" PRIMARY KEY"_s;
        if (c.notNull && !c.primaryKey)
            def += u" NOT NULL"_s;
        if (!c.defaultValue.isEmpty())
            def += u" DEFAULT "_s + c.defaultValue;
        defs << def;
        names << quoted(c.name);
    }
    exec(db, u"CREATE TABLE %1 (%2)"_s.arg(quoted(temp), defs.join(u", "_s)));
    exec(db, u"INSERT INTO %1 (%2) SELECT %2 FROM %3"_s
                 .arg(quoted(temp), names.join(u", "_s), quoted(table)));
    exec(db, u"DROP TABLE %1"_s.arg(quoted(table)));
    exec(db, u"ALTER TABLE %1 RENAME TO %2"_s.arg(quoted(temp), quoted(table)));
    for (const QString& s : indexSql)
        exec(db, s);
    if (autoIncrement && !sequence.isNull()) {
        // Ids are never handed out twice, even those of rows deleted before the rebuild.
        sqlRun(db, u"delete from sqlite_sequence where name=:n"_s, {{u"n"_s, table}});
        Sql max(db, u"select max(rowid) from "_s + quoted(table));
        const qint64 seq = std::max(sequence.toLongLong(), max.scalar().toLongLong());
        sqlRun(db, u"insert into sqlite_sequence (name, seq) values (:n, :s)"_s,
               {{u"n"_s, table}, {u"s"_s, seq}});
    }
    if (target == QLatin1String("DATETIME"))
        normalizeDates(db, table, column);
    tx.commit();
}

namespace {

using Step = std::function<void(QSqlDatabase)>;

Step statement(const QString& text, QList<Param> params = {})
{
    return [text, params](QSqlDatabase db) {
        Sql q(db, text);
        for (const Param& p : params)
            q.bind(p.name, p.value);
        q.run();
        q.finish();
    };
}

// "update t set c=0 where c is null", skipped where the column cannot hold NULL (a new
// station's totals), which spares a scan of the table at every login.
Step zeroNulls(const QString& table, const QString& column)
{
    return [=](QSqlDatabase db) {
        for (const ColumnInfo& c : columnsOf(db, table))
            if (c.name == column && c.notNull)
                return;
        sqlRun(db, u"update %1 set %2=0 where %2 is null"_s.arg(table, column));
    };
}

Step alter(const QString& table, const QString& column, const QString& type)
{
    return [=](QSqlDatabase db) { alterColumnType(db, table, column, type); };
}

// The contains-index survives the rebuilds above with its triggers; should it or a trigger be
// missing all the same, it is made again and filled, all or nothing.
Step repairCustomerSearchIndex()
{
    return [](QSqlDatabase db) {
        if (customerSearchIndexComplete(db))
            return;
        Transaction tx(db);
        ensureCustomerSearchIndex(db);
        tx.commit();
    };
}

// Older stations seeded the initial operator (the first row) with 31 "1"s in every group, one short
// of group 3. The positions a group never had are filled with "1" while the string is still that
// untouched seed; a string an operator edited has its full length, or holds a "0", and is kept.
Step initialOperatorRights()
{
    return [](QSqlDatabase db) {
        for (int g = 0; g < 9; ++g) {
            const int length = schema::kRightsGroupLengths[g];
            sqlRun(db,
                   u"update 登陆 set right%1=:全部 where id=(select min(id) from 登陆) and "
                                  "length(right%1) between 1 and :长度-1 and right%1=substr(:全部,1,length(right%1))"_s
                       .arg(g + 1),
                   {{u"全部"_s, QString(length, QLatin1Char('1'))}, {u"长度"_s, length}});
        }
    };
}

QString run(const QList<Step>& steps, QSqlDatabase db, bool stopAtFirst, QStringList* all)
{
    for (const Step& s : steps) {
        try {
            s(db);
        } catch (const SqlError& e) {
            if (stopAtFirst)
                return e.text();
            if (all)
                *all << e.text();
        }
    }
    return {};
}

}  // namespace

namespace {

// The station's text columns that the server holds in another type, by table: one look at the
// catalogue for the whole station, since this runs at every login.
QHash<QString, QStringList> serverNonTextColumns(QSqlDatabase db)
{
    QHash<QString, QStringList> held;
    Sql q(db, u"select table_name, column_name from information_schema.columns "
               "where table_schema=current_schema() and data_type<>'text'"_s);
    q.run();
    while (q.next())
        held[q.value(0).toString()] << q.value(1).toString();
    QHash<QString, QStringList> out;
    for (const schema::Table& t : schema::tables()) {
        const QStringList cols = held.value(t.name);
        for (const schema::Column& c : t.columns)
            if ((c.type == schema::ColType::Text || c.type == schema::ColType::DateTime) && cols.contains(c.name))
                out[t.name] << c.name;
    }
    return out;
}

// Servers made by earlier versions kept the call history's customer number as a number, so a
// caller on no customer's file ("无") could not be recorded. A text column of the station that
// the server holds in another type becomes text, all in one transaction; a server that has
// them all as text is only looked at, once.
Step serverTextColumns()
{
    return [](QSqlDatabase db) {
        if (serverNonTextColumns(db).isEmpty())
            return;
        // Another desk may have done it meanwhile: looked at again under the write lock.
        Transaction tx(db);
        const auto wrong = serverNonTextColumns(db);
        for (auto it = wrong.constBegin(); it != wrong.constEnd(); ++it) {
            QStringList changes;
            for (const QString& c : it.value())
                changes << u"alter column %1 type text using %1::text"_s.arg(quoted(c));
            sqlRun(db, u"alter table %1 "_s.arg(quoted(it.key())) + changes.join(u", "_s));
        }
        tx.commit();
    };
}

}  // namespace

QString runBeforeLogin(QSqlDatabase db)
{
    // A server database is made by this version (or copied from a station brought up to it);
    // only what earlier versions made differently on a server is brought up to date.
    if (isPostgres(db))
        return run({serverTextColumns()}, db, true, nullptr);
    QList<Step> steps;
    for (const char* col : {"订水总数量", "订水总次数", "订水总金额", "预付款剩余", "积分"})
        steps << zeroNulls(u"客户资料"_s, QString::fromUtf8(col));
    steps << zeroNulls(u"供货商列表"_s, u"欠空桶"_s)
          << zeroNulls(u"供货商列表"_s, u"未付货款"_s)
          // Only lines whose shipped quantity differs are rewritten; the condition matches a partial
          // index, so a station with millions of lines finds them without a scan.
          << statement(u"update 产品销售开票 set 已发数量=数量 where 发货完毕=1 and "
                                      "(已发数量 is null or 已发数量<>数量) and 配送工<>:配送工"_s,
                       {{u"配送工"_s, u"自提"_s}});
    const QString dt = u"datetime"_s;
    for (const char* col : {"购物日期", "结算日期", "签单日期", "预约时间"})
        steps << alter(u"产品销售开票"_s, QString::fromUtf8(col), dt);
    for (const char* col : {"最后订水时间", "最后洗机时间", "下次洗机时间"})
        steps << alter(u"客户资料"_s, QString::fromUtf8(col), dt);
    steps << alter(u"客户资料"_s, u"联系电话"_s, u"text (255)"_s)
          << repairCustomerSearchIndex();
    const QList<QPair<const char*, const char*>> dateColumns = {
        {"来电历史记录表", "来电时间"}, {"出租桶", "时间"},         {"出租桶明细", "时间"},
        {"欠桶", "时间"},               {"欠桶明细表", "时间"},     {"还桶", "时间"},
        {"回收桶", "回收桶时间"},       {"欠桶转借表", "时间"},     {"水票销售明细", "时间"},
        {"水卡销售明细", "时间"},       {"饮水机租借表", "日期"},   {"饮水机租借明细表", "日期"},
        {"水票回收表", "日期"},         {"水票跟踪", "购买时间"},   {"入库明细表", "入库时间"},
        {"入库明细表", "单据日期"},     {"出库明细表", "出库时间"}, {"出库明细表", "单据日期"},
        {"费用登记表", "时间"},         {"回收桶", "收押金时间"},   {"空桶出库明细表", "时间"},
        {"空桶入库明细表", "时间"},     {"饮水机归还明细表", "租借日期"}, {"饮水机归还明细表", "归还日期"},
    };
    for (const auto& [t, c] : dateColumns)
        steps << alter(QString::fromUtf8(t), QString::fromUtf8(c), dt);
    steps << initialOperatorRights();
    steps << alter(u"库存总表"_s, u"数量"_s, u"money"_s)
          << alter(u"产品列表"_s, u"业务员提成"_s, u"money"_s)
          << alter(u"欠桶"_s, u"客户编号"_s, u"integer"_s)
          << statement(u"update 员工列表 set 一级区域=:一级区域 where 一级区域 is null"_s,
                       {{u"一级区域"_s, u"全部"_s}})
          << statement(u"select top 1 * from fasongneirong"_s);
    return run(steps, db, true, nullptr);
}

QStringList runAfterLogin(QSqlDatabase db)
{
    if (isPostgres(db))
        return {};
    const QString water = u"桶装水"_s;
    const QString old = u"水"_s;
    QList<Step> steps;
    steps << alter(u"产品销售开票"_s, u"客户编号"_s, u"integer"_s)
          << statement(u"update 产品列表 set 产品类型=:产品类型1 where 产品类型=:产品类型2"_s,
                       {{u"产品类型1"_s, water}, {u"产品类型2"_s, old}})
          << statement(u"update 商品类型 set 类型=:类型1 where 类型=:类型2"_s,
                       {{u"类型1"_s, water}, {u"类型2"_s, old}})
          << statement(u"update 产品销售开票 set 产品类型=:产品类型1 where 产品类型='水'"_s,
                       {{u"产品类型1"_s, water}})
          << statement(u"update 产品列表 set 空桶名称=产品名称 where 产品类型=:产品类型 and "
                                      "(空桶名称 is null or 空桶名称=:空桶名称)"_s,
                       {{u"产品类型"_s, water}, {u"空桶名称"_s, u""_s}});
    QStringList errors;
    run(steps, db, false, &errors);
    return errors;
}

namespace {

// The catalogue's text of the index and its triggers, by name.
QHash<QString, QString> customerSearchObjects(QSqlDatabase db)
{
    QHash<QString, QString> found;
    Sql q(db, u"select name, sql from sqlite_master where type in ('table','trigger')"_s);
    q.run();
    const QString table = QString::fromUtf8(schema::kCustomerSearchTable);
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name == table || schema::customerSearchTriggers().contains(name))
            found.insert(name, q.value(1).toString());
    }
    return found;
}

// On a PostgreSQL server the contains-index is a trigram GIN index over the same columns, which
// the engine keeps in step itself; where the pg_trgm extension is not to be had, searches scan.
bool serverTrigramsAvailable(QSqlDatabase db)
{
    return sqlScalar(db, u"select count(*) from pg_available_extensions where name='pg_trgm'"_s).toLongLong() > 0;
}

bool serverSearchIndexExists(QSqlDatabase db)
{
    return sqlScalar(db, u"select count(*) from pg_indexes where schemaname=current_schema() and indexname=:n"_s,
                     {{u"n"_s, QString::fromUtf8(schema::kCustomerSearchTable)}})
               .toLongLong() > 0;
}

// The schema pg_trgm was made in, quoted; empty while the database does not have it. A keeper of
// the server may have put it in a schema of its own, outside the station's search path.
QString serverTrigramSchema(QSqlDatabase db)
{
    return sqlScalar(db, u"select quote_ident(n.nspname) from pg_extension e join pg_namespace n on n.oid=e.extnamespace "
                         "where e.extname='pg_trgm'"_s)
        .toString();
}

// Whether the station's user may make the extension in its database.
bool serverMayMakeTrigrams(QSqlDatabase db)
{
    return sqlScalar(db, u"select rolsuper or has_database_privilege(current_database(), 'CREATE') from pg_roles "
                         "where rolname=current_user"_s)
        .toBool();
}

void ensureServerSearchIndex(QSqlDatabase db)
{
    if (serverSearchIndexExists(db) || !serverTrigramsAvailable(db))
        return;
    // A user who may not create the extension still gets a working station, without the index:
    // the savepoint keeps the refusal from spoiling the transaction.
    QSqlQuery q(db);
    q.exec(u"savepoint trigrams"_s);
    QString where = serverTrigramSchema(db);
    bool made = !where.isEmpty() || (q.exec(u"create extension if not exists pg_trgm"_s) &&
                                     !(where = serverTrigramSchema(db)).isEmpty());
    if (made) {
        QStringList ops;
        for (const QString& c : schema::customerSearchColumns())
            ops << u"\"%1\" %2.gin_trgm_ops"_s.arg(c, where);
        made = q.exec(u"create index \"%1\" on \"客户资料\" using gin (%2)"_s.arg(
            QString::fromUtf8(schema::kCustomerSearchTable), ops.join(u", "_s)));
    }
    q.exec(made ? u"release savepoint trigrams"_s : u"rollback to savepoint trigrams"_s);
}

}  // namespace

bool customerSearchIndexComplete(QSqlDatabase db)
{
    if (isPostgres(db))
        return serverSearchIndexExists(db) || !serverTrigramsAvailable(db) ||
               (serverTrigramSchema(db).isEmpty() && !serverMayMakeTrigrams(db));
    const QHash<QString, QString> found = customerSearchObjects(db);
    if (found.value(QString::fromUtf8(schema::kCustomerSearchTable)) != schema::customerSearchTableSql())
        return false;
    const QStringList triggers = schema::customerSearchTriggerSql();
    for (qsizetype i = 0; i < triggers.size(); ++i)
        if (found.value(schema::customerSearchTriggers().at(i)) != triggers.at(i))
            return false;
    return true;
}

void ensureCustomerSearchIndex(QSqlDatabase db)
{
    if (isPostgres(db))
        return ensureServerSearchIndex(db);
    if (customerSearchIndexComplete(db))
        return;
    // Whatever is missing or made by an earlier version is made anew; and as writes may have
    // passed the index by meanwhile, it is filled afresh from 客户资料 and packed into one
    // segment, which a lookup reads with the fewest pages.
    const QHash<QString, QString> found = customerSearchObjects(db);
    const QString table = QString::fromUtf8(schema::kCustomerSearchTable);
    for (const QString& t : schema::customerSearchTriggers())
        if (found.contains(t))
            sqlRun(db, u"drop trigger \"%1\""_s.arg(t));
    if (found.contains(table) && found.value(table) != schema::customerSearchTableSql())
        sqlRun(db, u"drop table \"%1\""_s.arg(table));
    if (found.value(table) != schema::customerSearchTableSql())
        sqlRun(db, schema::customerSearchTableSql());
    for (const QString& t : schema::customerSearchTriggerSql())
        sqlRun(db, t);
    sqlRun(db, u"insert into \"%1\" (\"%1\") values ('rebuild')"_s.arg(table));
    sqlRun(db, u"insert into \"%1\" (\"%1\") values ('optimize')"_s.arg(table));
}

void openBookMoves(QSqlDatabase db)
{
    // Names and keys as the books write them (books/journal.cpp); amounts in units of 1/10000.
    Sql ev(db, u"insert into 账簿事件 (类型,时间) values ('期初',:时间)"_s,
           {{u"时间"_s, dates::isoDateTime(Clock::instance().now())}});
    ev.run();
    const qint64 event = ev.lastInsertId().toLongLong();
    const auto units = [](const char* column) { return u"cast(round(coalesce(%1,0)*10000) as bigint)"_s.arg(QString::fromUtf8(column)); };
    struct Opening {
        const char* book;
        QString select;  // 客户编号, 名称, 库房名称, 记录id, 变动
    };
    const QList<Opening> openings = {
        {"客户累计数量", u"select id as c1,null as c2,null as c3,cast(null as integer) as c4,"_s + units("订水总数量") + u" as c5 from 客户资料"_s},
        {"客户累计金额", u"select id as c1,null as c2,null as c3,cast(null as integer) as c4,"_s + units("订水总金额") + u" as c5 from 客户资料"_s},
        {"客户累计次数", u"select id as c1,null as c2,null as c3,cast(null as integer) as c4,"_s + units("订水总次数") + u" as c5 from 客户资料"_s},
        {"积分", u"select id as c1,null as c2,null as c3,cast(null as integer) as c4,"_s + units("积分") + u" as c5 from 客户资料"_s},
        {"预付款剩余", u"select id as c1,null as c2,null as c3,cast(null as integer) as c4,"_s + units("预付款剩余") + u" as c5 from 客户资料"_s},
        {"水卡余额", u"select 客户编号 as c1,产品名称 as c2,null as c3,cast(null as integer) as c4,"_s + units("还剩数量") + u" as c5 from 客户水卡总表"_s},
        {"水票余额", u"select 客户编号 as c1,产品名称 as c2,null as c3,cast(null as integer) as c4,"_s + units("还剩数量") + u" as c5 from 客户水票总表"_s},
        {"水票库存", u"select cast(null as integer) as c1,商品名称 as c2,null as c3,cast(null as integer) as c4,"_s + units("数量") + u" as c5 from 水票库存表"_s},
        {"商品库存", u"select cast(null as integer) as c1,产品名称 as c2,库房名称 as c3,cast(null as integer) as c4,"_s + units("数量") + u" as c5 from 库存总表"_s},
        {"空桶库存", u"select cast(null as integer) as c1,产品名称 as c2,库房名称 as c3,cast(null as integer) as c4,"_s + units("数量") + u" as c5 from 空桶库存表"_s},
        {"租桶未还", u"select 客户编号 as c1,产品名称 as c2,null as c3,id as c4,"_s + units("未还数量") + u" as c5 from 出租桶"_s},
        {"租桶押金", u"select 客户编号 as c1,产品名称 as c2,null as c3,id as c4,"_s + units("收取押金") + u" as c5 from 出租桶"_s},
        {"欠桶未还", u"select 客户编号 as c1,产品名称 as c2,null as c3,id as c4,"_s + units("未还数量") + u" as c5 from 欠桶"_s},
    };
    for (const Opening& o : openings)
        sqlRun(db, u"insert into 账簿变动 (事件号,账目,客户编号,名称,库房名称,记录id,变动) "
                   "select :事件号,:账目,c1,c2,c3,c4,c5 from (%1) o where c5<>0"_s.arg(o.select),
               {{u"事件号"_s, event}, {u"账目"_s, QString::fromUtf8(o.book)}});
}

bool hashPlainPasswords(QSqlDatabase db, QString* error)
{
    try {
        QList<QPair<qint64, QString>> plain;
        {
            Sql q(db, u"select id, 密码 from 登陆 where 密码 is not null"_s);
            q.run();
            while (q.next())
                if (!passwords::isHashed(q.value(1).toString()))
                    plain.append({q.value(0).toLongLong(), q.value(1).toString()});
        }
        if (plain.isEmpty())
            return true;
        Transaction tx(db);
        for (const auto& [id, text] : plain)
            sqlRun(db, u"update 登陆 set 密码=:密码 where id=:id"_s,
                   {{u"密码"_s, passwords::hash(text)}, {u"id"_s, id}});
        tx.commit();
        return true;
    } catch (const SqlError& e) {
        if (error)
            *error = e.text();
        return false;
    }
}

}  // namespace wd::upgrade
