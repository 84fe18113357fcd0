/*
 * Builds the order, chart and commission statements by appending fixed clauses to a Query and
 * binding every value by name. The results are read as RowSets, or turned into NamedAmounts when
 * there are two columns. orderLines and orders share addConditions. The charts use a smaller set
 * of ticks of their own. Every date span goes through dates::dayRange into a >= and < pair. The
 * two commission setters are the only writes, and each runs its updates inside inTransaction.
 */
#include "finance/performance.h"

#include "customers/customersearch.h"
#include "data/dates.h"


using namespace Qt::StringLiterals;

namespace wd::performance {

namespace {

// A statement put together from fixed clause texts, with every value bound by name.
struct Query {
    QString text;
    QList<QPair<QString, QVariant>> values;

    // A value is recorded only when a name is given, so clauses with no parameter, such as
    // 实付货款<>0, pass no name.
    void add(const QString& clause, const QString& name = {}, const QVariant& value = {})
    {
        text += clause;
        if (!name.isEmpty())
            values.append({name, value});
    }
    // Every recorded name is bound before the rows are read, in the order the clauses were added.
    RowSet rows(QSqlDatabase db) const
    {
        Sql q(db, text);
        for (const auto& [name, value] : values)
            q.bind(name, value);
        return q.rowSet();
    }
};

// dayRange turns the inclusive from..to days into bounds used as >= and <. Callers pass distinct
// parameter names, such as rq1/rq2 and rq3/rq4, so that two ranges can share one statement.
void addRange(Query& q, const QString& column, const QDate& from, const QDate& to, const QString& p1, const QString& p2)
{
    const auto range = dates::dayRange(from, to);
    q.add(u" and "_s + column + u">=:"_s + p1, p1, range.from);
    q.add(u" and "_s + column + u"<:"_s + p2, p2, range.to);
}

enum class Page { Lines, Orders };

// The ticked conditions in the order the clerk sees them; the orders page matches the name
// whole and ignores the address.
void addConditions(Query& q, const OrderFilter& f, Page page)
{
    // Every clause starts with " and ", which relies on the "where 1=1" ending the base statement.
    if (f.byOrderDate)
        addRange(q, u"购物日期"_s, f.orderFrom, f.orderTo, u"rq1"_s, u"rq2"_s);
    if (f.bySettleDate)
        addRange(q, u"结算日期"_s, f.settleFrom, f.settleTo, u"rq3"_s, u"rq4"_s);
    if (f.free)
        q.add(u" and 收款方式=:免费"_s, u"免费"_s, u"免费"_s);
    if (f.byName) {
        // The lines page matches a contained name through customers::containsPattern with a
        // backslash escape, while the orders page binds the trimmed name for an exact match.
        if (page == Page::Lines)
            q.add(u" and 客户姓名 like :客户姓名 escape '\\'"_s, u"客户姓名"_s, customers::containsPattern(f.name));
        else
            q.add(u" and 客户姓名=:客户姓名"_s, u"客户姓名"_s, f.name.trimmed());
    }
    if (f.cash)
        q.add(u" and 实付货款<>0"_s);
    if (f.tickets)
        q.add(u" and 实付票数<>0"_s);
    if (f.signedCredit)
        q.add(u" and 收款方式=:签单"_s, u"签单"_s, u"签单"_s);
    if (f.byRegion)
        q.add(u" and 区域=:区域"_s, u"区域"_s, f.region);
    if (f.byType)
        q.add(u" and 产品类型=:产品类型"_s, u"产品类型"_s, f.type);
    if (f.byProduct)
        q.add(u" and 产品名称=:产品名称"_s, u"产品名称"_s, f.product);
    // The address tick narrows the lines page only; the orders page skips it.
    if (f.byAddress && page == Page::Lines)
        q.add(u" and 地址 like :地址 escape '\\'"_s, u"地址"_s, customers::containsPattern(f.address));
    if (f.byWorker)
        q.add(u" and 配送工=:配送工"_s, u"配送工"_s, f.worker);
}

// The charts always cover the order dates and only some of the ticks.
NamedAmounts chart(QSqlDatabase db, const OrderFilter& f, const QString& column)
{
    // A date chart groups whole days, whatever time of day the lines carry.
    const QString key = column == u"购物日期"_s ? u"substr(购物日期,1,10)"_s : column;
    Query q;
    // The key is aliased back to the column name, so a date chart's first column still reads 购物日期.
    q.add(u"select "_s + key + u" as "_s + column + u",sum(数量) as 总数量 from 产品销售开票 where 1=1"_s);
    // The order-date range applies whether or not byOrderDate is ticked.
    addRange(q, u"购物日期"_s, f.orderFrom, f.orderTo, u"rq1"_s, u"rq2"_s);
    // Here "free" means a zero unit price, whereas addConditions tests 收款方式 instead.
    if (f.free)
        q.add(u" and 销售单价=0"_s);
    if (f.byName)
        q.add(u" and 客户姓名=:客户姓名"_s, u"客户姓名"_s, f.name.trimmed());
    if (f.cash)
        q.add(u" and 实付货款<>0"_s);
    if (f.tickets)
        q.add(u" and 实付票数<>0"_s);
    if (f.byType)
        q.add(u" and 产品类型=:产品类型"_s, u"产品类型"_s, f.type);
    // Grouping and ordering use the same key, so each date or product appears once, in ascending
    // order.
    q.add(u" group by "_s + key + u" order by "_s + key);
    const RowSet rows = q.rows(db);
    NamedAmounts out;
    for (int r = 0; r < rows.count(); ++r)
        out.append({rows.value(r, 0).toString(), Money::fromDb(rows.value(r, 1))});
    return out;
}

}  // namespace

RowSet orderLines(QSqlDatabase db, const OrderFilter& f)
{
    Query q;
    q.add(u"select 单据编号,购物日期,客户姓名,产品名称,数量,实付票数,应付货款,实付货款,配送工,提成,签单数,签单人姓名,"
          "操作员,回桶名称,回桶数量,借桶数,租桶数,租桶押金,利润,地址,电话 from 产品销售开票 where 1=1"_s);
    addConditions(q, f, Page::Lines);
    // id breaks ties between lines that share an order date, keeping a stable order.
    q.add(u" order by 购物日期,id"_s);
    return q.rows(db);
}

RowSet orders(QSqlDatabase db, const OrderFilter& f)
{
    // Grouped by the order alone: lines of one order that name different workers or customers
    // still make one row, so its paid amount is counted once.
    Query q;
    // min and max pick one value per order for the fields that may differ between its lines.
    q.add(u"select 单据编号,min(购物日期) as 购物日期,max(客户姓名) as 客户姓名,max(地址) as 地址,"
          "sum(实付票数) as 实付票数,sum(distinct 实付货款) as 实付货款,max(配送工) as 配送工,"
          "max(签单人姓名) as 签单人姓名,max(操作员) as 操作员,max(电话) as 电话 from 产品销售开票 where 1=1"_s);
    addConditions(q, f, Page::Orders);
    // Orders come out by their earliest line date, then by order number.
    q.add(u" group by 单据编号 order by min(购物日期),单据编号"_s);
    return q.rows(db);
}

NamedAmounts quantityByProduct(QSqlDatabase db, const OrderFilter& f) { return chart(db, f, u"产品名称"_s); }
NamedAmounts quantityByDate(QSqlDatabase db, const OrderFilter& f) { return chart(db, f, u"购物日期"_s); }

Money columnSum(const RowSet& rows, const QString& column)
{
    // A column that is not in the rows gives a default-constructed Money instead of failing.
    const int c = rows.indexOf(column);
    Money sum;
    if (c < 0)
        return sum;
    for (int r = 0; r < rows.count(); ++r)
        sum += Money::fromDb(rows.value(r, c));
    return sum;
}

Money salesmanRate(QSqlDatabase db) { return Money::fromDb(sqlScalar(db, u"select 业务员提成单价 from 提成方式"_s)); }

QList<SalesmanTotal> salesmanTotals(QSqlDatabase db, bool byPeriod, const QDate& from, const QDate& to)
{
    Query q;
    // The inner join drops lines whose customer has no salesman or no matching 客户资料 row.
    q.add(u"select b.业务员,sum(a.数量) as 客户购买数量 from 产品销售开票 a,客户资料 b "
          "where a.客户编号=b.id and b.业务员<>''"_s);
    if (byPeriod)
        addRange(q, u"a.购物日期"_s, from, to, u"sj1"_s, u"sj2"_s);
    q.add(u" group by b.业务员 order by b.业务员"_s);
    const RowSet rows = q.rows(db);
    // The rate multiplies exactly, not as a number pasted into the statement.
    const Money rate = salesmanRate(db);
    QList<SalesmanTotal> out;
    for (int r = 0; r < rows.count(); ++r) {
        const Money quantity = Money::fromDb(rows.value(r, 1));
        // For example, a rate of 0.5 with a quantity of 120 gives a commission of 60.
        out.append({rows.value(r, 0).toString(), quantity, rate.times(quantity)});
    }
    return out;
}

RowSet salesmanLines(QSqlDatabase db, const QString& salesman, bool byPeriod, const QDate& from, const QDate& to)
{
    Query q;
    q.add(u"select a.单据编号,a.购物日期,a.区域,a.小区域,a.单位,a.手工编号,a.客户姓名,a.产品名称,a.数量,a.收款方式,"
          "a.应付货款,a.实付货款,a.实付票数,a.签单数,a.签单人姓名,a.配送工,a.地址,a.电话,a.时间,a.操作员,b.业务员 "
          "from 产品销售开票 a,客户资料 b where a.客户编号=b.id and b.业务员=:业务员"_s,
          u"业务员"_s, salesman);
    if (byPeriod)
        addRange(q, u"a.购物日期"_s, from, to, u"sj1"_s, u"sj2"_s);
    q.add(u" order by a.购物日期,a.id"_s);
    return q.rows(db);
}

RowSet productSales(QSqlDatabase db, const QDate& from, const QDate& to)
{
    const auto range = dates::dayRange(from, to);
    // Products are sorted by the money they brought in, most first and then by name, although only
    // the quantity is returned.
    return Sql(db,
               u"select 产品名称,sum(数量) as 总数量 from 产品销售开票 where 购物日期>=:sj1 and 购物日期<:sj2 "
                 "group by 产品名称 order by sum(应付货款) desc, 产品名称"_s,
               {{u"sj1"_s, range.from}, {u"sj2"_s, range.to}})
        .rowSet();
}

NamedAmounts workerSales(QSqlDatabase db, const QDate& from, const QDate& to)
{
    const auto range = dates::dayRange(from, to);
    // nullif turns an empty worker into null, and coalesce puts both null and empty under 未指定. The
    // positional group and order keys refer to the worker and the quantity.
    const RowSet rows = Sql(db,
                            u"select coalesce(nullif(配送工,''),'未指定') as 配送工,sum(数量) as 总数量 from 产品销售开票 "
                              "where 购物日期>=:sj1 and 购物日期<:sj2 group by 1 order by 2 desc, 1"_s,
                            {{u"sj1"_s, range.from}, {u"sj2"_s, range.to}})
                            .rowSet();
    NamedAmounts out;
    for (int r = 0; r < rows.count(); ++r)
        out.append({rows.value(r, 0).toString(), Money::fromDb(rows.value(r, 1))});
    return out;
}

Status setRegionCommission(QSqlDatabase db, const QString& region, const QString& subRegion, const QString& rateText)
{
    // A rate that does not parse fails before any update runs.
    const auto rate = Money::parse(rateText);
    if (!rate)
        return Status::failure(QString::fromUtf8(kBadRate));
    return inTransaction(db, [&] {
        // A blank region updates every customer; a region without a sub-region updates that
        // region; both narrow to the sub-region. Values are trimmed before binding.
        if (region.trimmed().isEmpty())
            sqlRun(db, u"update 客户资料 set 提成=:提成"_s, {{u"提成"_s, *rate}});
        else if (subRegion.trimmed().isEmpty())
            sqlRun(db, u"update 客户资料 set 提成=:提成 where 客户地区=:客户地区"_s,
                   {{u"提成"_s, *rate}, {u"客户地区"_s, region.trimmed()}});
        else
            sqlRun(db, u"update 客户资料 set 提成=:提成 where 客户地区=:客户地区 and 小区域=:小区域"_s,
                   {{u"提成"_s, *rate}, {u"客户地区"_s, region.trimmed()}, {u"小区域"_s, subRegion.trimmed()}});
    });
}

Status setTypeCommission(QSqlDatabase db, const QString& type, const QString& rateText)
{
    // A type with a blank rate returns success without writing. With no type, a blank rate goes on
    // to parsing.
    if (!type.trimmed().isEmpty() && rateText.trimmed().isEmpty())
        return Status::success();
    const auto rate = Money::parse(rateText);
    if (!rate)
        return Status::failure(QString::fromUtf8(kBadRate));
    // The customers and their type change together.
    return inTransaction(db, [&] {
        // With no type, only the customers change; the 客户类型 table is left as it is.
        if (type.trimmed().isEmpty()) {
            sqlRun(db, u"update 客户资料 set 提成=:提成"_s, {{u"提成"_s, *rate}});
            return;
        }
        // The customers of the type and the type's own row get the same rate in the same
        // transaction.
        sqlRun(db, u"update 客户资料 set 提成=:提成 where 客户类型=:客户类型"_s,
               {{u"提成"_s, *rate}, {u"客户类型"_s, type.trimmed()}});
        sqlRun(db, u"update 客户类型 set 提成=:提成 where 客户类型=:客户类型"_s,
               {{u"提成"_s, *rate}, {u"客户类型"_s, type.trimmed()}});
    });
}

}  // namespace wd::performance
