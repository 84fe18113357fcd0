/*
 * Tests order editing by comparing every book an edit touches with a station where only the new
 * order was ever entered. Helpers seed a station with a second warehouse and with bucket, ticket
 * and card stock. They enter an order through OrderEntry and can collect it through
 * CollectionService, and books() snapshots the listed tables as text. Each edit test follows one
 * path: OrderEditService::read gives the stored order, fillBasket copies its lines into a fresh
 * OrderEntry's basket, the test may change the basket, kind or input, and save writes the edit.
 * Other tests drive OrderEditForm through its widgets, with a RecordingPrompter capturing the
 * messages it shows.
 */
#include "shippingfixture.h"

#include "customers/hostilevalues.h"

#include "orders/collection.h"
#include "orders/orderedit.h"
#include "orders/orderstate.h"
#include "orders/shipping.h"
#include "orders/ordereditform.h"
#include "print/printing.h"
#include "support/recordingprompter.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

namespace {

using Content = QList<std::pair<qint64, QString>>;  // product id, quantity

// Every book an order and its collection move, as comparable text (no ids, no times).
QStringList books(TempStation& st)
{
    // Each pair names a table and the columns compared, which tablesAsText turns into one text
    // list per station. A book that entry, collection or editing writes but that is not listed
    // here goes unchecked by every comparison in this file.
    static const QList<std::pair<const char*, const char*>> tables = {
        {"库存总表", "库房名称,产品名称,数量"},
        {"空桶库存表", "库房名称,产品名称,数量"},
        {"空桶入库明细表", "产品名称,数量,库房名称,订水单据编号"},
        {"欠桶", "产品名称,客户编号,桶数,未还数量"},
        {"欠桶明细表", "产品名称,客户编号,桶数"},
        {"出租桶", "产品名称,客户编号,桶数,未还数量,收取押金"},
        {"出租桶明细", "产品名称,客户编号,桶数,收取押金"},
        {"费用登记表", "资金名称,金额,单据编号"},
        {"客户水票总表", "客户编号,产品名称,还剩数量"},
        {"水票库存表", "商品名称,数量"},
        {"客户水卡总表", "客户编号,产品名称,还剩数量"},
        {"水票跟踪", "水票号码,消费时间,消费人,消费地址,单据编号"},
        {"客户资料", "id,订水总数量,订水总金额,订水总次数,预付款剩余,积分,联系地址"},
        {"产品销售开票", "产品名称,数量,销售单价,应付货款,欠款,收款方式,交款完毕,发货完毕,已发数量,库房名称,客户编号,提成,回单登记,配送工,单据编号"},
    };
    return tablesAsText(st.db(), tables);
}

// Only the warehouse differs from the fixture's default input. The old and new order of a round
// trip therefore share worker, address and every other field.
OrderInput inputAt(const QString& warehouse)
{
    OrderInput in = inputFor();
    in.warehouse = warehouse;
    return in;
}

// Each product is added as customer type 家庭 and its quantity is set on the last line, which relies
// on addProduct appending. A failing QVERIFY returns from this helper only; the caller carries on
// and fails on its own later checks.
void fill(OrderEntry& e, const Content& content)
{
    for (const auto& [product, quantity] : content) {
        e.addProduct(product, u"家庭"_s);
        QVERIFY(e.setQuantity(e.lines().last().row, quantity));
    }
}

// An order for 王五 entered through order entry; returns its number.
QString enter(TempStation& st, const QString& kind, const QString& warehouse, const Content& content)
{
    OrderEntry e(st.db());
    loadWang(e);
    // The kind is set after loading because loading picks a default kind from the customer's facts
    // and would replace one set before it.
    e.setPaymentKind(kind);
    fill(e, content);
    const SaveResult r = e.save(inputAt(warehouse));
    // A failed save only warns; callers treat an empty number as the failure.
    if (!r.status)
        qWarning() << r.status.message;
    return r.orderNumber;
}

// The order collected through collection: the lines paid, one bucket of each line back into
// stock, one rented against a deposit of 30 and the rest lent (all of the bucket product 空桶,
// not the water), the money row, tickets or card units taken, a numbered ticket used, the points.
void collect(TempStation& st, const QString& number, const QString& kind)
{
    CollectionService s(st.db());
    // The command and the pay kind are mapped separately. 免费 and 预付款 open with the cash command,
    // while the pay kind below gives 免费 its own value.
    const CollectCommand command = kind == u"水票"_s ? CollectCommand::Tickets
                                   : kind == u"签单"_s ? CollectCommand::Signed
                                   : kind == u"水卡"_s ? CollectCommand::Card
                                                       : CollectCommand::Cash;
    const CollectionOpening o = s.open(number, 0, command);
    QVERIFY2(o.status, qPrintable(o.status.message));
    // Rows arrive by value, so each change reaches the service only through setRow.
    for (CollectionRow r : s.rows(o.order.key)) {
        // Whole units, with any fraction cut. A line of 2 gives one returned, one rented with a
        // deposit of 30 and none lent. A line of 1 gives one returned and nothing rented or lent,
        // with no deposit.
        const qint64 q = r.quantity.units() / Money::kScale;
        r.bucketName = u"空桶"_s;
        r.returned = 1;
        r.rented = q > 1 ? 1 : 0;
        r.lent = q - r.returned - r.rented;
        r.deposit = r.rented ? Money::fromYuan(30) : Money();
        s.setRow(o.order.key, r);
    }
    CollectionInput in;
    in.kind = kind == u"水票"_s ? PayKind::Tickets
              : kind == u"签单"_s ? PayKind::Signed
              : kind == u"水卡"_s ? PayKind::Card
              : kind == u"免费"_s ? PayKind::Free
                                  : PayKind::Cash;
    in.warehouse = u"主库房"_s;
    in.worker = u"张三"_s;
    // Only cash receives the full due amount; every other kind receives 0.
    in.received = kind == u"现金"_s ? o.order.due.toString() : u"0"_s;
    in.time = QDateTime(QDate(2026, 12, 12), QTime(10, 0));
    // T1 is the numbered ticket that seedEditStation registers to the customer, so tracking has a
    // ticket to mark as used.
    if (kind == u"水票"_s) {
        in.tracking = true;
        in.ticketNumbers = {u"T1"_s};
    }
    const CollectionResult r = s.collect(o.order, in);
    QVERIFY2(r.status, qPrintable(r.status.message));
}

// A station as the tests start from: a second warehouse, bucket stock, tickets, card units and
// one numbered ticket, all with stock of both waters.
qint64 seedEditStation(TempStation& st)
{
    // seedStation returns the customer's id, which the ticket, card and tracking rows below are
    // keyed on.
    const qint64 wang = seedStation(st);
    st.exec(u"insert into 库房名称 (库房名称) values ('主库房'),('副库房')"_s);
    st.exec(u"insert into 库存总表 (库房名称,产品名称,数量) values ('副库房','纯净水',80),('副库房','矿泉水',40)"_s);
    st.exec(u"insert into 空桶库存表 (库房名称,产品名称,数量) values ('主库房','空桶',20)"_s);
    st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',10),(%1,'王五','矿泉水',10)"_s.arg(wang));
    st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100),('矿泉水',100)"_s);
    st.exec(u"insert into 客户水卡总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',10),(%1,'王五','矿泉水',10)"_s.arg(wang));
    st.exec(u"insert into 水票跟踪 (水票号码,产品名称,购买人编号) values ('T1','纯净水',%1)"_s.arg(wang));
    // Session::current() is process-wide and this class's init does not reset it, so the setting
    // stays for the rest of the run.
    Session::current().business.ticketRecycling = u"是"_s;
    return wang;
}

}  // namespace

// Every test builds its own TempStation, and the prompter is rebuilt around each test.
// prompter_->last() therefore sees that test's messages alone.
class TestOrderEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordingPrompter> prompter_;

private slots:
    void init() { prompter_ = std::make_unique<RecordingPrompter>(); }
    void cleanup() { prompter_.reset(); }

    // An edit is the old order taken back and the new one entered: after it every book stands
    // exactly where it would if only the new order had ever been entered. With the same content
    // nothing moves at all, whatever collection had booked for the old order.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("oldKind");
        QTest::addColumn<bool>("collected");
        QTest::addColumn<QString>("oldWarehouse");
        QTest::addColumn<Content>("oldContent");
        QTest::addColumn<QString>("newKind");
        QTest::addColumn<QString>("newWarehouse");
        QTest::addColumn<Content>("newContent");  // empty: the basket as the old order filled it

        // two has one line of 2. mixed has two lines: 2 of one water and 1 of the other.
        const Content two{{kPure, u"2"_s}};
        const Content mixed{{kPure, u"2"_s}, {kMineral, u"1"_s}};
        // Every kind gets an uncollected same-content row, and every kind but 预付款 also gets a
        // collected one. The named rows after the loop change one thing at a time: quantity,
        // product, warehouse, then kind.
        for (const char* kind : {"现金", "水票", "签单", "免费", "水卡", "预付款"}) {
            QTest::addRow("same content, %s", kind) << QString::fromUtf8(kind) << false << u"主库房"_s << mixed << QString::fromUtf8(kind) << u"主库房"_s << Content{};
            if (QString::fromUtf8(kind) != u"预付款"_s)
                QTest::addRow("same content, %s collected", kind)
                    << QString::fromUtf8(kind) << true << u"主库房"_s << mixed << QString::fromUtf8(kind) << u"主库房"_s << Content{};
        }
        QTest::newRow("quantity") << u"现金"_s << false << u"主库房"_s << two << u"现金"_s << u"主库房"_s
                                  << Content{{kPure, u"5"_s}};
        QTest::newRow("product") << u"现金"_s << true << u"主库房"_s << two << u"现金"_s << u"主库房"_s
                                 << Content{{kMineral, u"2"_s}};
        QTest::newRow("warehouse") << u"现金"_s << false << u"主库房"_s << mixed << u"现金"_s << u"副库房"_s << mixed;
        QTest::newRow("cash to prepaid") << u"现金"_s << true << u"主库房"_s << two << u"预付款"_s << u"主库房"_s
                                         << Content{{kMineral, u"3"_s}};
        QTest::newRow("prepaid to tickets, other warehouse") << u"预付款"_s << false << u"主库房"_s << mixed << u"水票"_s
                                                             << u"副库房"_s << Content{{kPure, u"1"_s}};
        QTest::newRow("prepaid 2 to 3") << u"预付款"_s << false << u"主库房"_s << two << u"预付款"_s << u"主库房"_s
                                        << Content{{kPure, u"3"_s}};
    }
    void roundTrip()
    {
        QFETCH(QString, oldKind);
        QFETCH(bool, collected);
        QFETCH(QString, oldWarehouse);
        QFETCH(Content, oldContent);
        QFETCH(QString, newKind);
        QFETCH(QString, newWarehouse);
        QFETCH(Content, newContent);

        // Only the new order, entered directly.
        QStringList expected;
        {
            // A second station seeded the same way yields the books that the edit must reproduce.
            TempStation y;
            seedEditStation(y);
            // An empty newContent means the edit keeps the old basket, so the expected station
            // enters the old content under the new kind and warehouse.
            QVERIFY(!enter(y, newKind, newWarehouse, newContent.isEmpty() ? oldContent : newContent).isEmpty());
            expected = books(y);
        }

        TempStation x;
        seedEditStation(x);
        const QString number = enter(x, oldKind, oldWarehouse, oldContent);
        QVERIFY(!number.isEmpty());
        // Collection books money, buckets and tickets against the old order before the edit, so
        // the edit has to take those back as well.
        if (collected)
            collect(x, number, oldKind);
        OrderEditService service(x.db());
        const auto old = service.read(number);
        QVERIFY(old);
        OrderEntry e(x.db());
        loadWang(e);
        e.setPaymentKind(newKind);
        // fillBasket writes the old lines into this entry's own basket under its basketKey, so the
        // line count must match the order that was read.
        service.fillBasket(e.basketKey(), *old);
        QCOMPARE(e.lines().size(), old->lines.size());
        if (!newContent.isEmpty()) {
            // The copied lines are cleared first; otherwise the new content would be added to
            // them.
            e.clearBasket();
            fill(e, newContent);
        }
        OrderInput in = inputAt(newWarehouse);
        // The shown balance is the stored one, so only the balance itself can decide the prepaid
        // check.
        in.prepaidShown = Money::fromDb(x.scalar(u"select 预付款剩余 from 客户资料"_s)).toString();
        const EditResult r = service.save(e, *old, in);
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.status.message, u"修改成功"_s);
        QCOMPARE(books(x), expected);
        // The order keeps its number, date and time.
        QCOMPARE(x.scalar(u"select count(distinct 单据编号) from 产品销售开票"_s).toInt(), 1);
        QCOMPARE(x.scalar(u"select min(时间) from 产品销售开票"_s).toString(), u"2026-12-12 09:30:00"_s);
        // Each line that starts again unpaid says so, after the commit.
        const int unpaid = newKind == u"预付款"_s ? 0 : int(e.lines().size());
        QCOMPARE(int(r.notices.count(u"由于修改订单，该订单重新变回未发货状态"_s)), unpaid);
    }

    // The refusals, each with its message, and none of them writes anything.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("sms without worker") << u"sms"_s << u"发送短信必须选择配送工！！"_s;
        QTest::newRow("empty-bucket sale") << u"bucketSale"_s << u"空桶销售不能直接修改订单，请先退货退款后删除订单后，重新录入"_s;
        QTest::newRow("signed credit repaid") << u"repaid"_s << u"该订单已经签单还款，无法修改订单"_s;
        QTest::newRow("signed credit partly repaid") << u"partly"_s
                                                     << u"该订单的收款方式为签单，但订单数量不等于签单数，说明已经部分还款或者换票了，所以无法修改订单"_s;
        QTest::newRow("no worker") << u"noWorker"_s << u"请选择配送工！！"_s;
        QTest::newRow("no address") << u"noAddress"_s << u"请填写客户地址！！"_s;
        QTest::newRow("no warehouse") << u"noWarehouse"_s << u"请填写库房信息！！"_s;
        QTest::newRow("empty basket") << u"emptyBasket"_s << u"请输入订水内容！！"_s;
        QTest::newRow("prepaid short") << u"prepaidShort"_s << u"预付款金额不足！！"_s;
        QTest::newRow("order gone") << u"gone"_s << u"没有找到该订单，可能已被删除！！"_s;
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        TempStation st;
        seedEditStation(st);
        // Only the prepaid-short setup enters a prepaid order; every other refusal starts from a
        // cash order of 2.
        const QString number = enter(st, setup == u"prepaidShort"_s ? u"预付款"_s : u"现金"_s, u"主库房"_s, {{kPure, u"2"_s}});
        // These setups change the stored line directly after entry, so read() sees a sale kind or
        // a signed state that entry itself never writes.
        if (setup == u"bucketSale"_s)
            st.exec(u"update 产品销售开票 set 销售类型='空桶销售'"_s);
        if (setup == u"repaid"_s)
            st.exec(u"update 产品销售开票 set 收款方式='签单还款',交款完毕=1"_s);
        if (setup == u"partly"_s)
            st.exec(u"update 产品销售开票 set 收款方式='签单',交款完毕=1,签单数=1"_s);
        OrderEditService service(st.db());
        const auto old = service.read(number);
        QVERIFY(old);
        OrderEntry e(st.db());
        loadWang(e);
        // The entry keeps the kind the order was read with, so only the setup under test differs
        // from a valid edit.
        e.setPaymentKind(old->paymentKind);
        service.fillBasket(e.basketKey(), *old);
        OrderInput in = inputAt(u"主库房"_s);
        in.prepaidShown = Money::fromDb(st.scalar(u"select 预付款剩余 from 客户资料"_s)).toString();
        if (setup == u"sms"_s) {
            in.smsWorker = true;
            in.worker = u"暂不指定"_s;
        }
        if (setup == u"noWorker"_s)
            in.worker.clear();
        if (setup == u"noAddress"_s)
            in.address.clear();
        if (setup == u"noWarehouse"_s)
            in.warehouse.clear();
        if (setup == u"emptyBasket"_s)
            e.clearBasket();
        if (setup == u"prepaidShort"_s)
            e.setQuantity(e.lines().first().row, u"6"_s);  // 75 against 25 given back and 25 left
        // Deleting after read leaves old describing an order that is no longer stored.
        if (setup == u"gone"_s)
            st.exec(u"delete from 产品销售开票"_s);
        // The snapshot is taken after every setup, so an equal snapshot afterwards shows the
        // refused save wrote nothing.
        const QStringList before = books(st);
        const EditResult r = service.save(e, *old, in);
        QCOMPARE(r.status.message, message);
        QCOMPARE(books(st), before);
    }

    // Editing holds to the customer's rules as the order save does: each hostile value is stored
    // (on the customer and the order's lines) or refused with the same message, nothing moved.
    void hostileCustomerValues_data() { wd::test::addHostileRows(); }
    // Each row gives a customer column, a hostile value, what should be stored and a message. An
    // empty message means the save must pass and store the value.
    void hostileCustomerValues()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        TempStation st;
        const qint64 wang = seedEditStation(st);
        const QString number = enter(st, u"现金"_s, u"主库房"_s, {{kPure, u"2"_s}});
        OrderEditService service(st.db());
        const auto old = service.read(number);
        QVERIFY(old);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        service.fillBasket(e.basketKey(), *old);
        OrderInput in = inputAt(u"主库房"_s);
        setCustomerColumn(in, column, value);
        const QString read = u"select %1 from 客户资料 where id=%2"_s.arg(column).arg(wang);
        const QString before = st.scalar(read).toString();
        const QStringList booksBefore = books(st);
        const EditResult r = service.save(e, *old, in);
        if (!message.isEmpty()) {
            QCOMPARE(r.status.message, message);
            QCOMPARE(books(st), booksBefore);
            QCOMPARE(st.scalar(read).toString(), before);
            return;
        }
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(st.scalar(read).toString(), stored);
        // The order line's address follows the stored customer address only when the address
        // column is under test; otherwise it is the input's address.
        QCOMPARE(st.scalar(u"select 地址 from 产品销售开票"_s).toString(), column == u"联系地址"_s ? stored : in.address);
    }

    // The prepaid balance counts what the old order took: 30 into 50 passes on a balance of 20
    // (ending at 0) and is refused on 15, also when the form showed more than is stored.
    void prepaidBalance_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("passes");
        QTest::newRow("20 left") << u"20"_s << u"20"_s << true;
        QTest::newRow("15 left") << u"15"_s << u"15"_s << false;
        QTest::newRow("15 left, 20 shown") << u"15"_s << u"20"_s << false;
    }
    void prepaidBalance()
    {
        QFETCH(QString, left);
        QFETCH(QString, shown);
        QFETCH(bool, passes);
        TempStation st;
        seedEditStation(st);
        // At 10 each, 3 cost 30, leaving the balance at 50 - 30 = 20, as checked next.
        st.exec(u"update 产品列表 set 单价=10"_s);
        const QString number = enter(st, u"预付款"_s, u"主库房"_s, {{kPure, u"3"_s}});
        QCOMPARE(Money::fromDb(st.scalar(u"select 预付款剩余 from 客户资料"_s)), money("20"));
        // The stored balance is overwritten after entry, so the check below works with left plus
        // what the old order took.
        st.exec(u"update 客户资料 set 预付款剩余=%1"_s.arg(left));
        OrderEditService service(st.db());
        const auto old = service.read(number);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"预付款"_s);
        service.fillBasket(e.basketKey(), *old);
        // Edited to 5, the order costs 50. With 20 left, 20 + 30 given back = 50 pays and ends at
        // 0. With 15 left, 45 falls short, and a shown 20 cannot help because the stored 15
        // decides.
        QVERIFY(e.setQuantity(e.lines().first().row, u"5"_s));
        OrderInput in = inputAt(u"主库房"_s);
        in.prepaidShown = shown;
        const EditResult r = service.save(e, *old, in);
        QCOMPARE(bool(r.status), passes);
        if (passes)
            QCOMPARE(Money::fromDb(st.scalar(u"select 预付款剩余 from 客户资料"_s)), Money());
        else
            QCOMPARE(r.status.message, u"预付款金额不足！！"_s);
    }

    // Another desk holds the write lock: "修改失败:" with the database's text, and nothing moved.
    void lockedDatabase()
    {
        TempStation st;
        seedEditStation(st);
        const QString number = enter(st, u"现金"_s, u"主库房"_s, {{kPure, u"2"_s}});
        OrderEditService service(st.db());
        const auto old = service.read(number);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        service.fillBasket(e.basketKey(), *old);
        // A second connection on the same station takes the write lock. A short lock wait makes
        // the save give up instead of blocking the test.
        QSqlDatabase other = st.openSecondConnection();
        TempStation::setLockWait(st.db(), 100);
        const QStringList before = books(st);
        TempStation::holdWriteLock(other);
        const EditResult r = service.save(e, *old, inputAt(u"主库房"_s));
        // The lock is released only after the save returns, so the snapshot below reads freely.
        sqlRun(other, u"ROLLBACK"_s);
        QVERIFY(r.status.message.startsWith(u"修改失败:"_s));
        QVERIFY2(r.status.message.contains(TempStation::lockedWord()), qPrintable(r.status.message));
        QCOMPARE(books(st), before);
    }

    // A shipped order edited starts again as entry starts an order: unshipped where the station
    // ships (its shipping number gone with the old lines), shipped where it does not.
    void editAfterShipping_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shippingStep");
        QTest::addColumn<QString>("state");
        QTest::newRow("cash") << u"现金"_s << u"需要"_s << u"未发货并且未交款"_s;
        QTest::newRow("prepaid") << u"预付款"_s << u"需要"_s << u"未发货，已收款"_s;
        QTest::newRow("no shipping step") << u"现金"_s << u"不需要"_s << u"已发货未交款"_s;
    }
    void editAfterShipping()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shippingStep);
        QFETCH(QString, state);
        TempStation st;
        seedEditStation(st);
        const QString number = enter(st, kind, u"主库房"_s, {{kPure, u"2"_s}});
        // The order ships under the station's default step, and the step changes only afterwards.
        // The edit, not the entry, therefore decides the new line's state.
        QVERIFY(ShippingService(st.db()).ship(number, u"张三"_s, false).status);
        Session::current().business.shippingStep = shippingStep;
        OrderEditService service(st.db());
        const auto old = service.read(number);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(kind);
        service.fillBasket(e.basketKey(), *old);
        OrderInput in = inputAt(u"主库房"_s);
        // A shown balance of 50 covers the prepaid row.
        in.prepaidShown = u"50"_s;
        QVERIFY(service.save(e, *old, in).status);
        Sql q(st.db(), u"select * from 产品销售开票"_s);
        const QSqlRecord line = q.all().value(0);
        // The state is derived from the stored line through lineFacts and lineState, then named
        // for comparison with the row.
        QCOMPARE(stateName(lineState(lineFacts(line))), state);
        QVERIFY(line.value(u"发货单号"_s).toString().isEmpty());
    }

    // The window: its own basket (never the order number, never another window's), the old kind
    // and number shown, and a save through its button.
    void form()
    {
        TempStation st;
        seedEditStation(st);
        // The form reads the station folder from the session.
        Session::current().stationFolder = st.folder();
        const QString number = enter(st, u"水票"_s, u"副库房"_s, {{kPure, u"2"_s}, {kMineral, u"1"_s}});
        // Two windows on one order check that each gets a basket of its own.
        OrderEditForm a(st.db(), number);
        OrderEditForm b(st.db(), number);
        QCOMPARE(a.objectName(), u"Tfdingdan_xiugai"_s);
        QCOMPARE(a.windowTitle(), u"修改订水信息"_s);
        QVERIFY(a.loaded());
        QVERIFY(a.entry().basketKey() != number);
        QVERIFY(a.entry().basketKey() != b.entry().basketKey());
        QCOMPARE(a.entry().lines().size(), 2);
        QCOMPARE(b.entry().lines().size(), 2);
        QCOMPARE(a.findChild<QLabel*>(u"oldKindLabel"_s)->text(), u"水票"_s);
        QCOMPARE(a.findChild<QLabel*>(u"orderNumberLabel"_s)->text(), number);
        // ComboBox2 holds the kind, ComboBox1 the worker and ComboBox4 the warehouse, each filled
        // from the order that was read.
        QCOMPARE(a.findChild<QComboBox*>(u"ComboBox2"_s)->currentText(), u"水票"_s);
        QCOMPARE(a.findChild<QComboBox*>(u"ComboBox1"_s)->currentText(), u"张三"_s);
        QCOMPARE(a.findChild<QComboBox*>(u"ComboBox4"_s)->currentText(), u"副库房"_s);
        QCOMPARE(a.entry().customerId(), st.scalar(u"select id from 客户资料"_s).toLongLong());

        // The first line goes from 2 to 4 while the second stays at 1, so the saved quantities sum
        // to 5.
        a.entry().setQuantity(a.entry().lines().first().row, u"4"_s);
        a.findChild<QPushButton*>(u"Button1"_s)->click();
        QCOMPARE(prompter_->last(), u"修改成功"_s);
        QCOMPARE(a.result(), int(QDialog::Accepted));
        QCOMPARE(st.scalar(u"select sum(数量) from 产品销售开票"_s).toInt(), 5);
        // Closing the first window left the second one's basket alone.
        QCOMPARE(b.entry().lines().size(), 2);

        // openFor refuses an empty number and an unknown one with distinct prompts. The prompter
        // is cleared between them so last() reads the second.
        QVERIFY(!OrderEditForm::openFor(st.db(), QString(), nullptr));
        QCOMPARE(prompter_->last(), u"请先选择订水单据！！"_s);
        prompter_->clear();
        QVERIFY(!OrderEditForm::openFor(st.db(), u"202001010001"_s, nullptr));
        QCOMPARE(prompter_->last(), u"没有找到该订单，可能已被删除！！"_s);
    }

    // "打印(&P)" previews the shipping form's roll note with what the window shows now, unsaved
    // changes included, whatever style and preview the station runs the order forms with.
    void printsTheShippingNote()
    {
        TempStation st;
        seedEditStation(st);
        Session::current().stationFolder = st.folder();
        Session::current().station.singlePrintMethod = u"word2003"_s;
        Session::current().station.printPreview = u"不预览"_s;
        const QString number = enter(st, u"现金"_s, u"副库房"_s, {{kPure, u"2"_s}});
        QTemporaryDir dir;
        // PdfOutput records print jobs in the temporary folder, and the guard routes printing to
        // it for this scope.
        print::PdfOutput pdf(dir.path());
        print::OutputGuard guard(&pdf);
        OrderEditForm form(st.db(), number);
        // The note is typed but never saved, so finding it in the html shows that printing reads
        // the window.
        form.findChild<QLineEdit*>(u"Edit14"_s)->setText(u"放门口"_s);
        auto* button = form.findChild<QPushButton*>(u"Button8"_s);
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(pdf.printed().size(), 1);
        const print::PdfOutput::Printed& p = pdf.printed().first();
        // The job is a preview even though the station is set to no preview.
        QVERIFY(p.preview);
        QCOMPARE(p.job.title, u"发货送水单"_s + number);
        QVERIFY(p.job.html.contains(u"<title>发货送水单</title>"_s));
        // Each text is checked on its own, so a failure names the one that is missing.
        for (const QString& shown : {number, u"张三"_s, u"放门口"_s, u"纯净水"_s, u"签单：0 桶"_s})
            QVERIFY2(p.job.html.contains(shown), qPrintable(shown));
    }

    // Closing reports the order's phone and time to the call history once a save was tried,
    // a refused one too; a window closed without trying reports nothing.
    void closingAfterASaveReportsTheCall()
    {
        TempStation st;
        seedEditStation(st);
        Session::current().stationFolder = st.folder();
        const QString number = enter(st, u"现金"_s, u"副库房"_s, {{kPure, u"2"_s}});
        const QString phone = st.scalar(u"select 电话 from 产品销售开票"_s).toString();
        const QString time = st.scalar(u"select 时间 from 产品销售开票"_s).toString();
        // orderEditClosed is a signal of the process-wide Navigator, and the spy counts how often
        // it is emitted.
        QSignalSpy spy(&Navigator::instance(), &Navigator::orderEditClosed);
        {
            OrderEditForm untouched(st.db(), number);
            untouched.done(QDialog::Rejected);
        }
        QCOMPARE(spy.count(), 0);
        OrderEditForm form(st.db(), number);
        // Clearing the warehouse makes the save refuse, and a refused save still counts as tried
        // for the close report.
        form.findChild<QComboBox*>(u"ComboBox4"_s)->setCurrentIndex(-1);
        form.saveEdit();
        QCOMPARE(prompter_->last(), u"请填写库房信息！！"_s);
        form.done(QDialog::Rejected);
        QCOMPARE(spy.count(), 1);
        // The reported values are the order line's phone and time as stored, read before any
        // window opened.
        QCOMPARE(spy.first(), (QList<QVariant>{phone, time}));
    }
};

// QTEST_MAIN builds the application object that the form tests need for their widgets.
QTEST_MAIN(TestOrderEdit)
#include "tst_orderedit.moc"
