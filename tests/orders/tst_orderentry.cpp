#include "books/stock.h"
#include "customers/hostilevalues.h"
#include "orderfixture.h"
#include "orders/orderentry.h"
#include "ui/baskets.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <latch>
#include <memory>

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

namespace {

// One line of the saved order as a record (the only order unless number is given).
QSqlRecord savedLine(TempStation& st, const QString& product = s("纯净水"))
{
    Sql q(st.db(), s("select * from 产品销售开票 where 产品名称=:p order by id desc"), {{s("p"), product}});
    const auto rows = q.all();
    return rows.value(0);
}

QString basketSpec(OrderEntry& e)
{
    QStringList parts;
    for (const BasketLine& l : e.lines())
        parts << l.product + u':' + l.quantity.toString() + u'@' + l.unitPrice.toString() + u'=' + l.amount.toString()
                     + u'/' + l.amountDue.toString() + u'/' + l.commission;
    return parts.join(u' ');
}

// Fills the basket from "纯净水:3,矿泉水:1".
void fill(OrderEntry& e, const QString& basket, const QString& type = s("家庭"))
{
    if (basket.isEmpty())
        return;
    for (const QString& part : basket.split(u',')) {
        const QString name = part.section(u':', 0, 0);
        const QString qty = part.section(u':', 1, 1);
        const qint64 id = name == s("纯净水") ? kPure : name == s("矿泉水") ? kMineral : kBucket;
        QVERIFY(e.addProduct(id, type).added);
        QVERIFY(e.setQuantity(e.lines().last().row, qty).ok);
    }
}

int count(TempStation& st, const char* table)
{
    return st.scalar(s("select count(*) from %1").arg(s(table))).toInt();
}

}  // namespace

class TestOrderEntry : public QObject {
    Q_OBJECT
private slots:
    void init() { resetSession(); }

    // ------------------------------------------------------------ lookups and loading

    void lookupsFindOneSeveralOrNone()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码) values ('王五妹','13912340000','西区9号','A0012')"));
        OrderEntry e(st.db());

        auto l = e.lookup(LookupField::Phone, s("12345678"));
        QCOMPARE(l.outcome, Lookup::Found);
        QCOMPARE(l.customer.value(s("id")).toLongLong(), wang);

        l = e.lookup(LookupField::Phone, s("139123"));
        QCOMPARE(l.outcome, Lookup::Several);
        QCOMPARE(l.message, s("找到的客户数量不唯一！！"));
        l = e.lookup(LookupField::Name, s("王五"));
        QCOMPARE(l.outcome, Lookup::Several);
        QCOMPARE(l.message, s("对不起，您设置的搜索条件太简单，找到的客户数量不唯一，无法进行准确的客户定位！！"));

        l = e.lookup(LookupField::Phone, s("777"));
        QCOMPARE(l.outcome, Lookup::NotFound);
        QCOMPARE(l.message, s("没有找到该电话号码，自动识别为新客户，如果您认为是老客户，请重新选择"));
        QCOMPARE(e.lookup(LookupField::Name, s("钱七")).message,
                 s("没有找到该客户姓名，自动识别为新客户，如果您认为是老客户，请重新选择"));
        QCOMPARE(e.lookup(LookupField::Code, s("Z9")).message,
                 s("没有找到该手工编码，自动识别为新客户，如果您认为是老客户，请重新选择"));
        QCOMPARE(e.lookup(LookupField::Address, s("北区")).message,
                 s("没有找到该地址对应的老客户，自动识别为新客户，如果您认为是老客户，请重新选择"));
        QCOMPARE(e.lookup(LookupField::Code, s("  ")).outcome, Lookup::EmptySearch);

        // Wildcards typed by the clerk are plain characters.
        QCOMPARE(e.lookup(LookupField::Phone, s("%")).outcome, Lookup::NotFound);
        QCOMPARE(e.lookup(LookupField::Address, s("东区_号")).outcome, Lookup::NotFound);
        st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码) values ('孙八','100','南区_3%','B_1%x')"));
        st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码) values ('孙九','101','南区a3b','Bz1yx')"));
        l = e.lookup(LookupField::Code, s("_1%"));
        QCOMPARE(l.outcome, Lookup::Found);
        QCOMPARE(l.customer.value(s("客户姓名")).toString(), s("孙八"));
        QCOMPARE(e.lookup(LookupField::Address, s("区_3%")).customer.value(s("客户姓名")).toString(), s("孙八"));

        // Choosing a name from the list: exact; empty is refused; unknown changes nothing.
        l = e.lookupExactName(s("王五"));
        QCOMPARE(l.outcome, Lookup::Found);
        QCOMPARE(l.customer.value(s("id")).toLongLong(), wang);
        QCOMPARE(e.lookupExactName(s("")).message,
                 s("不能选择空客户姓名，自动识别为新客户，如果您认为是老客户，请重新选择"));
        QCOMPARE(e.lookupExactName(s("王")).outcome, Lookup::Unchanged);
    }

    void loadingGathersTheCustomersFacts()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        const QString id = QString::number(wang);
        st.exec(s("insert into 多个地址 (客户编号,客户地址) values (%1,'公司3楼')").arg(id));
        st.exec(s("insert into 欠桶 (客户编号,未还数量) values (%1,2),(%1,1)").arg(id));
        st.exec(s("insert into 饮水机租借表 (客户编号,数量,租金) values (%1,1,0)").arg(id));
        st.exec(s("insert into 出租桶 (客户编号,收取押金) values (%1,30),(%1,20.5)").arg(id));
        st.exec(s("insert into 产品销售开票 (单据编号,客户编号,产品名称,产品类型,收款方式,签单数) values "
                  "('202611010001',%1,'矿泉水','桶装水','签单',2),('202611020001',%1,'空桶','空桶','现金',0)").arg(id));
        OrderEntry e(st.db());
        CustomerFacts f = loadWang(e);
        QCOMPARE(f.id, wang);
        QCOMPARE(e.customerId(), wang);
        QCOMPARE(e.customerRate(), money("0.8"));
        QCOMPARE(f.addresses, QStringList({s("东区1号"), s("公司3楼")}));
        QCOMPARE(*f.workers, QStringList({s("暂不指定"), s("张三"), s("李四")}));
        QCOMPARE(f.owedBuckets, 3);
        QCOMPARE(f.dispensers, s("借用"));
        QCOMPARE(f.signedCount, money("2"));
        QCOMPARE(f.deposits, money("50.5"));
        QCOMPARE(f.lastProduct, s("矿泉水"));  // the empty-bucket line is not an order of water
        QCOMPARE(f.lastOrderNumber, s("202611010001"));
        QCOMPARE(f.lastOrderTime, s("2026-12-01"));
        QCOMPARE(f.prepaidBalance, s("50"));
        QCOMPARE(f.paymentKind, s("预付款"));
        QCOMPARE(e.paymentKind(), s("预付款"));

        // Rent makes it a rental; tickets left win over the prepaid balance.
        st.exec(s("update 饮水机租借表 set 租金=10"));
        st.exec(s("insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (%1,'纯净水票',4)").arg(id));
        f = loadWang(e);
        QCOMPARE(f.dispensers, s("出租"));
        QCOMPARE(f.ticketSum, 4);
        QCOMPARE(f.tickets.size(), 1);
        QCOMPARE(f.paymentKind, s("水票"));

        // A customer with nothing: cash, "0" balance, no dispensers.
        st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址) values ('钱七','555','北区2号')"));
        f = e.load(*e.customerById(wang + 1));
        QCOMPARE(f.prepaidBalance, s("0"));
        QCOMPARE(f.paymentKind, s("现金"));
        QCOMPARE(f.dispensers, s("无"));
        QCOMPARE(f.owedBuckets, 0);
        QVERIFY(f.signedCount.isZero());
        QVERIFY(f.lastProduct.isEmpty());
    }

    // ------------------------------------------------------------ pricing and commission

    void commissionByModeAndPaymentKind_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("price");       // 销售单价 of the line
        QTest::addColumn<QString>("original");    // 原价
        QTest::addColumn<QString>("commission");  // 提成 after quantity 3
        QTest::addColumn<QString>("due");         // 应付货款 of the saved line
        QTest::addColumn<QString>("message");     // shown on adding

        QTest::newRow("产品 现金") << s("产品") << s("现金") << true << s("12.5") << s("12.5") << s("1.5") << s("37.5") << QString();
        QTest::newRow("产品 水票") << s("产品") << s("水票") << true << s("12.5") << s("12.5") << s("1.5") << s("37.5") << QString();
        QTest::newRow("产品 签单") << s("产品") << s("签单") << true << s("12.5") << s("12.5") << s("1.5") << s("37.5") << QString();
        QTest::newRow("产品 水卡") << s("产品") << s("水卡") << true << s("12.5") << s("12.5") << s("1.5") << s("37.5") << QString();
        QTest::newRow("产品 预付款") << s("产品") << s("预付款") << true << s("12.5") << s("12.5") << s("1.5") << s("37.5") << QString();
        QTest::newRow("产品 免费") << s("产品") << s("免费") << true << s("0") << s("0") << s("1.5") << s("0") << QString();
        QTest::newRow("地区 现金 老客户") << s("客户地区") << s("现金") << true << s("12.5") << s("12.5") << s("2.4") << s("37.5") << QString();
        QTest::newRow("地区 现金 新客户") << s("客户地区") << s("现金") << false << s("12.5") << s("12.5") << s("0") << s("37.5") << QString();
        QTest::newRow("地区 免费 老客户") << s("客户地区") << s("免费") << true << s("0") << s("0") << s("2.4") << s("0") << QString();
        QTest::newRow("类型 现金 老客户") << s("客户类型") << s("现金") << true << s("12.5") << s("12.5") << s("2.4") << s("37.5") << QString();
        QTest::newRow("类型 现金 新客户") << s("客户类型") << s("现金") << false << s("12.5") << s("12.5") << s("6") << s("37.5") << QString();
        QTest::newRow("类型 签单 新客户") << s("客户类型") << s("签单") << false << s("12.5") << s("12.5") << s("6") << s("37.5") << QString();
        QTest::newRow("类型 免费 新客户") << s("客户类型") << s("免费") << false << s("0") << s("0") << s("6") << s("0") << QString();
        QTest::newRow("未设置 现金") << s("其他") << s("现金") << true << s("12.5") << s("12.5") << s("0") << s("37.5")
                                  << s("请重新设置送水提成设置");
    }

    void commissionByModeAndPaymentKind()
    {
        QFETCH(QString, mode);
        QFETCH(QString, kind);
        QFETCH(bool, existing);
        QFETCH(QString, price);
        QFETCH(QString, original);
        QFETCH(QString, commission);
        QFETCH(QString, due);
        QFETCH(QString, message);

        TempStation st;
        seedStation(st);
        Session::current().business.commissionMode = mode;
        OrderEntry e(st.db());
        OrderInput in = inputFor();
        if (existing) {
            loadWang(e);
        } else {
            // A new customer of type 单位 (rate 2), after another customer was shown.
            loadWang(e);
            e.setNewCustomer();
            in = inputFor(s("新客户甲"));
            in.address = s("新地址8号");
            in.type = s("单位");
            in.prepaidShown.clear();
        }
        e.setPaymentKind(kind);
        const auto added = e.addProduct(kPure, in.type);
        QVERIFY(added.added);
        QCOMPARE(added.message, message);
        const BasketLine line = e.lines().first();
        QCOMPARE(line.unitPrice.toString(), price);
        QCOMPARE(line.originalPrice->toString(), original);
        QVERIFY(e.setQuantity(line.row, s("3")).ok);
        QCOMPARE(e.lines().first().commission, commission);

        const SaveResult r = e.save(in);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        const QSqlRecord saved = savedLine(st);
        QCOMPARE(Money::fromDb(saved.value(s("提成"))).toString(), commission);
        QCOMPARE(Money::fromDb(saved.value(s("应付货款"))).toString(), due);
        QCOMPARE(Money::fromDb(saved.value(s("欠款"))).toString(), due);
        QCOMPARE(Money::fromDb(saved.value(s("原价"))).toString(), original);
        QCOMPARE(saved.value(s("收款方式")).toString(), kind);
        if (!existing)
            QCOMPARE(Money::fromDb(st.scalar(s("select 提成 from 客户资料 where id=%1").arg(r.customerId))).toString(),
                     mode == s("客户类型") ? s("2") : s("0"));
    }

    void editingQuantityPriceAndPaymentKind()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        e.setPaymentKind(s("现金"));
        e.addProduct(kPure, QString());
        const qint64 row = e.lines().first().row;
        QVERIFY(e.setQuantity(row, s("3")).ok);
        QCOMPARE(basketSpec(e), s("纯净水:3@12.5=37.5/37.5/1.5"));
        // The text columns hold plain decimals.
        QCOMPARE(st.scalar(s("select 总金额 from 销售临时表 where rowid=%1").arg(row)).toDouble(), 37.5);
        QCOMPARE(st.scalar(s("select 提成 from 销售临时表 where rowid=%1").arg(row)).toString(), s("1.5"));

        // A price edit re-prices the line but leaves the commission.
        QVERIFY(e.setPrice(row, s("11")).ok);
        QCOMPARE(basketSpec(e), s("纯净水:3@11=33/33/1.5"));
        QVERIFY(e.setQuantity(row, s("2.5")).ok);
        QCOMPARE(basketSpec(e), s("纯净水:2.5@11=27.5/27.5/1.25"));

        // "免费" zeroes the amounts to pay and back; 应付货款 stays.
        e.setPaymentKind(s("免费"));
        QCOMPARE(basketSpec(e), s("纯净水:2.5@11=0/27.5/1.25"));
        e.addProduct(kMineral, QString());  // added while free: price 0
        e.setPaymentKind(s("现金"));
        QCOMPARE(basketSpec(e), s("纯净水:2.5@11=27.5/27.5/1.25 矿泉水:1@0=0/0/1"));

        // Typed numbers that are not numbers are refused and change nothing.
        QCOMPARE(e.setQuantity(row, s("abc")).message, s("数量必须是数字！！"));
        QCOMPARE(e.setQuantity(row, s("")).message, s("数量必须是数字！！"));
        QCOMPARE(e.setQuantity(row, s("１２")).message, s("数量必须是数字！！"));
        QCOMPARE(e.setQuantity(row, s("-1")).message, s("数量不能为负数！！"));
        QCOMPARE(e.setPrice(row, s("1.2.3")).message, s("单价必须是数字！！"));
        QCOMPARE(e.setPrice(row, s("-5")).message, s("单价不能为负数！！"));
        QCOMPARE(basketSpec(e).section(u' ', 0, 0), s("纯净水:2.5@11=27.5/27.5/1.25"));

        // Deleting a line.
        e.deleteLine(row);
        QCOMPARE(e.lines().size(), 1);
    }

    void specialPriceAndLastOrderReload()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        st.exec(s("insert into 特价表 (客户编号,产品名称,特价) values (%1,'纯净水',10)").arg(wang));
        Session::current().station.stockWarning = s("不提示");
        {
            OrderEntry e(st.db());
            loadWang(e);
            e.setPaymentKind(s("现金"));
            e.addProduct(kPure, QString());
            QCOMPARE(e.lines().first().unitPrice, money("10"));
            QCOMPARE(*e.lines().first().originalPrice, money("10"));
            e.setQuantity(e.lines().first().row, s("2"));
            e.addProduct(kMineral, QString());
            e.setPrice(e.lines().last().row, s("14"));  // charged 14 last time
            e.addProduct(kBucket, QString());
            QVERIFY(e.save(inputFor()).status.ok);
        }
        {
            // A later order of empty buckets only does not count as the last order of water.
            OrderEntry e(st.db());
            loadWang(e);
            e.setPaymentKind(s("现金"));
            e.addProduct(kBucket, QString());
            QVERIFY(e.save(inputFor()).status.ok);
        }
        // Today's list price does not matter; the special price does.
        st.exec(s("update 产品列表 set 单价=20"));
        st.exec(s("update 特价表 set 特价=9"));

        OrderEntry e(st.db());
        const CustomerFacts f = loadWang(e);
        QCOMPARE(f.lastProduct, s("矿泉水"));
        e.setPaymentKind(s("现金"));
        e.addProduct(kPure, QString());  // something in the basket that the reload replaces
        QVERIFY(e.reloadLastOrder().ok);
        QCOMPARE(basketSpec(e), s("纯净水:2@9=18/18/1 矿泉水:1@14=14/14/1 空桶:1@30=30/30/0"));
        QCOMPARE(*e.lines().at(1).originalPrice, money("14"));

        // Under "免费" the reloaded order stays free.
        e.setPaymentKind(s("免费"));
        QVERIFY(e.reloadLastOrder().ok);
        QCOMPARE(basketSpec(e), s("纯净水:2@9=0/18/1 矿泉水:1@14=0/14/1 空桶:1@30=0/30/0"));

        // A customer without earlier orders reloads an empty basket.
        st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址) values ('钱七','555','北区2号')"));
        e.load(*e.customerById(wang + 1));
        QVERIFY(e.reloadLastOrder().ok);
        QVERIFY(e.lines().isEmpty());
    }

    void lastProductButtonAddsAtListPrice()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        st.exec(s("insert into 特价表 (客户编号,产品名称,特价) values (%1,'矿泉水',9)").arg(wang));
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        QVERIFY(e.addLastProduct(s("矿泉水"), QString()).added);
        QVERIFY(!e.addLastProduct(s("没有的产品"), QString()).added);
        const BasketLine l = e.lines().first();
        QCOMPARE(l.unitPrice, money("15"));
        QVERIFY(!l.originalPrice);
        QCOMPARE(l.commission, s("1"));
    }

    // ------------------------------------------------------------ saving

    void saveChecksInOrder_data()
    {
        QTest::addColumn<bool>("sms");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("prepaidShown");
        QTest::addColumn<QString>("worker");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("warehouse");
        QTest::addColumn<QString>("basket");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("message");

        QTest::newRow("短信无配送工") << true << s("预付款") << s("1") << s("暂不指定") << QString() << QString() << QString()
                                << false << s("发送短信必须选择配送工！！");
        QTest::newRow("预付款不足") << false << s("预付款") << s("30") << QString() << QString() << QString()
                               << s("纯净水:3") << true << s("预付款金额不足，请采取其他方式支付！！");
        QTest::newRow("预付款余额为空") << false << s("预付款") << QString() << s("张三") << s("东区1号") << s("主库房")
                                 << s("纯净水:3") << true << s("预付款金额不足，请采取其他方式支付！！");
        QTest::newRow("无配送工") << false << s("现金") << QString() << QString() << QString() << QString() << QString()
                              << true << s("请选择配送工！！");
        QTest::newRow("无地址") << false << s("现金") << QString() << s("张三") << QString() << QString() << QString()
                             << true << s("请填写客户地址！！");
        QTest::newRow("无库房") << false << s("现金") << QString() << s("暂不指定") << s("东区1号") << QString() << QString()
                             << true << s("请填写库房名称！！");
        QTest::newRow("空篮子") << false << s("现金") << QString() << s("张三") << s("新地址8号") << s("主库房")
                             << QString() << false << s("请输入订水内容！！");
        QTest::newRow("没有货") << false << s("现金") << QString() << s("张三") << s("东区1号") << s("主库房")
                             << s("纯净水:1,空桶:1") << false << s("空桶在主库房没有货了");
        QTest::newRow("库存不足") << false << s("现金") << QString() << s("张三") << s("东区1号") << s("主库房")
                              << s("纯净水:101") << false << s("纯净水在主库房订水数量大于库存数量");
        QTest::newRow("同一产品两行") << false << s("现金") << QString() << s("张三") << s("东区1号") << s("主库房")
                                << s("矿泉水:30,纯净水:1,矿泉水:21") << true << s("矿泉水在主库房订水数量大于库存数量");
        QTest::newRow("新客户地址已登记") << false << s("现金") << QString() << s("张三") << s("东区1号") << s("主库房")
                                  << s("纯净水:1") << false << s("该用户被判断为新用户，但该地址已经被登记");
    }

    void saveChecksInOrder()
    {
        QFETCH(bool, sms);
        QFETCH(QString, kind);
        QFETCH(QString, prepaidShown);
        QFETCH(QString, worker);
        QFETCH(QString, address);
        QFETCH(QString, warehouse);
        QFETCH(QString, basket);
        QFETCH(bool, existing);
        QFETCH(QString, message);

        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        if (existing)
            loadWang(e);
        e.setPaymentKind(kind);
        fill(e, basket);
        OrderInput in = inputFor(existing ? s("王五") : s("新客户甲"));
        in.smsWorker = sms;
        in.prepaidShown = prepaidShown;
        in.worker = worker;
        in.address = address;
        in.warehouse = warehouse;
        const int customers = count(st, "客户资料");
        const SaveResult r = e.save(in);
        QVERIFY(!r.status.ok);
        QVERIFY(!r.checksPassed);
        QCOMPARE(r.status.message, message);
        QCOMPARE(count(st, "产品销售开票"), 0);
        QCOMPARE(count(st, "客户资料"), customers);
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='纯净水'")).toInt(), 100);
        // The basket stays for another try.
        QCOMPARE(e.lines().size(), basket.isEmpty() ? 0 : basket.count(u',') + 1);
    }

    void initialLineStates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("worker");
        QTest::addColumn<bool>("pickup");
        QTest::addColumn<QString>("shipping");   // the station's 发货功能
        QTest::addColumn<bool>("appointment");   // tomorrow 10:00
        QTest::addColumn<QString>("expWorker");
        QTest::addColumn<QString>("commission");
        QTest::addColumn<int>("shipped");         // 发货完毕
        QTest::addColumn<QString>("sentQty");     // 已发数量
        QTest::addColumn<QString>("shipTime");    // 发货时间
        QTest::addColumn<int>("paid");            // 交款完毕
        QTest::addColumn<QVariant>("receipt");    // 回单登记
        QTest::addColumn<QString>("due");         // 应付货款

        const QVariant none;
        const QString now = s("2026-12-12 09:30:00");
        QTest::newRow("送货 现金") << s("现金") << s("张三") << false << s("需要") << false << s("张三") << s("1.5") << 0 << s("0")
                               << QString() << 0 << none << s("37.5");
        QTest::newRow("未指定配送工") << s("签单") << s("暂不指定") << false << s("需要") << false << s("暂不指定") << s("1.5") << 0
                                << s("0") << QString() << 0 << none << s("37.5");
        QTest::newRow("自提") << s("现金") << s("张三") << true << s("需要") << false << QString() << s("0") << 1 << s("3") << now
                            << 0 << none << s("37.5");
        QTest::newRow("不需要发货") << s("水票") << s("张三") << false << s("不需要") << false << s("张三") << s("1.5") << 1
                               << s("3") << QString() << 0 << none << s("37.5");
        QTest::newRow("预付款") << s("预付款") << s("张三") << false << s("需要") << false << s("张三") << s("1.5") << 0 << s("0")
                             << QString() << 1 << QVariant(s("否")) << s("37.5");
        QTest::newRow("预付款 不拿配送提成") << s("预付款") << s("李四") << false << s("需要") << false << s("李四") << s("0") << 0
                                    << s("0") << QString() << 1 << QVariant(s("否")) << s("37.5");
        QTest::newRow("自提 预付款") << s("预付款") << QString() << true << s("需要") << false << QString() << s("0") << 1 << s("3")
                                << now << 1 << QVariant(s("否")) << s("37.5");
        QTest::newRow("免费") << s("免费") << s("张三") << false << s("需要") << false << s("张三") << s("1.5") << 0 << s("0")
                            << QString() << 0 << none << s("0");
        QTest::newRow("预约") << s("水卡") << s("张三") << false << s("需要") << true << s("张三") << s("1.5") << 0 << s("0")
                            << QString() << 0 << none << s("37.5");
    }

    void initialLineStates()
    {
        QFETCH(QString, kind);
        QFETCH(QString, worker);
        QFETCH(bool, pickup);
        QFETCH(QString, shipping);
        QFETCH(bool, appointment);
        QFETCH(QString, expWorker);
        QFETCH(QString, commission);
        QFETCH(int, shipped);
        QFETCH(QString, sentQty);
        QFETCH(QString, shipTime);
        QFETCH(int, paid);
        QFETCH(QVariant, receipt);
        QFETCH(QString, due);

        TempStation st;
        const qint64 wang = seedStation(st);
        Session::current().business.shippingStep = shipping;
        st.exec(s("insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (%1,'纯净水票',0)").arg(wang));
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(kind);
        fill(e, s("纯净水:3"));
        OrderInput in = inputFor();
        in.worker = worker;
        in.pickup = pickup;
        in.appointment = appointment;
        in.appointmentDate = QDate(2026, 12, 13);
        in.appointmentTime = QTime(10, 0);
        const SaveResult r = e.save(in);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        const QString day = appointment ? s("20261213") : s("20261212");
        QCOMPARE(r.orderNumber, day + s("0001"));

        const QSqlRecord l = savedLine(st);
        QCOMPARE(l.value(s("单据编号")).toString(), r.orderNumber);
        QCOMPARE(l.value(s("购物日期")).toString(), appointment ? s("2026-12-13") : s("2026-12-12"));
        QCOMPARE(l.value(s("配送工")).toString(), expWorker);
        QCOMPARE(Money::fromDb(l.value(s("提成"))).toString(), commission);
        QCOMPARE(l.value(s("发货完毕")).toInt(), shipped);
        QVERIFY(!l.value(s("发货完毕")).isNull());
        QCOMPARE(Money::fromDb(l.value(s("已发数量"))).toString(), sentQty);
        QCOMPARE(l.value(s("发货时间")).toString(), shipTime);
        QVERIFY(!l.value(s("发货时间")).isNull());
        QCOMPARE(l.value(s("交款完毕")).toInt(), paid);
        QVERIFY(!l.value(s("交款完毕")).isNull());
        QCOMPARE(l.value(s("回单登记")).isNull(), receipt.isNull());
        if (!receipt.isNull())
            QCOMPARE(l.value(s("回单登记")).toString(), receipt.toString());
        QCOMPARE(Money::fromDb(l.value(s("应付货款"))).toString(), due);
        QCOMPARE(Money::fromDb(l.value(s("欠款"))).toString(), due);
        QCOMPARE(l.value(s("是否预约")).toInt(), appointment ? 1 : 0);
        QCOMPARE(l.value(s("预约时间")).isNull(), !appointment);
        if (appointment)
            QCOMPARE(l.value(s("预约时间")).toString(), s("2026-12-13 10:00:00"));

        // The columns every order writes alike.
        QCOMPARE(l.value(s("客户编号")).toLongLong(), wang);
        QCOMPARE(l.value(s("收款方式")).toString(), kind);
        QCOMPARE(Money::fromDb(l.value(s("数量"))), money("3"));
        QCOMPARE(Money::fromDb(l.value(s("销售单价"))).toString(), kind == s("免费") ? s("0") : s("12.5"));
        QCOMPARE(l.value(s("时间")).toString(), s("2026-12-12 09:30:00"));
        QCOMPARE(l.value(s("订水时间")).toString(), s("09:30:00"));
        QCOMPARE(l.value(s("区域")).toString(), s("东区"));
        QCOMPARE(l.value(s("小区域")).toString(), s("花园小区"));
        QCOMPARE(l.value(s("地址")).toString(), s("东区1号"));
        QCOMPARE(l.value(s("电话")).toString(), s("13912345678"));
        QCOMPARE(l.value(s("客户姓名")).toString(), s("王五"));
        QCOMPARE(l.value(s("单位")).toString(), s("王家"));
        QCOMPARE(l.value(s("手工编号")).toString(), s("A001"));
        QCOMPARE(l.value(s("客户类型")).toString(), s("家庭"));
        QCOMPARE(l.value(s("库房名称")).toString(), s("主库房"));
        QCOMPARE(l.value(s("发货备注")).toString(), s("放门口"));
        QCOMPARE(l.value(s("操作员")).toString(), s("管理员"));
        QCOMPARE(l.value(s("订水间隔天数")).toInt(), 11);
        QCOMPARE(l.value(s("产品类型")).toString(), s("桶装水"));
        QCOMPARE(Money::fromDb(l.value(s("历史欠桶"))), money("2"));
        QCOMPARE(Money::fromDb(l.value(s("历史签单"))), money("1"));
        QCOMPARE(l.value(s("剩余水票")).toInt(), 0);
        QVERIFY(!l.value(s("剩余水票")).isNull());
        QCOMPARE(Money::fromDb(l.value(s("售前库存"))), money("100"));
        QCOMPARE(Money::fromDb(l.value(s("售后库存"))), money("97"));
        QCOMPARE(Money::fromDb(l.value(s("原价"))).toString(), kind == s("免费") ? s("0") : s("12.5"));
        QVERIFY(l.value(s("录音文件")).isNull());

        // Stock and the customer's totals.
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='纯净水'")).toInt(), 97);
        Sql c(st.db(), s("select * from 客户资料 where id=:id"), {{s("id"), wang}});
        const QSqlRecord cust = c.all().first();
        QCOMPARE(cust.value(s("订水总数量")).toInt(), 13);
        QCOMPARE(cust.value(s("订水总次数")).toInt(), 6);
        QCOMPARE(Money::fromDb(cust.value(s("订水总金额"))), money("125") + *Money::parse(due));
        const bool prepaid = kind == s("预付款");
        QCOMPARE(Money::fromDb(cust.value(s("预付款剩余"))), prepaid ? money("12.5") : money("50"));
        QCOMPARE(Money::fromDb(cust.value(s("积分"))), prepaid ? money("137.5") : money("100"));
        QCOMPARE(cust.value(s("最后订水时间")).toString(), s("2026-12-12"));
    }

    void prepaidBalanceIsTakenOnceAndCheckedOnStoredValue()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        QCOMPARE(e.paymentKind(), s("预付款"));
        fill(e, s("纯净水:3"));
        e.setPrice(e.lines().first().row, s("12"));  // 36
        QVERIFY(e.save(inputFor()).status.ok);
        Sql c(st.db(), s("select 预付款剩余,积分 from 客户资料 where id=:id"), {{s("id"), wang}});
        auto rec = c.all().first();
        QCOMPARE(Money::fromDb(rec.value(0)), money("14"));
        QCOMPARE(Money::fromDb(rec.value(1)), money("136"));
        const QSqlRecord l = savedLine(st);
        QCOMPARE(l.value(s("交款完毕")).toInt(), 1);
        QCOMPARE(l.value(s("回单登记")).toString(), s("否"));

        // A balance of 30 does not pay 36.
        st.exec(s("update 客户资料 set 预付款剩余=30"));
        OrderEntry f(st.db());
        loadWang(f);
        fill(f, s("纯净水:3"));
        f.setPrice(f.lines().first().row, s("12"));
        OrderInput in = inputFor();
        in.prepaidShown = s("30");
        QCOMPARE(f.save(in).status.message, s("预付款金额不足，请采取其他方式支付！！"));

        // The form showed 50, but another desk spent it meanwhile: the stored balance decides.
        in.prepaidShown = s("50");
        const SaveResult r = f.save(in);
        QCOMPARE(r.status.message, s("预付款金额不足，请采取其他方式支付！！"));
        QCOMPARE(count(st, "产品销售开票"), 1);
        QCOMPARE(Money::fromDb(st.scalar(s("select 预付款剩余 from 客户资料 where id=%1").arg(wang))), money("30"));

        // A new customer has no balance, whatever a field says.
        OrderEntry n(st.db());
        n.setPaymentKind(s("预付款"));
        fill(n, s("纯净水:1"));
        OrderInput ni = inputFor(s("新客户甲"));
        ni.address = s("南区5号");
        QCOMPARE(n.save(ni).status.message, s("预付款金额不足，请采取其他方式支付！！"));
        QCOMPARE(count(st, "客户资料"), 1);
    }

    void freeOrderCountsOnlyTheVisit()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("免费"));
        fill(e, s("纯净水:2,矿泉水:1"));
        QVERIFY(e.save(inputFor()).status.ok);
        QCOMPARE(st.scalar(s("select count(*) from 产品销售开票 where 应付货款=0 and 欠款=0")).toInt(), 2);
        QCOMPARE(Money::fromDb(st.scalar(s("select 订水总金额 from 客户资料 where id=%1").arg(wang))), money("125"));
        QCOMPARE(st.scalar(s("select 订水总次数 from 客户资料 where id=%1").arg(wang)).toInt(), 6);
        QCOMPARE(st.scalar(s("select 订水总数量 from 客户资料 where id=%1").arg(wang)).toInt(), 13);
    }

    void newCustomerIsCreatedWithTheOrder()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        Session::current().business.commissionMode = s("客户类型");
        OrderEntry e(st.db());
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:1.5,矿泉水:1"), s("单位"));
        OrderInput in = inputFor(QString());  // no name: saved as a space
        in.address = s("南区5号");
        in.type = s("单位");
        in.lastOrderTime.clear();
        in.smsWorker = true;
        const SaveResult r = e.save(in);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        QCOMPARE(r.customerId, wang + 1);
        QCOMPARE(e.customerId(), r.customerId);
        Sql c(st.db(), s("select * from 客户资料 where id=:id"), {{s("id"), r.customerId}});
        const QSqlRecord cust = c.all().first();
        QCOMPARE(cust.value(s("客户姓名")).toString(), s(" "));
        QCOMPARE(cust.value(s("联系地址")).toString(), s("南区5号"));
        QCOMPARE(cust.value(s("订水总数量")).toInt(), 2);  // 2.5 cut to a whole number
        QCOMPARE(Money::fromDb(cust.value(s("订水总金额"))), money("33.75"));
        QCOMPARE(cust.value(s("订水总次数")).toInt(), 1);
        QCOMPARE(Money::fromDb(cust.value(s("提成"))), money("2"));
        QCOMPARE(cust.value(s("最后订水时间")).toString(), s("2026-12-12"));
        QCOMPARE(st.scalar(s("select count(*) from 产品销售开票 where 客户编号=%1 and 订水间隔天数 is null").arg(r.customerId))
                     .toInt(),
                 2);

        // The worker's SMS.
        Sql q(st.db(), s("select neirong,shouji,xingming,fssj,fasongwanbi from fasongneirong"));
        const auto sms = q.all();
        QCOMPARE(sms.size(), 1);
        QCOMPARE(sms.first().value(0).toString(), s(" /13912345678/南区5号[纯净水:1.5矿泉水:1]A001/【禾沐水站】"));
        QCOMPARE(sms.first().value(1).toString(), s("13800000001"));
        QCOMPARE(sms.first().value(2).toString(), s("张三"));
        QCOMPARE(sms.first().value(3).toString(), QString());
        QCOMPARE(sms.first().value(4).toInt(), 0);
    }

    void smsTextOfTheButton()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        fill(e, s("纯净水:3,矿泉水:2"));
        QCOMPARE(e.smsText(inputFor(), true), s("王五/13912345678/东区1号[纯净水:3矿泉水:2]A001/放门口/【禾沐水站】"));
        QCOMPARE(e.smsText(inputFor(), false), s("王五/13912345678/东区1号[纯净水:3矿泉水:2]A001/【禾沐水站】"));
    }

    void choosingAnExtraAddressKeepsTheOldDefault()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        st.exec(s("insert into 多个地址 (客户编号,客户地址) values (%1,'公司3楼')").arg(wang));
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:1"));
        OrderInput in = inputFor();
        in.address = s("公司3楼");
        QVERIFY(e.save(in).status.ok);
        QCOMPARE(st.scalar(s("select 联系地址 from 客户资料 where id=%1").arg(wang)).toString(), s("公司3楼"));
        QCOMPARE(st.scalar(s("select count(*) from 多个地址 where 客户编号=%1 and 客户地址='东区1号'").arg(wang)).toInt(), 1);
        QCOMPARE(savedLine(st).value(s("地址")).toString(), s("公司3楼"));
        // The list holds the same two addresses, each once.
        QCOMPARE(loadWang(e).addresses, QStringList({s("公司3楼"), s("东区1号")}));

        // A corrected default replaces the old text; the extra addresses stay as they were.
        e.setPaymentKind(s("现金"));
        in.address = s("公司3楼A座");
        QVERIFY(e.save(in).status.ok);
        QCOMPARE(loadWang(e).addresses, QStringList({s("公司3楼A座"), s("东区1号")}));
    }

    void withoutStockCheckAMissingRowIsLeftAlone()
    {
        TempStation st;
        seedStation(st);
        Session::current().station.stockWarning = s("不提示");
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        fill(e, s("空桶:1,纯净水:120,空桶:2"));
        QVERIFY(e.save(inputFor()).status.ok);
        Sql q(st.db(), s("select 产品名称,售前库存,售后库存 from 产品销售开票 order by id"));
        const auto rows = q.all();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(Money::fromDb(rows.at(0).value(1)), Money());
        QCOMPARE(Money::fromDb(rows.at(0).value(2)), Money());
        QCOMPARE(Money::fromDb(rows.at(1).value(2)), money("-20"));
        QCOMPARE(Money::fromDb(rows.at(2).value(1)), money("100"));  // the figures of the line before
        QCOMPARE(Money::fromDb(rows.at(2).value(2)), money("-20"));
        QCOMPARE(st.scalar(s("select count(*) from 库存总表 where 产品名称='空桶'")).toInt(), 0);
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='纯净水'")).toInt(), -20);
    }

    void orderNumbersFollowTheDatePrefix()
    {
        TempStation st;
        seedStation(st);
        // A moved order keeps its number: the prefix counts, not the order date.
        st.exec(s("insert into 产品销售开票 (单据编号,购物日期,产品名称) values ('202612120005','2026-12-14','纯净水')"));
        const auto saveOne = [&](QSqlDatabase db, bool appointment) {
            OrderEntry e(db);
            loadWang(e);
            e.setPaymentKind(s("现金"));
            fill(e, s("纯净水:1"));
            OrderInput in = inputFor();
            in.appointment = appointment;
            in.appointmentDate = QDate(2026, 12, 13);
            in.appointmentTime = QTime(8, 0);
            const SaveResult r = e.save(in);
            return r.status.ok ? r.orderNumber : r.status.message;
        };
        QCOMPARE(saveOne(st.db(), false), s("202612120006"));
        // Another desk on its own connection.
        QCOMPARE(saveOne(st.openSecondConnection(), false), s("202612120007"));
        QCOMPARE(saveOne(st.db(), true), s("202612130001"));

        // A day whose numbers are used up is refused, not carried into the date digits.
        st.exec(s("insert into 产品销售开票 (单据编号,购物日期,产品名称) values ('202612129999','2026-12-12','纯净水')"));
        QCOMPARE(saveOne(st.db(), false), s("2026-12-12的单据编号已经用完（每天最多9999单），无法下单！！"));
        QCOMPARE(st.scalar(s("select count(*) from 产品销售开票 where 单据编号 like '2026121210%'")).toInt(), 0);
    }

    void twoDesksSavingGetDistinctNumbers()
    {
        TempStation st;
        seedStation(st);
        QSqlDatabase other = st.openSecondConnection();
        OrderEntry a(st.db());
        OrderEntry b(other);
        for (OrderEntry* e : {&a, &b}) {
            loadWang(*e);
            e->setPaymentKind(s("现金"));
            fill(*e, s("纯净水:1"));
        }
        QVERIFY(a.basketKey() != b.basketKey());
        QCOMPARE(a.lines().size(), 1);
        QCOMPARE(b.lines().size(), 1);

        // Each desk takes its number under its own write lock.
        const SaveResult rb = b.save(inputFor());
        const SaveResult ra = a.save(inputFor());
        QVERIFY(ra.status.ok && rb.status.ok);
        QCOMPARE(rb.orderNumber, s("202612120001"));
        QCOMPARE(ra.orderNumber, s("202612120002"));
        QCOMPARE(st.scalar(s("select count(distinct 单据编号) from 产品销售开票")).toInt(), 2);
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='纯净水'")).toInt(), 98);
    }

    void failedTransactionWritesNothing()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        st.exec(s("create trigger refuse_lines before insert on 产品销售开票 begin select raise(abort,'x'); end"));
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:3,矿泉水:1"));
        OrderInput in = inputFor();
        in.smsWorker = true;
        const SaveResult r = e.save(in);
        QVERIFY(!r.status.ok);
        QVERIFY(r.checksPassed);
        QCOMPARE(r.status.message, s("下单失败:x"));
        QCOMPARE(count(st, "产品销售开票"), 0);
        QCOMPARE(count(st, "fasongneirong"), 0);
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='纯净水'")).toInt(), 100);
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='矿泉水'")).toInt(), 50);
        Sql c(st.db(), s("select 订水总次数,订水总金额,最后订水时间 from 客户资料 where id=:id"), {{s("id"), wang}});
        const QSqlRecord cust = c.all().first();
        QCOMPARE(cust.value(0).toInt(), 5);
        QCOMPARE(Money::fromDb(cust.value(1)), money("125"));
        QCOMPARE(cust.value(2).toString(), s("2026-12-01"));
        QCOMPARE(e.lines().size(), 2);  // the basket is kept

        // A new customer is not left behind either; the call form's text has a full-width colon.
        EntryRules call;
        call.failurePrefix = s("下单失败：");
        OrderEntry n(st.db(), call);
        n.setPaymentKind(s("现金"));
        fill(n, s("纯净水:1"));
        OrderInput ni = inputFor(s("新客户甲"));
        ni.address = s("南区5号");
        QCOMPARE(n.save(ni).status.message, s("下单失败：x"));
        QCOMPARE(count(st, "客户资料"), 1);
    }

    void basketNumbersThatAreNotNumbersAreRefused()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:1"));
        // Something outside the entry wrote text into the basket.
        Sql(st.db(), s("update 销售临时表 set 数量='三' where 电话号码=:k"), {{s("k"), e.basketKey()}}).run();
        QCOMPARE(e.save(inputFor()).status.message, s("数量必须是数字！！"));
        Sql(st.db(), s("update 销售临时表 set 数量=1,销售单价='12元' where 电话号码=:k"), {{s("k"), e.basketKey()}}).run();
        QCOMPARE(e.save(inputFor()).status.message, s("单价必须是数字！！"));
        QCOMPARE(count(st, "产品销售开票"), 0);
    }

    // The order save holds to the customer's rules: each hostile value is stored as the customer
    // service stores it (on the customer and the order line), or refused with the form's message.
    void savingHoldsToTheCustomerRules_data() { wd::test::addHostileRows(); }
    void savingHoldsToTheCustomerRules()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:1"));
        OrderInput in = inputFor(s("新客户"));
        in.address = s("南区5号");
        for (auto [name, member] : {std::pair{"客户姓名", &OrderInput::name}, {"联系地址", &OrderInput::address},
                                    {"联系电话", &OrderInput::phone}, {"手工编码", &OrderInput::code},
                                    {"客户单位", &OrderInput::company}, {"备用1", &OrderInput::remark},
                                    {"客户类型", &OrderInput::type}, {"客户地区", &OrderInput::region}})
            if (column == s(name))
                in.*member = value;
        const SaveResult r = e.save(in);
        if (!message.isEmpty()) {
            QCOMPARE(r.status.message, message);
            QCOMPARE(count(st, "客户资料"), 1);
            QCOMPARE(count(st, "产品销售开票"), 0);
            return;
        }
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        QCOMPARE(st.scalar(s("select %1 from 客户资料 where id=%2").arg(column).arg(r.customerId)).toString(), stored);
        QCOMPARE(st.scalar(s("select 地址 from 产品销售开票")).toString(), column == s("联系地址") ? stored : in.address);
    }

    void savingTheNewCustomerOnly()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        Session::current().business.commissionMode = s("客户类型");
        OrderEntry e(st.db());
        OrderInput in = inputFor(s("咨询客户"));
        in.phone.clear();
        in.type = s("单位");
        QCOMPARE(e.saveCustomerOnly(in).status.message, s("请输入客户联系电话"));
        QCOMPARE(count(st, "客户资料"), 1);
        in.phone = s("666");
        const SaveResult r = e.saveCustomerOnly(in);
        QVERIFY(r.status.ok);
        QCOMPARE(r.status.message, s("保存成功"));
        QCOMPARE(r.customerId, wang + 1);
        QCOMPARE(e.customerId(), wang + 1);
        Sql c(st.db(), s("select * from 客户资料 where id=:id"), {{s("id"), r.customerId}});
        const QSqlRecord cust = c.all().first();
        QCOMPARE(cust.value(s("客户姓名")).toString(), s("咨询客户"));
        QCOMPARE(Money::fromDb(cust.value(s("提成"))), money("2"));
        QCOMPARE(cust.value(s("订水总次数")).toInt(), 0);
        QCOMPARE(Money::fromDb(cust.value(s("预付款剩余"))), Money());

        // The call form saves without a phone and without a message.
        EntryRules call;
        call.customerOnlyNeedsPhone = false;
        OrderEntry f(st.db(), call);
        in.phone.clear();
        const SaveResult r2 = f.saveCustomerOnly(in);
        QVERIFY(r2.status.ok);
        QVERIFY(r2.status.message.isEmpty());
    }

    void basketsBelongToTheirEntry()
    {
        TempStation st;
        seedStation(st);
        auto a = std::make_unique<OrderEntry>(st.db());
        OrderEntry b(st.db());
        a->addProduct(kPure, QString());
        b.addProduct(kMineral, QString());
        b.addProduct(kMineral, QString());
        QCOMPARE(a->lines().size(), 1);
        QCOMPARE(b.lines().size(), 2);
        QVERIFY(Baskets::instance().contains(a->basketKey()));
        const QString key = a->basketKey();
        a.reset();  // the window closes
        QVERIFY(!Baskets::instance().contains(key));
        QCOMPARE(count(st, "销售临时表"), 2);
        QCOMPARE(b.lines().size(), 2);
    }

    // ------------------------------------------------------------ failures and two desks

    void failedLoadOrRepricingChangesNothing()
    {
        TempStation st;
        const qint64 wang = seedStation(st);  // prepaid 50: loads as 预付款
        st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址) values ('钱七','555','北区2号')"));
        const qint64 qian = wang + 1;
        OrderEntry e(st.db());
        e.load(*e.customerById(qian));
        fill(e, s("纯净水:2"));
        const QString before = basketSpec(e);
        const QSqlRecord wangRecord = *e.customerById(wang);
        // Exclusive: the loading reads fail; write lock only: the re-pricing write fails.
        for (const bool exclusive : {true, false}) {
            LockingDesk other(st, exclusive);
            QVERIFY_THROWS_EXCEPTION(SqlError, e.load(wangRecord));
            QCOMPARE(e.customerId(), qian);
            QCOMPARE(e.customerRate(), Money());
            QCOMPARE(e.paymentKind(), s("现金"));
            QVERIFY_THROWS_EXCEPTION(SqlError, e.setPaymentKind(s("免费")));
            QCOMPARE(e.paymentKind(), s("现金"));
            other.release();
            QCOMPARE(basketSpec(e), before);
        }
        // The next save still books to the customer shown, and touches nobody else.
        OrderInput in = inputFor(s("钱七"));
        in.phone = s("555");
        in.address = s("北区2号");
        in.paymentKind = s("现金");
        QVERIFY(e.save(in).status.ok);
        QCOMPARE(st.scalar(s("select 客户编号 from 产品销售开票")).toLongLong(), qian);
        QCOMPARE(st.scalar(s("select 联系电话 from 客户资料 where id=%1").arg(wang)).toString(), s("13912345678"));
        QCOMPARE(st.scalar(s("select 订水总次数 from 客户资料 where id=%1").arg(wang)).toInt(), 5);
    }

    void theKindSavedIsTheKindShown()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);  // 预付款
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:2"));
        OrderInput in = inputFor();
        in.paymentKind = s("免费");
        const SaveResult r = e.save(in);
        QVERIFY(r.status.ok);
        QCOMPARE(r.total, Money());
        QCOMPARE(savedLine(st).value(s("收款方式")).toString(), s("免费"));
        QCOMPARE(Money::fromDb(savedLine(st).value(s("应付货款"))), Money());
        QCOMPARE(e.paymentKind(), s("免费"));
    }

    void amountsBeyondSenseAreRefused_data()
    {
        QTest::addColumn<bool>("price");  // the edit is of the price, else of the quantity
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("数量为0") << false << s("0") << s("数量必须大于0！！");
        QTest::newRow("数量过大") << false << s("100000") << s("数量不能大于99999！！");
        QTest::newRow("单价过大") << true << s("1000000") << s("单价不能大于999999！！");
        QTest::newRow("金额过大") << true << s("999999") << s("金额不能大于99999999！！");
        QTest::newRow("数量乘单价溢出") << false << s("99999") << QString();  // 99999 × 12.5 is fine
    }

    void amountsBeyondSenseAreRefused()
    {
        QFETCH(bool, price);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        fill(e, s("纯净水:200"));
        const QString before = basketSpec(e);
        const qint64 row = e.lines().first().row;
        const Status edited = price ? e.setPrice(row, typed) : e.setQuantity(row, typed);
        QCOMPARE(edited.message, message);
        QCOMPARE(edited.ok, message.isEmpty());
        if (!edited.ok)
            QCOMPARE(basketSpec(e), before);
    }

    void savedBasketsBeyondSenseAreRefused_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // Written past the grid: the wrapped product of 999999999 × 999999 is what was once saved.
        QTest::newRow("溢出") << s("999999") << s("999999999") << s("-844675408370954") << s("数量不能大于99999！！");
        QTest::newRow("数量为0") << s("0") << s("12.5") << s("0") << s("数量必须大于0！！");
        QTest::newRow("单价") << s("1") << s("999999999") << s("999999999") << s("单价不能大于999999！！");
        QTest::newRow("订单合计") << s("90000") << s("999") << s("89910000") << s("金额不能大于99999999！！");
    }

    void savedBasketsBeyondSenseAreRefused()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, unitPrice);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        TempStation st;
        const qint64 wang = seedStation(st);
        Session::current().station.stockWarning = s("不提示");
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:1,矿泉水:1"));
        // The second line brings the order total past the bound in the last row.
        Sql(st.db(), s("update 销售临时表 set 数量=:q,销售单价=:p,总金额=:a,应付货款=:a where 电话号码=:k and 产品名称='纯净水'"),
            {{s("q"), quantity}, {s("p"), unitPrice}, {s("a"), amount}, {s("k"), e.basketKey()}})
            .run();
        Sql(st.db(), s("update 销售临时表 set 数量=90000,销售单价=999,总金额=89910000 where 电话号码=:k and 产品名称='矿泉水'"),
            {{s("k"), e.basketKey()}})
            .run();
        const SaveResult r = e.save(inputFor());
        QCOMPARE(r.status.message, message);
        QCOMPARE(count(st, "产品销售开票"), 0);
        QCOMPARE(Money::fromDb(st.scalar(s("select 订水总金额 from 客户资料 where id=%1").arg(wang))), money("125"));
    }

    void linesOfOneSaveShareOneInstant()
    {
        // A clock that moves on at every reading, as the wall clock does during a slow save.
        struct TickingClock final : Clock {
            mutable QDateTime at{QDate(2026, 12, 12), QTime(9, 30, 0)};
            QDateTime now() const override { return at = at.addSecs(1); }
        } ticking;
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:1,矿泉水:1,纯净水:2"));
        const ClockGuard guard(&ticking);
        OrderInput in = inputFor();
        in.pickup = true;
        QVERIFY(e.save(in).status.ok);
        QCOMPARE(st.scalar(s("select count(distinct 时间 || '|' || 订水时间 || '|' || 发货时间) from 产品销售开票")).toInt(), 1);
        QCOMPARE(st.scalar(s("select count(*) from 产品销售开票 where substr(时间,12)=订水时间 and 发货时间=时间")).toInt(), 3);
    }

    void basketEditsJoinTheCallersTransaction()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        fill(e, s("纯净水:2"));
        const QString before = basketSpec(e);
        {
            Transaction tx(st.db());
            QVERIFY(e.setQuantity(e.lines().first().row, s("5")).ok);
            e.addProduct(kMineral, QString());
            QCOMPARE(e.lines().size(), 2);
            e.setPaymentKind(s("免费"));
            // The caller's transaction goes back: so do the edits made inside it.
        }
        QCOMPARE(basketSpec(e), before);
    }

    void customerDeletedMeanwhileIsRefused()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(s("现金"));
        fill(e, s("纯净水:1"));
        sqlRun(st.openSecondConnection(), s("delete from 客户资料 where id=:id"), {{s("id"), wang}});
        QCOMPARE(e.save(inputFor()).status.message, s("该客户资料已经不存在，请重新查询客户！！"));
        QCOMPARE(count(st, "产品销售开票"), 0);
        QCOMPARE(count(st, "客户资料"), 0);
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='纯净水'")).toInt(), 100);
    }

    void twoDesksSavingAtOnce()
    {
        // Both desks save and edit their baskets at full speed at the same time.
        TempStation st;
        const qint64 wang = seedStation(st);
        constexpr int kOrders = 12;
        struct Run {
            QStringList failures, numbers;
            qint64 firstStart = 0, lastEnd = 0;
        };
        QElapsedTimer clock;
        clock.start();
        std::latch ready(2);
        const auto work = [&](QSqlDatabase db, Run& run, const QString& quantity) {
            std::unique_ptr<OrderEntry> e;
            {
                const std::lock_guard turn(entryTurns());
                e = std::make_unique<OrderEntry>(db);
            }
            const auto l = e->lookup(LookupField::Phone, s("13912345678"));
            e->load(l.customer);
            e->setPaymentKind(s("现金"));
            ready.arrive_and_wait();
            run.firstStart = clock.nsecsElapsed();
            for (int i = 0; i < kOrders; ++i) {
                if (!e->addProduct(kPure, QString()).added)
                    run.failures << s("add");
                const Status edited = e->setQuantity(e->lines().last().row, quantity);
                if (!edited)
                    run.failures << edited.message;
                const SaveResult r = e->save(inputFor());
                run.lastEnd = clock.nsecsElapsed();
                if (!r.status)
                    run.failures << r.status.message;
                run.numbers << r.orderNumber;
                e->clearBasket();
            }
            const std::lock_guard turn(entryTurns());
            e.reset();
        };
        Run a, b;
        {
            DeskThread other(st, s("desk-b"), [&](QSqlDatabase db) { work(db, b, s("2")); });
            work(st.db(), a, s("1"));
        }
        QCOMPARE(a.failures, QStringList());
        QCOMPARE(b.failures, QStringList());
        // They really ran at the same time: each began before the other was done.
        QVERIFY(a.firstStart < b.lastEnd && b.firstStart < a.lastEnd);
        QCOMPARE(QSet<QString>(a.numbers.begin(), a.numbers.end()).unite(QSet<QString>(b.numbers.begin(), b.numbers.end())).size(),
                 2 * kOrders);
        QCOMPARE(count(st, "产品销售开票"), 2 * kOrders);
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='纯净水'")).toInt(), 100 - 3 * kOrders);
        QCOMPARE(st.scalar(s("select 订水总次数 from 客户资料 where id=%1").arg(wang)).toInt(), 5 + 2 * kOrders);
        QCOMPARE(count(st, "销售临时表"), 0);
    }

    void twoDesksCreatingOneNewCustomer()
    {
        // Both desks pass the address check while a third holds the lock; the one that writes
        // second finds the address taken under its own lock.
        TempStation st;
        seedStation(st);
        QSqlDatabase third = st.openSecondConnection(s("third"));
        QSqlQuery(third).exec(s("BEGIN IMMEDIATE"));
        QStringList outcomes;
        std::mutex outcomesLock;
        const auto work = [&](QSqlDatabase db) {
            std::unique_ptr<OrderEntry> e;
            {
                const std::lock_guard turn(entryTurns());
                e = std::make_unique<OrderEntry>(db);
            }
            {
                e->addProduct(kPure, QString());
            }
            OrderInput in = inputFor(s("新客户甲"));
            in.address = s("南区5号");
            in.paymentKind = s("现金");
            const SaveResult r = e->save(in);
            {
                const std::lock_guard turn(outcomesLock);
                outcomes << (r.status.ok ? s("ok") : r.status.message);
            }
            const std::lock_guard turn(entryTurns());
            e.reset();
        };
        {
            DeskThread deskA(st, s("desk-a"), work);
            DeskThread deskB(st, s("desk-b"), work);
            QTest::qWait(600);  // both are waiting for the lock by now
            QSqlQuery(third).exec(s("ROLLBACK"));
        }
        outcomes.sort();
        QCOMPARE(outcomes, QStringList({s("ok"), s("该用户被判断为新用户，但该地址已经被登记")}));
        QCOMPARE(st.scalar(s("select count(*) from 客户资料 where 联系地址='南区5号'")).toInt(), 1);
        QCOMPARE(count(st, "产品销售开票"), 1);
    }

    void aBasketEditWaitsOutASaveAndFailsOnlyOnARealLock()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        fill(e, s("纯净水:2"));
        const qint64 row = e.lines().first().row;
        {
            LockingDesk other(st, false);
            const Status s1 = e.setQuantity(row, s("3"));
            QVERIFY(!s1.ok);
            QCOMPARE(s1.message, s("database is locked"));
        }
        QCOMPARE(e.lines().first().quantity, money("2"));
        QVERIFY(e.setQuantity(row, s("3")).ok);
    }

    void stockMovesAreRelative()
    {
        TempStation st;
        seedStation(st);
        Transaction tx(st.db());
        auto m = books::adjustProductStock(st.db(), s("主库房"), s("纯净水"), money("-3"), books::MissingStockRow::Leave);
        QVERIFY(m.found);
        QCOMPARE(m.before, money("100"));
        QCOMPARE(m.after, money("97"));
        m = books::adjustProductStock(st.db(), s("主库房"), s("空桶"), money("-2"), books::MissingStockRow::Leave);
        QVERIFY(!m.found);
        QVERIFY(!books::productStock(st.db(), s("主库房"), s("空桶")));
        m = books::adjustProductStock(st.db(), s("主库房"), s("空桶"), money("5"));
        QVERIFY(m.found);
        QCOMPARE(m.after, money("5"));
        tx.commit();
        QCOMPARE(*books::productStock(st.db(), s("主库房"), s("空桶")), money("5"));
        QCOMPARE(*books::productStock(st.db(), s("主库房"), s("纯净水")), money("97"));
    }
};

QTEST_MAIN(TestOrderEntry)
#include "tst_orderentry.moc"
