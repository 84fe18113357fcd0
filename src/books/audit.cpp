/*
 * Reads the books and reports where they disagree, without writing anything. compareWithMoves sets
 * each kept balance from keptBooks beside the journal moves of the same book, both cut down to
 * four key columns plus an amount in whole units of 1/10000, and lists every key whose two sums
 * differ. checkRows then applies row rules to numbered tickets, rentals, bucket and dispenser
 * deposits, collection and top-up money rows and point redemptions. auditBooks runs the two in
 * that order into one list.
 */
#include "books/audit.h"

#include "books/journal.h"
#include "data/money.h"
#include "data/sql.h"

using namespace Qt::StringLiterals;

namespace wd::books {

namespace {

// A stored REAL as the moves' whole units of 1/10000.
QString units(const QString& column) { return u"cast(round(coalesce(%1,0)*10000) as bigint)"_s.arg(column); }

// Turns whole units of 1/10000 back into Money text, so 25000 units prints as the amount 2.5.
QString amount(qint64 u) { return Money::fromUnits(u).toString(); }

// A customer as code and name; the id stands in for a blank code, and a customer with no row at
// all shows as 客户 followed by the id.
QString customerText(QSqlDatabase db, qint64 id)
{
    Sql q(db, u"select 手工编码,客户姓名 from 客户资料 where id=:id"_s, {{u"id"_s, id}});
    const auto rows = q.all();
    if (rows.isEmpty())
        return u"客户%1"_s.arg(id);
    const QString code = rows.first().value(0).toString().trimmed();
    return (code.isEmpty() ? QString::number(id) : code) + u" "_s + rows.first().value(1).toString();
}

// Which columns identify one balance; it chooses both the moves query and how a finding names its
// subject.
enum class Key { Customer, CustomerProduct, Product, WarehouseProduct, Row };

// One kept balance: its book, its key shape and the query reading the stored figures.
struct Kept {
    Book book;
    Key key;
    // The sixth column is always 0 here, because moves put their amount in the sixth column and 0
    // in the fifth, so the union can sum each side apart.
    QString storedRows;  // select k1 (customer), k2 (name), k3 (warehouse), k4 (row), stored units
};

// Customer totals are keyed by customer id alone; cards and ticket balances by customer and
// product; ticket stock by product; product and bucket stock by warehouse and product; rentals and
// loans by row id. RentalOut and RentalDeposit read the same 出租桶 rows, one for buckets out and one
// for the deposit.
QList<Kept> keptBooks()
{
    const auto customer = [](const char* column) {
        return u"select id,'','',0,"_s + units(QString::fromUtf8(column)) + u",0 from 客户资料"_s;
    };
    return {
        {Book::OrderQuantity, Key::Customer, customer("订水总数量")},
        {Book::OrderAmount, Key::Customer, customer("订水总金额")},
        {Book::OrderVisits, Key::Customer, customer("订水总次数")},
        {Book::Points, Key::Customer, customer("积分")},
        {Book::Prepaid, Key::Customer, customer("预付款剩余")},
        {Book::Card, Key::CustomerProduct, u"select 客户编号,coalesce(产品名称,''),'',0,"_s + units(u"还剩数量"_s) + u",0 from 客户水卡总表"_s},
        {Book::Tickets, Key::CustomerProduct, u"select 客户编号,coalesce(产品名称,''),'',0,"_s + units(u"还剩数量"_s) + u",0 from 客户水票总表"_s},
        {Book::TicketStock, Key::Product, u"select 0,coalesce(商品名称,''),'',0,"_s + units(u"数量"_s) + u",0 from 水票库存表"_s},
        {Book::ProductStock, Key::WarehouseProduct,
         u"select 0,coalesce(产品名称,''),coalesce(库房名称,''),0,"_s + units(u"数量"_s) + u",0 from 库存总表"_s},
        {Book::BucketStock, Key::WarehouseProduct,
         u"select 0,coalesce(产品名称,''),coalesce(库房名称,''),0,"_s + units(u"数量"_s) + u",0 from 空桶库存表"_s},
        {Book::RentalOut, Key::Row, u"select 0,'','',id,"_s + units(u"未还数量"_s) + u",0 from 出租桶"_s},
        {Book::RentalDeposit, Key::Row, u"select 0,'','',id,"_s + units(u"收取押金"_s) + u",0 from 出租桶"_s},
        {Book::LoanOut, Key::Row, u"select 0,'','',id,"_s + units(u"未还数量"_s) + u",0 from 欠桶"_s},
    };
}

// Each kept balance against the sum of its moves.
void compareWithMoves(QSqlDatabase db, QList<AuditFinding>& out)
{
    // One query per kept book, so a book's findings come together in the output.
    for (const Kept& k : keptBooks()) {
        QString moves;
        switch (k.key) {
        case Key::Customer:
            // A deleted customer's record is gone with its figures; its moves are history.
            moves = u"select 客户编号,'','',0,0,变动 from 账簿变动 where 账目=:账目 and 客户编号 in (select id from 客户资料)"_s;
            break;
        case Key::CustomerProduct:
            // Unlike customer totals, moves of a deleted customer still count here.
            moves = u"select 客户编号,coalesce(名称,''),'',0,0,变动 from 账簿变动 where 账目=:账目"_s;
            break;
        case Key::Product:
            moves = u"select 0,coalesce(名称,''),'',0,0,变动 from 账簿变动 where 账目=:账目"_s;
            break;
        case Key::WarehouseProduct:
            moves = u"select 0,coalesce(名称,''),coalesce(库房名称,''),0,0,变动 from 账簿变动 where 账目=:账目"_s;
            break;
        case Key::Row:
            moves = u"select 0,'','',记录id,0,变动 from 账簿变动 where 账目=:账目"_s;
            break;
        }
        // Positional: the union's columns are k1 customer, k2 name, k3 warehouse, k4 row, kept, moved.
        Sql q(db, u"with s(c1,c2,c3,c4,c5,c6) as (%1), m(c1,c2,c3,c4,c5,c6) as (%2) "
                  "select c1,c2,c3,c4,sum(c5),sum(c6) from (select * from s union all select * from m) u "
                  "group by c1,c2,c3,c4 having sum(c5)<>sum(c6)"_s.arg(k.storedRows, moves),
              {{u"账目"_s, bookName(k.book)}});
        for (const QSqlRecord& r : q.all()) {
            const qint64 customer = r.value(0).toLongLong();
            const QString name = r.value(1).toString(), warehouse = r.value(2).toString();
            const qint64 row = r.value(3).toLongLong();
            QString subject;
            switch (k.key) {
            case Key::Customer:
                subject = customerText(db, customer);
                break;
            case Key::CustomerProduct:
                subject = customerText(db, customer) + u" "_s + name;
                break;
            case Key::Product:
                subject = name;
                break;
            case Key::WarehouseProduct:
                subject = warehouse + u" "_s + name;
                break;
            case Key::Row: {
                // Only LoanOut reads 欠桶; both rental books look up 出租桶.
                const QString table = k.book == Book::LoanOut ? u"欠桶"_s : u"出租桶"_s;
                Sql who(db, u"select 客户编号,产品名称 from %1 where id=:id"_s.arg(table), {{u"id"_s, row}});
                const auto found = who.all();
                // When the row is gone only the table and id are left to name it; otherwise the
                // holder and bucket kind come first.
                subject = found.isEmpty() ? table + u"#%1"_s.arg(row)
                                          : customerText(db, found.first().value(0).toLongLong()) + u" "_s
                                                + found.first().value(1).toString() + u" "_s + table + u"#%1"_s.arg(row);
                break;
            }
            }
            // The stored side becomes the finding's stored value and the moves' sum its expected
            // value, both printed as amounts.
            out.append({bookName(k.book), subject, amount(r.value(4).toLongLong()), amount(r.value(5).toLongLong())});
        }
    }
}

void checkRows(QSqlDatabase db, QList<AuditFinding>& out)
{
    {
        // A ticket number still open (no 消费时间) on more than one row; stored is the count of such
        // rows, expected 1.
        Sql q(db, u"select 水票号码,count(*) from 水票跟踪 where 消费时间 is null group by 水票号码 having count(*)>1"_s);
        for (const QSqlRecord& r : q.all())
            out.append({u"水票号码"_s, r.value(0).toString(), r.value(1).toString(), u"1"_s});
    }
    {
        Sql q(db, u"select id,客户编号,产品名称,未还数量,收取押金 from 出租桶 where coalesce(未还数量,0)<0 or coalesce(收取押金,0)<0"_s);
        for (const QSqlRecord& r : q.all()) {
            const QString subject = customerText(db, r.value(1).toLongLong()) + u" "_s + r.value(2).toString()
                                    + u" 出租桶#%1"_s.arg(r.value(0).toLongLong());
            // Bucket count and deposit are checked apart, so one rental row can yield two
            // findings.
            if (r.value(3).toDouble() < 0)
                out.append({bookName(Book::RentalOut), subject, r.value(3).toString(), u">=0"_s});
            if (Money::fromDb(r.value(4)).isNegative())
                out.append({bookName(Book::RentalDeposit), subject, Money::fromDb(r.value(4)).toString(), u">=0"_s});
        }
    }
    {
        // Deposits paid back never exceed the deposits taken, per customer and bucket kind.
        Sql q(db, u"select k,p,sum(taken),sum(back) from ("
                  "select 客户编号 as k,产品名称 as p,"_s + units(u"收取押金"_s) + u" as taken,0 as back from 出租桶明细 "
                  "union all select 客户编号,产品名称,0,"_s + units(u"返还押金"_s) + u" from 回收桶) u "
                  "group by k,p having sum(back)>sum(taken)"_s);
        // Deposits taken are summed from the rental history 出租桶明细, deposits paid back from 回收桶,
        // per customer and kind; 50 taken and 60 paid back is reported with stored 60 and expected
        // <=50.
        for (const QSqlRecord& r : q.all())
            out.append({u"押金返还"_s, customerText(db, r.value(0).toLongLong()) + u" "_s + r.value(1).toString(),
                        amount(r.value(3).toLongLong()), u"<="_s + amount(r.value(2).toLongLong())});
    }
    {
        // One money row per collection: never two for one event ...
        Sql q(db, u"select min(单据编号),count(*) from 费用登记表 where 资金名称='送水收款' and 事件号 is not null "
                  "group by 事件号 having count(*)>1"_s);
        // The smallest order number stands for the event; stored is how many money rows it has.
        for (const QSqlRecord& r : q.all())
            out.append({u"收款资金记录"_s, r.value(0).toString(), r.value(1).toString(), u"1"_s});
    }
    {
        // ... and none missing for an order paid in cash. Dispensers and buckets sold over the
        // counter are paid with the sale and book their own money row.
        Sql q(db, u"select distinct o.单据编号 from 产品销售开票 o where o.交款完毕=1 and o.收款方式='现金' "
                  "and coalesce(o.销售类型,'') not in ('饮水机销售','空桶销售') "
                  "and not exists (select 1 from 费用登记表 f where f.资金名称='送水收款' and f.单据编号=o.单据编号)"_s);
        // A cash order fully paid with no collection row at all: stored 0, expected 1.
        for (const QSqlRecord& r : q.all())
            out.append({u"收款资金记录"_s, r.value(0).toString(), u"0"_s, u"1"_s});
    }
    {
        // Each card top-up with its one money row, under its number.
        Sql q(db, u"select t.时间编号,(select count(*) from 费用登记表 f where f.资金名称='水卡销售' and f.单据编号=t.时间编号) "
                  "from 水卡销售明细 t where t.事件号 is not null and (select count(*) from 费用登记表 f where "
                  "f.资金名称='水卡销售' and f.单据编号=t.时间编号)<>1"_s);
        // Only top-ups that carry an event number are checked; stored is how many 水卡销售 rows share
        // the top-up's 时间编号, which may be 0 or more than 1.
        for (const QSqlRecord& r : q.all())
            out.append({u"水卡销售资金记录"_s, r.value(0).toString(), r.value(1).toString(), u"1"_s});
    }
    {
        // A redemption spends points; it never adds any.
        Sql q(db, u"select 客户编号,兑换积分 from 积分兑换记录 where coalesce(兑换积分,0)<=0"_s);
        // A zero, negative or missing redemption is reported; a NULL counts as 0.
        for (const QSqlRecord& r : q.all())
            out.append({u"积分兑换"_s, customerText(db, r.value(0).toLongLong()), Money::fromDb(r.value(1)).toString(), u">0"_s});
    }
    {
        // Dispensers out on a lending: between none and as many as were lent, the deposit held not negative ...
        Sql q(db, u"select id,客户编号,品牌,未还数量,数量,押金 from 饮水机租借表 where coalesce(未还数量,0)<0 "
                  "or coalesce(未还数量,0)>coalesce(数量,0) or coalesce(押金,0)<0"_s);
        // Stored shows buckets out and deposit as "out/deposit"; expected shows the allowed range
        // from 0 to the number lent, and a deposit of at least 0.
        for (const QSqlRecord& r : q.all())
            out.append({u"饮水机租借"_s,
                        customerText(db, r.value(1).toLongLong()) + u" "_s + r.value(2).toString() + u" 饮水机租借表#%1"_s.arg(r.value(0).toLongLong()),
                        r.value(3).toString() + u"/"_s + Money::fromDb(r.value(5)).toString(), u"0.."_s + r.value(4).toString() + u"/>=0"_s});
    }
    {
        // ... and deposits paid back on returns not above those taken, per customer and dispenser.
        Sql q(db, u"select k,p,sum(taken),sum(back) from ("
                  "select 客户编号 as k,品牌 as p,"_s + units(u"押金"_s) + u" as taken,0 as back from 饮水机租借明细表 "
                  "union all select 客户编号,品牌,0,"_s + units(u"押金"_s) + u" from 饮水机归还明细表) as u "
                  "group by k,p having sum(back)>sum(taken)"_s);
        // Same sums as for bucket deposits, from the dispenser lending and return detail tables,
        // per customer and brand.
        for (const QSqlRecord& r : q.all())
            out.append({u"饮水机押金返还"_s, customerText(db, r.value(0).toLongLong()) + u" "_s + r.value(1).toString(),
                        amount(r.value(3).toLongLong()), u"<="_s + amount(r.value(2).toLongLong())});
    }
}

}  // namespace

// Balances against moves first, then the row rules, all into one list; empty when nothing
// disagrees.
QList<AuditFinding> auditBooks(QSqlDatabase db)
{
    QList<AuditFinding> out;
    compareWithMoves(db, out);
    checkRows(db, out);
    return out;
}

}  // namespace wd::books
