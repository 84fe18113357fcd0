/*
 * Carries out the data-initialisation work on the station's database: emptying groups of tables,
 * deleting orders by date range, and keeping the opening stock, empty-bucket and signed-credit
 * figures. Every change runs inside inTransaction. The typed text is checked before a transaction
 * opens, so refused input touches nothing. Opening stock is moved through the books' own adjust
 * functions by a difference, not written into the stock row. changeOpening first compares the
 * stored quantity with the one the form showed. Each table list is built from space-separated
 * UTF-8 words, so the order of deletion is the order written.
 */
#include "maintenance/initialisation.h"

#include "books/buckets.h"
#include "books/stock.h"
#include "data/dates.h"
#include "data/halfwidth.h"
#include "data/money.h"

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

// Splits at each single space and keeps the words in the order they were written, which is the
// order emptyTables deletes them in.
QStringList words(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); }

// Table names are appended to the statement text because a table name cannot be a bound parameter.
// In the code shown, the lists come only from the fixed functions below.
void emptyTables(QSqlDatabase db, const QStringList& tables)
{
    for (const QString& t : tables)
        sqlRun(db, u"delete from "_s + t);
}

}  // namespace

QStringList customerTables() { return words("区域 小区域 客户资料 多个地址"); }

QStringList productTables() { return words("产品列表 优惠单价"); }

QStringList orderTables() { return words("产品销售开票 销售临时表 水卡销售明细 预付款流水帐 积分兑换记录"); }

QStringList businessTables()
{
    return words("客户水票总表 客户水卡总表 入库临时表 库存总表 出库临时表 入库明细表 出库明细表 水票销售明细 出租桶 回收桶 "
                 "水票登记表 水票出库表 水票打印临时表 水票回收表 出租桶明细 水票数量修改记录 饮水机销售 饮水机租借表 "
                 "饮水机归还明细表 水票库存表 欠桶 欠桶转借表 空桶库存表 费用登记表 饮水机租借明细表 欠桶明细表 还桶 "
                 "签单还票明细表 签单还款明细表 来电历史记录表 空桶入库明细表 空桶出库明细表 结帐明细表 结帐总表 特价表 "
                 "饮水机清洗记录表 水票跟踪 空桶结账明细表 月结明细表 收款临时表 成批发货临时表 空桶入库临时表 "
                 "空桶出库临时表 月结临时表");
}

Status clearData(QSqlDatabase db, const ClearGroups& g)
{
    // All ticked groups share one transaction, so a failing delete in a later group also brings
    // back the groups emptied before it.
    return inTransaction(db, [&] {
        if (g.customers)
            emptyTables(db, customerTables());
        if (g.products)
            emptyTables(db, productTables());
        if (g.orders) {
            emptyTables(db, orderTables());
            // The customers stay, their totals start again with the orders.
            sqlRun(db, u"update 客户资料 set 订水总数量=0,订水总金额=0,订水总次数=0,预付款剩余=0,积分=0"_s);
            sqlRun(db, u"update 客户资料 set 最后订水时间=null"_s);
        }
        if (g.business)
            emptyTables(db, businessTables());
    });
}

DeletedOrders deleteOldOrders(QSqlDatabase db, const QDate& a, const QDate& b, bool withLedger)
{
    DeletedOrders out;
    // Sorting the two picked days makes a reversed pick work. For example, picking the 10th then
    // the 1st gives from = 1st and to = 10th, and the upper bound becomes the 11th.
    const QDate from = qMin(a, b);
    const QDate to = qMax(a, b);
    // Both deletes cover the same whole days, however the two dates were picked.
    out.status = inTransaction(db, [&] {
        // The upper bound is the day after `to` and is exclusive, so a value on the last day that
        // carries a time of day still falls inside the range.
        out.lines = sqlRun(db, u"delete from 产品销售开票 where 购物日期>=:sj1 and 购物日期<:sj2"_s,
                           {{u"sj1"_s, dates::isoDate(from)}, {u"sj2"_s, dates::isoDate(to.addDays(1))}});
        if (withLedger)
            out.ledger = sqlRun(db, u"delete from 费用登记表 where 时间>=:sj1 and 时间<:sj2"_s,
                                {{u"sj1"_s, dates::isoDate(from)}, {u"sj2"_s, dates::isoDate(to.addDays(1))}});
    });
    // A failed transaction undoes its deletes, so counts from statements that already ran are
    // zeroed to match.
    if (!out.status) {
        out.lines = 0;
        out.ledger = 0;
    }
    return out;
}

namespace {

std::optional<Money> quantityOf(const QString& text, OpeningBook book)
{
    std::optional<Money> q = Money::parse(text.trimmed());
    // Buckets must be whole. Money keeps units scaled by kScale, so any remainder of units modulo
    // kScale means a fraction. A typed "3" passes, while "2.5" leaves a remainder and is refused.
    if (q && book == OpeningBook::Buckets && q->units() % Money::kScale != 0)
        return std::nullopt;
    return q;
}

Status refuseQuantity(OpeningBook book)
{
    return Status::failure(book == OpeningBook::Buckets ? u"数量必须是整数！！"_s : u"数量必须是数字！！"_s);
}

void move(QSqlDatabase db, OpeningBook book, const QString& warehouse, const QString& product, Money delta)
{
    if (book == OpeningBook::Buckets) {
        // A bucket delta is turned from scaled units into a count by dividing by kScale. Stock
        // instead goes through a StockEntry that carries the product id.
        books::adjustBucketStock(db, product, warehouse, delta.units() / Money::kScale);
        return;
    }
    books::StockEntry e;
    e.product = product;
    e.quantity = delta;
    // The product id is looked up by name within the caller's transaction, just before the stock
    // move.
    e.productId = sqlScalar(db, u"select id from 产品列表 where 产品名称=:产品名称"_s, {{u"产品名称"_s, product}}).toLongLong();
    books::adjustProductStock(db, warehouse, e);
}

Status checkNames(const QString& warehouse, const QString& product)
{
    if (warehouse.trimmed().isEmpty())
        return Status::failure(u"请选择库房！！"_s);
    if (product.trimmed().isEmpty())
        return Status::failure(u"请选择产品！！"_s);
    return Status::success();
}

}  // namespace

Status addOpening(QSqlDatabase db, OpeningBook book, const QString& warehouse, const QString& product,
                  const QString& quantity)
{
    // Names are checked only when adding, and before the quantity, so a missing warehouse is
    // reported first.
    if (const Status s = checkNames(warehouse, product); !s)
        return s;
    const std::optional<Money> q = quantityOf(quantity, book);
    if (!q)
        return refuseQuantity(book);
    return inTransaction(db, [&] { move(db, book, warehouse.trimmed(), product.trimmed(), *q); });
}

Status changeOpening(QSqlDatabase db, OpeningBook book, const QString& warehouse, const QString& product,
                     const QString& shown, const QString& quantity)
{
    const std::optional<Money> q = quantityOf(quantity, book);
    // shown is the figure the form displayed. It is parsed plainly, without the whole-number rule
    // that buckets apply to the typed quantity.
    const std::optional<Money> before = Money::parse(shown);
    if (!q || !before)
        return refuseQuantity(book);
    return inTransaction(db, [&] {
        // Another desk's move since the form read the row would be undone by a plain overwrite.
        const QString table = book == OpeningBook::Buckets ? u"空桶库存表"_s : u"库存总表"_s;
        const Money stored = Money::fromDb(sqlScalar(db, u"select 数量 from "_s + table + u" where 库房名称=:库房名称 and 产品名称=:产品名称"_s,
                                                     {{u"库房名称"_s, warehouse}, {u"产品名称"_s, product}}));
        if (stored != *before)
            throw Refusal(u"该记录已被其他工作站修改，请重新打开后再修改！！"_s);
        // Moving by the difference keeps the ledgers' moves in step. Shown 10 and typed 14 gives a
        // move of +4; shown 10 and typed 7 gives -3.
        move(db, book, warehouse, product, *q - *before);
    });
}

Status removeOpening(QSqlDatabase db, OpeningBook book, const QString& warehouse, const QString& product)
{
    const QString table = book == OpeningBook::Buckets ? u"空桶库存表"_s : u"库存总表"_s;
    return inTransaction(db, [&] {
        // Removal deletes the stock row directly, with no call to move.
        sqlRun(db, u"delete from "_s + table + u" where 库房名称=:库房名称 and 产品名称=:产品名称"_s,
               {{u"库房名称"_s, warehouse}, {u"产品名称"_s, product}});
    });
}

std::optional<OpeningCredit> customerForCredit(QSqlDatabase db, const QString& customerId)
{
    bool ok = false;
    // The typed number passes through halfWidth and is trimmed before parsing. Text that still
    // does not parse gives nothing, without a query.
    const qint64 id = halfWidth(customerId).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    Sql q(db, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, id}});
    const QList<QSqlRecord> rows = q.all();
    // Both no matching row and more than one give nothing.
    if (rows.size() != 1)
        return std::nullopt;
    const QSqlRecord& r = rows.first();
    OpeningCredit c;
    // The id is written back as the parsed number, so spaces or leading zeros that were typed are
    // dropped.
    c.customerId = QString::number(id);
    c.name = r.value(u"客户姓名"_s).toString();
    c.region = r.value(u"客户地区"_s).toString();
    c.subRegion = r.value(u"小区域"_s).toString();
    c.address = r.value(u"联系地址"_s).toString();
    c.phone = r.value(u"联系电话"_s).toString();
    return c;
}

Status saveOpeningCredit(QSqlDatabase db, qint64 id, const OpeningCredit& line)
{
    // Only the exact yyyy-MM-dd shape parses, so a month or day typed without its leading zero is
    // refused.
    const QDate date = QDate::fromString(line.date.trimmed(), u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return Status::failure(u"日期格式必须为10位长度，如2008-01-01！！"_s);
    if (line.product.trimmed().isEmpty())
        return Status::failure(u"请选择产品！！"_s);
    const std::optional<Money> count = Money::parse(line.count.trimmed());
    // A count of zero is refused because the update and the delete below only reach lines whose
    // 签单数 is not 0.
    if (!count || *count == Money())
        return Status::failure(u"签单数必须是不为0的数字！！"_s);
    // An empty price means zero rather than a refusal; a price that is present but not a number is
    // refused.
    const std::optional<Money> price = line.price.trimmed().isEmpty() ? Money() : Money::parse(line.price.trimmed());
    if (!price)
        return Status::failure(u"销售单价必须是数字！！"_s);
    bool numbered = false;
    const qint64 customer = halfWidth(line.customerId).trimmed().toLongLong(&numbered);
    if (!numbered)
        return Status::failure(u"客户编号必须是数字！！"_s);
    return inTransaction(db, [&] {
        const QString columns = u"购物日期=:购物日期,产品名称=:产品名称,签单数=:签单数,销售单价=:销售单价,客户编号=:客户编号,"
                                u"客户姓名=:客户姓名,电话=:电话,区域=:区域,小区域=:小区域,地址=:地址"_s;
        // id 0 inserts a line with 收款方式 fixed to '签单'. Any other id updates only a line of that id
        // whose 签单数 is not 0, so an ordinary order line with that id is left alone.
        Sql q(db, id == 0 ? u"insert into 产品销售开票 (购物日期,产品名称,签单数,销售单价,客户编号,客户姓名,电话,区域,小区域,地址,收款方式) "
                            u"values (:购物日期,:产品名称,:签单数,:销售单价,:客户编号,:客户姓名,:电话,:区域,:小区域,:地址,'签单')"_s
                          : u"update 产品销售开票 set "_s + columns + u" where id=:id and 签单数<>0"_s);
        q.bind(u"购物日期"_s, dates::isoDate(date))
            .bind(u"产品名称"_s, line.product.trimmed())
            .bind(u"签单数"_s, *count)
            .bind(u"销售单价"_s, *price)
            .bind(u"客户编号"_s, customer)
            .bind(u"客户姓名"_s, line.name.trimmed())
            .bind(u"电话"_s, line.phone.trimmed())
            .bind(u"区域"_s, line.region.trimmed())
            .bind(u"小区域"_s, line.subRegion.trimmed())
            .bind(u"地址"_s, line.address.trimmed());
        if (id != 0)
            q.bind(u"id"_s, id);
        q.run();
        // An update that matched no row is refused with a message inside the transaction, instead
        // of passing as a success.
        if (id != 0 && q.rowsAffected() == 0)
            throw Refusal(u"该记录已不存在！！"_s);
    });
}

Status removeOpeningCredit(QSqlDatabase db, qint64 id)
{
    return inTransaction(db, [&] {
        // This uses the same nonzero-签单数 guard as the update, so an id that belongs to an ordinary
        // order line deletes nothing.
        sqlRun(db, u"delete from 产品销售开票 where id=:id and 签单数<>0"_s, {{u"id"_s, id}});
    });
}

}  // namespace wd::maintenance
