/*
 * Tests collecting payment for delivered orders through CollectionService and its windows. Each
 * test gets a fresh TempStation from seedStation plus the extra books of seedBooks, writes order
 * lines with addOrder, opens an order into the window's rows, fills those rows, then collects and
 * checks every table the collection moves. The cases cover the single-order kinds, the checks that
 * refuse before any write, over-returned buckets, two desks racing on one order, a locked
 * database, batch collection, and the forms driven through their named child controls. init and
 * cleanup rebuild the station and prompter for every slot, so nothing carries from one test to the
 * next.
 */
#include "shippingfixture.h"

#include "data/station.h"
#include "orders/collection.h"
#include "orders/collectionforms.h"
#include "orders/followupcommands.h"
#include "orders/orderstate.h"
#include "support/recordingprompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include "ui/navigator.h"
#include <atomic>
#include <latch>
#include <memory>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

// Lets PayKind serve as a QTest data column and a QFETCH variable.
Q_DECLARE_METATYPE(wd::orders::PayKind)

namespace {

// The date every seeded order is bought on. It is also the date of input()'s collection time, and
// kinds expects that date in 结算日期.
const QString kToday = u"2026-12-12"_s;

// The two lines of the small order every kind is tried on: 2 纯净水 (25) and 1 矿泉水 (15), both
// bucket water that comes back as 空桶.
QList<SeedLine> smallOrder(const char* kind = "现金", bool paid = false)
{
    // Both lines are marked shipped, so their 已发数量 equals their quantity. Their amounts total 40,
    // the due that kinds checks.
    return {SeedLine{.product = "纯净水", .quantity = "2", .amount = "25", .kind = kind, .shipped = true, .paid = paid},
            SeedLine{.product = "矿泉水", .quantity = "1", .amount = "15", .kind = kind, .shipped = true, .paid = paid}};
}

// Finds a named control on the form. A missing name stops the whole run with qFatal, so a renamed
// control fails loudly instead of dereferencing null.
template <class T>
T* child(QWidget& form, const QString& name)
{
    T* w = form.findChild<T*>(name);
    if (!w)
        qFatal("no control %s", qPrintable(name));
    return w;
}

}  // namespace

// wang_ is the id of the seeded customer 王五. Every insert and check keyed on 客户编号 uses it.
class TestCollection : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStation> st_;
    // Records the messages the service and forms show, and supplies the answers a test sets before
    // a prompt.
    std::unique_ptr<RecordingPrompter> prompter_;
    qint64 wang_ = 0;

    // Shorthands over the station. scalar gives a query's first value and number gives it as a
    // double. rowText gives rows as text, as the expectations show: columns joined with '/' and
    // rows with ','.
    QVariant scalar(const QString& sql) { return st_->scalar(sql); }
    double number(const QString& sql) { return scalar(sql).toDouble(); }
    QString rowText(const QString& sql) { return st_->rowText(sql); }

    // Adds what collection reads beyond the base station. The water products get 空桶名称 '空桶' and a
    // purchase price of 5, and a dispenser product is added. 王五 gets 5 纯净水 tickets and 10 card
    // uses of each water, the ticket stock gets 100, and T001 and T002 are tracked as sold to 王五.
    // No 矿泉水 ticket row exists for 王五.
    void seedBooks()
    {
        st_->exec(u"update 产品列表 set 空桶名称='空桶',进货价=5 where 产品类型='桶装水'"_s);
        st_->exec(u"insert into 产品列表 (产品编号,产品类型,产品名称,产品单位,单价,进货价) values ('P4','饮水机','饮水机','台',200,120)"_s);
        st_->exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',5)"_s.arg(wang_));
        st_->exec(u"insert into 客户水卡总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',10),(%1,'王五','矿泉水',10)"_s.arg(wang_));
        st_->exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        st_->exec(u"insert into 水票跟踪 (水票号码,购买人,产品名称) values ('T001','王五','纯净水'),('T002','王五','纯净水')"_s);
    }

    // Opens the order with no line id through a fresh service. Any failure stops the run, so
    // callers use the returned order directly.
    CollectionOrder opened(const QString& number, CollectCommand command = CollectCommand::Cash)
    {
        const CollectionOpening o = CollectionService(st_->db()).open(number, 0, command);
        if (!o.status)
            qFatal("the order does not open: %s", qPrintable(o.status.message));
        return o.order;
    }

    // Fills one grid row of the window as the clerk would.
    void setRow(const CollectionOrder& o, const QString& product, qint64 returned, qint64 lent, qint64 rented,
                const char* deposit = "0")
    {
        // Reads the window's rows by the order's key and writes back every row of the product. A
        // product on two lines would therefore get the same counts on both.
        CollectionService s(st_->db());
        for (CollectionRow r : s.rows(o.key)) {
            if (r.product != product)
                continue;
            r.returned = returned;
            r.lent = lent;
            r.rented = rented;
            r.deposit = money(deposit);
            s.setRow(o.key, r);
        }
    }

    // A collection of the given kind at 主库房 by 张三, timed 2026-12-12 18:00 and signed by 王太太. The
    // signer reaches 签单人姓名 only for signed payment.
    CollectionInput input(PayKind kind, const QString& received)
    {
        CollectionInput in;
        in.kind = kind;
        in.warehouse = u"主库房"_s;
        in.worker = u"张三"_s;
        in.received = received;
        in.time = QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0));
        in.signer = u"王太太"_s;
        return in;
    }

private slots:
    // seedStation resets the session, so a setting a test changes, such as ticketRecycling, does
    // not reach the next test.
    void init()
    {
        st_ = std::make_unique<TempStation>();
        prompter_ = std::make_unique<RecordingPrompter>();
        wang_ = seedStation(*st_);
        seedBooks();
    }
    void cleanup()
    {
        prompter_.reset();
        st_.reset();
    }

    // Every way of payment over one small order, each checked against every book it moves: the
    // lines, tickets and their tracking, the card, prepaid money and points, the bucket ledgers
    // and bucket stock, and the money ledger. Line 1 brings one bucket back and keeps one on
    // loan; line 2's bucket is rented for a deposit of 30.
    void kinds_data()
    {
        QTest::addColumn<PayKind>("kind");
        QTest::addColumn<QString>("received");
        QTest::addColumn<double>("paid");         // 实付货款 on every line
        QTest::addColumn<double>("profit");       // 利润 of line 1
        QTest::addColumn<int>("pureTickets");     // 纯净水 tickets left
        QTest::addColumn<QVariant>("minTickets");  // 矿泉水 tickets left, null without a row
        QTest::addColumn<int>("ticketStock");
        QTest::addColumn<int>("pureCard");
        QTest::addColumn<double>("cash");         // 送水收款 booked
        QTest::addColumn<double>("points");
        QTest::addColumn<QString>("receipt");

        const QVariant none;
        QTest::newRow("现金") << PayKind::Cash << u"40"_s << 40.0 << 15.0 << 5 << none << 100 << 10 << 40.0 << 140.0 << QString();
        // Tickets use 2 纯净水 tickets, taking the balance from 5 to 3. With no 矿泉水 row, the 矿泉水
        // balance becomes -1. Recycling returns the 2 used tickets to stock, giving 102.
        QTest::newRow("水票") << PayKind::Tickets << u"40"_s << 0.0 << 0.0 << 3 << QVariant(-1) << 102 << 10 << 0.0 << 140.0
                            << QString();
        QTest::newRow("签单") << PayKind::Signed << u"40"_s << 0.0 << 15.0 << 5 << none << 100 << 10 << 0.0 << 140.0 << QString();
        // The card takes 2 纯净水 uses (10 to 8) and 1 矿泉水 use (10 to 9), and books no cash.
        QTest::newRow("水卡") << PayKind::Card << u"40"_s << 0.0 << 0.0 << 5 << none << 100 << 8 << 0.0 << 140.0 << QString();
        QTest::newRow("免费") << PayKind::Free << u"0"_s << 0.0 << -10.0 << 5 << none << 100 << 10 << 0.0 << 100.0 << QString();
        // The prepaid receipt leaves the money alone and marks 回单登记 '是' on the lines.
        QTest::newRow("预付款") << PayKind::PrepaidReceipt << u"0"_s << 0.0 << 0.0 << 5 << none << 100 << 10 << 0.0 << 100.0
                             << u"是"_s;
    }
    void kinds()
    {
        QFETCH(PayKind, kind);
        QFETCH(QString, received);
        // Recycling is what puts the tickets paid with back into 水票库存表.
        Session::current().business.ticketRecycling = u"是"_s;
        const bool prepaid = kind == PayKind::PrepaidReceipt;
        // A prepaid order is seeded as paid and with 回单登记 '否', the state the receipt command opens
        // on. opening shows that the cash command is refused for a paid order.
        const auto ids = addOrder(*st_, u"A"_s, kToday, wang_, smallOrder(prepaid ? "预付款" : "现金", prepaid));
        if (prepaid)
            st_->exec(u"update 产品销售开票 set 回单登记='否' where 单据编号='A'"_s);

        CollectionService s(st_->db());
        const CollectionOrder o = opened(u"A"_s, prepaid ? CollectCommand::PrepaidReceipt : CollectCommand::Cash);
        QCOMPARE(o.due, money("40"));
        QCOMPARE(o.name, u"王五"_s);
        // Choosing a kind reprices the due. For free and prepaid orders nothing is left to take.
        const auto due = s.chooseKind(o.key, kind);
        if (kind == PayKind::Free || prepaid)
            QCOMPARE(*due, Money());
        setRow(o, u"纯净水"_s, 1, 1, 0);
        setRow(o, u"矿泉水"_s, 0, 0, 1, "30");
        CollectionInput in = input(kind, received);
        if (kind == PayKind::Tickets) {
            in.tracking = true;
            // Both 纯净水 tickets are given as the same tracked number. The checks below expect
            // exactly one consumed tracking row, carrying 单据编号 A and 消费人 王五.
            in.ticketNumbers = {u"T001"_s, u"T001"_s};
        }
        const CollectionResult r = s.collect(o, in);
        QVERIFY2(r.status, qPrintable(r.status.message));

        // The lines.
        QFETCH(double, paid);
        QFETCH(double, profit);
        QFETCH(QString, receipt);
        for (qint64 id : ids) {
            Sql q(st_->db(), u"select * from 产品销售开票 where id=:id"_s, {{u"id"_s, id}});
            const QSqlRecord l = q.all().value(0);
            QCOMPARE(l.value(u"交款完毕"_s).toInt(), 1);
            QCOMPARE(l.value(u"收款方式"_s).toString(), payKindText(kind));
            QCOMPARE(l.value(u"实付货款"_s).toDouble(), paid);
            QCOMPARE(l.value(u"欠款"_s).toDouble(), 0.0);
            QCOMPARE(l.value(u"结算日期"_s).toString(), kToday);
            QCOMPARE(l.value(u"回单登记"_s).toString(), receipt);
            QCOMPARE(lineState(lineFacts(l)), LineState::ShippedPaid);
            // 实付票数 and 签单数 hold the line's quantity only under their own kind, and 0 otherwise.
            QCOMPARE(l.value(u"实付票数"_s).toInt(), kind == PayKind::Tickets ? l.value(u"数量"_s).toInt() : 0);
            QCOMPARE(l.value(u"签单数"_s).toInt(), kind == PayKind::Signed ? l.value(u"数量"_s).toInt() : 0);
            QCOMPARE(l.value(u"签单人姓名"_s).toString(), kind == PayKind::Signed ? u"王太太"_s : QString());
            QCOMPARE(l.value(u"回桶名称"_s).toString(), u"空桶"_s);
            QCOMPARE(l.value(u"提成"_s).toDouble(), 1.0);  // 张三 earns delivery commission
        }
        QCOMPARE(number(u"select 利润 from 产品销售开票 where id=%1"_s.arg(ids.first())), profit);
        QCOMPARE(number(u"select 回桶数量+借桶数 from 产品销售开票 where id=%1"_s.arg(ids.first())), 2.0);
        QCOMPARE(number(u"select 租桶数*100+租桶押金 from 产品销售开票 where id=%1"_s.arg(ids.last())), 130.0);

        // Tickets and their tracking.
        QFETCH(int, pureTickets);
        QFETCH(QVariant, minTickets);
        QFETCH(int, ticketStock);
        QCOMPARE(scalar(u"select 还剩数量 from 客户水票总表 where 产品名称='纯净水'"_s).toInt(), pureTickets);
        QCOMPARE(scalar(u"select 还剩数量 from 客户水票总表 where 产品名称='矿泉水'"_s), minTickets.isValid() ? minTickets : QVariant());
        QCOMPARE(scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), ticketStock);
        // 剩余水票 on the last line is the customer's ticket total after payment. For tickets that is
        // 3 + (−1) = 2. Otherwise it is 5 + 0, because the invalid QVariant of the other rows
        // converts to 0.
        QCOMPARE(scalar(u"select 剩余水票 from 产品销售开票 where id=%1"_s.arg(ids.last())).toInt(),
                 pureTickets + minTickets.toInt());
        QCOMPARE(scalar(u"select count(*) from 水票跟踪 where 消费时间 is not null"_s).toInt(), kind == PayKind::Tickets ? 1 : 0);
        if (kind == PayKind::Tickets)
            QCOMPARE(rowText(u"select 单据编号,消费人 from 水票跟踪 where 水票号码='T001'"_s), u"A/王五"_s);

        // Card, prepaid money and points.
        QFETCH(int, pureCard);
        QFETCH(double, points);
        QCOMPARE(scalar(u"select 还剩数量 from 客户水卡总表 where 产品名称='纯净水'"_s).toInt(), pureCard);
        // 矿泉水 drops to 9 only in the row where 纯净水 dropped to 8, which is card payment.
        QCOMPARE(scalar(u"select 还剩数量 from 客户水卡总表 where 产品名称='矿泉水'"_s).toInt(), pureCard == 8 ? 9 : 10);
        // Prepaid money stays at 50 for every kind, prepaid receipt included.
        QCOMPARE(number(u"select 预付款剩余 from 客户资料 where id=%1"_s.arg(wang_)), 50.0);
        QCOMPARE(number(u"select 积分 from 客户资料 where id=%1"_s.arg(wang_)), points);

        // Buckets: one back into stock, one lent, one rented.
        QCOMPARE(scalar(u"select 数量 from 空桶库存表 where 产品名称='空桶' and 库房名称='主库房'"_s).toInt(), 1);
        QCOMPARE(rowText(u"select 产品名称,数量,入库备注,销售开票id from 空桶入库明细表 order by rowid"_s),
                 u"空桶/1/单一回单入库/%1"_s.arg(ids.first()));
        QCOMPARE(rowText(u"select 产品名称,桶数,未还数量,客户姓名 from 欠桶 order by id"_s), u"空桶/1/1/王五"_s);
        QCOMPARE(scalar(u"select count(*) from 欠桶明细表"_s).toInt(), 1);
        QCOMPARE(rowText(u"select 产品名称,桶数,未还数量,收取押金 from 出租桶 order by id"_s), u"空桶/1/1/30"_s);
        QCOMPARE(scalar(u"select count(*) from 出租桶明细"_s).toInt(), 1);

        // The money ledger: the cash taken for the order once, and the deposit.
        QFETCH(double, cash);
        QCOMPARE(number(u"select coalesce(sum(金额),0) from 费用登记表 where 资金名称='送水收款' and 单据编号='A'"_s), cash);
        QCOMPARE(scalar(u"select count(*) from 费用登记表 where 资金名称='送水收款'"_s).toInt(), cash > 0 ? 1 : 0);
        QCOMPARE(rowText(u"select 金额,资金类型,开票id from 费用登记表 where 资金名称='租桶押金' order by 编号"_s),
                 u"30/收入/%1"_s.arg(ids.last()));
        // The window's rows stay until it closes, then go.
        s.release(o.key);
        // release empties 收款临时表, which holds the window's rows.
        QCOMPARE(scalar(u"select count(*) from 收款临时表"_s).toInt(), 0);
    }

    // The board commands' checks, in their order, and which lines the window gets.
    void opening()
    {
        CollectionService s(st_->db());
        // The refusals come in the order the board command meets them: no number, already paid, a
        // line paid in tickets blocking cash, the receipt command on a cash order, and a receipt
        // already registered.
        QCOMPARE(s.open(QString(), 0, CollectCommand::Cash).status.message, u"请先选择订水单据！！"_s);
        addOrder(*st_, u"P"_s, kToday, wang_, smallOrder("现金", true));
        QCOMPARE(s.open(u"P"_s, 0, CollectCommand::Tickets).status.message, u"已经收款完毕，不能再收款了"_s);
        // One line paid with tickets by a batch: the rest cannot be paid in cash.
        const auto t = addOrder(*st_, u"T"_s, kToday, wang_, smallOrder("水票"));
        // Marking only T's first line as paid with 2 tickets is enough to refuse cash for the rest
        // of T.
        st_->exec(u"update 产品销售开票 set 交款完毕=1,实付票数=2 where id=%1"_s.arg(t.first()));
        QCOMPARE(s.open(u"T"_s, t.last(), CollectCommand::Cash).status.message, u"此单已经用水票付过款了，就不能用现金付款了！！"_s);
        // P is a paid cash order, so the receipt command turns it away because of its kind.
        QCOMPARE(s.open(u"P"_s, 0, CollectCommand::PrepaidReceipt).status.message,
                 u"该功能是预付款订单或者免费订单回单登记，不能使用在收现金、水票、签单的收款方式上"_s);
        addOrder(*st_, u"R"_s, kToday, wang_, smallOrder("预付款", true));
        st_->exec(u"update 产品销售开票 set 回单登记='是' where 单据编号='R'"_s);
        QCOMPARE(s.open(u"R"_s, 0, CollectCommand::PrepaidReceipt).status.message, u"此单已经回单完毕！！"_s);

        // A free order preselects "免费"; a line a batch paid already is not collected again.
        const auto f = addOrder(*st_, u"F"_s, kToday, wang_, smallOrder("免费"));
        st_->exec(u"update 产品销售开票 set 交款完毕=1 where id=%1"_s.arg(f.last()));
        // F's last line is marked paid, so only its first line comes into the window. The due is
        // 25, and 2 buckets are expected back, named by the 空桶名称 that seedBooks set.
        const CollectionOpening o = s.open(u"F"_s, f.first(), CollectCommand::Cash);
        QVERIFY(o.status);
        QCOMPARE(o.order.preselected, PayKind::Free);
        QCOMPARE(s.rows(o.order.key).size(), 1);
        QCOMPARE(o.order.due, money("25"));
        QCOMPARE(s.rows(o.order.key).first().returned, 2);
        QCOMPARE(s.rows(o.order.key).first().bucketName, u"空桶"_s);
    }

    // The save's checks, in order; each writes nothing.
    void refusals_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("returned");
        QTest::addColumn<int>("lent");
        QTest::addColumn<QString>("warehouse");
        QTest::addColumn<PayKind>("kind");
        QTest::addColumn<QString>("tracked");
        QTest::addColumn<QString>("message");
        QTest::newRow("warehouse") << u"纯净水"_s << 2 << 0 << QString() << PayKind::Cash << QString() << u"库房名称不能为空！！"_s;
        QTest::newRow("not bucket water") << u"饮水机"_s << 1 << 0 << u"主库房"_s << PayKind::Cash << QString()
                                          << u"饮水机的产品类型不是【桶装水】，不应该填写：空桶入库数量、借桶数量、租桶数量"_s;
        QTest::newRow("negative") << u"纯净水"_s << 3 << -1 << u"主库房"_s << PayKind::Cash << QString()
                                  << u"纯净水的空桶入库数量、借桶数量、租桶数量和租桶押金不能为负数"_s;
        QTest::newRow("card product") << u"纯净水"_s << 2 << 0 << u"主库房"_s << PayKind::Card << QString()
                                      << u"此客户的水卡不包含此产品！！"_s;
        QTest::newRow("used ticket") << u"纯净水"_s << 2 << 0 << u"主库房"_s << PayKind::Tickets << u"T009"_s
                                     << u"水票编号：T009没有销售过或者销售后使用过"_s;
    }
    void refusals()
    {
        QFETCH(QString, product);
        QFETCH(int, returned);
        QFETCH(int, lent);
        QFETCH(QString, warehouse);
        QFETCH(PayKind, kind);
        QFETCH(QString, tracked);
        QFETCH(QString, message);
        // The dispenser line comes first: the first failing row ends the save.
        addOrder(*st_, u"A"_s, kToday, wang_,
                 {SeedLine{.product = "饮水机", .quantity = "1", .amount = "200"}, SeedLine{.product = "纯净水", .amount = "25"}});
        // addOrder always writes 桶装水 as the type, so the dispenser line's type is corrected here
        // to reach the bucket-water check.
        st_->exec(u"update 产品销售开票 set 产品类型='饮水机' where 产品名称='饮水机'"_s);
        // Without a 纯净水 card row, paying that line by card is refused.
        st_->exec(u"delete from 客户水卡总表 where 产品名称='纯净水'"_s);
        const CollectionOrder o = opened(u"A"_s);
        // Among the cases, the empty warehouse uses correct counts (2 back of 2). The negative
        // case gives 3 back and −1 lent, which still sum to the quantity, so only the sign fails.
        setRow(o, product, returned, lent, 0);
        CollectionInput in = input(kind, u"225"_s);
        in.warehouse = warehouse;
        in.tracking = !tracked.isEmpty();
        // ticketNumbers always holds one entry. It is an empty string when tracking is off.
        in.ticketNumbers = {tracked};
        // A new service works here because the rows live in 收款临时表 under o.key rather than inside a
        // service.
        const CollectionResult r = CollectionService(st_->db()).collect(o, in);
        QCOMPARE(r.status.message, message);
        // The refusal leaves checksPassed false and writes no paid line and no money row.
        QVERIFY(!r.checksPassed);
        QCOMPARE(scalar(u"select count(*) from 产品销售开票 where 交款完毕=1"_s).toInt(), 0);
        QCOMPARE(scalar(u"select count(*) from 费用登记表"_s).toInt(), 0);
    }

    // More buckets back than delivered: refused unless the station allows it; then the surplus
    // settles the customer's oldest owed buckets first, and what is left is owed to the customer.
    void overReturn_data()
    {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<int>("returned");
        QTest::addColumn<QList<int>>("owed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("owedAfter");  // 未还数量 of the owed rows, oldest first
        QTest::newRow("short refused") << u"否"_s << 1 << QList<int>{} << false << QString();
        QTest::newRow("short allowed") << u"是"_s << 1 << QList<int>{} << true << QString();
        // With 3 delivered and 5 back, the surplus is 2. When allowed, it settles the oldest row 1
        // → 0 and then 4 → 3, giving "0,3".
        QTest::newRow("extra refused") << u"否"_s << 5 << QList<int>{1, 4} << false << u"1,4"_s;
        QTest::newRow("extra settles owed") << u"是"_s << 5 << QList<int>{1, 4} << true << u"0,3"_s;
        // With 6 back, the surplus is 3. It clears both rows of 1, and the remaining 1 becomes a
        // new row of −1 owed to the customer, with a −1 detail row.
        QTest::newRow("extra beyond owed") << u"是"_s << 6 << QList<int>{1, 1} << true << u"0,0,-1"_s;
        // With 4 back, the surplus is 1. Together with the earlier −2 it settles 3 of the 4 owed,
        // so the −2 row becomes 0 and the other becomes 1.
        QTest::newRow("earlier surplus joins") << u"是"_s << 4 << QList<int>{-2, 4} << true << u"0,1"_s;
    }
    void overReturn()
    {
        QFETCH(QString, allowed);
        QFETCH(int, returned);
        QFETCH(QList<int>, owed);
        QFETCH(bool, accepted);
        QFETCH(QString, owedAfter);
        // 允许多返空桶 in 提成方式 decides whether bucket counts that do not match the quantity are
        // accepted.
        st_->exec(u"update 提成方式 set 允许多返空桶='%1'"_s.arg(allowed));
        // Owed rows are dated 2026-11-01, 2026-11-02 and so on in list order, so the first row is
        // the oldest. A negative count means buckets already owed to the customer.
        for (int i = 0; i < owed.size(); ++i)
            st_->exec(u"insert into 欠桶 (客户编号,产品名称,桶数,未还数量,时间) values (%1,'空桶',%2,%2,'2026-11-0%3 10:00:00')"_s
                          .arg(wang_)
                          .arg(owed.at(i))
                          .arg(i + 1));
        addOrder(*st_, u"A"_s, kToday, wang_, {SeedLine{.product = "纯净水", .quantity = "3", .amount = "37.5"}});
        const CollectionOrder o = opened(u"A"_s);
        setRow(o, u"纯净水"_s, returned, 0, 0);
        const CollectionResult r = CollectionService(st_->db()).collect(o, input(PayKind::Cash, u"37.5"_s));
        QCOMPARE(bool(r.status), accepted);
        if (!accepted)
            QCOMPARE(r.status.message, u"纯净水订单桶数量不等于空桶入库数量+借桶数量+租桶数量"_s);
        // An accepted save puts every returned bucket in stock, surplus included. A refused save
        // puts none.
        QCOMPARE(scalar(u"select coalesce(sum(数量),0) from 空桶库存表"_s).toInt(), accepted ? returned : 0);
        QCOMPARE(rowText(u"select 未还数量 from 欠桶 order by 时间,id"_s), owedAfter);
        if (owedAfter.endsWith(u"-1"_s))
            QCOMPARE(scalar(u"select 桶数 from 欠桶明细表"_s).toInt(), -1);
    }

    // Two desks collect the same order at the same moment: one pays it, the other is refused,
    // and the cash, points and buckets are booked once.
    void twoDesksPayOnce()
    {
        addOrder(*st_, u"A"_s, kToday, wang_, smallOrder());
        // Both desks open the order before either collects, so each holds an opened order when
        // they race on the save.
        std::latch bothOpen(2);
        std::atomic<int> paid = 0, refused = 0;
        // Each desk runs on its own connection. A desk counts as refused only with the
        // already-paid message, so any other failure breaks the expected counts.
        const auto desk = [&](QSqlDatabase db) {
            CollectionService s(db);
            const CollectionOpening o = s.open(u"A"_s, 0, CollectCommand::Cash);
            bothOpen.arrive_and_wait();
            if (!o.status)
                return;
            const CollectionResult r = s.collect(o.order, input(PayKind::Cash, u"40"_s));
            if (r.status)
                ++paid;
            else if (r.status.message == u"已经收款完毕，不能再收款了"_s)
                ++refused;
            s.release(o.order.key);
        };
        {
            DeskThread one(*st_, u"desk1"_s, desk);
            DeskThread two(*st_, u"desk2"_s, desk);
        }
        QCOMPARE(paid.load(), 1);
        QCOMPARE(refused.load(), 1);
        // The books are moved once: one 送水收款 row, points 100 + 40, and 2 + 1 = 3 buckets in stock.
        // Those 3 are the returned counts the window opens with.
        QCOMPARE(scalar(u"select count(*) from 费用登记表 where 资金名称='送水收款'"_s).toInt(), 1);
        QCOMPARE(number(u"select 积分 from 客户资料 where id=%1"_s.arg(wang_)), 140.0);
        QCOMPARE(scalar(u"select sum(数量) from 空桶库存表"_s).toInt(), 3);
        // Both desks release the order's key, so no window rows remain.
        QCOMPARE(scalar(u"select count(*) from 收款临时表"_s).toInt(), 0);
    }

    // Another desk holds the write lock: the collection fails with its message, changes nothing,
    // keeps the window's rows, and goes through once the lock is free.
    void lockedDatabase()
    {
        addOrder(*st_, u"A"_s, kToday, wang_, smallOrder());
        const CollectionOrder o = opened(u"A"_s);
        CollectionService s(st_->db());
        {
            // While LockingDesk is in scope, another connection holds the write lock. The
            // collection's message begins with 收款失败： followed by the engine's text.
            LockingDesk other(*st_, false);
            const CollectionResult r = s.collect(o, input(PayKind::Cash, u"40"_s));
            QVERIFY(!r.status);
            QVERIFY2(r.status.message.startsWith(u"收款失败："_s), qPrintable(r.status.message));
        }
        // Nothing is paid and no money is booked, yet the two window rows stay. The same order
        // then collects once the lock is gone.
        QCOMPARE(scalar(u"select count(*) from 产品销售开票 where 交款完毕=1"_s).toInt(), 0);
        QCOMPARE(scalar(u"select count(*) from 费用登记表"_s).toInt(), 0);
        QCOMPARE(s.rows(o.key).size(), 2);
        QVERIFY(s.collect(o, input(PayKind::Cash, u"40"_s)).status);
    }

    // Batch collection of mixed orders: ticking one line takes its whole order; cash is booked
    // once per order and written on each of its lines; buckets come back only for bucket water;
    // lines another desk paid are left alone.
    void batch()
    {
        // With recycling off, tickets paid in the batch stay out of 水票库存表, so it keeps 100.
        Session::current().business.ticketRecycling = u"否"_s;
        const auto c = addOrder(*st_, u"C"_s, kToday, wang_,
                                {SeedLine{.product = "纯净水", .quantity = "2", .amount = "25"},
                                 SeedLine{.product = "饮水机", .quantity = "1", .amount = "200"}});
        st_->exec(u"update 产品销售开票 set 产品类型='饮水机' where 产品名称='饮水机'"_s);
        const auto t = addOrder(*st_, u"T"_s, kToday, wang_, {SeedLine{.quantity = "3", .kind = "水票"}});
        const auto g = addOrder(*st_, u"G"_s, kToday, wang_, {SeedLine{.quantity = "1", .kind = "签单"}});
        const auto k = addOrder(*st_, u"K"_s, kToday, wang_, {SeedLine{.product = "矿泉水", .quantity = "4", .kind = "水卡"}});
        // P's line is marked paid after the list was read, as another desk would do. The batch
        // skips it.
        const auto p = addOrder(*st_, u"P"_s, kToday, wang_, {SeedLine{.quantity = "1"}});
        CollectionService s(st_->db());
        // The six unpaid lines are C's two plus one each for T, G, K and P.
        QCOMPARE(s.unpaid({}).size(), 6);
        st_->exec(u"update 产品销售开票 set 交款完毕=1 where id=%1"_s.arg(p.first()));  // paid meanwhile elsewhere

        // Only C's water line is ticked, and its dispenser line comes along with a notice. No kind
        // is given, so each line pays by its own 收款方式.
        const BatchCollectionResult r = s.collectBatch({c.first(), t.first(), g.first(), k.first(), p.first()}, std::nullopt,
                                                       u"主库房"_s);
        QVERIFY2(r.status, qPrintable(r.status.message));
        QCOMPARE(r.status.message, u"收款完毕"_s);
        // 5 lines are collected (C's two, T, G and K) and P is skipped.
        QCOMPARE(r.collected, 5);
        QCOMPARE(r.skipped, 1);
        QCOMPARE(r.notices, QStringList{u"C：同一订单的饮水机一并收款"_s});
        QCOMPARE(scalar(u"select count(*) from 产品销售开票 where 交款完毕=0"_s).toInt(), 0);
        // C's total of 25 + 200 = 225 is written on both its lines and booked once. T, G and K
        // book no cash.
        QCOMPARE(rowText(u"select 实付货款 from 产品销售开票 where 单据编号='C' order by id"_s), u"225,225"_s);
        QCOMPARE(rowText(u"select 金额,单据编号 from 费用登记表 order by 编号"_s), u"225/C"_s);
        // Empty buckets: the water lines only, under the bucket product.
        QCOMPARE(rowText(u"select 订水单据编号,数量 from 空桶入库明细表 where 产品名称='空桶' and 入库备注='成批收款' order by rowid"_s),
                 u"C/2,T/3,G/1,K/4"_s);
        QCOMPARE(scalar(u"select 数量 from 空桶库存表 where 产品名称='空桶'"_s).toInt(), 10);
        QCOMPARE(scalar(u"select 回桶数量 from 产品销售开票 where id=%1"_s.arg(c.last())).toInt(), 0);
        QCOMPARE(scalar(u"select 回桶名称 from 产品销售开票 where id=%1"_s.arg(c.first())).toString(), u"空桶"_s);
        // Each kind's own books.
        QCOMPARE(scalar(u"select 还剩数量 from 客户水票总表 where 产品名称='纯净水'"_s).toInt(), 2);
        QCOMPARE(scalar(u"select 实付票数 from 产品销售开票 where id=%1"_s.arg(t.first())).toInt(), 3);
        QCOMPARE(scalar(u"select 数量 from 水票库存表"_s).toInt(), 100);
        QCOMPARE(rowText(u"select 签单数,签单日期 from 产品销售开票 where id=%1"_s.arg(g.first())), u"1/2026-12-12"_s);
        QCOMPARE(scalar(u"select 还剩数量 from 客户水卡总表 where 产品名称='矿泉水'"_s).toInt(), 6);
        QCOMPARE(scalar(u"select 实付货款 from 产品销售开票 where id=%1"_s.arg(t.first())).toDouble(), 0.0);
        // Points: the amounts of the lines collected, the line paid elsewhere not.
        QCOMPARE(number(u"select 积分 from 客户资料 where id=%1"_s.arg(wang_)), 100.0 + 225 + 25 * 3);
    }

    // The batch checks before it writes: one card short refuses the whole batch.
    void batchChecksFirst()
    {
        addOrder(*st_, u"C"_s, kToday, wang_, {SeedLine{}});
        // 11 矿泉水 against a card balance of 10 is one short.
        addOrder(*st_, u"K"_s, kToday, wang_, {SeedLine{.product = "矿泉水", .quantity = "11", .kind = "水卡"}});
        CollectionService s(st_->db());
        QList<qint64> ids;
        for (const UnpaidLine& l : s.unpaid({}))
            ids << l.id;
        // The empty warehouse is refused before the card is even checked. Neither refusal writes
        // lines or buckets.
        QCOMPARE(s.collectBatch(ids, std::nullopt, QString()).status.message, u"库房名称不能为空！！"_s);
        QCOMPARE(s.collectBatch(ids, std::nullopt, u"主库房"_s).status.message, u"水卡余额不足！！"_s);
        QCOMPARE(scalar(u"select count(*) from 产品销售开票 where 交款完毕=1"_s).toInt(), 0);
        QCOMPARE(scalar(u"select count(*) from 空桶入库明细表"_s).toInt(), 0);
        // With one kind for all, the card is not asked.
        QVERIFY(s.collectBatch(ids, PayKind::Cash, u"主库房"_s).status);
        QCOMPARE(scalar(u"select count(*) from 费用登记表"_s).toInt(), 2);
    }

    // The board and the main window find the collection windows by their commands.
    void commands()
    {
        // Registers the collection commands with the Navigator singleton. openFor with no order
        // number shows the first opening refusal through the prompter and returns no window.
        registerFollowUpCommands();
        for (const char* c : {"单一收款", "收票", "单一收票", "签单", "单一签单", "卡付款", "预付款回单登记", "成批收款"})
            QVERIFY2(Navigator::instance().has(QString::fromUtf8(c)), c);
        QVERIFY(!CollectionForm::openFor(st_->db(), QString(), 0, CollectCommand::Cash, nullptr));
        QCOMPARE(prompter_->last(), u"请先选择订水单据！！"_s);
    }

    // The window: the kinds the command allows, typing into the grid, an unknown worker, and
    // confirming; its rows go when it closes.
    void form()
    {
        addOrder(*st_, u"A"_s, kToday, wang_, smallOrder());
        int changes = 0;
        // Counts ordersChanged, which the window's confirmed save is expected to emit exactly
        // once.
        connect(&Navigator::instance(), &Navigator::ordersChanged, this, [&changes] { ++changes; });
        {
            CollectionForm f(st_->db(), opened(u"A"_s, CollectCommand::Tickets));
            QCOMPARE(f.objectName(), u"Tshoukuan"_s);
            QCOMPARE(f.windowTitle(), u"回单登记 — 收票"_s);
            QCOMPARE(f.kind(), PayKind::Tickets);
            // Another kind hides the ticket tracking row in place: nothing below it moves.
            f.show();
            // Activating the layout makes the geometry current before the signer's position is
            // read.
            f.layout()->activate();
            auto* signer = child<QLineEdit>(f, u"signerField"_s);
            const QPoint signerAt = signer->mapTo(&f, QPoint());
            // Under the tickets command, the prepaid receipt kind is disabled while free stays
            // enabled.
            QVERIFY(!child<QRadioButton>(f, u"kind:预付款回单"_s)->isEnabled());
            QVERIFY(child<QRadioButton>(f, u"kind:免费"_s)->isEnabled());
            QVERIFY(!child<QGroupBox>(f, u"trackingGroup"_s)->isHidden());
            child<QRadioButton>(f, u"kind:免费"_s)->click();
            // Free sets the received amount to zero and hides ticket tracking, yet the signer
            // field keeps its position.
            QCOMPARE(child<QLineEdit>(f, u"receivedField"_s)->text(), u"0.00"_s);
            QVERIFY(child<QGroupBox>(f, u"trackingGroup"_s)->isHidden());
            f.layout()->activate();
            QCOMPARE(signer->mapTo(&f, QPoint()), signerAt);
            QCOMPARE(f.windowTitle(), u"回单登记 — 免费"_s);
            child<QRadioButton>(f, u"kind:现金"_s)->click();
            QCOMPARE(child<QLineEdit>(f, u"dueField"_s)->text(), u"37.50"_s);  // priced again: 12.5 each
            // One of the two 纯净水 buckets stays on loan.
            auto* grid = child<QTableWidget>(f, u"lineGrid"_s);
            // Columns 5 and 6 of row 0 are the 纯净水 line's returned and lent counts: 1 back and 1
            // lent.
            grid->item(0, 5)->setText(u"1"_s);
            grid->item(0, 6)->setText(u"1"_s);
            // A non-integer is refused with a message, and the cell returns to its previous text,
            // 1.
            grid->item(1, 5)->setText(u"x"_s);
            QCOMPARE(prompter_->last(), u"数量必须是整数！！"_s);
            QCOMPARE(grid->item(1, 5)->text(), u"1"_s);
            // An unknown worker saves with a warning and no commission. The 38 received goes on
            // both lines.
            child<QComboBox>(f, u"workerBox"_s)->setCurrentText(u"无名氏"_s);
            child<QLineEdit>(f, u"receivedField"_s)->setText(u"38"_s);
            child<QPushButton>(f, u"confirmButton"_s)->click();
            QCOMPARE(prompter_->last(), u"您选择的配送工没有不存在，系统默认不享用提成"_s);
            QCOMPARE(f.result(), int(QDialog::Accepted));
            QVERIFY(f.lastResult().status);
            // The window's rows remain while the form exists, and the block's end removes them.
            QCOMPARE(scalar(u"select count(*) from 收款临时表"_s).toInt(), 2);
        }
        QCOMPARE(scalar(u"select count(*) from 收款临时表"_s).toInt(), 0);
        QCOMPARE(changes, 1);
        QCOMPARE(rowText(u"select 实付货款,提成,借桶数 from 产品销售开票 order by id"_s), u"38/0/1,38/0/0"_s);
        QCOMPARE(number(u"select sum(金额) from 费用登记表"_s), 38.0);
        QCOMPARE(scalar(u"select 未还数量 from 欠桶"_s).toInt(), 1);
    }

    // An order taken without a worker ("暂不指定", as the order form saves it) is collected without
    // the unknown worker's warning, and earns no commission.
    void workerNotYetChosen()
    {
        addOrder(*st_, u"N"_s, kToday, wang_, smallOrder());
        st_->exec(u"update 产品销售开票 set 配送工='暂不指定'"_s);
        CollectionForm f(st_->db(), opened(u"N"_s, CollectCommand::Cash));
        // The worker box shows the placeholder exactly as the order saved it.
        QCOMPARE(child<QComboBox>(f, u"workerBox"_s)->currentText(), u"暂不指定"_s);
        child<QPushButton>(f, u"confirmButton"_s)->click();
        QVERIFY(f.lastResult().status);
        QVERIFY2(!prompter_->texts().contains(u"您选择的配送工没有不存在，系统默认不享用提成"_s),
                 qPrintable(prompter_->texts().join(u" | "_s)));
        // Both lines are paid, and neither earns commission.
        QCOMPARE(rowText(u"select 交款完毕,提成 from 产品销售开票 order by id"_s), u"1/0,1/0"_s);
    }

    // Paying in tickets shows what each line takes; a line the customer holds too few tickets
    // of asks before its balance goes below zero, and declining writes nothing.
    void ticketsBelowZeroAsk()
    {
        addOrder(*st_, u"T"_s, kToday, wang_, smallOrder());
        st_->exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王','纯净水',5)"_s.arg(wang_));
        CollectionForm f(st_->db(), opened(u"T"_s, CollectCommand::Tickets));
        // 2 纯净水 tickets from 5 leave 3. 矿泉水 has no ticket row, so 1 used leaves −1.
        QCOMPARE(child<QLabel>(f, u"ticketUseLabel"_s)->text(),
                 u"水票付款：纯净水 用2张水票，余3张；矿泉水 用1张水票，余-1张"_s);
        // Declining the prompt leaves the window rejected and writes nothing. The prompt names
        // only the product that goes below zero.
        prompter_->answer(false);
        f.confirm();
        QCOMPARE(prompter_->last(), u"以下产品的水票不够，付款后该客户的水票余额将小于0：\n矿泉水：剩余0张，本次用1张\n是否继续？"_s);
        QCOMPARE(scalar(u"select count(*) from 产品销售开票 where 交款完毕=1"_s).toInt(), 0);
        QCOMPARE(f.result(), int(QDialog::Rejected));
    }

    // The batch window: ticking a line ticks its order; the note comes first, then the result.
    void batchForm()
    {
        addOrder(*st_, u"A"_s, kToday, wang_, smallOrder());
        // B is delivered by 李四 and is left unticked.
        addOrder(*st_, u"B"_s, kToday, wang_, {SeedLine{.worker = "李四"}});
        BatchCollectionForm f(st_->db());
        QCOMPARE(f.objectName(), u"TFchengpi_shoukuan"_s);
        QCOMPARE(f.windowTitle(), u"成批收款"_s);
        child<QPushButton>(f, u"queryButton"_s)->click();
        // Three rows: A's two lines and B's one.
        QCOMPARE(f.rowCount(), 3);
        // Ticking row 1 also ticks row 0, because both belong to order A.
        f.setTicked(1, true);
        QVERIFY(f.isTicked(0) && f.isTicked(1) && !f.isTicked(2));
        child<QPushButton>(f, u"confirmButton"_s)->click();
        // The bucket note is shown before the result message.
        QCOMPARE(prompter_->texts(), (QStringList{u"成批收款将默认把空桶自动入库，如果产生租桶和借桶业务，请在桶管理里手工录入"_s, u"收款完毕"_s}));
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(rowText(u"select 单据编号 from 产品销售开票 where 交款完毕=1 order by id"_s), u"A,A"_s);
        // A's 40 is booked as a single money row.
        QCOMPARE(rowText(u"select 单据编号,金额 from 费用登记表 order by 编号"_s), u"A/40"_s);
    }
};

QTEST_MAIN(TestCollection)
#include "tst_collection.moc"
