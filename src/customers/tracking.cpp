/*
 * Builds the data behind a customer's tracking window: a header of totals, the rows of each List,
 * and whole pages of lists read at once. Every list comes from one entry of the static source
 * table, whose select text tableOf, columnsOf and pageStatement parse, so each entry must keep the
 * form "select a,b as c from table where 客户编号=:客户编号". A page of several lists is read by one union
 * statement, built once per page and period kind, cached, and then split back into one RowSet per
 * list. paidOnce, quantityByMonth and orderTotals work out the sums shown under the order list.
 */
#include "customers/tracking.h"

#include "data/dates.h"

#include <QHash>
#include <QMutex>
#include <QSet>

using namespace Qt::StringLiterals;

namespace wd::customers {

// Each (order number, paid amount) pair counts once. Example: two lines of order A paying 50 each
// and one line of order B paying 50 give 100. Without a number column the row index is the key, so
// every row counts. Without a paid column the sum is zero.
Money paidOnce(const RowSet& rows)
{
    const int number = rows.indexOf(u"单据编号"_s);
    const int paid = rows.indexOf(u"实付货款"_s);
    Money sum;
    if (paid < 0)
        return sum;
    QSet<QPair<QString, qint64>> seen;
    for (int r = 0; r < rows.count(); ++r) {
        const Money m = Money::fromDb(rows.value(r, paid));
        const QString order = number < 0 ? QString::number(r) : rows.value(r, number).toString();
        if (!seen.contains({order, m.units()})) {
            seen.insert({order, m.units()});
            sum += m;
        }
    }
    return sum;
}

}  // namespace wd::customers

namespace wd::customers::tracking {

namespace {

struct Source {
    const char* select;  // the statement up to its customer condition
    const char* dateColumn;  // "" when the list is never narrowed by a period
    const char* order;
};

// One entry per List, in its order. Every list is narrowed by the customer first, so each
// reads through its table's customer index.
const Source& sourceOf(List list)
{
    // Indexed by int(list), so entries must stay in the order of the List values. An empty order
    // means the caller supplies one; the summary uses 产品名称.
    static const Source sources[kListCount] = {
        {"select 购物日期,时间,单据编号,订水间隔天数,产品名称,销售单价,数量,实付货款,实付票数,回桶名称,回桶数量,借桶数,租桶数,"
         "租桶押金,配送工,提成,收款方式,签单数,签单人姓名,结算日期,签单日期 from 产品销售开票 where 客户编号=:客户编号",
         "购物日期", "购物日期,id"},
        {"select 产品名称,sum(数量) as 总数量 from 产品销售开票 where 客户编号=:客户编号", "", ""},
        {"select 客户编号,客户名称,商品名称,购买数量,时间 from 水票销售明细 where 客户编号=:客户编号", "时间", "时间,id"},
        {"select 产品名称,还剩数量 from 客户水票总表 where 客户编号=:客户编号", "", "产品名称"},
        {"select 商品名称,回收数量,返还现金,收票人,日期,时间 from 水票回收表 where 客户编号=:客户编号", "日期", "日期,时间"},
        {"select 客户编号,客户姓名,客户地区,产品名称,桶数,收取押金,未还数量,时间 from 出租桶 where 客户编号=:客户编号", "时间",
         "时间,id"},
        {"select 客户编号,客户姓名,产品名称,桶数,收取押金,时间 from 出租桶明细 where 客户编号=:客户编号", "时间", "时间,id"},
        {"select 客户姓名,产品名称,桶数,收取押金,客户地区,收押金时间,回收桶时间 from 回收桶 where 客户编号=:客户编号",
         "回收桶时间", "回收桶时间"},
        {"select 客户姓名,产品名称,桶数,未还数量,时间 from 欠桶 where 客户编号=:客户编号", "时间", "时间,id"},
        {"select 客户姓名,产品名称,桶数,时间 from 欠桶明细表 where 客户编号=:客户编号", "时间", "时间"},
        {"select 客户姓名,产品名称,桶数,时间,单据编号 from 还桶 where 客户编号=:客户编号", "时间", "时间"},
        // Dispensers are sold as order lines of their product type; the old dispenser-sales
        // table is written by nothing.
        {"select 客户姓名,购物日期 as 销售日期,产品名称 as 品牌,销售单价 as 单价,数量,应付货款 as 金额,操作员 as 销售人员 "
         "from 产品销售开票 where 客户编号=:客户编号 and 产品类型='饮水机'",
         "购物日期", "购物日期,id"},
        {"select 客户姓名,品牌,数量,未还数量,租金,日期,押金,租借人员 from 饮水机租借表 where 客户编号=:客户编号", "日期",
         "日期,id"},
        {"select 客户姓名,品牌,数量,租金,日期,押金,租借人员 from 饮水机租借明细表 where 客户编号=:客户编号", "日期", "日期"},
        {"select 客户姓名,归还日期,租借日期,品牌,数量,押金,租借人员 from 饮水机归还明细表 where 客户编号=:客户编号",
         "归还日期", "归还日期"},
        {"select 客户编号,客户名称,产品名称,还剩数量 from 客户水卡总表 where 客户编号=:客户编号", "", "产品名称"},
        {"select 客户名称,商品名称,购买数量,应付货款,实付货款,时间 from 水卡销售明细 where 客户编号=:客户编号", "时间", "时间"},
        {"select 客户姓名,充值金额,操作员,操作时间 from 预付款流水帐 where 客户编号=:客户编号", "操作时间", "操作时间"},
        {"select 客户名称,产品名称,数量,金额,日期 from 签单还款明细表 where 客户编号=:客户编号", "日期", "日期"},
        {"select 客户名称,产品名称,数量,日期 from 签单还票明细表 where 客户编号=:客户编号", "日期", "日期"},
        {"select 客户姓名,兑换日期,兑换礼品,兑换积分,备注 from 积分兑换记录 where 客户编号=:客户编号", "兑换日期", "兑换日期"},
        {"select 日期,清洗台数,收取费用,送水员,提成 from 饮水机清洗记录表 where 客户编号=:客户编号", "日期", "日期"},
    };
    return sources[int(list)];
}

}  // namespace

Header header(QSqlDatabase db, qint64 customerId)
{
    Header h;
    // One statement: on a server each is a round trip, and the window opens with this header.
    Sql q(db,
          u"select c.id,c.客户姓名,c.联系电话,c.联系地址,c.订水总次数,c.订水总数量,c.最后订水时间,"
          "(select sum(未还数量) from 欠桶 where 客户编号=:id),"
          "(select sum(签单数) from 产品销售开票 where 客户编号=:id and 收款方式=:收款方式) "
          "from (select 1 as one) o left join 客户资料 c on c.id=:id"_s,
          {{u"id"_s, customerId}, {u"收款方式"_s, u"签单"_s}});
    const QList<QSqlRecord> found = q.all();
    if (found.isEmpty())
        return h;
    const QSqlRecord& r = found.first();
    // A null id means no customer: found stays false and the name fields stay empty.
    if (!r.value(0).isNull()) {
        h.found = true;
        h.name = r.value(1).toString();
        h.phone = r.value(2).toString();
        h.address = r.value(3).toString();
        h.orderCount = r.value(4).toLongLong();
        h.orderQuantity = Money::fromDb(r.value(5));
        h.lastOrder = r.value(6).toString();
    }
    // A sum over no rows is null, which becomes 0 here.
    h.owedBuckets = r.value(7).toLongLong();
    h.signedCount = Money::fromDb(r.value(8));
    return h;
}

QString tableOf(List list)
{
    const QString select = QString::fromUtf8(sourceOf(list).select);
    // The word after " from " up to the next space. Example: "... from 出租桶 where ..." gives 出租桶.
    const qsizetype from = select.indexOf(u" from "_s) + 6;
    return select.mid(from, select.indexOf(QLatin1Char(' '), from) - from);
}

QStringList columnsOf(List list)
{
    const QString select = QString::fromUtf8(sourceOf(list).select);
    const qsizetype from = select.indexOf(u" from "_s);
    QStringList out;
    // Skips "select " (7 characters) and splits at commas. An alias after " as " names the column:
    // "sum(数量) as 总数量" gives 总数量 and "产品名称 as 品牌" gives 品牌.
    for (const QString& item : select.mid(7, from - 7).split(QLatin1Char(','))) {
        const qsizetype as = item.indexOf(u" as "_s);
        out << (as < 0 ? item : item.mid(as + 4)).trimmed();
    }
    return out;
}

RowSet rows(QSqlDatabase db, qint64 customerId, List list, const Period& period)
{
    const Source& s = sourceOf(list);
    QString text = QString::fromUtf8(s.select);
    const QString dateColumn = QString::fromUtf8(s.dateColumn);
    // Lists without a date column, such as the balances, are never narrowed by a period.
    const bool narrowed = !period.all && !dateColumn.isEmpty();
    // Whole days, the last one included, whether the column holds a date or a date and time.
    const auto range = dates::dayRange(period.from, period.to);
    if (narrowed)
        text += u" and "_s + dateColumn + u">=:sj1 and "_s + dateColumn + u"<:sj2"_s;
    // The summary's select aggregates, so it is grouped by product and has no order of its own.
    if (list == List::OrderSummary)
        text += u" group by 产品名称 order by 产品名称"_s;
    else
        text += u" order by "_s + QString::fromUtf8(s.order);
    Sql q(db, text);
    q.bind(u"客户编号"_s, customerId);
    if (narrowed) {
        q.bind(u"sj1"_s, range.from);
        q.bind(u"sj2"_s, range.to);
    }
    return q.rowSet();
}

namespace {

struct PageStatement {
    QString text;
    bool narrowed = false;          // binds the period
    QList<QStringList> columns;     // each list's, in the lists' order
};

// Example with lists A (2 columns, ordered by 1) and B (3 columns, ordered by 2): shownWidth 5,
// orderWidth 3. A's branch is "0,a1,a2,null,null,null,o1,null,null" and B's is
// "1,null,null,b1,b2,b3,null,o1,o2". The statement ends with "order by 1,7,8,9".
PageStatement pageStatement(const QList<List>& lists, bool wholePeriod)
{
    const Period period{wholePeriod, {}, {}};
    // The lists side by side: a row holds its list's number, its values in that list's own
    // columns and the values its list is ordered by, every other list's columns empty; rows sort
    // by list and then each by its own order. A first branch that finds no row names every
    // column from its table, so that a server types each column by its own list and not by the
    // empty values of the lists before it.
    struct Part {
        QString from, where, groupBy;
        QStringList shown, typedShown, order, typedOrder;
    };
    QList<Part> parts;
    int shownWidth = 0, orderWidth = 0;
    bool narrowedAny = false;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const Source& s = sourceOf(lists.at(i));
        const QString select = QString::fromUtf8(s.select);
        const qsizetype fromAt = select.indexOf(u" from "_s);
        const QString alias = u"t%1."_s.arg(i);
        Part p;
        p.shown = select.mid(7, fromAt - 7).split(QLatin1Char(','));
        for (const QString& item : std::as_const(p.shown)) {
            QString e = item.trimmed();
            if (const qsizetype as = e.indexOf(u" as "_s); as >= 0)
                e = e.left(as);
            // The typed cells name the bare column, "sum(数量) as 总数量" giving t0.数量, so the empty
            // first branch takes its type from the table.
            if (e.startsWith(u"sum("_s))
                e = e.mid(4, e.size() - 5);
            p.typedShown << alias + e;
        }
        const bool summary = lists.at(i) == List::OrderSummary;
        p.order = (summary ? u"产品名称"_s : QString::fromUtf8(s.order)).split(QLatin1Char(','));
        for (const QString& o : std::as_const(p.order))
            p.typedOrder << alias + o;
        p.from = tableOf(lists.at(i)) + u" t%1"_s.arg(i);
        const QString dateColumn = QString::fromUtf8(s.dateColumn);
        const bool narrowed = !period.all && !dateColumn.isEmpty();
        narrowedAny = narrowedAny || narrowed;
        // Every branch keeps its own customer condition, so one binding of :客户编号 (and :sj1/:sj2
        // when narrowed) serves all of them.
        p.where = select.mid(fromAt) +
                  (narrowed ? u" and "_s + dateColumn + u">=:sj1 and "_s + dateColumn + u"<:sj2"_s : QString());
        p.groupBy = summary ? u" group by 产品名称"_s : QString();
        shownWidth += int(p.shown.size());
        orderWidth += int(p.order.size());
        parts << p;
    }
    const auto nulls = [](int n) { return QStringList(n, u"null"_s); };
    QStringList typedCells{u"-1"_s}, froms, branches, orderBy{u"1"_s};
    for (const Part& p : std::as_const(parts)) {
        typedCells << p.typedShown;
        froms << p.from;
    }
    for (const Part& p : std::as_const(parts))
        typedCells << p.typedOrder;
    int shownBefore = 0, orderBefore = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Part& p = parts.at(i);
        QStringList cells{QString::number(i)};
        cells << nulls(shownBefore) << p.shown << nulls(shownWidth - shownBefore - int(p.shown.size()));
        cells << nulls(orderBefore) << p.order << nulls(orderWidth - orderBefore - int(p.order.size()));
        branches << u"select "_s + cells.join(QLatin1Char(',')) + p.where + p.groupBy;
        shownBefore += int(p.shown.size());
        orderBefore += int(p.order.size());
    }
    for (int c = 0; c < orderWidth; ++c)
        orderBy << QString::number(2 + shownWidth + c);
    return {u"select "_s + typedCells.join(QLatin1Char(',')) + u" from "_s + froms.join(QLatin1Char(',')) +
                u" where 1=0 union all "_s + branches.join(u" union all "_s) + u" order by "_s +
                orderBy.join(QLatin1Char(',')),
            narrowedAny, {}};
}

}  // namespace

QList<RowSet> rows(QSqlDatabase db, qint64 customerId, const QList<List>& lists, const Period& period)
{
    // A page of one list reads through the plain statement, with no union.
    if (lists.size() == 1)
        return {rows(db, customerId, lists.first(), period)};
    // The statement of a page is the same at every read: built once.
    static QMutex built;
    static QHash<QString, PageStatement> statements;
    // The statement depends only on the list numbers and on whether a period applies, never on the
    // customer or the dates. Example: key "period,2,3,4".
    QString key = period.all ? u"all"_s : u"period"_s;
    for (List l : lists)
        key += QLatin1Char(',') + QString::number(int(l));
    PageStatement st;
    {
        // The cache is shared by every caller, so lookup and insertion happen under the lock, and
        // the entry is copied out before the lock is released.
        const QMutexLocker lock(&built);
        auto it = statements.find(key);
        if (it == statements.end()) {
            PageStatement made = pageStatement(lists, period.all);
            for (List l : lists)
                made.columns << columnsOf(l);
            it = statements.insert(key, made);
        }
        st = *it;
    }
    Sql q(db, st.text);
    q.bind(u"客户编号"_s, customerId);
    if (st.narrowed) {
        const auto range = dates::dayRange(period.from, period.to);
        q.bind(u"sj1"_s, range.from);
        q.bind(u"sj2"_s, range.to);
    }
    const RowSet all = q.rowSet();
    QList<RowSet> out;
    // Column 0 holds the list number, so the first list's columns start at 1. With lists of 2 and
    // 3 columns the second starts at 3.
    int first = 1;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        out << all.part(0, i, first, st.columns.at(i));
        first += int(st.columns.at(i).size());
    }
    return out;
}

const QList<QList<List>>& pages()
{
    // Each inner list is one page of the tracking window. Single-list pages take the plain path in
    // rows.
    static const QList<QList<List>> pages = {
        {List::Orders},
        {List::TicketPurchases, List::TicketBalances, List::TicketReturns},
        {List::Rentals, List::RentalLog, List::RentalReturns},
        {List::Loans, List::LoanLog, List::LoanReturns},
        {List::DispenserPurchases},
        {List::Placements, List::PlacementLog, List::DispenserReturns, List::Cleanings},
        {List::CardBalances, List::CardTopUps},
        {List::PrepaidLog, List::CreditMoney, List::CreditTickets, List::Points},
    };
    return pages;
}

QList<QPair<QString, Money>> quantityByMonth(QSqlDatabase db, qint64 customerId)
{
    // The first seven characters of an ISO date are its year and month, so quantities add up per
    // month in ascending order.
    const RowSet r = Sql(db,
                         u"select substr(购物日期,1,7) as 月份,sum(数量) as 总数量 from 产品销售开票 "
                           "where 客户编号=:客户编号 group by 1 order by 1"_s,
                         {{u"客户编号"_s, customerId}})
                         .rowSet();
    QList<QPair<QString, Money>> out;
    for (int i = 0; i < r.count(); ++i)
        out.append({r.value(i, 0).toString(), Money::fromDb(r.value(i, 1))});
    return out;
}

OrderTotals orderTotals(const RowSet& lines)
{
    OrderTotals t;
    const int quantity = lines.indexOf(u"数量"_s);
    const int tickets = lines.indexOf(u"实付票数"_s);
    const int interval = lines.indexOf(u"订水间隔天数"_s);
    double intervalSum = 0;
    int intervals = 0;
    for (int r = 0; r < lines.count(); ++r) {
        if (quantity >= 0)
            t.quantity += Money::fromDb(lines.value(r, quantity));
        if (tickets >= 0)
            t.tickets += Money::fromDb(lines.value(r, tickets));
        // Rows with no interval stay out of the average. Example: 3, null and 5 give 8/2 = 4.
        if (interval >= 0 && !lines.value(r, interval).isNull()) {
            intervalSum += lines.value(r, interval).toDouble();
            ++intervals;
        }
    }
    // The paid total uses paidOnce, so a paid amount repeated on each line of one order is counted
    // once.
    t.paid = paidOnce(lines);
    if (intervals > 0)
        t.averageInterval = intervalSum / intervals;
    return t;
}

QString averageText(const OrderTotals& totals)
{
    // No line with an interval gives empty text; otherwise two decimals, so 4 shows as "平均4.00天".
    if (!totals.averageInterval)
        return {};
    return u"平均"_s + QString::number(*totals.averageInterval, 'f', 2) + u"天"_s;
}

}  // namespace wd::customers::tracking
