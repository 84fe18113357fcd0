#include "books/books.h"

#include "data/clock.h"
#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd::books {

namespace {

QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

QVariant moneyOrNull(const std::optional<Money>& m) { return m ? m->toDb() : QVariant(QMetaType(QMetaType::Double)); }

}  // namespace

qint64 addMoneyRow(QSqlDatabase db, const MoneyRow& row)
{
    Q_ASSERT(row.kind == QLatin1String(kIncome) || row.kind == QLatin1String(kExpense));
    Sql q(db, u"insert into 费用登记表 (资金名称,金额,经手人,时间,资金类型,录入类型,单据编号,开票id,备注) "
                             "values (:资金名称,:金额,:经手人,:时间,:资金类型,:录入类型,:单据编号,:开票id,:备注)"_s,
          {{u"资金名称"_s, row.name},
           {u"金额"_s, row.amount},
           {u"经手人"_s, row.handler},
           {u"时间"_s, row.time},
           {u"资金类型"_s, row.kind},
           {u"录入类型"_s, row.entryKind},
           {u"单据编号"_s, textOrNull(row.documentNumber)},
           {u"开票id"_s, row.lineId ? QVariant(row.lineId) : QVariant(QMetaType(QMetaType::LongLong))},
           {u"备注"_s, textOrNull(row.remark)}});
    q.run();
    return q.lastInsertId().toLongLong();
}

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
    if (changed == 0)
        sqlRun(db,
               u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) "
                              "values (:客户编号,:客户名称,:产品名称,:还剩数量)"_s,
               {{u"客户编号"_s, customerId},
                {u"客户名称"_s, customerName},
                {u"产品名称"_s, product},
                {u"还剩数量"_s, delta}});
}

void adjustTicketStock(QSqlDatabase db, const QString& product, qint64 delta)
{
    const int changed = sqlRun(db, u"update 水票库存表 set 数量=coalesce(数量,0)+:数量 where 商品名称=:商品名称"_s,
                               {{u"数量"_s, delta}, {u"商品名称"_s, product}});
    if (changed == 0)
        sqlRun(db, u"insert into 水票库存表 (商品名称,数量) values (:商品名称,:数量)"_s,
               {{u"商品名称"_s, product}, {u"数量"_s, delta}});
}

QString newEventNumber(QSqlDatabase db, const QString& table, const QString& column)
{
    // table and column are names fixed in the calling code, never typed text.
    const QString taken = u"select count(*) from %1 where %2=:key"_s.arg(table, column);
    qint64 key = Clock::instance().msecsSinceEpoch();
    for (;;) {
        const QString text = QString::number(key);
        if (sqlScalar(db, taken, {{u"key"_s, text}}).toLongLong() == 0)
            return text;
        ++key;
    }
}

QString recordTicketSale(QSqlDatabase db, const TicketSale& sale)
{
    const QString number = newEventNumber(db, u"水票销售明细"_s, u"时间编号"_s);
    sqlRun(db,
           u"insert into 水票销售明细 (客户编号,商品名称,购买数量,应付货款,实付货款,时间,客户名称,时间编号,单价,备注,联系地址,利润) "
                          "values (:客户编号,:商品名称,:购买数量,:应付货款,:实付货款,:时间,:客户名称,:时间编号,:单价,:备注,:联系地址,:利润)"_s,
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
            {u"利润"_s, moneyOrNull(sale.profit)}});
    adjustTicketBalance(db, sale.customerId, sale.customerName, sale.product, sale.quantity);
    adjustTicketStock(db, sale.product, -sale.quantity);

    MoneyRow money;
    money.name = u"水票销售"_s;
    money.kind = QString::fromUtf8(kIncome);
    money.amount = sale.amountPaid;
    money.handler = sale.operatorName;
    money.time = sale.time.date();
    money.documentNumber = number;
    addMoneyRow(db, money);

    for (const QString& ticket : sale.trackedNumbers)
        sqlRun(db,
               u"insert into 水票跟踪 (水票号码,购买人,销售人,购买时间,购买人编号,购买人地址,销售编号,产品名称) "
                              "values (:水票号码,:购买人,:销售人,:购买时间,:购买人编号,:购买人地址,:销售编号,:产品名称)"_s,
               {{u"水票号码"_s, ticket},
                {u"购买人"_s, sale.customerName},
                {u"销售人"_s, sale.operatorName},
                {u"购买时间"_s, sale.time.date()},
                {u"购买人编号"_s, sale.customerId},
                {u"购买人地址"_s, sale.address},
                {u"销售编号"_s, number},
                {u"产品名称"_s, sale.product}});
    return number;
}

}  // namespace wd::books
