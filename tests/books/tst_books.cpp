/*
 * Tests for the books module's single-ledger writes: addMoneyRow into 费用登记表, the balance and stock
 * moves, event-number allocation, and recordTicketSale, which uses all of them. Each slot builds
 * its own TempStation, calls the books functions on its database and reads the tables back with
 * raw SQL through st.scalar or Sql. The expectations therefore fix stored text formats as well as
 * values. The assertions also rely on these tables starting empty. The last slot checks that the
 * writes join the caller's transaction, so a refusal thrown inside inTransaction empties every
 * table again.
 */
#include "books/books.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::TempStation;

namespace {

// The parse result is dereferenced directly, so every literal passed here must be one Money::parse
// accepts.
Money money(const char* text) { return *Money::parse(QString::fromUtf8(text)); }

}  // namespace

class TestBooks : public QObject {
    Q_OBJECT
private slots:
    void moneyRowKeepsEveryColumn()
    {
        TempStation st;
        books::MoneyRow row;
        row.name = u"桶押金返还"_s;
        row.kind = u"支出"_s;
        row.amount = money("-30.5");
        row.handler = u"张三"_s;
        row.time = QDateTime(QDate(2026, 12, 12), QTime(8, 5, 9));
        row.documentNumber = u"202612120001"_s;
        row.lineId = 17;
        row.remark = u"退桶"_s;
        // Every field is set so that each column of the insert can be checked; the returned id is
        // the row's 编号, used below to read the row back.
        const qint64 id = books::addMoneyRow(st.db(), row);
        QVERIFY(id > 0);

        Sql q(st.db(), u"select 资金名称,资金类型,金额,经手人,时间,录入类型,单据编号,开票id,备注 from 费用登记表 where 编号=:id"_s,
              {{u"id"_s, id}});
        const auto rows = q.all();
        QCOMPARE(rows.size(), 1);
        const QSqlRecord& r = rows.first();
        QCOMPARE(r.value(0).toString(), u"桶押金返还"_s);
        QCOMPARE(r.value(1).toString(), u"支出"_s);
        QCOMPARE(Money::fromDb(r.value(2)), money("-30.5"));
        QCOMPARE(r.value(3).toString(), u"张三"_s);
        // A full QDateTime is stored as text with seconds, as 2026-12-12 08:05:09.
        QCOMPARE(r.value(4).toString(), u"2026-12-12 08:05:09"_s);
        // 录入类型 is never set on the row, yet it reads 业务生成 once stored.
        QCOMPARE(r.value(5).toString(), u"业务生成"_s);
        QCOMPARE(r.value(6).toString(), u"202612120001"_s);
        QCOMPARE(r.value(7).toLongLong(), 17);
        QCOMPARE(r.value(8).toString(), u"退桶"_s);

        // A date alone is stored date-only; empty number, line and remark are NULL.
        books::MoneyRow plain;
        plain.name = u"水票销售"_s;
        plain.amount = money("100");
        plain.time = QDate(2026, 12, 12);
        const qint64 id2 = books::addMoneyRow(st.db(), plain);
        // Keys are handed out in sequence here, so the second row gets id + 1.
        QCOMPARE(id2, id + 1);
        QCOMPARE(st.scalar(u"select 时间 from 费用登记表 where 编号=%1"_s.arg(id2)).toString(), u"2026-12-12"_s);
        // kind was left empty on this row, yet the stored 资金类型 is 收入.
        QCOMPARE(st.scalar(u"select count(*) from 费用登记表 where 编号=%1 and 单据编号 is null and 开票id is null "
                             "and 备注 is null and 资金类型='收入'"_s.arg(id2)).toInt(), 1);
    }

    void ticketBalanceIsAddedWhenMissingThenMovedRelatively()
    {
        TempStation st;
        // No row exists for customer 7 and 纯净水 yet, so this call inserts one with the name given.
        books::adjustTicketBalance(st.db(), 7, u"王小明"_s, u"纯净水"_s, 10);
        QCOMPARE(st.scalar(u"select count(*) from 客户水票总表 where 客户编号=7"_s).toInt(), 1);
        QCOMPARE(st.scalar(u"select 客户名称 from 客户水票总表 where 客户编号=7"_s).toString(), u"王小明"_s);

        // A row changed by another desk in the meantime is moved from its stored value.
        st.exec(u"update 客户水票总表 set 还剩数量=还剩数量+5 where 客户编号=7"_s);
        books::adjustTicketBalance(st.db(), 7, u"改名后"_s, u"纯净水"_s, -20);
        // The delta is added to the stored value rather than to one read earlier: 10 + 5 from the
        // other desk - 20 = -5.
        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=7"_s).toInt(), -5);
        // The name passed is used only when inserting, so 改名后 does not replace 王小明.
        QCOMPARE(st.scalar(u"select 客户名称 from 客户水票总表 where 客户编号=7"_s).toString(), u"王小明"_s);

        // Another product or another customer is a row of its own.
        books::adjustTicketBalance(st.db(), 7, u"王小明"_s, u"矿泉水"_s, 3);
        books::adjustTicketBalance(st.db(), 8, u"李四"_s, u"纯净水"_s, 4);
        QCOMPARE(st.scalar(u"select count(*) from 客户水票总表"_s).toInt(), 3);

        // A NULL balance of older data counts as 0, and of duplicate rows only the first moves.
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (9,'老','纯净水',null)"_s);
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (9,'老','纯净水',100)"_s);
        // Customer 9 has two matching rows. The first, with its NULL balance, becomes 0 + 2 = 2,
        // and the second keeps 100; the rows are ordered by id.
        books::adjustTicketBalance(st.db(), 9, u"老"_s, u"纯净水"_s, 2);
        QCOMPARE(st.scalar(u"select group_concat(coalesce(cast(还剩数量 as text),'null')) from (select 还剩数量 from "
                             "客户水票总表 where 客户编号=9 order by id) t"_s).toString(), u"2,100"_s);
    }

    void ticketStockIsAddedWhenMissingThenMovedRelatively()
    {
        TempStation st;
        // A missing product starts at the delta itself, which may be negative.
        books::adjustTicketStock(st.db(), u"纯净水"_s, -3);
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), -3);
        books::adjustTicketStock(st.db(), u"纯净水"_s, 50);
        // The same row moves again, -3 + 50 = 47, and no second row appears.
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), 47);
        QCOMPARE(st.scalar(u"select count(*) from 水票库存表"_s).toInt(), 1);
    }

    void eventNumbersAreUniqueWithinOneMillisecond()
    {
        TempStation st;
        // The number is the fixed clock's milliseconds since the epoch, taken as text.
        const qint64 now = st.clock().now().toMSecsSinceEpoch();
        // The table and column to check are arguments, so one allocator serves any ledger keyed by
        // such a number.
        const QString first = books::newEventNumber(st.db(), u"水票销售明细"_s, u"时间编号"_s);
        QCOMPARE(first, QString::number(now));
        // The key is free until a row holds it.
        QCOMPARE(books::newEventNumber(st.db(), u"水票销售明细"_s, u"时间编号"_s), first);
        st.exec(u"insert into 水票销售明细 (时间编号) values ('%1')"_s.arg(now));
        st.exec(u"insert into 水票销售明细 (时间编号) values ('%1')"_s.arg(now + 1));
        // With now and now + 1 held in 时间编号, the allocator steps on one millisecond at a time and
        // settles on now + 2.
        QCOMPARE(books::newEventNumber(st.db(), u"水票销售明细"_s, u"时间编号"_s), QString::number(now + 2));
    }

    void ticketSaleBooksEveryLedger()
    {
        TempStation st;
        // Stock starts at 100, so the 20 sold show as 80 below.
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        books::TicketSale sale;
        sale.customerId = 12;
        sale.customerName = u"王小明"_s;
        sale.address = u"东街1号"_s;
        sale.product = u"纯净水"_s;
        sale.quantity = 20;
        sale.unitPrice = money("9.5");
        sale.amountDue = money("190");
        sale.amountPaid = money("180");
        sale.remark = u"开业优惠"_s;
        sale.operatorName = u"管理员"_s;
        sale.time = st.clock().now();
        sale.trackedNumbers = {u"A8"_s, u"A9"_s};

        // Besides the sale row, one call moves the balance, the ticket stock, the money ledger and
        // the tracking rows.
        const QString number = books::recordTicketSale(st.db(), sale);
        QCOMPARE(number, QString::number(st.clock().now().toMSecsSinceEpoch()));

        Sql q(st.db(), u"select 客户编号,客户名称,联系地址,商品名称,购买数量,单价,应付货款,实付货款,时间,备注,利润 "
                         "from 水票销售明细 where 时间编号=:n"_s,
              {{u"n"_s, number}});
        const auto rows = q.all();
        QCOMPARE(rows.size(), 1);
        const QSqlRecord& r = rows.first();
        QCOMPARE(r.value(0).toLongLong(), 12);
        QCOMPARE(r.value(1).toString(), u"王小明"_s);
        QCOMPARE(r.value(2).toString(), u"东街1号"_s);
        QCOMPARE(r.value(3).toString(), u"纯净水"_s);
        QCOMPARE(r.value(4).toInt(), 20);
        QCOMPARE(Money::fromDb(r.value(5)), money("9.5"));
        QCOMPARE(Money::fromDb(r.value(6)), money("190"));
        QCOMPARE(Money::fromDb(r.value(7)), money("180"));
        // sale.time came from st.clock().now(), so the fixed clock stands at 2026-12-12 09:30:00.
        QCOMPARE(r.value(8).toString(), u"2026-12-12 09:30:00"_s);
        QCOMPARE(r.value(9).toString(), u"开业优惠"_s);
        // 利润 is left NULL by a ticket sale.
        QVERIFY(r.value(10).isNull());

        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=12 and 产品名称='纯净水'"_s).toInt(), 20);
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), 80);
        // The money row takes amountPaid, 180, not amountDue, 190. It is stored date-only and tied
        // to the sale by 单据编号.
        QCOMPARE(st.scalar(u"select count(*) from 费用登记表 where 资金名称='水票销售' and 资金类型='收入' and 金额=180 "
                             "and 经手人='管理员' and 时间='2026-12-12' and 录入类型='业务生成' and 单据编号='%1'"_s.arg(number)).toInt(), 1);
        // Each tracked number gets its own 水票跟踪 row, with buyer, seller, date, address and product
        // copied from the sale.
        QCOMPARE(st.scalar(u"select group_concat(水票号码) from 水票跟踪 where 购买人编号=12 and 销售编号='%1' "
                             "and 购买人='王小明' and 销售人='管理员' and 购买时间='2026-12-12' and 购买人地址='东街1号' "
                             "and 产品名称='纯净水'"_s.arg(number)).toString(), u"A8,A9"_s);

        // A second sale in the same millisecond gets a key of its own and adds to the balance.
        sale.trackedNumbers.clear();
        sale.quantity = 5;
        const QString second = books::recordTicketSale(st.db(), sale);
        QVERIFY(second != number);
        // With the clock unchanged, the number steps one millisecond on. The balance row for
        // customer 12 is reused, 20 + 5 = 25, and the stock drops 80 - 5 = 75.
        QCOMPARE(second.toLongLong(), number.toLongLong() + 1);
        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=12"_s).toInt(), 25);
        QCOMPARE(st.scalar(u"select count(*) from 客户水票总表"_s).toInt(), 1);
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), 75);
        QCOMPARE(st.scalar(u"select count(distinct 单据编号) from 费用登记表"_s).toInt(), 2);
    }

    void movesBelongToTheCallersTransaction()
    {
        TempStation st;
        // The throw after recordTicketSale makes inTransaction roll back and return a Status with
        // ok false, so each of the four tables the sale wrote to must be empty again.
        const Status failed = inTransaction(st.db(), [&] {
            books::TicketSale sale;
            sale.customerId = 3;
            sale.customerName = u"赵六"_s;
            sale.product = u"纯净水"_s;
            sale.quantity = 2;
            sale.amountPaid = money("20");
            sale.time = st.clock().now();
            books::recordTicketSale(st.db(), sale);
            throw Refusal(u"请填写实付金额！！"_s);
        });
        QVERIFY(!failed.ok);
        for (const char* table : {"水票销售明细", "客户水票总表", "水票库存表", "费用登记表"})
            QCOMPARE(st.scalar(u"select count(*) from %1"_s.arg(QString::fromUtf8(table))).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBooks)
#include "tst_books.moc"
