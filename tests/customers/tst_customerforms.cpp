/*
 * Exercises the customer record dialog, the region and customer-type settings dialogs, the delete
 * confirmation and the navigator commands against a throwaway station database. Each test builds a
 * TempStation, seeds the master data the form's lists need, and drives the widgets by object name
 * through the small helpers below. It then checks two things: what the RecordingPrompter collected
 * (kind, text, caption) and what the tables now hold. init grants every right before each test, so
 * a test only narrows the rights it is about.
 */
#include "customers/customercommands.h"
#include "customers/customerform.h"
#include "customers/customerservice.h"
#include "customers/regionforms.h"
#include "data/session.h"
#include "data/sql.h"
#include "support/desks.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::customers;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// Looks a control up by object name anywhere beneath the form and stops the whole run with qFatal
// when none exists. A renamed control therefore fails at the lookup with its name printed, not as
// a null dereference further on. Latin-1 is enough here because every name passed in this file is
// plain ASCII.
template <class T>
T* child(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Replaces the whole text at once. Where a test depends on input arriving as typed keys (the
// phone, the length limits), it uses QTest::keyClicks instead.
void setText(QWidget* form, const char* name, const QString& text) { child<QLineEdit>(form, name)->setText(text); }

// Chooses an entry by its visible text; findText gives -1 for a missing entry, which is made fatal
// so absent master data is reported by name. setCurrentIndex emits currentIndexChanged but not
// activated, which Qt keeps for user interaction, so tests that need the activated handling emit
// it themselves.
void choose(QWidget* form, const char* name, const QString& text)
{
    auto* box = child<QComboBox>(form, name);
    const int i = box->findText(text);
    if (i < 0)
        qFatal("%s offers no %s", name, qPrintable(text));
    box->setCurrentIndex(i);
}

void click(QWidget* form, const char* name) { child<QPushButton>(form, name)->click(); }

// Scrolls the row into view first, since visualRect only means something for a row the viewport
// can show. It then clicks the centre of the row's first cell, so the view changes its current
// index and selection as it would for a real click.
void clickRow(QTableView* grid, int row)
{
    grid->scrollTo(grid->model()->index(row, 0));
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The smallest master data the record form needs, and its counts matter later. 东区 has two streets,
// so its second-level list holds three entries with "无", while 西区 has one. 纯净水 has a ticket price
// of 9.5 beside its unit price of 12. The 100 tickets in stock drop to 90 after the ten-ticket
// sale.
void seedMasterData(TempStation& st)
{
    st.exec(u"insert into 客户类型 (客户类型,提成) values ('居民',0.5)"_s);
    st.exec(u"insert into 区域 (区域) values ('东区'),('西区')"_s);
    st.exec(u"insert into 小区域 (区域,小区域) values ('东区','一街'),('东区','二街'),('西区','三街')"_s);
    st.exec(u"insert into 业务员表 (姓名) values ('小李')"_s);
    st.exec(u"insert into 产品列表 (产品名称,产品类型,单价,水票优惠单价) values ('纯净水','桶装水',12,9.5),('矿泉水','桶装水',15,13)"_s);
    st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
}

// Nine right strings of forty '1' characters each, wide enough for every position rightsOfTheForm
// clears. The operator name reappears as 经手人 on the expense row written by the ticket sale.
void grantAll()
{
    Session& session = Session::current();
    session.rights = QStringList(9, QString(40, QLatin1Char('1')));
    session.operatorName = u"管理员"_s;
    session.brandWord = u"禾沐"_s;
}

// Fills the fields the save tests treat as a valid minimum. The phone is fixed, so customers made
// this way share it; saveAndNewStartsTheNextCustomer shows the form accepting that.
void fillRequired(QWidget* form, const char* name, const char* address)
{
    setText(form, "name", QString::fromUtf8(name));
    setText(form, "address", QString::fromUtf8(address));
    setText(form, "phone", u"13800000001"_s);
    choose(form, "customerType", u"居民"_s);
    choose(form, "region", u"东区"_s);
}

// Saves through the customer service rather than the dialog, with an empty second argument and 管理员
// as operator, so a test can start from an existing customer. A failed status stops the run with
// its message; otherwise the new id is returned.
qint64 createCustomer(TempStation& st, const char* name, const char* address)
{
    CustomerInput in;
    in.name = QString::fromUtf8(name);
    in.address = QString::fromUtf8(address);
    in.phone = u"13800000001"_s;
    in.type = u"居民"_s;
    in.region = u"东区"_s;
    const SaveResult r = saveCustomer(st.db(), in, {}, u"管理员"_s);
    if (!r.status)
        qFatal("%s", qPrintable(r.status.message));
    return r.id;
}

}  // namespace

class TestCustomerForms : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every test function. Rights are granted afresh because
    // rightsOfTheForm narrows them on the shared session.
    void init() { grantAll(); }

    // Traced through the numbers: choosing the ticket product fills the price with its ticket
    // price 9.5, ten tickets make 95 due, and 90 is paid. The stock falls from 100 to 90 and the
    // customer's balance is 10. The sales detail and the 水票销售 expense both carry the 90 actually
    // paid. The range A8 to A10 yields three tracked numbers.
    void newCustomerWithATicketSale()
    {
        TempStation st;
        seedMasterData(st);
        RecordingPrompter prompter;
        CustomerRecordDialog form(0, nullptr, st.db());
        form.show();
        QCOMPARE(form.windowTitle(), u"客户管理"_s);
        auto* pages = child<QTabWidget>(&form, "pages");
        // A new customer (id 0) shows the ticket page; editingRenamesAndKeepsTheTotals checks that
        // it is hidden for an existing one.
        QVERIFY(pages->isTabVisible(pages->indexOf(child<QWidget>(&form, "ticketPage"))));

        choose(&form, "customerType", u"居民"_s);
        choose(&form, "region", u"东区"_s);
        // Enter in the region refills the second level ("无" first) and moves there.
        QTest::keyClick(child<QComboBox>(&form, "region"), Qt::Key_Return);
        auto* sub = child<QComboBox>(&form, "subRegion");
        QCOMPARE(sub->count(), 3);
        QCOMPARE(sub->itemText(0), u"无"_s);
        // An editable combo box passes focus to its own line edit, so either widget counts as the
        // second level having focus.
        QVERIFY(form.focusWidget() == sub || form.focusWidget() == sub->lineEdit());
        sub->setEditText(u"二街"_s);
        setText(&form, "name", u"王小明"_s);
        setText(&form, "address", u"东街1号"_s);
        // Typed key by key, unlike the fields around it.
        QTest::keyClicks(child<QLineEdit>(&form, "phone"), u"13800000001"_s);
        setText(&form, "code", u"A001"_s);
        choose(&form, "salesman", u"小李"_s);
        setText(&form, "commission", u"0.8"_s);
        choose(&form, "product", u"纯净水"_s);

        pages->setCurrentWidget(child<QWidget>(&form, "ticketPage"));
        // The ticket fields stay hidden until the sale is ticked, and the tracking panel stays
        // hidden until tracking is ticked.
        QVERIFY(!child<QWidget>(&form, "ticketFields")->isVisible());
        child<QCheckBox>(&form, "ticketSale")->click();
        QVERIFY(child<QWidget>(&form, "ticketFields")->isVisible());
        choose(&form, "ticketProduct", u"纯净水"_s);
        // 9.5 is 纯净水's 水票优惠单价, not its unit price of 12.
        QCOMPARE(child<QLineEdit>(&form, "ticketPrice")->text(), u"9.5"_s);
        setText(&form, "ticketQuantity", u"10"_s);
        setText(&form, "ticketDue", u"95"_s);
        setText(&form, "ticketPaid", u"90"_s);
        child<QCheckBox>(&form, "ticketTracking")->click();
        QVERIFY(child<QWidget>(&form, "trackPanel")->isVisible());
        setText(&form, "trackPrefix", u"A"_s);
        setText(&form, "trackFrom", u"8"_s);
        setText(&form, "trackTo", u"10"_s);
        // The inclusive range 8..10 with prefix A gives three numbers, the last of them A10.
        click(&form, "trackAdd");
        auto* numbers = child<QListWidget>(&form, "trackNumbers");
        QCOMPARE(numbers->count(), 3);
        QCOMPARE(numbers->item(2)->text(), u"A10"_s);

        click(&form, "okButton");
        // On failure QVERIFY2 prints the last recorded message, which names the rule that stopped
        // the save.
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.last()));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const qint64 id = form.lastSavedId();
        QVERIFY(id > 0);
        // One count over every entered field. It is 1 only if each field was stored as entered,
        // with points and the order count starting at 0.
        QCOMPARE(st.scalar(u"select count(*) from 客户资料 where id=%1 and 客户类型='居民' and 客户地区='东区' and 小区域='二街' "
                             "and 客户姓名='王小明' and 联系地址='东街1号' and 手工编码='A001' and 业务员='小李' and 提成=0.8 "
                             "and 产品名称='纯净水' and 积分=0 and 订水总次数=0"_s.arg(id)).toInt(), 1);
        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=%1"_s.arg(id)).toInt(), 10);
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表"_s).toInt(), 90);
        QCOMPARE(st.scalar(u"select 实付货款 from 水票销售明细 where 客户编号=%1 and 单价=9.5"_s.arg(id)).toDouble(), 90.0);
        QCOMPARE(st.scalar(u"select 金额 from 费用登记表 where 资金名称='水票销售' and 经手人='管理员'"_s).toDouble(), 90.0);
        QCOMPARE(st.scalar(u"select count(*) from 水票跟踪 where 购买人编号=%1"_s.arg(id)).toInt(), 3);
    }

    // Another desk holds the database past the busy timeout: choosing or entering a region says
    // so and leaves the form and its second-level list as they were.
    void subRegionsUnderAHeldLock()
    {
        TempStation st;
        seedMasterData(st);
        RecordingPrompter prompter;
        CustomerRecordDialog form(0, nullptr, st.db());
        form.show();
        auto* region = child<QComboBox>(&form, "region");
        auto* sub = child<QComboBox>(&form, "subRegion");
        choose(&form, "region", u"东区"_s);
        // choose only changes the index, so the activated signal that refills the second level is
        // emitted by hand.
        emit region->activated(region->currentIndex());
        QCOMPARE(sub->count(), 3);

        // The LockingDesk holds the database for as long as it lives; reset below releases it.
        auto lock = std::make_unique<wd::test::LockingDesk>(st, true);
        choose(&form, "region", u"西区"_s);
        emit region->activated(region->currentIndex());
        // The activation raised one warning, and Enter on the region below adds a second.
        QCOMPARE(prompter.messages().size(), 1);
        QTest::keyClick(region, Qt::Key_Return);
        QCOMPARE(prompter.messages().size(), 2);
        QCOMPARE(prompter.messages().first().kind, u"warn"_s);
        QCOMPARE(sub->count(), 3);  // still 东区's list
        // With the lock released, activating again refills the list for 西区 and raises no further
        // message.
        lock.reset();

        emit region->activated(region->currentIndex());
        QCOMPARE(sub->count(), 2);  // "无" and 三街
        QCOMPARE(prompter.messages().size(), 2);
    }

    // Each row means: with focus in "from", Enter moves focus to "to". Several rows start from
    // fields no other row leads to (orderCount, orderCycle, product), yet they still feed into the
    // chain. Commission, the last field, hands focus to the OK button.
    void enterMovesThroughTheFields_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const char* order[][2] = {{"customerType", "name"}, {"name", "phone"},          {"phone", "code"},
                                  {"code", "address"},      {"orderCount", "address"},  {"address", "region"},
                                  {"region", "subRegion"},  {"subRegion", "idCard"},    {"idCard", "birthday"},
                                  {"birthday", "company"},  {"company", "remark"},      {"remark", "cleaningInterval"},
                                  {"cleaningInterval", "salesman"}, {"orderCycle", "salesman"},
                                  {"salesman", "commission"}, {"product", "commission"}, {"commission", "okButton"}};
        for (const auto& step : order)
            QTest::newRow(step[0]) << QString::fromLatin1(step[0]) << QString::fromLatin1(step[1]);
    }
    void enterMovesThroughTheFields()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        TempStation st;
        seedMasterData(st);
        CustomerRecordDialog form(0, nullptr, st.db());
        form.show();
        auto* source = form.findChild<QWidget*>(from);
        auto* target = form.findChild<QWidget*>(to);
        QVERIFY(source && target);
        auto* box = qobject_cast<QComboBox*>(source);
        // An editable combo box takes keys through its line edit, so the key is sent there.
        QWidget* keyed = box && box->lineEdit() ? box->lineEdit() : source;
        keyed->setFocus();
        QTest::keyClick(keyed, Qt::Key_Return);
        QWidget* now = form.focusWidget();
        // The target's focus proxy also counts. On failure the message names the widget that holds
        // focus instead.
        QVERIFY2(now == target || now == target->focusProxy(), qPrintable(now ? now->objectName() : u"none"_s));
        // Enter only moves focus, even from the last field onto OK, so no row writes a customer.
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 0);
    }

    // Each attempt fixes the field the previous one was refused for: a missing name, then an order
    // cycle that is not a whole number, then the address createCustomer already took, then a
    // fractional ticket quantity. After every refusal the dialog stays open and rejected, keeps
    // its input and writes nothing. The fifth attempt with quantity 3 saves, and the total of 4
    // messages shows it raised none.
    void refusalsKeepTheFormAndItsInput()
    {
        TempStation st;
        seedMasterData(st);
        createCustomer(st, "李四", "东街1号");
        RecordingPrompter prompter;
        CustomerRecordDialog form(0, nullptr, st.db());
        form.show();

        setText(&form, "address", u"东街1号"_s);
        click(&form, "okButton");
        QCOMPARE(prompter.last(), u"请填写客户姓名！！"_s);

        fillRequired(&form, "王小明", "东街1号");
        setText(&form, "orderCycle", u"七"_s);
        click(&form, "okButton");
        QCOMPARE(prompter.last(), u"订水周期必须是0或正整数！！"_s);

        setText(&form, "orderCycle", u"7"_s);
        click(&form, "okButton");
        QCOMPARE(prompter.last(), u"该客户地址已经存在！！"_s);

        // The trailing 2 makes an address no customer has, so the next refusal can only come from
        // the ticket sale.
        setText(&form, "address", u"东街1号2"_s);
        child<QCheckBox>(&form, "ticketSale")->setChecked(true);
        choose(&form, "ticketProduct", u"纯净水"_s);
        setText(&form, "ticketQuantity", u"3.5"_s);
        setText(&form, "ticketPaid", u"30"_s);
        click(&form, "okButton");
        QCOMPARE(prompter.last(), u"购买数量必须是大于0的整数！！"_s);

        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(child<QLineEdit>(&form, "name")->text(), u"王小明"_s);
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 1);
        QCOMPARE(st.scalar(u"select count(*) from 水票销售明细"_s).toInt(), 0);

        setText(&form, "ticketQuantity", u"3"_s);
        click(&form, "okButton");
        QCOMPARE(prompter.messages().size(), 4);
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 2);
    }

    // The clerk cannot type past what a column takes, and blanks around are not kept.
    void fieldsStopAtTheirColumnsLength()
    {
        TempStation st;
        seedMasterData(st);
        RecordingPrompter prompter;
        CustomerRecordDialog form(0, nullptr, st.db());
        form.show();
        fillRequired(&form, "王小明", "东街1号");
        auto* name = child<QLineEdit>(&form, "name");
        name->clear();
        // Sixty typed keys leave 50 characters in the name, and three hundred leave 255 in the
        // address.
        QTest::keyClicks(name, QString(60, QLatin1Char('w')));
        QCOMPARE(name->text().size(), 50);
        auto* address = child<QLineEdit>(&form, "address");
        address->clear();
        QTest::keyClicks(address, QString(300, QLatin1Char('9')));
        QCOMPARE(address->text().size(), 255);
        // Set with blanks on both sides; the saved address comes back trimmed, while the
        // 50-character name is stored whole.
        address->setText(u"  东街9号 "_s);
        click(&form, "okButton");
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.last()));
        QCOMPARE(st.scalar(u"select 联系地址 from 客户资料"_s).toString(), u"东街9号"_s);
        QCOMPARE(st.scalar(u"select length(客户姓名) from 客户资料"_s).toInt(), 50);
    }

    void longStoredTextsKeepTheFormOnADeskScreen()
    {
        // Lists of long names (a region, a type, a salesman, a product) and a 300-character
        // customer name: the form still fits a 1024-pixel screen, the texts are in the tool tips.
        TempStation st;
        seedMasterData(st);
        // The region and product names are 50 and 80 repetitions of one character. The same region
        // string is reused for the customer and for the tool tip check.
        const QString region = QString(50, QChar(0x533a)), product = QString(80, QChar(0x6c34));
        st.exec(u"insert into 区域 (区域) values ('%1')"_s.arg(region));
        st.exec(u"insert into 客户类型 (客户类型,提成) values ('%1',1)"_s.arg(QString(50, QChar(0x7c7b))));
        st.exec(u"insert into 业务员表 (姓名) values ('%1')"_s.arg(QString(50, QChar(0x674e))));
        st.exec(u"insert into 产品列表 (产品名称,产品类型,单价) values ('%1','桶装水',10)"_s.arg(product));
        // Written straight into the table, past the form: the customer's name is 300 characters,
        // although typing stops at 50.
        st.exec(u"insert into 客户资料 (客户姓名,联系地址,客户地区) values ('%1','%2','%3')"_s
                    .arg(QString(300, QChar(0x738b)), QString(255, QChar(0x5730)), region));
        const qint64 id = st.scalar(u"select max(id) from 客户资料"_s).toLongLong();
        RecordingPrompter prompter;
        CustomerRecordDialog form(id, nullptr, st.db());
        form.show();
        // Waiting for the window to be exposed lets the layout settle, so the sizes below are the
        // ones actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Each width must stay under 1000 pixels, leaving room on a 1024-pixel screen; the failure
        // message prints the width found.
        QVERIFY2(form.minimumSizeHint().width() < 1000, qPrintable(QString::number(form.minimumSizeHint().width())));
        QVERIFY2(form.sizeHint().width() < 1000, qPrintable(QString::number(form.sizeHint().width())));
        QVERIFY2(form.width() < 1000, qPrintable(QString::number(form.width())));
        // No combo box may grow past 300 pixels however long its entries are; the full text is
        // read from the tool tip instead.
        for (QComboBox* box : form.findChildren<QComboBox*>())
            QVERIFY2(box->width() < 300, qPrintable(box->objectName()));
        QCOMPARE(child<QComboBox>(&form, "region")->toolTip(), region);
    }

    void editingRenamesAndKeepsTheTotals()
    {
        TempStation st;
        seedMasterData(st);
        const qint64 id = createCustomer(st, "王小明", "东街1号");
        // The totals are set by SQL, so the test can tell whether saving the form leaves them
        // alone.
        st.exec(u"update 客户资料 set 订水总数量=12, 订水总金额=150.5, 订水总次数=3, 预付款剩余=80, 积分=35 where id=%1"_s.arg(id));
        // The two unreturned buckets and four signed slips are what the form shows as lentBuckets
        // and signedBuckets.
        st.exec(u"insert into 欠桶 (客户编号,客户姓名,桶数,未还数量) values (%1,'王小明',2,2)"_s.arg(id));
        st.exec(u"insert into 产品销售开票 (客户编号,客户姓名,收款方式,签单数) values (%1,'王小明','签单',4)"_s.arg(id));
        RecordingPrompter prompter;
        CustomerRecordDialog form(id, nullptr, st.db());
        form.show();

        auto* pages = child<QTabWidget>(&form, "pages");
        // Editing an existing customer hides the ticket page.
        QVERIFY(!pages->isTabVisible(pages->indexOf(child<QWidget>(&form, "ticketPage"))));
        QCOMPARE(child<QLineEdit>(&form, "E_khname")->text(), u"王小明"_s);
        QCOMPARE(child<QLineEdit>(&form, "customerId")->text(), QString::number(id));
        QCOMPARE(child<QLineEdit>(&form, "lentBuckets")->text(), u"2"_s);
        QCOMPARE(child<QLineEdit>(&form, "signedBuckets")->text(), u"4"_s);
        QCOMPARE(child<QLineEdit>(&form, "orderAmount")->text(), u"150.5"_s);
        QCOMPARE(child<QLineEdit>(&form, "points")->text(), u"35"_s);

        setText(&form, "name", u"王大明"_s);
        setText(&form, "phone", u"13900000000"_s);
        click(&form, "okButton");
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.last()));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The rename carries over to the name copies kept in 欠桶 and 产品销售开票.
        QCOMPARE(st.scalar(u"select 客户姓名 from 欠桶"_s).toString(), u"王大明"_s);
        QCOMPARE(st.scalar(u"select 客户姓名 from 产品销售开票"_s).toString(), u"王大明"_s);
        // rowText joins the columns with '/'. The totals come back as set, while the phone takes
        // the new value.
        QCOMPARE(st.rowText(u"select 订水总数量,订水总金额,订水总次数,预付款剩余,积分,联系电话 from 客户资料 where id=%1"_s.arg(id)),
                 u"12/150.5/3/80/35/13900000000"_s);
    }

    void rightsOfTheForm()
    {
        TempStation st;
        seedMasterData(st);
        const qint64 id = createCustomer(st, "王小明", "东街1号");
        QString right1(40, QLatin1Char('1')), right2(40, QLatin1Char('1'));
        right1[8] = QLatin1Char('0');   // 客户资料修改
        right2[14] = QLatin1Char('0');  // 积分修改
        Session::current().rights[0] = right1;
        Session::current().rights[1] = right2;

        // The dialogs are never shown; enabled states are checked as construction leaves them.
        // Clearing position 8 of the first string disables both save buttons on an existing
        // customer, while a new customer can still be saved. Position 14 of the second string
        // locks the points field in both modes.
        CustomerRecordDialog edit(id, nullptr, st.db());
        QVERIFY(!child<QPushButton>(&edit, "okButton")->isEnabled());
        QVERIFY(!child<QPushButton>(&edit, "okNewButton")->isEnabled());
        QVERIFY(!child<QLineEdit>(&edit, "points")->isEnabled());

        CustomerRecordDialog create(0, nullptr, st.db());
        QVERIFY(child<QPushButton>(&create, "okButton")->isEnabled());
        QVERIFY(!child<QLineEdit>(&create, "points")->isEnabled());
    }

    void specialPricesAndAddressesNeedASavedCustomer()
    {
        TempStation st;
        seedMasterData(st);
        RecordingPrompter prompter;
        CustomerRecordDialog form(0, nullptr, st.db());
        form.show();
        auto* pages = child<QTabWidget>(&form, "pages");
        // Switching to either page before the customer is saved raises the same message and
        // returns to page 0: two switches, two messages.
        for (const char* page : {"pricePage", "addressPage"}) {
            pages->setCurrentWidget(child<QWidget>(&form, page));
            QCOMPARE(prompter.last(), u"请先保存客户资料才能进行特价设置！！"_s);
            QCOMPARE(pages->currentIndex(), 0);
        }
        QCOMPARE(prompter.messages().size(), 2);
    }

    void specialPricesAndAddressesOfACustomer()
    {
        TempStation st;
        seedMasterData(st);
        const qint64 id = createCustomer(st, "王小明", "东街1号");
        RecordingPrompter prompter;
        CustomerRecordDialog form(id, nullptr, st.db());
        form.show();
        auto* pages = child<QTabWidget>(&form, "pages");

        pages->setCurrentWidget(child<QWidget>(&form, "pricePage"));
        auto* products = child<QTableView>(&form, "productGrid");
        // The product grid lists both seeded products.
        QCOMPARE(products->model()->rowCount(), 2);
        clickRow(products, 0);
        // Clicking a product row fills the product and its unit price, 12.
        QCOMPARE(child<QLineEdit>(&form, "priceProduct")->text(), u"纯净水"_s);
        QCOMPARE(child<QLineEdit>(&form, "priceValue")->text(), u"12"_s);
        setText(&form, "priceValue", u"10"_s);
        click(&form, "priceAdd");
        setText(&form, "priceValue", u"9"_s);
        // Adding 10 and then 9 for the same product leaves one row holding the later price, 9. The
        // text 九元 is refused and changes nothing.
        click(&form, "priceAdd");
        setText(&form, "priceValue", u"九元"_s);
        click(&form, "priceAdd");
        QCOMPARE(prompter.last(), u"单价必须是数字！！"_s);
        auto* prices = child<QTableView>(&form, "priceGrid");
        QCOMPARE(prices->model()->rowCount(), 1);
        // The special price row also copies the customer's name.
        QCOMPARE(st.rowText(u"select 特价,客户名称 from 特价表 where 客户编号=%1 and 产品名称='纯净水'"_s.arg(id)),
                 u"9/王小明"_s);
        clickRow(prices, 0);
        click(&form, "priceRemove");
        QCOMPARE(prices->model()->rowCount(), 0);
        QCOMPARE(st.scalar(u"select count(*) from 特价表"_s).toInt(), 0);
        click(&form, "priceRemove");  // nothing left: nothing happens

        pages->setCurrentWidget(child<QWidget>(&form, "addressPage"));
        setText(&form, "newAddress", u"北街5号"_s);
        click(&form, "addressAdd");
        setText(&form, "newAddress", u"南街6号"_s);
        click(&form, "addressAdd");
        auto* grid = child<QTableView>(&form, "addressGrid");
        QCOMPARE(grid->model()->rowCount(), 2);
        clickRow(grid, 0);
        click(&form, "addressRemove");
        // Row 0 is the first address added, so removing it leaves 南街6号.
        QCOMPARE(st.scalar(u"select group_concat(客户地址) from 多个地址 where 客户编号=%1"_s.arg(id)).toString(), u"南街6号"_s);
        // The single message of the whole test is the 单价 refusal; the removals raised none.
        QCOMPARE(prompter.messages().size(), 1);
    }

    void saveAndNewStartsTheNextCustomer()
    {
        TempStation st;
        seedMasterData(st);
        RecordingPrompter prompter;
        CustomerRecordDialog form(0, nullptr, st.db());
        form.show();
        fillRequired(&form, "王小明", "东街1号");
        // okNewButton saves and then empties the form for the next customer. The dialog stays
        // visible with no id shown, while lastSavedId keeps the saved one.
        click(&form, "okNewButton");
        QVERIFY(form.isVisible());
        QCOMPARE(child<QLineEdit>(&form, "name")->text(), QString());
        QCOMPARE(child<QLineEdit>(&form, "customerId")->text(), QString());
        QVERIFY(form.lastSavedId() > 0);
        fillRequired(&form, "李四", "西街2号");
        click(&form, "okButton");
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.last()));
        // rowText joins rows with ',': both customers are stored, in the order entered.
        QCOMPARE(st.rowText(u"select 客户姓名 from 客户资料 order by id"_s), u"王小明,李四"_s);
    }

    void deletingFromTheList()
    {
        TempStation st;
        // No master data is seeded; the service save succeeds without it.
        const qint64 id = createCustomer(st, "王小明", "东街1号");
        st.exec(u"insert into 欠桶 (客户编号,未还数量) values (%1,1)"_s.arg(id));
        RecordingPrompter prompter;
        // The refusal covers only the next question. The second call below goes past the question
        // to the bucket check.
        prompter.answer(false);
        QVERIFY(!confirmAndDeleteCustomer(id, st.db()));
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.messages().first().text, u"如果删除该客户，该客户对应的所有信息将全部丢失，确实删除该客户吗？"_s);
        // The caption starts with the session's brand word set in grantAll.
        QCOMPARE(prompter.messages().first().caption, u"禾沐vavidor"_s);

        QVERIFY(!confirmAndDeleteCustomer(id, st.db()));
        // One outstanding bucket blocks the deletion even after the question was answered yes, and
        // the message gives the count.
        QCOMPARE(prompter.last(), u"该客户还有借桶1个未结清，不能删除！！"_s);
        st.exec(u"update 欠桶 set 未还数量=0"_s);
        // With nothing outstanding, the deletion goes through and the call returns true.
        QVERIFY(confirmAndDeleteCustomer(id, st.db()));
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 0);
    }

    void regionForm()
    {
        TempStation st;
        RecordingPrompter prompter;
        RegionSettingsDialog form(nullptr, st.db());
        form.show();
        QCOMPARE(form.windowTitle(), u"客户区域设置"_s);
        setText(&form, "regionName", u"东区"_s);
        click(&form, "regionAdd");
        // The second add with the same name is refused as a duplicate, so the grid ends with two
        // regions once 西区 is added.
        click(&form, "regionAdd");
        QCOMPARE(prompter.last(), u"已有重复的区域设置！！"_s);
        setText(&form, "regionName", u"西区"_s);
        click(&form, "regionAdd");
        QCOMPARE(child<QTableView>(&form, "regionGrid")->model()->rowCount(), 2);

        child<QTabWidget>(&form, "pages")->setCurrentIndex(1);
        auto* parent = child<QComboBox>(&form, "parentRegion");
        QCOMPARE(parent->count(), 2);
        // The parent list starts with nothing chosen, so adding a street before choosing one is
        // refused.
        QCOMPARE(parent->currentText(), QString());
        setText(&form, "subRegionName", u"一街"_s);
        click(&form, "subRegionAdd");
        QCOMPARE(prompter.last(), u"请选择大区域信息"_s);
        choose(&form, "parentRegion", u"西区"_s);
        click(&form, "subRegionAdd");
        QCOMPARE(child<QTableView>(&form, "subRegionGrid")->model()->rowCount(), 1);

        // Clearing the record leaves only the delete question in the counts below.
        prompter.clear();
        prompter.answer(false);
        click(&form, "subRegionRemove");
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.last(), u"确实要删除吗？"_s);
        // This dialog's caption uses the same brand word as the customer delete question, but with
        // a different ending.
        QCOMPARE(prompter.messages().first().caption, u"禾沐桶装水配送管理"_s);
        QCOMPARE(st.scalar(u"select count(*) from 小区域"_s).toInt(), 1);
        click(&form, "subRegionRemove");
        QCOMPARE(st.scalar(u"select count(*) from 小区域"_s).toInt(), 0);

        child<QTabWidget>(&form, "pages")->setCurrentIndex(0);
        // Row 1 is 西区, whose only street is already gone; removing it leaves 东区 alone.
        clickRow(child<QTableView>(&form, "regionGrid"), 1);
        click(&form, "regionRemove");
        QCOMPARE(st.scalar(u"select group_concat(区域) from 区域"_s).toString(), u"东区"_s);
    }

    void typeForm()
    {
        TempStation st;
        // A type with a null commission; merely opening the form turns it into 0, as checked just
        // below.
        st.exec(u"insert into 客户类型 (客户类型,提成) values ('单位',null)"_s);
        // Two customers whose commissions 2 and 3 the batch run will overwrite.
        st.exec(u"insert into 客户资料 (客户姓名,客户类型,提成) values ('甲','居民',2),('乙','单位',3)"_s);
        RecordingPrompter prompter;
        CustomerTypeSettingsDialog form(nullptr, st.db());
        form.show();
        QCOMPARE(st.scalar(u"select 提成 from 客户类型 where 客户类型='单位'"_s).toDouble(), 0.0);

        setText(&form, "typeName", u"居民"_s);
        setText(&form, "typeCommission", u"五毛"_s);
        // 五毛 is not a number, so the first add is refused.
        click(&form, "typeAdd");
        QCOMPARE(prompter.last(), u"提成必须是数字！！"_s);
        setText(&form, "typeCommission", u"0.5"_s);
        click(&form, "typeAdd");
        // Adding the same type a second time is refused as a duplicate.
        click(&form, "typeAdd");
        QCOMPARE(prompter.last(), u"已有重复的客户类型！！"_s);
        QCOMPARE(child<QTableView>(&form, "typeGrid")->model()->rowCount(), 2);

        click(&form, "batchCommission");
        QCOMPARE(prompter.last(), u"全部修改完毕"_s);
        // The batch copies each type's commission onto its customers: 甲 (居民) gets 0.5, and 乙 (单位)
        // gets the 0 the form wrote in place of null.
        QCOMPARE(st.rowText(u"select 提成 from 客户资料 order by id"_s), u"0.5,0"_s);

        prompter.answer(false);
        click(&form, "typeRemove");
        // The question names the type about to go; declining keeps both types.
        QCOMPARE(prompter.last(), u"确实要删除[单位]吗？"_s);
        QCOMPARE(st.scalar(u"select count(*) from 客户类型"_s).toInt(), 2);
        click(&form, "typeRemove");
        // The second click is confirmed and removes 单位.
        QCOMPARE(st.scalar(u"select group_concat(客户类型) from 客户类型"_s).toString(), u"居民"_s);
    }

    void commandsOpenTheirForms()
    {
        TempStation st;
        registerCustomerCommands();
        Navigator& nav = Navigator::instance();
        for (const char* caption : {"客户区域设置", "客户类型设置", "客户资料新增"}) {
            QVERIFY(nav.has(QString::fromUtf8(caption)));
            QString opened;
            // A zero-delay timer fires on the next turn of the event loop, which happens inside
            // the opened dialog's modal loop. It records the title and closes the dialog, so
            // nav.open can return.
            QTimer::singleShot(0, [&] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    opened = w->windowTitle();
                    w->close();
                }
            });
            // The commands use the program's connection.
            QSqlDatabase::cloneDatabase(st.db(), QLatin1String(QSqlDatabase::defaultConnection)).open();
            // nav.open is given no parent widget, and returns only after the dialog has been
            // closed.
            QVERIFY(nav.open(QString::fromUtf8(caption), nullptr));
            // Cached statements are cleared before the connection is closed, and it is closed
            // before removeDatabase, so nothing still uses the connection when it is removed.
            clearStatementCache(QLatin1String(QSqlDatabase::defaultConnection));
            QSqlDatabase::database().close();
            QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
            // The new-customer command opens the record dialog, titled 客户管理; the other two open
            // dialogs titled with their own captions.
            QCOMPARE(opened, QString::fromUtf8(caption) == u"客户资料新增"_s ? u"客户管理"_s : QString::fromUtf8(caption));
        }
    }
};

// QTEST_MAIN creates the QApplication the widget tests need and runs the slots above in order.
QTEST_MAIN(TestCustomerForms)
#include "tst_customerforms.moc"
