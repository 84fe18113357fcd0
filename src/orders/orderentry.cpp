/*
 * Runs the order form's work against the database, without widgets: customer lookups, the basket
 * of order lines, and saving the order. The basket is rows of 销售临时表 whose 电话号码 column holds key_,
 * so every basket statement is limited to this entry's own rows. Loading a customer sets
 * customerId_, rate_ and paymentKind_, and those three then decide how each added or edited line
 * is priced and what commission it gets. save checks the input, the basket and the order outside
 * any transaction. In one transaction it then takes an order number, checks the stock again,
 * writes the customer and writes the lines. Basket edits share basketWrite, so they join a
 * transaction that is already open.
 */
#include "orders/orderentry.h"

#include "books/journal.h"
#include "books/stock.h"
#include "customers/customersearch.h"
#include "customers/customerservice.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "orders/daynumbers.h"
#include "ui/baskets.h"

#include <QHash>
#include <QSqlQuery>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

// checkOrder uses this against the balance the form shows; writeCustomer uses it against the
// stored balance, and for any new customer charged to prepaid.
const QString kPrepaidShort = u"预付款金额不足，请采取其他方式支付！！"_s;
const QString kAddressTaken = u"该用户被判断为新用户，但该地址已经被登记"_s;
const QString kCustomerGone = u"该客户资料已经不存在，请重新查询客户！！"_s;
// Built once, when the program starts, from kMaxPrice.
const QString kPriceTooLarge = u"单价不能大于%1！！"_s.arg(kMaxPrice);
const QString kAmountTooLarge = amountTooLargeMessage();

// Why a quantity cannot go on an order line; empty when it can.
QString quantityRefusal(Money quantity)
{
    // Negative quantities are not caught here: setQuantity and checkBasket test isNegative before
    // calling this.
    if (quantity.isZero())
        return u"数量必须大于0！！"_s;
    if (quantity > Money::fromYuan(kMaxQuantity))
        return u"数量不能大于%1！！"_s.arg(kMaxQuantity);
    return {};
}

// Compared with the session's commissionMode. Any value other than these three makes
// perBucketCommission return none.
const QString kProductMode = u"产品"_s;
const QString kRegionMode = u"客户地区"_s;
const QString kTypeMode = u"客户类型"_s;
// Empty-bucket lines are skipped when the customer's last order is looked up, in load and in
// reloadLastOrder.
const QString kEmptyBucket = u"空桶"_s;

QString commissionMode() { return Session::current().business.commissionMode; }

bool stockCheckOn()
{
    // The check is on when the station setting is empty or "提示". Any other value skips the stock
    // checks in both checkOrder and save.
    const QString w = Session::current().station.stockWarning;
    return w.isEmpty() || w == u"提示"_s;
}

// Any setting other than "不需要" means writeLines saves a line as unshipped, unless the order is a
// pickup.
bool shippingStepNeeded() { return Session::current().business.shippingStep != u"不需要"_s; }

// These NULLs carry a type, so a bound NULL still matches the column's kind.
QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }
QVariant nullNumber() { return QVariant(QMetaType(QMetaType::Double)); }

QString text(const QSqlRecord& r, const QString& column)
{
    const QVariant v = r.value(column);
    // NULL reads as an empty string, and a double is shown through Money's formatting. Other types
    // use their plain string form.
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return Money::fromDb(v).toString();
    return v.toString();
}

struct FieldSearch {
    const char* column;
    const char* notFound;
};

FieldSearch searchOf(LookupField f)
{
    // Gives the customer column to search and the new-customer message. Address, and any value the
    // switch does not name, falls through to the address column.
    switch (f) {
    case LookupField::Phone:
        return {"联系电话", "没有找到该电话号码，自动识别为新客户，如果您认为是老客户，请重新选择"};
    case LookupField::Name:
        return {"客户姓名", "没有找到该客户姓名，自动识别为新客户，如果您认为是老客户，请重新选择"};
    case LookupField::Code:
        return {"手工编码", "没有找到该手工编码，自动识别为新客户，如果您认为是老客户，请重新选择"};
    case LookupField::Address:
        break;
    }
    return {"联系地址", "没有找到该地址对应的老客户，自动识别为新客户，如果您认为是老客户，请重新选择"};
}

// A number read from a basket column: NULL counts as 0, text must be a plain number.
std::optional<Money> basketNumber(const QVariant& v)
{
    // Examples: a double 12.5 gives 12.5, the text "12.5" gives 12.5, NULL gives 0, and "abc"
    // gives none. checkBasket turns a none into a refusal.
    if (v.isNull())
        return Money();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Money::fromDb(v);
    default:
        return Money::parse(v.toString());
    }
}

std::optional<QSqlRecord> productByName(QSqlDatabase db, const QString& name)
{
    // When several products share a name, the one with the lowest id wins.
    Sql q(db, u"select * from 产品列表 where 产品名称=:产品名称 order by id"_s, {{u"产品名称"_s, name}});
    q.run();
    if (!q.next())
        return std::nullopt;
    QSqlRecord r = q.record();
    // Frees the statement before the record is returned.
    q.finish();
    return r;
}

}  // namespace

QString amountTooLargeMessage() { return u"金额不能大于%1！！"_s.arg(kMaxAmount); }

QStringList paymentKinds()
{
    return {QString::fromUtf8(kCash),   QString::fromUtf8(kTickets), QString::fromUtf8(kSigned),
            QString::fromUtf8(kFree),   QString::fromUtf8(kCard),    QString::fromUtf8(kPrepaid)};
}

std::optional<qint64> daysSince(const QString& previousOrderTime, const QDateTime& now)
{
    if (previousOrderTime.trimmed().isEmpty())
        return std::nullopt;
    const QDateTime then = dates::parseDateTime(previousOrderTime.trimmed());
    if (!then.isValid())
        return std::nullopt;
    // Example: 36 hours earlier gives 129600 s / 86400 = 1 day. A time 10 hours in the future
    // gives -36000 / 86400 = 0.
    return then.secsTo(now) / 86400;  // integer division cuts towards zero
}

OrderEntry::OrderEntry(QSqlDatabase db, EntryRules rules, const QString& basketKey)
    : db_(std::move(db)), rules_(std::move(rules)), key_(basketKey)
{
    // Nothing is read or written here, so creating a form cannot fail on the database: a fresh
    // key has no rows, and a form that names its own key clears it when it fills the basket.
    if (key_.isEmpty())
        key_ = Baskets::instance().newKey();
    else
        Baskets::instance().add(key_);
}

OrderEntry::~OrderEntry()
{
    // A destructor must not throw, so close is tried once and any SqlError is dropped.
    if (open_) {
        try {
            close();
        } catch (const SqlError&) {
            // A database that went away takes its scratch rows with it.
        }
    }
}

void OrderEntry::close()
{
    if (!open_)
        return;
    // open_ is cleared before the delete runs, so a delete that throws is not tried again by the
    // destructor.
    open_ = false;
    Baskets::instance().release(key_);
    sqlRun(db_, u"delete from 销售临时表 where 电话号码=:电话号码"_s, {{u"电话号码"_s, key_}});
}

void OrderEntry::clearBasket()
{
    // Runs inside the caller's transaction when there is one; reloadLastOrder depends on this to
    // clear and refill the basket as one unit.
    basketWrite([&] { sqlRun(db_, u"delete from 销售临时表 where 电话号码=:电话号码"_s, {{u"电话号码"_s, key_}}); });
}

Status OrderEntry::basketEdit(const std::function<void()>& body)
{
    // Only SqlError and Refusal become a failed Status; any other exception reaches the caller.
    try {
        basketWrite(body);
    } catch (const SqlError& e) {
        return Status::failure(e.text());
    } catch (const Refusal& e) {
        return Status::failure(e.text());
    }
    return Status::success();
}

void OrderEntry::basketWrite(const std::function<void()>& body)
{
    // A body that runs under an open transaction (the one in save, or an outer basketEdit) commits
    // or fails together with it.
    if (Transaction::isOpen(db_)) {
        body();
        return;
    }
    // The transaction waits for its turn at the lock on either engine (see Transaction).
    Transaction tx(db_);
    body();
    // Skipped when body throws, so a failed body is never committed.
    tx.commit();
}

QString OrderEntry::customerNumberText() const
{
    // A new customer shows the kNoCustomer text instead of the number 0.
    return customerId_ ? QString::number(customerId_) : QString::fromUtf8(kNoCustomer);
}

void OrderEntry::setNewCustomer()
{
    customerId_ = 0;
    // A new customer must not inherit the rate of the customer shown before.
    rate_ = Money();
}

void OrderEntry::setPaymentKind(const QString& kind)
{
    // The basket is re-priced before the kind is stored, so a failed re-price leaves the old kind
    // in place.
    reprice(kind);
    paymentKind_ = kind;
}

void OrderEntry::reprice(const QString& kind)
{
    // Under "免费" every amount becomes 0. Otherwise the amount is unitPrice × quantity, for example
    // 12.5 × 3 = 37.5. Due and commission are left as they were.
    const bool free = kind == QString::fromUtf8(kFree);
    const auto current = lines();
    // An empty basket needs no transaction.
    if (current.isEmpty())
        return;
    basketWrite([&] {
        for (const BasketLine& l : current)
            updateLine(l.row, free ? Money() : l.unitPrice.times(l.quantity), std::nullopt, std::nullopt);
    });
}

// ---------------------------------------------------------------- lookups

Lookup OrderEntry::lookup(LookupField field, const QString& typed) const
{
    Lookup result;
    const QString t = typed.trimmed();
    // Blank text returns the default Lookup and its outcome, and no query is run.
    if (t.isEmpty())
        return result;
    const FieldSearch f = searchOf(field);
    const QString col = QString::fromUtf8(f.column);
    // The column name comes from the list above, never from typed text; two rows tell "several".
    const QList<QSqlRecord> rows = customers::customersContaining(db_, col, t, 2);
    if (rows.isEmpty()) {
        result.outcome = Lookup::NotFound;
        result.message = QString::fromUtf8(f.notFound);
    } else if (rows.size() > 1) {
        result.outcome = Lookup::Several;
        result.message = field == LookupField::Phone
                             ? u"找到的客户数量不唯一！！"_s
                             : u"对不起，您设置的搜索条件太简单，找到的客户数量不唯一，无法进行准确的客户定位！！"_s;
    } else {
        result.outcome = Lookup::Found;
        result.customer = rows.first();
    }
    return result;
}

Lookup OrderEntry::lookupExactName(const QString& name) const
{
    Lookup result;
    // An empty name gives NotFound with a message, and the form then treats the customer as new.
    if (name.trimmed().isEmpty()) {
        result.outcome = Lookup::NotFound;
        result.message = u"不能选择空客户姓名，自动识别为新客户，如果您认为是老客户，请重新选择"_s;
        return result;
    }
    const auto rows = customersExact(LookupField::Name, name);
    // When no name matches exactly, the outcome is Unchanged, so the form keeps the customer it
    // already shows.
    if (rows.isEmpty()) {
        result.outcome = Lookup::Unchanged;
        return result;
    }
    result.outcome = Lookup::Found;
    result.customer = rows.first();
    return result;
}

QList<QSqlRecord> OrderEntry::customersExact(LookupField field, const QString& value) const
{
    const QString col = QString::fromUtf8(searchOf(field).column);
    // The %1 column comes only from searchOf's fixed list; the typed value is always bound as a
    // parameter.
    Sql q(db_, u"select * from 客户资料 where %1=:v order by id"_s.arg(col), {{u"v"_s, value}});
    return q.all();
}

std::optional<QSqlRecord> OrderEntry::customerById(qint64 id) const
{
    Sql q(db_, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, id}});
    q.run();
    if (!q.next())
        return std::nullopt;
    QSqlRecord r = q.record();
    q.finish();
    return r;
}

QList<QSqlRecord> OrderEntry::customersByPhone(const QString& phone) const
{
    return customers::customersByPhone(db_, phone);
}

CustomerFacts OrderEntry::load(const QSqlRecord& c, bool narrowWorkers)
{
    CustomerFacts f;
    // 1. the record into the fields
    f.id = c.value(u"id"_s).toLongLong();
    f.type = text(c, u"客户类型"_s);
    f.region = text(c, u"客户地区"_s);
    f.code = text(c, u"手工编码"_s);
    f.name = text(c, u"客户姓名"_s);
    f.company = text(c, u"客户单位"_s);
    f.subRegion = text(c, u"小区域"_s);
    f.address = text(c, u"联系地址"_s);
    f.remark = text(c, u"备用1"_s);
    f.phone = text(c, u"联系电话"_s);
    f.lastOrderTime = dates::normalize(text(c, u"最后订水时间"_s));
    f.cleaningInterval = text(c, u"洗机频率"_s);
    f.lastCleaning = dates::normalize(text(c, u"最后洗机时间"_s));
    f.nextCleaning = dates::normalize(text(c, u"下次洗机时间"_s));
    f.rate = Money::fromDb(c.value(u"提成"_s));

    // 2. payment kind: cash, or the prepaid balance when there is one
    const QVariant balance = c.value(u"预付款剩余"_s);
    // A NULL or empty balance is shown as "0". The payment kind becomes prepaid only when the
    // balance is above 0, and tickets override this below.
    f.prepaidBalance = balance.isNull() || balance.toString().isEmpty() ? u"0"_s : Money::fromDb(balance).toString();
    f.paymentKind = QString::fromUtf8(kCash);
    if (Money::fromDb(balance) > Money())
        f.paymentKind = QString::fromUtf8(kPrepaid);

    // 3.-10. owed buckets, dispensers, signed credit outstanding, deposits, the last order, the
    // further addresses, the tickets left and the workers of the customer's region, in one
    // statement: a desk on a server pays a round trip per statement while the phone rings. Row 0
    // holds the figures, whether the customer has an order line dated today and how many lines
    // the basket holds; rows 1 the addresses, rows 2 the tickets, row 3 the last order, rows 4
    // the workers (regionWorkers' rule), each kind in the order it was written.
    f.addresses << f.address;
    // Filled from row 0. A basket that is still empty is not re-priced.
    qint64 basketLines = 0;
    if (narrowWorkers)
        f.workers = QStringList{QString::fromUtf8(kNoWorker)};
    {
        // Added to the union only when narrowWorkers is set. Its :区域 and :全部 parameters are bound
        // further down in that case only.
        static const QString workersRows =
            u"union all select 4,null,null,null,null,null,姓名,null,null,rowid,null from 员工列表 where 一级区域=:区域 or 一级区域=:全部 "_s;
        // "order by 1,10" sorts by the row kind, then by the tenth column (a rowid or id), so each
        // kind keeps its written order and row 0 comes first.
        Sql q(db_,
              u"select 0,(select sum(未还数量) from 欠桶 where 客户编号=:bh),"
              "(select sum(数量) from 饮水机租借表 where 客户编号=:bh),"
              "(select sum(租金) from 饮水机租借表 where 客户编号=:bh),"
              "(select sum(签单数) from 产品销售开票 where 客户编号=:bh and 收款方式=:收款方式),"
              "(select sum(收取押金) from 出租桶 where 客户编号=:bh),"
              "null,null,cast((select 1 from 产品销售开票 where 客户编号=:bh and 购物日期=:今天 limit 1) as bigint),0,"
              "(select count(*) from 销售临时表 where 电话号码=:篮) "
              "union all select 1,null,null,null,null,null,客户地址,null,null,rowid,null from 多个地址 where 客户编号=:bh "
              "union all select 2,null,null,null,null,null,产品名称,null,还剩数量,id,null from 客户水票总表 where 客户编号=:bh "
              "union all select 3,null,null,null,null,null,产品名称,单据编号,null,0,null from (select 产品名称,单据编号 "
              "from 产品销售开票 where 客户编号=:bh and 产品类型<>:产品类型 order by id desc limit 1) lo "_s +
                  (narrowWorkers ? workersRows : QString()) + u"order by 1,10"_s,
              {{u"bh"_s, f.id},
               {u"收款方式"_s, QString::fromUtf8(kSigned)},
               {u"产品类型"_s, kEmptyBucket},
               {u"今天"_s, dates::isoDate(Clock::instance().today())},
               {u"篮"_s, key_}});
        if (narrowWorkers)
            q.bind(u"区域"_s, f.region).bind(u"全部"_s, QString::fromUtf8(kAllRegions));
        q.run();
        while (q.next()) {
            // Rows are sorted, so row 0's figures are read before the lists that follow them.
            const int kind = q.value(0).toInt();
            if (kind == 1) {
                f.addresses << q.value(6).toString();
            } else if (kind == 2) {
                f.tickets << TicketBalance{q.value(6).toString(), q.value(8).toLongLong()};
                f.ticketSum += f.tickets.last().remaining;
            } else if (kind == 4) {
                f.workers->append(q.value(6).toString());
            } else if (kind == 3) {
                f.lastProduct = q.value(6).toString();
                f.lastOrderNumber = q.value(7).toString();
            } else {
                f.owedBuckets = q.value(1).toLongLong();
                const Money count = Money::fromDb(q.value(2)), rent = Money::fromDb(q.value(3));
                // No dispensers gives "无". Dispensers with no rent give "借用", and any rent gives
                // "出租".
                f.dispensers = count.isZero() ? u"无"_s : (rent.isZero() ? u"借用"_s : u"出租"_s);
                f.signedCount = Money::fromDb(q.value(4));
                f.deposits = Money::fromDb(q.value(5));
                // The cast subquery is NULL when no line of this customer carries today's date.
                f.orderedToday = !q.value(8).isNull();
                basketLines = q.value(10).toLongLong();
            }
        }
        q.finish();
    }

    // tickets left win over the prepaid balance
    if (f.ticketSum > 0)
        f.paymentKind = QString::fromUtf8(kTickets);

    // 11. re-price the basket (an empty one needs no trip to read it); only then is this the
    // entry's customer, so a failure anywhere above leaves the customer shown before, its rate
    // and its payment kind.
    if (basketLines > 0)
        reprice(f.paymentKind);
    // These are assigned only after every read and the re-price have succeeded.
    customerId_ = f.id;
    rate_ = f.rate;
    paymentKind_ = f.paymentKind;
    return f;
}

CallerFound OrderEntry::loadCaller(const QString& number)
{
    CallerFound found;
    found.customers = customers::customersByCallerNumber(db_, number);
    // The customer is loaded only when the number matches exactly one customer. With none or
    // several, the list goes back and the entry's customer is left as it was.
    if (found.customers.size() == 1)
        found.facts = load(found.customers.first());
    return found;
}

QList<TicketBalance> OrderEntry::tickets(qint64 customerId) const
{
    QList<TicketBalance> out;
    Sql q(db_, u"select 产品名称,还剩数量 from 客户水票总表 where 客户编号=:bh order by id"_s, {{u"bh"_s, customerId}});
    q.run();
    while (q.next())
        out << TicketBalance{q.value(0).toString(), q.value(1).toLongLong()};
    return out;
}

// ---------------------------------------------------------------- basket

QList<BasketLine> OrderEntry::lines() const
{
    QList<BasketLine> out;
    Sql q(db_,
          u"select rowid,产品名称,产品类型,数量,销售单价,总金额,应付货款,原价,提成 from 销售临时表 "
          "where 电话号码=:电话号码 order by rowid"_s,
          {{u"电话号码"_s, key_}});
    q.run();
    while (q.next()) {
        BasketLine l;
        l.row = q.value(0).toLongLong();
        l.product = q.value(1).toString();
        l.productType = q.value(2).toString();
        l.quantity = Money::fromDb(q.value(3));
        l.unitPrice = Money::fromDb(q.value(4));
        l.amount = Money::fromDb(q.value(5));
        l.amountDue = Money::fromDb(q.value(6));
        // A NULL original price stays empty rather than becoming 0.
        if (!q.value(7).isNull())
            l.originalPrice = Money::fromDb(q.value(7));
        l.commission = q.value(8).isNull() ? QString() : q.value(8).toString();
        out << l;
    }
    return out;
}

std::optional<Money> OrderEntry::perBucketCommission(const QString& product) const
{
    const QString mode = commissionMode();
    // In product mode the product's own 业务员提成 is used, and a product missing from the list gives
    // 0. Region and type modes use the customer's rate_. Any other mode gives none.
    if (mode == kProductMode) {
        const auto p = productByName(db_, product);
        return p ? Money::fromDb(p->value(u"业务员提成"_s)) : Money();
    }
    if (mode == kRegionMode || mode == kTypeMode)
        return rate_;
    return std::nullopt;
}

void OrderEntry::takeTypeRate(const QString& customerType)
{
    Sql q(db_, u"select * from 客户类型 where 客户类型=:客户类型"_s, {{u"客户类型"_s, customerType}});
    q.run();
    // A type with no row gives a rate of 0.
    rate_ = q.next() ? Money::fromDb(q.value(u"提成"_s)) : Money();
    q.finish();
}

// The line's quantity, amount, price and commission are stored as Money text. Due is bound as
// Money, and the original price is a number or a typed NULL.
void OrderEntry::insertLine(const QString& product, const QString& type, Money quantity, Money price, Money amount,
                            Money due, const std::optional<Money>& original, const std::optional<Money>& commission)
{
    // The number columns the basket keeps as text hold plain decimals ("1", "12.5").
    basketWrite([&] {
        sqlRun(db_,
               u"insert into 销售临时表 (产品名称,数量,总金额,提成,销售单价,电话号码,产品类型,应付货款,原价) "
               "values (:产品名称,:数量,:总金额,:提成,:销售单价,:电话号码,:产品类型,:应付货款,:原价)"_s,
               {{u"产品名称"_s, product},
                {u"数量"_s, quantity.toString()},
                {u"总金额"_s, amount.toString()},
                {u"提成"_s, commission.value_or(Money()).toString()},
                {u"销售单价"_s, price.toString()},
                {u"电话号码"_s, key_},
                {u"产品类型"_s, type},
                {u"应付货款"_s, due},
                {u"原价"_s, original ? original->toDb() : nullNumber()}});
    });
}

void OrderEntry::updateLine(qint64 row, const std::optional<Money>& amount, const std::optional<Money>& due,
                            const std::optional<QString>& commission, const std::optional<Money>& quantity,
                            const std::optional<Money>& price)
{
    // Only the values given go into SET. With none given, no statement runs.
    QStringList sets;
    if (amount)
        sets << u"总金额=:总金额"_s;
    if (due)
        sets << u"应付货款=:应付货款"_s;
    if (commission)
        sets << u"提成=:提成"_s;
    if (quantity)
        sets << u"数量=:数量"_s;
    if (price)
        sets << u"销售单价=:销售单价"_s;
    if (sets.isEmpty())
        return;
    // Both the row id and key_ must match, so a line of another basket is never changed.
    Sql q(db_, u"update 销售临时表 set %1 where rowid=:row and 电话号码=:电话号码"_s.arg(sets.join(u',')));
    if (amount)
        q.bind(u"总金额"_s, QVariant(amount->toString()));
    if (due)
        q.bind(u"应付货款"_s, *due);
    if (commission)
        q.bind(u"提成"_s, QVariant(*commission));
    if (quantity)
        q.bind(u"数量"_s, QVariant(quantity->toString()));
    if (price)
        q.bind(u"销售单价"_s, QVariant(price->toString()));
    q.bind(u"row"_s, QVariant(row));
    q.bind(u"电话号码"_s, QVariant(key_));
    basketWrite([&] { q.run(); });
}

OrderEntry::Added OrderEntry::addProduct(qint64 productId, const QString& customerType)
{
    Added added;
    Sql q(db_, u"select * from 产品列表 where id=:id"_s, {{u"id"_s, productId}});
    q.run();
    // An unknown id returns added=false and writes nothing.
    if (!q.next())
        return added;
    const QSqlRecord p = q.record();
    q.finish();
    const QString name = p.value(u"产品名称"_s).toString();

    Money price = Money::fromDb(p.value(u"单价"_s));
    // A known customer's special price from 特价表 replaces the list price. A new customer in type
    // mode takes its type's rate first, so perBucketCommission below reads that rate.
    if (customerId_) {
        Sql s(db_, u"select * from 特价表 where 客户编号=:客户编号 and 产品名称=:产品名称"_s,
              {{u"客户编号"_s, customerId_}, {u"产品名称"_s, name}});
        s.run();
        if (s.next())
            price = Money::fromDb(s.value(u"特价"_s));
        s.finish();
    } else if (commissionMode() == kTypeMode) {
        takeTypeRate(customerType);
    }
    Money original = price;
    // Under "免费" the price becomes 0. The original price stays only when
    // rules_.freeKeepsOriginalPrice is set.
    if (paymentKind_ == QString::fromUtf8(kFree)) {
        price = Money();
        if (!rules_.freeKeepsOriginalPrice)
            original = Money();
    }
    // With an unknown commission mode the line still goes in with commission 0. The message is
    // given only when the rules ask for it.
    auto perBucket = perBucketCommission(name);
    if (!perBucket && rules_.warnUnknownCommissionMode)
        added.message = u"请重新设置送水提成设置"_s;
    // A new line has quantity 1, so amount and due both equal the price.
    insertLine(name, p.value(u"产品类型"_s).toString(), Money::fromYuan(1), price, price, price, original,
               perBucket.value_or(Money()));
    added.added = true;
    return added;
}

OrderEntry::Added OrderEntry::addLastProduct(const QString& productName, const QString& customerType)
{
    Added added;
    const auto p = productByName(db_, productName);
    if (!p)
        return added;
    if (!customerId_ && commissionMode() == kTypeMode)
        takeTypeRate(customerType);
    // No special price is looked up here, and the line has no original price.
    const Money price = paymentKind_ == QString::fromUtf8(kFree) ? Money() : Money::fromDb(p->value(u"单价"_s));
    insertLine(productName, p->value(u"产品类型"_s).toString(), Money::fromYuan(1), price, price, price, std::nullopt,
               perBucketCommission(productName).value_or(Money()));
    added.added = true;
    return added;
}

Status OrderEntry::setQuantity(qint64 row, const QString& typed)
{
    const auto quantity = Money::parse(typed);
    if (!quantity)
        return Status::failure(u"数量必须是数字！！"_s);
    if (quantity->isNegative())
        return Status::failure(u"数量不能为负数！！"_s);
    if (const QString m = quantityRefusal(*quantity); !m.isEmpty())
        return Status::failure(m);
    // A row that has disappeared counts as success and changes nothing.
    const auto all = lines();
    auto it = std::find_if(all.begin(), all.end(), [&](const BasketLine& l) { return l.row == row; });
    if (it == all.end())
        return Status::success();
    const bool free = paymentKind_ == QString::fromUtf8(kFree);
    const Money price = free ? Money() : it->unitPrice;
    // Example: unit price 12.5 × quantity 3 = 37.5. Under "免费" the amount is 0 whatever the price.
    const Money amount = price.times(*quantity);
    if (amount > Money::fromYuan(kMaxAmount))
        return Status::failure(kAmountTooLarge);
    std::optional<Money> newAmount, newDue;
    // Amount and due are rewritten only when the amount changes.
    if (it->amount != amount) {
        newAmount = amount;
        newDue = amount;
    }
    // A product gone from the list keeps the commission it had; the amounts still follow the quantity.
    std::optional<QString> commission;
    // The commission is per-bucket × quantity, for example 0.5 × 3 = 1.5.
    if (commissionMode() != kProductMode || productByName(db_, it->product))
        commission = perBucketCommission(it->product).value_or(Money()).times(*quantity).toString();
    return basketEdit([&] { updateLine(row, newAmount, newDue, commission, *quantity); });
}

Status OrderEntry::setPrice(qint64 row, const QString& typed)
{
    const auto price = Money::parse(typed);
    if (!price)
        return Status::failure(u"单价必须是数字！！"_s);
    if (price->isNegative())
        return Status::failure(u"单价不能为负数！！"_s);
    if (*price > Money::fromYuan(kMaxPrice))
        return Status::failure(kPriceTooLarge);
    const auto all = lines();
    auto it = std::find_if(all.begin(), all.end(), [&](const BasketLine& l) { return l.row == row; });
    if (it == all.end())
        return Status::success();
    // A free order stays free whatever price is typed.
    const Money amount = paymentKind_ == QString::fromUtf8(kFree) ? Money() : price->times(it->quantity);
    if (amount > Money::fromYuan(kMaxAmount))
        return Status::failure(kAmountTooLarge);
    std::optional<Money> newAmount, newDue;
    if (it->amount != amount) {
        newAmount = amount;
        newDue = amount;
    }
    return basketEdit([&] { updateLine(row, newAmount, newDue, std::nullopt, std::nullopt, *price); });
}

void OrderEntry::deleteLine(qint64 row)
{
    basketWrite([&] {
        sqlRun(db_, u"delete from 销售临时表 where rowid=:row and 电话号码=:电话号码"_s,
               {{u"row"_s, row}, {u"电话号码"_s, key_}});
    });
}

Status OrderEntry::reloadLastOrder()
{
    if (!customerId_)
        return Status::success();
    const bool free = paymentKind_ == QString::fromUtf8(kFree);
    // Finding the last order, clearing the basket and refilling it run in one transaction, so a
    // failure leaves the basket as it was. Without a customer nothing changes.
    return basketEdit([&] {
        const QString number =
            sqlScalar(db_,
                      u"select 单据编号 from 产品销售开票 where 客户编号=:客户编号 and 产品类型<>:产品类型  order by id desc limit 1"_s,
                      {{u"客户编号"_s, customerId_}, {u"产品类型"_s, kEmptyBucket}})
                .toString();
        clearBasket();
        // When the customer has no earlier order, the basket is left empty.
        if (number.isEmpty())
            return;
        Sql q(db_, u"select * from 产品销售开票 where 单据编号=:单据编号 order by id"_s, {{u"单据编号"_s, number}});
        const auto old = q.all();
        for (const QSqlRecord& l : old) {
            const QString product = l.value(u"产品名称"_s).toString();
            const Money quantity = Money::fromDb(l.value(u"数量"_s));
            Money price = Money::fromDb(l.value(u"销售单价"_s));
            Sql s(db_, u"select * from 特价表 where 客户编号=:客户编号 and 产品名称=:产品名称"_s,
                  {{u"客户编号"_s, customerId_}, {u"产品名称"_s, product}});
            s.run();
            if (s.next())
                price = Money::fromDb(s.value(u"特价"_s));
            s.finish();
            // Under "免费" the amount is 0, but due keeps price × quantity.
            const Money amount = price.times(quantity);
            // Reloading under "免费" keeps the order free.
            insertLine(product, l.value(u"产品类型"_s).toString(), quantity, price, free ? Money() : amount, amount,
                       price, perBucketCommission(product).value_or(Money()).times(quantity));
        }
    });
}

QString OrderEntry::smsText(const OrderInput& in, bool withRemark) const
{
    QString t = (in.name.isEmpty() ? u" "_s : in.name) + u"/"_s + in.phone + u"/"_s + in.address + u"["_s;
    for (const BasketLine& l : lines()) {
        // The text stops at the first line without a product, the same rule checkBasket uses.
        if (l.product.isEmpty())
            break;
        t += l.product + u":"_s + l.quantity.toString();
    }
    t += u"]"_s + in.code + u"/"_s;
    if (withRemark)
        t += in.deliveryRemark + u"/"_s;
    return t + smsSignature();
}

QString OrderEntry::smsSignature() const
{
    return sqlScalar(db_, u"select 短信尾 from 短信帐户 limit 1"_s).toString();
}

// ---------------------------------------------------------------- saving


QString OrderEntry::stockCheck(const QString& warehouse, const QList<BasketLine>& lines) const
{
    // Two lines of one product draw on the same stock: compare what the order takes so far.
    QHash<QString, Money> taken;
    // Example: two lines of one product, 3 and 4, against a stock of 6. The running total is 7 at
    // the second line, so that line is refused. A product with no stock row is refused at once.
    for (const BasketLine& l : lines) {
        const auto stock = books::productStock(db_, warehouse, l.product);
        if (!stock)
            return l.product + u"在"_s + warehouse + u"没有货了"_s;
        taken[l.product] += l.quantity;
        if (taken[l.product] > *stock)
            return l.product + u"在"_s + warehouse + u"订水数量大于库存数量"_s;
    }
    return {};
}

// Reads the raw basket rows and refuses the first bad value by throwing Refusal. It returns the
// checked lines with their amount and quantity totals.
CheckedBasket OrderEntry::checkBasket(const QString& kind) const
{
    const bool free = kind == QString::fromUtf8(kFree);
    CheckedBasket b;
    Sql q(db_,
          u"select rowid,产品名称,产品类型,数量,销售单价,总金额,应付货款,原价,提成 from 销售临时表 "
          "where 电话号码=:电话号码 order by rowid"_s,
          {{u"电话号码"_s, key_}});
    const auto rows = q.all();
    for (const QSqlRecord& r : rows) {
        BasketLine l;
        l.row = r.value(0).toLongLong();
        l.product = r.value(1).toString();
        if (l.product.isEmpty())
            break;  // the order ends at the first line without a product
        l.productType = r.value(2).toString();
        const auto quantity = basketNumber(r.value(3));
        const auto price = basketNumber(r.value(4));
        const auto amount = basketNumber(r.value(5));
        const auto due = basketNumber(r.value(6));
        const auto commission = basketNumber(r.value(8));
        if (!quantity || quantity->isNegative())
            throw Refusal(u"数量必须是数字！！"_s);
        // A non-NULL original price must also be a number.
        if (!price || !due || (!r.value(7).isNull() && !basketNumber(r.value(7))))
            throw Refusal(u"单价必须是数字！！"_s);
        if (!amount || !commission)
            throw Refusal(u"金额必须是数字！！"_s);
        if (const QString m = quantityRefusal(*quantity); !m.isEmpty())
            throw Refusal(m);
        if (*price > Money::fromYuan(kMaxPrice) || price->isNegative())
            throw Refusal(kPriceTooLarge);
        l.quantity = *quantity;
        l.unitPrice = *price;
        // Under "免费" nothing is charged, whatever the basket was priced at before.
        l.amount = free ? Money() : *amount;
        // Due is zeroed together with the amount, so a "免费" order records nothing owed.
        l.amountDue = free ? Money() : *due;
        if (l.amount > Money::fromYuan(kMaxAmount))
            throw Refusal(kAmountTooLarge);
        if (!r.value(7).isNull())
            l.originalPrice = basketNumber(r.value(7));
        l.commission = commission->toString();
        b.total += l.amount;
        b.quantity += l.quantity;
        // The running total is checked after each line, so the line that pushes it past kMaxAmount
        // is refused.
        if (b.total > Money::fromYuan(kMaxAmount))
            throw Refusal(kAmountTooLarge);
        b.lines << l;
    }
    return b;
}

QString OrderEntry::takeOrderNumber(QSqlDatabase db, const QDate& orderDate)
{
    // Called inside save's transaction, so concurrent saves draw numbers one at a time.
    return nextDayNumber(db, u"单据编号"_s, orderDate, u"下单"_s);
}

namespace {

// The moves of what an order changed on its customer's record (the statements above write them).
void recordCustomerChange(QSqlDatabase db, qint64 customerId, const CustomerChange& change)
{
    // These mirror writeCustomer's update: the prepaid sum leaves 预付款剩余, so it is a negative
    // Prepaid move, and it is added to 积分 as a positive Points move.
    const books::Subject who{customerId, {}, {}, 0};
    books::recordCount(db, books::Book::OrderQuantity, who, change.quantity);
    books::recordMove(db, books::Book::OrderAmount, who, change.amount);
    books::recordCount(db, books::Book::OrderVisits, who, change.visits);
    books::recordMove(db, books::Book::Prepaid, who, -change.prepaid);
    books::recordMove(db, books::Book::Points, who, change.prepaid);
}

}  // namespace

qint64 OrderEntry::writeCustomer(qint64 customerId, const OrderInput& in, const CustomerChange& change)
{
    // Customer id 0 is inserted as a new record, with this order's totals as its starting totals
    // and a balance of 0.
    if (customerId == 0) {
        // Repeated under the write lock: another desk may have registered the address meanwhile.
        if (sqlScalar(db_, u"select id from 客户资料 where 联系地址=:联系地址 limit 1"_s, {{u"联系地址"_s, in.address}})
                .isValid())
            throw Refusal(kAddressTaken);
        if (change.prepaid > Money())
            throw Refusal(kPrepaidShort);  // a new customer has paid nothing in yet
        Sql ins(db_,
                u"insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码,客户类型,客户单位,客户地区,小区域,备用1,订水总数量,订水总金额,订水总次数,提成,积分,预付款剩余)"
                " values (:客户姓名,:联系电话,:联系地址,:手工编码,:客户类型,:客户单位,:客户地区,:小区域,:备用1,:订水总数量,:订水总金额,:订水总次数,:提成,:积分,:预付款剩余)"_s,
                {{u"客户姓名"_s, in.name},
                 {u"联系电话"_s, in.phone},
                 {u"联系地址"_s, in.address},
                 {u"手工编码"_s, in.code},
                 {u"客户类型"_s, in.type},
                 {u"客户单位"_s, in.company},
                 {u"客户地区"_s, in.region},
                 {u"小区域"_s, in.subRegion},
                 {u"备用1"_s, in.remark},
                 {u"订水总数量"_s, change.quantity},
                 {u"订水总金额"_s, change.amount},
                 {u"订水总次数"_s, change.visits},
                 {u"提成"_s, change.rate},
                 {u"积分"_s, change.prepaid},
                 {u"预付款剩余"_s, Money()}});
        ins.run();
        // The new id is returned so the lines and 最后订水时间 refer to it.
        const qint64 id = ins.lastInsertId().toLongLong();
        recordCustomerChange(db_, id, change);
        return id;
    }

    // The stored record decides: it may have been deleted or its balance spent by another desk.
    Sql c(db_, u"select 预付款剩余,联系地址 from 客户资料 where id=:id"_s, {{u"id"_s, customerId}});
    const auto stored = c.all();
    if (stored.isEmpty())
        throw Refusal(kCustomerGone);
    if (change.prepaid > Money() && Money::fromDb(stored.first().value(0)) < change.prepaid)
        throw Refusal(kPrepaidShort);

    // Choosing one of the extra addresses swaps it with the default one, so the list holds the
    // same addresses afterwards; a typed address replaces the default, as a corrected one should.
    const QString oldAddress = stored.first().value(1).toString();
    // Example: the default address is A and the extras hold B. Choosing B deletes B from the
    // extras and adds A, so B becomes the default and the extras hold A. A typed address C deletes
    // nothing, so A is dropped.
    if (!oldAddress.isEmpty() && oldAddress != in.address) {
        const bool chosenExtra =
            sqlRun(db_, u"delete from 多个地址 where 客户编号=:客户编号 and 客户地址=:客户地址"_s,
                   {{u"客户编号"_s, customerId}, {u"客户地址"_s, in.address}})
            > 0;
        if (chosenExtra
            && !sqlScalar(db_, u"select 客户编号 from 多个地址 where 客户编号=:客户编号 and 客户地址=:客户地址 limit 1"_s,
                          {{u"客户编号"_s, customerId}, {u"客户地址"_s, oldAddress}})
                    .isValid())
            sqlRun(db_, u"insert into 多个地址 (客户编号,客户地址) values (:客户编号,:客户地址)"_s,
                   {{u"客户编号"_s, customerId}, {u"客户地址"_s, oldAddress}});
    }
    // coalesce makes NULL totals start from 0. The prepaid spend is taken from the balance and
    // added to the points.
    sqlRun(db_,
           u"update 客户资料 set 备用1=:备用1,联系电话=:联系电话,客户类型=:客户类型,客户地区=:客户地区,小区域=:小区域,客户姓名=:客户姓名,手工编码=:手工编码,客户单位=:客户单位"
           ",订水总数量=coalesce(订水总数量,0)+:订水总数量,订水总金额=coalesce(订水总金额,0)+:订水总金额,订水总次数=coalesce(订水总次数,0)+:订水总次数,预付款剩余=coalesce(预付款剩余,0)-:本次消费1,提成=:提成,积分=coalesce(积分,0)+:本次消费2"
           ",联系地址=:联系地址 where id=:id"_s,
           {{u"备用1"_s, in.remark},
            {u"联系电话"_s, in.phone},
            {u"客户类型"_s, in.type},
            {u"客户地区"_s, in.region},
            {u"小区域"_s, in.subRegion},
            {u"客户姓名"_s, in.name},
            {u"手工编码"_s, in.code},
            {u"客户单位"_s, in.company},
            {u"订水总数量"_s, change.quantity},
            {u"订水总金额"_s, change.amount},
            {u"订水总次数"_s, change.visits},
            {u"本次消费1"_s, change.prepaid},
            {u"提成"_s, change.rate},
            {u"本次消费2"_s, change.prepaid},
            {u"联系地址"_s, in.address},
            {u"id"_s, customerId}});
    recordCustomerChange(db_, customerId, change);
    return customerId;
}

WrittenLines OrderEntry::writeLines(const OrderInput& in, const QString& kind, const QList<BasketLine>& lines,
                                    qint64 customerId, const LineStamp& stamp)
{
    WrittenLines w;
    const bool prepaid = kind == QString::fromUtf8(kPrepaid);
    // A pickup, or a business with no shipping step, saves each line fully shipped.
    const bool shipped = in.pickup || !shippingStepNeeded();
    const QString timeText = dates::isoDateTime(stamp.at);
    const QString timeOfDay = dates::timeOfDay(stamp.at.time());
    const auto interval = daysSince(in.lastOrderTime, stamp.at);

    // A sum over no rows is NULL, which reads as 0.
    w.ticketsLeft = sqlScalar(db_, u"select sum(还剩数量) as cc from 客户水票总表 where 客户编号=:bh"_s,
                              {{u"bh"_s, customerId}})
                        .toLongLong();

    // A prepaid order pays no commission to a worker who takes none for delivery.
    bool workerTakesCommission = true;
    if (prepaid && !in.worker.isEmpty()) {
        Sql q(db_, u"select * from 员工列表 where 姓名=:姓名"_s, {{u"姓名"_s, in.worker}});
        const auto rows = q.all();
        // Only a worker whose 配送提成 is "否" loses commission on prepaid orders. An unknown worker
        // keeps it.
        if (!rows.isEmpty() && rows.first().value(u"配送提成"_s).toString() == u"否"_s)
            workerTakesCommission = false;
    }

    QString sms = in.name + u"/"_s + in.phone + u"/"_s + in.address + u"["_s;
    Money before, after;
    const QString insertText =
        u"insert into 产品销售开票 (单据编号,购物日期,产品名称,数量,应付货款,配送工,客户编号,提成,欠款,区域,地址,电话,时间,收款方式,客户姓名,小区域,销售单价,已发数量,发货完毕,售前库存,售后库存,是否预约,预约时间,发货备注,交款完毕,手工编号,操作员,单位,发货时间"
        ",回单登记,客户类型,库房名称,订水间隔天数,产品类型,历史欠桶,历史签单,剩余水票,订水时间,原价,事件号%1) values (:单据编号,:购物日期,:产品名称,:数量,:应付货款,:配送工,:客户编号,:提成,:欠款,:区域,:地址,:电话,:时间,:收款方式,:客户姓名,:小区域,:销售单价"
        ",:已发数量,:发货完毕,:售前库存,:售后库存,:是否预约,:预约时间,:发货备注,:交款完毕,:手工编号,:操作员,:单位,:发货时间,:回单登记,:客户类型,:库房名称,:订水间隔天数,:产品类型,:历史欠桶,:历史签单,:剩余水票,:订水时间,:原价,:事件号%2)"_s
            .arg(in.recordingFile ? u",录音文件"_s : QString(), in.recordingFile ? u",:录音文件"_s : QString());
    const QString operatorName = Session::current().operatorName;
    for (const BasketLine& l : lines) {
        // A warehouse without a row for the product is left alone; the line repeats the
        // figures of the line before.
        const books::StockMove move =
            books::adjustProductStock(db_, in.warehouse, l.product, -l.quantity, books::MissingStockRow::Leave);
        if (move.found) {
            before = move.before;
            after = move.after;
        }
        sms += l.product + u":"_s + l.quantity.toString();
        Money commission = Money::parse(l.commission).value_or(Money());
        // Pickups and prepaid orders with such a worker store commission 0.
        if (in.pickup || (prepaid && !workerTakesCommission))
            commission = Money();
        // Each line gets a fresh statement with the same text. The recording-file column is in
        // that text only when a file is given.
        Sql ins(db_, insertText);
        ins.bind(u"单据编号"_s, stamp.number)
            .bind(u"购物日期"_s, dates::isoDate(stamp.orderDate))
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
            .bind(u"时间"_s, stamp.orderTime.isEmpty() ? timeText : stamp.orderTime)
            .bind(u"收款方式"_s, kind)
            .bind(u"客户姓名"_s, in.name)
            .bind(u"小区域"_s, in.subRegion)
            .bind(u"销售单价"_s, l.unitPrice)
            .bind(u"已发数量"_s, shipped ? l.quantity : Money())
            .bind(u"发货完毕"_s, shipped)
            .bind(u"售前库存"_s, before)
            .bind(u"售后库存"_s, after)
            .bind(u"是否预约"_s, in.appointment)
            .bind(u"预约时间"_s, in.appointment ? QVariant(dates::isoDate(in.appointmentDate) + u" "_s
                                                           + dates::timeOfDay(in.appointmentTime))
                                                : nullText())
            .bind(u"发货备注"_s, in.deliveryRemark)
            .bind(u"交款完毕"_s, prepaid)
            .bind(u"手工编号"_s, in.code)
            .bind(u"操作员"_s, operatorName)
            .bind(u"单位"_s, in.company)
            .bind(u"发货时间"_s, in.pickup ? timeText : QString(u""_s))
            .bind(u"回单登记"_s, prepaid ? QVariant(u"否"_s) : nullText())
            .bind(u"客户类型"_s, in.type)
            .bind(u"库房名称"_s, in.warehouse)
            .bind(u"订水间隔天数"_s, stamp.interval ? *stamp.interval
                                     : interval     ? QVariant(*interval)
                                                    : QVariant(QMetaType(QMetaType::LongLong)))
            .bind(u"产品类型"_s, l.productType)
            .bind(u"历史欠桶"_s, in.owedShown)
            .bind(u"历史签单"_s, in.signedShown)
            .bind(u"剩余水票"_s, QVariant(w.ticketsLeft))
            .bind(u"订水时间"_s, timeOfDay)
            .bind(u"原价"_s, l.originalPrice ? l.originalPrice->toDb() : nullNumber())
            .bind(u"事件号"_s, books::currentEvent(db_));
        if (in.recordingFile)
            ins.bind(u"录音文件"_s, *in.recordingFile);
        ins.run();
    }
    w.smsText = sms + u"]"_s + in.code + u"/"_s + smsSignature();
    return w;
}

void OrderEntry::queueSms(const QString& worker, const QString& text)
{
    Sql q(db_, u"select 电话 from 员工列表 where 姓名=:姓名"_s, {{u"姓名"_s, worker}});
    const auto rows = q.all();
    // A worker not in the list gets no message.
    if (rows.isEmpty())
        return;
    sqlRun(db_, u"insert into fasongneirong (neirong,shouji,xingming,fssj) values (:neirong,:shouji,:xingming,:fssj)"_s,
           {{u"neirong"_s, text}, {u"shouji"_s, rows.first().value(0).toString()}, {u"xingming"_s, worker}, {u"fssj"_s, u""_s}});
}

SaveResult OrderEntry::save(const OrderInput& input)
{
    SaveResult r;
    OrderInput in = input;
    // One instant for the whole save: every time column of every line.
    const QDateTime now = Clock::instance().now();
    try {
        // The kind the form shows is the kind saved; a basket priced for another is re-priced.
        if (in.paymentKind.isEmpty())
            in.paymentKind = paymentKind_;
        else if (in.paymentKind != paymentKind_)
            setPaymentKind(in.paymentKind);
        const QString kind = in.paymentKind;

        const Status checked = checkInput(in);
        if (!checked) {
            r.status = checked;
            return r;
        }
        const CheckedBasket basket = checkBasket(kind);
        const bool prepaid = kind == QString::fromUtf8(kPrepaid);
        if (const Status s = checkOrder(in, kind, basket); !s) {
            r.status = s;
            return r;
        }
        const bool checkStock = stockCheckOn();
        // Set once the checks outside the transaction pass, so it stays true even when the
        // transaction then fails.
        r.checksPassed = true;

        CustomerChange change;
        change.quantity = basket.wholeQuantity();
        change.amount = basket.total;
        change.visits = 1;
        // Only a prepaid order takes its total from the balance.
        change.prepaid = prepaid ? basket.total : Money();
        change.rate = rate_;
        LineStamp stamp;
        // An appointment is dated on its appointment day, so the order number is counted on that
        // day too.
        stamp.orderDate = in.appointment ? in.appointmentDate : now.date();
        stamp.at = now;

        qint64 customerId = 0;
        WrittenLines written;
        try {
            Transaction tx(db_);
            stamp.number = takeOrderNumber(db_, stamp.orderDate);
            books::describeEvent(db_, u"下单"_s, stamp.number);
            // The stock as stored now decides.
            if (checkStock) {
                if (const QString m = stockCheck(in.warehouse, basket.lines); !m.isEmpty())
                    throw Refusal(m);
            }
            // The id is 0 for a new customer, and writeCustomer returns the id the lines must
            // carry.
            customerId = writeCustomer(customerId_, in, change);
            written = writeLines(in, kind, basket.lines, customerId, stamp);
            if (in.smsWorker)
                queueSms(in.worker, written.smsText);
            sqlRun(db_, u"update 客户资料 set 最后订水时间=:最后订水时间 where id=:id"_s,
                   {{u"最后订水时间"_s, dates::isoDate(now.date())}, {u"id"_s, customerId}});
            tx.commit();
        } catch (const SqlError& e) {
            r.status = Status::failure(rules_.failurePrefix + e.text());
            return r;
        }
        // The entry takes the saved customer only after the commit. A failed save leaves the
        // customer it had before.
        customerId_ = customerId;
        r.orderNumber = stamp.number;
        r.orderDate = stamp.orderDate;
        r.total = basket.total;
        r.remainingTickets = written.ticketsLeft;
        r.customerId = customerId;
    } catch (const Refusal& e) {
        r.status = Status::failure(e.text());
    } catch (const SqlError& e) {
        // A read or the re-pricing before the transaction.
        r.status = Status::failure(e.text());
    } catch (const MoneyOverflow&) {
        // Any Money overflow during the save is reported as the amount limit.
        r.status = Status::failure(kAmountTooLarge);
    }
    return r;
}

Status OrderEntry::checkOrder(OrderInput& in, const QString& kind, const CheckedBasket& basket) const
{
    // 6. the prepaid balance as shown (an empty field is no balance)
    if (kind == QString::fromUtf8(kPrepaid) && Money::parse(in.prepaidShown).value_or(Money()) < basket.total)
        return Status::failure(kPrepaidShort);
    // 7., 8.
    if (in.worker.isEmpty() && !in.pickup)
        return Status::failure(u"请选择配送工！！"_s);
    // The customer's own rules, as the customer form holds them (its address message among them).
    if (const Status s = checkCustomerFields(in); !s)
        return s;
    if (in.warehouse.isEmpty())
        return Status::failure(u"请填写库房名称！！"_s);
    // 10.
    if (basket.lines.isEmpty())
        return Status::failure(u"请输入订水内容！！"_s);
    // 11.
    if (stockCheckOn()) {
        if (const QString m = stockCheck(in.warehouse, basket.lines); !m.isEmpty())
            return Status::failure(m);
    }
    // 12. a new customer (no customer number) at an address already registered; repeated under
    // the lock when the customer is written
    if (customerId_ == 0
        && sqlScalar(db_, u"select id from 客户资料 where 联系地址=:联系地址 limit 1"_s, {{u"联系地址"_s, in.address}})
               .isValid())
        return Status::failure(kAddressTaken);
    return Status::success();
}

Status OrderEntry::checkCustomerFields(OrderInput& in)
{
    return customers::checkCustomerTexts({&in.name, &in.phone, &in.code, &in.type, &in.company, &in.region,
                                          &in.subRegion, &in.address, &in.remark},
                                         customers::CustomerSource::OrderForm);
}

Status OrderEntry::checkInput(OrderInput& in) const
{
    // 1. an empty name becomes a space
    if (in.name.trimmed().isEmpty())
        in.name = u" "_s;
    // A pickup has no worker, so the worker check in checkOrder passes.
    if (in.pickup)
        in.worker.clear();
    // 3.
    if (in.smsWorker && (in.worker.isEmpty() || in.worker == QString::fromUtf8(kNoWorker)))
        return Status::failure(u"发送短信必须选择配送工！！"_s);
    return Status::success();
}

SaveResult OrderEntry::saveCustomerOnly(const OrderInput& input)
{
    SaveResult r;
    OrderInput in = input;
    // Only forms whose rules need a phone refuse an empty one here.
    if (rules_.customerOnlyNeedsPhone && in.phone.trimmed().isEmpty()) {
        r.status = Status::failure(u"请输入客户联系电话"_s);
        return r;
    }
    // A customer saved without an order follows the same rules as one saved with it; the call
    // form has no prompt of its own for the phone, so the rules' message asks for it there.
    r.status = checkCustomerFields(in);
    if (!r.status)
        return r;
    Money rate;
    // In type mode the new customer gets its type's rate. Otherwise the rate is 0.
    if (commissionMode() == kTypeMode)
        rate = Money::fromDb(sqlScalar(db_, u"select 提成 from 客户类型 where 客户类型=:客户类型"_s,
                                       {{u"客户类型"_s, in.type}}));
    qint64 id = 0;
    r.checksPassed = true;
    // The record starts with zero totals and no balance. customerId_ and rate_ change only after
    // the insert has succeeded.
    r.status = inTransaction(db_, [&] {
        Sql ins(db_,
                u"insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码,客户类型,客户单位,客户地区,小区域,备用1,提成,订水总数量,订水总金额,订水总次数,积分,预付款剩余)"
                " values (:客户姓名,:联系电话,:联系地址,:手工编码,:客户类型,:客户单位,:客户地区,:小区域,:备用1,:提成,:订水总数量,:订水总金额,:订水总次数,:积分,:预付款剩余)"_s,
                {{u"客户姓名"_s, in.name},
                 {u"联系电话"_s, in.phone},
                 {u"联系地址"_s, in.address},
                 {u"手工编码"_s, in.code},
                 {u"客户类型"_s, in.type},
                 {u"客户单位"_s, in.company},
                 {u"客户地区"_s, in.region},
                 {u"小区域"_s, in.subRegion},
                 {u"备用1"_s, in.remark},
                 {u"提成"_s, rate},
                 {u"订水总数量"_s, 0},
                 {u"订水总金额"_s, Money()},
                 {u"订水总次数"_s, 0},
                 {u"积分"_s, Money()},
                 {u"预付款剩余"_s, Money()}});
        ins.run();
        id = ins.lastInsertId().toLongLong();
    });
    if (!r.status)
        return r;
    customerId_ = id;
    rate_ = rate;
    r.customerId = id;
    if (rules_.customerOnlyNeedsPhone)
        r.status.message = u"保存成功"_s;
    return r;
}

// ---------------------------------------------------------------- lists

QStringList OrderEntry::customerNames() const
{
    // The list starts with an empty entry, so no customer can be chosen.
    QStringList names{QString()};
    for (const QString& n : sqlColumn(db_, u"select 客户姓名 from 客户资料 order by id"_s))
        names << n.trimmed();
    return names;
}

QStringList OrderEntry::customerTypes() const
{
    return sqlColumn(db_, u"select 客户类型 from 客户类型"_s);
}

QStringList OrderEntry::regions() const { return regionNames(db_); }

// The leading empty entry allows no sub-region to be chosen.
QStringList OrderEntry::subRegions(const QString& region) const { return QStringList{QString()} + subRegionNames(db_, region); }

QStringList OrderEntry::warehouses() const { return warehouseNames(db_); }

QStringList OrderEntry::allWorkers() const
{
    // kNoWorker comes first, so "no worker" can be chosen.
    return QStringList{QString::fromUtf8(kNoWorker)} + workerNames(db_);
}

QStringList OrderEntry::regionWorkers(const QString& region) const
{
    return QStringList{QString::fromUtf8(kNoWorker)} + regionWorkerNames(db_, region);
}

QList<QSqlRecord> OrderEntry::products() const
{
    Sql q(db_, u"select * from 产品列表 order by id"_s);
    return q.all();
}

}  // namespace wd::orders
