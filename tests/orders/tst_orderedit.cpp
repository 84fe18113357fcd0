#include "shippingfixture.h"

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

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

namespace {

using Content = QList<std::pair<qint64, QString>>;  // product id, quantity

// Every book an order and its collection move, as comparable text (no ids, no times).
QStringList books(TempStation& st)
{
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
    QStringList out;
    for (const auto& [table, columns] : tables) {
        Sql q(st.db(), s("select %1 from %2 order by %1").arg(s(columns), s(table)));
        const RowSet rows = q.rowSet();
        for (int r = 0; r < rows.count(); ++r) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c) {
                const QVariant v = rows.value(r, c);
                values << (v.isNull() ? s("∅") : v.typeId() == QMetaType::Double ? Money::fromDb(v).toString() : v.toString());
            }
            out << s(table) + s(": ") + values.join(u'|');
        }
    }
    return out;
}

OrderInput inputAt(const QString& warehouse)
{
    OrderInput in = inputFor();
    in.warehouse = warehouse;
    return in;
}

void fill(OrderEntry& e, const Content& content)
{
    for (const auto& [product, quantity] : content) {
        e.addProduct(product, s("家庭"));
        QVERIFY(e.setQuantity(e.lines().last().row, quantity));
    }
}

// An order for 王五 entered through order entry; returns its number.
QString enter(TempStation& st, const QString& kind, const QString& warehouse, const Content& content)
{
    OrderEntry e(st.db());
    loadWang(e);
    e.setPaymentKind(kind);
    fill(e, content);
    const SaveResult r = e.save(inputAt(warehouse));
    if (!r.status)
        qWarning() << r.status.message;
    return r.orderNumber;
}

// What collection writes for an order: the lines paid, one bucket back into stock, one rented
// against a deposit and one lent (all of the bucket product 空桶, not the water), the money row,
// tickets or card units taken, a numbered ticket used, and the points.
void collect(TempStation& st, const QString& number, const QString& kind)
{
    const qint64 customer = st.scalar(s("select 客户编号 from 产品销售开票 where 单据编号='%1'").arg(number)).toLongLong();
    const Money total = Money::fromDb(st.scalar(s("select sum(应付货款) from 产品销售开票 where 单据编号='%1'").arg(number)));
    Sql lines(st.db(), s("select id,产品名称,数量 from 产品销售开票 where 单据编号=:bh"), {{s("bh"), number}});
    for (const QSqlRecord& l : lines.all()) {
        const qint64 id = l.value(0).toLongLong();
        const QString product = l.value(1).toString();
        const qint64 q = Money::fromDb(l.value(2)).units() / Money::kScale;
        sqlRun(st.db(), s("update 产品销售开票 set 交款完毕=1,实付货款=:t,欠款=0,回桶名称='空桶',回桶数量=1,租桶数=1,借桶数=1,"
                          "实付票数=case when 收款方式='水票' then 数量 else 实付票数 end,签单数=case when 收款方式='签单' then 数量 else 签单数 end where id=:id"),
               {{s("t"), total}, {s("id"), id}});
        sqlRun(st.db(), s("insert into 空桶入库明细表 (产品名称,数量,库房名称,订水单据编号,销售开票id,入库备注) values ('空桶',1,'主库房',:bh,:id,'单一回单入库')"),
               {{s("bh"), number}, {s("id"), id}});
        sqlRun(st.db(), s("update 空桶库存表 set 数量=数量+1 where 产品名称='空桶' and 库房名称='主库房'"));
        sqlRun(st.db(), s("insert into 出租桶 (产品名称,客户编号,桶数,未还数量,收取押金,单据编号) values ('空桶',:c,1,1,30,:bh)"),
               {{s("c"), customer}, {s("bh"), number}});
        sqlRun(st.db(), s("insert into 欠桶 (产品名称,客户编号,桶数,未还数量,单据编号) values ('空桶',:c,1,1,:bh)"),
               {{s("c"), customer}, {s("bh"), number}});
        sqlRun(st.db(), s("insert into 出租桶明细 (产品名称,客户编号,桶数,收取押金,单据编号) values ('空桶',:c,1,30,:bh)"),
               {{s("c"), customer}, {s("bh"), number}});
        sqlRun(st.db(), s("insert into 欠桶明细表 (产品名称,客户编号,桶数,单据编号) values ('空桶',:c,1,:bh)"),
               {{s("c"), customer}, {s("bh"), number}});
        sqlRun(st.db(), s("insert into 费用登记表 (资金名称,金额,资金类型,单据编号,开票id) values ('租桶押金',30,'收入',:bh,:id)"),
               {{s("bh"), number}, {s("id"), id}});
        if (kind == s("水票")) {
            sqlRun(st.db(), s("update 客户水票总表 set 还剩数量=还剩数量-:q where 客户编号=:c and 产品名称=:p"),
                   {{s("q"), q}, {s("c"), customer}, {s("p"), product}});
            sqlRun(st.db(), s("update 水票库存表 set 数量=数量+:q where 商品名称=:p"), {{s("q"), q}, {s("p"), product}});
        } else if (kind == s("水卡")) {
            sqlRun(st.db(), s("update 客户水卡总表 set 还剩数量=还剩数量-:q where 客户编号=:c and 产品名称=:p"),
                   {{s("q"), q}, {s("c"), customer}, {s("p"), product}});
        }
    }
    if (kind == s("现金"))
        sqlRun(st.db(), s("insert into 费用登记表 (资金名称,金额,资金类型,单据编号) values ('送水收款',:t,'收入',:bh)"),
               {{s("t"), total}, {s("bh"), number}});
    if (kind == s("水票"))
        sqlRun(st.db(), s("update 水票跟踪 set 消费时间='2026-12-12 10:00:00',消费人='王五',消费地址='东区1号',单据编号=:bh where 水票号码='T1'"),
               {{s("bh"), number}});
    sqlRun(st.db(), s("update 客户资料 set 积分=积分+:t where id=:id"), {{s("t"), total}, {s("id"), customer}});
}

// A station as the tests start from: a second warehouse, bucket stock, tickets, card units and
// one numbered ticket, all with stock of both waters.
qint64 seedEditStation(TempStation& st)
{
    const qint64 wang = seedStation(st);
    st.exec(s("insert into 库房名称 (库房名称) values ('主库房'),('副库房')"));
    st.exec(s("insert into 库存总表 (库房名称,产品名称,数量) values ('副库房','纯净水',80),('副库房','矿泉水',40)"));
    st.exec(s("insert into 空桶库存表 (库房名称,产品名称,数量) values ('主库房','空桶',20)"));
    st.exec(s("insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',10),(%1,'王五','矿泉水',10)").arg(wang));
    st.exec(s("insert into 水票库存表 (商品名称,数量) values ('纯净水',100),('矿泉水',100)"));
    st.exec(s("insert into 客户水卡总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',10),(%1,'王五','矿泉水',10)").arg(wang));
    st.exec(s("insert into 水票跟踪 (水票号码,产品名称,购买人编号) values ('T1','纯净水',%1)").arg(wang));
    Session::current().business.ticketRecycling = s("是");
    return wang;
}

}  // namespace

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

        const Content two{{kPure, s("2")}};
        const Content mixed{{kPure, s("2")}, {kMineral, s("1")}};
        for (const char* kind : {"现金", "水票", "签单", "免费", "水卡", "预付款"}) {
            QTest::addRow("same content, %s", kind) << s(kind) << false << s("主库房") << mixed << s(kind) << s("主库房") << Content{};
            if (s(kind) != s("预付款"))
                QTest::addRow("same content, %s collected", kind)
                    << s(kind) << true << s("主库房") << mixed << s(kind) << s("主库房") << Content{};
        }
        QTest::newRow("quantity") << s("现金") << false << s("主库房") << two << s("现金") << s("主库房")
                                  << Content{{kPure, s("5")}};
        QTest::newRow("product") << s("现金") << true << s("主库房") << two << s("现金") << s("主库房")
                                 << Content{{kMineral, s("2")}};
        QTest::newRow("warehouse") << s("现金") << false << s("主库房") << mixed << s("现金") << s("副库房") << mixed;
        QTest::newRow("cash to prepaid") << s("现金") << true << s("主库房") << two << s("预付款") << s("主库房")
                                         << Content{{kMineral, s("3")}};
        QTest::newRow("prepaid to tickets, other warehouse") << s("预付款") << false << s("主库房") << mixed << s("水票")
                                                             << s("副库房") << Content{{kPure, s("1")}};
        QTest::newRow("prepaid 2 to 3") << s("预付款") << false << s("主库房") << two << s("预付款") << s("主库房")
                                        << Content{{kPure, s("3")}};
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
            TempStation y;
            seedEditStation(y);
            QVERIFY(!enter(y, newKind, newWarehouse, newContent.isEmpty() ? oldContent : newContent).isEmpty());
            expected = books(y);
        }

        TempStation x;
        seedEditStation(x);
        const QString number = enter(x, oldKind, oldWarehouse, oldContent);
        QVERIFY(!number.isEmpty());
        if (collected)
            collect(x, number, oldKind);
        OrderEditService service(x.db());
        const auto old = service.read(number);
        QVERIFY(old);
        OrderEntry e(x.db());
        loadWang(e);
        e.setPaymentKind(newKind);
        service.fillBasket(e.basketKey(), *old);
        QCOMPARE(e.lines().size(), old->lines.size());
        if (!newContent.isEmpty()) {
            e.clearBasket();
            fill(e, newContent);
        }
        OrderInput in = inputAt(newWarehouse);
        in.prepaidShown = Money::fromDb(x.scalar(s("select 预付款剩余 from 客户资料"))).toString();
        const EditResult r = service.save(e, *old, in);
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.status.message, s("修改成功"));
        QCOMPARE(books(x), expected);
        // The order keeps its number, date and time.
        QCOMPARE(x.scalar(s("select count(distinct 单据编号) from 产品销售开票")).toInt(), 1);
        QCOMPARE(x.scalar(s("select min(时间) from 产品销售开票")).toString(), s("2026-12-12 09:30:00"));
        // Each line that starts again unpaid says so, after the commit.
        const int unpaid = newKind == s("预付款") ? 0 : int(e.lines().size());
        QCOMPARE(int(r.notices.count(s("由于修改订单，该订单重新变回未发货状态"))), unpaid);
    }

    // The refusals, each with its message, and none of them writes anything.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("sms without worker") << s("sms") << s("发送短信必须选择配送工！！");
        QTest::newRow("empty-bucket sale") << s("bucketSale") << s("空桶销售不能直接修改订单，请先退货退款后删除订单后，重新录入");
        QTest::newRow("signed credit repaid") << s("repaid") << s("该订单已经签单还款，无法修改订单");
        QTest::newRow("signed credit partly repaid") << s("partly")
                                                     << s("该订单的收款方式为签单，但订单数量不等于签单数，说明已经部分还款或者换票了，所以无法修改订单");
        QTest::newRow("no worker") << s("noWorker") << s("请选择配送工！！");
        QTest::newRow("no address") << s("noAddress") << s("请填写客户地址！！");
        QTest::newRow("no warehouse") << s("noWarehouse") << s("请填写库房信息！！");
        QTest::newRow("empty basket") << s("emptyBasket") << s("请输入订水内容！！");
        QTest::newRow("prepaid short") << s("prepaidShort") << s("预付款金额不足！！");
        QTest::newRow("order gone") << s("gone") << s("没有找到该订单，可能已被删除！！");
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        TempStation st;
        seedEditStation(st);
        const QString number = enter(st, setup == s("prepaidShort") ? s("预付款") : s("现金"), s("主库房"), {{kPure, s("2")}});
        if (setup == s("bucketSale"))
            st.exec(s("update 产品销售开票 set 销售类型='空桶销售'"));
        if (setup == s("repaid"))
            st.exec(s("update 产品销售开票 set 收款方式='签单还款',交款完毕=1"));
        if (setup == s("partly"))
            st.exec(s("update 产品销售开票 set 收款方式='签单',交款完毕=1,签单数=1"));
        OrderEditService service(st.db());
        const auto old = service.read(number);
        QVERIFY(old);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(old->paymentKind);
        service.fillBasket(e.basketKey(), *old);
        OrderInput in = inputAt(s("主库房"));
        in.prepaidShown = Money::fromDb(st.scalar(s("select 预付款剩余 from 客户资料"))).toString();
        if (setup == s("sms")) {
            in.smsWorker = true;
            in.worker = s("暂不指定");
        }
        if (setup == s("noWorker"))
            in.worker.clear();
        if (setup == s("noAddress"))
            in.address.clear();
        if (setup == s("noWarehouse"))
            in.warehouse.clear();
        if (setup == s("emptyBasket"))
            e.clearBasket();
        if (setup == s("prepaidShort"))
            e.setQuantity(e.lines().first().row, s("6"));  // 75 against 25 given back and 25 left
        if (setup == s("gone"))
            st.exec(s("delete from 产品销售开票"));
        const QStringList before = books(st);
        const EditResult r = service.save(e, *old, in);
        QCOMPARE(r.status.message, message);
        QCOMPARE(books(st), before);
    }

    // The prepaid balance counts what the old order took: 30 into 50 passes on a balance of 20
    // (ending at 0) and is refused on 15, also when the form showed more than is stored.
    void prepaidBalance_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("passes");
        QTest::newRow("20 left") << s("20") << s("20") << true;
        QTest::newRow("15 left") << s("15") << s("15") << false;
        QTest::newRow("15 left, 20 shown") << s("15") << s("20") << false;
    }
    void prepaidBalance()
    {
        QFETCH(QString, left);
        QFETCH(QString, shown);
        QFETCH(bool, passes);
        TempStation st;
        seedEditStation(st);
        st.exec(s("update 产品列表 set 单价=10"));
        const QString number = enter(st, s("预付款"), s("主库房"), {{kPure, s("3")}});
        QCOMPARE(Money::fromDb(st.scalar(s("select 预付款剩余 from 客户资料"))), money("20"));
        st.exec(s("update 客户资料 set 预付款剩余=%1").arg(left));
        OrderEditService service(st.db());
        const auto old = service.read(number);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("预付款"));
        service.fillBasket(e.basketKey(), *old);
        QVERIFY(e.setQuantity(e.lines().first().row, s("5")));
        OrderInput in = inputAt(s("主库房"));
        in.prepaidShown = shown;
        const EditResult r = service.save(e, *old, in);
        QCOMPARE(bool(r.status), passes);
        if (passes)
            QCOMPARE(Money::fromDb(st.scalar(s("select 预付款剩余 from 客户资料"))), Money());
        else
            QCOMPARE(r.status.message, s("预付款金额不足！！"));
    }

    // Another desk holds the write lock: "修改失败:" with the database's text, and nothing moved.
    void lockedDatabase()
    {
        TempStation st;
        seedEditStation(st);
        const QString number = enter(st, s("现金"), s("主库房"), {{kPure, s("2")}});
        OrderEditService service(st.db());
        const auto old = service.read(number);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        service.fillBasket(e.basketKey(), *old);
        QSqlDatabase other = st.openSecondConnection();
        sqlRun(st.db(), s("PRAGMA busy_timeout=100"));
        const QStringList before = books(st);
        sqlRun(other, s("BEGIN IMMEDIATE"));
        const EditResult r = service.save(e, *old, inputAt(s("主库房")));
        sqlRun(other, s("ROLLBACK"));
        QVERIFY(r.status.message.startsWith(s("修改失败:")));
        QVERIFY(r.status.message.contains(s("locked")));
        QCOMPARE(books(st), before);
    }

    // A shipped order edited starts again as entry starts an order: unshipped where the station
    // ships (its shipping number gone with the old lines), shipped where it does not.
    void editAfterShipping_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shippingStep");
        QTest::addColumn<QString>("state");
        QTest::newRow("cash") << s("现金") << s("需要") << s("未发货并且未交款");
        QTest::newRow("prepaid") << s("预付款") << s("需要") << s("未发货，已收款");
        QTest::newRow("no shipping step") << s("现金") << s("不需要") << s("已发货未交款");
    }
    void editAfterShipping()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shippingStep);
        QFETCH(QString, state);
        TempStation st;
        seedEditStation(st);
        const QString number = enter(st, kind, s("主库房"), {{kPure, s("2")}});
        QVERIFY(ShippingService(st.db()).ship(number, s("张三"), false).status);
        Session::current().business.shippingStep = shippingStep;
        OrderEditService service(st.db());
        const auto old = service.read(number);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(kind);
        service.fillBasket(e.basketKey(), *old);
        OrderInput in = inputAt(s("主库房"));
        in.prepaidShown = s("50");
        QVERIFY(service.save(e, *old, in).status);
        Sql q(st.db(), s("select * from 产品销售开票"));
        const QSqlRecord line = q.all().value(0);
        QCOMPARE(stateName(lineState(lineFacts(line))), state);
        QVERIFY(line.value(s("发货单号")).toString().isEmpty());
    }

    // The window: its own basket (never the order number, never another window's), the old kind
    // and number shown, and a save through its button.
    void form()
    {
        TempStation st;
        seedEditStation(st);
        Session::current().stationFolder = st.folder();
        const QString number = enter(st, s("水票"), s("副库房"), {{kPure, s("2")}, {kMineral, s("1")}});
        OrderEditForm a(st.db(), number);
        OrderEditForm b(st.db(), number);
        QCOMPARE(a.objectName(), s("Tfdingdan_xiugai"));
        QCOMPARE(a.windowTitle(), s("修改订水信息"));
        QVERIFY(a.loaded());
        QVERIFY(a.entry().basketKey() != number);
        QVERIFY(a.entry().basketKey() != b.entry().basketKey());
        QCOMPARE(a.entry().lines().size(), 2);
        QCOMPARE(b.entry().lines().size(), 2);
        QCOMPARE(a.findChild<QLabel*>(s("oldKindLabel"))->text(), s("水票"));
        QCOMPARE(a.findChild<QLabel*>(s("orderNumberLabel"))->text(), number);
        QCOMPARE(a.findChild<QComboBox*>(s("ComboBox2"))->currentText(), s("水票"));
        QCOMPARE(a.findChild<QComboBox*>(s("ComboBox1"))->currentText(), s("张三"));
        QCOMPARE(a.findChild<QComboBox*>(s("ComboBox4"))->currentText(), s("副库房"));
        QCOMPARE(a.entry().customerId(), st.scalar(s("select id from 客户资料")).toLongLong());

        a.entry().setQuantity(a.entry().lines().first().row, s("4"));
        a.findChild<QPushButton*>(s("Button1"))->click();
        QCOMPARE(prompter_->last(), s("修改成功"));
        QCOMPARE(a.result(), int(QDialog::Accepted));
        QCOMPARE(st.scalar(s("select sum(数量) from 产品销售开票")).toInt(), 5);
        // Closing the first window left the second one's basket alone.
        QCOMPARE(b.entry().lines().size(), 2);

        QVERIFY(!OrderEditForm::openFor(st.db(), QString(), nullptr));
        prompter_->clear();
        QVERIFY(!OrderEditForm::openFor(st.db(), s("202001010001"), nullptr));
        QCOMPARE(prompter_->last(), s("没有找到该订单，可能已被删除！！"));
    }

    // "打印(&P)" previews the shipping form's roll note with what the window shows now, unsaved
    // changes included, whatever style and preview the station runs the order forms with.
    void printsTheShippingNote()
    {
        TempStation st;
        seedEditStation(st);
        Session::current().stationFolder = st.folder();
        Session::current().station.singlePrintMethod = s("word2003");
        Session::current().station.printPreview = s("不预览");
        const QString number = enter(st, s("现金"), s("副库房"), {{kPure, s("2")}});
        QTemporaryDir dir;
        print::PdfOutput pdf(dir.path());
        print::OutputGuard guard(&pdf);
        OrderEditForm form(st.db(), number);
        form.findChild<QLineEdit*>(s("Edit14"))->setText(s("放门口"));
        auto* button = form.findChild<QPushButton*>(s("Button8"));
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(pdf.printed().size(), 1);
        const print::PdfOutput::Printed& p = pdf.printed().first();
        QVERIFY(p.preview);
        QCOMPARE(p.job.title, s("发货送水单") + number);
        QVERIFY(p.job.html.contains(s("<title>发货送水单</title>")));
        for (const QString& shown : {number, s("张三"), s("放门口"), s("纯净水"), s("签单：0 桶")})
            QVERIFY2(p.job.html.contains(shown), qPrintable(shown));
    }

    // Closing reports the order's phone and time to the call history once a save was tried,
    // a refused one too; a window closed without trying reports nothing.
    void closingAfterASaveReportsTheCall()
    {
        TempStation st;
        seedEditStation(st);
        Session::current().stationFolder = st.folder();
        const QString number = enter(st, s("现金"), s("副库房"), {{kPure, s("2")}});
        const QString phone = st.scalar(s("select 电话 from 产品销售开票")).toString();
        const QString time = st.scalar(s("select 时间 from 产品销售开票")).toString();
        QSignalSpy spy(&Navigator::instance(), &Navigator::orderEditClosed);
        {
            OrderEditForm untouched(st.db(), number);
            untouched.done(QDialog::Rejected);
        }
        QCOMPARE(spy.count(), 0);
        OrderEditForm form(st.db(), number);
        form.findChild<QComboBox*>(s("ComboBox4"))->setCurrentIndex(-1);
        form.saveEdit();
        QCOMPARE(prompter_->last(), s("请填写库房信息！！"));
        form.done(QDialog::Rejected);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first(), (QList<QVariant>{phone, time}));
    }
};

QTEST_MAIN(TestOrderEdit)
#include "tst_orderedit.moc"
