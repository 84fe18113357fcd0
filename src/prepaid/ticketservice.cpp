/*
 * Carries out the water-ticket work behind the ticket forms. It checks what the clerk typed, turns
 * the typed text into counts and Money, and writes registrations, stock-outs, sales, sale
 * deletions, returns, balance corrections and hand-entered ticket uses, each inside a transaction.
 * A Refusal or SQL error thrown there becomes the returned Status. A sale is checked twice by the
 * same checkSaleFields: checkSale does it to build the confirmation text, and sellTickets does it
 * again when saving. The row readers at the end build a where clause from whichever filter parts
 * are set and bind every value by name through addDays and rowsOf.
 */
#include "prepaid/ticketservice.h"

#include "books/counts.h"
#include "books/journal.h"
#include "books/books.h"
#include "books/stock.h"
#include "books/tickets.h"
#include "customers/customersearch.h"
#include "data/clock.h"
#include "data/halfwidth.h"
#include "data/referencelists.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace wd::prepaid {

namespace {

// A whole count typed by the clerk, read as every typed count is.
std::optional<qint64> wholeCount(const QString& typed) { return books::parseCount(typed); }

// Copies one 客户资料 row into a Customer by column name, so it fits any select * regardless of column
// order.
Customer customerFrom(const QSqlRecord& r)
{
    Customer c;
    c.id = r.value(u"id"_s).toLongLong();
    c.name = r.value(u"客户姓名"_s).toString();
    c.phone = r.value(u"联系电话"_s).toString();
    c.address = r.value(u"联系地址"_s).toString();
    c.type = r.value(u"客户类型"_s).toString();
    c.region = r.value(u"客户地区"_s).toString();
    c.company = r.value(u"客户单位"_s).toString();
    c.idCard = r.value(u"身份证号"_s).toString();
    c.birthday = r.value(u"生日"_s).toString();
    c.code = r.value(u"手工编码"_s).toString();
    return c;
}

// The purchase price (进货价) of a product; sellTickets subtracts it from the paid amount, once for
// the sold tickets and once for each kind of gift.
Money costOf(QSqlDatabase db, const QString& product)
{
    return Money::fromDb(sqlScalar(db, u"select 进货价 from 产品列表 where 产品名称=:产品名称"_s, {{u"产品名称"_s, product}}));
}

// Half-open day range over an ISO text column: from the first day to the day after the last.
void addDays(QString& where, QList<QPair<QString, QVariant>>& values, const QString& column,
             const std::optional<QPair<QDate, QDate>>& days, const QString& key)
{
    // With no range chosen, both the clause and the values are left alone. For example, a range
    // from day 1 to day 3 with key sj binds sja to day 1 and sjb to day 4, so rows at any time on
    // day 3 are still kept.
    if (!days)
        return;
    where += u" and %1>=:%2a and %1<:%2b"_s.arg(column, key);
    values.append({key + u"a"_s, QVariant(days->first)});
    values.append({key + u"b"_s, QVariant(days->second.addDays(1))});
}

// The names in values must match the :placeholders the caller already put into text; each value
// goes through toBindValue before binding.
RowSet rowsOf(QSqlDatabase db, const QString& text, const QList<QPair<QString, QVariant>>& values)
{
    Sql q(db, text);
    for (const auto& [name, value] : values)
        q.bind(name, toBindValue(value));
    return q.rowSet();
}

// Runs a read-only body and turns an SqlError into a failed Status carrying its text; any other
// exception passes through to the caller.
template <class F>
Status reading(F&& body)
{
    try {
        body();
        return Status::success();
    } catch (const SqlError& e) {
        return Status::failure(e.text());
    }
}

}  // namespace

// ---- Customers

std::optional<Customer> customerById(QSqlDatabase db, qint64 id)
{
    // An id with no row gives nullopt rather than an empty Customer.
    Sql q(db, u"select * from 客户资料  where id=:id"_s, {{u"id"_s, id}});
    const auto rows = q.all();
    if (rows.isEmpty())
        return std::nullopt;
    return customerFrom(rows.first());
}

CustomerFound findCustomer(QSqlDatabase db, CustomerKey key, const QString& typed)
{
    CustomerFound found;
    // An empty box would pick whichever customer has no number or code on file.
    const QString text = halfWidth(typed).trimmed();
    if (text.isEmpty())
        return found;
    QList<QSqlRecord> rows;
    switch (key) {
    case CustomerKey::Phone: {
        // Two customers may share a number; taking the first would serve the wrong one.
        Sql q(db, u"select * from 客户资料 where 联系电话=:联系电话 limit 2"_s, {{u"联系电话"_s, text}});
        rows = q.all();
        break;
    }
    // PhonePart and Address match by containment and are also limited to two rows, because two
    // rows are enough to tell one customer from several.
    case CustomerKey::PhonePart:
        rows = customers::customersContaining(db, u"联系电话"_s, text, 2);
        break;
    case CustomerKey::Address:
        rows = customers::customersContaining(db, u"联系地址"_s, typed, 2);
        break;
    case CustomerKey::Code: {
        Sql q(db, u"select * from 客户资料  where 手工编码=:手工编码 limit 2"_s, {{u"手工编码"_s, text}});
        rows = q.all();
        break;
    }
    }
    // One row gives the customer and two give the refusal. No rows leaves both the customer and
    // the refusal empty.
    if (rows.size() > 1)
        found.refusal = u"数据不唯一！！"_s;
    else if (rows.size() == 1)
        found.customer = customerFrom(rows.first());
    return found;
}

// ---- Registration and stock-out

QString registrationAmount(const QString& unitPrice, const QString& count)
{
    // Price times count for the registration total. It is empty when either value is unreadable or
    // the product overflows; for example, price 2.5 and count 40 give 100.
    const auto price = Money::parse(unitPrice);
    const auto n = wholeCount(count);
    if (!price || !n)
        return {};
    const auto amount = price->timesChecked(Money::fromYuan(*n));
    return amount ? amount->toString() : QString();
}

std::optional<Money> ticketPrice(QSqlDatabase db, const QString& product)
{
    // Reads the product's discount ticket price (水票优惠单价). A null or blank value gives nullopt
    // instead of a zero price.
    const QVariant v = sqlScalar(db, u"select 水票优惠单价,id from 产品列表 where 产品名称=:mc"_s, {{u"mc"_s, product}});
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    return Money::fromDb(v);
}

Registered registerTickets(QSqlDatabase db, const Registration& r)
{
    Registered out;
    // Stores the failure in out and returns out, so each check below ends the function with no
    // numbers in it.
    auto refuse = [&](const QString& text) {
        out.status = Status::failure(text);
        return out;
    };
    // Blank fields are refused in this order before anything is parsed, so the clerk is told about
    // the first missing field.
    if (r.unitPrice.trimmed().isEmpty())
        return refuse(u"请填写水票单价"_s);
    if (r.product.trimmed().isEmpty())
        return refuse(u"请填写产品名称"_s);
    if (r.count.trimmed().isEmpty())
        return refuse(u"请填写登记数量"_s);
    if (r.amount.trimmed().isEmpty())
        return refuse(u"请填写合计金额"_s);
    const QString start = r.startNumber.trimmed();
    if (start.isEmpty())
        return refuse(u"请填写起始号码"_s);
    // Up to ten digits. The typed width matters because each printed number is zero-padded to it.
    static const QRegularExpression digits(u"^[0-9]{1,10}$"_s);
    if (!digits.match(start).hasMatch())
        return refuse(u"起始水票号码必须是10位以内的数字"_s);
    const auto price = Money::parse(r.unitPrice);
    if (!price || price->isNegative())
        return refuse(u"水票单价必须是数字！！"_s);
    const auto count = wholeCount(r.count);
    if (!count)
        return refuse(u"登记数量必须是0或正整数！！"_s);
    const auto amount = Money::parse(r.amount);
    if (!amount)
        return refuse(u"合计金额必须是数字！！"_s);
    // start has at most ten digits, so first fits in qint64. The last number is first+count−1:
    // start 9999999990 with count 11 ends at 10000000000, which is eleven digits and is refused. A
    // count of 0 skips the check.
    const qint64 first = start.toLongLong();
    if (*count > 0 && first + *count - 1 > 9999999999LL)
        return refuse(u"水票号码超过了10位数字，请减少登记数量或者改小起始号码"_s);
    // Numbers are built only when printing. Each is the prefix plus n padded with zeros to the
    // width of the typed start: prefix A, start 0098 and count 3 give A0098, A0099 and A0100. A
    // number wider than start, such as 100 from start 98, keeps all its digits.
    if (r.print) {
        if (*count > kMaxPrintedTickets)
            return refuse(u"一次最多打印%1张水票，请分批登记！！"_s.arg(kMaxPrintedTickets));
        for (qint64 n = first; n < first + *count; ++n)
            out.numbers << r.prefix + u"%1"_s.arg(n, int(start.size()), 10, QLatin1Char('0'));
    }

    // The print table, the registration row and the stock increase are written in one transaction
    // under the 登记失败 prefix.
    out.status = inTransaction(db, u"登记失败："_s, [&] {
        if (r.print) {
            // The scratch table keeps the numbers of the last registration that printed; the
            // print itself takes them from memory, so another desk's registration cannot swap them.
            sqlRun(db, u"delete from 水票打印临时表"_s);
            for (const QString& n : out.numbers)
                sqlRun(db, u"insert into 水票打印临时表 (号码) values (:号码)"_s, {{u"号码"_s, n}});
        }
        sqlRun(db,
               u"insert into 水票登记表 (商品名称,单价,登记数量,金额,起始号码,登记时间) "
               "values (:商品名称,:单价,:登记数量,:金额,:起始号码,:登记时间)"_s,
               {{u"商品名称"_s, r.product},
                {u"单价"_s, *price},
                {u"登记数量"_s, *count},
                {u"金额"_s, *amount},
                {u"起始号码"_s, start},
                {u"登记时间"_s, Clock::instance().now()}});
        // Registration adds count tickets to the product's ticket stock, while a stock-out below
        // subtracts from it.
        books::adjustTicketStock(db, r.product, *count);
    });
    // A failed registration hands back no numbers, so the caller has nothing to print.
    if (!out.status)
        out.numbers.clear();
    return out;
}

Status takeTicketsOut(QSqlDatabase db, const QString& product, const QString& count)
{
    // A count of zero is refused here, although registration accepts 0.
    const auto n = wholeCount(count);
    if (!n || *n == 0)
        return Status::failure(u"出库数量必须是正整数！！"_s);
    return inTransaction(db, u"出库失败："_s, [&] {
        books::nameEvent(db, u"水票出库"_s);
        // The product must already have a stock row. The Refusal thrown inside the transaction
        // becomes the failed status, and nothing is written.
        if (sqlScalar(db, u"select count(*) from 水票库存表 where 商品名称=:商品名称"_s, {{u"商品名称"_s, product}}).toLongLong() == 0)
            throw Refusal(u"没有找到该水票库存"_s);
        books::adjustTicketStock(db, product, -*n);
        sqlRun(db, u"insert into 水票出库表 (水票名称,出库数量,出库时间) values (:水票名称,:出库数量,:出库时间)"_s,
               {{u"水票名称"_s, product}, {u"出库数量"_s, *n}, {u"出库时间"_s, Clock::instance().now()}});
    });
}

// ---- Sale

QString amountDue(const QString& quantity, const QString& unitPrice)
{
    // Works like registrationAmount with the arguments in the other order: quantity 3 at 5 gives
    // 15, and unreadable input or overflow gives empty text.
    const auto n = wholeCount(quantity);
    const auto price = Money::parse(unitPrice);
    if (!n || !price)
        return {};
    const auto due = price->timesChecked(Money::fromYuan(*n));
    return due ? due->toString() : QString();
}

QString signedCreditNote(QSqlDatabase db, qint64 customerId, const QString& product)
{
    // With no customer or no product, the note is empty.
    if (customerId <= 0 || product.isEmpty())
        return {};
    const Money owed = Money::fromDb(sqlScalar(
        db, u"select sum(签单数) as cc from 产品销售开票 where 收款方式=:收款方式 and 客户编号=:客户编号 and 产品名称=:产品名称"_s,
        {{u"收款方式"_s, u"签单"_s}, {u"客户编号"_s, customerId}, {u"产品名称"_s, product}}));
    // Sums 签单数 over the customer's sales of this product paid by 签单. Only a positive sum produces
    // a note.
    return owed > Money() ? u"该用户该产品签单数为："_s + owed.toString() : QString();
}

namespace {

// The sale's typed fields after parsing, filled by checkSaleFields step by step. amountDue stays
// empty when the clerk left it blank, and the gift counts stay 0 while their boxes are unticked.
struct CheckedSale {
    qint64 quantity = 0, giftCount = 0, dispenserCount = 0;
    Money unitPrice, amountPaid;
    std::optional<Money> amountDue;
};

// Checks blanks first, then number formats, then the database: tracked numbers must not already be
// open, and a gifted dispenser must have stock in the chosen warehouse. An SqlError from these
// reads is left for the callers to catch.
Status checkSaleFields(QSqlDatabase db, const SaleInput& in, CheckedSale* out)
{
    if (in.customerId <= 0)
        return Status::failure(u"请先选择客户！！"_s);
    if (in.product.trimmed().isEmpty())
        return Status::failure(u"请先选择产品！！"_s);
    if (in.giftTickets && in.giftProduct.trimmed().isEmpty())
        return Status::failure(u"您选择了赠送水票，但没有填写赠送水票名称"_s);
    if (in.quantity.trimmed().isEmpty())
        return Status::failure(u"请填写购买数量！！"_s);
    if (in.amountPaid.trimmed().isEmpty())
        return Status::failure(u"请填写实付金额！！"_s);
    if (in.unitPrice.trimmed().isEmpty())
        return Status::failure(u"请填写单价！！"_s);
    if (in.giftDispenser && in.warehouse.trimmed().isEmpty())
        return Status::failure(u"请填写库房名称！！"_s);

    const auto quantity = wholeCount(in.quantity);
    if (!quantity || *quantity == 0)
        return Status::failure(u"购买数量必须是正整数！！"_s);
    out->quantity = *quantity;
    const auto price = Money::parse(in.unitPrice);
    if (!price || price->isNegative())
        return Status::failure(u"单价必须是数字！！"_s);
    out->unitPrice = *price;
    const auto paid = Money::parse(in.amountPaid);
    if (!paid || paid->isNegative())
        return Status::failure(u"实付金额必须是数字！！"_s);
    out->amountPaid = *paid;
    if (!in.amountDue.trimmed().isEmpty()) {
        const auto due = Money::parse(in.amountDue);
        if (!due || due->isNegative())
            return Status::failure(u"应付货款必须是数字！！"_s);
        out->amountDue = *due;
    }
    if (in.giftTickets) {
        // A blank gift count is taken as 0 rather than refused.
        const auto n = in.giftCount.trimmed().isEmpty() ? std::optional<qint64>(0) : wholeCount(in.giftCount);
        if (!n)
            return Status::failure(u"赠送水票数量必须是0或正整数！！"_s);
        out->giftCount = *n;
    }
    if (in.giftDispenser) {
        if (in.dispenser.trimmed().isEmpty())
            return Status::failure(u"请填写赠送饮水机名称！！"_s);
        const auto n = in.dispenserCount.trimmed().isEmpty() ? std::optional<qint64>(0) : wholeCount(in.dispenserCount);
        if (!n)
            return Status::failure(u"赠送饮水机数量必须是0或正整数！！"_s);
        out->dispenserCount = *n;
    }
    if (in.tracking) {
        // After distinctTicketNumbers, the list must be as long as the typed list, so any repeat
        // is refused, and it must equal quantity plus gifts. For example, buying 10 with 2 gifted
        // needs exactly 12 different numbers.
        const QStringList numbers = books::distinctTicketNumbers(in.numbers);
        if (numbers.isEmpty())
            return Status::failure(u"您选择了水票跟踪，但没有进行水票跟踪登记，操作被取消！！"_s);
        // Tracking covers one product only, so gift tickets of another product are refused while
        // tracking is on.
        if (in.giftTickets && out->giftCount > 0 && in.giftProduct != in.product)
            return Status::failure(u"目前版本不支持购买水票和赠送水票名称不同的水票跟踪，请联系销售商升级"_s);
        if (numbers.size() != out->quantity + out->giftCount || numbers.size() != in.numbers.size())
            return Status::failure(u"水票销售数量+赠送数量不等于水票跟踪数量"_s);
        // The refusal names the first number that is already open.
        for (const QString& n : numbers)
            if (books::isTicketOpen(db, n))
                return Status::failure(books::ticketAlreadyOut(n));
    }
    // The dispenser stock is read last, only after every other check has passed.
    if (in.giftDispenser && !books::productStock(db, in.warehouse, in.dispenser))
        return Status::failure(u"没有找到对应的饮水机的名称和库房名称"_s);
    return Status::success();
}

}  // namespace

// Runs the same checks as sellTickets without writing anything, so the form can ask for
// confirmation. The debt warning appears only when a due amount was typed and differs from the
// paid one, such as due 100 with 80 paid.
SaleCheck checkSale(QSqlDatabase db, const SaleInput& in)
{
    SaleCheck c;
    CheckedSale checked;
    try {
        c.status = checkSaleFields(db, in, &checked);
    } catch (const SqlError& e) {
        c.status = Status::failure(e.text());
    }
    if (c.status)
        c.confirmText = checked.amountDue && *checked.amountDue != checked.amountPaid
                            ? u"应付货款和实付货款不等，将产生销售销售欠款记录，产生欠款记录后，必须进行归还操作"_s
                            : u"确实要继续吗？"_s;
    return c;
}

// Checks everything again at save time, then fills one books::TicketSale and lets recordTicketSale
// write it inside the transaction, which returns the sale number.
SaleDone sellTickets(QSqlDatabase db, const SaleInput& in, const QString& operatorName)
{
    SaleDone done;
    CheckedSale checked;
    try {
        done.status = checkSaleFields(db, in, &checked);
    } catch (const SqlError& e) {
        done.status = Status::failure(u"录入失败，错误原因："_s + e.text());
    }
    if (!done.status)
        return done;
    // recordTicketSale reports through this whether the gifted dispenser's stock was found. If it
    // was not, the sale is kept and a notice is added.
    bool dispenserFound = true;
    done.status = inTransaction(db, u"录入失败，错误原因："_s, [&] {
        books::TicketSale s;
        s.customerId = in.customerId;
        // A blank customer name is stored as a single space.
        s.customerName = in.customerName.isEmpty() ? u" "_s : in.customerName;
        s.address = in.address;
        s.product = in.product;
        s.quantity = checked.quantity;
        s.unitPrice = checked.unitPrice;
        s.amountDue = checked.amountDue;
        s.amountPaid = checked.amountPaid;
        s.remark = in.remark;
        s.operatorName = operatorName;
        s.time = Clock::instance().now();
        if (in.tracking)
            s.trackedNumbers = books::distinctTicketNumbers(in.numbers);
        if (in.giftTickets) {
            s.giftProduct = in.giftProduct;
            s.giftCount = checked.giftCount;
        }
        if (in.giftDispenser) {
            s.giftDispenser = in.dispenser;
            s.giftDispenserCount = checked.dispenserCount;
            s.giftWarehouse = in.warehouse;
        }
        s.forgiveNegative = in.forgiveNegative;
        // Profit is the paid amount less the purchase cost of the sold tickets and of any gifted
        // tickets and dispensers. For example, 100 paid for 10 tickets costing 6 each, plus 2 gift
        // tickets costing 6, gives 100 − 60 − 12 = 28.
        Money profit = checked.amountPaid - costOf(db, in.product).times(checked.quantity);
        if (s.giftCount)
            profit -= costOf(db, s.giftProduct).times(s.giftCount);
        if (s.giftDispenserCount)
            profit -= costOf(db, s.giftDispenser).times(s.giftDispenserCount);
        s.profit = profit;
        done.saleNumber = books::recordTicketSale(db, s, &dispenserFound);
    });
    if (done.status && !dispenserFound)
        done.notices << u"没有找到对应的产品名称和库房名称2"_s;
    // A failed sale returns no sale number.
    if (!done.status)
        done.saleNumber.clear();
    return done;
}

// Commits only after books::deleteTicketSale returns. A Refusal keeps its own text, while any SQL
// error is reported only as 删除失败.
Status deleteSale(QSqlDatabase db, qint64 saleId)
{
    try {
        Transaction tx(db);
        books::deleteTicketSale(db, saleId);
        tx.commit();
        return Status::success();
    } catch (const Refusal& r) {
        return Status::failure(r.text());
    } catch (const SqlError&) {
        return Status::failure(u"删除失败"_s);
    }
}

// ---- Return and correction

Status returnTickets(QSqlDatabase db, const ReturnInput& in, const QString& operatorName)
{
    // Checks run in this order: blanks, the tracking list, cash, product, count, then the state of
    // the tracked numbers. Nothing is written before all of them pass.
    if (in.customerId <= 0)
        return Status::failure(u"请先选择一个客户"_s);
    if (in.count.trimmed().isEmpty())
        return Status::failure(u"请填写回收数量"_s);
    if (in.cash.trimmed().isEmpty())
        return Status::failure(u"请填写返还金额"_s);
    // Repeated numbers are dropped here, where a sale refuses them. With tracking on, only an
    // empty list is refused.
    const QStringList numbers = books::distinctTicketNumbers(in.numbers);
    if (in.tracking && numbers.isEmpty())
        return Status::failure(u"您选择了水票跟踪，但没有进行水票跟踪登记，操作被取消！！"_s);
    const auto cash = Money::parse(in.cash);
    if (!cash)
        return Status::failure(u"返还金额必须是数字！！"_s);
    // Returned cash is money paid out, so it must be zero or negative. A refund of 30 is typed as
    // −30 and booked as −30 under kExpense.
    if (*cash > Money())
        return Status::failure(u"返还现金金额请填写负数"_s);
    if (in.product.trimmed().isEmpty())
        return Status::failure(u"请选择商品名称"_s);
    const auto count = wholeCount(in.count);
    if (!count || *count == 0)
        return Status::failure(u"回收数量必须是正整数！！"_s);
    if (in.tracking) {
        QString closed;
        // The tracked numbers are read before the transaction starts. A read error is returned as
        // it is, and the first number that cannot be returned is named in the refusal.
        const Status read = reading([&] { closed = books::firstClosedTicket(db, numbers); });
        if (!read)
            return read;
        if (!closed.isEmpty())
            return Status::failure(books::ticketNotOpenForReturn(closed));
    }
    return inTransaction(db, u"水票回收失败："_s, [&] {
        books::nameEvent(db, u"水票回收"_s);
        const QDateTime now = Clock::instance().now();
        // Tracked numbers are marked used with this return's time, customer and address.
        // ticketNotOpenForReturn supplies the refusal text for any number that cannot be used.
        if (in.tracking)
            books::useNumberedTickets(db, numbers, {now, in.customerName, in.address, {}, {}}, books::ticketNotOpenForReturn);
        sqlRun(db,
               u"insert into 水票回收表 (客户编号,客户姓名,客户电话,商品名称,回收数量,收票人,日期,时间,返还现金) "
               "values (:客户编号,:客户姓名,:客户电话,:商品名称,:回收数量,:收票人,:日期,:时间,:返还现金)"_s,
               {{u"客户编号"_s, in.customerId},
                {u"客户姓名"_s, in.customerName},
                {u"客户电话"_s, in.phone},
                {u"商品名称"_s, in.product},
                {u"回收数量"_s, *count},
                {u"收票人"_s, in.receiver},
                {u"日期"_s, now.date()},
                {u"时间"_s, now.time().toString(u"hh:mm:ss"_s)},
                {u"返还现金"_s, *cash}});
        // Returned tickets go back into stock and come off the customer's balance by the same
        // count: returning 5 adds 5 to stock and takes 5 from the balance.
        books::adjustTicketStock(db, in.product, *count);
        books::adjustTicketBalance(db, in.customerId, in.customerName, in.product, -*count);
        books::MoneyRow money;
        money.name = u"水票回收"_s;
        money.kind = QString::fromUtf8(books::kExpense);
        money.amount = *cash;
        money.handler = operatorName;
        money.time = now.date();
        books::addMoneyRow(db, money);
    });
}

std::optional<qint64> balanceOf(QSqlDatabase db, qint64 customerId, const QString& product)
{
    // If the customer has several rows for the product, only the one with the lowest id is read.
    // No row gives nullopt, and a row with a null count reads as 0 through coalesce.
    const QVariant v = sqlScalar(db,
                                 u"select coalesce(还剩数量,0) from 客户水票总表 where id="
                                 "(select min(id) from 客户水票总表 where 客户编号=:客户编号 and 产品名称=:产品名称)"_s,
                                 {{u"客户编号"_s, customerId}, {u"产品名称"_s, product}});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

Status correctBalance(QSqlDatabase db, const Correction& c)
{
    if (c.customerId <= 0)
        return Status::failure(u"请先选择一个客户"_s);
    if (c.product.trimmed().isEmpty())
        return Status::failure(u"请选择商品名称"_s);
    // An optional minus sign and up to nine digits, so a negative balance can be set and the value
    // fits in qint64 with room to spare.
    static const QRegularExpression whole(u"^-?[0-9]{1,9}$"_s);
    const QString typed = c.newCount.trimmed();
    if (!whole.match(typed).hasMatch())
        return Status::failure(u"修改后数量必须是整数！！"_s);
    const qint64 wanted = typed.toLongLong();
    return inTransaction(db, u"修改失败："_s, [&] {
        books::nameEvent(db, u"修改水票余额"_s);
        // The clerk corrects what the form showed: when another desk moved the balance meanwhile,
        // the correction no longer fits and is refused.
        const qint64 before = balanceOf(db, c.customerId, c.product).value_or(0);
        if (before != c.shownCount)
            throw Refusal(u"数据已被其他操作员修改，请重新打开后再操作！！"_s);
        // The change is worked out from the shown count, which equals before at this point. Shown
        // 12 and typed 8 give a delta of −4, logged as 12 becoming 8.
        const qint64 delta = wanted - c.shownCount;
        sqlRun(db,
               u"insert into 水票数量修改记录 (客户编号,客户名称,产品名称,还剩数量,修改后数量,修改原因,时间) "
               "values (:客户编号,:客户名称,:产品名称,:还剩数量,:修改后数量,:修改原因,:时间)"_s,
               {{u"客户编号"_s, c.customerId},
                {u"客户名称"_s, c.customerName},
                {u"产品名称"_s, c.product},
                {u"还剩数量"_s, before},
                {u"修改后数量"_s, before + delta},
                {u"修改原因"_s, c.reason},
                {u"时间"_s, Clock::instance().now()}});
        books::adjustTicketBalance(db, c.customerId, c.customerName, c.product, delta);
    });
}

// ---- Numbered tickets by hand

std::optional<OpenTicket> openTicket(QSqlDatabase db, const QString& number)
{
    // A ticket is open while its 消费时间 is null, so a used or unknown number gives nullopt. The
    // columns are read by position, in the order of the select list.
    Sql q(db, u"select 水票号码,购买人,购买人地址,产品名称,购买人编号 from 水票跟踪 where 水票号码=:水票号码 and 消费时间 is null limit 1"_s,
          {{u"水票号码"_s, number.trimmed()}});
    const auto rows = q.all();
    if (rows.isEmpty())
        return std::nullopt;
    const QSqlRecord& r = rows.first();
    return OpenTicket{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                      r.value(4).toLongLong()};
}

Status enterUsedTicket(QSqlDatabase db, const UsedTicketInput& in)
{
    const QString number = in.number.trimmed();
    if (number.isEmpty())
        return Status::failure(u"请输入水票号码"_s);
    return inTransaction(db, u"录入失败："_s, [&] {
        books::nameEvent(db, u"水票使用录入"_s);
        // The buyer and product come from the ticket as stored now, not from an earlier lookup.
        const auto ticket = openTicket(db, number);
        if (!ticket)
            throw Refusal(QString::fromUtf8(kTicketNotTracked));
        // The date the clerk picked, combined with the current time of day.
        const QDateTime when(in.date, Clock::instance().now().time());
        books::useNumberedTickets(db, {number}, {when, in.consumer, in.address, {}, in.receiver},
                                  [](const QString&) { return QString::fromUtf8(kTicketNotTracked); });
        // Each use takes one ticket from the buyer's balance, not from the consumer's.
        books::adjustTicketBalance(db, ticket->buyerId, ticket->buyer, ticket->product, -1);
    });
}

// ---- Lists

QStringList productsOfType(QSqlDatabase db, const QString& type)
{
    return sqlColumn(db, u"select 产品名称 from 产品列表 where 产品类型=:产品类型"_s, {{u"产品类型"_s, type}});
}
QStringList staffNames(QSqlDatabase db) { return workerNames(db); }

// where 1=1 lets every condition start with "and". A condition is added only for each filter part
// that is set.
RowSet saleRows(QSqlDatabase db, const SaleFilter& f)
{
    QString where = u" where 1=1"_s;
    QList<QPair<QString, QVariant>> values;
    if (f.customerId) {
        where += u" and 客户编号=:bh"_s;
        values.append({u"bh"_s, *f.customerId});
    }
    addDays(where, values, u"时间"_s, f.days, u"sj"_s);
    // Keeps only sales where nothing was paid.
    if (f.freeOnly)
        where += u" and 实付货款=0"_s;
    if (!f.product.isEmpty()) {
        where += u" and 商品名称=:商品名称"_s;
        values.append({u"商品名称"_s, f.product});
    }
    return rowsOf(db, u"select * from 水票销售明细"_s + where + u" order by id"_s, values);
}

RowSet returnRows(QSqlDatabase db, const ReturnFilter& f)
{
    QString where = u" where 1=1"_s;
    QList<QPair<QString, QVariant>> values;
    addDays(where, values, u"日期"_s, f.days, u"rq"_s);
    if (!f.receiver.isEmpty()) {
        where += u" and 收票人=:收票人"_s;
        values.append({u"收票人"_s, f.receiver});
    }
    return rowsOf(db, u"select * from 水票回收表"_s + where + u" order by 日期,时间"_s, values);
}

RowSet balanceRows(QSqlDatabase db, std::optional<qint64> customerId, const QString& product)
{
    QString where = u" where 1=1"_s;
    QList<QPair<QString, QVariant>> values;
    if (customerId) {
        where += u" and 客户编号=:bh"_s;
        values.append({u"bh"_s, *customerId});
    }
    if (!product.isEmpty()) {
        where += u" and 产品名称=:产品名称"_s;
        values.append({u"产品名称"_s, product});
    }
    return rowsOf(db, u"select * from 客户水票总表"_s + where + u" order by id"_s, values);
}

// Deletes the row only when its count is zero or null. Zero rows affected, whether from a non-zero
// count or an unknown id, gets the same refusal.
Status deleteEmptyBalance(QSqlDatabase db, qint64 balanceId)
{
    return inTransaction(db, [&] {
        if (sqlRun(db, u"delete from 客户水票总表 where id=:id and coalesce(还剩数量,0)=0"_s, {{u"id"_s, balanceId}}) == 0)
            throw Refusal(u"非0数据不能删除"_s);
    });
}

RowSet trackingRows(QSqlDatabase db, const TrackingFilter& f)
{
    QString where = u" where 1=1"_s;
    QList<QPair<QString, QVariant>> values;
    // Buyer and order number match by containment. The like uses backslash as its escape character
    // for the pattern that containsPattern builds.
    if (!f.buyer.isEmpty()) {
        where += u" and 购买人 like :购买人 escape '\\'"_s;
        values.append({u"购买人"_s, customers::containsPattern(f.buyer)});
    }
    if (!f.orderNumber.isEmpty()) {
        where += u" and 单据编号 like :单据编号 escape '\\'"_s;
        values.append({u"单据编号"_s, customers::containsPattern(f.orderNumber)});
    }
    // The purchase and use ranges bind under different keys, sj and xf, so both can apply in the
    // same query.
    addDays(where, values, u"购买时间"_s, f.bought, u"sj"_s);
    addDays(where, values, u"消费时间"_s, f.used, u"xf"_s);
    return rowsOf(db, u"select * from 水票跟踪"_s + where + u" order by rowid"_s, values);
}

// A server moves a row it updates: the rows' own order keeps the list still between sales.
RowSet stockRows(QSqlDatabase db) { return Sql(db, u"select * from 水票库存表 where 数量<>0 order by rowid"_s).rowSet(); }
// All registration rows in id order, without any filter.
RowSet registrationRows(QSqlDatabase db) { return Sql(db, u"select * from 水票登记表 order by id"_s).rowSet(); }
// All stock-out rows in 编号 order, without any filter.
RowSet stockOutRows(QSqlDatabase db) { return Sql(db, u"select * from 水票出库表 order by 编号"_s).rowSet(); }

// Filters by exact customer name rather than by customer number.
RowSet creditTicketRows(QSqlDatabase db, std::optional<QPair<QDate, QDate>> days, const QString& customerName)
{
    QString where = u" where 1=1 "_s;
    QList<QPair<QString, QVariant>> values;
    addDays(where, values, u"日期"_s, days, u"sj"_s);
    if (!customerName.isEmpty()) {
        where += u" and 客户名称=:客户名称"_s;
        values.append({u"客户名称"_s, customerName});
    }
    return rowsOf(db, u"select * from 签单还票明细表"_s + where + u" order by rowid"_s, values);
}

}  // namespace wd::prepaid
