/*
 * Reads signed-credit sales lines (rows of 产品销售开票 whose 收款方式 is kSigned) with their totals and
 * per-customer sums, and writes repayments against them. The query methods share byCustomer and
 * bindFilter, so the where text and the bound values always come from the same filter test. repay
 * runs repayRefusal, builds the per product and customer summary, and then works inside one
 * inTransaction call. There it re-reads each line's 签单数 and stops on any change, updates the
 * lines, adds ledger rows or pays in tickets, and inserts history rows. repayTicketSale follows
 * the same pattern for one 水票销售明细 row, and the two history readers share one query builder.
 */
#include "finance/signedcredit.h"

#include "books/books.h"
#include "books/counts.h"
#include "books/journal.h"
#include "books/tickets.h"
#include "customers/customersearch.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"

#include <map>

namespace wd::finance {

using namespace Qt::StringLiterals;

namespace {

// Thrown inside transactions when a re-read row is gone or no longer matches the values the window
// loaded.
const QString kChangedMeanwhile = u"数据已被其他操作员修改，请重新打开后再操作！！"_s;

// Where-clause fragment for the customer: an exact number when customerId is positive, otherwise a
// like match on the name with backslash as the escape character. A zero or negative id therefore
// falls back to the name.
QString byCustomer(const CreditFilter& f)
{
    return f.customerId > 0 ? u"客户编号=:客户编号"_s : u"客户姓名 like :客户姓名 escape '\\'"_s;
}

// Must be used on a query whose text came from byCustomer(f) for the same f. It binds 客户编号 or 客户姓名
// by the same customerId > 0 test, so the placeholders in the text and the bindings always agree.
void bindFilter(Sql& q, const CreditFilter& f)
{
    if (f.customerId > 0)
        q.bind(u"客户编号"_s, f.customerId);
    else
        q.bind(u"客户姓名"_s, customers::containsPattern(f.customerName.trimmed()));
    // Whole days: from the first to the end of the second.
    q.bind(u"sj1"_s, dates::isoDate(f.from)).bind(u"sj2"_s, dates::isoDate(f.to.addDays(1)));
    // Restricts results to lines still signed; repay gives fully repaid lines another 收款方式, so
    // they drop out of every query here.
    q.bind(u"收款方式"_s, QString::fromUtf8(kSigned));
}

// base must already have an open where clause, which history supplies with "where 1=1", so each
// optional condition can begin with "and". Only a null name leaves the name condition out.
QString datesAndName(const QString& base, const std::optional<std::pair<QDate, QDate>>& dates, const QString& name)
{
    QString text = base;
    if (dates)
        text += u" and 日期>=:sj1 and 日期<:sj2"_s;
    if (!name.isNull())
        text += u" and 客户名称=:客户名称"_s;
    // Rows come back ordered by date, then id, whether or not any filter is set.
    return text + u" order by 日期,id"_s;
}

// Binds exactly the parameters datesAndName added, using the same two tests, so the query text and
// its bindings stay in step.
RowSet history(QSqlDatabase db, const QString& table, const std::optional<std::pair<QDate, QDate>>& dates,
               const QString& name)
{
    // The table name is inserted with arg rather than bound, because placeholders cannot stand for
    // table names.
    Sql q(db, datesAndName(u"select * from %1 where 1=1 "_s.arg(table), dates, name));
    // The end date is moved one day later so that "<:sj2" covers the whole last day. For example,
    // the 1st to the 3rd gives 日期 >= the 1st and < the 4th.
    if (dates)
        q.bind(u"sj1"_s, dates::isoDate(dates->first)).bind(u"sj2"_s, dates::isoDate(dates->second.addDays(1)));
    if (!name.isNull())
        q.bind(u"客户名称"_s, name);
    return q.rowSet();
}

}  // namespace

// Column order matters to the forms: the id comes first, and the query form reads it back from the
// first cell of each ticked row.
RowSet SignedCreditService::signedLines(const CreditFilter& f) const
{
    Sql q(db_, u"select id,客户姓名,购物日期,产品名称,签单数,销售单价,配送工,签单人姓名,客户编号,应付货款,地址,手工编号,电话 "
               "from 产品销售开票 where %1 and 购物日期>=:sj1 and 购物日期<:sj2 and 收款方式=:收款方式 order by 购物日期,id"_s
                   .arg(byCustomer(f)));
    bindFilter(q, f);
    return q.rowSet();
}

// Sums the same rows that signedLines lists. An aggregate without group by returns one row even
// when nothing matches; its nulls read as 0 through toLongLong. The isEmpty check only guards a
// result with no rows at all.
CreditTotals SignedCreditService::totals(const CreditFilter& f) const
{
    Sql q(db_, u"select sum(签单数) as cc,sum(应付货款) as dd from 产品销售开票 where %1 and 购物日期>=:sj1 and 购物日期<:sj2 "
               "and 收款方式=:收款方式"_s.arg(byCustomer(f)));
    bindFilter(q, f);
    const QList<QSqlRecord> rows = q.all();
    CreditTotals t;
    if (!rows.isEmpty()) {
        t.buckets = rows.first().value(0).toLongLong();
        t.due = Money::fromDb(rows.first().value(1));
    }
    return t;
}

// This query has no customer-number condition, so filtering by number returns no rows. Filtering
// by name lists sales whose paid money differs from what is due.
RowSet SignedCreditService::ticketSalesOnCredit(const CreditFilter& f) const
{
    if (f.customerId > 0)
        return {};
    Sql q(db_, u"select * from 水票销售明细 where 客户名称 like :客户名称 escape '\\' and 时间>=:sj1 and 时间<:sj2 "
               "and 应付货款<>实付货款 order by 时间,id"_s,
          {{u"客户名称"_s, customers::containsPattern(f.customerName.trimmed())},
           {u"sj1"_s, dates::isoDate(f.from)},
           {u"sj2"_s, dates::isoDate(f.to.addDays(1))}});
    return q.rowSet();
}

// Ignores dates and covers every still-signed line. Grouping is by both number and name, so one
// customer number shown under two names gives two rows.
RowSet SignedCreditService::summaryByCustomer() const
{
    Sql q(db_, u"select 客户编号,客户姓名,sum(签单数) as 签单数,sum(应付货款) as 应付货款 from 产品销售开票 "
               "where 收款方式=:收款方式 group by 客户编号,客户姓名 order by 客户编号,客户姓名"_s,
          {{u"收款方式"_s, QString::fromUtf8(kSigned)}});
    return q.rowSet();
}

// Runs one query per id and keeps the order of ids. Ids that are missing or no longer signed are
// skipped, so the result can be shorter than ids. owed is 签单数 read as Money and divided by
// Money::kScale with integer division.
QList<SignedLine> SignedCreditService::linesFor(const QList<qint64>& ids) const
{
    QList<SignedLine> out;
    for (qint64 id : ids) {
        Sql q(db_, u"select id,产品名称,客户编号,客户姓名,签单数,销售单价 from 产品销售开票 where id=:id and 收款方式=:收款方式"_s,
              {{u"id"_s, id}, {u"收款方式"_s, QString::fromUtf8(kSigned)}});
        for (const QSqlRecord& r : q.all())
            out << SignedLine{r.value(0).toLongLong(), r.value(1).toString(), r.value(3).toString(), r.value(2).toLongLong(),
                              Money::fromDb(r.value(4)).units() / Money::kScale, Money::fromDb(r.value(5))};
    }
    return out;
}

// Merges lines that share a product and customer number into one row, in order of first
// appearance, found by a linear search. count adds each line's owed; in money mode, amount adds
// owed times unit price. For example, lines of 3 and 2 at 5.00 give count 5 and amount 25.00. In
// ticket mode, amount stays zero.
QList<RepaySummaryRow> SignedCreditService::summarize(const QList<SignedLine>& lines, RepayMode mode)
{
    QList<RepaySummaryRow> rows;
    for (const SignedLine& l : lines) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const RepaySummaryRow& r) {
            return r.product == l.product && r.customerId == l.customerId;
        });
        if (it == rows.end()) {
            rows << RepaySummaryRow{l.product, l.customerId, l.customerName, 0, Money()};
            it = rows.end() - 1;
        }
        it->count += l.owed;
        if (mode == RepayMode::Money)
            it->amount += Money::fromUnits(l.unitPrice.units() * l.owed);
    }
    return rows;
}

// Returns the first message that should stop a repayment, or an empty string. Count and amount are
// checked only for a single line, because several lines are always repaid in full. Tracking
// without numbers and an empty line list are refused in every case.
QString SignedCreditService::repayRefusal(const RepayInput& in) const
{
    if (in.tracking && in.ticketNumbers.isEmpty())
        return QString::fromUtf8(kTrackingEmpty);
    if (in.lines.isEmpty())
        return QString::fromUtf8(kDataIncomplete);
    if (in.lines.size() == 1) {
        const SignedLine& l = in.lines.first();
        const bool money = in.mode == RepayMode::Money;
        if (in.count.trimmed().isEmpty())
            return money ? u"请填写左下角的还款桶数"_s : u"请填写左下角的还票数量"_s;
        if (money && in.amount.trimmed().isEmpty())
            return u"请填写左下角的还款金额"_s;
        // The count must parse to a positive whole number no larger than the line's owed. For
        // example, with owed 4, typing 5 gives kAboveOwed and typing 0 goes to countRefusal.
        const auto n = books::parseCount(in.count);
        if (!n || *n == 0)
            return books::countRefusal(in.count, u"数量必须是大于0的整数！！"_s);
        if (*n > l.owed)
            return QString::fromUtf8(kAboveOwed);
        if (money) {
            // Unlike repayTicketSale, zero is accepted here, so buckets can be given back with an
            // amount of 0.
            const auto amount = Money::parse(in.amount.trimmed());
            if (!amount || *amount < Money())
                return u"金额必须是不小于0的数字！！"_s;
        }
    }
    return {};
}

Status SignedCreditService::repay(const RepayInput& in) const
{
    if (const QString m = repayRefusal(in); !m.isEmpty())
        return Status::failure(m);
    // repayRefusal has already passed at this point, so the dereferences of parseCount and
    // Money::parse below only run on single-line input that was just validated.
    const QList<RepaySummaryRow> summary = summarize(in.lines, in.mode);
    if (summary.isEmpty())
        return Status::failure(QString::fromUtf8(kDataIncomplete));
    const bool money = in.mode == RepayMode::Money;
    const bool single = in.lines.size() == 1;
    // count and amount apply only to a single line; with several lines, each line's own owed is
    // used instead.
    const qint64 count = single ? *books::parseCount(in.count) : 0;
    const Money amount = single && money ? *Money::parse(in.amount.trimmed()) : Money();
    const QDateTime now = Clock::instance().now();
    const QString today = dates::isoDate(now.date());
    const QString operatorName = Session::current().operatorName;
    const bool recycling = Session::current().business.ticketRecycling == u"是"_s;
    // The 收款方式 a line receives once it owes nothing; this value removes the line from every
    // kSigned query.
    const QString settled = QString::fromUtf8(money ? kSignedRepaid : kSignedReticketed);

    // Every write below runs inside the lambda given to inTransaction, after beginEvent records
    // the kind of repayment. Any Refusal thrown ends the lambda before its later writes.
    return inTransaction(db_, u"还款失败："_s, [&] {
        books::beginEvent(db_, money ? u"签单还款"_s : u"签单还票"_s, {},
                          money ? QString() : u"水票循环使用=%1"_s.arg(recycling ? u"是"_s : u"否"_s));
        // The tickets given must be sold and not used yet; checked for all before any is marked.
        if (!money && in.tracking) {
            // Ticket use is recorded against the first line's customer, with that customer's 联系地址.
            const SignedLine& first = in.lines.first();
            const QString address = sqlScalar(db_, u"select 联系地址 from 客户资料 where id=:id"_s, {{u"id"_s, first.customerId}}).toString();
            // A number is usable only if a 水票跟踪 row for it has no 消费时间; the refusal names the
            // first number that fails.
            for (const QString& number : in.ticketNumbers) {
                if (sqlScalar(db_, u"select count(*) from 水票跟踪 where 水票号码=:水票号码 and 消费时间 is null"_s,
                              {{u"水票号码"_s, number}})
                        .toLongLong()
                    == 0)
                    throw Refusal(u"水票编号："_s + number + u"存在问题"_s);
            }
            books::useNumberedTickets(db_, in.ticketNumbers, {now, first.customerName, address, {}, {}});
        }
        // Every line still owes what the window showed.
        for (const SignedLine& l : in.lines) {
            // Read the same way linesFor reads it, so this value and the window's owed compare
            // exactly.
            const qint64 owed = Money::fromDb(sqlScalar(db_, u"select 签单数 from 产品销售开票 where id=:id and 收款方式=:收款方式"_s,
                                                        {{u"id"_s, l.id}, {u"收款方式"_s, QString::fromUtf8(kSigned)}}))
                                    .units()
                                / Money::kScale;
            if (owed != l.owed)
                throw Refusal(kChangedMeanwhile);
            books::keepRow(db_, u"产品销售开票"_s, l.id);
        }
        // Every ledger row goes under kSignedRepaid, with this operator and the time taken before
        // the transaction began.
        const auto ledgerRow = [&](Money m) {
            books::MoneyRow row;
            row.name = QString::fromUtf8(kSignedRepaid);
            row.amount = m;
            row.handler = operatorName;
            row.time = now;
            books::addMoneyRow(db_, row);
        };
        // Writes one history row, to the money or the ticket table depending on the mode, dated
        // today; the amount is stored only in money mode.
        const auto detail = [&](const QString& product, qint64 customer, const QString& name, qint64 n, Money m) {
            if (money)
                sqlRun(db_, u"insert into 签单还款明细表 (产品名称,客户编号,客户名称,数量,日期,金额) "
                            "values (:产品名称,:客户编号,:客户名称,:数量,:日期,:金额)"_s,
                       {{u"产品名称"_s, product}, {u"客户编号"_s, customer}, {u"客户名称"_s, name},
                        {u"数量"_s, n}, {u"日期"_s, today}, {u"金额"_s, m}});
            else
                sqlRun(db_, u"insert into 签单还票明细表 (产品名称,客户编号,客户名称,数量,日期) "
                            "values (:产品名称,:客户编号,:客户名称,:数量,:日期)"_s,
                       {{u"产品名称"_s, product}, {u"客户编号"_s, customer}, {u"客户名称"_s, name},
                        {u"数量"_s, n}, {u"日期"_s, today}});
        };
        // For one line, exactly the typed count (and amount) is applied, which can leave 签单数 above
        // zero.
        if (single) {
            const SignedLine& l = in.lines.first();
            if (money) {
                ledgerRow(amount);
                sqlRun(db_, u"update 产品销售开票 set 签单数=签单数-:签单数,结算日期=:结算日期,"
                            "实付货款=coalesce(实付货款,0)+:付款 where id=:id"_s,
                       {{u"签单数"_s, count}, {u"结算日期"_s, today}, {u"付款"_s, amount}, {u"id"_s, l.id}});
            } else {
                sqlRun(db_, u"update 产品销售开票 set 实付票数=coalesce(实付票数,0)+:实付票数,签单数=签单数-:签单数,"
                            "结算日期=:结算日期 where id=:id"_s,
                       {{u"实付票数"_s, count}, {u"签单数"_s, count}, {u"结算日期"_s, today}, {u"id"_s, l.id}});
                books::payInTickets(db_, l.customerId, l.customerName, l.product, count, recycling);
            }
            detail(l.product, l.customerId, l.customerName, count, amount);
            // Runs after the decrement, so only a line brought down to 签单数=0 leaves kSigned. For
            // example, owed 5 with 3 given back leaves 2, and the line stays signed.
            sqlRun(db_, u"update 产品销售开票 set 收款方式=:收款方式 where id=:id and 签单数=0"_s,
                   {{u"收款方式"_s, settled}, {u"id"_s, l.id}});
            return;
        }
        // Each line settles what it still owes, on top of what earlier part-repayments paid (in
        // money or in tickets), so the line keeps exactly what was received for it.
        for (const SignedLine& l : in.lines) {
            if (money)
                sqlRun(db_, u"update 产品销售开票 set 实付货款=coalesce(实付货款,0)+:付款,签单数=0,收款方式=:收款方式,"
                            "结算日期=:结算日期 where id=:id"_s,
                       {{u"付款"_s, Money::fromUnits(l.unitPrice.units() * l.owed)}, {u"收款方式"_s, settled},
                        {u"结算日期"_s, today}, {u"id"_s, l.id}});
            else
                sqlRun(db_, u"update 产品销售开票 set 实付票数=coalesce(实付票数,0)+:实付票数,签单数=0,收款方式=:收款方式,"
                            "结算日期=:结算日期 where id=:id"_s,
                       {{u"实付票数"_s, l.owed}, {u"收款方式"_s, settled}, {u"结算日期"_s, today}, {u"id"_s, l.id}});
        }
        // Ledger rows, ticket pay-ins and history rows are written once per summary row, not per
        // line. Two lines with the same product and customer therefore make one entry carrying
        // their summed count and amount.
        for (const RepaySummaryRow& r : summary) {
            if (money)
                ledgerRow(r.amount);
            else
                books::payInTickets(db_, r.customerId, r.customerName, r.product, r.count, recycling);
            detail(r.product, r.customerId, r.customerName, r.count, r.amount);
        }
    });
}

// The amount must be positive here; comparing it with what is still due happens inside the
// transaction, on values read there.
Status SignedCreditService::repayTicketSale(qint64 saleId, const QString& typed) const
{
    const auto amount = Money::parse(typed.trimmed());
    if (!amount || *amount <= Money())
        return Status::failure(u"金额必须是大于0的数字！！"_s);
    const QDateTime now = Clock::instance().now();
    return inTransaction(db_, u"还款失败："_s, [&] {
        Sql q(db_, u"select 应付货款,实付货款 from 水票销售明细 where id=:id"_s, {{u"id"_s, saleId}});
        const QList<QSqlRecord> rows = q.all();
        if (rows.isEmpty())
            throw Refusal(kChangedMeanwhile);
        // Still due equals due minus paid. For example, due 100.00 and paid 30.00 leave 70.00, so
        // typing 80.00 is refused below.
        const Money due = Money::fromDb(rows.first().value(0)) - Money::fromDb(rows.first().value(1));
        // More than is still due would leave the sale owing a negative amount.
        if (*amount > due)
            throw Refusal(u"本次支付大于还应支付！！"_s);
        books::beginEvent(db_, u"水票销售签单还款"_s, QString::number(saleId));
        books::keepRow(db_, u"水票销售明细"_s, saleId);
        sqlRun(db_, u"update 水票销售明细 set 实付货款=coalesce(实付货款,0)+:本次支付 where id=:id"_s,
               {{u"本次支付"_s, *amount}, {u"id"_s, saleId}});
        books::MoneyRow row;
        row.name = u"水票销售签单还款"_s;
        row.amount = *amount;
        row.handler = Session::current().operatorName;
        // Here time holds only the date, whereas the ledger rows in repay carry the full date and
        // time.
        row.time = now.date();
        row.documentNumber = QString::number(saleId);
        books::addMoneyRow(db_, row);
    });
}

RowSet SignedCreditService::moneyRepayments(const std::optional<std::pair<QDate, QDate>>& dates, const QString& name) const
{
    return history(db_, u"签单还款明细表"_s, dates, name);
}

RowSet SignedCreditService::ticketRepayments(const std::optional<std::pair<QDate, QDate>>& dates, const QString& name) const
{
    return history(db_, u"签单还票明细表"_s, dates, name);
}

}  // namespace wd::finance
