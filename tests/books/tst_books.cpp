#include "books/books.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QTest>

using namespace wd;
using wd::test::TempStation;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

Money money(const char* text) { return *Money::parse(QString::fromUtf8(text)); }

}  // namespace

class TestBooks : public QObject {
    Q_OBJECT
private slots:
    void moneyRowKeepsEveryColumn()
    {
        TempStation st;
        books::MoneyRow row;
        row.name = s("桶押金返还");
        row.kind = s("支出");
        row.amount = money("-30.5");
        row.handler = s("张三");
        row.time = QDateTime(QDate(2026, 12, 12), QTime(8, 5, 9));
        row.documentNumber = s("202612120001");
        row.lineId = 17;
        row.remark = s("退桶");
        const qint64 id = books::addMoneyRow(st.db(), row);
        QVERIFY(id > 0);

        Sql q(st.db(), s("select 资金名称,资金类型,金额,经手人,时间,录入类型,单据编号,开票id,备注 from 费用登记表 where 编号=:id"),
              {{s("id"), id}});
        const auto rows = q.all();
        QCOMPARE(rows.size(), 1);
        const QSqlRecord& r = rows.first();
        QCOMPARE(r.value(0).toString(), s("桶押金返还"));
        QCOMPARE(r.value(1).toString(), s("支出"));
        QCOMPARE(Money::fromDb(r.value(2)), money("-30.5"));
        QCOMPARE(r.value(3).toString(), s("张三"));
        QCOMPARE(r.value(4).toString(), s("2026-12-12 08:05:09"));
        QCOMPARE(r.value(5).toString(), s("业务生成"));
        QCOMPARE(r.value(6).toString(), s("202612120001"));
        QCOMPARE(r.value(7).toLongLong(), 17);
        QCOMPARE(r.value(8).toString(), s("退桶"));

        // A date alone is stored date-only; empty number, line and remark are NULL.
        books::MoneyRow plain;
        plain.name = s("水票销售");
        plain.amount = money("100");
        plain.time = QDate(2026, 12, 12);
        const qint64 id2 = books::addMoneyRow(st.db(), plain);
        QCOMPARE(id2, id + 1);
        QCOMPARE(st.scalar(s("select 时间 from 费用登记表 where 编号=%1").arg(id2)).toString(), s("2026-12-12"));
        QCOMPARE(st.scalar(s("select count(*) from 费用登记表 where 编号=%1 and 单据编号 is null and 开票id is null "
                             "and 备注 is null and 资金类型='收入'").arg(id2)).toInt(), 1);
    }

    void ticketBalanceIsAddedWhenMissingThenMovedRelatively()
    {
        TempStation st;
        books::adjustTicketBalance(st.db(), 7, s("王小明"), s("纯净水"), 10);
        QCOMPARE(st.scalar(s("select count(*) from 客户水票总表 where 客户编号=7")).toInt(), 1);
        QCOMPARE(st.scalar(s("select 客户名称 from 客户水票总表 where 客户编号=7")).toString(), s("王小明"));

        // A row changed by another desk in the meantime is moved from its stored value.
        st.exec(s("update 客户水票总表 set 还剩数量=还剩数量+5 where 客户编号=7"));
        books::adjustTicketBalance(st.db(), 7, s("改名后"), s("纯净水"), -20);
        QCOMPARE(st.scalar(s("select 还剩数量 from 客户水票总表 where 客户编号=7")).toInt(), -5);
        QCOMPARE(st.scalar(s("select 客户名称 from 客户水票总表 where 客户编号=7")).toString(), s("王小明"));

        // Another product or another customer is a row of its own.
        books::adjustTicketBalance(st.db(), 7, s("王小明"), s("矿泉水"), 3);
        books::adjustTicketBalance(st.db(), 8, s("李四"), s("纯净水"), 4);
        QCOMPARE(st.scalar(s("select count(*) from 客户水票总表")).toInt(), 3);

        // A NULL balance of older data counts as 0, and of duplicate rows only the first moves.
        st.exec(s("insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (9,'老','纯净水',null)"));
        st.exec(s("insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (9,'老','纯净水',100)"));
        books::adjustTicketBalance(st.db(), 9, s("老"), s("纯净水"), 2);
        QCOMPARE(st.scalar(s("select group_concat(coalesce(还剩数量,'null')) from (select 还剩数量 from 客户水票总表 "
                             "where 客户编号=9 order by id)")).toString(), s("2,100"));
    }

    void ticketStockIsAddedWhenMissingThenMovedRelatively()
    {
        TempStation st;
        books::adjustTicketStock(st.db(), s("纯净水"), -3);
        QCOMPARE(st.scalar(s("select 数量 from 水票库存表 where 商品名称='纯净水'")).toInt(), -3);
        books::adjustTicketStock(st.db(), s("纯净水"), 50);
        QCOMPARE(st.scalar(s("select 数量 from 水票库存表 where 商品名称='纯净水'")).toInt(), 47);
        QCOMPARE(st.scalar(s("select count(*) from 水票库存表")).toInt(), 1);
    }

    void eventNumbersAreUniqueWithinOneMillisecond()
    {
        TempStation st;
        const qint64 now = st.clock().now().toMSecsSinceEpoch();
        const QString first = books::newEventNumber(st.db(), s("水票销售明细"), s("时间编号"));
        QCOMPARE(first, QString::number(now));
        // The key is free until a row holds it.
        QCOMPARE(books::newEventNumber(st.db(), s("水票销售明细"), s("时间编号")), first);
        st.exec(s("insert into 水票销售明细 (时间编号) values ('%1')").arg(now));
        st.exec(s("insert into 水票销售明细 (时间编号) values ('%1')").arg(now + 1));
        QCOMPARE(books::newEventNumber(st.db(), s("水票销售明细"), s("时间编号")), QString::number(now + 2));
    }

    void ticketSaleBooksEveryLedger()
    {
        TempStation st;
        st.exec(s("insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"));
        books::TicketSale sale;
        sale.customerId = 12;
        sale.customerName = s("王小明");
        sale.address = s("东街1号");
        sale.product = s("纯净水");
        sale.quantity = 20;
        sale.unitPrice = money("9.5");
        sale.amountDue = money("190");
        sale.amountPaid = money("180");
        sale.remark = s("开业优惠");
        sale.operatorName = s("管理员");
        sale.time = st.clock().now();
        sale.trackedNumbers = {s("A8"), s("A9")};

        const QString number = books::recordTicketSale(st.db(), sale);
        QCOMPARE(number, QString::number(st.clock().now().toMSecsSinceEpoch()));

        Sql q(st.db(), s("select 客户编号,客户名称,联系地址,商品名称,购买数量,单价,应付货款,实付货款,时间,备注,利润 "
                         "from 水票销售明细 where 时间编号=:n"),
              {{s("n"), number}});
        const auto rows = q.all();
        QCOMPARE(rows.size(), 1);
        const QSqlRecord& r = rows.first();
        QCOMPARE(r.value(0).toLongLong(), 12);
        QCOMPARE(r.value(1).toString(), s("王小明"));
        QCOMPARE(r.value(2).toString(), s("东街1号"));
        QCOMPARE(r.value(3).toString(), s("纯净水"));
        QCOMPARE(r.value(4).toInt(), 20);
        QCOMPARE(Money::fromDb(r.value(5)), money("9.5"));
        QCOMPARE(Money::fromDb(r.value(6)), money("190"));
        QCOMPARE(Money::fromDb(r.value(7)), money("180"));
        QCOMPARE(r.value(8).toString(), s("2026-12-12 09:30:00"));
        QCOMPARE(r.value(9).toString(), s("开业优惠"));
        QVERIFY(r.value(10).isNull());

        QCOMPARE(st.scalar(s("select 还剩数量 from 客户水票总表 where 客户编号=12 and 产品名称='纯净水'")).toInt(), 20);
        QCOMPARE(st.scalar(s("select 数量 from 水票库存表 where 商品名称='纯净水'")).toInt(), 80);
        QCOMPARE(st.scalar(s("select count(*) from 费用登记表 where 资金名称='水票销售' and 资金类型='收入' and 金额=180 "
                             "and 经手人='管理员' and 时间='2026-12-12' and 录入类型='业务生成' and 单据编号='%1'").arg(number)).toInt(), 1);
        QCOMPARE(st.scalar(s("select group_concat(水票号码) from 水票跟踪 where 购买人编号=12 and 销售编号='%1' "
                             "and 购买人='王小明' and 销售人='管理员' and 购买时间='2026-12-12' and 购买人地址='东街1号' "
                             "and 产品名称='纯净水'").arg(number)).toString(), s("A8,A9"));

        // A second sale in the same millisecond gets a key of its own and adds to the balance.
        sale.trackedNumbers.clear();
        sale.quantity = 5;
        const QString second = books::recordTicketSale(st.db(), sale);
        QVERIFY(second != number);
        QCOMPARE(second.toLongLong(), number.toLongLong() + 1);
        QCOMPARE(st.scalar(s("select 还剩数量 from 客户水票总表 where 客户编号=12")).toInt(), 25);
        QCOMPARE(st.scalar(s("select count(*) from 客户水票总表")).toInt(), 1);
        QCOMPARE(st.scalar(s("select 数量 from 水票库存表 where 商品名称='纯净水'")).toInt(), 75);
        QCOMPARE(st.scalar(s("select count(distinct 单据编号) from 费用登记表")).toInt(), 2);
    }

    void movesBelongToTheCallersTransaction()
    {
        TempStation st;
        const Status failed = inTransaction(st.db(), [&] {
            books::TicketSale sale;
            sale.customerId = 3;
            sale.customerName = s("赵六");
            sale.product = s("纯净水");
            sale.quantity = 2;
            sale.amountPaid = money("20");
            sale.time = st.clock().now();
            books::recordTicketSale(st.db(), sale);
            throw Refusal(s("请填写实付金额！！"));
        });
        QVERIFY(!failed.ok);
        for (const char* table : {"水票销售明细", "客户水票总表", "水票库存表", "费用登记表"})
            QCOMPARE(st.scalar(s("select count(*) from %1").arg(s(table))).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBooks)
#include "tst_books.moc"
