/*
 * Keeps customer ticket balances, ticket stock and numbered tickets, and books or deletes ticket
 * sales. Balance and stock changes use relative updates, insert a row when none exists and record
 * a journal move of the current event. A numbered ticket is open while its 水票跟踪 row has no 消费时间.
 * Selling checks that no open row exists, and using one marks only an open row. recordTicketSale
 * ties these steps together in one event; deleteTicketSale reverses a sale through the same
 * adjusters.
 */
#include "books/tickets.h"

#include "books/books.h"
#include "books/journal.h"
#include "books/stock.h"
#include "data/sql.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace wd::books {

namespace {

// Empty text is bound as a typed NULL string.
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

QVariant moneyOrNull(const std::optional<Money>& m) { return m ? m->toDb() : QVariant(QMetaType(QMetaType::Double)); }

}  // namespace

void adjustTicketBalance(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                         qint64 delta)
{
    // Older files may hold several rows for one customer and product; like every reader, the
    // move keeps to the first of them.
    const int changed = sqlRun(db,
                               u"update 客户水票总表 set 还剩数量=coalesce(还剩数量,0)+:数量 where id="
                                              "(select min(id) from 客户水票总表 where 客户编号=:客户编号 and 产品名称=:产品名称)"_s,
                               {{u"数量"_s, delta},
                                {u"客户编号"_s, customerId},
                                {u"产品名称"_s, product}});
    // No existing row means the customer has never held this product, so a row is started at
    // delta. An empty customer name is stored as a single space.
    if (changed == 0)
        sqlRun(db,
               u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) "
                              "values (:客户编号,:客户名称,:产品名称,:还剩数量)"_s,
               {{u"客户编号"_s, customerId},
                {u"客户名称"_s, customerName.isEmpty() ? u" "_s : customerName},
                {u"产品名称"_s, product},
                {u"还剩数量"_s, delta}});
    // Recorded whether the row was updated or inserted, so the journal sum follows the stored
    // balance.
    recordCount(db, Book::Tickets, {customerId, product, {}, 0}, delta);
}

void adjustTicketStock(QSqlDatabase db, const QString& product, qint64 delta)
{
    const int changed = sqlRun(db, u"update 水票库存表 set 数量=coalesce(数量,0)+:数量 where 商品名称=:商品名称"_s,
                               {{u"数量"_s, delta}, {u"商品名称"_s, product}});
    if (changed == 0)
        sqlRun(db, u"insert into 水票库存表 (商品名称,数量) values (:商品名称,:数量)"_s,
               {{u"商品名称"_s, product}, {u"数量"_s, delta}});
    recordCount(db, Book::TicketStock, {0, product, {}, 0}, delta);
}

qint64 ticketsLeft(QSqlDatabase db, qint64 customerId)
{
    // Sums every row for the customer, duplicates included. A customer with no rows gets a null
    // sum, which reads as 0.
    return sqlScalar(db, u"select sum(还剩数量) as cc from 客户水票总表 where 客户编号=:bh"_s, {{u"bh"_s, customerId}})
        .toLongLong();
}

qint64 ticketBalance(QSqlDatabase db, qint64 customerId, const QString& product)
{
    // Reads the same first row the adjusters move. A missing row reads as 0.
    return sqlScalar(db,
                     u"select coalesce(还剩数量,0) from 客户水票总表 where id="
                     "(select min(id) from 客户水票总表 where 客户编号=:客户编号 and 产品名称=:产品名称)"_s,
                     {{u"客户编号"_s, customerId}, {u"产品名称"_s, product}})
        .toLongLong();
}

void payInTickets(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                  qint64 count, bool recycling)
{
    adjustTicketBalance(db, customerId, customerName, product, -count);
    // Recycled tickets go back into stock; without recycling, only the customer's balance drops.
    if (recycling)
        adjustTicketStock(db, product, count);
}

// Trims each number, drops blanks and repeats, and keeps the order in which numbers first appear.
QStringList distinctTicketNumbers(const QStringList& typed)
{
    QStringList out;
    for (const QString& t : typed) {
        const QString n = t.trimmed();
        if (!n.isEmpty() && !out.contains(n))
            out << n;
    }
    return out;
}

bool isTicketOpen(QSqlDatabase db, const QString& number)
{
    // A number counts as open when at least one of its tracking rows has no 消费时间.
    return sqlScalar(db, u"select count(*) from 水票跟踪 where 水票号码=:水票号码 and 消费时间 is null"_s,
                     {{u"水票号码"_s, number}})
               .toLongLong() > 0;
}

QString firstClosedTicket(QSqlDatabase db, const QStringList& numbers)
{
    for (const QString& n : numbers)
        if (!isTicketOpen(db, n))
            return n;
    return {};
}

QString ticketNotOpenForOrder(const QString& number) { return u"水票编号："_s + number + u"没有销售过或者销售后使用过"_s; }

QString ticketNotOpenForReturn(const QString& number) { return u"水票编号："_s + number + u"存在问题"_s; }

void useNumberedTickets(QSqlDatabase db, const QStringList& numbers, const TicketUse& use,
                        QString (*refusal)(const QString&))
{
    for (const QString& n : numbers) {
        // Only an open row is marked, and a number with none refuses the whole operation: a
        // ticket another desk used meanwhile is never used twice.
        const int changed = sqlRun(db,
                                   u"update 水票跟踪 set 消费时间=:消费时间,消费人=:消费人,消费地址=:消费地址,单据编号=:单据编号,"
                                   "收票人=:收票人,使用事件号=:使用事件号 where 水票号码=:水票号码 and 消费时间 is null"_s,
                                   {{u"消费时间"_s, use.time},
                                    {u"消费人"_s, use.user},
                                    {u"消费地址"_s, use.address},
                                    {u"单据编号"_s, textOrNull(use.orderNumber)},
                                    {u"收票人"_s, textOrNull(use.receiver)},
                                    {u"水票号码"_s, n},
                                    {u"使用事件号"_s, currentEvent(db)}});
        // Rows marked for earlier numbers stay marked after a refusal, so the caller's transaction
        // must be rolled back.
        if (changed == 0)
            throw Refusal(refusal(n));
    }
}

int reopenTicketsOfOrder(QSqlDatabase db, const QString& orderNumber)
{
    // An empty order number returns at once, so rows with an empty 单据编号 are never reopened.
    if (orderNumber.isEmpty())
        return 0;
    return sqlRun(db, u"update 水票跟踪 set 消费时间=null,消费人=null,消费地址=null,单据编号=null where 单据编号=:单据编号"_s,
                  {{u"单据编号"_s, orderNumber}});
}

TicketRange ticketNumberRange(const QString& prefix, const QString& fromText, const QString& toText, bool padToTyped)
{
    TicketRange r;
    const QString from = fromText.trimmed(), to = toText.trimmed();
    if (from.isEmpty() || to.isEmpty()) {
        r.refusal = u"请填写起始号码和结束号码"_s;
        return r;
    }
    // Ten digits at most, so the numbers always fit in qint64.
    static const QRegularExpression digits(u"^[0-9]{1,10}$"_s);
    if (!digits.match(from).hasMatch() || !digits.match(to).hasMatch()) {
        r.refusal = u"起始号码和结束号码必须是整数！！"_s;
        return r;
    }
    const qint64 first = from.toLongLong(), last = to.toLongLong();
    // A range that runs backwards gives no numbers and no refusal.
    if (last < first)
        return r;
    if (last - first >= kMaxTicketRange) {
        r.refusal = u"一次最多添加%1个水票号码！！"_s.arg(kMaxTicketRange);
        return r;
    }
    // Worked example: prefix A, 007 to 009 gives A007, A008, A009 when padded to the typed width,
    // and A7, A8, A9 when not.
    const int width = padToTyped ? int(from.size()) : 0;
    for (qint64 n = first; n <= last; ++n)
        r.numbers << prefix + u"%1"_s.arg(n, width, 10, QLatin1Char('0'));
    return r;
}

QString ticketAlreadyOut(const QString& number) { return u"水票编号："_s + number + u"已经售出且未使用，不能重复销售！！"_s; }

namespace {

// The balance of a sale's own product: with forgiveNegative, a balance below zero becomes the
// tickets bought; otherwise they are added. Worked out in SQL from the stored balance.
void addBoughtTickets(QSqlDatabase db, const TicketSale& sale)
{
    if (!sale.forgiveNegative) {
        adjustTicketBalance(db, sale.customerId, sale.customerName, sale.product, sale.quantity);
        return;
    }
    // The balance is read before the update, because the recorded move depends on the figure the
    // update replaces.
    const QVariant before = sqlScalar(db, u"select coalesce(还剩数量,0) from 客户水票总表 where id="
                                          "(select min(id) from 客户水票总表 where 客户编号=:客户编号 and 产品名称=:产品名称)"_s,
                                      {{u"客户编号"_s, sale.customerId}, {u"产品名称"_s, sale.product}});
    const int changed = sqlRun(db,
                               u"update 客户水票总表 set 还剩数量=case when coalesce(还剩数量,0)<0 then :数量 "
                               "else coalesce(还剩数量,0)+:数量 end where id="
                               "(select min(id) from 客户水票总表 where 客户编号=:客户编号 and 产品名称=:产品名称)"_s,
                               {{u"数量"_s, sale.quantity}, {u"客户编号"_s, sale.customerId}, {u"产品名称"_s, sale.product}});
    if (changed == 0)
        adjustTicketBalance(db, sale.customerId, sale.customerName, sale.product, sale.quantity);
    else
        recordCount(db, Book::Tickets, {sale.customerId, sale.product, {}, 0},
                    before.toLongLong() < 0 ? sale.quantity - before.toLongLong() : sale.quantity);
}

}  // namespace

QString recordTicketSale(QSqlDatabase db, const TicketSale& sale, bool* dispenserFound)
{
    // The sale gets this name only when its event is still unnamed, so a sale booked inside a
    // larger operation keeps that operation's kind.
    nameEvent(db, u"水票销售"_s);
    // A numbered ticket is out once: checked here, inside the sale's transaction, so that two
    // desks selling the same number cannot both pass.
    for (qsizetype i = 0; i < sale.trackedNumbers.size(); ++i) {
        const QString& ticket = sale.trackedNumbers.at(i);
        // A number typed twice in one sale would be two open tickets of one number.
        if (isTicketOpen(db, ticket) || sale.trackedNumbers.indexOf(ticket) < i)
            throw Refusal(ticketAlreadyOut(ticket));
    }
    const QString number = newEventNumber(db, u"水票销售明细"_s, u"时间编号"_s);
    sqlRun(db,
           u"insert into 水票销售明细 (客户编号,商品名称,购买数量,应付货款,实付货款,时间,客户名称,时间编号,单价,备注,联系地址,"
           "赠送水票名称,赠送水票数量,赠送饮水机名称,赠送饮水机数量,赠送饮水机库房,利润,事件号) "
           "values (:客户编号,:商品名称,:购买数量,:应付货款,:实付货款,:时间,:客户名称,:时间编号,:单价,:备注,:联系地址,"
           ":赠送水票名称,:赠送水票数量,:赠送饮水机名称,:赠送饮水机数量,:赠送饮水机库房,:利润,:事件号)"_s,
           {{u"客户编号"_s, sale.customerId},
            {u"商品名称"_s, sale.product},
            {u"购买数量"_s, sale.quantity},
            {u"应付货款"_s, moneyOrNull(sale.amountDue)},
            {u"实付货款"_s, sale.amountPaid},
            {u"时间"_s, sale.time},
            {u"客户名称"_s, sale.customerName},
            {u"时间编号"_s, number},
            {u"单价"_s, moneyOrNull(sale.unitPrice)},
            {u"备注"_s, textOrNull(sale.remark)},
            {u"联系地址"_s, sale.address},
            {u"赠送水票名称"_s, textOrNull(sale.giftProduct)},
            {u"赠送水票数量"_s, sale.giftCount},
            {u"赠送饮水机名称"_s, textOrNull(sale.giftDispenser)},
            {u"赠送饮水机数量"_s, sale.giftDispenserCount},
            {u"赠送饮水机库房"_s, textOrNull(sale.giftWarehouse)},
            {u"利润"_s, moneyOrNull(sale.profit)}, {u"事件号"_s, currentEvent(db)}});
    // The customer gains the tickets and stock gives them up, including any gift tickets below.
    addBoughtTickets(db, sale);
    adjustTicketStock(db, sale.product, -sale.quantity);
    if (sale.giftCount != 0 && !sale.giftProduct.isEmpty()) {
        adjustTicketBalance(db, sale.customerId, sale.customerName, sale.giftProduct, sale.giftCount);
        adjustTicketStock(db, sale.giftProduct, -sale.giftCount);
    }
    if (sale.giftDispenserCount != 0 && !sale.giftDispenser.isEmpty()) {
        const StockMove moved = adjustProductStock(db, sale.giftWarehouse, sale.giftDispenser,
                                                   Money::fromYuan(-sale.giftDispenserCount), MissingStockRow::Leave);
        // dispenserFound is set only when gift dispensers were moved; otherwise it is left as the
        // caller set it.
        if (dispenserFound)
            *dispenserFound = moved.found;
    }

    MoneyRow money;
    money.name = u"水票销售"_s;
    money.kind = QString::fromUtf8(kIncome);
    money.amount = sale.amountPaid;
    money.handler = sale.operatorName;
    money.time = sale.time.date();
    money.documentNumber = number;
    // The sale's payment is entered as income under the sale's number, which deleteTicketSale
    // later uses to remove it.
    addMoneyRow(db, money);

    // Each tracking row carries the sale's event, so undoing the event deletes these rows again.
    for (const QString& ticket : sale.trackedNumbers)
        sqlRun(db,
               u"insert into 水票跟踪 (水票号码,购买人,销售人,购买时间,购买人编号,购买人地址,销售编号,产品名称,事件号) "
                              "values (:水票号码,:购买人,:销售人,:购买时间,:购买人编号,:购买人地址,:销售编号,:产品名称,:事件号)"_s,
               {{u"水票号码"_s, ticket},
                {u"购买人"_s, sale.customerName},
                {u"销售人"_s, sale.operatorName},
                {u"购买时间"_s, sale.time.date()},
                {u"购买人编号"_s, sale.customerId},
                {u"购买人地址"_s, sale.address},
                {u"销售编号"_s, number},
                {u"产品名称"_s, sale.product}, {u"事件号"_s, currentEvent(db)}});
    return number;
}


void deleteTicketSale(QSqlDatabase db, qint64 saleId)
{
    Sql q(db, u"select 客户编号,客户名称,商品名称,购买数量,赠送水票名称,赠送水票数量,赠送饮水机名称,赠送饮水机数量,"
                "赠送饮水机库房,时间编号 from 水票销售明细 where id=:id"_s,
          {{u"id"_s, saleId}});
    const auto rows = q.all();
    if (rows.isEmpty())
        throw Refusal(u"该销售记录已经不存在，请重新查询！！"_s);
    const QSqlRecord& r = rows.first();
    const QString number = r.value(u"时间编号"_s).toString();
    if (number.trimmed().isEmpty())
        throw Refusal(u"该数据为老数据，无法删除！！"_s);
    // Repayments of the sale's debt are booked against its id; deleting the sale would leave
    // them as income of a sale that no longer exists.
    if (sqlScalar(db, u"select count(*) from 费用登记表 where 资金名称=:资金名称 and 单据编号=:单据编号"_s,
                  {{u"资金名称"_s, u"水票销售签单还款"_s}, {u"单据编号"_s, QString::number(saleId)}})
            .toLongLong() > 0)
        throw Refusal(u"该水票销售已有签单还款记录，不能删除！！"_s);

    const qint64 customer = r.value(u"客户编号"_s).toLongLong();
    const QString name = r.value(u"客户名称"_s).toString();
    const QString product = r.value(u"商品名称"_s).toString();
    const qint64 bought = r.value(u"购买数量"_s).toLongLong();
    // Only the income row booked for the sale itself is removed. Repayment rows were already
    // refused above.
    sqlRun(db, u"delete from 费用登记表 where 资金名称=:资金名称 and 单据编号=:单据编号"_s,
           {{u"资金名称"_s, u"水票销售"_s}, {u"单据编号"_s, number}});
    // The sale's moves are reversed with opposite signs: stock gets the tickets back and the
    // customer's balance loses them.
    adjustTicketStock(db, product, bought);
    adjustTicketBalance(db, customer, name, product, -bought);
    // By the buyer's number, not the name: a customer renamed since keeps the old name there.
    sqlRun(db, u"delete from 水票跟踪 where 购买人编号=:购买人编号 and 销售编号=:销售编号"_s,
           {{u"购买人编号"_s, customer}, {u"销售编号"_s, number}});
    const qint64 gifted = r.value(u"赠送水票数量"_s).toLongLong();
    const QString giftProduct = r.value(u"赠送水票名称"_s).toString();
    if (gifted != 0 && !giftProduct.isEmpty()) {
        adjustTicketStock(db, giftProduct, gifted);
        adjustTicketBalance(db, customer, name, giftProduct, -gifted);
    }
    const qint64 dispensers = r.value(u"赠送饮水机数量"_s).toLongLong();
    const QString dispenser = r.value(u"赠送饮水机名称"_s).toString();
    // Gift dispensers go back into the warehouse recorded on the sale, with a row created if none
    // remains.
    if (dispensers != 0 && !dispenser.isEmpty())
        adjustProductStock(db, r.value(u"赠送饮水机库房"_s).toString(), dispenser, Money::fromYuan(dispensers));
    // The sale row goes last, after every step that reads its values.
    sqlRun(db, u"delete from 水票销售明细 where id=:id"_s, {{u"id"_s, saleId}});
}

}  // namespace wd::books
