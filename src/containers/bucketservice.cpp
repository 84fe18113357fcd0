/*
 * Implements the bucket services behind the bucket windows. Each write first checks the typed
 * text: required fields, whole counts and non-negative amounts. On a bad field it returns a Status
 * failure with a message before touching the database. Otherwise it does its book work inside
 * inTransaction, where a thrown Refusal becomes the failure and the transaction is rolled back.
 * Reads build SQL over the bucket tables and bind only the placeholders the final text holds.
 * Every time stamp comes from the shared Clock through now().
 */
#include "containers/bucketservice.h"

#include "books/buckets.h"
#include "books/counts.h"
#include "books/journal.h"
#include "customers/customersearch.h"
#include "data/clock.h"
#include "data/dates.h"
#include "orders/daynumbers.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace wd::containers {

namespace {

// A count as typed: a whole number of at least min and within the counts' limit, nothing otherwise.
std::optional<qint64> wholeCount(const QString& text, qint64 min = 1)
{
    // books::parseCount gives nothing for text it cannot read. min then sets the floor: "0" passes
    // with min 0, as take-back uses, but not with the default 1.
    const auto n = books::parseCount(text);
    if (!n || *n < min)
        return std::nullopt;
    return n;
}

// An amount as typed, not negative; empty counts as 0 where allowEmpty.
std::optional<Money> amount(const QString& text, bool allowEmpty = true)
{
    // With allowEmpty false, blank or spaces-only text gives nothing rather than 0.
    if (text.trimmed().isEmpty())
        return allowEmpty ? std::optional<Money>(Money()) : std::nullopt;
    const auto m = Money::parse(text);
    // A parsed negative such as "-5" is refused, so every amount handed to the books is zero or
    // more.
    if (!m || m->isNegative())
        return std::nullopt;
    return m;
}

books::BucketHolder storedHolder(QSqlDatabase db, qint64 customerId)
{
    // The customer is read inside the caller's transaction. An id of 0 is taken as the customer
    // being gone, and the thrown Refusal rolls back everything done so far.
    const books::BucketHolder h = books::bucketHolder(db, customerId);
    if (h.id == 0)
        throw Refusal(u"该客户资料已经不存在！！"_s);
    return h;
}

// Callers bind d.from with >= and d.to with <, so every date filter here is half-open at the end.
dates::DayRange range(const QDate& from, const QDate& to) { return dates::dayRange(from, to); }

RowSet rows(QSqlDatabase db, const QString& text, Params params = {})
{
    Sql q(db, text, params);
    return q.rowSet();
}

QDateTime now() { return Clock::instance().now(); }

}  // namespace

QStringList bucketKinds(QSqlDatabase db)
{
    // group by collapses products sharing a bucket name into one entry; blank and null names are
    // left out.
    return sqlColumn(db, u"select 空桶名称 from 产品列表 where coalesce(空桶名称,'')<>'' group by 空桶名称"_s);
}

QStringList waterBucketKinds(QSqlDatabase db)
{
    // Same list, limited to products whose 产品类型 is 桶装水.
    return sqlColumn(db, u"select 空桶名称 from 产品列表 where 产品类型=:产品类型 and coalesce(空桶名称,'')<>'' group by 空桶名称"_s,
                     {{u"产品类型"_s, u"桶装水"_s}});
}



QStringList suppliers(QSqlDatabase db) { return sqlColumn(db, u"select 供货商 from 供货商列表 order by 供货商"_s); }

// ---- Handing out ----

RowSet findCustomers(QSqlDatabase db, const QString& phone, const QString& name, const QString& region,
                     const QString& code)
{
    // "where 1=1" lets each filter be appended as " and ...". With every box blank, all customers
    // are listed in id order.
    QString text = u"select * from 客户资料 where 1=1"_s;
    QList<QPair<QString, QString>> values;
    for (const auto& [column, typed] : {QPair<QString, QString>{u"联系电话"_s, phone}, {u"客户地区"_s, region},
                                        {u"客户姓名"_s, name}, {u"手工编码"_s, code}}) {
        if (typed.trimmed().isEmpty())
            continue;
        // The column name doubles as the placeholder name, e.g. "联系电话 like :联系电话". Values are
        // bound only after the text is final, because Sql is built from the finished text.
        text += u" and %1 like :%1 escape '\\'"_s.arg(column);
        values.append({column, customers::containsPattern(typed.trimmed())});
    }
    Sql q(db, text + u" order by id"_s);
    for (const auto& [column, value] : values)
        q.bind(column, value);
    return q.rowSet();
}

// Checks run in a fixed order and the first failure's message is returned: blank warehouse, count
// and deposit, then the chosen customer, then the count and deposit values. A zero deposit lends
// the buckets from stock; any larger deposit rents them. E.g. 3 buckets with deposit "0" become a
// loan of 3; with "60" they become a rental of 3 holding 60.
Status handOut(QSqlDatabase db, const HandOutRequest& r, const QString& operatorName)
{
    if (r.warehouse.trimmed().isEmpty())
        return Status::failure(u"库房名称不能为空！！"_s);
    if (r.count.trimmed().isEmpty())
        return Status::failure(u"请输入租桶桶数"_s);
    if (r.deposit.trimmed().isEmpty())
        return Status::failure(u"请输入押金"_s);
    if (r.customerId == 0)
        return Status::failure(u"请在上方选择一个客户信息"_s);
    const auto count = wholeCount(r.count);
    if (!count)
        return Status::failure(books::countRefusal(r.count, u"桶数必须是正整数！！"_s));
    const auto deposit = amount(r.deposit, false);
    if (!deposit)
        return Status::failure(u"押金必须是不小于0的数字！！"_s);
    // The holder is read inside the transaction, so a customer deleted since the search is refused
    // and nothing is written.
    return inTransaction(db, u"租桶失败："_s, [&] {
        const books::BucketHolder h = storedHolder(db, r.customerId);
        if (deposit->isZero()) {
            books::Loan loan;
            loan.holder = h;
            loan.kind = r.kind;
            loan.count = *count;
            loan.time = now();
            loan.warehouse = r.warehouse;
            loan.operatorName = operatorName;
            loan.fromStock = true;
            books::lendBuckets(db, loan);
            return;
        }
        books::Rental rental;
        rental.holder = h;
        rental.kind = r.kind;
        rental.count = *count;
        rental.deposit = *deposit;
        rental.time = now();
        rental.warehouse = r.warehouse;
        rental.operatorName = operatorName;
        rental.source = books::RentalSource::HandOut;
        books::rentBuckets(db, rental);
    });
}

// ---- Taking back ----

RowSet findOpenRentals(QSqlDatabase db, const QString& phone, const QString& name, const QString& region,
                       const QString& code)
{
    // Unlike findCustomers, the phone, region and name filters are always present and always bound
    // from the trimmed text. Only rentals still owing buckets (未还数量<>0) are listed.
    QString text = u"select * from 出租桶 where 联系电话 like :联系电话 escape '\\' and 客户地区 like :客户地区 escape '\\' "
                   "and 客户姓名 like :客户姓名 escape '\\' and 未还数量<>0"_s;
    if (!code.trimmed().isEmpty())
        text += u" and 客户编号 in (select id from 客户资料 where 手工编码=:手工编码)"_s;
    Sql q(db, text + u" order by id"_s);
    q.bind(u"联系电话"_s, customers::containsPattern(phone.trimmed()))
        .bind(u"客户地区"_s, customers::containsPattern(region.trimmed()))
        .bind(u"客户姓名"_s, customers::containsPattern(name.trimmed()));
    // holds reports whether the placeholder is in the text. That way 手工编码 is bound only when the
    // code subquery was appended; it matches the code exactly, not as a contains pattern.
    if (q.holds(u"手工编码"_s))
        q.bind(u"手工编码"_s, code.trimmed());
    return q.rowSet();
}

RowSet customerRentals(QSqlDatabase db, qint64 customerId)
{
    return rows(db, u"select * from 出租桶 where 客户编号=:客户编号 order by id"_s, {{u"客户编号"_s, customerId}});
}

// Returns the first problem's message, or an empty string when the request is usable. Counts take
// min 0, so taking back 0 buckets is allowed. E.g. outstanding "5" and count "6" gives
// "回收桶数量大于租桶数量！！".
QString takeBackRefusal(const TakeBackRequest& r)
{
    if (r.outstanding.trimmed().isEmpty())
        return u"请重新选择租桶记录"_s;
    if (r.depositLeft.trimmed().isEmpty())
        return u"请填写还剩押金数"_s;
    const auto outstanding = wholeCount(r.outstanding, 0);
    const auto count = wholeCount(r.count, 0);
    // A bad outstanding value and a bad count both get a message built from r.count's text.
    if (!outstanding || !count)
        return books::countRefusal(r.count, u"回收桶数量错误！！"_s);
    if (*count > *outstanding)
        return u"回收桶数量大于租桶数量！！"_s;
    if (r.rentalId == 0 || !amount(r.returned))
        return u"您未选择借桶数据或者未填写返回押金的金额！！"_s;
    if (!amount(r.depositLeft))
        return u"还剩押金必须是不小于0的数字！！"_s;
    if (r.warehouse.trimmed().isEmpty())
        return u"库房名称不能为空！！"_s;
    if (!amount(r.rent))
        return u"收取租金必须是不小于0的数字！！"_s;
    return {};
}

Status takeBack(QSqlDatabase db, const TakeBackRequest& r, const QString& operatorName)
{
    // takeBack relies on this check: once it passes, each dereference below is on a filled
    // optional.
    const QString refusal = takeBackRefusal(r);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    books::TakeBack tb;
    tb.rentalId = r.rentalId;
    tb.count = *wholeCount(r.count, 0);
    tb.depositReturned = *amount(r.returned);
    tb.rent = *amount(r.rent);
    // The outstanding count and deposit left as the window showed them go to the books as
    // optionals. depositLeft is parsed with Money::parse directly, not through amount().
    tb.shownOutstanding = wholeCount(r.outstanding, 0);
    tb.depositLeft = Money::parse(r.depositLeft);
    tb.warehouse = r.warehouse;
    tb.operatorName = operatorName;
    tb.time = now();
    return inTransaction(db, u"租桶回收失败"_s, [&] { books::takeBackRental(db, tb); });
}

// ---- Ledgers ----

RowSet rentalHistory(QSqlDatabase db, const QDate& from, const QDate& to)
{
    // Lists every rental record in the range, settled or not, ordered by time.
    const auto d = range(from, to);
    return rows(db, u"select * from 出租桶明细 where 时间>=:时间1 and 时间<:时间2 order by 时间"_s,
                {{u"时间1"_s, d.from}, {u"时间2"_s, d.to}});
}

RowSet outstandingRentals(QSqlDatabase db, const QDate& from, const QDate& to)
{
    const auto d = range(from, to);
    // Same range, but only rentals still owing buckets.
    return rows(db, u"select * from 出租桶 where 时间>=:时间1 and 时间<:时间2 and 未还数量<>0 order by 时间"_s,
                {{u"时间1"_s, d.from}, {u"时间2"_s, d.to}});
}

RowSet takeBackHistory(QSqlDatabase db, const QDate& from, const QDate& to)
{
    const auto d = range(from, to);
    return rows(db, u"select * from 回收桶 where 回收桶时间>=:时间1 and 回收桶时间<:时间2 order by 回收桶时间"_s,
                {{u"时间1"_s, d.from}, {u"时间2"_s, d.to}});
}

Status undoRental(QSqlDatabase db, qint64 customerId, const QDateTime& time, const QString& operatorName, qint64 event)
{
    // The record's customer, time and event identify what to undo; now() is passed as the moment
    // of the undo.
    return inTransaction(db, u"删除失败："_s, [&] { books::undoRental(db, customerId, time, operatorName, now(), event); });
}

Status undoTakeBack(QSqlDatabase db, qint64 customerId, const QDateTime& time, const QString& operatorName, qint64 event)
{
    return inTransaction(db, u"删除失败："_s, [&] { books::undoTakeBack(db, customerId, time, operatorName, now(), event); });
}

// ---- Lent buckets ----

RowSet findLoans(QSqlDatabase db, const LoanFilter& f)
{
    // Only loans still owing buckets. Each ticked filter adds its own clause, and all of them can
    // combine.
    QString text = u"select * from 欠桶 where 未还数量<>0"_s;
    if (f.byTime)
        text += u" and 时间>=:sj1 and 时间<:sj2"_s;
    qint64 byCode = -1;
    if (f.byCode) {
        // A code nobody has finds no loans.
        text += u" and 客户编号=:客户编号"_s;
        // When several customers share a code, the lowest id is used.
        const QVariant id = sqlScalar(db, u"select id from 客户资料 where 手工编码=:手工编码 order by id limit 1"_s,
                                      {{u"手工编码"_s, f.code.trimmed()}});
        byCode = id.isValid() ? id.toLongLong() : -1;
    }
    if (f.byCustomer)
        text += u" and 客户编号=:客户编号2"_s;
    // Keeps only loans whose customer number no longer appears in 客户资料.
    if (f.deletedCustomers)
        text += u" and 客户编号 not in (select id from 客户资料)"_s;
    Sql q(db, text + u" order by 时间,id"_s);
    if (f.byTime) {
        const auto d = range(f.from, f.to);
        q.bind(u"sj1"_s, d.from).bind(u"sj2"_s, d.to);
    }
    if (f.byCode)
        q.bind(u"客户编号"_s, byCode);
    if (f.byCustomer)
        q.bind(u"客户编号2"_s, f.customerId);
    return q.rowSet();
}

RowSet loanSummary(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to)
{
    // Sums outstanding loans per customer and joins to 客户资料, so loans of deleted customers are
    // left out of the summary. %1 puts the optional time filter into the inner query only.
    const QString text = u"select a.id as ID,b.总未还数量,a.客户姓名,a.联系电话,a.联系地址 from 客户资料 a,"
                         "(select 客户编号,sum(未还数量) as 总未还数量 from 欠桶 where 未还数量<>0%1 group by 客户编号) b "
                         "where a.id=b.客户编号 order by a.id"_s.arg(byTime ? u" and 时间>=:sj1 and 时间<:sj2"_s : QString());
    Sql q(db, text);
    if (byTime) {
        const auto d = range(from, to);
        q.bind(u"sj1"_s, d.from).bind(u"sj2"_s, d.to);
    }
    return q.rowSet();
}

// Blank and "0" both ask for a count, and any count must be at least 1. The cap against the
// outstanding count applies only when that text parses. E.g. outstanding "4" with count "5" is
// refused; an unreadable outstanding skips the cap.
QString loanReturnRefusal(const LoanReturnRequest& r)
{
    if (r.loanId == 0)
        return u"请在上方表格点选一条借桶记录"_s;
    if (r.warehouse.trimmed().isEmpty())
        return u"请选择放入库房名称"_s;
    const QString typed = r.count.trimmed();
    if (typed.isEmpty() || typed == u"0"_s)
        return u"请填写本次还桶数量"_s;
    const auto count = wholeCount(typed);
    if (!count)
        return books::countRefusal(typed, u"本次还桶数量必须是正整数！！"_s);
    if (const auto owed = wholeCount(r.outstanding, 0); owed && *count > *owed)
        return u"本次还桶数量大于借桶数量！！"_s;
    return {};
}

Status returnLoan(QSqlDatabase db, const LoanReturnRequest& r, const QString& operatorName)
{
    const QString refusal = loanReturnRefusal(r);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    books::LoanReturn ret;
    ret.loanId = r.loanId;
    ret.count = *wholeCount(r.count);
    ret.day = r.day;
    ret.now = now();
    ret.warehouse = r.warehouse;
    ret.operatorName = operatorName;
    // The picked day and the real current time travel separately, so the return can be dated to
    // another day.
    return inTransaction(db, u"归还失败："_s, [&] { books::returnLoan(db, ret); });
}

Status convertLoan(QSqlDatabase db, qint64 loanId, const QString& deposit, const QString& operatorName)
{
    // The deposit is checked before the loan id. A deposit of "0" passes, but blank does not.
    if (deposit.trimmed().isEmpty())
        return Status::failure(u"请填写收取押金金额！！"_s);
    if (loanId == 0)
        return Status::failure(u"没有欠桶数据！！"_s);
    const auto amountTaken = amount(deposit, false);
    if (!amountTaken)
        return Status::failure(u"押金必须是不小于0的数字！！"_s);
    return inTransaction(db, u"出现错误！！"_s, [&] { books::convertLoan(db, loanId, *amountTaken, operatorName, now()); });
}

RowSet loanReturns(QSqlDatabase db, bool byTime, const QString& name)
{
    // A loan return ledger, with both filters optional.
    QString text = u"select * from 还桶 where 1=1"_s;
    if (byTime)
        text += u" and 时间>=:sj1 and 时间<:sj2"_s;
    if (!name.trimmed().isEmpty())
        text += u" and 客户姓名=:客户姓名"_s;
    Sql q(db, text + u" order by 时间"_s);
    if (byTime) {
        // The time filter always covers today from the Clock; no caller-chosen range is taken.
        const auto d = dates::dayRange(Clock::instance().today());
        q.bind(u"sj1"_s, d.from).bind(u"sj2"_s, d.to);
    }
    // The name filter is an exact match on 客户姓名, not a contains pattern.
    if (q.holds(u"客户姓名"_s))
        q.bind(u"客户姓名"_s, name.trimmed());
    return q.rowSet();
}

// ---- Sale and exchange ----

QString saleRefusal(const SaleRequest& r)
{
    if (r.warehouse.trimmed().isEmpty())
        return u"库房名称不能为空！！"_s;
    if (r.kind.trimmed().isEmpty())
        return u"空桶名称不能为空！！"_s;
    if (r.customerId == 0)
        return u"请先选择客户！！"_s;
    // Blank quantity, paid and price are refused explicitly, because amount() would otherwise read
    // a blank as 0.
    if (r.quantity.trimmed().isEmpty())
        return u"请填写购买数量！！"_s;
    if (r.amountPaid.trimmed().isEmpty())
        return u"请填写实付金额！！"_s;
    if (r.unitPrice.trimmed().isEmpty())
        return u"请填写单价！！"_s;
    if (!wholeCount(r.quantity))
        return books::countRefusal(r.quantity, u"购买数量必须是正整数！！"_s);
    if (!amount(r.unitPrice) || !amount(r.amountPaid) || !amount(r.amountDue))
        return u"单价和金额必须是不小于0的数字！！"_s;
    return {};
}

// One transaction rereads the customer and takes the day's document number. It reads the stock,
// issues the buckets, writes the sale row and adds a money row for the amount paid. orderNumber is
// filled only after the whole transaction succeeds.
Status sellBuckets(QSqlDatabase db, const SaleRequest& r, const QString& operatorName, QString* orderNumber)
{
    const QString refusal = saleRefusal(r);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    const qint64 quantity = *wholeCount(r.quantity);
    const Money paid = *amount(r.amountPaid);
    const Money price = *amount(r.unitPrice);
    QString number;
    const Status st = inTransaction(db, u"空桶销售失败："_s, [&] {
        Sql cq(db, u"select 客户姓名,客户地区,联系地址,联系电话,客户单位,客户类型,手工编码 from 客户资料 where id=:id"_s,
               {{u"id"_s, r.customerId}});
        const auto customer = cq.all();
        if (customer.isEmpty())
            throw Refusal(u"该客户资料已经不存在！！"_s);
        // The c.value indexes follow the select list: 0 name, 1 region, 2 address, 3 phone, 4
        // unit, 5 customer type, 6 hand code.
        const QSqlRecord& c = customer.first();
        const QDateTime at = now();
        number = orders::nextDayNumber(db, u"单据编号"_s, at.date(), u"销售空桶"_s);
        // Stock is read before issueBuckets, so 售前库存 is the stock before the sale. 售后库存 is
        // derived: 20 in stock with 3 sold gives 20 and 17.
        const qint64 before = books::bucketStock(db, r.kind, r.warehouse);
        books::BucketStockMove out;
        out.kind = r.kind;
        out.warehouse = r.warehouse;
        out.count = quantity;
        out.time = at;
        out.operatorName = operatorName;
        out.remark = u"空桶销售"_s;
        books::issueBuckets(db, out);
        const QString timeText = dates::isoDateTime(at);
        // The sale is written as already delivered and paid in cash. 应付货款 and 实付货款 are both the
        // paid amount, and 欠款 is 0.
        sqlRun(db,
               u"insert into 产品销售开票 (单据编号,购物日期,产品名称,数量,应付货款,配送工,客户编号,提成,欠款,区域,地址,电话,时间,收款方式,"
               "客户姓名,小区域,销售单价,已发数量,发货完毕,售前库存,售后库存,是否预约,发货备注,交款完毕,手工编号,操作员,单位,发货时间,"
               "销售类型,客户类型,库房名称,产品类型,实付货款,事件号) values (:djbh,:gwrq,:cpmc,:sl,:je,:psg,:kebh,:tc,:qk,:区域,:地址,:电话,"
               ":时间,:收款方式,:客户姓名,:小区域,:销售单价,:已发数量,:发货完毕,:售前库存,:售后库存,:是否预约,:发货备注,:交款完毕,"
               ":手工编号,:操作员,:单位,:发货时间,:销售类型,:客户类型,:库房名称,:产品类型,:实付货款,:事件号)"_s,
               {{u"djbh"_s, number},
                {u"gwrq"_s, dates::isoDate(at.date())},
                {u"cpmc"_s, r.kind},
                {u"sl"_s, quantity},
                {u"je"_s, paid},
                {u"psg"_s, QString()},
                {u"kebh"_s, r.customerId},
                {u"tc"_s, 0},
                {u"qk"_s, 0},
                {u"区域"_s, c.value(1).toString()},
                {u"地址"_s, c.value(2).toString()},
                {u"电话"_s, c.value(3).toString()},
                {u"时间"_s, timeText},
                {u"收款方式"_s, u"现金"_s},
                {u"客户姓名"_s, c.value(0).toString()},
                {u"小区域"_s, QString()},
                {u"销售单价"_s, price},
                {u"已发数量"_s, quantity},
                {u"发货完毕"_s, true},
                {u"售前库存"_s, before},
                {u"售后库存"_s, before - quantity},
                {u"是否预约"_s, false},
                {u"发货备注"_s, r.remark},
                {u"交款完毕"_s, true},
                {u"手工编号"_s, c.value(6).toString()},
                {u"操作员"_s, operatorName},
                {u"单位"_s, c.value(4).toString()},
                {u"发货时间"_s, timeText},
                {u"销售类型"_s, u"空桶销售"_s},
                {u"客户类型"_s, c.value(5).toString()},
                {u"库房名称"_s, r.warehouse},
                {u"产品类型"_s, u"空桶"_s},
                {u"实付货款"_s, paid},
                {u"事件号"_s, books::currentEvent(db)}});
        books::MoneyRow m;
        m.name = u"空桶销售"_s;
        m.amount = paid;
        m.handler = operatorName;
        m.time = at.date();
        m.documentNumber = number;
        books::addMoneyRow(db, m);
    });
    // On failure, or with a null pointer, the caller's string is left untouched.
    if (st && orderNumber)
        *orderNumber = number;
    return st;
}

QString exchangeRefusal(const ExchangeRequest& r)
{
    if (r.inWarehouse.trimmed().isEmpty() || r.outWarehouse.trimmed().isEmpty())
        return u"库房名称不能为空！！"_s;
    if (r.customerId == 0)
        return u"请先选择客户！！"_s;
    if (r.inKind.trimmed().isEmpty() || r.outKind.trimmed().isEmpty())
        return u"空桶名称不能为空！！"_s;
    if (!wholeCount(r.inCount))
        return books::countRefusal(r.inCount, u"对换数量必须是正整数！！"_s);
    if (!wholeCount(r.outCount))
        return books::countRefusal(r.outCount, u"对换数量必须是正整数！！"_s);
    if (!amount(r.deposit))
        return u"对换押金必须是不小于0的数字！！"_s;
    return {};
}

Status exchangeBuckets(QSqlDatabase db, const ExchangeRequest& r, const QString& operatorName)
{
    const QString refusal = exchangeRefusal(r);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    const qint64 inCount = *wholeCount(r.inCount);
    // One event time t is shared by the incoming stock and the outgoing rental, so both halves of
    // the exchange line up.
    return inTransaction(db, u"对换失败："_s, [&] {
        books::nameEvent(db, u"空桶兑换"_s);
        const books::BucketHolder h = storedHolder(db, r.customerId);
        const QDateTime t = books::newBucketEventTime(db, now());
        // A customer holding none of the incoming kind gives 0 (a null sum also reads as 0). The
        // buckets are then received without reducing any rental.
        const qint64 held = sqlScalar(db, u"select sum(未还数量) as cc from 出租桶 where 客户编号=:客户编号 and 产品名称=:产品名称"_s,
                                      {{u"客户编号"_s, r.customerId}, {u"产品名称"_s, r.inKind}})
                                .toLongLong();
        if (held != 0) {
            // Throwing here rolls back the event already named above.
            if (held < inCount)
                throw Refusal(u"对换数量大于客户手中剩余桶数量"_s);
            // Off the customer's rentals of that kind, oldest first; their deposits stay.
            Sql open(db, u"select id,未还数量 from 出租桶 where 客户编号=:客户编号 and 产品名称=:产品名称 and 未还数量>0 order by id"_s,
                     {{u"客户编号"_s, r.customerId}, {u"产品名称"_s, r.inKind}});
            qint64 left = inCount;
            for (const QSqlRecord& row : open.all()) {
                if (left <= 0)
                    break;
                // E.g. rentals owing 2 and 5 with 4 coming in: the first drops by 2 to 0, the
                // second by 2 to 3. Each reduction is also booked as -take against that rental.
                const qint64 take = qMin(left, row.value(1).toLongLong());
                sqlRun(db, u"update 出租桶 set 未还数量=未还数量-:n where id=:id"_s,
                       {{u"n"_s, take}, {u"id"_s, row.value(0).toLongLong()}});
                books::recordCount(db, books::Book::RentalOut, {r.customerId, r.inKind, {}, row.value(0).toLongLong()}, -take);
                left -= take;
            }
        }
        books::BucketStockMove in;
        in.kind = r.inKind;
        in.warehouse = r.inWarehouse;
        in.count = inCount;
        in.time = t;
        in.operatorName = operatorName;
        in.remark = u"空桶兑换进桶"_s;
        books::receiveBuckets(db, in);
        books::Rental rental;
        rental.holder = h;
        rental.kind = r.outKind;
        // The outgoing side is a new rental of outKind with its own count and deposit, so the in
        // and out counts may differ.
        rental.count = *wholeCount(r.outCount);
        rental.deposit = *amount(r.deposit);
        rental.time = t;
        rental.warehouse = r.outWarehouse;
        rental.operatorName = operatorName;
        rental.source = books::RentalSource::Exchange;
        books::rentBuckets(db, rental);
    });
}

RowSet openRentalsOf(QSqlDatabase db, qint64 customerId)
{
    // Only the customer's rentals still owing buckets, in id order.
    return rows(db, u"select * from 出租桶 where 客户编号=:客户编号 and 未还数量<>0 order by id"_s, {{u"客户编号"_s, customerId}});
}

// ---- Stock by hand ----

namespace {

// The lines with a bucket kind, their counts checked; a refusal names the first bad line.
std::optional<QList<QPair<QString, qint64>>> checkedLines(const QList<StockLine>& lines, QString* refusal)
{
    // Lines with a blank kind are skipped, but the refusal's line number counts them. E.g. a bad
    // count on the third row reads 第3行 even if row two is empty. If no line has a kind, the whole
    // move is refused.
    QList<QPair<QString, qint64>> out;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].kind.trimmed().isEmpty())
            continue;
        const auto n = wholeCount(lines[i].count);
        if (!n) {
            *refusal = books::countRefusal(lines[i].count, u"第%1行的数量必须是正整数！！"_s.arg(i + 1));
            return std::nullopt;
        }
        out.append({lines[i].kind.trimmed(), *n});
    }
    if (out.isEmpty()) {
        *refusal = u"请填写空桶名称和数量！！"_s;
        return std::nullopt;
    }
    return out;
}

}  // namespace

namespace {

// Every checked line moves the stock in one transaction; an issue to a supplier lowers what the
// station owes it.
Status moveByHand(QSqlDatabase db, bool issue, const QList<StockLine>& lines, const QString& warehouse,
                  const QString& remark, const QString& supplier, const QDate& day, const QString& operatorName)
{
    // The warehouse is checked before any line. All lines then move in one transaction, so a
    // failure on a later line undoes the earlier ones.
    if (warehouse.trimmed().isEmpty())
        return Status::failure(u"库房名称不能为空！！"_s);
    QString refusal;
    const auto checked = checkedLines(lines, &refusal);
    if (!checked)
        return Status::failure(refusal);
    return inTransaction(db, issue ? u"空桶出库失败："_s : u"空桶入库失败："_s, [&] {
        books::nameEvent(db, issue ? u"空桶出库"_s : u"空桶入库"_s);
        for (const auto& [kind, count] : *checked) {
            books::BucketStockMove m;
            m.kind = kind;
            m.warehouse = warehouse.trimmed();
            m.count = count;
            // The date comes from the form and the time of day from the Clock.
            m.time = QDateTime(day, now().time());
            m.operatorName = operatorName;
            m.remark = (issue ? u"空桶出库："_s : u"空桶入库："_s) + remark;
            if (!issue) {
                books::receiveBuckets(db, m);
                continue;
            }
            books::issueBuckets(db, m);
            // Only issues with a supplier named lower that supplier's 欠空桶, by each line's count.
            // coalesce counts a null as 0, so a supplier with none recorded goes to minus the
            // count.
            if (!supplier.trimmed().isEmpty())
                sqlRun(db, u"update 供货商列表 set 欠空桶=coalesce(欠空桶,0)-:本次出库 where 供货商=:供货商"_s,
                       {{u"本次出库"_s, count}, {u"供货商"_s, supplier.trimmed()}});
        }
    });
}

}  // namespace

Status issueByHand(QSqlDatabase db, const QList<StockLine>& lines, const QString& warehouse, const QString& remark,
                   const QString& supplier, const QDate& day, const QString& operatorName)
{
    return moveByHand(db, true, lines, warehouse, remark, supplier, day, operatorName);
}

Status receiveByHand(QSqlDatabase db, const QList<StockLine>& lines, const QString& warehouse, const QString& remark,
                     const QDate& day, const QString& operatorName)
{
    // Receiving passes no supplier, so no supplier balance changes.
    return moveByHand(db, false, lines, warehouse, remark, {}, day, operatorName);
}

RowSet bucketStockRows(QSqlDatabase db)
{
    // The whole bucket stock, grouped for reading by warehouse and then by kind.
    return rows(db, u"select 库房名称,产品名称,数量 from 空桶库存表 order by 库房名称,产品名称"_s);
}

RowSet intakeRows(QSqlDatabase db, const QDate& from, const QDate& to, const QString& kindContains)
{
    const auto d = range(from, to);
    QString text = u"select * from 空桶入库明细表 where 时间>=:sj1 and 时间<:sj2"_s;
    // The time range always applies; the kind filter is a contains match added only when text is
    // typed.
    if (!kindContains.trimmed().isEmpty())
        text += u" and 产品名称 like :产品名称 escape '\\'"_s;
    Sql q(db, text + u" order by 时间"_s);
    q.bind(u"sj1"_s, d.from).bind(u"sj2"_s, d.to);
    if (q.holds(u"产品名称"_s))
        q.bind(u"产品名称"_s, customers::containsPattern(kindContains.trimmed()));
    return q.rowSet();
}

RowSet issueRows(QSqlDatabase db, const QDate& from, const QDate& to)
{
    const auto d = range(from, to);
    return rows(db, u"select * from 空桶出库明细表 where 时间>=:sj1 and 时间<:sj2 order by 时间"_s,
                {{u"sj1"_s, d.from}, {u"sj2"_s, d.to}});
}

CustomerBuckets customerBuckets(QSqlDatabase db, qint64 customerId)
{
    const books::BucketsOut out = books::bucketsOut(db, customerId);
    // The deposit is handed out as text with two decimals.
    return {out.rented, out.deposit.toString(2), out.owed};
}

}  // namespace wd::containers
