/*
 * Books water-card top-ups and prepaid-money deposits, undoes them, and lists them. topUpCard
 * first runs topUpRefusal, then inside one inTransaction call writes a 水卡销售明细 row under a new
 * event number, raises the customer's card balance for the product and adds a money row.
 * deleteTopUp finds that event again through the row's 时间编号 and undoes it. depositPrepaid follows
 * the same pattern: it raises 预付款剩余, writes a 预付款流水帐 row and adds a money row, and undoDeposit
 * reverses the event only while the balance still covers the deposit. The list queries start from
 * "where 1=1", append one " and" clause per active filter and bind the values by name through
 * rows.
 */
#include "prepaid/cards.h"

#include "books/accounts.h"
#include "books/counts.h"
#include "books/journal.h"
#include "customers/customersearch.h"
#include "data/clock.h"
#include "data/dates.h"

using namespace Qt::StringLiterals;

namespace wd::prepaid {

namespace {

// Event kinds handed to describeEvent, so the events of the books record which kind of booking
// wrote them.
const QString kTopUpKind = u"水卡续费"_s;
const QString kDepositKind = u"预交货款"_s;

// Binds each pair by name before running the query. Every name in values must match a :placeholder
// in text, and the pairs are bound in list order.
RowSet rows(QSqlDatabase db, const QString& text, const QList<QPair<QString, QVariant>>& values)
{
    Sql q(db, text);
    for (const auto& [name, value] : values)
        q.bind(name, value);
    return q.rowSet();
}

}  // namespace

// ---- Water cards

QString topUpRefusal(const TopUpInput& in)
{
    // The checks run in a fixed order and only the first failure is returned, so the clerk sees
    // one message at a time. For example, a blank quantity together with a blank amount paid
    // reports only the quantity.
    if (in.customerId <= 0)
        return u"请先选择客户！！"_s;
    if (in.quantity.trimmed().isEmpty())
        return u"请填写购买数量！！"_s;
    if (in.amountPaid.trimmed().isEmpty())
        return u"请填写实付金额！！"_s;
    // A balance under no product could never be spent by a card payment.
    if (in.product.trimmed().isEmpty())
        return u"请选择商品名称！！"_s;
    if (in.unitPrice.trimmed().isEmpty())
        return u"请填写单价！！"_s;
    // An unparsable quantity gets whatever countRefusal makes of it, given the same message. A
    // quantity that parses as 0 gets the positive-integer message directly.
    const auto n = books::parseCount(in.quantity);
    if (!n || *n == 0)
        return n ? u"购买数量必须是正整数！！"_s : books::countRefusal(in.quantity, u"购买数量必须是正整数！！"_s);
    // True for text that doesn't parse or parses negative, so 0 passes. The amount due may be left
    // blank; it is checked only when something was typed.
    const auto notAnAmount = [](const QString& m) {
        const auto v = Money::parse(m);
        return !v || v->isNegative();
    };
    if (notAnAmount(in.unitPrice) || notAnAmount(in.amountPaid) || (!in.amountDue.trimmed().isEmpty() && notAnAmount(in.amountDue)))
        return u"单价和金额必须是不小于0的数字！！"_s;
    return {};
}

TopUpDone topUpCard(QSqlDatabase db, const TopUpInput& in, const QString& operatorName)
{
    TopUpDone done;
    // The checks run again here, so a caller that skips the form's own check still cannot write
    // input the form would refuse.
    const QString refusal = topUpRefusal(in);
    if (!refusal.isEmpty()) {
        done.status = Status::failure(refusal);
        return done;
    }
    // These optionals hold values here, because topUpRefusal returned empty only after parsing the
    // same text.
    const qint64 quantity = *books::parseCount(in.quantity);
    const Money price = *Money::parse(in.unitPrice);
    const Money paid = *Money::parse(in.amountPaid);
    // A blank amount due is taken as price times quantity. For example, a price of 12.50 and a
    // quantity of 4 give 50.00.
    const Money due = in.amountDue.trimmed().isEmpty() ? price.times(quantity) : *Money::parse(in.amountDue);
    QString number;
    // All writes happen inside this lambda. A Refusal thrown here makes done.status a failure, and
    // the number is then not reported.
    done.status = inTransaction(db, u"水卡办理失败："_s, [&] {
        // The name is read before the existence check. A customer deleted since the form loaded
        // causes a refusal before anything is written.
        const QString name = sqlScalar(db, u"select 客户姓名 from 客户资料 where id=:id"_s, {{u"id"_s, in.customerId}}).toString();
        if (sqlScalar(db, u"select count(*) from 客户资料 where id=:id"_s, {{u"id"_s, in.customerId}}).toLongLong() == 0)
            throw Refusal(u"该客户资料已经不存在！！"_s);
        const QDateTime now = Clock::instance().now();
        // The new 时间编号 is also passed to describeEvent. deleteTopUp later finds this event through
        // the row's 时间编号 column.
        number = books::newEventNumber(db, u"水卡销售明细"_s, u"时间编号"_s);
        books::describeEvent(db, kTopUpKind, number);
        // The profit is reckoned on the price the clerk typed, whatever was paid in the end.
        const Money cost = Money::fromDb(sqlScalar(db, u"select 进货价 from 产品列表 where 产品名称=:产品名称"_s,
                                                   {{u"产品名称"_s, in.product}}));
        // 利润 is (price − cost) × quantity. For example, a price of 10 and a cost of 6 over 5 cards
        // give 20, whatever amount was paid.
        sqlRun(db,
               u"insert into 水卡销售明细 (客户编号,商品名称,购买数量,应付货款,实付货款,时间,客户名称,时间编号,利润,事件号) "
               "values (:khbh,:spmc,:gmsl,:yfdk,:sfdk,:时间,:客户名称,:时间编号,:利润,:事件号)"_s,
               {{u"khbh"_s, in.customerId},
                {u"spmc"_s, in.product},
                {u"gmsl"_s, quantity},
                {u"yfdk"_s, due},
                {u"sfdk"_s, paid},
                {u"时间"_s, dates::isoDateTime(now)},
                {u"客户名称"_s, name},
                {u"时间编号"_s, number},
                {u"利润"_s, (price - cost).times(quantity)},
                {u"事件号"_s, books::currentEvent(db)}});
        // This must be read before adjustCardBalance, because afterwards the balance row exists
        // either way. Only a freshly created row gets the typed manual code and address, so an
        // existing row keeps its own.
        const bool newRow = !books::cardBalance(db, in.customerId, in.product).has_value();
        books::adjustCardBalance(db, in.customerId, name, in.product, quantity);
        if (newRow)
            sqlRun(db, u"update 客户水卡总表 set 手工编号=:手工编号,联系地址=:联系地址 where 客户编号=:客户编号 and 产品名称=:产品名称"_s,
                   {{u"手工编号"_s, in.code}, {u"联系地址"_s, in.address}, {u"客户编号"_s, in.customerId}, {u"产品名称"_s, in.product}});
        // The money row books the amount actually paid, not the amount due. It carries the
        // top-up's number as its document number.
        books::MoneyRow m;
        m.name = u"水卡销售"_s;
        m.amount = paid;
        m.handler = operatorName;
        m.time = now.date();
        m.documentNumber = number;
        books::addMoneyRow(db, m);
    });
    // The number is reported only when the transaction succeeded.
    if (done.status)
        done.number = number;
    return done;
}

Status deleteTopUp(QSqlDatabase db, qint64 rowid)
{
    try {
        Transaction tx(db);
        // rowEvent reads the row's event through its 时间编号 column, and undoEvent reverses every
        // write of that event. commit is reached only when both calls return normally.
        books::undoEvent(db, books::rowEvent(db, u"水卡销售明细"_s, rowid, u"时间编号"_s));
        tx.commit();
        return Status::success();
    } catch (const Refusal& r) {
        // A Refusal passes its own text to the clerk, while an SQL error becomes a generic
        // message.
        return Status::failure(r.text());
    } catch (const SqlError&) {
        return Status::failure(u"删除失败"_s);
    }
}

RowSet topUps(QSqlDatabase db, bool byCustomer, qint64 customerId, bool byTime, const QDate& from, const QDate& to,
              const QString& name)
{
    // "where 1=1" lets every optional filter below begin with " and".
    QString sql = u"select rowid as 行号,* from 水卡销售明细 where 1=1"_s;
    QList<QPair<QString, QVariant>> values;
    if (!name.trimmed().isEmpty()) {
        // The escape clause makes a backslash in the bound pattern escape the character after it.
        // The name is trimmed before the pattern is built.
        sql += u" and 客户名称 like :客户名称 escape '\\'"_s;
        values.append({u"客户名称"_s, customers::containsPattern(name.trimmed())});
    }
    if (byCustomer) {
        sql += u"  and 客户编号=:bh"_s;
        values.append({u"bh"_s, customerId});
    }
    if (byTime) {
        // The time filter is half-open: 时间 >= from and 时间 < to, using the bounds dayRange gives
        // for the two dates.
        const auto r = dates::dayRange(from, to);
        sql += u" and 时间>=:sj1 and 时间<:sj2"_s;
        values.append({u"sj1"_s, r.from});
        values.append({u"sj2"_s, r.to});
    }
    // Ordering by rowid after 时间 keeps rows that share a time in the order they were written.
    return rows(db, sql + u" order by 时间,rowid"_s, values);
}

RowSet cardBalances(QSqlDatabase db, bool byCustomer, qint64 customerId, const QString& name)
{
    // A typed name takes precedence: when a name is given, byCustomer and customerId are ignored.
    if (!name.trimmed().isEmpty())
        return rows(db, u"select * from 客户水卡总表 where 客户名称 like :客户名称 escape '\\' order by 客户编号,产品名称"_s,
                    {{u"客户名称"_s, customers::containsPattern(name.trimmed())}});
    if (!byCustomer)
        return rows(db, u"select * from 客户水卡总表 order by 客户编号,产品名称"_s, {});
    return rows(db, u"select * from 客户水卡总表 where 客户编号=:bh order by 产品名称"_s, {{u"bh"_s, customerId}});
}

// ---- Prepaid money

Money prepaidBalance(QSqlDatabase db, qint64 customerId)
{
    // The balance is the stored 预付款剩余 column, not a sum over 预付款流水帐.
    return Money::fromDb(sqlScalar(db, u"select 预付款剩余 from 客户资料 where id=:id"_s, {{u"id"_s, customerId}}));
}

DepositDone depositPrepaid(QSqlDatabase db, qint64 customerId, const QString& amount, const QString& operatorName)
{
    DepositDone done;
    // Money booked to nobody could never be spent nor found again.
    if (customerId <= 0) {
        done.status = Status::failure(u"请先选择客户！！"_s);
        return done;
    }
    const auto paid = Money::parse(amount);
    // Zero and negative amounts are refused, along with text that does not parse.
    if (!paid || *paid <= Money()) {
        done.status = Status::failure(u"本次交纳必须是大于0的数字！！"_s);
        return done;
    }
    done.status = inTransaction(db, u"充值失败："_s, [&] {
        // One query serves both purposes: an empty result means the customer is gone, and
        // otherwise its first column supplies the name stored on the ledger row.
        Sql cq(db, u"select 客户姓名 from 客户资料 where id=:id"_s, {{u"id"_s, customerId}});
        const auto found = cq.all();
        if (found.isEmpty())
            throw Refusal(u"该客户资料已经不存在！！"_s);
        const QDateTime now = Clock::instance().now();
        // The deposit event is described without a document number. undoDeposit finds it through
        // the ledger row's rowid instead.
        books::describeEvent(db, kDepositKind);
        books::adjustPrepaidBalance(db, customerId, *paid);
        sqlRun(db,
               u"insert into 预付款流水帐 (客户编号,客户姓名,操作员,操作时间,充值金额,事件号) "
               "values (:客户编号,:客户姓名,:操作员,:操作时间,:充值金额,:事件号)"_s,
               {{u"客户编号"_s, customerId},
                {u"客户姓名"_s, found.first().value(0).toString()},
                {u"操作员"_s, operatorName},
                {u"操作时间"_s, dates::isoDateTime(now)},
                {u"充值金额"_s, *paid},
                {u"事件号"_s, books::currentEvent(db)}});
        books::MoneyRow m;
        m.name = u"预交货款"_s;
        m.amount = *paid;
        m.handler = operatorName;
        m.time = now.date();
        books::addMoneyRow(db, m);
        // The balance is read back inside the same transaction, so it already includes this
        // deposit.
        done.balance = prepaidBalance(db, customerId);
    });
    return done;
}

Status undoDeposit(QSqlDatabase db, qint64 rowid)
{
    try {
        Transaction tx(db);
        // The event is read before the balance check. A refused undo therefore writes nothing.
        const qint64 event = books::rowEvent(db, u"预付款流水帐"_s, rowid);
        Sql q(db, u"select 客户编号,充值金额 from 预付款流水帐 where rowid=:id"_s, {{u"id"_s, rowid}});
        const auto row = q.all().first();
        // Orders paid from the money since have spent it: taking it back would leave a debt.
        if (prepaidBalance(db, row.value(0).toLongLong()) < Money::fromDb(row.value(1)))
            throw Refusal(u"预付款剩余不足，不能删除这笔预交货款！！"_s);
        books::undoEvent(db, event);
        tx.commit();
        return Status::success();
    } catch (const Refusal& r) {
        return Status::failure(r.text());
    } catch (const SqlError&) {
        return Status::failure(u"删除失败"_s);
    }
}

RowSet deposits(QSqlDatabase db, bool byName, const QString& name, bool byTime, const QDate& from, const QDate& to)
{
    QString sql = u"select rowid as 行号,* from 预付款流水帐 where 1=1"_s;
    QList<QPair<QString, QVariant>> values;
    if (byName) {
        sql += u" and 客户姓名 like :客户姓名 escape '\\'"_s;
        // Unlike topUps, the name is used untrimmed, and only when byName is set.
        values.append({u"客户姓名"_s, customers::containsPattern(name)});
    }
    if (byTime) {
        const auto r = dates::dayRange(from, to);
        sql += u" and 操作时间>=:sj1 and 操作时间<:sj2"_s;
        values.append({u"sj1"_s, r.from});
        values.append({u"sj2"_s, r.to});
    }
    return rows(db, sql + u" order by 操作时间,rowid"_s, values);
}

}  // namespace wd::prepaid
