/*
 * Collects payment for water orders. CollectionService::open copies a single order's unpaid lines
 * into the work table 收款临时表 under a fresh window key; rows and setRow let the collection window
 * read and change bucket counts there, and chooseKind reprices those rows for the chosen pay kind.
 * collect writes the payment into 产品销售开票 and into the money, ticket, card, bucket and points
 * ledgers in one transaction, and release deletes the key's work rows. collectBatch pays many
 * lines without the work table, widening each ticked line to every unpaid line of its order. Both
 * writers check everything before the first write and check the stored lines again inside the
 * transaction.
 */
#include "orders/collection.h"

#include "books/accounts.h"
#include "books/books.h"
#include "books/buckets.h"
#include "books/counts.h"
#include "books/journal.h"
#include "books/tickets.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "orders/orderentry.h"
#include "orders/orderstate.h"

#include <QSet>
#include <algorithm>
#include <QUuid>
#include <map>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

const QString kNoOrder = u"请先选择订水单据！！"_s;
const QString kOrderGone = u"没有找到该订单，可能已被删除！！"_s;
const QString kPaidWithTickets = u"此单已经用水票付过款了，就不能用现金付款了！！"_s;
const QString kNoCardProduct = u"此客户的水卡不包含此产品！！"_s;
const QString kCardShort = u"水卡余额不足！！"_s;
const QString kNamelessBucket = u"产品名称为空，空桶库存会出现一条无产品名称的空桶"_s;
const QString kBucketWater = u"桶装水"_s;

// Integer part of a Money, truncated toward zero: a quantity of 3.5 gives 3.
qint64 whole(Money m) { return m.units() / Money::kScale; }

Money purchasePrice(QSqlDatabase db, const QString& product)
{
    // Queried on each call, so every line of a collection reads 产品列表 again.
    return Money::fromDb(sqlScalar(db, u"select 进货价 from 产品列表 where 产品名称=:产品名称"_s, {{u"产品名称"_s, product}}));
}

QString bucketOf(QSqlDatabase db, const QString& product)
{
    return sqlScalar(db, u"select 空桶名称 from 产品列表 where 产品名称=:产品名称"_s, {{u"产品名称"_s, product}}).toString();
}

// Profit of a line: the margin for money and signed credit, the cost given away for free water.
Money profitOf(QSqlDatabase db, PayKind kind, Money unitPrice, Money quantity, const QString& product)
{
    // Example: cash at 18 with a purchase price of 10 for 3 units gives (18-10)*3 = 24; free water
    // gives (0-10)*3 = -30; tickets, card and prepaid receipt give 0.
    switch (kind) {
    case PayKind::Cash:
    case PayKind::Signed:
        return (unitPrice - purchasePrice(db, product)).times(quantity);
    case PayKind::Free:
        return (Money() - purchasePrice(db, product)).times(quantity);
    default:
        return Money();
    }
}

}  // namespace


namespace {

// The customer columns the bucket ledgers carry: those the window shows.
books::BucketHolder holderOf(const CollectionOrder& o) { return {o.customerId, o.name, o.address, o.phone, o.region}; }

}  // namespace

QString payKindText(PayKind kind)
{
    // Free falls out of the switch to the final return, so any value not matched above also gets
    // kFree.
    switch (kind) {
    case PayKind::Cash:
        return QString::fromUtf8(kCash);
    case PayKind::Tickets:
        return QString::fromUtf8(kTickets);
    case PayKind::Signed:
        return QString::fromUtf8(kSigned);
    case PayKind::Card:
        return QString::fromUtf8(kCard);
    case PayKind::PrepaidReceipt:
        return QString::fromUtf8(kPrepaid);
    case PayKind::Free:
        break;
    }
    return QString::fromUtf8(kFree);
}

QString payKindCaption(PayKind kind)
{
    // Only card and prepaid receipt have a caption that differs from their stored text.
    switch (kind) {
    case PayKind::Card:
        return u"使用水卡"_s;
    case PayKind::PrepaidReceipt:
        return u"预付款回单"_s;
    default:
        return payKindText(kind);
    }
}

CollectionOpening CollectionService::open(const QString& orderNumber, qint64 lineId, CollectCommand command) const
{
    CollectionOpening o;
    // A blank order number is refused before any query runs.
    if (orderNumber.trimmed().isEmpty()) {
        o.status = Status::failure(kNoOrder);
        return o;
    }
    // receipt switches the refusal rules, the kinds offered and which lines are collected below.
    const bool receipt = command == CollectCommand::PrepaidReceipt;
    try {
        // The board's line as stored now, not as the board last showed it.
        Sql current(db_, lineId ? u"select * from 产品销售开票 where id=:id and 单据编号=:bh"_s
                                : u"select * from 产品销售开票 where 单据编号=:bh order by id limit 1"_s);
        if (lineId)
            current.bind(u"id"_s, lineId);
        current.bind(u"bh"_s, orderNumber);
        const QList<QSqlRecord> found = current.all();
        if (found.isEmpty()) {
            o.status = Status::failure(kOrderGone);
            return o;
        }
        const QSqlRecord line = found.first();
        const LineFacts facts = lineFacts(line);
        // Each refusal function returns empty text when the line may go ahead.
        const QString refusal = receipt ? receiptRefusal(facts) : collectRefusal(facts);
        if (!refusal.isEmpty()) {
            o.status = Status::failure(refusal);
            return o;
        }
        if (!receipt) {
            // Any settled line of the order paid in tickets (实付票数 not 0) refuses every non-receipt
            // collection of it.
            Sql tickets(db_, u"select * from 产品销售开票 where 交款完毕=:wb and 实付票数<>0 and 单据编号=:bh"_s,
                        {{u"wb"_s, true}, {u"bh"_s, orderNumber}});
            if (!tickets.all().isEmpty()) {
                o.status = Status::failure(kPaidWithTickets);
                return o;
            }
        }

        CollectionOrder& c = o.order;
        c.orderNumber = orderNumber;
        c.prepaidReceipt = receipt;
        switch (command) {
        case CollectCommand::Cash:
            // The cash command preselects Free when the line's stored pay kind text is the free
            // kind's text.
            c.preselected = facts.kind == payKindText(PayKind::Free) ? PayKind::Free : PayKind::Cash;
            break;
        case CollectCommand::Tickets:
            c.preselected = PayKind::Tickets;
            break;
        case CollectCommand::Signed:
            c.preselected = PayKind::Signed;
            break;
        case CollectCommand::Card:
            c.preselected = PayKind::Card;
            break;
        case CollectCommand::PrepaidReceipt:
            c.preselected = PayKind::PrepaidReceipt;
            break;
        }
        // A receipt offers only prepaid receipt and free.
        c.enabled = receipt ? QList<PayKind>{PayKind::PrepaidReceipt, PayKind::Free}
                            : QList<PayKind>{PayKind::Cash, PayKind::Tickets, PayKind::Signed, PayKind::Card, PayKind::Free};

        // Only the lines still to collect: lines another collection already paid (a batch of a
        // single line, say) are not paid twice.
        Sql lines(db_, receipt ? u"select * from 产品销售开票 where 单据编号=:bh and 收款方式=:kind and coalesce(回单登记,'')<>'是' order by id"_s
                               : u"select * from 产品销售开票 where 单据编号=:bh and 交款完毕=:wb order by id"_s);
        lines.bind(u"bh"_s, orderNumber);
        if (receipt)
            lines.bind(u"kind"_s, payKindText(PayKind::PrepaidReceipt));
        else
            lines.bind(u"wb"_s, false);
        const QList<QSqlRecord> toCollect = lines.all();
        // With no line left to collect, the header comes from the board's line: the window opens
        // with no rows, and collect later refuses it.
        const QSqlRecord& first = toCollect.isEmpty() ? line : toCollect.first();
        c.customerId = first.value(u"客户编号"_s).toLongLong();
        c.worker = first.value(u"配送工"_s).toString();
        c.warehouse = first.value(u"库房名称"_s).toString();
        c.phone = first.value(u"电话"_s).toString();
        c.address = first.value(u"地址"_s).toString();
        c.name = first.value(u"客户姓名"_s).toString();
        Sql customer(db_, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, c.customerId}});
        const QList<QSqlRecord> cr = customer.all();
        // The current customer record, when there is one, overrides the name, phone and address
        // copied onto the line; region and code come only from it.
        if (!cr.isEmpty()) {
            const QSqlRecord& r = cr.first();
            c.name = r.value(u"客户姓名"_s).toString();
            c.region = r.value(u"客户地区"_s).toString();
            c.phone = r.value(u"联系电话"_s).toString();
            c.address = r.value(u"联系地址"_s).toString();
            c.code = r.value(u"手工编码"_s).toString();
        }
        // Workers of the customer's region plus those marked 全部.
        c.workers = sqlColumn(db_, u"select 姓名 from 员工列表 where 一级区域=:一级区域 or 一级区域=:一级区域2"_s,
                              {{u"一级区域"_s, c.region}, {u"一级区域2"_s, u"全部"_s}});
        c.warehouses = warehouses();
        c.bucketNames = sqlColumn(db_, u"select 空桶名称 from 产品列表 where coalesce(空桶名称,'')<>'' group by 空桶名称"_s);

        // The key ties this window's work rows together: rows, setRow, chooseKind and release all
        // filter 收款临时表 by it, so two windows on one order never touch each other's rows.
        c.key = u"收-"_s + QUuid::createUuid().toString(QUuid::Id128);
        const Status s = inTransaction(db_, [&] {
            for (const QSqlRecord& l : toCollect) {
                const QString product = l.value(u"产品名称"_s).toString();
                const QString type = l.value(u"产品类型"_s).toString();
                const Money quantity = Money::fromDb(l.value(u"数量"_s));
                // Bucket water starts with every bucket counted as returned: for 5 buckets 空桶入库 is
                // 5 and 回桶名称 is the product's bucket, with lent and rented at 0.
                const bool bucketWater = type == kBucketWater;
                const Money due = Money::fromDb(l.value(u"应付货款"_s));
                // c.due adds up the stored due amounts of the lines being collected.
                c.due += due;
                sqlRun(db_,
                       u"insert into 收款临时表 (产品名称,数量,借桶,租桶,租桶押金,空桶入库,回桶名称,单据编号,销售id,应付货款,产品类型,单价,收款窗口) "
                       "values (:产品名称,:数量,0,0,0,:空桶入库,:回桶名称,:单据编号,:销售id,:应付货款,:产品类型,:单价,:收款窗口)"_s,
                       {{u"产品名称"_s, product},
                        {u"数量"_s, quantity},
                        {u"空桶入库"_s, bucketWater ? whole(quantity) : qint64(0)},
                        {u"回桶名称"_s, bucketWater ? bucketOf(db_, product) : QString()},
                        {u"单据编号"_s, orderNumber},
                        {u"销售id"_s, l.value(u"id"_s).toLongLong()},
                        {u"应付货款"_s, due},
                        {u"产品类型"_s, type},
                        {u"单价"_s, Money::fromDb(l.value(u"销售单价"_s))},
                        {u"收款窗口"_s, c.key}});
            }
        });
        if (!s)
            o.status = s;
    } catch (const SqlError& e) {
        o.status = Status::failure(e.text());
    }
    return o;
}

QList<CollectionRow> CollectionService::rows(const QString& key) const
{
    // Columns are read by position, so the order of the select list must match the assignments
    // below.
    Sql q(db_, u"select 销售id,产品名称,产品类型,回桶名称,数量,单价,应付货款,租桶押金,空桶入库,借桶,租桶 from 收款临时表 "
               "where 收款窗口=:key order by 销售id"_s,
          {{u"key"_s, key}});
    QList<CollectionRow> out;
    for (const QSqlRecord& r : q.all()) {
        CollectionRow row;
        row.lineId = r.value(0).toLongLong();
        row.product = r.value(1).toString();
        row.productType = r.value(2).toString();
        row.bucketName = r.value(3).toString();
        row.quantity = Money::fromDb(r.value(4));
        row.unitPrice = Money::fromDb(r.value(5));
        row.due = Money::fromDb(r.value(6));
        row.deposit = Money::fromDb(r.value(7));
        row.returned = r.value(8).toLongLong();
        row.lent = r.value(9).toLongLong();
        row.rented = r.value(10).toLongLong();
        out << row;
    }
    return out;
}

void CollectionService::setRow(const QString& key, const CollectionRow& row) const
{
    const Status s = inTransaction(db_, [&] {
        // Only the bucket columns are written; quantity, price and due stay as open or chooseKind
        // left them.
        sqlRun(db_,
               u"update 收款临时表 set 空桶入库=:空桶入库,借桶=:借桶,租桶=:租桶,租桶押金=:租桶押金,回桶名称=:回桶名称 "
               "where 收款窗口=:key and 销售id=:销售id"_s,
               {{u"空桶入库"_s, row.returned},
                {u"借桶"_s, row.lent},
                {u"租桶"_s, row.rented},
                {u"租桶押金"_s, row.deposit},
                {u"回桶名称"_s, row.bucketName},
                {u"key"_s, key},
                {u"销售id"_s, row.lineId}});
    });
    // Failures leave as SqlError, the same way a failing query does, so callers handle both alike.
    if (!s)
        throw SqlError(s.message);
}

std::optional<Money> CollectionService::chooseKind(const QString& key, PayKind kind) const
{
    // Cash restores each due to price times quantity, and prepaid receipt and free set it to 0;
    // tickets, signed and card change nothing and return nullopt.
    QString set;
    if (kind == PayKind::Cash)
        set = u"应付货款=单价*数量"_s;
    else if (kind == PayKind::PrepaidReceipt || kind == PayKind::Free)
        set = u"应付货款=0"_s;
    else
        return std::nullopt;
    const Status s = inTransaction(db_, [&] {
        // %1 is one of the two fixed strings chosen above.
        sqlRun(db_, u"update 收款临时表 set %1 where 收款窗口=:key"_s.arg(set), {{u"key"_s, key}});
    });
    if (!s)
        throw SqlError(s.message);
    // The new total of this key's rows; for example, cash rows of 2×18 and 1×20 give 56.
    return Money::fromDb(sqlScalar(db_, u"select sum(应付货款) as cc from 收款临时表 where 收款窗口=:key"_s, {{u"key"_s, key}}));
}

WorkerCommission CollectionService::commission(const QString& worker) const
{
    // "暂不指定" is what an order taken without a worker carries: no worker, not an unknown one.
    if (worker.trimmed().isEmpty() || worker.trimmed() == QString::fromUtf8(kNoWorker))
        return WorkerCommission::None;
    Sql q(db_, u"select 配送提成 from 员工列表 where 姓名=:姓名"_s, {{u"姓名"_s, worker.trimmed()}});
    const QList<QSqlRecord> found = q.all();
    if (found.isEmpty())
        return WorkerCommission::Unknown;
    // Only a 配送提成 of exactly "是" earns; any other value, empty included, counts as none.
    return found.first().value(0).toString() == u"是"_s ? WorkerCommission::Earns : WorkerCommission::None;
}

void CollectionService::release(const QString& key) const
{
    // An empty key deletes nothing.
    if (key.isEmpty())
        return;
    const Status s = inTransaction(db_, [&] { sqlRun(db_, u"delete from 收款临时表 where 收款窗口=:key"_s, {{u"key"_s, key}}); });
    Q_UNUSED(s);  // rows left behind are cleared when the station's first desk starts
}

CollectionResult CollectionService::collect(const CollectionOrder& order, const CollectionInput& in) const
{
    CollectionResult r;
    // refuse records the failure and returns a copy of r, and every call comes before checksPassed
    // is set.
    const auto refuse = [&r](const QString& text) {
        r.status = Status::failure(text);
        return r;
    };
    const PayKind kind = in.kind;
    const bool recycling = Session::current().business.ticketRecycling == u"是"_s;

    if (in.warehouse.trimmed().isEmpty())
        return refuse(u"库房名称不能为空！！"_s);
    // A blank amount counts as 0.
    const std::optional<Money> received = Money::parse(in.received.trimmed().isEmpty() ? u"0"_s : in.received.trimmed());
    if (!received)
        return refuse(u"实收货款必须是数字！！"_s);
    if (*received < Money())
        return refuse(u"实收货款不能为负数！！"_s);

    QList<CollectionRow> rowsNow;
    bool extraBuckets = false;
    WorkerCommission earns = WorkerCommission::None;
    QStringList tickets;
    try {
        // The rows are read again from the work table, so the counts saved by setRow are the ones
        // that get checked and written.
        rowsNow = rows(order.key);
        extraBuckets = books::extraReturnsAllowed(db_);
        if (rowsNow.isEmpty())
            return refuse(u"没有需要收款的订单明细！！"_s);
        // Every row in grid order; the first failure ends the save with nothing written.
        for (const CollectionRow& row : rowsNow) {
            if (row.returned < 0 || row.lent < 0 || row.rented < 0 || row.deposit < Money())
                return refuse(row.product + u"的空桶入库数量、借桶数量、租桶数量和租桶押金不能为负数"_s);
            if (row.returned > books::kMaxCount || row.lent > books::kMaxCount || row.rented > books::kMaxCount)
                return refuse(u"数量不能大于%1！！"_s.arg(books::kMaxCount));
            const qint64 buckets = row.returned + row.lent + row.rented;
            if (row.productType != kBucketWater) {
                if (buckets != 0)
                    return refuse(row.product + u"的产品类型不是【桶装水】，不应该填写：空桶入库数量、借桶数量、租桶数量"_s);
            } else if (!extraBuckets && Money::fromYuan(buckets) != row.quantity) {
                return refuse(row.product + u"订单桶数量不等于空桶入库数量+借桶数量+租桶数量"_s);
            }
        }
        // The card pays per product: two lines of one product must fit the balance together.
        if (kind == PayKind::Card) {
            // need adds up whole units per product: two lines of one product with 2 and 3 units
            // need 5 from that product's balance.
            std::map<QString, qint64> need;
            for (const CollectionRow& row : rowsNow)
                need[row.product] += whole(row.quantity);
            for (const CollectionRow& row : rowsNow) {
                const auto balance = books::cardBalance(db_, order.customerId, row.product);
                // nullopt means the customer's card holds no entry for the product.
                if (!balance)
                    return refuse(kNoCardProduct);
                if (*balance < need[row.product])
                    return refuse(kCardShort);
            }
        }
        if (in.tracking) {
            // The typed numbers go through distinctTicketNumbers, and the first one reported by
            // firstClosedTicket refuses the whole collection.
            tickets = books::distinctTicketNumbers(in.ticketNumbers);
            if (const QString n = books::firstClosedTicket(db_, tickets); !n.isEmpty())
                return refuse(books::ticketNotOpenForOrder(n));
        }
        earns = commission(in.worker);
    } catch (const SqlError& e) {
        return refuse(QString::fromUtf8(kCollectionFailed) + u"："_s + e.text());
    }

    // An invalid input time means now, taken from the program's clock.
    const QDateTime when = in.time.isValid() ? in.time : Clock::instance().now();
    const QString operatorName = Session::current().operatorName;
    const QString kindText = payKindText(kind);
    const bool receipt = kind == PayKind::PrepaidReceipt;
    // Set before the write, so a failure after this point comes from the transaction and not from
    // the input checks.
    r.checksPassed = true;
    QStringList notices;
    r.status = inTransaction(db_, QString::fromUtf8(kCollectionFailed) + u"："_s, [&] {
        notices.clear();
        // One event per collection, with a note naming the pay kind and both switches; its number
        // is stored on each line as 收款事件号.
        const qint64 event = books::beginEvent(db_, u"收款"_s, order.orderNumber,
                                               u"收款方式=%1;水票循环使用=%2;允许多返空桶=%3"_s.arg(
                                                   kindText, recycling ? u"是"_s : u"否"_s, extraBuckets ? u"是"_s : u"否"_s));
        // Under the write lock: every line is still there and still waits for this collection.
        for (const CollectionRow& row : rowsNow) {
            Sql q(db_, u"select * from 产品销售开票 where id=:id and 单据编号=:bh"_s,
                  {{u"id"_s, row.lineId}, {u"bh"_s, order.orderNumber}});
            const QList<QSqlRecord> found = q.all();
            // A line deleted since the window opened throws Refusal, and the write stops before
            // anything changes.
            if (found.isEmpty())
                throw Refusal(kOrderGone);
            const LineFacts f = lineFacts(found.first());
            const QString m = order.prepaidReceipt ? receiptRefusal(f) : collectRefusal(f);
            if (!m.isEmpty())
                throw Refusal(m);
        }
        // The card check runs again under the lock, this time once per product.
        if (kind == PayKind::Card) {
            std::map<QString, qint64> need;
            for (const CollectionRow& row : rowsNow)
                need[row.product] += whole(row.quantity);
            for (const auto& [product, n] : need) {
                const auto balance = books::cardBalance(db_, order.customerId, product);
                if (!balance)
                    throw Refusal(kNoCardProduct);
                if (*balance < n)
                    throw Refusal(kCardShort);
            }
        }
        if (!tickets.isEmpty())
            books::useNumberedTickets(db_, tickets, {when, order.name, order.address, order.orderNumber, {}});
        // Cash books a single money row for the whole amount received, not one per line.
        if (kind == PayKind::Cash) {
            books::MoneyRow m;
            m.name = u"送水收款"_s;
            m.amount = *received;
            m.handler = operatorName;
            m.time = when.date();
            m.documentNumber = order.orderNumber;
            books::addMoneyRow(db_, m);
        }
        // Only cash records the amount received as paid, written on every line; other kinds write
        // 0.
        const Money paid = kind == PayKind::Cash ? *received : Money();
        for (const CollectionRow& row : rowsNow) {
            // Tickets and card are charged per line in whole units, so 2.5 units charge 2.
            if (kind == PayKind::Tickets)
                books::payInTickets(db_, order.customerId, order.name, row.product, whole(row.quantity), recycling);
            else if (kind == PayKind::Card)
                books::adjustCardBalance(db_, order.customerId, order.name, row.product, -whole(row.quantity));
            QString text = u"update 产品销售开票 set 实付货款=:实付货款,欠款=0,交款完毕=:交款完毕,收款方式=:收款方式,结算日期=:结算日期,"
                           "租桶押金=:租桶押金,回桶数量=:回桶数量,租桶数=:租桶数,借桶数=:借桶数,回桶名称=:回桶名称,回单登记=:回单登记,"
                           "利润=:利润,剩余水票=:剩余水票,收款事件号=:收款事件号"_s;
            // Without an earning worker the line's 提成 is set to 0; an earning worker leaves it as
            // stored.
            if (earns != WorkerCommission::Earns)
                text += u",提成=0"_s;
            if (kind == PayKind::Tickets)
                text += u",实付票数=数量"_s;
            else if (kind == PayKind::Signed)
                text += u",签单数=数量,签单日期=:签单日期,签单人姓名=:签单人姓名"_s;
            text += u" where id=:id"_s;
            Sql u(db_, text);
            u.bind(u"实付货款"_s, paid)
                .bind(u"交款完毕"_s, true)
                .bind(u"收款方式"_s, kindText)
                .bind(u"结算日期"_s, dates::isoDate(when.date()))
                .bind(u"租桶押金"_s, row.deposit)
                .bind(u"回桶数量"_s, row.returned)
                .bind(u"租桶数"_s, row.rented)
                .bind(u"借桶数"_s, row.lent)
                .bind(u"回桶名称"_s, row.bucketName.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(row.bucketName))
                .bind(u"回单登记"_s, receipt ? QVariant(u"是"_s) : QVariant(QMetaType(QMetaType::QString)))
                .bind(u"利润"_s, profitOf(db_, kind, row.unitPrice, row.quantity, row.product))
                .bind(u"剩余水票"_s, books::ticketsLeft(db_, order.customerId))
                .bind(u"收款事件号"_s, event)
                .bind(u"id"_s, row.lineId);
            books::keepRow(db_, u"产品销售开票"_s, row.lineId);
            // The signed-only parameters are bound only when the statement names them.
            if (kind == PayKind::Signed)
                u.bind(u"签单日期"_s, dates::isoDate(when.date())).bind(u"签单人姓名"_s, in.signer);
            u.run();

            const books::BucketHolder holder = holderOf(order);
            if (row.returned != 0) {
                // A nameless bucket is still received, and a notice is added.
                if (row.bucketName.trimmed().isEmpty())
                    notices << kNamelessBucket;
                books::receiveBuckets(db_, {row.bucketName, in.warehouse, row.returned, when, operatorName,
                                            u"单一回单入库"_s, order.orderNumber, row.lineId});
                if (extraBuckets) {
                    // The surplus over the quantity: quantity 5 with 6 returned and none lent or
                    // rented settles 1 extra return.
                    const qint64 extra = row.returned + row.rented + row.lent - whole(row.quantity);
                    if (extra > 0)
                        books::settleExtraReturn(db_, holder, row.bucketName, extra, when, order.orderNumber);
                }
            }
            if (row.rented != 0)
                books::rentBuckets(db_, {holder, row.bucketName, row.rented, row.deposit, when, in.warehouse, operatorName,
                                         books::RentalSource::Order, order.orderNumber, row.lineId});
            if (row.lent != 0)
                books::lendBuckets(db_, {holder, row.bucketName, row.lent, when, order.orderNumber, {}, operatorName, false});
        }
        // Points follow the typed amount received, whatever the pay kind.
        books::adjustPoints(db_, order.customerId, *received);
    });
    // Notices are passed on only when the transaction succeeded.
    if (r.status)
        r.notices = notices;
    return r;
}

QList<UnpaidLine> CollectionService::unpaid(const UnpaidFilter& f) const { return openLines(db_, OpenLines::Unpaid, f); }

BatchCollectionResult CollectionService::collectBatch(const QList<qint64>& lineIds, const std::optional<PayKind>& uniform,
                                                      const QString& warehouse) const
{
    BatchCollectionResult r;
    if (warehouse.trimmed().isEmpty()) {
        r.status = Status::failure(u"库房名称不能为空！！"_s);
        return r;
    }
    const QDateTime now = Clock::instance().now();
    const QString today = dates::isoDate(now.date());
    const QString operatorName = Session::current().operatorName;
    const bool recycling = Session::current().business.ticketRecycling == u"是"_s;
    QStringList notices;
    r.status = inTransaction(db_, QString::fromUtf8(kCollectionFailed) + u"："_s, [&] {
        notices.clear();
        // The counters are reset inside the body, so they describe only this run of it.
        r.collected = r.skipped = 0;
        // First everything is read and checked under the write lock; nothing is written before.
        // A ticked line takes the rest of its order with it: the money received is the order's,
        // written on every line, and so counted once.
        QStringList orderNumbers;
        // The ids the caller chose, to tell them apart from lines collected along with them.
        QSet<qint64> ticked(lineIds.cbegin(), lineIds.cend());
        for (qint64 id : lineIds) {
            Sql q(db_, u"select 单据编号,交款完毕 from 产品销售开票 where id=:id"_s, {{u"id"_s, id}});
            const QList<QSqlRecord> found = q.all();
            // A missing line or a line already paid counts as skipped rather than refusing the
            // batch.
            if (found.isEmpty() || found.first().value(1).toInt() != 0) {
                ++r.skipped;
                continue;
            }
            const QString number = found.first().value(0).toString();
            // Each order number is kept once, in the order first seen, so an order is collected
            // once however many of its lines were ticked.
            if (!orderNumbers.contains(number))
                orderNumbers << number;
        }
        struct Line {
            QSqlRecord record;
            PayKind kind;
            QString bucket;
        };
        QList<QList<Line>> orders;
        std::map<std::pair<qint64, QString>, qint64> cardNeed;
        for (const QString& number : orderNumbers) {
            Sql q(db_, u"select * from 产品销售开票 where 单据编号=:bh and 交款完毕=:wb order by id"_s,
                  {{u"bh"_s, number}, {u"wb"_s, false}});
            QList<Line> lines;
            for (const QSqlRecord& rec : q.all()) {
                Line l{rec, PayKind::Cash, {}};
                const QString own = rec.value(u"收款方式"_s).toString();
                // A uniform kind overrides every line; otherwise the stored 收款方式 decides, and any
                // text other than tickets, signed, card or free, prepaid receipt included, is
                // collected as cash.
                if (uniform)
                    l.kind = *uniform;
                else if (own == payKindText(PayKind::Tickets))
                    l.kind = PayKind::Tickets;
                else if (own == payKindText(PayKind::Signed))
                    l.kind = PayKind::Signed;
                else if (own == payKindText(PayKind::Card))
                    l.kind = PayKind::Card;
                else if (own == payKindText(PayKind::Free))
                    l.kind = PayKind::Free;
                const QString product = rec.value(u"产品名称"_s).toString();
                // Only bucket water brings empty buckets back.
                if (rec.value(u"产品类型"_s).toString() == kBucketWater)
                    l.bucket = bucketOf(db_, product);
                // Card needs add up per customer and product across every order of the batch, so
                // the balance check sees the batch's whole demand.
                if (l.kind == PayKind::Card)
                    cardNeed[{rec.value(u"客户编号"_s).toLongLong(), product}] += whole(Money::fromDb(rec.value(u"数量"_s)));
                lines << l;
            }
            orders << lines;
        }
        // Every card balance is checked before the first write of the batch.
        for (const auto& [who, n] : cardNeed) {
            const auto balance = books::cardBalance(db_, who.first, who.second);
            if (!balance)
                throw Refusal(kNoCardProduct);
            if (*balance < n)
                throw Refusal(kCardShort);
        }

        for (const QList<Line>& lines : orders) {
            // Each order's collection is an event of its own, so that editing one order undoes its own.
            const qint64 event = books::beginEvent(db_, u"成批收款"_s, lines.first().record.value(u"单据编号"_s).toString(),
                                                   u"水票循环使用=%1"_s.arg(recycling ? u"是"_s : u"否"_s));
            // total is the sum of the order's 应付货款 over lines of every kind; for example, 36 and
            // 20 give 56.
            Money total;
            for (const Line& l : lines)
                total += Money::fromDb(l.record.value(u"应付货款"_s));
            bool cashBooked = false;
            for (const Line& l : lines) {
                const QSqlRecord& rec = l.record;
                const qint64 id = rec.value(u"id"_s).toLongLong();
                const QString number = rec.value(u"单据编号"_s).toString();
                const QString product = rec.value(u"产品名称"_s).toString();
                const qint64 customerId = rec.value(u"客户编号"_s).toLongLong();
                const QString name = rec.value(u"客户姓名"_s).toString();
                const Money quantity = Money::fromDb(rec.value(u"数量"_s));
                const Money due = Money::fromDb(rec.value(u"应付货款"_s));
                // The first cash line books the money row for the order's total, linked to that
                // line's id; later cash lines book none.
                if (l.kind == PayKind::Cash && !cashBooked) {
                    books::MoneyRow m;
                    m.name = u"送水收款"_s;
                    m.amount = total;
                    m.handler = operatorName;
                    m.time = now.date();
                    m.documentNumber = number;
                    m.lineId = id;
                    books::addMoneyRow(db_, m);
                    cashBooked = true;
                }
                // In a batch every bucket-water line returns all its buckets: 回桶数量 is the whole
                // quantity, with nothing lent or rented.
                const bool intake = !l.bucket.trimmed().isEmpty();
                QString text = u"update 产品销售开票 set 交款完毕=:交款完毕,实付货款=:实付货款,欠款=0,收款方式=:收款方式,"
                               "回桶名称=:回桶名称,回桶数量=:回桶数量,结算日期=:结算日期,利润=:利润,收款事件号=:收款事件号"_s;
                if (l.kind == PayKind::Tickets)
                    text += u",实付票数=数量"_s;
                else if (l.kind == PayKind::Signed)
                    text += u",签单数=数量,签单日期=:签单日期"_s;
                // Requiring 交款完毕 false keeps a line from being paid twice.
                text += u" where id=:id and 交款完毕=:wb"_s;
                Sql u(db_, text);
                u.bind(u"交款完毕"_s, true)
                    .bind(u"实付货款"_s, l.kind == PayKind::Cash ? total : Money())
                    .bind(u"收款方式"_s, payKindText(l.kind))
                    .bind(u"回桶名称"_s, intake ? QVariant(l.bucket) : QVariant(QMetaType(QMetaType::QString)))
                    .bind(u"回桶数量"_s, intake ? whole(quantity) : qint64(0))
                    .bind(u"结算日期"_s, today)
                    .bind(u"利润"_s, profitOf(db_, l.kind, Money::fromDb(rec.value(u"销售单价"_s)), quantity, product))
                    .bind(u"收款事件号"_s, event)
                    .bind(u"id"_s, id)
                    .bind(u"wb"_s, false);
                books::keepRow(db_, u"产品销售开票"_s, id);
                if (l.kind == PayKind::Signed)
                    u.bind(u"签单日期"_s, today);
                u.run();
                if (u.rowsAffected() != 1)
                    throw Refusal(kOrderGone);  // cannot happen under the lock; never book twice
                ++r.collected;
                // A line collected only because it shares an order with a ticked line gets a
                // notice naming the order and the product.
                if (!ticked.contains(id))
                    notices << number + u"：同一订单的"_s + product + u"一并收款"_s;
                if (intake)
                    books::receiveBuckets(db_, {l.bucket, warehouse, whole(quantity), now, operatorName, u"成批收款"_s, number, id});
                if (l.kind == PayKind::Tickets)
                    books::payInTickets(db_, customerId, name, product, whole(quantity), recycling);
                else if (l.kind == PayKind::Card)
                    books::adjustCardBalance(db_, customerId, name, product, -whole(quantity));
                // Points here follow each line's due amount, not an amount received.
                books::adjustPoints(db_, customerId, due);
            }
        }
    });
    if (r.status) {
        r.notices = notices;
        // On success the status message is replaced with kCollectionDone.
        r.status.message = QString::fromUtf8(kCollectionDone);
    }
    return r;
}

QStringList CollectionService::allWorkers() const { return workerNames(db_); }

QStringList CollectionService::warehouses() const { return warehouseNames(db_); }

}  // namespace wd::orders
