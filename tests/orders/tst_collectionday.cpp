// A day at the desk, as a clerk works it: orders taken, shipped and collected in every way, then
// the board and the money ledger asked what the day brought in.

#include "orderfixture.h"

#include "finance/ledger.h"
#include "orders/collection.h"
#include "orders/orderedit.h"
#include "orders/orderstate.h"
#include "orders/shipping.h"
#include "shell/boardservice.h"
#include "support/recordingprompter.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

// Drives orders through entry, shipping and collection on a throwaway station, then checks what
// the collection left in the tables, on the board and in the money ledger. enterAndShip produces a
// saved, shipped order number, and collect opens that number, adjusts its first row for rented and
// lent buckets and a deposit, collects, and releases the order. books snapshots the affected
// tables as text, so two snapshots can be compared whole. PayKind is registered as a metatype
// because the edit test fetches it as a data column.
Q_DECLARE_METATYPE(wd::orders::PayKind)

class TestCollectionDay : public QObject {
    Q_OBJECT

    // An order of 纯净水 for 王五, entered through order entry and shipped by 张三.
    QString enterAndShip(TempStation& st, const QString& kind, const QString& quantity)
    {
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(kind);
        e.addProduct(kPure, u"家庭"_s);
        // The quantity goes on the last basket line, the product just added; qFatal stops the
        // whole run, not just the current test.
        if (!e.setQuantity(e.lines().last().row, quantity))
            qFatal("the quantity is refused");
        OrderInput in = inputFor();
        // The prepaid balance shown is read from the table at save time, so it matches whatever
        // earlier orders in the same test left.
        in.prepaidShown = Money::fromDb(st.scalar(u"select 预付款剩余 from 客户资料 where 客户姓名='王五'"_s)).toString();
        const SaveResult r = e.save(in);
        if (!r.status)
            qFatal("the order is refused: %s", qPrintable(r.status.message));
        // Shipping follows the save at once, so each returned number belongs to a shipped order
        // ready for collection.
        if (!ShippingService(st.db()).ship(r.orderNumber, u"张三"_s, false).status)
            qFatal("the order does not ship");
        return r.orderNumber;
    }

    // What the books hold, table by table, apart from the order lines themselves.
    static QStringList books(TempStation& st)
    {
        QStringList out;
        // Each query has a fixed order so two snapshots compare line for line; the bucket-stock
        // query drops zero quantities, so a zero row and a missing row look the same.
        for (const char* sql : {"select 客户编号,产品名称,还剩数量 from 客户水票总表 order by 1,2",
                                "select 商品名称,数量 from 水票库存表 order by 1",
                                "select 客户编号,产品名称,还剩数量 from 客户水卡总表 order by 1,2",
                                "select id,积分,预付款剩余 from 客户资料 order by 1",
                                "select 产品名称,库房名称,数量 from 空桶库存表 where 数量<>0 order by 1,2",
                                "select count(*) from 空桶入库明细表", "select count(*) from 出租桶",
                                "select count(*) from 出租桶明细", "select count(*) from 欠桶", "select count(*) from 欠桶明细表",
                                "select 资金名称,金额 from 费用登记表 order by 1,2",
                                "select 水票号码,消费时间,单据编号 from 水票跟踪 order by 1"}) {
            Sql q(st.db(), QString::fromUtf8(sql));
            const RowSet rows = q.rowSet();
            QStringList values;
            for (int r = 0; r < rows.count(); ++r)
                for (int c = 0; c < rows.columnCount(); ++c)
                    values << rows.value(r, c).toString();
            // Each entry starts with its SQL text, so a failed comparison shows which table
            // differs.
            out << QString::fromUtf8(sql) + u": "_s + values.join(u'|');
        }
        return out;
    }

    Status collect(TempStation& st, const QString& number, CollectCommand command, PayKind kind, const QString& received,
                   qint64 rented = 0, const char* deposit = "0", qint64 lent = 0, const QStringList& tracked = {})
    {
        CollectionService s(st.db());
        const CollectionOpening o = s.open(number, 0, command);
        if (!o.status)
            return o.status;
        s.chooseKind(o.order.key, kind);
        CollectionRow row = s.rows(o.order.key).first();
        // The rented and lent buckets come out of the returned count; with rented 1 and lent 1,
        // returned drops by 2.
        row.returned -= rented + lent;
        row.rented = rented;
        row.lent = lent;
        row.deposit = money(deposit);
        s.setRow(o.order.key, row);
        CollectionInput in;
        in.kind = kind;
        in.warehouse = u"主库房"_s;
        in.worker = u"张三"_s;
        in.received = received;
        in.time = Clock::instance().now();
        // Ticket tracking is switched on only when ticket numbers are passed.
        in.tracking = !tracked.isEmpty();
        in.ticketNumbers = tracked;
        const Status result = s.collect(o.order, in).status;
        // The order is released after the collection whether it succeeded or not; an open that
        // fails returns before this.
        s.release(o.order.key);
        return result;
    }

private slots:
    // Editing a collected order takes back everything the collection booked, through the same
    // moves: with the same content the books stand where they stood before the collection.
    void editingUndoesCollection_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<PayKind>("payKind");
        QTest::addColumn<QString>("received");
        QTest::newRow("现金") << u"现金"_s << PayKind::Cash << u"60"_s;
        QTest::newRow("水票") << u"水票"_s << PayKind::Tickets << u"62.5"_s;
        QTest::newRow("水卡") << u"水卡"_s << PayKind::Card << u"62.5"_s;
        QTest::newRow("签单") << u"签单"_s << PayKind::Signed << u"62.5"_s;
        // A free order takes nothing, so 0 is received.
        QTest::newRow("免费") << u"免费"_s << PayKind::Free << u"0"_s;
    }
    void editingUndoesCollection()
    {
        QFETCH(QString, kind);
        QFETCH(PayKind, payKind);
        QFETCH(QString, received);
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        Session::current().business.ticketRecycling = u"是"_s;
        st.exec(u"update 产品列表 set 空桶名称='空桶',进货价=5 where 产品类型='桶装水'"_s);
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',20)"_s.arg(wang));
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        st.exec(u"insert into 客户水卡总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',20)"_s.arg(wang));
        // T1 is a tracked ticket bought by 王五; only the 水票 row hands it to collect.
        st.exec(u"insert into 水票跟踪 (水票号码,产品名称,购买人编号) values ('T1','纯净水',%1)"_s.arg(wang));
        const QString number = enterAndShip(st, kind, u"5"_s);
        // The snapshot is taken after shipping and before collecting, so the comparison after the
        // edit isolates what the collection booked.
        const QStringList before = books(st);
        // Every kind is collected with the Cash command, one bucket rented for a deposit of 30 and
        // one lent.
        QVERIFY(collect(st, number, CollectCommand::Cash, payKind, received, 1, "30", 1,
                        payKind == PayKind::Tickets ? QStringList{u"T1"_s} : QStringList{}));
        // Without a change here, the final comparison would prove nothing.
        QVERIFY(books(st) != before);

        OrderEditService service(st.db());
        const auto old = service.read(number);
        QVERIFY(old);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(kind);
        // The basket is filled with the old order's own lines, so the edit saves the same content.
        service.fillBasket(e.basketKey(), *old);
        OrderInput in = inputFor();
        const EditResult r = service.save(e, *old, in);
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(books(st), before);
    }

    void aDayOfCollections()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        st.exec(u"update 产品列表 set 空桶名称='空桶',进货价=5 where 产品类型='桶装水'"_s);
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',20)"_s.arg(wang));
        st.exec(u"insert into 客户水卡总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',20)"_s.arg(wang));

        // Every way of paying, one order each; the cash orders twice, one of them with a bucket
        // rented for a deposit, and two more cash orders collected as a batch.
        const QString cash1 = enterAndShip(st, u"现金"_s, u"2"_s);
        const QString cash2 = enterAndShip(st, u"现金"_s, u"1"_s);
        const QString tickets = enterAndShip(st, u"水票"_s, u"3"_s);
        const QString signedCredit = enterAndShip(st, u"签单"_s, u"1"_s);
        const QString card = enterAndShip(st, u"水卡"_s, u"2"_s);
        const QString free = enterAndShip(st, u"免费"_s, u"1"_s);
        const QString prepaid = enterAndShip(st, u"预付款"_s, u"1"_s);
        const QString batch1 = enterAndShip(st, u"现金"_s, u"2"_s);
        const QString batch2 = enterAndShip(st, u"现金"_s, u"4"_s);

        // One unit costs 12.5 here, so two units are due 25.
        QVERIFY(collect(st, cash1, CollectCommand::Cash, PayKind::Cash, u"20"_s));  // 25 due, 20 taken
        QVERIFY(collect(st, cash2, CollectCommand::Cash, PayKind::Cash, u"12.5"_s, 1, "30"));
        QVERIFY(collect(st, tickets, CollectCommand::Tickets, PayKind::Tickets, u"0"_s));
        QVERIFY(collect(st, signedCredit, CollectCommand::Signed, PayKind::Signed, u"0"_s));
        QVERIFY(collect(st, card, CollectCommand::Card, PayKind::Card, u"0"_s));
        QVERIFY(collect(st, free, CollectCommand::Cash, PayKind::Free, u"0"_s));
        QVERIFY(collect(st, prepaid, CollectCommand::PrepaidReceipt, PayKind::PrepaidReceipt, u"0"_s));
        // Collecting a paid order again is refused.
        QCOMPARE(collect(st, cash1, CollectCommand::Cash, PayKind::Cash, u"20"_s).message, u"已经收款完毕，不能再收款了"_s);
        CollectionService s(st.db());
        QList<qint64> ids;
        // After the seven single collections only the two batch orders are still unpaid.
        for (const UnpaidLine& l : s.unpaid({}))
            ids << l.id;
        QCOMPARE(ids.size(), 2);
        QVERIFY(s.collectBatch(ids, std::nullopt, u"主库房"_s).status);
        // The batch orders are paid in full: 2 and 4 units at 12.5 give 25 and 50, so 20 + 12.5 +
        // 25 + 50 = 107.5; cash1 counts only the 20 taken.
        const Money cashTaken = money("20") + money("12.5") + money("25") + money("50");

        // The board shows every line of the day shipped and paid.
        const QDate today = Clock::instance().today();
        Sql lines(st.db(), u"select * from 产品销售开票"_s);
        const QList<QSqlRecord> all = lines.all();
        // Nine orders of one line each, all now shipped and collected.
        QCOMPARE(all.size(), 9);
        for (const QSqlRecord& l : all)
            QCOMPARE(stateName(lineState(lineFacts(l))), u"已交款已发货"_s);
        shell::TodayFigures figures;
        shell::BoardService(st.db()).computeFigures(today, figures);
        QCOMPARE(figures.value(shell::Figure::Cash), cashTaken);

        // The money ledger's income of the day is the cash taken, each order once, and the deposit.
        ledger::Filter income;
        income.kind = u"收入"_s;
        income.from = today;
        income.to = today;
        // All income of the day adds the 30 deposit from cash2 to the cash: 107.5 + 30 = 137.5.
        QCOMPARE(ledger::total(st.db(), income), cashTaken + money("30"));
        income.name = u"送水收款"_s;
        QCOMPARE(ledger::total(st.db(), income), cashTaken);
        // Four delivery receipts, one for each cash order: cash1, cash2 and the two batch orders.
        QCOMPARE(ledger::query(st.db(), income).count(), 4);
    }
};

// Runs each private slot in turn; the _data slot feeds its test one row at a time.
QTEST_MAIN(TestCollectionDay)
#include "tst_collectionday.moc"
