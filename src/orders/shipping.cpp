/*
 * Database side of shipping: it opens one order for the single shipping form, ships that order in
 * one transaction under a new day number, and composes its SMS text. It also lists open lines for
 * the batch lists and ships a ticked batch while filling 成批发货临时表 for the printed note. open only
 * reads. ship and shipBatch check the state again inside their transactions, since another desk
 * may have changed the order after it was read. Shipping numbers come from nextShippingNumber,
 * called within the transaction that writes them.
 */
#include "orders/shipping.h"

#include <QHash>

#include <algorithm>

#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "orders/daynumbers.h"
#include "orders/orderstate.h"

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

// Texts returned as the message of a failure Status.
const QString kNoOrder = u"请先选择订水单据！！"_s;
const QString kOrderGone = u"没有找到该订单，可能已被删除！！"_s;

}  // namespace

QString nextShippingNumber(QSqlDatabase db, const QDate& today)
{
    // Over today's numbers themselves, not over the lines ordered today: an older order shipped
    // today, or a booked one, continues the day's sequence instead of starting it again.
    return nextDayNumber(db, u"发货单号"_s, today, u"发货"_s);
}

// A blank order number fails before any query. A nonzero lineId must match both id and order
// number; a zero lineId lets the order's lowest-id line stand in. A SqlError becomes a failure
// status, returned with whatever was filled so far.
ShippingOpening ShippingService::open(const QString& orderNumber, qint64 lineId) const
{
    ShippingOpening o;
    if (orderNumber.trimmed().isEmpty()) {
        o.status = Status::failure(kNoOrder);
        return o;
    }
    try {
        // The state of the board's line as stored now, not as the board last showed it.
        Sql current(db_,
                    lineId ? u"select * from 产品销售开票 where id=:id and 单据编号=:bh"_s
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
        // The chosen line's stored facts decide; any nonempty refusal text stops the opening.
        const QString refusal = shipRefusal(lineFacts(line));
        if (!refusal.isEmpty()) {
            o.status = Status::failure(refusal);
            return o;
        }
        ShippingOrder& s = o.order;
        s.orderNumber = orderNumber;
        s.deliveryRemark = line.value(u"发货备注"_s).toString();
        // Only unshipped lines are listed, in id order, with 发货完毕 bound as false.
        Sql lines(db_,
                  u"select 时间,id,产品名称,数量,已发数量,客户编号,配送工,销售单价,电话,地址,单位,应付货款 from 产品销售开票 "
                  "where 单据编号=:bh and 发货完毕=:发货完毕 order by id"_s,
                  {{u"bh"_s, orderNumber}, {u"发货完毕"_s, false}});
        s.lines = lines.rowSet();
        // Phone and address come from the first unshipped line. With no unshipped line only the
        // customer id is taken from the chosen line, and phone and address stay empty.
        if (!s.lines.isEmpty()) {
            s.customerId = s.lines.value(0, u"客户编号"_s).toLongLong();
            s.phone = s.lines.value(0, u"电话"_s).toString();
            s.address = s.lines.value(0, u"地址"_s).toString();
        } else {
            s.customerId = line.value(u"客户编号"_s).toLongLong();
        }
        // A missing customer record leaves name, region, code, company and remark empty without
        // failing.
        Sql c(db_, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, s.customerId}});
        const QList<QSqlRecord> customer = c.all();
        if (!customer.isEmpty()) {
            const QSqlRecord& r = customer.first();
            s.name = r.value(u"客户姓名"_s).toString();
            s.region = r.value(u"客户地区"_s).toString();
            s.code = r.value(u"手工编码"_s).toString();
            s.company = r.value(u"客户单位"_s).toString();
            s.remark = r.value(u"备用1"_s).toString();
        }
        // Distinct 配送工 values of this customer's shipped lines, joined by two spaces.
        s.previousWorkers = sqlColumn(db_,
                                   u"select 配送工 from 产品销售开票 where 客户编号=:bh and 发货完毕=:wb group by 配送工"_s,
                                   {{u"bh"_s, s.customerId}, {u"wb"_s, true}})
                                .join(u"  "_s);
        s.workers = regionWorkerNames(db_, s.region);
    } catch (const SqlError& e) {
        o.status = Status::failure(e.text());
    }
    return o;
}

ShipResult ShippingService::ship(const QString& orderNumber, const QString& worker, bool pickup) const
{
    ShipResult r;
    // The time is taken once, so the text written to 发货时间 is the one returned.
    const QDateTime now = Clock::instance().now();
    r.time = dates::isoDateTime(now);
    r.status = inTransaction(db_, [&] {
        // Another desk may have shipped or removed the order since the form opened.
        const qint64 waiting = sqlScalar(db_, u"select count(*) from 产品销售开票 where 单据编号=:单据编号 and 发货完毕=:wb"_s,
                                         {{u"单据编号"_s, orderNumber}, {u"wb"_s, false}})
                                   .toLongLong();
        // Nothing left unshipped: the Refusal thrown here tells an order that is fully shipped
        // from one that no longer exists, and no update runs.
        if (waiting == 0) {
            const bool exists = sqlScalar(db_, u"select id from 产品销售开票 where 单据编号=:单据编号 limit 1"_s,
                                          {{u"单据编号"_s, orderNumber}})
                                    .isValid();
            throw Refusal(exists ? u"已经发货完毕了"_s : kOrderGone);
        }
        // The number is taken inside the same transaction as the update that stores it.
        r.shippingNumber = nextShippingNumber(db_, now.date());
        // Self pick-up earns no delivery commission.
        sqlRun(db_,
               u"update 产品销售开票 set 已发数量=数量,发货完毕=:wb,配送工=:配送工,发货时间=:发货时间,发货单号=:发货单号%1"
               " where 单据编号=:单据编号"_s.arg(pickup ? u",提成=0"_s : QString()),
               {{u"wb"_s, true},
                {u"配送工"_s, pickup ? QString() : worker},
                {u"发货时间"_s, r.time},
                {u"发货单号"_s, r.shippingNumber},
                {u"单据编号"_s, orderNumber}});
    });
    // On failure the number is cleared so a caller cannot show one that was never stored; the time
    // text stays.
    if (!r.status)
        r.shippingNumber.clear();
    return r;
}

// Builds name/phone/address[product:qty…]code/deliveryRemark/signature, with the product entries
// joined without any separator, e.g. "N/P/A[X:2Y:1]C/R/S". The lines are the order's unshipped
// lines as loaded by open.
QString ShippingService::smsText(const ShippingOrder& o) const
{
    QString t = o.name + u"/"_s + o.phone + u"/"_s + o.address + u"["_s;
    for (int i = 0; i < o.lines.count(); ++i)
        t += o.lines.value(i, u"产品名称"_s).toString() + u":"_s
             + Money::fromDb(o.lines.value(i, u"数量"_s)).toString();
    QString signature;
    try {
        signature = sqlScalar(db_, u"select 短信尾 from 短信帐户 limit 1"_s).toString();
    } catch (const SqlError&) {
        // The text is still worth copying without its signature.
    }
    return t + u"]"_s + o.code + u"/"_s + o.deliveryRemark + u"/"_s + signature;
}

// The flag column's name doubles as its parameter name. Rows are read back by position, so the
// select list order must match the assignments below. Reversed dates are swapped, and the upper
// bound is the day after the later date: a 1st-to-3rd filter matches 购物日期 in [1st, 4th).
QList<BatchLine> openLines(QSqlDatabase db, OpenLines which, const BatchFilter& f)
{
    const bool unpaid = which == OpenLines::Unpaid;
    const QString flag = unpaid ? u"交款完毕"_s : u"发货完毕"_s;
    QString text = u"select id,单据编号,产品名称,数量,应付货款,客户姓名,电话,地址,收款方式,客户编号 from 产品销售开票 where "_s +
                   flag + u"=:"_s + flag;
    if (f.byWorker)
        text += u" and 配送工=:配送工"_s;
    if (f.byDate)
        text += u" and 购物日期>=:sj1 and 购物日期<:sj2"_s;
    // Unpaid lines sort by order number and then id, so each order's lines stand together.
    text += unpaid ? u" order by 单据编号,id"_s : u" order by id"_s;
    Sql q(db, text);
    q.bind(flag, false);
    if (f.byWorker)
        q.bind(u"配送工"_s, f.worker);
    if (f.byDate) {
        q.bind(u"sj1"_s, dates::isoDate(std::min(f.from, f.to)));
        q.bind(u"sj2"_s, dates::isoDate(std::max(f.from, f.to).addDays(1)));
    }
    const RowSet rows = q.rowSet();
    QList<BatchLine> out;
    out.reserve(rows.count());
    for (int i = 0; i < rows.count(); ++i) {
        BatchLine l;
        l.id = rows.value(i, 0).toLongLong();
        l.orderNumber = rows.value(i, 1).toString();
        l.product = rows.value(i, 2).toString();
        l.quantity = Money::fromDb(rows.value(i, 3));
        l.amountDue = Money::fromDb(rows.value(i, 4));
        l.name = rows.value(i, 5).toString();
        l.phone = rows.value(i, 6).toString();
        l.address = rows.value(i, 7).toString();
        l.paymentKind = rows.value(i, 8).toString();
        l.customerId = rows.value(i, 9).toLongLong();
        out << l;
    }
    return out;
}

// The unshipped variant of openLines.
QList<BatchLine> ShippingService::unshipped(const BatchFilter& f) const { return openLines(db_, OpenLines::Unshipped, f); }

// The body starts from an empty note and zero totals, empties 成批发货临时表 so the table holds only this
// batch, and takes a single shipping number for the whole batch. With no ids nothing is updated,
// but the table is still emptied and the call succeeds.
BatchResult ShippingService::shipBatch(const QList<qint64>& ids, const BatchFilter& f) const
{
    BatchResult r;
    const QDateTime now = Clock::instance().now();
    r.today = dates::isoDate(now.date());
    r.time = dates::isoDateTime(now);
    r.worker = f.byWorker ? f.worker : QString();
    r.status = inTransaction(db_, [&] {
        r.noteRows.clear();
        r.cashTotal = r.ticketTotal = Money();
        r.skipped = 0;
        sqlRun(db_, u"delete from 成批发货临时表"_s);
        r.shippingNumber = nextShippingNumber(db_, now.date());
        // Shipped first, guarded by the state: a line shipped or removed meanwhile changes nothing
        // and stays off the note. Many lines per statement, their rows coming back with the update.
        constexpr qsizetype kIdsPerStatement = 200;
        QHash<qint64, QSqlRecord> shipped;
        // Ids go in chunks of 200, e.g. 450 ids give statements of 200, 200 and 50. Placeholders
        // are named after the global index, so :id0 to :id449 are distinct. The 发货完毕 false guard
        // makes a line already shipped return no row.
        for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
            const qsizetype to = std::min(ids.size(), from + kIdsPerStatement);
            QStringList names;
            for (qsizetype i = from; i < to; ++i)
                names << u":id%1"_s.arg(i);
            Sql ship(db_, u"update 产品销售开票 set 发货完毕=:发货完毕,已发数量=数量,发货单号=:发货单号 where id in (%1) and 发货完毕=:wb returning *"_s
                              .arg(names.join(u","_s)),
                     {{u"发货完毕"_s, true}, {u"发货单号"_s, r.shippingNumber}, {u"wb"_s, false}});
            for (qsizetype i = from; i < to; ++i)
                ship.bind(u"id%1"_s.arg(i), ids[i]);
            for (const QSqlRecord& l : ship.all())
                shipped.insert(l.value(u"id"_s).toLongLong(), l);
        }
        // The note follows the order the lines were ticked in; a line ticked twice ships once.
        for (qint64 id : ids) {
            const QSqlRecord l = shipped.take(id);
            if (l.isEmpty()) {
                ++r.skipped;
                continue;
            }
            // 现金 lines add their amount due and 水票 lines add their quantity; lines with any other
            // payment kind add to neither total.
            const QString kind = l.value(u"收款方式"_s).toString();
            if (kind == u"现金"_s)
                r.cashTotal += Money::fromDb(l.value(u"应付货款"_s));
            else if (kind == u"水票"_s)
                r.ticketTotal += Money::fromDb(l.value(u"数量"_s));
            r.noteRows << l;
        }
        // The note's rows go in together, a screenful of lines per statement.
        static const char* const kNoteColumns[] = {"客户姓名", "地址", "电话", "订水时间", "产品名称", "数量", "应付货款",
                                                   "收款方式", "历史欠桶", "历史签单", "剩余水票", "发货备注"};
        // 50 rows of 12 columns bind 600 parameters per statement, named like :客户姓名_i with i the
        // row's index in noteRows.
        constexpr qsizetype kPerStatement = 50;
        for (qsizetype from = 0; from < r.noteRows.size(); from += kPerStatement) {
            const qsizetype to = std::min(r.noteRows.size(), from + kPerStatement);
            QStringList tuples;
            for (qsizetype i = from; i < to; ++i) {
                QStringList names;
                for (const char* c : kNoteColumns)
                    names << u":%1_%2"_s.arg(QString::fromUtf8(c)).arg(i);
                tuples << u"("_s + names.join(u","_s) + u")"_s;
            }
            Sql ins(db_, u"insert into 成批发货临时表 (客户姓名,地址,电话,订水时间,产品名称,数量,应付货款,收款方式,历史欠桶,历史签单,剩余水票,发货备注) values "_s +
                             tuples.join(u","_s));
            for (qsizetype i = from; i < to; ++i)
                for (const char* c : kNoteColumns) {
                    const QString name = QString::fromUtf8(c);
                    ins.bind(u"%1_%2"_s.arg(name).arg(i), r.noteRows[i].value(name));
                }
            ins.run();
        }
    });
    // A failed transaction leaves no note rows or number in the result.
    if (!r.status) {
        r.noteRows.clear();
        r.shippingNumber.clear();
    }
    return r;
}

// The full worker list, unfiltered by region.
QStringList ShippingService::allWorkers() const { return workerNames(db_); }

}  // namespace wd::orders
