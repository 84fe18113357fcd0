/*
 * Sells, lends, takes back and cleans water dispensers, and lists what was booked. Each write
 * first runs its refusal check on the typed texts, then does all its work in one transaction.
 * There it re-reads the customer, describes the books event, moves product stock, and writes table
 * rows and money rows stamped with books::currentEvent. Later, undoBooked takes the whole event
 * back through books::undoEvent. Counts must be positive whole numbers and amounts must not be
 * negative. The ledger queries filter by a day range from dates::dayRange and optionally by
 * customer name or id.
 */
#include "containers/dispenser.h"

#include "books/books.h"
#include "books/counts.h"
#include "books/journal.h"
#include "books/stock.h"
#include "customers/customersearch.h"
#include "data/clock.h"
#include "data/dates.h"
#include "orders/daynumbers.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace wd::containers {

namespace {

const QString kDispenserType = u"饮水机"_s;

// Refuses zero and negative counts as well as any text books::parseCount rejects; for example, "3"
// gives 3 and "0" gives nothing.
std::optional<qint64> positiveCount(const QString& text)
{
    const auto n = books::parseCount(text);
    if (!n || *n < 1)
        return std::nullopt;
    return n;
}

// Why text is no positive count: a 0 is no count either.
QString countRefusal(const QString& text, const QString& notACount)
{
    // When the text parses, it must be 0 or negative, so the caller's own message is used;
    // otherwise books::countRefusal picks the message for text that is no number.
    return books::parseCount(text) ? notACount : books::countRefusal(text, notACount);
}

// An amount as typed, not negative; empty counts as 0.
std::optional<Money> amountOrZero(const QString& text)
{
    // Blank means 0, so an omitted rent or deposit is accepted; "-5" or unparsable text gives
    // nothing.
    if (text.trimmed().isEmpty())
        return Money();
    const auto m = Money::parse(text);
    if (!m || m->isNegative())
        return std::nullopt;
    return m;
}

struct CustomerRow {
    QString name, phone, address, code, company, type;
};

CustomerRow storedCustomer(QSqlDatabase db, qint64 id)
{
    // Read inside the transaction, so a customer deleted since the form was filled stops the write
    // with a Refusal.
    Sql q(db, u"select 客户姓名,联系电话,联系地址,手工编码,客户单位,客户类型 from 客户资料 where id=:id"_s, {{u"id"_s, id}});
    const auto found = q.all();
    if (found.isEmpty())
        throw Refusal(u"该客户资料已经不存在！！"_s);
    const QSqlRecord& r = found.first();
    return {r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
            r.value(3).toString(), r.value(4).toString(), r.value(5).toString()};
}

// Taken inside the transaction, so that two desks cannot both take the last dispensers.
void takeFromStock(QSqlDatabase db, const QString& warehouse, const QString& product, qint64 count)
{
    // Stock is held as Money, so the count goes through Money::fromYuan before the comparison; no
    // stock row at all counts as too little.
    const auto stock = books::productStock(db, warehouse, product);
    if (!stock || *stock < Money::fromYuan(count))
        throw Refusal(u"库存数量不足"_s);
    // The stock row was found just above, so MissingStockRow::Leave is passed here.
    books::adjustProductStock(db, warehouse, product, -Money::fromYuan(count), books::MissingStockRow::Leave);
}

void addMoney(QSqlDatabase db, const QString& name, Money amount, const QString& operatorName, const QDate& day,
              const QString& document)
{
    books::MoneyRow m;
    m.name = name;
    m.amount = amount;
    // The sign picks the kind: a negative amount, such as a deposit paid back, is booked as
    // expense, and anything else as income.
    m.kind = amount.isNegative() ? QString::fromUtf8(books::kExpense) : QString::fromUtf8(books::kIncome);
    m.handler = operatorName;
    m.time = day;
    m.documentNumber = document;
    books::addMoneyRow(db, m);
}

Status undoBooked(QSqlDatabase db, const QString& table, qint64 rowid, const std::function<void(qint64)>& check)
{
    try {
        // On a Refusal or SqlError the transaction is left uncommitted. A Refusal keeps its own
        // text, while a database error becomes a generic failure message.
        Transaction tx(db);
        // The row only leads to its event; the whole event is then undone, not just this row.
        const qint64 event = books::rowEvent(db, table, rowid);
        // The check runs before anything is undone and may throw a Refusal to stop it.
        if (check)
            check(event);
        books::undoEvent(db, event);
        tx.commit();
        return Status::success();
    } catch (const Refusal& r) {
        return Status::failure(r.text());
    } catch (const SqlError&) {
        return Status::failure(u"删除失败"_s);
    }
}

RowSet rowsOf(Sql& q) { return q.rowSet(); }

}  // namespace

QStringList dispenserProducts(QSqlDatabase db)
{
    // Dispensers are the products of type 饮水机, listed in the order of their ids.
    return sqlColumn(db, u"select 产品名称 from 产品列表 where 产品类型=:产品类型 order by id"_s, {{u"产品类型"_s, kDispenserType}});
}

QStringList warehousesHolding(QSqlDatabase db, const QString& product)
{
    // Only warehouses that have a stock row for the product are listed.
    return sqlColumn(db, u"select 库房名称 from 库存总表 where 产品名称=:产品名称 order by rowid"_s, {{u"产品名称"_s, product}});
}

std::optional<Money> listPrice(QSqlDatabase db, const QString& product)
{
    const QVariant v = sqlScalar(db, u"select 单价 from 产品列表 where 产品名称=:产品名称"_s, {{u"产品名称"_s, product}});
    // An unknown product or a NULL price gives nothing.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return Money::fromDb(v);
}

// ---- Sale or gift

QString dispenserTotal(const QString& quantity, const QString& unitPrice, bool gift)
{
    // A gift costs nothing, whatever price was typed.
    if (gift)
        return u"0"_s;
    const auto n = books::parseCount(quantity);
    const auto price = Money::parse(unitPrice);
    if (!n || !price)
        return {};
    // The multiplication is checked: 3 at 12.5 gives 37.5, while an overflowing product or
    // unparsable input gives an empty text.
    const auto total = price->timesChecked(Money::fromYuan(*n));
    return total ? total->toString() : QString();
}

QString dispenserSaleRefusal(const DispenserSale& s)
{
    if (s.product.trimmed().isEmpty())
        return u"请填写或者选择饮水机的品牌！！"_s;
    if (s.unitPrice.trimmed().isEmpty())
        return u"请填写饮水机的单价！！"_s;
    if (s.quantity.trimmed().isEmpty())
        return u"请填写饮水机的购买数量！！"_s;
    if (s.warehouse.trimmed().isEmpty())
        return u"请填写库房名称！！"_s;
    // The order line needs its customer; without one nothing is written.
    if (s.customerId <= 0)
        return u"请先选择客户！！"_s;
    // The blank checks come first, so the clerk is told what is missing before what is malformed.
    if (!positiveCount(s.quantity))
        return countRefusal(s.quantity, u"购买数量必须是正整数！！"_s);
    // A blank total passes as 0 here; sellDispensers then works it out from quantity and price.
    if (!amountOrZero(s.unitPrice) || (!s.gift && !amountOrZero(s.total)))
        return u"单价和金额必须是不小于0的数字！！"_s;
    return {};
}

Status sellDispensers(QSqlDatabase db, const DispenserSale& s, const QString& operatorName, QString* orderNumber)
{
    const QString refusal = dispenserSaleRefusal(s);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    const qint64 quantity = *positiveCount(s.quantity);
    const Money price = *amountOrZero(s.unitPrice);
    // For a gift the total is 0. Otherwise a typed total wins over the computed one; for example,
    // 2 at 50 with 90 typed books 90.
    const Money total = s.gift ? Money() : *amountOrZero(s.total.trimmed().isEmpty() ? dispenserTotal(s.quantity, s.unitPrice, false) : s.total);
    QString number;
    const Status st = inTransaction(db, u"饮水机销售失败："_s, [&] {
        const CustomerRow c = storedCustomer(db, s.customerId);
        const QDateTime at = Clock::instance().now();
        // The day's document number is drawn inside the transaction, together with the rows it
        // numbers.
        number = orders::nextDayNumber(db, u"单据编号"_s, at.date(), u"销售饮水机"_s);
        books::describeEvent(db, u"饮水机销售"_s, number);
        // The stock goes down here once: the line is written already shipped, so nothing lowers it again.
        const Money before = books::productStock(db, s.warehouse, s.product).value_or(Money());
        // The stock before the sale was read just above, so the order line can record it along
        // with the stock after.
        takeFromStock(db, s.warehouse, s.product, quantity);
        const QString timeText = dates::isoDateTime(at);
        // The line is written already shipped and paid, with 已发数量 equal to the quantity. Fields
        // the desk has no value for are written empty or 0.
        sqlRun(db,
               u"insert into 产品销售开票 (单据编号,购物日期,产品名称,数量,应付货款,配送工,客户编号,提成,欠款,区域,地址,电话,时间,收款方式,"
               "客户姓名,小区域,销售单价,已发数量,发货完毕,售前库存,售后库存,是否预约,发货备注,交款完毕,手工编号,操作员,单位,发货时间,"
               "销售类型,客户类型,库房名称,产品类型,实付货款,事件号) values (:djbh,:gwrq,:cpmc,:sl,:je,:psg,:kebh,:tc,:qk,:区域,:地址,"
               ":电话,:时间,:收款方式,:客户姓名,:小区域,:销售单价,:已发数量,:发货完毕,:售前库存,:售后库存,:是否预约,:发货备注,:交款完毕,"
               ":手工编号,:操作员,:单位,:发货时间,:销售类型,:客户类型,:库房名称,:产品类型,:实付货款,:事件号)"_s,
               {{u"djbh"_s, number},
                {u"gwrq"_s, dates::isoDate(at.date())},
                {u"cpmc"_s, s.product},
                {u"sl"_s, quantity},
                {u"je"_s, total},
                {u"psg"_s, QString()},
                {u"kebh"_s, s.customerId},
                {u"tc"_s, 0},
                {u"qk"_s, 0},
                {u"区域"_s, QString()},
                {u"地址"_s, QString()},
                {u"电话"_s, c.phone},
                {u"时间"_s, timeText},
                {u"收款方式"_s, u"现金"_s},
                {u"客户姓名"_s, c.name},
                {u"小区域"_s, QString()},
                {u"销售单价"_s, price},
                {u"已发数量"_s, quantity},
                {u"发货完毕"_s, true},
                {u"售前库存"_s, before},
                {u"售后库存"_s, before - Money::fromYuan(quantity)},
                {u"是否预约"_s, false},
                {u"发货备注"_s, s.remark},
                {u"交款完毕"_s, true},
                {u"手工编号"_s, QString()},
                {u"操作员"_s, operatorName},
                {u"单位"_s, QString()},
                {u"发货时间"_s, timeText},
                {u"销售类型"_s, u"饮水机销售"_s},
                {u"客户类型"_s, QString()},
                {u"库房名称"_s, s.warehouse},
                {u"产品类型"_s, kDispenserType},
                {u"实付货款"_s, total},
                {u"事件号"_s, books::currentEvent(db)}});
        // A gift or a zero total books no money row; the document number ties the money row to the
        // order line.
        if (!total.isZero())
            addMoney(db, u"饮水机销售"_s, total, operatorName, at.date(), number);
    });
    // The number is handed back only when the transaction succeeded.
    if (st && orderNumber)
        *orderNumber = number;
    return st;
}

// ---- Lending

QString lendingRefusal(const DispenserLending& l)
{
    if (l.quantity.trimmed().isEmpty())
        return u"请填写外借数量"_s;
    if (l.product.trimmed().isEmpty())
        return u"请选择饮水机名称"_s;
    if (l.warehouse.trimmed().isEmpty())
        return u"请选择库房名称"_s;
    if (l.customerId <= 0)
        return u"请先选择客户！！"_s;
    if (!positiveCount(l.quantity))
        return countRefusal(l.quantity, u"租借数量必须是正整数！！"_s);
    // An empty deposit lends the dispensers for nothing.
    if (!amountOrZero(l.deposit))
        return u"押金必须是不小于0的数字！！"_s;
    return {};
}

Status lendDispensers(QSqlDatabase db, const DispenserLending& l, const QString& operatorName)
{
    const QString refusal = lendingRefusal(l);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    const qint64 quantity = *positiveCount(l.quantity);
    const Money deposit = *amountOrZero(l.deposit);
    return inTransaction(db, u"饮水机租借失败："_s, [&] {
        const CustomerRow c = storedCustomer(db, l.customerId);
        books::describeEvent(db, u"饮水机租借"_s);
        takeFromStock(db, l.warehouse, l.product, quantity);
        // An invalid day means today for the lending rows, while the deposit money row below
        // always uses today.
        const QDate day = l.day.isValid() ? l.day : Clock::instance().today();
        const QString dayText = dates::isoDate(day);
        Sql lend(db,
                 u"insert into 饮水机租借表 (品牌,数量,客户姓名,联系电话,联系地址,日期,押金,备注,客户编号,未还数量,租借人员,事件号) "
                 "values (:品牌,:数量,:客户姓名,:联系电话,:联系地址,:日期,:押金,:备注,:客户编号,:未还数量,:租借人员,:事件号)"_s,
                 {{u"品牌"_s, l.product},
                  {u"数量"_s, quantity},
                  {u"客户姓名"_s, c.name},
                  {u"联系电话"_s, c.phone},
                  {u"联系地址"_s, c.address},
                  {u"日期"_s, dayText},
                  {u"押金"_s, deposit},
                  {u"备注"_s, l.remark},
                  {u"客户编号"_s, l.customerId},
                  {u"未还数量"_s, quantity},
                  {u"租借人员"_s, operatorName},
                  {u"事件号"_s, books::currentEvent(db)}});
        // Run through Sql so the new row's id can be read, since the deposit money row carries it
        // as its document number.
        lend.run();
        const QString lendingId = QString::number(lend.lastInsertId().toLongLong());
        // The history table gets the same lending without 未还数量; undoLending starts from a row of
        // this table.
        sqlRun(db,
               u"insert into 饮水机租借明细表 (品牌,数量,客户姓名,联系电话,联系地址,日期,押金,备注,客户编号,租借人员,事件号) "
               "values (:品牌,:数量,:客户姓名,:联系电话,:联系地址,:日期,:押金,:备注,:客户编号,:租借人员,:事件号)"_s,
               {{u"品牌"_s, l.product},
                {u"数量"_s, quantity},
                {u"客户姓名"_s, c.name},
                {u"联系电话"_s, c.phone},
                {u"联系地址"_s, c.address},
                {u"日期"_s, dayText},
                {u"押金"_s, deposit},
                {u"备注"_s, l.remark},
                {u"客户编号"_s, l.customerId},
                {u"租借人员"_s, operatorName},
                {u"事件号"_s, books::currentEvent(db)}});
        // A zero deposit books no money row.
        if (!deposit.isZero())
            addMoney(db, u"收饮水机押金"_s, deposit, operatorName, Clock::instance().today(), lendingId);
    });
}

Status undoLending(QSqlDatabase db, qint64 historyRowid)
{
    // Undoing starts from the history row and takes back the whole lending event once the check
    // passes.
    return undoBooked(db, u"饮水机租借明细表"_s, historyRowid, [db](qint64 event) {
        // Dispensers already back went into stock with their return; taking the lending away
        // now would put them back twice.
        Sql q(db, u"select count(*) from 饮水机租借表 where 事件号=:e and 未还数量=数量"_s, {{u"e"_s, event}});
        // Zero rows means the open lending row either shows fewer outstanding than were lent or is
        // gone, as after a full return.
        if (q.scalar().toLongLong() == 0)
            throw Refusal(u"该租借的饮水机已有归还，不能删除！！"_s);
    });
}

// ---- Return

QString returnRefusal(const DispenserReturn& r, const QString& outstanding)
{
    // outstanding is the text the form shows for the chosen lending; empty means none is chosen.
    if (r.lendingId <= 0 || outstanding.trimmed().isEmpty())
        return u"请选择租借饮水机的记录！！"_s;
    if (r.warehouse.trimmed().isEmpty())
        return u"请选择放入的库房！！"_s;
    const auto n = positiveCount(r.count);
    if (!n)
        return countRefusal(r.count, u"本次归还数量必须是正整数！！"_s);
    const auto out = books::parseCount(outstanding);
    // An unparsable outstanding skips this comparison, but returnDispensers compares with the
    // stored count anyway.
    if (out && *n > *out)
        return u"本次归还数量多于未还数量"_s;
    if (!amountOrZero(r.rent))
        return u"租金必须是不小于0的数字！！"_s;
    return {};
}

Money depositShare(Money held, qint64 outstanding, qint64 count)
{
    // A return of everything still owed, or a row with nothing owed, takes the whole deposit left,
    // so rounding leaves nothing behind.
    if (outstanding <= 0 || count >= outstanding)
        return held;
    // Splits without multiplying the whole of held by count. For example, 1000 units with 3
    // outstanding and 1 returned gives 1000/3×1 + (1000%3)×1/3 = 333 + 0 = 333. The next single
    // return of the 2 left gives 333 of 667, and the last one takes the remaining 334.
    return Money::fromUnits(held.units() / outstanding * count + held.units() % outstanding * count / outstanding);
}

Status returnDispensers(QSqlDatabase db, const DispenserReturn& r, const QString& operatorName)
{
    // The checks of returnRefusal are repeated here, except the comparison with the shown count,
    // which is made against the stored count below.
    if (r.lendingId <= 0)
        return Status::failure(u"请选择租借饮水机的记录！！"_s);
    if (r.warehouse.trimmed().isEmpty())
        return Status::failure(u"请选择放入的库房！！"_s);
    const auto count = positiveCount(r.count);
    if (!count)
        return Status::failure(countRefusal(r.count, u"本次归还数量必须是正整数！！"_s));
    const auto rent = amountOrZero(r.rent);
    if (!rent)
        return Status::failure(u"租金必须是不小于0的数字！！"_s);
    return inTransaction(db, u"饮水机归还失败："_s, [&] {
        // The lending row is read inside the transaction; if it is gone since the search, another
        // desk has finished it.
        Sql q(db, u"select 品牌,型号,客户姓名,联系电话,联系地址,日期,押金,未还数量,客户编号 from 饮水机租借表 where id=:id"_s,
              {{u"id"_s, r.lendingId}});
        const auto found = q.all();
        if (found.isEmpty())
            throw Refusal(u"该租借记录已经不存在，请重新查询！！"_s);
        const QSqlRecord& l = found.first();
        // The stored count, not the one the form showed: another desk may have taken some back.
        const qint64 outstanding = l.value(7).toLongLong();
        if (*count > outstanding)
            throw Refusal(u"本次归还数量多于未还数量"_s);
        // held is the deposit still on the row, already lowered by any earlier partial returns.
        const Money held = Money::fromDb(l.value(6));
        // Each return pays back its share of the deposit, so the whole deposit is paid back once.
        const Money share = depositShare(held, outstanding, *count);
        const QDate today = Clock::instance().today();
        // The event is described with the lending id, which is also the document number of the
        // money rows.
        books::describeEvent(db, u"饮水机归还"_s, QString::number(r.lendingId));
        sqlRun(db,
               u"insert into 饮水机归还明细表 (品牌,型号,数量,客户姓名,联系电话,联系地址,租金,租借日期,押金,归还日期,客户编号,租借人员,事件号) "
               "values (:品牌,:型号,:数量,:客户姓名,:联系电话,:联系地址,:租金,:租借日期,:押金,:归还日期,:客户编号,:租借人员,:事件号)"_s,
               {{u"品牌"_s, l.value(0).toString()},
                {u"型号"_s, l.value(1).toString()},
                {u"数量"_s, *count},
                {u"客户姓名"_s, l.value(2).toString()},
                {u"联系电话"_s, l.value(3).toString()},
                {u"联系地址"_s, l.value(4).toString()},
                {u"租金"_s, *rent},
                {u"租借日期"_s, l.value(5).toString()},
                {u"押金"_s, share},
                {u"归还日期"_s, dates::isoDate(today)},
                {u"客户编号"_s, l.value(8).toLongLong()},
                {u"租借人员"_s, operatorName},
                {u"事件号"_s, books::currentEvent(db)}});
        // The brand read from the lending row goes back into the warehouse the clerk chose, which
        // need not be the one it left from.
        books::adjustProductStock(db, r.warehouse, l.value(0).toString(), Money::fromYuan(*count), books::MissingStockRow::Create);
        const QString document = QString::number(r.lendingId);
        // Rent is booked as income only when charged; the deposit share is always written as a
        // negative money row.
        if (!rent->isZero())
            addMoney(db, u"饮水机租金"_s, *rent, operatorName, today, document);
        addMoney(db, u"返还饮水机押金"_s, -share, operatorName, today, document);
        // A full return removes the lending row. A partial one lowers its outstanding count and
        // deposit by this return's count and share, so the next share comes from what is left.
        if (*count == outstanding) {
            books::dropRow(db, u"饮水机租借表"_s, r.lendingId);
        } else {
            books::keepRow(db, u"饮水机租借表"_s, r.lendingId);
            sqlRun(db, u"update 饮水机租借表 set 未还数量=未还数量-:n,押金=押金-:share where id=:id"_s,
                   {{u"n"_s, *count}, {u"share"_s, share}, {u"id"_s, r.lendingId}});
        }
    });
}

// A return is undone without any check.
Status undoReturn(QSqlDatabase db, qint64 returnRowid) { return undoBooked(db, u"饮水机归还明细表"_s, returnRowid, {}); }

// ---- Cleaning

QString cleaningRefusal(const Cleaning& c)
{
    if (c.count.trimmed().isEmpty())
        return u"请填写清洗台数"_s;
    // Both a name and an id are needed, because the name is written into the cleaning record and
    // into the customer row.
    if (c.name.trimmed().isEmpty() || c.customerId <= 0)
        return u"请选择客户"_s;
    if (c.fee.trimmed().isEmpty())
        return u"请填写收取费用"_s;
    if (c.commission.trimmed().isEmpty())
        return u"请填写提成金额"_s;
    if (c.worker.trimmed().isEmpty())
        return u"请选择送水员"_s;
    if (!positiveCount(c.count))
        return countRefusal(c.count, u"清洗台数必须是正整数！！"_s);
    if (!amountOrZero(c.fee) || !amountOrZero(c.commission))
        return u"费用和提成必须是不小于0的数字！！"_s;
    return {};
}

Status cleanDispensers(QSqlDatabase db, const Cleaning& c, const QString& operatorName)
{
    const QString refusal = cleaningRefusal(c);
    if (!refusal.isEmpty())
        return Status::failure(refusal);
    // The cleaning day defaults to today and is kept apart from the money row's day, which is
    // always today.
    const QDate day = c.day.isValid() ? c.day : Clock::instance().today();
    return inTransaction(db, u"饮水机清洗失败："_s, [&] {
        // Called only so that a customer deleted since the form was filled refuses the cleaning.
        storedCustomer(db, c.customerId);
        books::describeEvent(db, u"饮水机清洗"_s);
        sqlRun(db,
               u"insert into 饮水机清洗记录表 (日期,清洗台数,收取费用,送水员,提成,客户编号,客户名称,事件号) "
               "values (:日期,:清洗台数,:收取费用,:送水员,:提成,:客户编号,:客户名称,:事件号)"_s,
               {{u"日期"_s, dates::isoDate(day)},
                {u"清洗台数"_s, *positiveCount(c.count)},
                {u"收取费用"_s, *amountOrZero(c.fee)},
                {u"送水员"_s, c.worker},
                {u"提成"_s, *amountOrZero(c.commission)},
                {u"客户编号"_s, c.customerId},
                {u"客户名称"_s, c.name},
                {u"事件号"_s, books::currentEvent(db)}});
        // The fee money row is written even when the fee is 0, with no document number.
        addMoney(db, u"饮水机清洗"_s, *amountOrZero(c.fee), operatorName, Clock::instance().today(), {});
        const QVariant interval = sqlScalar(db, u"select 洗机频率 from 客户资料 where id=:id"_s, {{u"id"_s, c.customerId}});
        // With no cleaning interval stored, the lambda returns here: the customer row keeps its
        // dates, while the cleaning and money rows are still written.
        if (interval.isNull() || interval.toString().trimmed().isEmpty())
            return;
        // The interval counts days: with 30, a cleaning on the 1st sets the next one 30 days
        // later. A value of 0, or a non-number read as 0, clears 下次洗机时间.
        const qint64 days = interval.toLongLong();
        // Besides the dates, the form's customer fields overwrite the stored ones, so the form
        // must carry the customer's current values.
        sqlRun(db,
               u"update 客户资料 set 最后洗机时间=:最后洗机时间,下次洗机时间=:下次洗机时间,备用1=:备用1,联系电话=:联系电话,"
               "联系地址=:联系地址,客户类型=:客户类型,客户地区=:客户地区,小区域=:小区域,客户姓名=:客户姓名,手工编码=:手工编码,"
               "客户单位=:客户单位 where id=:id"_s,
               {{u"最后洗机时间"_s, dates::isoDate(day)},
                {u"下次洗机时间"_s, days > 0 ? QVariant(dates::isoDate(day.addDays(days))) : QVariant(QMetaType(QMetaType::QString))},
                {u"备用1"_s, c.remark},
                {u"联系电话"_s, c.phone},
                {u"联系地址"_s, c.address},
                {u"客户类型"_s, c.type},
                {u"客户地区"_s, c.region},
                {u"小区域"_s, c.subRegion},
                {u"客户姓名"_s, c.name},
                {u"手工编码"_s, c.code},
                {u"客户单位"_s, c.company},
                {u"id"_s, c.customerId}});
    });
}

// ---- Ledgers

RowSet lendingHistory(QSqlDatabase db, bool byCustomer, qint64 customerId, bool byTime, const QDate& from, const QDate& to)
{
    // where 1=1 lets each filter be appended with and; each clause appended needs its bind below
    // under the same condition.
    QString sql = u"select rowid as 行号,* from 饮水机租借明细表 where 1=1"_s;
    if (byCustomer)
        sql += u" and 客户编号=:客户编号"_s;
    if (byTime)
        sql += u" and 日期>=:sj1 and 日期<:sj2"_s;
    Sql q(db, sql + u" order by 日期,rowid"_s);
    if (byCustomer)
        q.bind(u"客户编号"_s, customerId);
    if (byTime) {
        // The bounds from dates::dayRange are compared with >= and <.
        const auto r = dates::dayRange(from, to);
        q.bind(u"sj1"_s, r.from);
        q.bind(u"sj2"_s, r.to);
    }
    return rowsOf(q);
}

RowSet outstandingLendings(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to, const QString& name,
                           qint64 customerId)
{
    QString sql = u"select rowid as 行号,* from 饮水机租借表 where 1=1"_s;
    if (byTime)
        sql += u" and 日期>=:rq1 and 日期<:rq2"_s;
    // The name is matched as contained text through customers::containsPattern, with backslash as
    // the escape character for like.
    if (!name.trimmed().isEmpty())
        sql += u" and 客户姓名 like :客户姓名 escape '\\'"_s;
    if (customerId > 0)
        sql += u" and 客户编号=:客户编号"_s;
    Sql q(db, sql + u" order by 日期,id"_s);
    if (byTime) {
        const auto r = dates::dayRange(from, to);
        q.bind(u"rq1"_s, r.from);
        q.bind(u"rq2"_s, r.to);
    }
    if (!name.trimmed().isEmpty())
        q.bind(u"客户姓名"_s, customers::containsPattern(name.trimmed()));
    if (customerId > 0)
        q.bind(u"客户编号"_s, customerId);
    return rowsOf(q);
}

RowSet returnHistory(QSqlDatabase db, const QDate& from, const QDate& to)
{
    const auto r = dates::dayRange(from, to);
    // Returns are always filtered by return day; there is no switch to list all of them.
    Sql q(db, u"select rowid as 行号,* from 饮水机归还明细表 where 归还日期>=:rq1 and 归还日期<:rq2 order by 归还日期,rowid"_s,
          {{u"rq1"_s, r.from}, {u"rq2"_s, r.to}});
    return rowsOf(q);
}

RowSet cleaningHistory(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to)
{
    QString sql = u"select rowid as 行号,* from 饮水机清洗记录表 where 1=1 "_s;
    if (byTime)
        sql += u" and 日期>=:sj1 and 日期<:sj2"_s;
    Sql q(db, sql + u" order by 日期,rowid"_s);
    if (byTime) {
        const auto r = dates::dayRange(from, to);
        q.bind(u"sj1"_s, r.from);
        q.bind(u"sj2"_s, r.to);
    }
    return rowsOf(q);
}

RowSet dispenserSales(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to, const QString& name,
                      qint64 customerId, int kind)
{
    // The sale form books order lines; older stations kept their sales in 饮水机销售.
    QString sql =
        u"select * from (select 客户编号,客户姓名,电话 as 联系电话,地址 as 联系地址,产品名称 as 品牌,数量,销售单价 as 单价,"
        "应付货款 as 金额,操作员 as 销售人员,购物日期 as 销售日期,发货备注 as 备注 from 产品销售开票 where 销售类型='饮水机销售' "
        "union all select 客户编号,客户姓名,联系电话,联系地址,品牌,数量,单价,金额,销售人员,销售日期,备注 from 饮水机销售) s where 1=1"_s;
    // Both sources are renamed to the same columns, so this and each filter below apply to their
    // union.
    if (byTime)
        sql += u" and 销售日期>=:sj1 and 销售日期<:sj2"_s;
    if (!name.trimmed().isEmpty())
        sql += u" and 客户姓名 like :客户姓名 escape '\\'"_s;
    if (customerId > 0)
        sql += u" and 客户编号=:客户编号"_s;
    // kind 1 lists sales with an amount and kind 2 gifts of amount 0; any other value lists both.
    if (kind == 1)
        sql += u" and 金额<>0"_s;
    else if (kind == 2)
        sql += u" and 金额=0"_s;
    Sql q(db, sql + u" order by 销售日期"_s);
    if (byTime) {
        const auto r = dates::dayRange(from, to);
        q.bind(u"sj1"_s, r.from);
        q.bind(u"sj2"_s, r.to);
    }
    if (!name.trimmed().isEmpty())
        q.bind(u"客户姓名"_s, customers::containsPattern(name.trimmed()));
    if (customerId > 0)
        q.bind(u"客户编号"_s, customerId);
    return rowsOf(q);
}

}  // namespace wd::containers
