/*
 * Tests OrderEntry, which takes a clerk from finding a customer to a saved order. A test looks up
 * or loads a customer, which fixes the rate, the facts and the default payment kind. It then adds
 * products and edits quantity and price in a basket kept as 销售临时表 rows under the entry's
 * basketKey, and finally saves an OrderInput. Save runs its checks in a fixed order before writing
 * anything. In one transaction it then numbers the order, writes each line, moves stock and
 * updates the customer's totals, balance and points. Later tests use second connections or desk
 * threads to check locking, numbering and rollback between desks.
 */
#include "books/stock.h"
#include "customers/hostilevalues.h"
#include "data/clock.h"
#include "data/dates.h"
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

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

namespace {

// One line of the saved order as a record (the only order unless number is given).
QSqlRecord savedLine(TempStation& st, const QString& product = u"纯净水"_s)
{
    // Newest row first, so with several lines of one product the last one written is returned.
    // rows.value(0) gives an empty record when nothing matched.
    Sql q(st.db(), u"select * from 产品销售开票 where 产品名称=:p order by id desc"_s, {{u"p"_s, product}});
    const auto rows = q.all();
    return rows.value(0);
}

QString basketSummary(OrderEntry& e)
{
    QStringList parts;
    for (const BasketLine& l : e.lines())
        parts << l.product + u':' + l.quantity.toString() + u'@' + l.unitPrice.toString() + u'=' + l.amount.toString()
                     + u'/' + l.amountDue.toString() + u'/' + l.commission;
    return parts.join(u' ');
}

// Fills the basket from "纯净水:3,矿泉水:1".
void fill(OrderEntry& e, const QString& basket, const QString& type = u"家庭"_s)
{
    // An empty text would split into one empty part and add a bucket line, so it returns early.
    if (basket.isEmpty())
        return;
    for (const QString& part : basket.split(u',')) {
        const QString name = part.section(u':', 0, 0);
        const QString qty = part.section(u':', 1, 1);
        // Any name other than the two waters maps to the bucket product.
        const qint64 id = name == u"纯净水"_s ? kPure : name == u"矿泉水"_s ? kMineral : kBucket;
        QVERIFY(e.addProduct(id, type).added);
        // The quantity goes to the last line, which relies on addProduct appending.
        QVERIFY(e.setQuantity(e.lines().last().row, qty).ok);
    }
}

int count(TempStation& st, const char* table)
{
    return st.scalar(u"select count(*) from %1"_s.arg(QString::fromUtf8(table))).toInt();
}

}  // namespace

class TestOrderEntry : public QObject {
    Q_OBJECT
private slots:
    // resetSession undoes the Session settings that earlier tests changed, such as commission mode
    // and stock warning.
    void init() { resetSession(); }

    // ------------------------------------------------------------ lookups and loading

    void lookupsFindOneSeveralOrNone()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        // The added customer shares the phone part 139123 and has a name containing the seeded
        // customer's name, so both searches below find two customers.
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码) values ('王五妹','13912340000','西区9号','A0012')"_s);
        OrderEntry e(st.db());

        // The search matches a contained part. 12345678 lies only within the seeded phone, while
        // 139123 lies within both phones.
        auto l = e.lookup(LookupField::Phone, u"12345678"_s);
        QCOMPARE(l.outcome, Lookup::Found);
        QCOMPARE(l.customer.value(u"id"_s).toLongLong(), wang);

        l = e.lookup(LookupField::Phone, u"139123"_s);
        QCOMPARE(l.outcome, Lookup::Several);
        QCOMPARE(l.message, u"找到的客户数量不唯一！！"_s);
        l = e.lookup(LookupField::Name, u"王五"_s);
        QCOMPARE(l.outcome, Lookup::Several);
        QCOMPARE(l.message, u"对不起，您设置的搜索条件太简单，找到的客户数量不唯一，无法进行准确的客户定位！！"_s);

        l = e.lookup(LookupField::Phone, u"777"_s);
        QCOMPARE(l.outcome, Lookup::NotFound);
        QCOMPARE(l.message, u"没有找到该电话号码，自动识别为新客户，如果您认为是老客户，请重新选择"_s);
        QCOMPARE(e.lookup(LookupField::Name, u"钱七"_s).message,
                 u"没有找到该客户姓名，自动识别为新客户，如果您认为是老客户，请重新选择"_s);
        QCOMPARE(e.lookup(LookupField::Code, u"Z9"_s).message,
                 u"没有找到该手工编码，自动识别为新客户，如果您认为是老客户，请重新选择"_s);
        QCOMPARE(e.lookup(LookupField::Address, u"北区"_s).message,
                 u"没有找到该地址对应的老客户，自动识别为新客户，如果您认为是老客户，请重新选择"_s);
        // A search of spaces only counts as no search at all, not as a search that found nobody.
        QCOMPARE(e.lookup(LookupField::Code, u"  "_s).outcome, Lookup::EmptySearch);

        // Wildcards typed by the clerk are plain characters.
        QCOMPARE(e.lookup(LookupField::Phone, u"%"_s).outcome, Lookup::NotFound);
        QCOMPARE(e.lookup(LookupField::Address, u"东区_号"_s).outcome, Lookup::NotFound);
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码) values ('孙八','100','南区_3%','B_1%x')"_s);
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码) values ('孙九','101','南区a3b','Bz1yx')"_s);
        // If _ and % acted as wildcards, Bz1yx would also match _1%. Finding a single customer
        // shows they are taken literally, and the same holds for 区_3% against 南区a3b.
        l = e.lookup(LookupField::Code, u"_1%"_s);
        QCOMPARE(l.outcome, Lookup::Found);
        QCOMPARE(l.customer.value(u"客户姓名"_s).toString(), u"孙八"_s);
        QCOMPARE(e.lookup(LookupField::Address, u"区_3%"_s).customer.value(u"客户姓名"_s).toString(), u"孙八"_s);

        // Choosing a name from the list: exact; empty is refused; unknown changes nothing.
        l = e.lookupExactName(u"王五"_s);
        QCOMPARE(l.outcome, Lookup::Found);
        QCOMPARE(l.customer.value(u"id"_s).toLongLong(), wang);
        QCOMPARE(e.lookupExactName(u""_s).message,
                 u"不能选择空客户姓名，自动识别为新客户，如果您认为是老客户，请重新选择"_s);
        QCOMPARE(e.lookupExactName(u"王"_s).outcome, Lookup::Unchanged);
    }

    void loadingGathersTheCustomersFacts()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        const QString id = QString::number(wang);
        // These rows produce the facts checked below. Owed buckets are 2 + 1 = 3, one dispenser at
        // rent 0 reads as 借用, deposits are 30 + 20.5 = 50.5, there is a signed order of 2, and the
        // bucket line is one that lastProduct must skip.
        st.exec(u"insert into 多个地址 (客户编号,客户地址) values (%1,'公司3楼')"_s.arg(id));
        st.exec(u"insert into 欠桶 (客户编号,未还数量) values (%1,2),(%1,1)"_s.arg(id));
        st.exec(u"insert into 饮水机租借表 (客户编号,数量,租金) values (%1,1,0)"_s.arg(id));
        st.exec(u"insert into 出租桶 (客户编号,收取押金) values (%1,30),(%1,20.5)"_s.arg(id));
        st.exec(u"insert into 产品销售开票 (单据编号,客户编号,产品名称,产品类型,收款方式,签单数) values "
                  "('202611010001',%1,'矿泉水','桶装水','签单',2),('202611020001',%1,'空桶','空桶','现金',0)"_s.arg(id));
        OrderEntry e(st.db());
        CustomerFacts f = loadWang(e);
        QVERIFY(!f.orderedToday);
        QCOMPARE(f.id, wang);
        QCOMPARE(e.customerId(), wang);
        QCOMPARE(e.customerRate(), money("0.8"));
        QCOMPARE(f.addresses, QStringList({u"东区1号"_s, u"公司3楼"_s}));
        QCOMPARE(*f.workers, QStringList({u"暂不指定"_s, u"张三"_s, u"李四"_s}));
        QCOMPARE(f.owedBuckets, 3);
        QCOMPARE(f.dispensers, u"借用"_s);
        QCOMPARE(f.signedCount, money("2"));
        QCOMPARE(f.deposits, money("50.5"));
        QCOMPARE(f.lastProduct, u"矿泉水"_s);  // the empty-bucket line is not an order of water
        QCOMPARE(f.lastOrderNumber, u"202611010001"_s);
        QCOMPARE(f.lastOrderTime, u"2026-12-01"_s);
        QCOMPARE(f.prepaidBalance, u"50"_s);
        QCOMPARE(f.paymentKind, u"预付款"_s);
        QCOMPARE(e.paymentKind(), u"预付款"_s);

        // Rent makes it a rental; tickets left win over the prepaid balance.
        st.exec(u"update 饮水机租借表 set 租金=10"_s);
        st.exec(u"insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (%1,'纯净水票',4)"_s.arg(id));
        f = loadWang(e);
        QCOMPARE(f.dispensers, u"出租"_s);
        QCOMPARE(f.ticketSum, 4);
        QCOMPARE(f.tickets.size(), 1);
        QCOMPARE(f.paymentKind, u"水票"_s);

        // Several addresses and tickets come in the order they were written, also after a server
        // rewrote one of them, and the tickets as the form's own refresh lists them.
        st.exec(u"insert into 多个地址 (客户编号,客户地址) values (%1,'仓库')"_s.arg(id));
        st.exec(u"update 多个地址 set 客户地址='公司4楼' where 客户地址='公司3楼'"_s);
        st.exec(u"insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (%1,'矿泉水票',2)"_s.arg(id));
        st.exec(u"update 客户水票总表 set 还剩数量=5 where 产品名称='纯净水票'"_s);
        f = loadWang(e);
        QCOMPARE(f.addresses, QStringList({u"东区1号"_s, u"公司4楼"_s, u"仓库"_s}));
        QCOMPARE(f.ticketSum, 7);
        QCOMPARE(f.tickets.size(), 2);
        const QList<TicketBalance> refreshed = e.tickets(wang);
        QCOMPARE(refreshed.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(f.tickets.at(i).product, refreshed.at(i).product);
            QCOMPARE(f.tickets.at(i).remaining, refreshed.at(i).remaining);
        }
        QCOMPARE(f.tickets.first().product, u"纯净水票"_s);
        QCOMPARE(f.lastProduct, u"矿泉水"_s);
        QCOMPARE(f.lastOrderNumber, u"202611010001"_s);
        // the region's workers as the worker list gives them; a load that keeps the list reads none
        QCOMPARE(*f.workers, e.regionWorkers(u"东区"_s));
        // With false the load skips reading workers, so the optional stays empty.
        QVERIFY(!e.load(*e.customerById(wang), false).workers);
        // An order dated on the clock's day sets orderedToday and becomes the last order.
        st.exec(u"insert into 产品销售开票 (单据编号,客户编号,购物日期,产品名称,产品类型) values "
                  "('202612120001',%1,'%2','纯净水','桶装水')"_s.arg(id, dates::isoDate(Clock::instance().today())));
        f = loadWang(e);
        QVERIFY(f.orderedToday);
        QCOMPARE(f.lastOrderNumber, u"202612120001"_s);

        // A customer with nothing: cash, "0" balance, no dispensers.
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址) values ('钱七','555','北区2号')"_s);
        f = e.load(*e.customerById(wang + 1));
        QCOMPARE(f.prepaidBalance, u"0"_s);
        QCOMPARE(f.paymentKind, u"现金"_s);
        QCOMPARE(f.dispensers, u"无"_s);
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

        // In 产品 mode the commission comes from the product at 0.5 each, so 3 give 1.5 under any
        // kind. Under 客户类型, the seeded rate 0.8 gives 0.8 × 3 = 2.4, and a new 单位 customer's rate
        // 2 gives 6. Under 客户地区 a new customer gets 0. 免费 zeroes price and due but leaves
        // commission.
        QTest::newRow("产品 现金") << u"产品"_s << u"现金"_s << true << u"12.5"_s << u"12.5"_s << u"1.5"_s << u"37.5"_s << QString();
        QTest::newRow("产品 水票") << u"产品"_s << u"水票"_s << true << u"12.5"_s << u"12.5"_s << u"1.5"_s << u"37.5"_s << QString();
        QTest::newRow("产品 签单") << u"产品"_s << u"签单"_s << true << u"12.5"_s << u"12.5"_s << u"1.5"_s << u"37.5"_s << QString();
        QTest::newRow("产品 水卡") << u"产品"_s << u"水卡"_s << true << u"12.5"_s << u"12.5"_s << u"1.5"_s << u"37.5"_s << QString();
        QTest::newRow("产品 预付款") << u"产品"_s << u"预付款"_s << true << u"12.5"_s << u"12.5"_s << u"1.5"_s << u"37.5"_s << QString();
        QTest::newRow("产品 免费") << u"产品"_s << u"免费"_s << true << u"0"_s << u"0"_s << u"1.5"_s << u"0"_s << QString();
        QTest::newRow("地区 现金 老客户") << u"客户地区"_s << u"现金"_s << true << u"12.5"_s << u"12.5"_s << u"2.4"_s << u"37.5"_s << QString();
        QTest::newRow("地区 现金 新客户") << u"客户地区"_s << u"现金"_s << false << u"12.5"_s << u"12.5"_s << u"0"_s << u"37.5"_s << QString();
        QTest::newRow("地区 免费 老客户") << u"客户地区"_s << u"免费"_s << true << u"0"_s << u"0"_s << u"2.4"_s << u"0"_s << QString();
        QTest::newRow("类型 现金 老客户") << u"客户类型"_s << u"现金"_s << true << u"12.5"_s << u"12.5"_s << u"2.4"_s << u"37.5"_s << QString();
        QTest::newRow("类型 现金 新客户") << u"客户类型"_s << u"现金"_s << false << u"12.5"_s << u"12.5"_s << u"6"_s << u"37.5"_s << QString();
        QTest::newRow("类型 签单 新客户") << u"客户类型"_s << u"签单"_s << false << u"12.5"_s << u"12.5"_s << u"6"_s << u"37.5"_s << QString();
        QTest::newRow("类型 免费 新客户") << u"客户类型"_s << u"免费"_s << false << u"0"_s << u"0"_s << u"6"_s << u"0"_s << QString();
        // An unknown mode still adds the line, but with no commission and a prompt to set the mode
        // again.
        QTest::newRow("未设置 现金") << u"其他"_s << u"现金"_s << true << u"12.5"_s << u"12.5"_s << u"0"_s << u"37.5"_s
                                  << u"请重新设置送水提成设置"_s;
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
            // The new customer follows a loaded one, so none of the earlier customer's facts may
            // carry into its rate or lines.
            e.setNewCustomer();
            in = inputFor(u"新客户甲"_s);
            in.address = u"新地址8号"_s;
            in.type = u"单位"_s;
            // A new customer shows no balance.
            in.prepaidShown.clear();
        }
        e.setPaymentKind(kind);
        const auto added = e.addProduct(kPure, in.type);
        QVERIFY(added.added);
        QCOMPARE(added.message, message);
        const BasketLine line = e.lines().first();
        QCOMPARE(line.unitPrice.toString(), price);
        QCOMPARE(line.originalPrice->toString(), original);
        QVERIFY(e.setQuantity(line.row, u"3"_s).ok);
        QCOMPARE(e.lines().first().commission, commission);

        const SaveResult r = e.save(in);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        const QSqlRecord saved = savedLine(st);
        QCOMPARE(Money::fromDb(saved.value(u"提成"_s)).toString(), commission);
        QCOMPARE(Money::fromDb(saved.value(u"应付货款"_s)).toString(), due);
        QCOMPARE(Money::fromDb(saved.value(u"欠款"_s)).toString(), due);
        QCOMPARE(Money::fromDb(saved.value(u"原价"_s)).toString(), original);
        QCOMPARE(saved.value(u"收款方式"_s).toString(), kind);
        // A new customer's stored commission is its type's rate under 客户类型 mode and 0 under every
        // other mode.
        if (!existing)
            QCOMPARE(Money::fromDb(st.scalar(u"select 提成 from 客户资料 where id=%1"_s.arg(r.customerId))).toString(),
                     mode == u"客户类型"_s ? u"2"_s : u"0"_s);
    }

    void editingQuantityPriceAndPaymentKind()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        // No customer is loaded, so the line takes list price with no customer rate.
        e.setPaymentKind(u"现金"_s);
        e.addProduct(kPure, QString());
        const qint64 row = e.lines().first().row;
        QVERIFY(e.setQuantity(row, u"3"_s).ok);
        QCOMPARE(basketSummary(e), u"纯净水:3@12.5=37.5/37.5/1.5"_s);
        // The text columns hold plain decimals.
        QCOMPARE(st.scalar(u"select 总金额 from 销售临时表 where rowid=%1"_s.arg(row)).toDouble(), 37.5);
        QCOMPARE(st.scalar(u"select 提成 from 销售临时表 where rowid=%1"_s.arg(row)).toString(), u"1.5"_s);

        // A price edit re-prices the line but leaves the commission.
        QVERIFY(e.setPrice(row, u"11"_s).ok);
        QCOMPARE(basketSummary(e), u"纯净水:3@11=33/33/1.5"_s);
        QVERIFY(e.setQuantity(row, u"2.5"_s).ok);
        QCOMPARE(basketSummary(e), u"纯净水:2.5@11=27.5/27.5/1.25"_s);

        // "免费" zeroes the amounts to pay and back; 应付货款 stays.
        e.setPaymentKind(u"免费"_s);
        QCOMPARE(basketSummary(e), u"纯净水:2.5@11=0/27.5/1.25"_s);
        // A line added under 免费 is priced 0 and stays 0 after the kind returns to cash, while the
        // earlier line is repriced back to 27.5.
        e.addProduct(kMineral, QString());  // added while free: price 0
        e.setPaymentKind(u"现金"_s);
        QCOMPARE(basketSummary(e), u"纯净水:2.5@11=27.5/27.5/1.25 矿泉水:1@0=0/0/1"_s);

        // Typed numbers that are not numbers are refused and change nothing.
        QCOMPARE(e.setQuantity(row, u"abc"_s).message, u"数量必须是数字！！"_s);
        QCOMPARE(e.setQuantity(row, u""_s).message, u"数量必须是数字！！"_s);
        // Full-width digits are refused just like letters.
        QCOMPARE(e.setQuantity(row, u"１２ａ"_s).message, u"数量必须是数字！！"_s);
        QCOMPARE(e.setQuantity(row, u"-1"_s).message, u"数量不能为负数！！"_s);
        QCOMPARE(e.setPrice(row, u"1.2.3"_s).message, u"单价必须是数字！！"_s);
        QCOMPARE(e.setPrice(row, u"-5"_s).message, u"单价不能为负数！！"_s);
        // Only the first line is compared, because every refusal targeted it.
        QCOMPARE(basketSummary(e).section(u' ', 0, 0), u"纯净水:2.5@11=27.5/27.5/1.25"_s);

        // Deleting a line.
        e.deleteLine(row);
        QCOMPARE(e.lines().size(), 1);
    }

    void specialPriceAndLastOrderReload()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        // A special price of 10 for this customer beats the list price of 12.5 and is also
        // recorded as the original price.
        st.exec(u"insert into 特价表 (客户编号,产品名称,特价) values (%1,'纯净水',10)"_s.arg(wang));
        Session::current().station.stockWarning = u"不提示"_s;
        {
            OrderEntry e(st.db());
            loadWang(e);
            e.setPaymentKind(u"现金"_s);
            e.addProduct(kPure, QString());
            QCOMPARE(e.lines().first().unitPrice, money("10"));
            QCOMPARE(*e.lines().first().originalPrice, money("10"));
            e.setQuantity(e.lines().first().row, u"2"_s);
            e.addProduct(kMineral, QString());
            // The mineral line is saved at 14, and the reload later takes that price from the
            // saved line.
            e.setPrice(e.lines().last().row, u"14"_s);  // charged 14 last time
            e.addProduct(kBucket, QString());
            QVERIFY(e.save(inputFor()).status.ok);
        }
        {
            // A later order of empty buckets only does not count as the last order of water.
            OrderEntry e(st.db());
            loadWang(e);
            e.setPaymentKind(u"现金"_s);
            e.addProduct(kBucket, QString());
            QVERIFY(e.save(inputFor()).status.ok);
        }
        // Today's list price does not matter; the special price does.
        st.exec(u"update 产品列表 set 单价=20"_s);
        st.exec(u"update 特价表 set 特价=9"_s);

        OrderEntry e(st.db());
        const CustomerFacts f = loadWang(e);
        QCOMPARE(f.lastProduct, u"矿泉水"_s);
        e.setPaymentKind(u"现金"_s);
        // The reload replaces this line rather than adding to it.
        e.addProduct(kPure, QString());  // something in the basket that the reload replaces
        QVERIFY(e.reloadLastOrder().ok);
        QCOMPARE(basketSummary(e), u"纯净水:2@9=18/18/1 矿泉水:1@14=14/14/1 空桶:1@30=30/30/0"_s);
        QCOMPARE(*e.lines().at(1).originalPrice, money("14"));

        // Under "免费" the reloaded order stays free.
        e.setPaymentKind(u"免费"_s);
        QVERIFY(e.reloadLastOrder().ok);
        QCOMPARE(basketSummary(e), u"纯净水:2@9=0/18/1 矿泉水:1@14=0/14/1 空桶:1@30=0/30/0"_s);

        // A customer without earlier orders reloads an empty basket.
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址) values ('钱七','555','北区2号')"_s);
        // The customer without orders gives the reload nothing to copy, and the basket ends empty.
        e.load(*e.customerById(wang + 1));
        QVERIFY(e.reloadLastOrder().ok);
        QVERIFY(e.lines().isEmpty());
    }

    void lastProductButtonAddsAtListPrice()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        st.exec(u"insert into 特价表 (客户编号,产品名称,特价) values (%1,'矿泉水',9)"_s.arg(wang));
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        // The last-product button uses the list price of 15 and ignores the special price of 9, so
        // no original price is set. A product that does not exist is not added.
        QVERIFY(e.addLastProduct(u"矿泉水"_s, QString()).added);
        QVERIFY(!e.addLastProduct(u"没有的产品"_s, QString()).added);
        const BasketLine l = e.lines().first();
        QCOMPARE(l.unitPrice, money("15"));
        QVERIFY(!l.originalPrice);
        QCOMPARE(l.commission, u"1"_s);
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

        // Each row also leaves later fields empty or wrong, so its message shows which check runs
        // first. The order is: SMS worker, prepaid balance, worker, address, warehouse, basket,
        // stock, and then a new customer's address that is already taken.
        QTest::newRow("短信无配送工") << true << u"预付款"_s << u"1"_s << u"暂不指定"_s << QString() << QString() << QString()
                                << false << u"发送短信必须选择配送工！！"_s;
        QTest::newRow("预付款不足") << false << u"预付款"_s << u"30"_s << QString() << QString() << QString()
                               << u"纯净水:3"_s << true << u"预付款金额不足，请采取其他方式支付！！"_s;
        // An empty shown balance is refused even though the stored 50 would cover 3 × 12.5 = 37.5.
        QTest::newRow("预付款余额为空") << false << u"预付款"_s << QString() << u"张三"_s << u"东区1号"_s << u"主库房"_s
                                 << u"纯净水:3"_s << true << u"预付款金额不足，请采取其他方式支付！！"_s;
        QTest::newRow("无配送工") << false << u"现金"_s << QString() << QString() << QString() << QString() << QString()
                              << true << u"请选择配送工！！"_s;
        QTest::newRow("无地址") << false << u"现金"_s << QString() << u"张三"_s << QString() << QString() << QString()
                             << true << u"请填写客户地址！！"_s;
        QTest::newRow("无库房") << false << u"现金"_s << QString() << u"暂不指定"_s << u"东区1号"_s << QString() << QString()
                             << true << u"请填写库房名称！！"_s;
        QTest::newRow("空篮子") << false << u"现金"_s << QString() << u"张三"_s << u"新地址8号"_s << u"主库房"_s
                             << QString() << false << u"请输入订水内容！！"_s;
        // The bucket has no stock row in the main warehouse, so its line is refused as having no
        // goods.
        QTest::newRow("没有货") << false << u"现金"_s << QString() << u"张三"_s << u"东区1号"_s << u"主库房"_s
                             << u"纯净水:1,空桶:1"_s << false << u"空桶在主库房没有货了"_s;
        QTest::newRow("库存不足") << false << u"现金"_s << QString() << u"张三"_s << u"东区1号"_s << u"主库房"_s
                              << u"纯净水:101"_s << false << u"纯净水在主库房订水数量大于库存数量"_s;
        // Each mineral line fits the stock of 50 on its own, but 30 + 21 = 51 does not, because
        // stock is checked per product across lines.
        QTest::newRow("同一产品两行") << false << u"现金"_s << QString() << u"张三"_s << u"东区1号"_s << u"主库房"_s
                                << u"矿泉水:30,纯净水:1,矿泉水:21"_s << true << u"矿泉水在主库房订水数量大于库存数量"_s;
        // A new customer whose address is already the seeded customer's is refused.
        QTest::newRow("新客户地址已登记") << false << u"现金"_s << QString() << u"张三"_s << u"东区1号"_s << u"主库房"_s
                                  << u"纯净水:1"_s << false << u"该用户被判断为新用户，但该地址已经被登记"_s;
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
        OrderInput in = inputFor(existing ? u"王五"_s : u"新客户甲"_s);
        in.smsWorker = sms;
        in.prepaidShown = prepaidShown;
        in.worker = worker;
        in.address = address;
        in.warehouse = warehouse;
        // Counted before the save, to show that a refused save creates no customer.
        const int customers = count(st, "客户资料");
        const SaveResult r = e.save(in);
        QVERIFY(!r.status.ok);
        QVERIFY(!r.checksPassed);
        QCOMPARE(r.status.message, message);
        QCOMPARE(count(st, "产品销售开票"), 0);
        QCOMPARE(count(st, "客户资料"), customers);
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='纯净水'"_s).toInt(), 100);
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

        // none is a null QVariant, meaning 回单登记 must stay NULL.
        const QVariant none;
        const QString now = u"2026-12-12 09:30:00"_s;
        // Cash delivery: not shipped, nothing sent, not paid, and a commission of 1.5 on 3.
        QTest::newRow("送货 现金") << u"现金"_s << u"张三"_s << false << u"需要"_s << false << u"张三"_s << u"1.5"_s << 0 << u"0"_s
                               << QString() << 0 << none << u"37.5"_s;
        QTest::newRow("未指定配送工") << u"签单"_s << u"暂不指定"_s << false << u"需要"_s << false << u"暂不指定"_s << u"1.5"_s << 0
                                << u"0"_s << QString() << 0 << none << u"37.5"_s;
        // Pickup clears the worker and commission and ships at once: all 3 are sent, and the
        // shipping time is the save's instant.
        QTest::newRow("自提") << u"现金"_s << u"张三"_s << true << u"需要"_s << false << QString() << u"0"_s << 1 << u"3"_s << now
                            << 0 << none << u"37.5"_s;
        // Without a shipping step the line is shipped with all 3 sent, but with an empty shipping
        // time.
        QTest::newRow("不需要发货") << u"水票"_s << u"张三"_s << false << u"不需要"_s << false << u"张三"_s << u"1.5"_s << 1
                               << u"3"_s << QString() << 0 << none << u"37.5"_s;
        // Prepaid lines start paid, with receipt 否.
        QTest::newRow("预付款") << u"预付款"_s << u"张三"_s << false << u"需要"_s << false << u"张三"_s << u"1.5"_s << 0 << u"0"_s
                             << QString() << 1 << QVariant(u"否"_s) << u"37.5"_s;
        QTest::newRow("预付款 不拿配送提成") << u"预付款"_s << u"李四"_s << false << u"需要"_s << false << u"李四"_s << u"0"_s << 0
                                    << u"0"_s << QString() << 1 << QVariant(u"否"_s) << u"37.5"_s;
        QTest::newRow("自提 预付款") << u"预付款"_s << QString() << true << u"需要"_s << false << QString() << u"0"_s << 1 << u"3"_s
                                << now << 1 << QVariant(u"否"_s) << u"37.5"_s;
        QTest::newRow("免费") << u"免费"_s << u"张三"_s << false << u"需要"_s << false << u"张三"_s << u"1.5"_s << 0 << u"0"_s
                            << QString() << 0 << none << u"0"_s;
        QTest::newRow("预约") << u"水卡"_s << u"张三"_s << false << u"需要"_s << true << u"张三"_s << u"1.5"_s << 0 << u"0"_s
                            << QString() << 0 << none << u"37.5"_s;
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
        // A ticket row with 0 left makes 剩余水票 read 0 rather than NULL.
        st.exec(u"insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (%1,'纯净水票',0)"_s.arg(wang));
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(kind);
        fill(e, u"纯净水:3"_s);
        OrderInput in = inputFor();
        in.worker = worker;
        in.pickup = pickup;
        in.appointment = appointment;
        in.appointmentDate = QDate(2026, 12, 13);
        in.appointmentTime = QTime(10, 0);
        const SaveResult r = e.save(in);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        // An appointment's day replaces the clock's day in both the number prefix and 购物日期.
        const QString day = appointment ? u"20261213"_s : u"20261212"_s;
        QCOMPARE(r.orderNumber, day + u"0001"_s);

        const QSqlRecord l = savedLine(st);
        QCOMPARE(l.value(u"单据编号"_s).toString(), r.orderNumber);
        QCOMPARE(l.value(u"购物日期"_s).toString(), appointment ? u"2026-12-13"_s : u"2026-12-12"_s);
        QCOMPARE(l.value(u"配送工"_s).toString(), expWorker);
        QCOMPARE(Money::fromDb(l.value(u"提成"_s)).toString(), commission);
        QCOMPARE(l.value(u"发货完毕"_s).toInt(), shipped);
        QVERIFY(!l.value(u"发货完毕"_s).isNull());
        QCOMPARE(Money::fromDb(l.value(u"已发数量"_s)).toString(), sentQty);
        QCOMPARE(l.value(u"发货时间"_s).toString(), shipTime);
        QVERIFY(!l.value(u"发货时间"_s).isNull());
        QCOMPARE(l.value(u"交款完毕"_s).toInt(), paid);
        QVERIFY(!l.value(u"交款完毕"_s).isNull());
        QCOMPARE(l.value(u"回单登记"_s).isNull(), receipt.isNull());
        if (!receipt.isNull())
            QCOMPARE(l.value(u"回单登记"_s).toString(), receipt.toString());
        QCOMPARE(Money::fromDb(l.value(u"应付货款"_s)).toString(), due);
        QCOMPARE(Money::fromDb(l.value(u"欠款"_s)).toString(), due);
        QCOMPARE(l.value(u"是否预约"_s).toInt(), appointment ? 1 : 0);
        QCOMPARE(l.value(u"预约时间"_s).isNull(), !appointment);
        if (appointment)
            QCOMPARE(l.value(u"预约时间"_s).toString(), u"2026-12-13 10:00:00"_s);

        // The columns every order writes alike.
        QCOMPARE(l.value(u"客户编号"_s).toLongLong(), wang);
        QCOMPARE(l.value(u"收款方式"_s).toString(), kind);
        QCOMPARE(Money::fromDb(l.value(u"数量"_s)), money("3"));
        QCOMPARE(Money::fromDb(l.value(u"销售单价"_s)).toString(), kind == u"免费"_s ? u"0"_s : u"12.5"_s);
        QCOMPARE(l.value(u"时间"_s).toString(), u"2026-12-12 09:30:00"_s);
        QCOMPARE(l.value(u"订水时间"_s).toString(), u"09:30:00"_s);
        QCOMPARE(l.value(u"区域"_s).toString(), u"东区"_s);
        QCOMPARE(l.value(u"小区域"_s).toString(), u"花园小区"_s);
        QCOMPARE(l.value(u"地址"_s).toString(), u"东区1号"_s);
        QCOMPARE(l.value(u"电话"_s).toString(), u"13912345678"_s);
        QCOMPARE(l.value(u"客户姓名"_s).toString(), u"王五"_s);
        QCOMPARE(l.value(u"单位"_s).toString(), u"王家"_s);
        QCOMPARE(l.value(u"手工编号"_s).toString(), u"A001"_s);
        QCOMPARE(l.value(u"客户类型"_s).toString(), u"家庭"_s);
        QCOMPARE(l.value(u"库房名称"_s).toString(), u"主库房"_s);
        QCOMPARE(l.value(u"发货备注"_s).toString(), u"放门口"_s);
        QCOMPARE(l.value(u"操作员"_s).toString(), u"管理员"_s);
        // The interval counts the days from the customer's seeded last order time to the clock's
        // day.
        QCOMPARE(l.value(u"订水间隔天数"_s).toInt(), 11);
        QCOMPARE(l.value(u"产品类型"_s).toString(), u"桶装水"_s);
        QCOMPARE(Money::fromDb(l.value(u"历史欠桶"_s)), money("2"));
        QCOMPARE(Money::fromDb(l.value(u"历史签单"_s)), money("1"));
        QCOMPARE(l.value(u"剩余水票"_s).toInt(), 0);
        QVERIFY(!l.value(u"剩余水票"_s).isNull());
        // The stock before and after: 100 - 3 = 97.
        QCOMPARE(Money::fromDb(l.value(u"售前库存"_s)), money("100"));
        QCOMPARE(Money::fromDb(l.value(u"售后库存"_s)), money("97"));
        QCOMPARE(Money::fromDb(l.value(u"原价"_s)).toString(), kind == u"免费"_s ? u"0"_s : u"12.5"_s);
        QVERIFY(l.value(u"录音文件"_s).isNull());

        // Stock and the customer's totals.
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='纯净水'"_s).toInt(), 97);
        Sql c(st.db(), u"select * from 客户资料 where id=:id"_s, {{u"id"_s, wang}});
        const QSqlRecord cust = c.all().first();
        // Quantity and visits are one order more than seeded. The amount is 125 plus the due,
        // which is 0 when the order is free.
        QCOMPARE(cust.value(u"订水总数量"_s).toInt(), 13);
        QCOMPARE(cust.value(u"订水总次数"_s).toInt(), 6);
        QCOMPARE(Money::fromDb(cust.value(u"订水总金额"_s)), money("125") + *Money::parse(due));
        const bool prepaid = kind == u"预付款"_s;
        // Prepaid takes 37.5 from 50, leaving 12.5, and adds 37.5 to 100 points. Every other kind
        // leaves both as seeded.
        QCOMPARE(Money::fromDb(cust.value(u"预付款剩余"_s)), prepaid ? money("12.5") : money("50"));
        QCOMPARE(Money::fromDb(cust.value(u"积分"_s)), prepaid ? money("137.5") : money("100"));
        QCOMPARE(cust.value(u"最后订水时间"_s).toString(), u"2026-12-12"_s);
    }

    void prepaidBalanceIsTakenOnceAndCheckedOnStoredValue()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        QCOMPARE(e.paymentKind(), u"预付款"_s);
        fill(e, u"纯净水:3"_s);
        e.setPrice(e.lines().first().row, u"12"_s);  // 36
        // At 3 × 12 = 36 the balance goes from 50 to 14, and points go from 100 to 136.
        QVERIFY(e.save(inputFor()).status.ok);
        Sql c(st.db(), u"select 预付款剩余,积分 from 客户资料 where id=:id"_s, {{u"id"_s, wang}});
        auto rec = c.all().first();
        QCOMPARE(Money::fromDb(rec.value(0)), money("14"));
        QCOMPARE(Money::fromDb(rec.value(1)), money("136"));
        const QSqlRecord l = savedLine(st);
        QCOMPARE(l.value(u"交款完毕"_s).toInt(), 1);
        QCOMPARE(l.value(u"回单登记"_s).toString(), u"否"_s);

        // A balance of 30 does not pay 36.
        st.exec(u"update 客户资料 set 预付款剩余=30"_s);
        OrderEntry f(st.db());
        loadWang(f);
        fill(f, u"纯净水:3"_s);
        f.setPrice(f.lines().first().row, u"12"_s);
        OrderInput in = inputFor();
        in.prepaidShown = u"30"_s;
        // A shown 30 and a stored 30 are both short of 36.
        QCOMPARE(f.save(in).status.message, u"预付款金额不足，请采取其他方式支付！！"_s);

        // The form showed 50, but another desk spent it meanwhile: the stored balance decides.
        in.prepaidShown = u"50"_s;
        const SaveResult r = f.save(in);
        QCOMPARE(r.status.message, u"预付款金额不足，请采取其他方式支付！！"_s);
        // Only the first order's line exists, and the balance stays untouched at 30.
        QCOMPARE(count(st, "产品销售开票"), 1);
        QCOMPARE(Money::fromDb(st.scalar(u"select 预付款剩余 from 客户资料 where id=%1"_s.arg(wang))), money("30"));

        // A new customer has no balance, whatever a field says.
        OrderEntry n(st.db());
        // No customer is loaded, so no balance can pay.
        n.setPaymentKind(u"预付款"_s);
        fill(n, u"纯净水:1"_s);
        OrderInput ni = inputFor(u"新客户甲"_s);
        ni.address = u"南区5号"_s;
        QCOMPARE(n.save(ni).status.message, u"预付款金额不足，请采取其他方式支付！！"_s);
        QCOMPARE(count(st, "客户资料"), 1);
    }

    void freeOrderCountsOnlyTheVisit()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"免费"_s);
        fill(e, u"纯净水:2,矿泉水:1"_s);
        QVERIFY(e.save(inputFor()).status.ok);
        // Both lines owe nothing and the amount total stays 125, yet visits and quantity grow as
        // they would for a paid order.
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票 where 应付货款=0 and 欠款=0"_s).toInt(), 2);
        QCOMPARE(Money::fromDb(st.scalar(u"select 订水总金额 from 客户资料 where id=%1"_s.arg(wang))), money("125"));
        QCOMPARE(st.scalar(u"select 订水总次数 from 客户资料 where id=%1"_s.arg(wang)).toInt(), 6);
        QCOMPARE(st.scalar(u"select 订水总数量 from 客户资料 where id=%1"_s.arg(wang)).toInt(), 13);
    }

    void newCustomerIsCreatedWithTheOrder()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        Session::current().business.commissionMode = u"客户类型"_s;
        OrderEntry e(st.db());
        e.setPaymentKind(u"现金"_s);
        // Lines are priced for type 单位, the type the new customer will get.
        fill(e, u"纯净水:1.5,矿泉水:1"_s, u"单位"_s);
        OrderInput in = inputFor(QString());  // no name: saved as a space
        in.address = u"南区5号"_s;
        in.type = u"单位"_s;
        // With no last order time, the interval column stays NULL on both lines, as checked below.
        in.lastOrderTime.clear();
        in.smsWorker = true;
        const SaveResult r = e.save(in);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        // The new customer takes the next id, and the entry switches to it.
        QCOMPARE(r.customerId, wang + 1);
        QCOMPARE(e.customerId(), r.customerId);
        Sql c(st.db(), u"select * from 客户资料 where id=:id"_s, {{u"id"_s, r.customerId}});
        const QSqlRecord cust = c.all().first();
        QCOMPARE(cust.value(u"客户姓名"_s).toString(), u" "_s);
        QCOMPARE(cust.value(u"联系地址"_s).toString(), u"南区5号"_s);
        QCOMPARE(cust.value(u"订水总数量"_s).toInt(), 2);  // 2.5 cut to a whole number
        // 1.5 × 12.5 = 18.75, plus 1 × 15, gives 33.75.
        QCOMPARE(Money::fromDb(cust.value(u"订水总金额"_s)), money("33.75"));
        QCOMPARE(cust.value(u"订水总次数"_s).toInt(), 1);
        // A commission of 2 is the 单位 rate under 客户类型 mode.
        QCOMPARE(Money::fromDb(cust.value(u"提成"_s)), money("2"));
        QCOMPARE(cust.value(u"最后订水时间"_s).toString(), u"2026-12-12"_s);
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票 where 客户编号=%1 and 订水间隔天数 is null"_s.arg(r.customerId))
                     .toInt(),
                 2);

        // The worker's SMS.
        Sql q(st.db(), u"select neirong,shouji,xingming,fssj,fasongwanbi from fasongneirong"_s);
        const auto sms = q.all();
        QCOMPARE(sms.size(), 1);
        // The text is the name (here a space), phone, address, the products in brackets, the code
        // and a closing signature, with no delivery note.
        QCOMPARE(sms.first().value(0).toString(), u" /13912345678/南区5号[纯净水:1.5矿泉水:1]A001/【禾沐水站】"_s);
        QCOMPARE(sms.first().value(1).toString(), u"13800000001"_s);
        QCOMPARE(sms.first().value(2).toString(), u"张三"_s);
        QCOMPARE(sms.first().value(3).toString(), QString());
        QCOMPARE(sms.first().value(4).toInt(), 0);
    }

    void smsTextOfTheButton()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        fill(e, u"纯净水:3,矿泉水:2"_s);
        // Only the first call, asked to include it, adds the delivery note between the code and
        // the signature.
        QCOMPARE(e.smsText(inputFor(), true), u"王五/13912345678/东区1号[纯净水:3矿泉水:2]A001/放门口/【禾沐水站】"_s);
        QCOMPARE(e.smsText(inputFor(), false), u"王五/13912345678/东区1号[纯净水:3矿泉水:2]A001/【禾沐水站】"_s);
    }

    void choosingAnExtraAddressKeepsTheOldDefault()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        st.exec(u"insert into 多个地址 (客户编号,客户地址) values (%1,'公司3楼')"_s.arg(wang));
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        fill(e, u"纯净水:1"_s);
        OrderInput in = inputFor();
        in.address = u"公司3楼"_s;
        // Choosing an extra address makes it the customer's default and moves the old default into
        // the extra list, so no address is lost or doubled.
        QVERIFY(e.save(in).status.ok);
        QCOMPARE(st.scalar(u"select 联系地址 from 客户资料 where id=%1"_s.arg(wang)).toString(), u"公司3楼"_s);
        QCOMPARE(st.scalar(u"select count(*) from 多个地址 where 客户编号=%1 and 客户地址='东区1号'"_s.arg(wang)).toInt(), 1);
        QCOMPARE(savedLine(st).value(u"地址"_s).toString(), u"公司3楼"_s);
        // The list holds the same two addresses, each once.
        QCOMPARE(loadWang(e).addresses, QStringList({u"公司3楼"_s, u"东区1号"_s}));

        // A corrected default replaces the old text; the extra addresses stay as they were.
        e.setPaymentKind(u"现金"_s);
        in.address = u"公司3楼A座"_s;
        // Changing the default address rewrites it in place and leaves the extra list as it was.
        QVERIFY(e.save(in).status.ok);
        QCOMPARE(loadWang(e).addresses, QStringList({u"公司3楼A座"_s, u"东区1号"_s}));
    }

    void withoutStockCheckAMissingRowIsLeftAlone()
    {
        TempStation st;
        seedStation(st);
        // With stock warnings off, save skips the stock checks, so missing rows and overdrawn
        // stock are let through.
        Session::current().station.stockWarning = u"不提示"_s;
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        fill(e, u"空桶:1,纯净水:120,空桶:2"_s);
        // The first bucket line has no stock row, so its figures stay empty. Pure water at 120
        // from 100 leaves -20. The second bucket line carries the previous line's 100 and -20, and
        // no bucket row is created.
        QVERIFY(e.save(inputFor()).status.ok);
        Sql q(st.db(), u"select 产品名称,售前库存,售后库存 from 产品销售开票 order by id"_s);
        const auto rows = q.all();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(Money::fromDb(rows.at(0).value(1)), Money());
        QCOMPARE(Money::fromDb(rows.at(0).value(2)), Money());
        QCOMPARE(Money::fromDb(rows.at(1).value(2)), money("-20"));
        QCOMPARE(Money::fromDb(rows.at(2).value(1)), money("100"));  // the figures of the line before
        QCOMPARE(Money::fromDb(rows.at(2).value(2)), money("-20"));
        QCOMPARE(st.scalar(u"select count(*) from 库存总表 where 产品名称='空桶'"_s).toInt(), 0);
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='纯净水'"_s).toInt(), -20);
    }

    void orderNumbersFollowTheDatePrefix()
    {
        TempStation st;
        seedStation(st);
        // A moved order keeps its number: the prefix counts, not the order date.
        st.exec(u"insert into 产品销售开票 (单据编号,购物日期,产品名称) values ('202612120005','2026-12-14','纯净水')"_s);
        const auto saveOne = [&](QSqlDatabase db, bool appointment) {
            OrderEntry e(db);
            loadWang(e);
            e.setPaymentKind(u"现金"_s);
            fill(e, u"纯净水:1"_s);
            OrderInput in = inputFor();
            in.appointment = appointment;
            in.appointmentDate = QDate(2026, 12, 13);
            in.appointmentTime = QTime(8, 0);
            const SaveResult r = e.save(in);
            // Returns the number on success and the message on failure, so one comparison checks
            // either case.
            return r.status.ok ? r.orderNumber : r.status.message;
        };
        QCOMPARE(saveOne(st.db(), false), u"202612120006"_s);
        // Another desk on its own connection.
        QCOMPARE(saveOne(st.openSecondConnection(), false), u"202612120007"_s);
        // An appointment is numbered under its own day's prefix, starting at 0001.
        QCOMPARE(saveOne(st.db(), true), u"202612130001"_s);

        // A day whose numbers are used up is refused, not carried into the date digits.
        st.exec(u"insert into 产品销售开票 (单据编号,购物日期,产品名称) values ('202612129999','2026-12-12','纯净水')"_s);
        QCOMPARE(saveOne(st.db(), false), u"2026-12-12的单据编号已经用完（每天最多9999单），无法下单！！"_s);
        // No number with a 10xx suffix was written, so the suffix did not grow into a fifth digit.
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票 where 单据编号 like '2026121210%'"_s).toInt(), 0);
    }

    void twoDesksSavingGetDistinctNumbers()
    {
        TempStation st;
        seedStation(st);
        // Two entries on separate connections must get separate baskets.
        QSqlDatabase other = st.openSecondConnection();
        OrderEntry a(st.db());
        OrderEntry b(other);
        for (OrderEntry* e : {&a, &b}) {
            loadWang(*e);
            e->setPaymentKind(u"现金"_s);
            fill(*e, u"纯净水:1"_s);
        }
        QVERIFY(a.basketKey() != b.basketKey());
        QCOMPARE(a.lines().size(), 1);
        QCOMPARE(b.lines().size(), 1);

        // Each desk takes its number under its own write lock.
        const SaveResult rb = b.save(inputFor());
        const SaveResult ra = a.save(inputFor());
        QVERIFY(ra.status.ok && rb.status.ok);
        QCOMPARE(rb.orderNumber, u"202612120001"_s);
        QCOMPARE(ra.orderNumber, u"202612120002"_s);
        QCOMPARE(st.scalar(u"select count(distinct 单据编号) from 产品销售开票"_s).toInt(), 2);
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='纯净水'"_s).toInt(), 98);
    }

    void failedTransactionWritesNothing()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        // The station refuses inserts into the order table with the text x. Save then reports its
        // failure prefix followed by x, and checksPassed tells this apart from a failed check.
        st.refuse(u"insert"_s, u"产品销售开票"_s, u"x"_s);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        fill(e, u"纯净水:3,矿泉水:1"_s);
        OrderInput in = inputFor();
        in.smsWorker = true;
        const SaveResult r = e.save(in);
        QVERIFY(!r.status.ok);
        QVERIFY(r.checksPassed);
        QCOMPARE(r.status.message, u"下单失败:x"_s);
        QCOMPARE(count(st, "产品销售开票"), 0);
        QCOMPARE(count(st, "fasongneirong"), 0);
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='纯净水'"_s).toInt(), 100);
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='矿泉水'"_s).toInt(), 50);
        Sql c(st.db(), u"select 订水总次数,订水总金额,最后订水时间 from 客户资料 where id=:id"_s, {{u"id"_s, wang}});
        const QSqlRecord cust = c.all().first();
        QCOMPARE(cust.value(0).toInt(), 5);
        QCOMPARE(Money::fromDb(cust.value(1)), money("125"));
        QCOMPARE(cust.value(2).toString(), u"2026-12-01"_s);
        QCOMPARE(e.lines().size(), 2);  // the basket is kept

        // A new customer is not left behind either; the call form's text has a full-width colon.
        EntryRules call;
        call.failurePrefix = u"下单失败："_s;
        OrderEntry n(st.db(), call);
        n.setPaymentKind(u"现金"_s);
        fill(n, u"纯净水:1"_s);
        OrderInput ni = inputFor(u"新客户甲"_s);
        ni.address = u"南区5号"_s;
        QCOMPARE(n.save(ni).status.message, u"下单失败：x"_s);
        QCOMPARE(count(st, "客户资料"), 1);
    }

    void basketNumbersThatAreNotNumbersAreRefused()
    {
        if (TempStation::onPostgres())
            QSKIP("a server's number columns refuse text: only the station file can hold it");
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        fill(e, u"纯净水:1"_s);
        // Something outside the entry wrote text into the basket.
        Sql(st.db(), u"update 销售临时表 set 数量='三' where 电话号码=:k"_s, {{u"k"_s, e.basketKey()}}).run();
        QCOMPARE(e.save(inputFor()).status.message, u"数量必须是数字！！"_s);
        Sql(st.db(), u"update 销售临时表 set 数量=1,销售单价='12元' where 电话号码=:k"_s, {{u"k"_s, e.basketKey()}}).run();
        QCOMPARE(e.save(inputFor()).status.message, u"单价必须是数字！！"_s);
        QCOMPARE(count(st, "产品销售开票"), 0);
    }

    // The order save and the save of the new customer alone (from either order form) hold to the
    // customer's rules: each hostile value is stored as the customer service stores it (on the
    // customer and the order line), or refused with the form's message and nothing written.
    void savingHoldsToTheCustomerRules_data() { wd::test::addHostileRows({u"order"_s, u"customer only"_s, u"call customer only"_s}); }
    void savingHoldsToTheCustomerRules()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        QFETCH(QString, way);
        TempStation st;
        seedStation(st);
        EntryRules rules;
        // The call form's rules leave the phone prompt to the customer rules, so the expected
        // message differs from the manual form's.
        rules.customerOnlyNeedsPhone = way != u"call customer only"_s;
        OrderEntry e(st.db(), rules);
        e.setPaymentKind(u"现金"_s);
        fill(e, u"纯净水:1"_s);
        OrderInput in = inputFor(u"新客户"_s);
        in.address = u"南区5号"_s;
        setCustomerColumn(in, column, value);
        // The order way saves both the order and the customer; the other two ways save the
        // customer only.
        const SaveResult r = way == u"order"_s ? e.save(in) : e.saveCustomerOnly(in);
        // The manual form asks for a missing phone in its own words first.
        if (way == u"customer only"_s && column == u"联系电话"_s && value.trimmed().isEmpty())
            message = u"请输入客户联系电话"_s;
        if (!message.isEmpty()) {
            QCOMPARE(r.status.message, message);
            QCOMPARE(count(st, "客户资料"), 1);
            QCOMPARE(count(st, "产品销售开票"), 0);
            return;
        }
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        QCOMPARE(st.scalar(u"select %1 from 客户资料 where id=%2"_s.arg(column).arg(r.customerId)).toString(), stored);
        if (way == u"order"_s)
            QCOMPARE(st.scalar(u"select 地址 from 产品销售开票"_s).toString(), column == u"联系地址"_s ? stored : in.address);
        else
            QCOMPARE(count(st, "产品销售开票"), 0);
    }

    void savingTheNewCustomerOnly()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        Session::current().business.commissionMode = u"客户类型"_s;
        OrderEntry e(st.db());
        OrderInput in = inputFor(u"咨询客户"_s);
        // Without a phone the manual form refuses in its own words. With a phone it saves with 0
        // visits, no balance and the 单位 commission of 2.
        in.phone.clear();
        in.type = u"单位"_s;
        QCOMPARE(e.saveCustomerOnly(in).status.message, u"请输入客户联系电话"_s);
        QCOMPARE(count(st, "客户资料"), 1);
        in.phone = u"666"_s;
        const SaveResult r = e.saveCustomerOnly(in);
        QVERIFY(r.status.ok);
        QCOMPARE(r.status.message, u"保存成功"_s);
        QCOMPARE(r.customerId, wang + 1);
        QCOMPARE(e.customerId(), wang + 1);
        Sql c(st.db(), u"select * from 客户资料 where id=:id"_s, {{u"id"_s, r.customerId}});
        const QSqlRecord cust = c.all().first();
        QCOMPARE(cust.value(u"客户姓名"_s).toString(), u"咨询客户"_s);
        QCOMPARE(Money::fromDb(cust.value(u"提成"_s)), money("2"));
        QCOMPARE(cust.value(u"订水总次数"_s).toInt(), 0);
        QCOMPARE(Money::fromDb(cust.value(u"预付款剩余"_s)), Money());

        // The call form has no prompt of its own for the phone: the customer's rules ask for it.
        // It saves without a message.
        EntryRules call;
        call.customerOnlyNeedsPhone = false;
        OrderEntry f(st.db(), call);
        in.phone.clear();
        in.address = u"南区6号"_s;
        // The count is 2 after this refusal because the earlier customer-only save added one
        // customer.
        QCOMPARE(f.saveCustomerOnly(in).status.message, u"请填写电话号码！！"_s);
        QCOMPARE(count(st, "客户资料"), 2);
        in.phone = u"667"_s;
        const SaveResult r2 = f.saveCustomerOnly(in);
        QVERIFY(r2.status.ok);
        // The call form saves without a success message.
        QVERIFY(r2.status.message.isEmpty());
        QCOMPARE(count(st, "客户资料"), 3);
    }

    void basketsBelongToTheirEntry()
    {
        TempStation st;
        seedStation(st);
        // Held by pointer so that reset can close this entry while the other one lives on.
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
        // Destroying the entry drops its key from Baskets and its rows from 销售临时表, leaving b's two
        // rows.
        QVERIFY(!Baskets::instance().contains(key));
        QCOMPARE(count(st, "销售临时表"), 2);
        QCOMPARE(b.lines().size(), 2);
    }

    // ------------------------------------------------------------ failures and two desks

    void failedLoadOrRepricingChangesNothing()
    {
        TempStation st;
        const qint64 wang = seedStation(st);  // prepaid 50: loads as 预付款
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址) values ('钱七','555','北区2号')"_s);
        const qint64 qian = wang + 1;
        OrderEntry e(st.db());
        e.load(*e.customerById(qian));
        fill(e, u"纯净水:2"_s);
        const QString before = basketSummary(e);
        const QSqlRecord wangRecord = *e.customerById(wang);
        // Exclusive: the loading reads fail; write lock only: the re-pricing write fails.
        for (const bool exclusive : {true, false}) {
            // LockingDesk holds the lock on another connection until release.
            LockingDesk other(st, exclusive);
            QVERIFY_THROWS_EXCEPTION(SqlError, e.load(wangRecord));
            // The failed load leaves the shown customer, rate and kind as they were.
            QCOMPARE(e.customerId(), qian);
            QCOMPARE(e.customerRate(), Money());
            QCOMPARE(e.paymentKind(), u"现金"_s);
            // A kind change reprices the basket. When that write fails it throws, and the kind
            // stays unchanged.
            QVERIFY_THROWS_EXCEPTION(SqlError, e.setPaymentKind(u"免费"_s));
            QCOMPARE(e.paymentKind(), u"现金"_s);
            other.release();
            QCOMPARE(basketSummary(e), before);
        }
        // The next save still books to the customer shown, and touches nobody else.
        OrderInput in = inputFor(u"钱七"_s);
        in.phone = u"555"_s;
        in.address = u"北区2号"_s;
        in.paymentKind = u"现金"_s;
        QVERIFY(e.save(in).status.ok);
        // The save books to the shown customer, not to the one whose load failed.
        QCOMPARE(st.scalar(u"select 客户编号 from 产品销售开票"_s).toLongLong(), qian);
        QCOMPARE(st.scalar(u"select 联系电话 from 客户资料 where id=%1"_s.arg(wang)).toString(), u"13912345678"_s);
        QCOMPARE(st.scalar(u"select 订水总次数 from 客户资料 where id=%1"_s.arg(wang)).toInt(), 5);
    }

    void theKindSavedIsTheKindShown()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);  // 预付款
        e.setPaymentKind(u"现金"_s);
        fill(e, u"纯净水:2"_s);
        OrderInput in = inputFor();
        // The kind in the input wins over the one set on the entry, and the entry takes it up
        // after the save.
        in.paymentKind = u"免费"_s;
        const SaveResult r = e.save(in);
        QVERIFY(r.status.ok);
        QCOMPARE(r.total, Money());
        QCOMPARE(savedLine(st).value(u"收款方式"_s).toString(), u"免费"_s);
        QCOMPARE(Money::fromDb(savedLine(st).value(u"应付货款"_s)), Money());
        QCOMPARE(e.paymentKind(), u"免费"_s);
    }

    void amountsBeyondSenseAreRefused_data()
    {
        QTest::addColumn<bool>("price");  // the edit is of the price, else of the quantity
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("数量为0") << false << u"0"_s << u"数量必须大于0！！"_s;
        QTest::newRow("数量过大") << false << u"100000"_s << u"数量不能大于99999！！"_s;
        QTest::newRow("单价过大") << true << u"1000000"_s << u"单价不能大于999999！！"_s;
        // 999999 passes the price bound, but 200 × 999999 = 199999800 exceeds the amount bound of
        // 99999999.
        QTest::newRow("金额过大") << true << u"999999"_s << u"金额不能大于99999999！！"_s;
        // 99999 × 12.5 = 1249987.5, which is within every bound.
        QTest::newRow("数量乘单价溢出") << false << u"99999"_s << QString();  // 99999 × 12.5 is fine
    }

    void amountsBeyondSenseAreRefused()
    {
        QFETCH(bool, price);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        // No customer is loaded, so the line is 200 at list price.
        fill(e, u"纯净水:200"_s);
        const QString before = basketSummary(e);
        const qint64 row = e.lines().first().row;
        const Status edited = price ? e.setPrice(row, typed) : e.setQuantity(row, typed);
        QCOMPARE(edited.message, message);
        QCOMPARE(edited.ok, message.isEmpty());
        if (!edited.ok)
            QCOMPARE(basketSummary(e), before);
    }

    void savedBasketsBeyondSenseAreRefused_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // Written past the grid: the wrapped product of 999999999 × 999999 is what was once saved.
        QTest::newRow("溢出") << u"999999"_s << u"999999999"_s << u"-844675408370954"_s << u"数量不能大于99999！！"_s;
        QTest::newRow("数量为0") << u"0"_s << u"12.5"_s << u"0"_s << u"数量必须大于0！！"_s;
        QTest::newRow("单价") << u"1"_s << u"999999999"_s << u"999999999"_s << u"单价不能大于999999！！"_s;
        QTest::newRow("订单合计") << u"90000"_s << u"999"_s << u"89910000"_s << u"金额不能大于99999999！！"_s;
    }

    void savedBasketsBeyondSenseAreRefused()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, unitPrice);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        TempStation st;
        const qint64 wang = seedStation(st);
        Session::current().station.stockWarning = u"不提示"_s;
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        fill(e, u"纯净水:1,矿泉水:1"_s);
        // The second line brings the order total past the bound in the last row.
        Sql(st.db(), u"update 销售临时表 set 数量=:q,销售单价=:p,总金额=:a,应付货款=:a where 电话号码=:k and 产品名称='纯净水'"_s,
            {{u"q"_s, quantity}, {u"p"_s, unitPrice}, {u"a"_s, amount}, {u"k"_s, e.basketKey()}})
            .run();
        // The mineral line alone is 90000 × 999 = 89910000. In the 订单合计 row the pure line equals
        // it, so the order total passes 99999999 while each line stays within bounds.
        Sql(st.db(), u"update 销售临时表 set 数量=90000,销售单价=999,总金额=89910000 where 电话号码=:k and 产品名称='矿泉水'"_s,
            {{u"k"_s, e.basketKey()}})
            .run();
        const SaveResult r = e.save(inputFor());
        QCOMPARE(r.status.message, message);
        QCOMPARE(count(st, "产品销售开票"), 0);
        QCOMPARE(Money::fromDb(st.scalar(u"select 订水总金额 from 客户资料 where id=%1"_s.arg(wang))), money("125"));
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
        e.setPaymentKind(u"现金"_s);
        fill(e, u"纯净水:1,矿泉水:1,纯净水:2"_s);
        // ClockGuard installs the ticking clock only for this scope, after the basket is filled.
        const ClockGuard guard(&ticking);
        OrderInput in = inputFor();
        in.pickup = true;
        QVERIFY(e.save(in).status.ok);
        QCOMPARE(st.scalar(u"select count(distinct 时间 || '|' || 订水时间 || '|' || 发货时间) from 产品销售开票"_s).toInt(), 1);
        // substr from position 12 is the time part of 时间. Pickup sets 发货时间, which must equal 时间 on
        // every line.
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票 where substr(时间,12)=订水时间 and 发货时间=时间"_s).toInt(), 3);
    }

    void basketEditsJoinTheCallersTransaction()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        fill(e, u"纯净水:2"_s);
        const QString before = basketSummary(e);
        {
            // The transaction is never committed, so it rolls back at the end of the scope.
            Transaction tx(st.db());
            QVERIFY(e.setQuantity(e.lines().first().row, u"5"_s).ok);
            e.addProduct(kMineral, QString());
            QCOMPARE(e.lines().size(), 2);
            e.setPaymentKind(u"免费"_s);
            // The caller's transaction goes back: so do the edits made inside it.
        }
        QCOMPARE(basketSummary(e), before);
    }

    void customerDeletedMeanwhileIsRefused()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(u"现金"_s);
        fill(e, u"纯净水:1"_s);
        // The customer is deleted through another connection after the load, so the entry still
        // holds it.
        sqlRun(st.openSecondConnection(), u"delete from 客户资料 where id=:id"_s, {{u"id"_s, wang}});
        QCOMPARE(e.save(inputFor()).status.message, u"该客户资料已经不存在，请重新查询客户！！"_s);
        QCOMPARE(count(st, "产品销售开票"), 0);
        QCOMPARE(count(st, "客户资料"), 0);
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='纯净水'"_s).toInt(), 100);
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
        // Both desks wait at the latch, so their save loops start together.
        std::latch ready(2);
        const auto work = [&](QSqlDatabase db, Run& run, const QString& quantity) {
            std::unique_ptr<OrderEntry> e;
            {
                // OrderEntry construction and destruction take entryTurns, so between the threads
                // only lookups, basket edits and saves overlap.
                const std::lock_guard turn(entryTurns());
                e = std::make_unique<OrderEntry>(db);
            }
            const auto l = e->lookup(LookupField::Phone, u"13912345678"_s);
            e->load(l.customer);
            e->setPaymentKind(u"现金"_s);
            ready.arrive_and_wait();
            run.firstStart = clock.nsecsElapsed();
            for (int i = 0; i < kOrders; ++i) {
                if (!e->addProduct(kPure, QString()).added)
                    run.failures << u"add"_s;
                const Status edited = e->setQuantity(e->lines().last().row, quantity);
                if (!edited)
                    run.failures << edited.message;
                const SaveResult r = e->save(inputFor());
                run.lastEnd = clock.nsecsElapsed();
                if (!r.status)
                    run.failures << r.status.message;
                run.numbers << r.orderNumber;
                // The basket is emptied after each save so the next round starts with one line,
                // and 销售临时表 ends empty.
                e->clearBasket();
            }
            const std::lock_guard turn(entryTurns());
            e.reset();
        };
        Run a, b;
        {
            DeskThread other(st, u"desk-b"_s, [&](QSqlDatabase db) { work(db, b, u"2"_s); });
            work(st.db(), a, u"1"_s);
        }
        QCOMPARE(a.failures, QStringList());
        QCOMPARE(b.failures, QStringList());
        // They really ran at the same time: each began before the other was done.
        QVERIFY(a.firstStart < b.lastEnd && b.firstStart < a.lastEnd);
        QCOMPARE(QSet<QString>(a.numbers.begin(), a.numbers.end()).unite(QSet<QString>(b.numbers.begin(), b.numbers.end())).size(),
                 2 * kOrders);
        QCOMPARE(count(st, "产品销售开票"), 2 * kOrders);
        // Desk a orders 1 and desk b orders 2 per round, so stock ends at 100 - (12 × 1 + 12 × 2)
        // = 64.
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='纯净水'"_s).toInt(), 100 - 3 * kOrders);
        QCOMPARE(st.scalar(u"select 订水总次数 from 客户资料 where id=%1"_s.arg(wang)).toInt(), 5 + 2 * kOrders);
        QCOMPARE(count(st, "销售临时表"), 0);
    }

    void twoDesksCreatingOneNewCustomer()
    {
        // Both desks pass the address check while a third holds the lock; the one that writes
        // second finds the address taken under its own lock.
        TempStation st;
        seedStation(st);
        // A third connection holds the write lock, so both desks pass the address check before
        // either can write.
        QSqlDatabase third = st.openSecondConnection(u"third"_s);
        TempStation::holdWriteLock(third);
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
            OrderInput in = inputFor(u"新客户甲"_s);
            in.address = u"南区5号"_s;
            in.paymentKind = u"现金"_s;
            const SaveResult r = e->save(in);
            {
                const std::lock_guard turn(outcomesLock);
                outcomes << (r.status.ok ? u"ok"_s : r.status.message);
            }
            const std::lock_guard turn(entryTurns());
            e.reset();
        };
        {
            DeskThread deskA(st, u"desk-a"_s, work);
            DeskThread deskB(st, u"desk-b"_s, work);
            // Waits 600 ms, then releases the third connection's lock so the desks write one after
            // the other.
            QTest::qWait(600);  // both are waiting for the lock by now
            QSqlQuery(third).exec(u"ROLLBACK"_s);
        }
        outcomes.sort();
        QCOMPARE(outcomes, QStringList({u"ok"_s, u"该用户被判断为新用户，但该地址已经被登记"_s}));
        QCOMPARE(st.scalar(u"select count(*) from 客户资料 where 联系地址='南区5号'"_s).toInt(), 1);
        QCOMPARE(count(st, "产品销售开票"), 1);
    }

    void aBasketEditWaitsOutASaveAndFailsOnlyOnARealLock()
    {
        TempStation st;
        seedStation(st);
        OrderEntry e(st.db());
        fill(e, u"纯净水:2"_s);
        const qint64 row = e.lines().first().row;
        {
            // With false, LockingDesk holds only the write lock. The quantity edit fails with the
            // locked message and leaves the quantity at 2.
            LockingDesk other(st, false);
            const Status s1 = e.setQuantity(row, u"3"_s);
            QVERIFY(!s1.ok);
            QCOMPARE(s1.message, lockedMessage());
        }
        QCOMPARE(e.lines().first().quantity, money("2"));
        QVERIFY(e.setQuantity(row, u"3"_s).ok);
    }

    void stockMovesAreRelative()
    {
        TempStation st;
        seedStation(st);
        Transaction tx(st.db());
        // With Leave, a missing row is reported as not found and is not created. Without Leave,
        // the move creates the row at 5.
        auto m = books::adjustProductStock(st.db(), u"主库房"_s, u"纯净水"_s, money("-3"), books::MissingStockRow::Leave);
        QVERIFY(m.found);
        QCOMPARE(m.before, money("100"));
        QCOMPARE(m.after, money("97"));
        m = books::adjustProductStock(st.db(), u"主库房"_s, u"空桶"_s, money("-2"), books::MissingStockRow::Leave);
        QVERIFY(!m.found);
        QVERIFY(!books::productStock(st.db(), u"主库房"_s, u"空桶"_s));
        m = books::adjustProductStock(st.db(), u"主库房"_s, u"空桶"_s, money("5"));
        QVERIFY(m.found);
        QCOMPARE(m.after, money("5"));
        tx.commit();
        QCOMPARE(*books::productStock(st.db(), u"主库房"_s, u"空桶"_s), money("5"));
        QCOMPARE(*books::productStock(st.db(), u"主库房"_s, u"纯净水"_s), money("97"));
    }
};

QTEST_MAIN(TestOrderEntry)
#include "tst_orderentry.moc"
