/*
 * Turns a board filter into SQL conditions on 产品销售开票 and reads the order lines, their footer sums
 * and today's figures. conditionFor builds one Condition (where text, order text, named binds) per
 * load kind. load runs it twice: once for the rows and once for the sums. computeFigures asks
 * every statement in asks as the columns of one row, and falls back to asking them one by one.
 * refresh uses those two on a file database; on PostgreSQL it joins sums, figures and lines into
 * one statement and parses the order text back out of the Condition. The static tables are built
 * on first use and are indexed by enum position, so their order must follow the enums.
 */
#include "shell/boardservice.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "ui/captions.h"

#include <QPair>

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

using Binds = QList<QPair<QString, QVariant>>;

// where and order are kept apart because the sums statements take only where, and refresh rewrites
// the order terms onto its joined alias.
struct Condition {
    QString where;  // " where ..." without the order
    QString order;  // " order by ..."
    Binds binds;
};

// It is called after every kind's own conditions, so all four load kinds honour the worker filter.
void addWorker(Condition& c, const BoardFilter& f)
{
    // The worker's name is bound, never pasted into the statement.
    if (f.workerOn) {
        c.where += u" and 配送工=:配送工"_s;
        c.binds.append({u"配送工"_s, f.worker});
    }
}

void addOrder(Condition& c, const BoardFilter& f)
{
    // id is always the last key, so lines with equal region and sub-region keep a fixed order;
    // refresh splits this text on commas, so each term must stay a bare column name.
    c.order = f.order == BoardOrder::ByRegion ? u" order by 区域,小区域,id"_s : u" order by id"_s;
}

Condition conditionFor(BoardLoad kind, const BoardFilter& f, const QDate& today)
{
    Condition c;
    // One ISO text for today, shared by every date equality below.
    const QString day = dates::isoDate(today);
    switch (kind) {
    case BoardLoad::Refresh:
    case BoardLoad::Unshipped:
    case BoardLoad::Unpaid:
        // A comparison with null is never true in SQL, so lines whose 单据编号 is null drop out along
        // with those bound to the empty text.
        c.where = u" where 购物日期=:rq and 单据编号<>:单据编号"_s;
        c.binds.append({u"rq"_s, day});
        c.binds.append({u"单据编号"_s, QString(u""_s)});
        // Unshipped and Unpaid each add exactly one flag under the same name wb, so the name is
        // never bound twice.
        if (kind == BoardLoad::Unshipped) {
            c.where += u" and 发货完毕=:wb"_s;
            c.binds.append({u"wb"_s, 0});
        } else if (kind == BoardLoad::Unpaid) {
            c.where += u" and 交款完毕=:wb"_s;
            c.binds.append({u"wb"_s, 0});
        }
        break;
    case BoardLoad::Query: {
        // 1=1 lets every later condition start with " and", whichever of them are present.
        c.where = u" where 1=1"_s;
        if (f.today) {
            c.where += u" and 购物日期=:rq"_s;
            c.binds.append({u"rq"_s, day});
        } else {
            // Whole days, the day after the last one excluded.
            c.where += u" and 购物日期>=:rq1 and 购物日期<:rq2"_s;
            c.binds.append({u"rq1"_s, dates::isoDate(f.from)});
            // A period from day 1 to day 3 binds rq1 to day 1 and rq2 to day 4, so lines on day 3
            // are included and day 4 is not.
            c.binds.append({u"rq2"_s, dates::isoDate(f.to.addDays(1))});
        }
        c.where += u" and 单据编号<>:单据编号"_s;
        c.binds.append({u"单据编号"_s, QString(u""_s)});
        if (!f.allRegions) {
            c.where += u" and 区域=:区域"_s;
            c.binds.append({u"区域"_s, f.region});
        }
        // This is independent of allRegions: a sub-region filters even when all regions are
        // chosen, and "" adds nothing.
        if (!f.subRegion.isEmpty()) {
            c.where += u" and 小区域=:小区域"_s;
            c.binds.append({u"小区域"_s, f.subRegion});
        }
        // UnshippedUnpaid binds wb1=0, wb2=0; PaidUnshipped binds 1, 0; ShippedUnpaid binds 0, 1;
        // ShippedPaid binds 1, 1.
        if (f.state != LogisticState::All) {
            const bool paid = f.state == LogisticState::PaidUnshipped || f.state == LogisticState::ShippedPaid;
            const bool shipped = f.state == LogisticState::ShippedUnpaid || f.state == LogisticState::ShippedPaid;
            c.where += u" and 交款完毕=:wb1 and 发货完毕=:wb2"_s;
            c.binds.append({u"wb1"_s, paid ? 1 : 0});
            c.binds.append({u"wb2"_s, shipped ? 1 : 0});
        }
        break;
    }
    }
    // Worker and order come after the switch, so they apply to every kind, including Refresh.
    addWorker(c, f);
    addOrder(c, f);
    return c;
}

// Binds are applied by name, so their order in the list does not matter.
void bindAll(Sql& q, const Binds& binds)
{
    for (const auto& b : binds)
        q.bind(b.first, b.second);
}

// A half-open day for the ledgers whose time columns hold a date and a time.
struct Day {
    QString from, to;
};

}  // namespace

const QList<BoardColumn>& boardColumns()
{
    // The lambda runs once, on the first call; later calls return the same list.
    static const QList<BoardColumn> columns = [] {
        struct Row {
            const char* field;
            const char* title;
            bool sum;
            bool numeric;
        };
        static const Row rows[] = {
            {"时间", "订水时间", false, false},   {"手工编号", "", false, false},   {"客户姓名", "", false, false},
            {"产品名称", "", false, false},       {"收款方式", "", false, false},   {"数量", "订水数", true, true},
            {"已发数量", "已发数", true, true},   {"回桶数量", "回桶数", true, true}, {"租桶数", "", true, true},
            {"借桶数", "", true, true},           {"配送工", "", false, false},     {"电话", "", false, false},
            {"地址", "", false, false},           {"销售单价", "单价", false, true}, {"区域", "", false, false},
            {"应付货款", "", true, true},         {"实付票数", "", true, true},     {"小区域", "", false, false},
            {"提成", "", false, true},            {"签单数", "", true, true},       {"签单人姓名", "", false, false},
            {"单据编号", "", false, false},       {"剩余水票", "", false, true},    {"操作员", "", false, false},
        };
        QList<BoardColumn> out;
        for (const Row& r : rows) {
            const QString field = QString::fromUtf8(r.field);
            // An empty title falls back to the field: {"手工编号", ""} shows 手工编号, while {"数量", "订水数"}
            // shows 订水数.
            const QString title = *r.title ? QString::fromUtf8(r.title) : field;
            out.append({field, title, r.sum, r.numeric});
        }
        return out;
    }();
    return columns;
}

const QList<int>& specialModeHiddenColumns()
{
    // These are positions in boardColumns, namely 数量, 电话, 应付货款, 实付票数 and 小区域; reordering the
    // column table shifts which columns are hidden.
    static const QList<int> hidden{5, 11, 15, 16, 17};
    return hidden;
}

const QStringList& logisticStateTexts()
{
    // The texts are listed in LogisticState order, so a combo index equals the enum value.
    static const QStringList texts{u"全    部"_s, u"未发货并且未交款"_s, u"未发货已收款"_s, u"已发货未收款"_s,
                                   u"已发货已收款"_s};
    return texts;
}

namespace {

LineState stateOf(const QVariant& kind, const QVariant& paidFlag, const QVariant& shippedFlag, const QVariant& receipt)
{
    // The shipped flag goes first here although it is the third parameter of stateOf; a nonzero
    // integer counts as done.
    return orders::lineState(shippedFlag.toInt() != 0, paidFlag.toInt() != 0, kind.toString(), receipt.toString());
}

}  // namespace

LineState lineState(const QSqlRecord& line)
{
    // A column missing from the record gives an invalid QVariant, which reads as flag 0 and empty
    // text.
    return stateOf(line.value(u"收款方式"_s), line.value(u"交款完毕"_s), line.value(u"发货完毕"_s),
                   line.value(u"回单登记"_s));
}

QList<LineState> lineStates(const RowSet& lines)
{
    // Column positions are resolved once for all rows; a negative index makes the lambda return an
    // empty QVariant for every row.
    const int kind = lines.indexOf(u"收款方式"_s);
    const int paid = lines.indexOf(u"交款完毕"_s);
    const int shipped = lines.indexOf(u"发货完毕"_s);
    const int receipt = lines.indexOf(u"回单登记"_s);
    auto at = [&lines](int row, int column) { return column < 0 ? QVariant() : lines.value(row, column); };
    QList<LineState> out;
    out.reserve(lines.count());
    for (int r = 0; r < lines.count(); ++r)
        out << stateOf(at(r, kind), at(r, paid), at(r, shipped), at(r, receipt));
    return out;
}

const QList<FigureInfo>& figureInfos()
{
    // text indexes this list by int(Figure), so there must be exactly one entry per Figure, in
    // enum order.
    static const QList<FigureInfo> infos = {
        {Figure::Ordered, u"今日订水："_s, u"  桶"_s, false, {}},
        {Figure::Shipped, u"今日送水："_s, u"  桶"_s, false, {}},
        {Figure::Unshipped, u"未送桶数："_s, u"  桶"_s, false, {}},
        {Figure::Cash, u"送水收款："_s, u" 元"_s, true, captions::kOrderQuery},
        {Figure::Tickets, u"送水收票："_s, u"  张"_s, false, {}},
        {Figure::Signed, u"送水签单："_s, u"  桶"_s, false, {}},
        {Figure::Free, u"免费桶数："_s, u"  桶"_s, false, {}},
        {Figure::Rented, u"今日租桶："_s, u"  桶"_s, false, captions::kRentalRecords},
        {Figure::RentalReturns, u"租桶回收："_s, u"  桶"_s, false, captions::kRentalReturnRecords},
        {Figure::Lent, u"今日借桶："_s, u"  桶"_s, false, captions::kLoanRecords},
        {Figure::LentReturns, u"借桶归还："_s, u"  桶"_s, false, captions::kLoanReturnRecords},
        {Figure::TicketsSold, u"水票销售："_s, u"  张"_s, false, captions::kTicketSaleRecords},
        {Figure::TicketMoney, QString(), u"  元"_s, false, {}},
        {Figure::TicketsGiven, u"水票赠送："_s, u"  张"_s, false, {}},
        {Figure::TicketsReturned, u"退 水 票："_s, u"  张"_s, false, captions::kTicketReturnRecords},
        {Figure::CreditTickets, u"今日还票："_s, u"  张"_s, false, captions::kCreditTicketRepayments},
        {Figure::CreditMoney, u"今日还款："_s, u"  元"_s, false, captions::kCreditMoneyRepayments},
    };
    return infos;
}

QString TodayFigures::text(Figure f) const
{
    const FigureInfo& info = figureInfos().at(int(f));
    const Money v = value(f);
    // The unit carries its own leading spaces, so nothing is inserted between the number and the
    // unit.
    return (info.money ? v.toString(2) : v.toString(0)) + info.unit;
}

BoardLines BoardService::load(BoardLoad kind, const BoardFilter& filter, const QDate& today) const
{
    // The same Condition feeds both statements, so the footer sums cover exactly the rows shown.
    const Condition c = conditionFor(kind, filter, today);
    BoardLines out;
    {
        Sql q(db_, u"select * from 产品销售开票"_s + c.where + c.order);
        bindAll(q, c.binds);
        out.rows = q.rowSet();
    }
    // The footer sums come from the same conditions, not from walking the rows.
    QStringList sums;
    // sums and fields grow together, so column i of the sums row belongs to fields[i]; for
    // example, 数量 is first and lands at column 0.
    QStringList fields;
    for (const BoardColumn& col : boardColumns())
        if (col.sum) {
            sums << u"sum("_s + col.field + u")"_s;
            fields << col.field;
        }
    // There is no order text here, because the aggregate gives one row.
    Sql q(db_, u"select "_s + sums.join(QLatin1Char(',')) + u" from 产品销售开票"_s + c.where);
    bindAll(q, c.binds);
    const RowSet row = q.rowSet();
    for (int i = 0; i < fields.size(); ++i)
        out.sums.insert(fields.at(i), row.isEmpty() ? Money() : Money::fromDb(row.value(0, i)));
    return out;
}

namespace {

// Position in asks equals the column position in the combined row and in refresh's figures block.
struct Ask {
    Figure figure;
    const char* text;
};

// Each figure's statement, in the board's order; the parameter names are unique across them,
// so that they can also be asked together.
const Ask asks[] = {
    {Figure::Ordered, "select sum(数量) from 产品销售开票 where 购物日期=:rq and 产品类型=:产品类型"},
    {Figure::Shipped, "select sum(已发数量) from 产品销售开票 where 购物日期=:rq and 产品类型=:产品类型"},
    {Figure::Unshipped, "select (sum(数量)-sum(已发数量)) from 产品销售开票 where 购物日期=:rq and 产品类型=:产品类型"},
    // Cash collection writes the order's whole amount into each of its lines: count each order once.
    {Figure::Cash, "select sum(实付货款) from (select 单据编号,实付货款 from 产品销售开票 where 结算日期=:rq and "
                   "收款方式=:现金 and 交款完毕=:交款完毕 group by 单据编号,实付货款) a"},
    {Figure::Tickets, "select sum(实付票数) from 产品销售开票 where 结算日期=:rq and 收款方式=:水票"},
    {Figure::Signed, "select sum(签单数) from 产品销售开票 where 签单日期=:rq"},
    {Figure::Free, "select sum(数量) from 产品销售开票 where 购物日期=:rq and 销售单价=0"},
    // Ledgers whose time column holds a date and time: from today to tomorrow, tomorrow excluded.
    {Figure::Rented, "select sum(桶数) from 出租桶明细 where 时间>=:sj1 and 时间<:sj2"},
    {Figure::RentalReturns, "select sum(桶数) from 回收桶 where 回收桶时间>=:sj1 and 回收桶时间<:sj2"},
    {Figure::Lent, "select sum(桶数) from 欠桶明细表 where 时间>=:sj1 and 时间<:sj2"},
    {Figure::LentReturns, "select sum(桶数) from 还桶 where 时间>=:sj1 and 时间<:sj2"},
    {Figure::TicketsSold, "select sum(购买数量) from 水票销售明细 where 时间>=:sj1 and 时间<:sj2"},
    {Figure::TicketMoney, "select sum(实付货款) from 水票销售明细 where 时间>=:sj1 and 时间<:sj2"},
    {Figure::TicketsGiven, "select sum(赠送水票数量) from 水票销售明细 where 时间>=:sj1 and 时间<:sj2"},
    // These ledgers keep the day; a range also finds rows written with a time of day.
    {Figure::TicketsReturned, "select sum(回收数量) from 水票回收表 where 日期>=:sj1 and 日期<:sj2"},
    {Figure::CreditTickets, "select sum(数量) from 签单还票明细表 where 日期>=:sj1 and 日期<:sj2"},
    {Figure::CreditMoney, "select sum(金额) from 签单还款明细表 where 日期>=:sj1 and 日期<:sj2"},
};

// The values of the figures' parameters, for today.
void bindFigures(Sql& q, const QDate& today)
{
    // sj1 and sj2 are today's half-open bounds for the ledgers that hold a time.
    const dates::DayRange day = dates::dayRange(today);
    // Only parameters the statement names are bound, so this one list serves a single ask, the
    // combined row, and refresh's joined statement.
    for (const Param& p : {Param(u"rq"_s, dates::isoDate(today)), Param(u"产品类型"_s, u"桶装水"_s), Param(u"现金"_s, u"现金"_s),
                           Param(u"水票"_s, u"水票"_s), Param(u"交款完毕"_s, true), Param(u"sj1"_s, day.from),
                           Param(u"sj2"_s, day.to)})
        if (q.holds(p.name))
            q.bind(p.name, p.value);
}

// The figures asked together, as the columns of one row.
const QString& figureColumns()
{
    // Each statement is wrapped in parentheses as a scalar subquery, giving "(s1), (s2), ..." and
    // one column per ask.
    static const QString columns = [] {
        QStringList parts;
        for (const Ask& a : asks)
            parts << u"("_s + QString::fromUtf8(a.text) + u")"_s;
        return parts.join(u", "_s);
    }();
    return columns;
}

}  // namespace

void BoardService::computeFigures(const QDate& today, TodayFigures& figures) const
{
    // One round trip for them all (a desk on a server pays one per statement); when that fails,
    // they are asked one by one, so that the figures before the failing one still show.
    {
        Sql q(db_, u"select "_s + figureColumns());
        bindFigures(q, today);
        RowSet row;
        // The error is swallowed; an empty row sends control to the one-by-one loop below.
        try {
            row = q.rowSet();
        } catch (const SqlError&) {
        }
        if (!row.isEmpty()) {
            for (int i = 0; i < int(std::size(asks)); ++i)
                figures.values[size_t(asks[i].figure)] = Money::fromDb(row.value(0, i));
            return;
        }
    }
    // Each value is stored before the next statement runs, so a throw leaves the earlier figures
    // already updated.
    for (const Ask& a : asks) {
        Sql q(db_, QString::fromUtf8(a.text));
        bindFigures(q, today);
        figures.values[size_t(a.figure)] = Money::fromDb(q.scalar());
    }
}

BoardService::Refreshed BoardService::refresh(const BoardFilter& panel) const
{
    // The same day feeds the line conditions and the figures, so both describe one date.
    const QDate today = Clock::instance().today();
    Refreshed r;
    if (!isPostgres(db_)) {
        // On the file a statement costs no trip, and three plain ones read fewer pages than one
        // joined.
        r.lines = load(BoardLoad::Refresh, panel, today);
        computeFigures(today, r.figures);
        return r;
    }
    // On a server, one statement for the lines, their sums and today's figures (a round trip
    // per statement at every tick): a row of sums and figures, joined to each line, or to
    // nothing on a day without lines. Should it fail, each part is read by itself.
    const Condition c = conditionFor(BoardLoad::Refresh, panel, today);
    QStringList sums, fields;
    for (const BoardColumn& col : boardColumns())
        if (col.sum) {
            sums << u"sum("_s + col.field + u")"_s;
            fields << col.field;
        }
    // The lines' order, on the joined lines' columns.
    QStringList terms = c.order.mid(c.order.indexOf(u"by "_s) + 3).split(QLatin1Char(','));
    for (QString& t : terms)
        t.prepend(u"l."_s);
    const QString order = u" order by "_s + terms.join(QLatin1Char(','));
    // s and f each yield one row; the left join on 1=1 repeats that row once per line, or keeps it
    // once with null line columns when there are no lines, which column 0 then marks as 0.
    Sql q(db_, u"select case when l.id is null then 0 else 1 end,s.*,f.*,l.* from (select "_s + sums.join(QLatin1Char(',')) +
                   u" from 产品销售开票"_s + c.where + u") s cross join (select "_s + figureColumns() +
                   u") f left join (select * from 产品销售开票"_s + c.where + u") l on 1=1"_s + order);
    bindAll(q, c.binds);
    // rq appears in both bind sets and gets the same ISO date from each.
    bindFigures(q, today);
    RowSet all;
    try {
        all = q.rowSet();
    } catch (const SqlError&) {
        r.lines = load(BoardLoad::Refresh, panel, today);
        computeFigures(today, r.figures);
        return r;
    }
    // With the 8 summed columns and 17 asks, the sums start at 1, the figures at 9 and the line
    // columns at 26.
    const int figuresAt = 1 + int(fields.size());
    const int linesAt = figuresAt + int(std::size(asks));
    for (int i = 0; i < fields.size(); ++i)
        r.lines.sums.insert(fields.at(i), all.count() > 0 ? Money::fromDb(all.value(0, 1 + i)) : Money());
    for (int i = 0; i < int(std::size(asks)); ++i)
        r.figures.values[size_t(asks[i].figure)] = all.count() > 0 ? Money::fromDb(all.value(0, figuresAt + i)) : Money();
    // Only the columns from linesAt on become the rows, under their own names, so the grid sees
    // the same columns that load returns.
    r.lines.rows = all.part(0, 1, linesAt, all.columnNames().mid(linesAt));
    return r;
}

bool BoardService::colourDisplay() const
{
    // Only the first row's value is read.
    return sqlScalar(db_, u"select 需要颜色 from 颜色显示"_s).toInt() != 0;
}

void BoardService::setColourDisplay(bool on) const
{
    // The update has no where clause, so every row of 颜色显示 is set.
    sqlRun(db_, u"update 颜色显示 set 需要颜色=:需要颜色"_s, {{u"需要颜色"_s, on}});
}

QStringList BoardService::regions() const { return regionNames(db_); }

// The leading "" lets the panel choose no sub-region, which conditionFor treats as no condition.
QStringList BoardService::subRegions(const QString& region) const { return QStringList{QString()} + subRegionNames(db_, region); }

QStringList BoardService::workers() const { return workerNames(db_); }

}  // namespace wd::shell
