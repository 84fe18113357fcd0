/*
 * Turns typed receipt and issue documents into stock, detail and money rows. Each save first
 * parses every line into a ParsedLine and refuses the document on the first bad number. Only then
 * does it open one transaction. Inside it, the document number is drawn from the day's counter,
 * each line moves the warehouse stock and gets a detail row, and one money row is written; a
 * Refusal thrown there stops the save. Deleting a receipt reverses its stock and removes its
 * expense and detail rows. The remaining functions build the list, summary and stock-view queries
 * and the printed HTML.
 */
#include "stock/stockinout.h"

#include "books/journal.h"
#include "books/counts.h"
#include "books/buckets.h"
#include "books/stock.h"
#include "data/clock.h"
#include "data/dates.h"

#include <QHash>
#include <QMap>

namespace wd::stockinout {

namespace {

// A number as typed: empty counts as 0 where allowed, anything unreadable is refused.
std::optional<Money> parseOrZero(const QString& text)
{
    // Whitespace-only text also counts as empty, so a blank field becomes 0 instead of a parse
    // failure.
    if (text.trimmed().isEmpty())
        return Money();
    return Money::parse(text);
}

// The next document number of a warehouse and day: the date and a four-digit running number.
// Called inside the write transaction, so two desks never hand out the same number.
QString nextNumber(QSqlDatabase db, const QString& table, const QString& column, const QString& warehouse,
                   const QDate& date)
{
    // The day's prefix; a stored number shares it only when it was given on the same document
    // date.
    const QString prefix = dates::compactDate(date);
    // Highest number already stored for this warehouse and document date. When its first eight
    // characters equal the prefix, the digits after them seed the counter: 7 for a number ending
    // 0007. An empty result or another day's number seeds 0.
    const QString max = sqlScalar(db,
                                  u"select max(%1) as cc from %2 where 库房名称=:库房名称 and 单据日期=:单据日期"_s.arg(column, table),
                                  {{u"库房名称"_s, warehouse}, {u"单据日期"_s, dates::isoDate(date)}})
                            .toString();
    // The day's counter, so that a deleted document's number is not given to the next one.
    const qint64 next = books::takeDayCounter(db, table + u"/"_s + warehouse, date, max.left(8) == prefix ? max.mid(8).toInt() : 0);
    // The running part has four digits, so the 10000th document of one warehouse and day is
    // refused rather than given a longer number.
    if (next > 9999)
        throw Refusal(u"当日单据编号已用完！！"_s);
    // Zero-padded to four digits: a counter of 8 gives the prefix followed by 0008.
    return prefix + u"%1"_s.arg(next, 4, 10, QLatin1Char('0'));
}

// The numbers of one line after parsing. Commission stays empty when none was typed, and buckets
// stays 0 when no returned count was typed.
struct ParsedLine {
    Money unitPrice, quantity, amount;
    std::optional<Money> commission;
    qint64 buckets = 0;
};

// The refusal of the first number that does not parse, in the order of the grid's columns.
QString numberRefusal(const QString& unitPrice, const QString& quantity, const QString& amount, ParsedLine* out)
{
    // Price and amount may be blank and count as 0, but quantity must parse and be above 0, so a
    // line of zero or negative quantity is refused.
    const auto price = parseOrZero(unitPrice);
    if (!price)
        return u"单价必须是数字！！"_s;
    const auto q = Money::parse(quantity);
    if (!q)
        return u"数量必须是数字！！"_s;
    if (*q <= Money())
        return u"数量必须大于0！！"_s;
    const auto a = parseOrZero(amount);
    if (!a)
        return u"金额必须是数字！！"_s;
    // Out is written only when all three numbers parse, so after a refusal it keeps whatever it
    // held.
    out->unitPrice = *price;
    out->quantity = *q;
    out->amount = *a;
    return {};
}

// Adds the receipt-only columns to the shared checks: a typed commission must parse, and a typed
// bucket count that parseCount rejects is refused with the text countRefusal gives for it.
QString receiptLineNumbers(const ReceiptLine& line, ParsedLine* out)
{
    if (QString r = numberRefusal(line.unitPrice, line.quantity, line.amount, out); !r.isEmpty())
        return r;
    if (!line.commission.trimmed().isEmpty()) {
        out->commission = Money::parse(line.commission);
        if (!out->commission)
            return u"业务员提成必须是数字！！"_s;
    }
    if (!line.bucketsReturned.trimmed().isEmpty()) {
        const auto n = books::parseCount(line.bucketsReturned);
        if (!n)
            return books::countRefusal(line.bucketsReturned, u"返厂空桶数必须是整数！！"_s);
        out->buckets = *n;
    }
    return {};
}

// Empty buckets handed back to the supplier with a receipt line leave the warehouse's bucket
// stock; the supplier's owed buckets grow by the line's quantity of full ones.
void returnBuckets(QSqlDatabase db, const Receipt& r, const ReceiptLine& line, const ParsedLine& p,
                   QStringList* warnings)
{
    // The bucket kind comes from the product list by the line's product id; an unknown id gives an
    // empty name and is handled like a product without a bucket kind.
    const QString bucket = sqlScalar(db, u"select 空桶名称 from 产品列表 where id=:id"_s, {{u"id"_s, line.productId}})
                               .toString()
                               .trimmed();
    if (bucket.isEmpty()) {
        // Told after the commit; nothing is booked for buckets that have no kind.
        warnings->append(u"该商品没有对应的空桶名称，空桶出库失败"_s);
    } else {
        books::BucketStockMove move;
        move.kind = bucket;
        move.warehouse = r.warehouse;
        move.count = p.buckets;
        // Document date with the current time of day, so the bucket move is dated like the receipt
        // it belongs to.
        move.time = QDateTime(r.date, Clock::instance().now().time());
        move.operatorName = r.operatorName;
        move.remark = u"满桶入库返空桶"_s;
        books::issueBuckets(db, move);
    }
    // The supplier's owed buckets grow even when no bucket kind was found, and by the line's
    // quantity rather than by the returned count.
    if (!r.supplier.isEmpty())
        sqlRun(db, u"update 供货商列表 set 欠空桶=coalesce(欠空桶,0)+:本次入库 where 供货商=:供货商"_s,
               {{u"本次入库"_s, p.quantity}, {u"供货商"_s, r.supplier}});
}

// Runs one parameterised query and hands back its rows; used by the delete and the list and stock
// queries below.
RowSet rows(QSqlDatabase db, const QString& text, Params params = {})
{
    Sql q(db, text, params);
    return q.rowSet();
}

}  // namespace

// ---- Goods received

std::optional<Money> lineAmount(const QString& unitPrice, const QString& quantity)
{
    // The line dialogs call this on each keystroke and keep the old amount whenever it gives none,
    // so a half-typed number leaves the amount alone.
    const auto p = Money::parse(unitPrice);
    const auto q = Money::parse(quantity);
    if (!p || !q)
        return std::nullopt;
    return p->timesChecked(*q);
}

// Quantity and price must both be typed before the numbers are checked, so a blank price is
// refused here even though numberRefusal would read it as 0. The parsed values are thrown away.
QString receiptLineRefusal(const ReceiptLine& line)
{
    if (line.quantity.trimmed().isEmpty())
        return u"请填写数量！！"_s;
    if (line.unitPrice.trimmed().isEmpty())
        return u"请填写入库单价！！"_s;
    ParsedLine parsed;
    return receiptLineNumbers(line, &parsed);
}

// Works on the raw texts, so a typed but unreadable amount adds 0 instead of refusing; the form
// calls this after each added or removed line.
Totals receiptTotals(const QList<ReceiptLine>& lines)
{
    Totals t;
    for (const ReceiptLine& l : lines) {
        t.quantity += Money::parse(l.quantity).value_or(Money());
        t.amount += Money::parse(l.amount).value_or(Money());
    }
    return t;
}

// Everything that can be refused without the database is checked before the transaction, so a bad
// field writes no rows and draws no number.
Status saveReceipt(QSqlDatabase db, const Receipt& r, Saved* saved)
{
    if (r.supplierNumber.trimmed().isEmpty())
        return Status::failure(u"原始单据不能为空！！"_s);
    if (r.lines.isEmpty())
        return Status::failure(u"入库产品不能为空！！"_s);
    if (r.warehouse.trimmed().isEmpty())
        return Status::failure(u"库房名称不能为空！！"_s);
    if (!r.date.isValid())
        return Status::failure(u"单据日期不正确！！"_s);
    // Parsed lines keep the same index as r.lines; the transaction relies on this to pair each
    // typed line with its numbers.
    QList<ParsedLine> parsed;
    Money due;
    for (const ReceiptLine& line : r.lines) {
        ParsedLine p;
        if (QString refusal = receiptLineNumbers(line, &p); !refusal.isEmpty())
            return Status::failure(refusal);
        // Due is the sum of the line amounts as typed, not price times quantity; the supplier's
        // unpaid balance grows by due less the payment.
        due += p.amount;
        parsed << p;
    }
    const auto paid = parseOrZero(r.paid);
    if (!paid)
        return Status::failure(u"实付货款必须是数字！！"_s);

    Saved out;
    const Status status = inTransaction(db, u"入库数据产生错误！！\n"_s, [&] {
        // Drawn first inside the transaction, so every detail row and the money row carry one
        // number.
        const QString number = nextNumber(db, u"入库明细表"_s, u"入库单号"_s, r.warehouse, r.date);
        const QString day = dates::isoDate(r.date);
        for (int i = 0; i < r.lines.size(); ++i) {
            const ReceiptLine& line = r.lines.at(i);
            const ParsedLine& p = parsed.at(i);
            books::StockEntry entry;
            entry.product = line.product;
            entry.quantity = p.quantity;
            entry.amount = p.amount;
            entry.productId = line.productId;
            entry.size = line.size;
            entry.unitPrice = p.unitPrice;
            entry.commission = p.commission;
            // Stock is adjusted before the detail row is written; both use the parsed numbers, not
            // the typed texts.
            books::adjustProductStock(db, r.warehouse, entry);
            sqlRun(db,
                   u"insert into 入库明细表 (产品编号,产品名称,规格,单价,数量,金额,原始单据编号,单据日期,备注,入库单号,入库时间,库房名称) "
                   "values (:cpbh,:cpmc,:gg,:dj,:sl,:je,:ysdjbh,:djrq,:bz,:rkdh,:rksj,:库房名称)"_s,
                   {{u"cpbh"_s, line.productId},
                    {u"cpmc"_s, line.product},
                    {u"gg"_s, line.size},
                    {u"dj"_s, p.unitPrice},
                    {u"sl"_s, p.quantity},
                    {u"je"_s, p.amount},
                    {u"ysdjbh"_s, r.supplierNumber},
                    {u"djrq"_s, day},
                    {u"bz"_s, r.remark},
                    {u"rkdh"_s, number},
                    {u"rksj"_s, day},
                    {u"库房名称"_s, r.warehouse}});
            // Only lines with a nonzero returned count touch the bucket stock and the supplier's
            // owed buckets.
            if (p.buckets != 0)
                returnBuckets(db, r, line, p, &out.warnings);
        }
        books::MoneyRow money;
        money.name = QString::fromUtf8(kPurchasePayment);
        money.kind = QString::fromUtf8(books::kExpense);
        // The expense is stored negative: a payment of 100 is written as -100.
        money.amount = -*paid;
        money.handler = r.operatorName;
        money.time = r.date;
        money.documentNumber = r.supplierNumber;
        // The receipt number as an integer ties this expense to the receipt; deleteReceipt finds
        // it again through the same value in 开票id.
        money.lineId = number.toLongLong();
        // Numbers restart per warehouse: the warehouse tells two receipts' expenses apart.
        money.remark = r.warehouse;
        books::addMoneyRow(db, money);
        // The unpaid balance grows by due minus paid. Due 500 and paid 300 adds 200, and paying
        // more than is due lowers the balance.
        if (!r.supplier.isEmpty())
            sqlRun(db, u"update 供货商列表 set 未付货款=coalesce(未付货款,0)+:本次差额 where 供货商=:供货商"_s,
                   {{u"本次差额"_s, due - *paid}, {u"供货商"_s, r.supplier}});
        out.number = number;
    });
    // Saved is filled only when the transaction succeeded, so a failed save leaves the caller's
    // Saved untouched.
    if (status && saved)
        *saved = out;
    return status;
}

Status deleteReceipt(QSqlDatabase db, const QString& number, const QString& warehouse)
{
    return inTransaction(db, [&] {
        // The lines are read before anything is removed. Their quantities and amounts are needed
        // to reverse the stock, and the first line's supplier number is needed to find the
        // expense.
        const RowSet lines = rows(db,
                                  u"select 产品名称,数量,金额,原始单据编号 from 入库明细表 "
                                  "where 入库单号=:入库单号 and 库房名称=:库房名称"_s,
                                  {{u"入库单号"_s, number}, {u"库房名称"_s, warehouse}});
        // No lines means the number and warehouse match no receipt. The list window compares
        // against this exact text so it does not show it twice.
        if (lines.isEmpty())
            throw Refusal(u"删除失败"_s);
        for (int i = 0; i < lines.count(); ++i) {
            books::StockEntry entry;
            entry.product = lines.value(i, 0).toString();
            entry.quantity = Money::fromDb(lines.value(i, 1));
            entry.amount = Money::fromDb(lines.value(i, 2));
            // The negated entry takes the received quantity and amount back out of the warehouse's
            // stock row.
            books::adjustProductStock(db, warehouse, entry.negated());
        }
        // One expense row per receipt; rows written before the warehouse was noted have none.
        sqlRun(db,
               u"delete from 费用登记表 where 编号=(select min(编号) from 费用登记表 where 资金名称=:资金名称 "
               "and 单据编号=:单据编号 and 开票id=:开票id and 录入类型=:录入类型 and coalesce(备注,:库房名称)=:库房名称)"_s,
               {{u"资金名称"_s, kPurchasePayment},
                {u"单据编号"_s, lines.value(0, 3).toString()},
                {u"开票id"_s, number.toLongLong()},
                {u"录入类型"_s, books::kGenerated},
                {u"库房名称"_s, warehouse}});
        // The detail rows go last, after they have served the stock reversal and the expense
        // lookup.
        sqlRun(db, u"delete from 入库明细表 where 入库单号=:入库单号 and 库房名称=:库房名称"_s,
               {{u"入库单号"_s, number}, {u"库房名称"_s, warehouse}});
    });
}

// ---- Goods issued

QString issueLineRefusal(const IssueLine& line, Money inStock)
{
    // Unlike receipts, a blank price passes here and counts as 0.
    if (line.quantity.trimmed().isEmpty())
        return u"请填写数量！！"_s;
    ParsedLine p;
    if (QString r = numberRefusal(line.unitPrice, line.quantity, line.amount, &p); !r.isEmpty())
        return r;
    // Compared with the stock figure read when the row was picked; saveIssue checks again against
    // the stored stock when saving.
    if (p.quantity > inStock)
        return u"出库数量不能大于库存数量！！"_s;
    return {};
}

Totals issueTotals(const QList<IssueLine>& lines)
{
    Totals t;
    for (const IssueLine& l : lines) {
        t.quantity += Money::parse(l.quantity).value_or(Money());
        t.amount += Money::parse(l.amount).value_or(Money());
    }
    return t;
}

Status saveIssue(QSqlDatabase db, const Issue& is, Saved* saved)
{
    if (is.supplierNumber.trimmed().isEmpty())
        return Status::failure(u"请填写原始单据编号！！"_s);
    if (is.lines.isEmpty())
        return Status::failure(u"请选择出库产品！！"_s);
    if (is.warehouse.trimmed().isEmpty())
        return Status::failure(u"请填写库房名称！！"_s);
    if (!is.date.isValid())
        return Status::failure(u"单据日期不正确！！"_s);
    QList<ParsedLine> parsed;
    QMap<QString, Money> perProduct;  // ordered by name, as the stock check reads them
    for (const IssueLine& line : is.lines) {
        ParsedLine p;
        if (QString refusal = numberRefusal(line.unitPrice, line.quantity, line.amount, &p); !refusal.isEmpty())
            return Status::failure(refusal);
        // Quantities of one product on several lines are summed. Two lines of 6 against a stock of
        // 10 are refused, although each would fit alone.
        perProduct[line.product] += p.quantity;
        parsed << p;
    }
    const auto paid = parseOrZero(is.paid);
    if (!paid)
        return Status::failure(u"实际付款必须是数字！！"_s);

    Saved out;
    const Status status = inTransaction(db, [&] {
        // Checked against the stored stock inside the transaction, so another desk's issue in
        // between cannot take the same goods twice.
        for (auto it = perProduct.cbegin(); it != perProduct.cend(); ++it) {
            // A product with no stock row in this warehouse is refused without its name; one that
            // holds too little is refused with its name in front.
            const auto stock = books::productStock(db, is.warehouse, it.key());
            if (!stock)
                throw Refusal(u"库存数量不足了"_s);
            if (*stock < it.value())
                throw Refusal(it.key() + u"库存数量不足了"_s);
        }
        // Numbered only after every product's stock check has passed.
        const QString number = nextNumber(db, u"出库明细表"_s, u"出库单号"_s, is.warehouse, is.date);
        // The issue time is today's date while the document date goes to 单据日期; the issue list
        // filters on the issue time. Receipts use the document date for both.
        const QString today = dates::isoDate(Clock::instance().today());
        for (int i = 0; i < is.lines.size(); ++i) {
            const IssueLine& line = is.lines.at(i);
            const ParsedLine& p = parsed.at(i);
            books::StockEntry entry;
            entry.product = line.product;
            entry.quantity = p.quantity;
            entry.amount = p.amount;
            books::adjustProductStock(db, is.warehouse, entry.negated(), books::MissingStockRow::Leave);
            sqlRun(db,
                   u"insert into 出库明细表 (产品编号,产品名称,单价,数量,金额,原始单据编号,单据日期,备注,出库单号,出库时间,库房名称) "
                   "values (:cpbh,:cpmc,:dj,:sl,:je,:ysdjbh,:djrq,:bz,:rkdh,:rksj,:库房名称)"_s,
                   {{u"cpbh"_s, line.productId},
                    {u"cpmc"_s, line.product},
                    {u"dj"_s, p.unitPrice},
                    {u"sl"_s, p.quantity},
                    {u"je"_s, p.amount},
                    {u"ysdjbh"_s, is.supplierNumber},
                    {u"djrq"_s, dates::isoDate(is.date)},
                    {u"bz"_s, is.remark},
                    {u"rkdh"_s, number},
                    {u"rksj"_s, today},
                    {u"库房名称"_s, is.warehouse}});
        }
        books::MoneyRow money;
        money.name = QString::fromUtf8(kIssueIncome);
        // Income is stored positive, the opposite sign of the receipt's expense.
        money.amount = *paid;
        money.handler = is.operatorName;
        money.time = is.date;
        money.documentNumber = is.supplierNumber;
        books::addMoneyRow(db, money);
        out.number = number;
    });
    if (status && saved)
        *saved = out;
    return status;
}

// ---- Lists


QStringList supplierNames(QSqlDatabase db)
{
    // Null and blank supplier names are left out; the rest come in rowid order.
    return sqlColumn(db, u"select 供货商 from 供货商列表 where 供货商 is not null and 供货商<>'' order by rowid"_s);
}

RowSet receivableProducts(QSqlDatabase db)
{
    return rows(db, u"select id,产品名称,产品类型,进货价,业务员提成 from 产品列表 order by id"_s);
}

RowSet warehouseStock(QSqlDatabase db, const QString& warehouse)
{
    return rows(db, u"select * from 库存总表 where 库房名称=:库房名称"_s, {{u"库房名称"_s, warehouse}});
}

RowSet receiptRows(QSqlDatabase db, const ReceiptFilter& f)
{
    // The 1=1 lets each optional condition be added starting with and.
    QString text = u"select * from 入库明细表 where 1=1"_s;
    if (f.from.isValid())
        text += u" and 入库时间>=:rq1 and 入库时间<:rq2"_s;
    if (!f.number.isEmpty())
        text += u" and 入库单号=:dh"_s;
    if (!f.supplierNumber.isEmpty())
        text += u" and 原始单据编号=:原始单据编号"_s;
    text += u" order by 入库单号,库房名称"_s;
    // Each placeholder is bound under the same condition that put it in the text, so no unused
    // placeholder is bound.
    Sql q(db, text);
    if (f.from.isValid()) {
        // A missing end date makes the range a single day.
        const dates::DayRange range = dates::dayRange(f.from, f.to.isValid() ? f.to : f.from);
        q.bind(u"rq1"_s, range.from).bind(u"rq2"_s, range.to);
    }
    if (!f.number.isEmpty())
        q.bind(u"dh"_s, f.number);
    if (!f.supplierNumber.isEmpty())
        q.bind(u"原始单据编号"_s, f.supplierNumber);
    return q.rowSet();
}

RowSet issueRows(QSqlDatabase db, const QDate& from, const QDate& to, const QString& number)
{
    // A number takes priority: the dates are ignored when it is given, and rows of every warehouse
    // match.
    if (!number.isEmpty())
        return rows(db, u"select * from 出库明细表 where 出库单号=:dh order by 出库单号,库房名称"_s, {{u"dh"_s, number}});
    const dates::DayRange range = dates::dayRange(from, to);
    return rows(db, u"select * from 出库明细表 where 出库时间>=:rq1 and 出库时间<:rq2 order by 出库单号,库房名称"_s,
                {{u"rq1"_s, range.from}, {u"rq2"_s, range.to}});
}

RowSet receiptSummary(QSqlDatabase db, const QDate& from, const QDate& to)
{
    // Without a start date, every receipt ever stored is summed per product.
    if (!from.isValid())
        return rows(db, u"select 产品名称,sum(数量) as 总数量,sum(金额) as 总金额 from 入库明细表 where 1=1 group by 产品名称"_s);
    const dates::DayRange range = dates::dayRange(from, to.isValid() ? to : from);
    return rows(db,
                u"select 产品名称,sum(数量) as 总数量,sum(金额) as 总金额 from 入库明细表 where 1=1 "
                "and 入库时间>=:sj1 and 入库时间<:sj2 group by 产品名称"_s,
                {{u"sj1"_s, range.from}, {u"sj2"_s, range.to}});
}

// ---- Stock view

void dropEmptyOrphanRows(QSqlDatabase db)
{
    inTransaction(db, [&] {
        // Only rows with no warehouse and a zero or null quantity go; rows that hold stock stay
        // even without a warehouse.
        sqlRun(db, u"delete from 库存总表 where (库房名称 is null or 库房名称='') and coalesce(数量,0)=0"_s);
    });
}

RowSet waterStock(QSqlDatabase db)
{
    // Products are matched by name. A stock row whose name is not in the product list, or is not
    // of this type, falls to otherStock.
    return rows(db, u"select * from 库存总表 where 产品名称 in (select 产品名称 from 产品列表 where 产品类型=:类型) "
                    "order by 库房名称,产品名称"_s,
                {{u"类型"_s, "桶装水"}});
}

// The is not null condition keeps a null name from the product list out of the set, since not in
// matches no row when the set holds a null.
RowSet otherStock(QSqlDatabase db)
{
    // A stock row whose product has left the list is still stock: it shows here rather than nowhere.
    return rows(db, u"select * from 库存总表 where 产品名称 not in (select 产品名称 from 产品列表 "
                    "where 产品类型=:类型 and 产品名称 is not null) order by 库房名称,产品名称"_s,
                {{u"类型"_s, "桶装水"}});
}

Status deleteZeroStock(QSqlDatabase db, const QString& warehouse, const QString& product)
{
    return inTransaction(db, [&] {
        // Read inside the transaction. A product with no stock row passes, and the delete then
        // removes nothing.
        const auto stock = books::productStock(db, warehouse, product);
        if (stock && !stock->isZero())
            throw Refusal(u"非零库存，请先出库，然后再删除"_s);
        // The delete repeats the zero condition, so it removes only a row whose quantity is zero
        // or null.
        sqlRun(db, u"delete from 库存总表 where 库房名称=:库房名称 and 产品名称=:产品名称 and coalesce(数量,0)=0"_s,
               {{u"库房名称"_s, warehouse}, {u"产品名称"_s, product}});
    });
}

// ---- Printing

QString documentHtml(const QString& title, const QString& numberLabel, const QString& number,
                     const QString& supplierNumber, const QDate& date, const QString& warehouse,
                     const QList<QStringList>& lines, const Totals& totals, const QDate& printedOn)
{
    // Every text put into the page is escaped; dates and totals are formatted here instead.
    const auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QString html = u"<html><body><h3 align=\"center\">%1</h3>"_s.arg(esc(title));
    html += u"<p>%1%2　　打印日期：%3<br>原始单据编号：%4　　单据日期：%5　　库房：%6</p>"_s.arg(
        esc(numberLabel), esc(number), dates::isoDate(printedOn), esc(supplierNumber), dates::isoDate(date),
        esc(warehouse));
    html += u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
            "<tr><th>产品编号</th><th>产品名称</th><th>单价</th><th>数量</th><th>金额</th></tr>"_s;
    for (const QStringList& l : lines) {
        html += u"<tr>"_s;
        for (const QString& cell : l)
            html += u"<td>%1</td>"_s.arg(esc(cell));
        html += u"</tr>"_s;
    }
    // The amount total always has two decimals; the quantity uses Money's default format.
    html += u"</table><p>合计数量：%1　　合计金额：%2</p></body></html>"_s.arg(totals.quantity.toString(),
                                                                              totals.amount.toString(2));
    return html;
}

}  // namespace wd::stockinout
