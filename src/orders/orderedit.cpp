#include "orders/orderedit.h"

#include "books/books.h"
#include "books/stock.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "orders/orderstate.h"

#include <QHash>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

const QString kOrderGone = u"没有找到该订单，可能已被删除！！"_s;
const QString kPrepaidShort = u"预付款金额不足！！"_s;

QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }
QVariant nullNumber() { return QVariant(QMetaType(QMetaType::Double)); }

QList<QSqlRecord> storedLines(QSqlDatabase db, const QString& number)
{
    Sql q(db, u"select * from 产品销售开票 where 单据编号=:单据编号 order by id"_s, {{u"单据编号"_s, number}});
    return q.all();
}

qint64 whole(Money m) { return m.units() / Money::kScale; }

// Moves the empty-bucket stock of one bucket product in one warehouse; a missing row is added.
void adjustBucketStock(QSqlDatabase db, const QString& product, const QString& warehouse, qint64 delta)
{
    const int changed = sqlRun(db, u"update 空桶库存表 set 数量=coalesce(数量,0)+:n where 产品名称=:产品名称 and 库房名称=:库房名称"_s,
                               {{u"n"_s, delta}, {u"产品名称"_s, product}, {u"库房名称"_s, warehouse}});
    if (changed == 0)
        sqlRun(db, u"insert into 空桶库存表 (产品名称,库房名称,数量) values (:产品名称,:库房名称,:数量)"_s,
               {{u"产品名称"_s, product}, {u"库房名称"_s, warehouse}, {u"数量"_s, delta}});
}

// Moves a customer's card units of one product; a missing row is added.
void adjustCardBalance(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                       qint64 delta)
{
    const int changed = sqlRun(db, u"update 客户水卡总表 set 还剩数量=coalesce(还剩数量,0)+:n where 客户编号=:客户编号 and 产品名称=:产品名称"_s,
                               {{u"n"_s, delta}, {u"客户编号"_s, customerId}, {u"产品名称"_s, product}});
    if (changed == 0)
        sqlRun(db, u"insert into 客户水卡总表 (客户编号,客户名称,产品名称,还剩数量) values (:客户编号,:客户名称,:产品名称,:还剩数量)"_s,
               {{u"客户编号"_s, customerId},
                {u"客户名称"_s, customerName.isEmpty() ? u" "_s : customerName},
                {u"产品名称"_s, product},
                {u"还剩数量"_s, delta}});
}

}  // namespace

std::optional<EditedOrder> OrderEditService::read(const QString& orderNumber) const
{
    const QList<QSqlRecord> lines = storedLines(db_, orderNumber);
    if (lines.isEmpty())
        return std::nullopt;
    const QSqlRecord& first = lines.first();
    EditedOrder o;
    o.orderNumber = orderNumber;
    o.customerId = first.value(u"客户编号"_s).toLongLong();
    o.worker = first.value(u"配送工"_s).toString();
    o.deliveryRemark = first.value(u"发货备注"_s).toString();
    o.paymentKind = first.value(u"收款方式"_s).toString();
    o.orderTime = first.value(u"时间"_s).toString();
    o.orderDate = dates::parseDate(first.value(u"购物日期"_s).toString());
    o.saleType = first.value(u"销售类型"_s).toString();
    o.address = first.value(u"地址"_s).toString();
    o.warehouse = first.value(u"库房名称"_s).toString();
    const QVariant interval = first.value(u"订水间隔天数"_s);
    if (!interval.isNull() && !interval.toString().isEmpty())
        o.interval = interval;
    for (const QSqlRecord& r : lines) {
        const QString recording = r.value(u"录音文件"_s).toString();
        if (!o.recordingFile && !recording.isEmpty())
            o.recordingFile = recording;
        EditedOrder::Line l;
        l.product = r.value(u"产品名称"_s).toString();
        l.productType = r.value(u"产品类型"_s).toString();
        l.quantity = Money::fromDb(r.value(u"数量"_s));
        l.unitPrice = Money::fromDb(r.value(u"销售单价"_s));
        l.amount = Money::fromDb(r.value(u"应付货款"_s));
        l.commission = Money::fromDb(r.value(u"提成"_s)).toString();
        if (!r.value(u"原价"_s).isNull())
            l.originalPrice = Money::fromDb(r.value(u"原价"_s));
        o.quantity += l.quantity;
        o.amount += l.amount;
        o.lines << l;
    }
    if (o.paymentKind == QString::fromUtf8(kPrepaid))
        o.prepaidTaken = o.amount;
    return o;
}

void OrderEditService::fillBasket(const QString& key, const EditedOrder& o) const
{
    const Status s = inTransaction(db_, [&] {
        sqlRun(db_, u"delete from 销售临时表 where 电话号码=:电话号码"_s, {{u"电话号码"_s, key}});
        for (const EditedOrder::Line& l : o.lines)
            sqlRun(db_,
                   u"insert into 销售临时表 (电话号码,产品名称,数量,总金额,提成,销售单价,产品类型,应付货款,原价) "
                   "values (:电话号码,:产品名称,:数量,:总金额,:提成,:销售单价,:产品类型,:应付货款,:原价)"_s,
                   {{u"电话号码"_s, key},
                    {u"产品名称"_s, l.product},
                    {u"数量"_s, l.quantity.toString()},
                    {u"总金额"_s, l.amount.toString()},
                    {u"提成"_s, l.commission},
                    {u"销售单价"_s, l.unitPrice.toString()},
                    {u"产品类型"_s, l.productType},
                    {u"应付货款"_s, l.amount},
                    {u"原价"_s, l.originalPrice ? l.originalPrice->toDb() : nullNumber()}});
    });
    if (!s)
        throw SqlError(s.message);
}

EditResult OrderEditService::save(OrderEntry& entry, const EditedOrder& old, const OrderInput& in) const
{
    EditResult r;
    const auto refuse = [&r](const QString& text) {
        r.status = Status::failure(text);
        return r;
    };
    const QString kind = entry.paymentKind();
    const bool prepaid = kind == QString::fromUtf8(kPrepaid);

    // 1. to 5.: the fields, and what the stored order allows.
    if (in.smsWorker && (in.worker.isEmpty() || in.worker == QString::fromUtf8(kNoWorker)))
        return refuse(u"发送短信必须选择配送工！！"_s);
    QList<QSqlRecord> stored;
    QList<BasketLine> basket;
    try {
        stored = storedLines(db_, old.orderNumber);
        basket = entry.lines();
    } catch (const SqlError& e) {
        return refuse(QString::fromUtf8(kEditFailed) + e.text());
    }
    if (stored.isEmpty())
        return refuse(kOrderGone);
    QList<LineFacts> facts;
    for (const QSqlRecord& l : stored)
        facts << lineFacts(l);
    if (const QString m = editRefusal(facts); !m.isEmpty())
        return refuse(m);
    if (in.worker.isEmpty() && !in.pickup)
        return refuse(u"请选择配送工！！"_s);
    if (in.address.isEmpty())
        return refuse(u"请填写客户地址！！"_s);
    if (in.warehouse.isEmpty())
        return refuse(u"请填写库房信息！！"_s);
    // An edit that empties the basket would delete the order and book a visit with nothing in it.
    while (!basket.isEmpty() && basket.last().product.isEmpty())
        basket.removeLast();
    if (basket.isEmpty())
        return refuse(u"请输入订水内容！！"_s);
    Money total, quantity;
    for (const BasketLine& l : basket) {
        total += l.amount;
        quantity += l.quantity;
    }
    // 8. the balance shown, with what the old order took back in.
    if (prepaid && Money::parse(in.prepaidShown).value_or(Money()) < total - old.prepaidTaken)
        return refuse(kPrepaidShort);

    const QDateTime now = Clock::instance().now();
    const QDate orderDate = in.appointment ? in.appointmentDate : old.orderDate;
    const QString operatorName = Session::current().operatorName;
    const bool ships = stationShips();
    const EntryState state = entryState(kind, in.pickup, ships);
    const bool checkStock = Session::current().station.stockWarning.isEmpty()
                            || Session::current().station.stockWarning == u"提示"_s;
    const bool ticketRecycling = Session::current().business.ticketRecycling == u"是"_s;
    r.checksPassed = true;
    r.orderDate = orderDate;

    QStringList notices;
    qint64 customerId = entry.customerId();
    r.status = inTransaction(db_, QString::fromUtf8(kEditFailed), [&] {
        notices.clear();
        // The order as stored now, under the write lock.
        const QList<QSqlRecord> lines = storedLines(db_, old.orderNumber);
        if (lines.isEmpty())
            throw Refusal(kOrderGone);
        QList<LineFacts> nowFacts;
        for (const QSqlRecord& l : lines)
            nowFacts << lineFacts(l);
        if (const QString m = editRefusal(nowFacts); !m.isEmpty())
            throw Refusal(m);

        // 9. Reverse what every old line wrote, against the old lines' own customer.
        const qint64 oldCustomer = lines.first().value(u"客户编号"_s).toLongLong();
        const QString oldKind = lines.first().value(u"收款方式"_s).toString();
        Money oldAmount, oldQuantity, pointsBack;
        bool ticketsUsed = false;
        for (const QSqlRecord& l : lines) {
            const qint64 id = l.value(u"id"_s).toLongLong();
            const QString product = l.value(u"产品名称"_s).toString();
            const Money q = Money::fromDb(l.value(u"数量"_s));
            const Money due = Money::fromDb(l.value(u"应付货款"_s));
            const QString lineKind = l.value(u"收款方式"_s).toString();
            const bool paid = l.value(u"交款完毕"_s).toInt() != 0;
            const QString customerName = l.value(u"客户姓名"_s).toString();
            oldAmount += due;
            oldQuantity += q;
            // Stock back to the warehouse the line took it from, by the rule it was taken by.
            books::adjustProductStock(db_, l.value(u"库房名称"_s).toString(), product, q, books::MissingStockRow::Leave);
            // Buckets taken back at delivery: out of the stock of the bucket product they went into.
            Sql intake(db_, u"select 数量,库房名称,产品名称 from 空桶入库明细表 where 订水单据编号=:订水单据编号 and 销售开票id=:销售开票id"_s,
                       {{u"订水单据编号"_s, old.orderNumber}, {u"销售开票id"_s, id}});
            for (const QSqlRecord& row : intake.all()) {
                const qint64 n = row.value(0).toLongLong();
                if (n == 0)
                    continue;
                if (row.value(2).toString().trimmed().isEmpty())
                    notices << u"空桶名称为空，空桶库存会出现一条无产品名称的空桶"_s;
                adjustBucketStock(db_, row.value(2).toString(), row.value(1).toString(), -n);
            }
            sqlRun(db_, u"delete from 空桶入库明细表 where 订水单据编号=:订水单据编号 and 销售开票id=:销售开票id"_s,
                   {{u"订水单据编号"_s, old.orderNumber}, {u"销售开票id"_s, id}});
            // Rented and lent buckets were booked under the bucket product, not the water.
            const QString bucket = l.value(u"回桶名称"_s).toString();
            if (!bucket.trimmed().isEmpty()) {
                for (const char* table : {"欠桶", "欠桶明细表", "出租桶", "出租桶明细"})
                    sqlRun(db_, u"delete from %1 where 单据编号=:单据编号 and 产品名称=:产品名称"_s.arg(QString::fromUtf8(table)),
                           {{u"单据编号"_s, old.orderNumber}, {u"产品名称"_s, bucket}});
            }
            if (!paid)
                continue;
            if (lineKind == QString::fromUtf8(kTickets)) {
                books::adjustTicketBalance(db_, oldCustomer, customerName, product, whole(q));
                if (ticketRecycling)
                    books::adjustTicketStock(db_, product, -whole(q));
                ticketsUsed = true;
            } else if (lineKind == QString::fromUtf8(kCard)) {
                adjustCardBalance(db_, oldCustomer, customerName, product, whole(q));
            }
            // Collection added the amount to the points; a prepaid order's points came at entry.
            if (lineKind != QString::fromUtf8(kPrepaid))
                pointsBack += due;
        }
        sqlRun(db_, u"delete from 费用登记表 where 单据编号=:单据编号"_s, {{u"单据编号"_s, old.orderNumber}});
        if (ticketsUsed)
            sqlRun(db_, u"update 水票跟踪 set 消费时间=null,消费人=null,消费地址=null,单据编号=null where 单据编号=:单据编号"_s,
                   {{u"单据编号"_s, old.orderNumber}});

        // 10. The old order's share of the customer's totals.
        const Money oldTaken = oldKind == QString::fromUtf8(kPrepaid) ? oldAmount : Money();
        if (oldCustomer > 0)
            sqlRun(db_,
                   u"update 客户资料 set 订水总数量=coalesce(订水总数量,0)-:订水总数量,订水总金额=coalesce(订水总金额,0)-:订水总金额,"
                   "订水总次数=coalesce(订水总次数,0)-1,预付款剩余=coalesce(预付款剩余,0)+:修改前用预付款,积分=coalesce(积分,0)-:积分 where id=:id"_s,
                   {{u"订水总数量"_s, whole(oldQuantity)},
                    {u"订水总金额"_s, oldAmount},
                    {u"修改前用预付款"_s, oldTaken},
                    {u"积分"_s, oldTaken + pointsBack},
                    {u"id"_s, oldCustomer}});
        // 11.
        sqlRun(db_, u"delete from 产品销售开票 where 单据编号=:单据编号"_s, {{u"单据编号"_s, old.orderNumber}});

        // The prepaid balance as stored now, the old order's share given back above.
        if (prepaid) {
            const Money stored = customerId > 0 ? Money::fromDb(sqlScalar(db_, u"select 预付款剩余 from 客户资料 where id=:id"_s,
                                                                          {{u"id"_s, customerId}}))
                                                : Money();
            if (stored < total)
                throw Refusal(kPrepaidShort);
        }
        // 12. Stock warnings; the save goes on.
        if (checkStock) {
            QHash<QString, Money> taken;
            for (const BasketLine& l : basket) {
                const auto stock = books::productStock(db_, in.warehouse, l.product);
                taken[l.product] += l.quantity;
                if (!stock)
                    notices << l.product + u"在"_s + in.warehouse + u"没有货了"_s;
                else if (taken[l.product] > *stock)
                    notices << l.product + u"在"_s + in.warehouse + u"订水数量大于库存数量"_s;
            }
        }

        // 13. The customer record: a new customer is added, a known one takes the new totals.
        const Money spent = prepaid ? total : Money();
        if (customerId <= 0) {
            if (sqlScalar(db_, u"select id from 客户资料 where 联系地址=:联系地址 limit 1"_s, {{u"联系地址"_s, in.address}}).isValid())
                throw Refusal(u"该用户被判断为新用户，但该地址已经被登记"_s);
            if (prepaid && total > Money())
                throw Refusal(kPrepaidShort);
            Sql ins(db_,
                    u"insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码,客户类型,客户单位,客户地区,小区域,备用1,订水总数量,订水总金额,订水总次数,提成,积分,预付款剩余)"
                    " values (:客户姓名,:联系电话,:联系地址,:手工编码,:客户类型,:客户单位,:客户地区,:小区域,:备用1,:订水总数量,:订水总金额,1,:提成,0,0)"_s,
                    {{u"客户姓名"_s, in.name},
                     {u"联系电话"_s, in.phone},
                     {u"联系地址"_s, in.address},
                     {u"手工编码"_s, in.code},
                     {u"客户类型"_s, in.type},
                     {u"客户单位"_s, in.company},
                     {u"客户地区"_s, in.region},
                     {u"小区域"_s, in.subRegion},
                     {u"备用1"_s, in.remark},
                     {u"订水总数量"_s, whole(quantity)},
                     {u"订水总金额"_s, total},
                     {u"提成"_s, entry.customerRate()}});
            ins.run();
            customerId = ins.lastInsertId().toLongLong();
        } else {
            // The address becomes the default one only for a customer who has no other.
            const bool oneAddress =
                sqlScalar(db_, u"select count(*) from 多个地址 where 客户编号=:客户编号"_s, {{u"客户编号"_s, customerId}}).toLongLong() == 0;
            sqlRun(db_,
                   u"update 客户资料 set 备用1=:备用1,联系电话=:联系电话,客户类型=:客户类型,客户地区=:客户地区,小区域=:小区域,客户姓名=:客户姓名,手工编码=:手工编码,客户单位=:客户单位"
                   ",订水总数量=coalesce(订水总数量,0)+:订水总数量,订水总金额=coalesce(订水总金额,0)+:订水总金额,订水总次数=coalesce(订水总次数,0)+1"
                   ",预付款剩余=coalesce(预付款剩余,0)-:本次消费,积分=coalesce(积分,0)+:积分,联系地址=case when :一个地址=1 then :联系地址 else 联系地址 end where id=:id"_s,
                   {{u"备用1"_s, in.remark},
                    {u"联系电话"_s, in.phone},
                    {u"客户类型"_s, in.type},
                    {u"客户地区"_s, in.region},
                    {u"小区域"_s, in.subRegion},
                    {u"客户姓名"_s, in.name},
                    {u"手工编码"_s, in.code},
                    {u"客户单位"_s, in.company},
                    {u"订水总数量"_s, whole(quantity)},
                    {u"订水总金额"_s, total},
                    {u"本次消费"_s, spent},
                    {u"积分"_s, spent},
                    {u"一个地址"_s, oneAddress},
                    {u"联系地址"_s, in.address},
                    {u"id"_s, customerId}});
        }

        // 14.
        const qint64 ticketsLeft = sqlScalar(db_, u"select sum(还剩数量) as cc from 客户水票总表 where 客户编号=:bh"_s,
                                             {{u"bh"_s, customerId}})
                                       .toLongLong();
        bool workerTakesCommission = true;
        if (prepaid && !in.worker.isEmpty())
            workerTakesCommission = sqlScalar(db_, u"select 配送提成 from 员工列表 where 姓名=:姓名"_s, {{u"姓名"_s, in.worker}})
                                        .toString()
                                    != u"否"_s;

        // 15. The new lines under the same number, date and time.
        QString sms = in.name + u"/"_s + in.phone + u"/"_s + in.address + u"["_s;
        const QString timeText = dates::isoDateTime(now);
        Money before, after;
        for (const BasketLine& l : basket) {
            const books::StockMove move =
                books::adjustProductStock(db_, in.warehouse, l.product, -l.quantity, books::MissingStockRow::Leave);
            if (move.found) {
                before = move.before;
                after = move.after;
            }
            sms += l.product + u":"_s + l.quantity.toString();
            Money commission = Money::parse(l.commission).value_or(Money());
            if (in.pickup || (prepaid && !workerTakesCommission))
                commission = Money();
            if (!state.paid)
                notices << QString::fromUtf8(kBackToUnshipped);
            Sql ins(db_,
                    u"insert into 产品销售开票 (单据编号,购物日期,产品名称,数量,应付货款,配送工,客户编号,提成,欠款,区域,地址,电话,时间,收款方式,客户姓名,小区域,销售单价,已发数量,发货完毕,售前库存,售后库存,是否预约,预约时间,发货备注,交款完毕,手工编号,操作员,单位,发货时间"
                    ",回单登记,客户类型,库房名称,订水间隔天数,产品类型,历史欠桶,历史签单,剩余水票,订水时间,原价,录音文件) values (:单据编号,:购物日期,:产品名称,:数量,:应付货款,:配送工,:客户编号,:提成,:欠款,:区域,:地址,:电话,:时间,:收款方式,:客户姓名,:小区域,:销售单价"
                    ",:已发数量,:发货完毕,:售前库存,:售后库存,:是否预约,:预约时间,:发货备注,:交款完毕,:手工编号,:操作员,:单位,:发货时间,:回单登记,:客户类型,:库房名称,:订水间隔天数,:产品类型,:历史欠桶,:历史签单,:剩余水票,:订水时间,:原价,:录音文件)"_s);
            ins.bind(u"单据编号"_s, old.orderNumber)
                .bind(u"购物日期"_s, dates::isoDate(orderDate))
                .bind(u"产品名称"_s, l.product)
                .bind(u"数量"_s, l.quantity)
                .bind(u"应付货款"_s, l.amount)
                .bind(u"配送工"_s, in.worker)
                .bind(u"客户编号"_s, QVariant(customerId))
                .bind(u"提成"_s, commission)
                .bind(u"欠款"_s, l.amount)
                .bind(u"区域"_s, in.region)
                .bind(u"地址"_s, in.address)
                .bind(u"电话"_s, in.phone)
                .bind(u"时间"_s, old.orderTime)
                .bind(u"收款方式"_s, kind)
                .bind(u"客户姓名"_s, in.name)
                .bind(u"小区域"_s, in.subRegion)
                .bind(u"销售单价"_s, l.unitPrice)
                .bind(u"已发数量"_s, state.shipped ? l.quantity : Money())
                .bind(u"发货完毕"_s, state.shipped)
                .bind(u"售前库存"_s, before)
                .bind(u"售后库存"_s, after)
                .bind(u"是否预约"_s, in.appointment)
                .bind(u"预约时间"_s, in.appointment ? QVariant(dates::isoDate(in.appointmentDate) + u" "_s
                                                               + dates::timeOfDay(in.appointmentTime))
                                                    : nullText())
                .bind(u"发货备注"_s, in.deliveryRemark)
                .bind(u"交款完毕"_s, state.paid)
                .bind(u"手工编号"_s, in.code)
                .bind(u"操作员"_s, operatorName)
                .bind(u"单位"_s, in.company)
                .bind(u"发货时间"_s, in.pickup ? timeText : QString())
                .bind(u"回单登记"_s, state.receipt.isEmpty() ? nullText() : QVariant(state.receipt))
                .bind(u"客户类型"_s, in.type)
                .bind(u"库房名称"_s, in.warehouse)
                .bind(u"订水间隔天数"_s, old.interval.isValid() ? old.interval : QVariant(QMetaType(QMetaType::LongLong)))
                .bind(u"产品类型"_s, l.productType)
                .bind(u"历史欠桶"_s, in.owedShown)
                .bind(u"历史签单"_s, in.signedShown)
                .bind(u"剩余水票"_s, QVariant(ticketsLeft))
                .bind(u"订水时间"_s, dates::timeOfDay(now.time()))
                .bind(u"原价"_s, l.originalPrice ? l.originalPrice->toDb() : nullNumber())
                .bind(u"录音文件"_s, old.recordingFile ? QVariant(*old.recordingFile) : nullText());
            ins.run();
        }
        sms += u"]"_s + in.code + u"/"_s + entry.smsSignature();

        // 16.
        if (in.smsWorker) {
            Sql w(db_, u"select 电话 from 员工列表 where 姓名=:姓名"_s, {{u"姓名"_s, in.worker}});
            const QList<QSqlRecord> found = w.all();
            if (!found.isEmpty())
                sqlRun(db_, u"insert into fasongneirong (neirong,shouji,xingming,fssj) values (:neirong,:shouji,:xingming,:fssj)"_s,
                       {{u"neirong"_s, sms}, {u"shouji"_s, found.first().value(0).toString()}, {u"xingming"_s, in.worker}, {u"fssj"_s, u""_s}});
        }
        // 17.
        sqlRun(db_, u"update 客户资料 set 最后订水时间=:最后订水时间 where id=:id"_s,
               {{u"最后订水时间"_s, dates::isoDate(now.date())}, {u"id"_s, customerId}});
    });
    if (r.status) {
        r.notices = notices;
        r.status.message = QString::fromUtf8(kEditSaved);
    }
    return r;
}

}  // namespace wd::orders
