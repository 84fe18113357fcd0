#include "books/books.h"

#include "data/clock.h"
#include "data/sql.h"

namespace wd::books {

namespace {

QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

QVariant moneyOrNull(const std::optional<Money>& m) { return m ? m->toDb() : QVariant(QMetaType(QMetaType::Double)); }

}  // namespace

qint64 addMoneyRow(QSqlDatabase db, const MoneyRow& row)
{
    Q_ASSERT(row.kind == QLatin1String(kIncome) || row.kind == QLatin1String(kExpense));
    Sql q(db, QStringLiteral("insert into 费用登记表 (资金名称,金额,经手人,时间,资金类型,录入类型,单据编号,开票id,备注) "
                             "values (:资金名称,:金额,:经手人,:时间,:资金类型,:录入类型,:单据编号,:开票id,:备注)"),
          {{QStringLiteral("资金名称"), row.name},
           {QStringLiteral("金额"), row.amount},
           {QStringLiteral("经手人"), row.handler},
           {QStringLiteral("时间"), row.time},
           {QStringLiteral("资金类型"), row.kind},
           {QStringLiteral("录入类型"), row.entryKind},
           {QStringLiteral("单据编号"), textOrNull(row.documentNumber)},
           {QStringLiteral("开票id"), row.lineId ? QVariant(row.lineId) : QVariant(QMetaType(QMetaType::LongLong))},
           {QStringLiteral("备注"), textOrNull(row.remark)}});
    q.run();
    return q.lastInsertId().toLongLong();
}

void adjustTicketBalance(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                         qint64 delta)
{
    // Older files may hold several rows for one customer and product; like every reader, the
    // move keeps to the first of them.
    const int changed = sqlRun(db,
                               QStringLiteral("update 客户水票总表 set 还剩数量=coalesce(还剩数量,0)+:数量 where id="
                                              "(select min(id) from 客户水票总表 where 客户编号=:客户编号 and 产品名称=:产品名称)"),
                               {{QStringLiteral("数量"), delta},
                                {QStringLiteral("客户编号"), customerId},
                                {QStringLiteral("产品名称"), product}});
    if (changed == 0)
        sqlRun(db,
               QStringLiteral("insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) "
                              "values (:客户编号,:客户名称,:产品名称,:还剩数量)"),
               {{QStringLiteral("客户编号"), customerId},
                {QStringLiteral("客户名称"), customerName},
                {QStringLiteral("产品名称"), product},
                {QStringLiteral("还剩数量"), delta}});
}

void adjustTicketStock(QSqlDatabase db, const QString& product, qint64 delta)
{
    const int changed = sqlRun(db, QStringLiteral("update 水票库存表 set 数量=coalesce(数量,0)+:数量 where 商品名称=:商品名称"),
                               {{QStringLiteral("数量"), delta}, {QStringLiteral("商品名称"), product}});
    if (changed == 0)
        sqlRun(db, QStringLiteral("insert into 水票库存表 (商品名称,数量) values (:商品名称,:数量)"),
               {{QStringLiteral("商品名称"), product}, {QStringLiteral("数量"), delta}});
}

QString newEventNumber(QSqlDatabase db, const QString& table, const QString& column)
{
    // table and column are names fixed in the calling code, never typed text.
    const QString taken = QStringLiteral("select count(*) from %1 where %2=:key").arg(table, column);
    qint64 key = Clock::instance().msecsSinceEpoch();
    for (;;) {
        const QString text = QString::number(key);
        if (sqlScalar(db, taken, {{QStringLiteral("key"), text}}).toLongLong() == 0)
            return text;
        ++key;
    }
}

QString recordTicketSale(QSqlDatabase db, const TicketSale& sale)
{
    const QString number = newEventNumber(db, QStringLiteral("水票销售明细"), QStringLiteral("时间编号"));
    sqlRun(db,
           QStringLiteral("insert into 水票销售明细 (客户编号,商品名称,购买数量,应付货款,实付货款,时间,客户名称,时间编号,单价,备注,联系地址,利润) "
                          "values (:客户编号,:商品名称,:购买数量,:应付货款,:实付货款,:时间,:客户名称,:时间编号,:单价,:备注,:联系地址,:利润)"),
           {{QStringLiteral("客户编号"), sale.customerId},
            {QStringLiteral("商品名称"), sale.product},
            {QStringLiteral("购买数量"), sale.quantity},
            {QStringLiteral("应付货款"), moneyOrNull(sale.amountDue)},
            {QStringLiteral("实付货款"), sale.amountPaid},
            {QStringLiteral("时间"), sale.time},
            {QStringLiteral("客户名称"), sale.customerName},
            {QStringLiteral("时间编号"), number},
            {QStringLiteral("单价"), moneyOrNull(sale.unitPrice)},
            {QStringLiteral("备注"), textOrNull(sale.remark)},
            {QStringLiteral("联系地址"), sale.address},
            {QStringLiteral("利润"), moneyOrNull(sale.profit)}});
    adjustTicketBalance(db, sale.customerId, sale.customerName, sale.product, sale.quantity);
    adjustTicketStock(db, sale.product, -sale.quantity);

    MoneyRow money;
    money.name = QStringLiteral("水票销售");
    money.kind = QString::fromUtf8(kIncome);
    money.amount = sale.amountPaid;
    money.handler = sale.operatorName;
    money.time = sale.time.date();
    money.documentNumber = number;
    addMoneyRow(db, money);

    for (const QString& ticket : sale.trackedNumbers)
        sqlRun(db,
               QStringLiteral("insert into 水票跟踪 (水票号码,购买人,销售人,购买时间,购买人编号,购买人地址,销售编号,产品名称) "
                              "values (:水票号码,:购买人,:销售人,:购买时间,:购买人编号,:购买人地址,:销售编号,:产品名称)"),
               {{QStringLiteral("水票号码"), ticket},
                {QStringLiteral("购买人"), sale.customerName},
                {QStringLiteral("销售人"), sale.operatorName},
                {QStringLiteral("购买时间"), sale.time.date()},
                {QStringLiteral("购买人编号"), sale.customerId},
                {QStringLiteral("购买人地址"), sale.address},
                {QStringLiteral("销售编号"), number},
                {QStringLiteral("产品名称"), sale.product}});
    return number;
}

}  // namespace wd::books
