#include "data/upgrade.h"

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

namespace wd::upgrade {

namespace {

// The declared type a conversion asks for, in this database's terms.
QString targetType(const QString& type)
{
    const QString t = type.trimmed().toLower();
    if (t.startsWith(QLatin1String("datetime")) || t == QLatin1String("date"))
        return QStringLiteral("DATETIME");
    if (t.startsWith(QLatin1String("money")) || t.startsWith(QLatin1String("currency")) ||
        t.startsWith(QLatin1String("double")) || t.startsWith(QLatin1String("real")) ||
        t.startsWith(QLatin1String("number")))
        return QStringLiteral("REAL");
    if (t.startsWith(QLatin1String("integer")) || t.startsWith(QLatin1String("long")) ||
        t.startsWith(QLatin1String("int")))
        return QStringLiteral("INTEGER");
    return QStringLiteral("TEXT");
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

QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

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
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table))))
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
        if (!q.exec(QStringLiteral("select rowid, %1 from %2 where %1 is not null").arg(quoted(column), quoted(table))))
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
    u.prepare(QStringLiteral("update %1 set %2=? where rowid=?").arg(quoted(table), quoted(column)));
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
        throw SqlError(QStringLiteral("没有找到表 ") + table);
    auto it = std::find_if(cols.begin(), cols.end(), [&](const ColumnInfo& c) { return c.name == column; });
    if (it == cols.end())
        throw SqlError(QStringLiteral("表 %1 中没有字段 %2").arg(table, column));
    if (bareType(it->type) == target)
        return;
    it->type = target;

    Transaction tx(db);
    const QString createSql = sqlScalar(db, QStringLiteral("select sql from sqlite_master where type='table' and name=:n"),
                                        {{QStringLiteral("n"), table}})
                                  .toString();
    const bool autoIncrement = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    QVariant sequence;
    if (autoIncrement)
        sequence = sqlScalar(db, QStringLiteral("select seq from sqlite_sequence where name=:n"),
                             {{QStringLiteral("n"), table}});
    // Indexes and triggers go with the table when it is dropped; both are made again afterwards.
    QStringList indexSql;
    {
        Sql q(db, QStringLiteral("select sql from sqlite_master where type in ('index','trigger') and tbl_name=:n "
                                 "and sql is not null order by type"),
              {{QStringLiteral("n"), table}});
        q.run();
        while (q.next())
            indexSql << q.value(0).toString();
    }

    const QString temp = table + QStringLiteral("__rebuild");
    QStringList defs, names;
    for (const ColumnInfo& c : cols) {
        QString def = quoted(c.name) + QLatin1Char(' ') + (c.type.isEmpty() ? QStringLiteral("TEXT") : c.type);
        if (c.primaryKey)
            def += autoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
        if (c.notNull && !c.primaryKey)
            def += QStringLiteral(" NOT NULL");
        if (!c.defaultValue.isEmpty())
            def += QStringLiteral(" DEFAULT ") + c.defaultValue;
        defs << def;
        names << quoted(c.name);
    }
    exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(temp), defs.join(QStringLiteral(", "))));
    exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                 .arg(quoted(temp), names.join(QStringLiteral(", ")), quoted(table)));
    exec(db, QStringLiteral("DROP TABLE %1").arg(quoted(table)));
    exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(temp), quoted(table)));
    for (const QString& s : indexSql)
        exec(db, s);
    if (autoIncrement && !sequence.isNull()) {
        // Ids are never handed out twice, even those of rows deleted before the rebuild.
        sqlRun(db, QStringLiteral("delete from sqlite_sequence where name=:n"), {{QStringLiteral("n"), table}});
        Sql max(db, QStringLiteral("select max(rowid) from ") + quoted(table));
        const qint64 seq = std::max(sequence.toLongLong(), max.scalar().toLongLong());
        sqlRun(db, QStringLiteral("insert into sqlite_sequence (name, seq) values (:n, :s)"),
               {{QStringLiteral("n"), table}, {QStringLiteral("s"), seq}});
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
        sqlRun(db, QStringLiteral("update %1 set %2=0 where %2 is null").arg(table, column));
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
                   QStringLiteral("update 登陆 set right%1=:全部 where id=(select min(id) from 登陆) and "
                                  "length(right%1) between 1 and :长度-1 and right%1=substr(:全部,1,length(right%1))")
                       .arg(g + 1),
                   {{QStringLiteral("全部"), QString(length, QLatin1Char('1'))}, {QStringLiteral("长度"), length}});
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

QString runBeforeLogin(QSqlDatabase db)
{
    QList<Step> steps;
    for (const char* col : {"订水总数量", "订水总次数", "订水总金额", "预付款剩余", "积分"})
        steps << zeroNulls(QStringLiteral("客户资料"), QString::fromUtf8(col));
    steps << zeroNulls(QStringLiteral("供货商列表"), QStringLiteral("欠空桶"))
          << zeroNulls(QStringLiteral("供货商列表"), QStringLiteral("未付货款"))
          // Only lines whose shipped quantity differs are rewritten; the condition matches a partial
          // index, so a station with millions of lines finds them without a scan.
          << statement(QStringLiteral("update 产品销售开票 set 已发数量=数量 where 发货完毕=1 and "
                                      "(已发数量 is null or 已发数量<>数量) and 配送工<>:配送工"),
                       {{QStringLiteral("配送工"), QStringLiteral("自提")}});
    const QString dt = QStringLiteral("datetime");
    for (const char* col : {"购物日期", "结算日期", "签单日期", "预约时间"})
        steps << alter(QStringLiteral("产品销售开票"), QString::fromUtf8(col), dt);
    for (const char* col : {"最后订水时间", "最后洗机时间", "下次洗机时间"})
        steps << alter(QStringLiteral("客户资料"), QString::fromUtf8(col), dt);
    steps << alter(QStringLiteral("客户资料"), QStringLiteral("联系电话"), QStringLiteral("text (255)"))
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
    steps << alter(QStringLiteral("库存总表"), QStringLiteral("数量"), QStringLiteral("money"))
          << alter(QStringLiteral("产品列表"), QStringLiteral("业务员提成"), QStringLiteral("money"))
          << alter(QStringLiteral("欠桶"), QStringLiteral("客户编号"), QStringLiteral("integer"))
          << statement(QStringLiteral("update 员工列表 set 一级区域=:一级区域 where 一级区域 is null"),
                       {{QStringLiteral("一级区域"), QStringLiteral("全部")}})
          << statement(QStringLiteral("select top 1 * from fasongneirong"));
    return run(steps, db, true, nullptr);
}

QStringList runAfterLogin(QSqlDatabase db)
{
    const QString water = QStringLiteral("桶装水");
    const QString old = QStringLiteral("水");
    QList<Step> steps;
    steps << alter(QStringLiteral("产品销售开票"), QStringLiteral("客户编号"), QStringLiteral("integer"))
          << statement(QStringLiteral("update 产品列表 set 产品类型=:产品类型1 where 产品类型=:产品类型2"),
                       {{QStringLiteral("产品类型1"), water}, {QStringLiteral("产品类型2"), old}})
          << statement(QStringLiteral("update 商品类型 set 类型=:类型1 where 类型=:类型2"),
                       {{QStringLiteral("类型1"), water}, {QStringLiteral("类型2"), old}})
          << statement(QStringLiteral("update 产品销售开票 set 产品类型=:产品类型1 where 产品类型='水'"),
                       {{QStringLiteral("产品类型1"), water}})
          << statement(QStringLiteral("update 产品列表 set 空桶名称=产品名称 where 产品类型=:产品类型 and "
                                      "(空桶名称 is null or 空桶名称=:空桶名称)"),
                       {{QStringLiteral("产品类型"), water}, {QStringLiteral("空桶名称"), QStringLiteral("")}});
    QStringList errors;
    run(steps, db, false, &errors);
    return errors;
}

namespace {

// The catalogue's text of the index and its triggers, by name.
QHash<QString, QString> customerSearchObjects(QSqlDatabase db)
{
    QHash<QString, QString> found;
    Sql q(db, QStringLiteral("select name, sql from sqlite_master where type in ('table','trigger')"));
    q.run();
    const QString table = QString::fromUtf8(schema::kCustomerSearchTable);
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name == table || schema::customerSearchTriggers().contains(name))
            found.insert(name, q.value(1).toString());
    }
    return found;
}

}  // namespace

bool customerSearchIndexComplete(QSqlDatabase db)
{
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
    if (customerSearchIndexComplete(db))
        return;
    // Whatever is missing or made by an earlier version is made anew; and as writes may have
    // passed the index by meanwhile, it is filled afresh from 客户资料 and packed into one
    // segment, which a lookup reads with the fewest pages.
    const QHash<QString, QString> found = customerSearchObjects(db);
    const QString table = QString::fromUtf8(schema::kCustomerSearchTable);
    for (const QString& t : schema::customerSearchTriggers())
        if (found.contains(t))
            sqlRun(db, QStringLiteral("drop trigger \"%1\"").arg(t));
    if (found.contains(table) && found.value(table) != schema::customerSearchTableSql())
        sqlRun(db, QStringLiteral("drop table \"%1\"").arg(table));
    if (found.value(table) != schema::customerSearchTableSql())
        sqlRun(db, schema::customerSearchTableSql());
    for (const QString& t : schema::customerSearchTriggerSql())
        sqlRun(db, t);
    sqlRun(db, QStringLiteral("insert into \"%1\" (\"%1\") values ('rebuild')").arg(table));
    sqlRun(db, QStringLiteral("insert into \"%1\" (\"%1\") values ('optimize')").arg(table));
}

bool hashPlainPasswords(QSqlDatabase db, QString* error)
{
    try {
        QList<QPair<qint64, QString>> plain;
        {
            Sql q(db, QStringLiteral("select id, 密码 from 登陆 where 密码 is not null"));
            q.run();
            while (q.next())
                if (!passwords::isHashed(q.value(1).toString()))
                    plain.append({q.value(0).toLongLong(), q.value(1).toString()});
        }
        if (plain.isEmpty())
            return true;
        Transaction tx(db);
        for (const auto& [id, text] : plain)
            sqlRun(db, QStringLiteral("update 登陆 set 密码=:密码 where id=:id"),
                   {{QStringLiteral("密码"), passwords::hash(text)}, {QStringLiteral("id"), id}});
        tx.commit();
        return true;
    } catch (const SqlError& e) {
        if (error)
            *error = e.text();
        return false;
    }
}

}  // namespace wd::upgrade
