/*
 * Exercises the customer service functions against a throwaway database provided by TempStation.
 * The functions covered are saving new and edited customers with an optional quick ticket sale,
 * the form's refusal messages, renaming into tables that copy the name, special prices, extra
 * addresses, deletion guards and ticket number ranges. Small helpers build a valid default
 * customer and sale, create a customer or abort, and count rows, so each test seeds its own state
 * and then checks the tables directly with scalar queries. Every slot builds its own TempStation,
 * so no rows carry over between tests or data rows.
 */
#include "customers/customerservice.h"
#include "customers/hostilevalues.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::customers;
using wd::test::TempStation;

namespace {

// Fills the fields every save requires (name, address, phone) plus type and regions. Name and
// address are parameters because a new customer's address must be unique, so a second new customer
// in one station needs a different address.
CustomerInput basicCustomer(const char* name = "王小明", const char* address = "东街1号")
{
    CustomerInput in;
    in.name = QString::fromUtf8(name);
    in.address = QString::fromUtf8(address);
    in.phone = u"13800000001"_s;
    in.type = u"居民"_s;
    in.region = u"东区"_s;
    in.subRegion = u"无"_s;
    return in;
}

QuickTicketSale basicSale()
{
    QuickTicketSale sale;
    sale.enabled = true;
    sale.product = u"纯净水"_s;
    sale.unitPrice = u"9.5"_s;
    sale.quantity = u"20"_s;
    sale.amountDue = u"190"_s;
    sale.amountPaid = u"180"_s;
    sale.remark = u"开业"_s;
    return sale;
}

// Saves with a default-constructed sale and stops the whole test run through qFatal if the save is
// refused, so callers can use the returned id without checking it.
qint64 create(TempStation& st, const CustomerInput& in = basicCustomer())
{
    const SaveResult r = saveCustomer(st.db(), in, {}, u"管理员"_s);
    if (!r.status)
        qFatal("cannot create customer: %s", qPrintable(r.status.message));
    return r.id;
}

// Appends " where " and the condition only when one is given; the condition is pasted in as raw
// SQL, so callers quote their own literals.
int count(TempStation& st, const char* table, const QString& where = {})
{
    return st.scalar(u"select count(*) from %1%2"_s.arg(QString::fromUtf8(table), where.isEmpty() ? QString() : u" where "_s + where)).toInt();
}

// The tables that must stay empty after a refused save of a new customer.
void assertNothingWritten(TempStation& st)
{
    for (const char* table : {"客户资料", "水票销售明细", "客户水票总表", "费用登记表", "水票跟踪"})
        QCOMPARE(count(st, table), 0);
    // Callers seed this stock row with 100, so any deduction left behind by a half-written sale
    // shows up as a different count.
    QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), 100);
}

}  // namespace

// Qt Test runs each private slot; a slot named x_data supplies rows and x runs once per row with
// QFETCH reading the columns.
class TestCustomerService : public QObject {
    Q_OBJECT
private slots:
    // Each row names the one field to spoil, the value to put there and the exact message
    // expected, while every other field keeps the valid defaults.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "name" << "" << u"请填写客户姓名！！"_s;
        QTest::newRow("blank name") << "name" << "   " << u"请填写客户姓名！！"_s;
        QTest::newRow("no address") << "address" << "" << u"请填写客户地址！！"_s;
        QTest::newRow("no phone") << "phone" << "" << u"请填写电话号码！！"_s;
        // The value is unused here: tracking is switched on while the sale has no ticket numbers,
        // and that combination must be refused.
        QTest::newRow("tracking without numbers") << "tracking" << "" << u"您选择了水票跟踪，但没有进行水票跟踪登记，操作被取消！！"_s;
        QTest::newRow("points") << "points" << "abc" << u"积分必须是数字！！"_s;
        QTest::newRow("negative points") << "points" << "-5" << u"积分不能小于0！！"_s;
        // Full-width letters are still refused as points, even though full-width digits are
        // accepted in fullWidthCountsAreDigits.
        QTest::newRow("full-width letters as points") << "points" << u"ａｂ"_s << u"积分必须是数字！！"_s;
        QTest::newRow("cleaning interval") << "cleaning" << "7.5" << u"饮水机清洗频率必须是0或正整数！！"_s;
        QTest::newRow("negative interval") << "cleaning" << "-3" << u"饮水机清洗频率必须是0或正整数！！"_s;
        QTest::newRow("commission") << "commission" << "1元" << u"送水提成必须是数字！！"_s;
        QTest::newRow("negative commission") << "commission" << "-1" << u"送水提成不能小于0！！"_s;
        QTest::newRow("order cycle") << "cycle" << "十" << u"订水周期必须是0或正整数！！"_s;
        // Letters mixed with digits must be refused outright rather than having the digits picked
        // out of them.
        QTest::newRow("letters among the digits of a cycle") << "cycle" << "x1y2" << u"订水周期必须是0或正整数！！"_s;
        QTest::newRow("letters among the digits of points") << "points" << "x1y2" << u"积分必须是数字！！"_s;
        QTest::newRow("full-width letters as interval") << "cleaning" << u"ｘ２"_s << u"饮水机清洗频率必须是0或正整数！！"_s;
        QTest::newRow("no quantity") << "quantity" << "" << u"请填写购买数量！！"_s;
        QTest::newRow("no amount paid") << "paid" << "" << u"请填写实付金额！！"_s;
        QTest::newRow("no ticket product") << "ticketProduct" << "" << u"请先选择产品！！"_s;
        QTest::newRow("fractional quantity") << "quantity" << "2.5" << u"购买数量必须是大于0的整数！！"_s;
        QTest::newRow("zero quantity") << "quantity" << "0" << u"购买数量必须是大于0的整数！！"_s;
        // The middle character is the letter O, not a zero.
        QTest::newRow("paid not a number") << "paid" << "1O0" << u"实付货款必须是数字！！"_s;
        QTest::newRow("negative paid") << "paid" << "-5" << u"实付货款不能小于0！！"_s;
        QTest::newRow("due not a number") << "due" << "abc" << u"应付货款必须是数字！！"_s;
        QTest::newRow("price not a number") << "price" << "9.5.1" << u"单价必须是数字！！"_s;
    }
    // The sale is enabled, so its fields are validated together with the customer's, and a refusal
    // from either side must leave every table untouched.
    void refusalsWriteNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TempStation st;
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        CustomerInput in = basicCustomer();
        QuickTicketSale sale = basicSale();
        if (field == "name") in.name = value;
        if (field == "address") in.address = value;
        if (field == "phone") in.phone = value;
        // Only the tracking flag changes for this field; the value column is ignored.
        if (field == "tracking") sale.tracking = true;
        if (field == "points") in.points = value;
        if (field == "cleaning") in.cleaningInterval = value;
        if (field == "commission") in.commission = value;
        if (field == "cycle") in.orderCycle = value;
        if (field == "quantity") sale.quantity = value;
        if (field == "paid") sale.amountPaid = value;
        if (field == "ticketProduct") sale.product = value;
        if (field == "due") sale.amountDue = value;
        if (field == "price") sale.unitPrice = value;

        const SaveResult r = saveCustomer(st.db(), in, sale, u"管理员"_s);
        QVERIFY(!r.status.ok);
        QCOMPARE(r.status.message, message);
        // A refused save reports id 0.
        QCOMPARE(r.id, 0);
        assertNothingWritten(st);
    }

    // Counts typed by a Chinese input method come in full-width digits and are stored as numbers.
    void fullWidthCountsAreDigits()
    {
        TempStation st;
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        CustomerInput in = basicCustomer();
        // Full-width digits, including ones with spaces around them, are expected to be trimmed
        // and stored as the numbers 12 and 7.
        in.cleaningInterval = u"１２"_s;
        in.orderCycle = u" ７ "_s;
        const SaveResult r = saveCustomer(st.db(), in, basicSale(), u"管理员"_s);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        QCOMPARE(st.scalar(u"select 洗机频率 from 客户资料 where id=%1"_s.arg(r.id)).toInt(), 12);
        QCOMPARE(st.scalar(u"select 订水周期 from 客户资料 where id=%1"_s.arg(r.id)).toInt(), 7);
    }

    // Every column's rules, for a new customer and for an edit: stored as the rules leave it, or
    // refused with the form's message and nothing written.
    void hostileValuesAreStoredOrRefused_data()
    {
        // Supplies column, value, stored and message rows; an empty message means the value must
        // be accepted and read back as stored.
        wd::test::addHostileRows();
    }
    void hostileValuesAreStoredOrRefused()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        TempStation st;
        // This customer exists before the hostile value is tried, so the same value is exercised
        // both as a new insert and as an edit of an existing row.
        const qint64 other = create(st, basicCustomer("李四", "西街2号"));
        // Finds the CustomerInput member for the row's column name through a pointer to member and
        // writes the value only there; a column outside these eight leaves the input as it was.
        auto withValue = [&](CustomerInput in) {
            for (auto [name, member] : {std::pair{"客户姓名", &CustomerInput::name}, {"联系地址", &CustomerInput::address},
                                        {"联系电话", &CustomerInput::phone}, {"手工编码", &CustomerInput::code},
                                        {"客户单位", &CustomerInput::company}, {"备用1", &CustomerInput::remark},
                                        {"客户类型", &CustomerInput::type}, {"客户地区", &CustomerInput::region}})
                if (column == QString::fromUtf8(name))
                    in.*member = value;
            return in;
        };
        // The default address differs from the existing customer's, so the uniqueness check cannot
        // be what refuses this save.
        const SaveResult created = saveCustomer(st.db(), withValue(basicCustomer()), {}, u"管理员"_s);
        CustomerInput edit = withValue(basicCustomer("李四", "西街2号"));
        edit.id = other;
        const SaveResult edited = saveCustomer(st.db(), edit, {}, u"管理员"_s);
        const QString read = u"select %1 from 客户资料 where id=%2"_s;
        // On a refusal, both saves must give the same message, only the first customer may exist,
        // and the failed edit must not have changed that customer's name.
        if (!message.isEmpty()) {
            QCOMPARE(created.status.message, message);
            QCOMPARE(edited.status.message, message);
            QCOMPARE(count(st, "客户资料"), 1);
            QCOMPARE(st.scalar(read.arg(u"客户姓名"_s).arg(other)).toString(), u"李四"_s);
            return;
        }
        QVERIFY2(created.status.ok, qPrintable(created.status.message));
        QVERIFY2(edited.status.ok, qPrintable(edited.status.message));
        // Both the inserted row and the edited row must hold the same stored form, so insert and
        // update apply the same rules.
        QCOMPARE(st.scalar(read.arg(column).arg(created.id)).toString(), stored);
        QCOMPARE(st.scalar(read.arg(column).arg(other)).toString(), stored);
    }

    void newCustomerTakesItsNumberFromTheInsert()
    {
        TempStation st;
        // Numbers are never handed out again, even after the newest customer was deleted.
        st.exec(u"insert into 客户资料 (客户姓名,联系地址) values ('旧','旧地址')"_s);
        // The id of the row about to be deleted; after the delete it is no longer the table's
        // maximum.
        const qint64 newest = st.scalar(u"select max(id) from 客户资料"_s).toLongLong();
        st.exec(u"delete from 客户资料 where id=%1"_s.arg(newest));
        CustomerInput in = basicCustomer();
        in.cleaningInterval = u"30"_s;
        in.commission = u"0.5"_s;
        // An empty order cycle is expected to be stored as NULL, unlike the counters, which start
        // at zero.
        in.orderCycle = u""_s;
        in.lastOrderTime = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
        const qint64 id = create(st, in);
        // With N deleted, the next insert must get N + 1: a reused id would give N.
        QCOMPARE(id, newest + 1);
        Sql q(st.db(), u"select 客户姓名,订水总数量,订水总金额,订水总次数,预付款剩余,积分,洗机频率,提成,订水周期,最后订水时间 "
                         "from 客户资料 where id=:id"_s,
              {{u"id"_s, id}});
        const auto rows = q.all();
        QCOMPARE(rows.size(), 1);
        const QSqlRecord& r = rows.first();
        QCOMPARE(r.value(0).toString(), u"王小明"_s);
        // Columns 1 to 5 are the order quantity, order amount, order count, prepaid balance and
        // points, all of which must be zero for a new customer.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(r.value(i).toDouble(), 0.0);
        QCOMPARE(r.value(6).toInt(), 30);
        QCOMPARE(r.value(7).toDouble(), 0.5);
        QVERIFY(r.value(8).isNull());
        // The last order time comes back as text in yyyy-MM-dd hh:mm:ss form.
        QCOMPARE(r.value(9).toString(), u"2026-12-01 08:00:00"_s);
    }

    // A telephone and a code typed or imported in full-width forms are stored half-width, so the
    // caller's number finds them; other signs in a telephone are still refused.
    void fullWidthPhoneAndCode()
    {
        TempStation st;
        CustomerInput in = basicCustomer();
        in.phone = u"１３８０００００００１"_s;
        in.code = u"Ａ－０７"_s;
        const qint64 id = create(st, in);
        // Joining phone and code with a slash lets one query check both half-width conversions.
        QCOMPARE(st.scalar(u"select 联系电话||'/'||手工编码 from 客户资料 where id=%1"_s.arg(id)).toString(),
                 u"13800000001/A-07"_s);
        in = basicCustomer();
        in.phone = u"１３８Ｘ"_s;
        // Checked through checkCustomer with the Import source, which validates without writing
        // anything.
        QVERIFY(!checkCustomer(in, CustomerSource::Import));
    }

    void defaultAddressIsUniqueForNewCustomersOnly()
    {
        TempStation st;
        const qint64 first = create(st);
        // The same address under a different name is still refused for a new customer.
        const SaveResult same = saveCustomer(st.db(), basicCustomer("李四", "东街1号"), {}, u"管理员"_s);
        QVERIFY(!same.status.ok);
        QCOMPARE(same.status.message, u"该客户地址已经存在！！"_s);
        QCOMPARE(count(st, "客户资料"), 1);
        // One character more is another address; telephone and manual code may repeat.
        const qint64 second = create(st, basicCustomer("李四", "东街1号2"));
        QVERIFY(second > first);
        // Editing never runs the address check.
        CustomerInput edit = basicCustomer("李四", "东街1号");
        edit.id = second;
        // The edit moves the second customer onto the first customer's address, so afterwards two
        // rows share it.
        QVERIFY(saveCustomer(st.db(), edit, {}, u"管理员"_s).status.ok);
        QCOMPARE(count(st, "客户资料", u"联系地址='东街1号'"_s), 2);
    }

    void editingKeepsWhatOtherOperationsOwn()
    {
        TempStation st;
        const qint64 id = create(st);
        // Orders, prepayments and points booked by other desks while the form is open.
        st.exec(u"update 客户资料 set 订水总数量=12, 订水总金额=150.5, 订水总次数=3, 预付款剩余=80, 积分=35, "
                  "最后订水时间='2026-12-12 09:00:00' where id=%1"_s.arg(id));
        CustomerInput in = basicCustomer();
        in.id = id;
        in.phone = u"13900000000"_s;
        in.commission = u"1.2"_s;
        // The edit changes only phone and commission; the counters written above by the update
        // must survive the save.
        QVERIFY(saveCustomer(st.db(), in, {}, u"管理员"_s).status.ok);
        Sql q(st.db(), u"select 联系电话,提成,订水总数量,订水总金额,订水总次数,预付款剩余,积分,最后订水时间 from 客户资料 where id=:id"_s,
              {{u"id"_s, id}});
        QSqlRecord r = q.all().first();
        QCOMPARE(r.value(0).toString(), u"13900000000"_s);
        QCOMPARE(r.value(1).toDouble(), 1.2);
        QCOMPARE(r.value(2).toInt(), 12);
        QCOMPARE(r.value(3).toDouble(), 150.5);
        QCOMPARE(r.value(4).toInt(), 3);
        QCOMPARE(r.value(5).toDouble(), 80.0);
        QCOMPARE(r.value(6).toDouble(), 35.0);
        QCOMPARE(r.value(7).toString(), u"2026-12-12 09:00:00"_s);

        // Points and the last order time are written only when the clerk changed them.
        in.points = u"50"_s;
        in.lastOrderTime = QDateTime();
        QVERIFY(saveCustomer(st.db(), in, {}, u"管理员"_s).status.ok);
        QCOMPARE(st.scalar(u"select 积分 from 客户资料 where id=%1"_s.arg(id)).toDouble(), 50.0);
        // After points and the last order time were set on the input, points read back as 50 and
        // the time as NULL, while the prepaid balance is still the 80 written earlier.
        QVERIFY(st.scalar(u"select 最后订水时间 from 客户资料 where id=%1"_s.arg(id)).isNull());
        QCOMPARE(st.scalar(u"select 预付款剩余 from 客户资料 where id=%1"_s.arg(id)).toDouble(), 80.0);

        // A customer deleted meanwhile is not brought back.
        st.exec(u"delete from 客户资料 where id=%1"_s.arg(id));
        // An edit whose id no longer has a row must be refused rather than inserted again.
        const SaveResult gone = saveCustomer(st.db(), in, {}, u"管理员"_s);
        QCOMPARE(gone.status.message, u"该客户资料已经不存在！！"_s);
        QCOMPARE(count(st, "客户资料"), 0);
    }

    void renamingFollowsIntoTheLedgersThatCopyTheName()
    {
        TempStation st;
        const qint64 id = create(st);
        const qint64 other = create(st, basicCustomer("李四", "西街2号"));
        // Tables whose name column must follow the rename, paired with that column's name.
        const QList<std::pair<const char*, const char*>> copies = {
            {"产品销售开票", "客户姓名"}, {"欠桶", "客户姓名"}, {"出租桶", "客户姓名"}, {"出租桶明细", "客户姓名"},
            {"还桶", "客户姓名"}, {"回收桶", "客户姓名"}, {"欠桶明细表", "客户姓名"}, {"饮水机归还明细表", "客户姓名"},
            {"饮水机清洗记录表", "客户名称"}, {"饮水机销售", "客户姓名"}, {"饮水机租借表", "客户姓名"},
            {"饮水机租借明细表", "客户姓名"}, {"水票销售明细", "客户名称"}};
        // Tables that keep the name as it was when the row was written.
        const QList<std::pair<const char*, const char*>> kept = {
            {"客户水票总表", "客户名称"}, {"特价表", "客户名称"}, {"客户水卡总表", "客户名称"}};
        // Every table gets a row for the renamed customer and one for another customer, so an
        // update that ignores the customer number would be caught.
        for (const auto& list : {copies, kept})
            for (const auto& [table, column] : list)
                for (qint64 c : {id, other})
                    st.exec(u"insert into %1 (客户编号,%2) values (%3,'%4')"_s
                                .arg(QString::fromUtf8(table), QString::fromUtf8(column)).arg(c).arg(c == id ? u"王小明"_s : u"李四"_s));
        // The tracking table is keyed by buyer number and must keep the old buyer name.
        st.exec(u"insert into 水票跟踪 (购买人编号,购买人) values (%1,'王小明')"_s.arg(id));

        CustomerInput in = basicCustomer("王大明");
        in.id = id;
        QVERIFY(saveCustomer(st.db(), in, {}, u"管理员"_s).status.ok);
        for (const auto& [table, column] : copies) {
            QCOMPARE(st.scalar(u"select %1 from %2 where 客户编号=%3"_s.arg(QString::fromUtf8(column), QString::fromUtf8(table)).arg(id)).toString(), u"王大明"_s);
            QCOMPARE(st.scalar(u"select %1 from %2 where 客户编号=%3"_s.arg(QString::fromUtf8(column), QString::fromUtf8(table)).arg(other)).toString(), u"李四"_s);
        }
        for (const auto& [table, column] : kept)
            QCOMPARE(st.scalar(u"select %1 from %2 where 客户编号=%3"_s.arg(QString::fromUtf8(column), QString::fromUtf8(table)).arg(id)).toString(), u"王小明"_s);
        QCOMPARE(st.scalar(u"select 购买人 from 水票跟踪"_s).toString(), u"王小明"_s);
        QCOMPARE(st.scalar(u"select 客户姓名 from 客户资料 where id=%1"_s.arg(id)).toString(), u"王大明"_s);

        // Saving an unchanged name leaves the copies alone.
        st.exec(u"update 欠桶 set 客户姓名='旧名' where 客户编号=%1"_s.arg(id));
        QVERIFY(saveCustomer(st.db(), in, {}, u"管理员"_s).status.ok);
        QCOMPARE(st.scalar(u"select 客户姓名 from 欠桶 where 客户编号=%1"_s.arg(id)).toString(), u"旧名"_s);
    }

    void renameIsOneTransaction()
    {
        TempStation st;
        const qint64 id = create(st);
        st.exec(u"insert into 产品销售开票 (客户编号,客户姓名) values (%1,'王小明')"_s.arg(id));
        // The last copy table cannot be written: nothing of the rename may stay.
        st.exec(u"alter table 水票销售明细 rename to 水票销售明细_旧"_s);
        CustomerInput in = basicCustomer("王大明");
        in.id = id;
        const SaveResult r = saveCustomer(st.db(), in, {}, u"管理员"_s);
        QVERIFY(!r.status.ok);
        QVERIFY2(r.status.message.startsWith(u"保存失败："_s), qPrintable(r.status.message));
        // Both the first copy and the customer row still hold the old name, so the writes done
        // before the failure were undone.
        QCOMPARE(st.scalar(u"select 客户姓名 from 产品销售开票"_s).toString(), u"王小明"_s);
        QCOMPARE(st.scalar(u"select 客户姓名 from 客户资料"_s).toString(), u"王小明"_s);
    }

    void quickTicketSaleBooksEverything()
    {
        TempStation st;
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        QuickTicketSale sale = basicSale();
        sale.tracking = true;
        sale.numbers = {u"A8"_s, u"A9"_s, u"A10"_s};
        const SaveResult r = saveCustomer(st.db(), basicCustomer(), sale, u"张会计"_s);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        QVERIFY(r.id > 0);
        // The sale number is the station clock's current time in milliseconds since the epoch,
        // written as decimal text.
        QCOMPARE(r.saleNumber, QString::number(st.clock().now().toMSecsSinceEpoch()));

        // Exactly one detail row must carry every sale field, the customer's address, the sale
        // time and the sale number.
        QCOMPARE(count(st, "水票销售明细", u"客户编号=%1 and 客户名称='王小明' and 商品名称='纯净水' and 购买数量=20 and 单价=9.5 "
                                             "and 应付货款=190 and 实付货款=180 and 备注='开业' and 联系地址='东街1号' "
                                             "and 时间='2026-12-12 09:30:00' and 时间编号='%2'"_s.arg(r.id).arg(r.saleNumber)),
                 1);
        // The customer's ticket balance starts at the 20 bought.
        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=%1 and 产品名称='纯净水'"_s.arg(r.id)).toInt(), 20);
        // Stock drops from the seeded 100 by the 20 sold, leaving 80.
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), 80);
        // The money ledger records the 180 actually paid as income, not the 190 due, and tags it
        // with the sale number and the handling clerk.
        QCOMPARE(count(st, "费用登记表", u"资金名称='水票销售' and 金额=180 and 经手人='张会计' and 时间='2026-12-12' "
                                           "and 资金类型='收入' and 录入类型='业务生成' and 单据编号='%1'"_s.arg(r.saleNumber)),
                 1);
        // One tracking row per number is expected, joined here as A8,A9,A10.
        QCOMPARE(st.scalar(u"select group_concat(水票号码) from 水票跟踪 where 购买人编号=%1 and 购买人='王小明' "
                             "and 销售人='张会计' and 购买时间='2026-12-12' and 购买人地址='东街1号' and 产品名称='纯净水'"_s
                               .arg(r.id))
                     .toString(),
                 u"A8,A9,A10"_s);

        // A sale without tracking writes no tracking rows; an unticked sale books nothing.
        const SaveResult plain = saveCustomer(st.db(), basicCustomer("李四", "西街2号"), basicSale(), u"张会计"_s);
        QVERIFY(plain.status.ok);
        // A second sale in the same station must still get a number different from the first.
        QVERIFY(plain.saleNumber != r.saleNumber);
        // The untracked second sale added no tracking rows, so the first sale's three remain the
        // only ones.
        QCOMPARE(count(st, "水票跟踪"), 3);
        QuickTicketSale off = basicSale();
        off.enabled = false;
        const SaveResult none = saveCustomer(st.db(), basicCustomer("赵六", "南街3号"), off, u"张会计"_s);
        QVERIFY(none.status.ok);
        QVERIFY(none.saleNumber.isEmpty());
        // The disabled sale added neither a detail row nor a ledger row, leaving two of each.
        QCOMPARE(count(st, "水票销售明细"), 2);
        QCOMPARE(count(st, "费用登记表"), 2);
    }

    // Each row names one table that is renamed away so its writes fail partway through the sale.
    void quickTicketSaleRollsBackAsAWhole_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("money ledger") << u"费用登记表"_s;
        QTest::newRow("ticket tracking") << u"水票跟踪"_s;
        QTest::newRow("ticket balance") << u"客户水票总表"_s;
    }
    void quickTicketSaleRollsBackAsAWhole()
    {
        QFETCH(QString, broken);
        TempStation st;
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        st.exec(u"alter table %1 rename to 坏表"_s.arg(broken));
        QuickTicketSale sale = basicSale();
        sale.tracking = true;
        sale.numbers = {u"A1"_s};
        const SaveResult r = saveCustomer(st.db(), basicCustomer(), sale, u"管理员"_s);
        QVERIFY(!r.status.ok);
        QVERIFY2(r.status.message.startsWith(u"保存失败："_s), qPrintable(r.status.message));
        QCOMPARE(r.id, 0);
        // The table gets its name back before checking, so assertNothingWritten can query it.
        st.exec(u"alter table 坏表 rename to %1"_s.arg(broken));
        assertNothingWritten(st);
        // The clerk can save again once the fault is gone: the address is still free.
        QVERIFY(saveCustomer(st.db(), basicCustomer(), sale, u"管理员"_s).status.ok);
    }

    void specialPriceIsOneRowPerCustomerAndProduct()
    {
        TempStation st;
        const qint64 id = create(st);
        QVERIFY(setSpecialPrice(st.db(), id, u"王小明"_s, u"纯净水"_s, u"8"_s).ok);
        QVERIFY(setSpecialPrice(st.db(), id, u"王小明"_s, u"矿泉水"_s, u"12.5"_s).ok);
        // Setting a price again for the same customer and product replaces that row rather than
        // adding one.
        QVERIFY(setSpecialPrice(st.db(), id, u"王小明"_s, u"纯净水"_s, u"7.5"_s).ok);
        QCOMPARE(count(st, "特价表", u"客户编号=%1"_s.arg(id)), 2);
        QCOMPARE(st.scalar(u"select 特价 from 特价表 where 客户编号=%1 and 产品名称='纯净水'"_s.arg(id)).toDouble(), 7.5);
        // Rows that an older file holds twice become one.
        st.exec(u"insert into 特价表 (客户编号,产品名称,客户名称,特价) values (%1,'矿泉水','王小明',11)"_s.arg(id));
        // Setting a price collapses the duplicates into a single row.
        QVERIFY(setSpecialPrice(st.db(), id, u"王小明"_s, u"矿泉水"_s, u"10"_s).ok);
        QCOMPARE(count(st, "特价表", u"客户编号=%1 and 产品名称='矿泉水'"_s.arg(id)), 1);
        const auto rows = specialPrices(st.db(), id);
        QCOMPARE(rows.size(), 2);

        struct Bad {
            qint64 id;
            const char* product;
            const char* price;
            const char* message;
        };
        // Each case is refused with its message: an unsaved customer (id 0), no product, a price
        // that is not a number, an empty price, and a negative price.
        for (const Bad& b : {Bad{0, "纯净水", "8", "请先保存客户资料才能进行特价设置！！"}, Bad{id, "", "8", "请先选择商品！！"},
                             Bad{id, "纯净水", "八元", "单价必须是数字！！"}, Bad{id, "纯净水", "", "单价必须是数字！！"},
                             Bad{id, "纯净水", "-1", "单价不能小于0！！"}}) {
            const Status st2 = setSpecialPrice(st.db(), b.id, u"王小明"_s, QString::fromUtf8(b.product), QString::fromUtf8(b.price));
            QCOMPARE(st2.message, QString::fromUtf8(b.message));
        }
        // None of the refused calls changed the stored price.
        QCOMPARE(st.scalar(u"select 特价 from 特价表 where 客户编号=%1 and 产品名称='纯净水'"_s.arg(id)).toDouble(), 7.5);

        // Removing one product's price leaves the other product's row.
        QVERIFY(removeSpecialPrice(st.db(), id, u"纯净水"_s).ok);
        QCOMPARE(count(st, "特价表", u"客户编号=%1"_s.arg(id)), 1);
    }

    void extraAddresses()
    {
        TempStation st;
        const qint64 id = create(st);
        QVERIFY(addAddress(st.db(), id, u"北街5号"_s).ok);
        // An address containing quotes is stored as literal text, giving two addresses.
        QVERIFY(addAddress(st.db(), id, u"南街6号' or '1'='1"_s).ok);
        QCOMPARE(addresses(st.db(), id).size(), 2);
        // An unsaved customer gets the same message here as from setSpecialPrice.
        QCOMPARE(addAddress(st.db(), 0, u"北街5号"_s).message, u"请先保存客户资料才能进行特价设置！！"_s);
        QCOMPARE(addAddress(st.db(), id, u"  "_s).message, u"请填写新地址！！"_s);
        QVERIFY(removeAddress(st.db(), id, u"南街6号' or '1'='1"_s).ok);
        // Removing the quoted address left only the other one, so the match was on the literal
        // text.
        QCOMPARE(st.scalar(u"select group_concat(客户地址) from 多个地址"_s).toString(), u"北街5号"_s);
    }

    // Each row is SQL that leaves an open balance for the customer, bound to :id, followed by the
    // refusal message expected.
    void deletingACustomerWithOpenBooksIsRefused_data()
    {
        QTest::addColumn<QString>("booking");
        QTest::addColumn<QString>("message");
        QTest::newRow("tickets") << u"insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (:id,'纯净水',5)"_s
                                 << u"该客户还有剩余水票5张未结清，不能删除！！"_s;
        // A negative balance also blocks deletion, and the message shows the -2 as it is.
        QTest::newRow("negative tickets") << u"insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (:id,'纯净水',-2)"_s
                                          << u"该客户还有剩余水票-2张未结清，不能删除！！"_s;
        QTest::newRow("card") << u"insert into 客户水卡总表 (客户编号,产品名称,还剩数量) values (:id,'纯净水',3)"_s
                              << u"该客户还有水卡剩余3未结清，不能删除！！"_s;
        QTest::newRow("prepaid") << u"update 客户资料 set 预付款剩余=50.5 where id=:id"_s
                                 << u"该客户还有预付款余额50.5元未结清，不能删除！！"_s;
        QTest::newRow("rented buckets") << u"insert into 出租桶 (客户编号,桶数,未还数量) values (:id,2,2)"_s
                                        << u"该客户还有租桶2个未结清，不能删除！！"_s;
        QTest::newRow("lent buckets") << u"insert into 欠桶 (客户编号,桶数,未还数量) values (:id,1,1)"_s
                                      << u"该客户还有借桶1个未结清，不能删除！！"_s;
        QTest::newRow("dispensers") << u"insert into 饮水机租借表 (客户编号,数量,未还数量) values (:id,1,1)"_s
                                    << u"该客户还有饮水机租借1台未结清，不能删除！！"_s;
        QTest::newRow("signed credit") << u"insert into 产品销售开票 (客户编号,收款方式,签单数) values (:id,'签单',4)"_s
                                       << u"该客户还有签单4桶未结清，不能删除！！"_s;
        // The debt is due minus paid, 100 - 60 = 40.
        QTest::newRow("ticket debt") << u"insert into 水票销售明细 (客户编号,应付货款,实付货款) values (:id,100,60)"_s
                                     << u"该客户还有水票销售欠款40元未结清，不能删除！！"_s;
        // An overpaid sale does not settle another one.
        QTest::newRow("one sale owes, another overpaid")
            << u"insert into 水票销售明细 (客户编号,应付货款,实付货款) values (:id,100,60); "
                 "insert into 水票销售明细 (客户编号,应付货款,实付货款) values (:id,60,100)"_s
            << u"该客户还有水票销售欠款40元未结清，不能删除！！"_s;
        // The message lists remaining tickets before lent buckets, though the inserts run in the
        // other order.
        QTest::newRow("two at once") << u"insert into 欠桶 (客户编号,未还数量) values (:id,1); "
                                          "insert into 客户水票总表 (客户编号,还剩数量) values (:id,3)"_s
                                     << u"该客户还有剩余水票3张、借桶1个未结清，不能删除！！"_s;
    }
    void deletingACustomerWithOpenBooksIsRefused()
    {
        QFETCH(QString, booking);
        QFETCH(QString, message);
        TempStation st;
        const qint64 id = create(st);
        // Splits the booking on "; " and runs each statement with the new customer's id bound to
        // :id.
        for (const QString& statement : booking.split(u"; "_s))
            sqlRun(st.db(), statement, {{u"id"_s, id}});
        const Status refused = deleteCustomer(st.db(), id);
        QVERIFY(!refused.ok);
        QCOMPARE(refused.message, message);
        QCOMPARE(count(st, "客户资料"), 1);
    }

    void deletingASettledCustomerKeepsTheLedgers()
    {
        TempStation st;
        const qint64 id = create(st);
        // Settled books: balances back at 0, paid orders, returned buckets.
        st.exec(u"insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (%1,'纯净水',0)"_s.arg(id));
        st.exec(u"insert into 欠桶 (客户编号,桶数,未还数量) values (%1,2,0)"_s.arg(id));
        // A repayment row with a count of 0 leaves no signed credit open.
        st.exec(u"insert into 产品销售开票 (客户编号,收款方式,签单数) values (%1,'签单还款',0)"_s.arg(id));
        // A quick ticket sale whose amount due was left empty owes nothing.
        st.exec(u"insert into 水票销售明细 (客户编号,应付货款,实付货款) values (%1,NULL,100)"_s.arg(id));
        QVERIFY(deleteCustomer(st.db(), id).ok);
        QCOMPARE(count(st, "客户资料"), 0);
        // Deleting the customer removes only the customer row; the settled ledgers keep theirs.
        QCOMPARE(count(st, "客户水票总表"), 1);
        QCOMPARE(count(st, "产品销售开票"), 1);
        // A second delete of the same id finds no row and reports it.
        QCOMPARE(deleteCustomer(st.db(), id).message, u"没有找到任何数据！！"_s);
        // The next customer never takes the deleted number.
        QVERIFY(create(st, basicCustomer("新客户", "新地址")) > id);
    }

    void ticketNumberRanges_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("message");
        QTest::newRow("range") << "A" << "8" << "10" << QStringList{"A8", "A9", "A10"} << "";
        // Leading zeros are dropped: 0012 to 12 gives the single number 12.
        QTest::newRow("one") << "" << "0012" << "12" << QStringList{"12"} << "";
        // A range that runs backwards yields no numbers and no message.
        QTest::newRow("backwards") << "A" << "5" << "3" << QStringList{} << "";
        QTest::newRow("missing from") << "A" << "" << "3" << QStringList{} << u"请填写起始号码和结束号码"_s;
        QTest::newRow("missing to") << "A" << "1" << " " << QStringList{} << u"请填写起始号码和结束号码"_s;
        QTest::newRow("not whole") << "A" << "1.5" << "3" << QStringList{} << u"起始号码和结束号码必须是整数！！"_s;
        // One call may add at most 10000 numbers; a larger range is refused without producing any.
        QTest::newRow("too many") << "A" << "1" << "100000000" << QStringList{} << u"一次最多添加10000个水票号码！！"_s;
    }
    void ticketNumberRanges()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, numbers);
        QFETCH(QString, message);
        // Pure function: only the numbers and the status message are checked, with no database
        // involved.
        const NumberRange r = ticketNumberRange(prefix, from, to);
        QCOMPARE(r.numbers, numbers);
        QCOMPARE(r.status.message, message);
    }
};

QTEST_GUILESS_MAIN(TestCustomerService)
#include "tst_customerservice.moc"
