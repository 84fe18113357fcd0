// The incoming-call dispatch with real call forms: the form filled for the caller, one window
// per number, the history row written at dispatch and rewritten at close, withheld numbers,
// the quick order, and a failed save that must not count as an order.

#include "callerid/calleridcommands.h"
#include "callerid/callhistory.h"
#include "callerid/controlchannel.h"
#include "callerid/serialbox.h"
#include "data/session.h"
#include "callerid/dispatch.h"
#include "orders/orderfixture.h"
#include "orders/txiaoshou2.h"
#include "support/recordingprompter.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using namespace wd;
using namespace wd::callerid;
using wd::test::s;

namespace {

IncomingCall call(const QString& number)
{
    IncomingCall c;
    c.number = number;
    return c;
}

template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

struct Row {
    QString phone, time, name, customer, address, outcome, order, recording;
};

QList<Row> history(test::TempStation& st)
{
    QList<Row> rows;
    QSqlQuery q(st.db());
    q.exec(s("select 电话号码,来电时间,客户名称,客户编号,联系地址,处理结果,订单编号,录音文件 from 来电历史记录表 order by 编号"));
    while (q.next()) {
        Row r;
        QString* fields[] = {&r.phone, &r.time, &r.name, &r.customer, &r.address, &r.outcome, &r.order, &r.recording};
        for (int i = 0; i < 8; ++i)
            *fields[i] = q.value(i).toString();
        rows << r;
    }
    return rows;
}

// A desk taking calls: a seeded station and the dispatch. Windows closed during a test are
// gone before the station is.
struct Desk {
    Desk() : wang(test::seedStation(st)), d(st.db(), nullptr, st.folder()) {}
    ~Desk() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    test::TempStation st;
    qint64 wang;
    test::RecordingPrompter prompter;
    CallDispatcher d;
};

// Puts one bucket of water into the call form's basket.
void addWater(orders::Txiaoshou2* form)
{
    QVERIFY(form->entry().addProduct(test::kPure, s("家庭")).added);
}

}  // namespace

class TestDispatch : public QObject {
    Q_OBJECT
private slots:
    void callerFoundAndRecorded();
    void secondCallFromOpenNumber();
    void withheldNumberOpensNoForm();
    void twoCallsInOneSecondKeepTwoRows();
    void failedSaveIsNotAnOrder();
    void severalAndUnknownCallers();
    void quickOrderWritesNoHistory();
    void pickerFillsTheWindowThatAsked();
    void simulatedBoxRingsOnLineThree();
};

void TestDispatch::callerFoundAndRecorded()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    st.exec(s("insert into 产品销售开票 (单据编号,购物日期,产品名称,数量,客户编号) values ('202612120001','2026-12-12','纯净水',1,%1)")
                .arg(wang));
    d.dispatch(call(s("13912345678")));

    orders::Txiaoshou2* form = d.formFor(s("13912345678"));
    QVERIFY(form);
    QCOMPARE(form->objectName(), s("Txiaoshou2"));
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), s("订水：13912345678"));
    QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(wang));
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), s("王五"));
    QCOMPARE(child<QComboBox>(form, "Com_dz")->currentText(), s("东区1号"));
    QVERIFY(child<QLabel>(form, "Label35")->isVisibleTo(form));  // ordered today already
    QCOMPARE(child<QLabel>(form, "Label31")->text(), QString());
    QVERIFY(prompter.messages().isEmpty());

    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].phone, s("13912345678"));
    QCOMPARE(rows[0].time, form->openedAt());
    QCOMPARE(rows[0].time, s("2026-12-12 09:30:00"));
    QCOMPARE(rows[0].name, s("王五"));
    QCOMPARE(rows[0].customer, QString::number(wang));
    QCOMPARE(rows[0].address, s("东区1号"));
    QCOMPARE(rows[0].outcome, s("直接关闭"));
}

void TestDispatch::secondCallFromOpenNumber()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    d.dispatch(call(s("13912345678")));
    orders::Txiaoshou2* first = d.formFor(s("13912345678"));
    QVERIFY(first);
    first->showMinimized();
    // The box rings again for the same caller: the open form comes back, nothing is added.
    d.dispatch(call(s("13912345678")));
    QCOMPARE(d.openForms().size(), 1);
    QVERIFY(!(first->windowState() & Qt::WindowMinimized));
    QCOMPARE(history(st).size(), 1);

    QPointer<orders::Txiaoshou2> gone = first;
    first->reject();
    QTRY_VERIFY(!gone);
    QVERIFY(d.openForms().isEmpty());
    d.dispatch(call(s("13912345678")));
    QCOMPARE(d.openForms().size(), 1);
    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].outcome, s("未接电话"));
    QCOMPARE(rows[1].outcome, s("直接关闭"));
}

void TestDispatch::withheldNumberOpensNoForm()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    IncomingCall withheld = call(s("P"));
    withheld.withheld = true;
    d.dispatch(withheld);
    d.dispatch(call(QString()));  // nothing at all
    QVERIFY(d.openForms().isEmpty());
    QVERIFY(prompter.messages().isEmpty());
    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].phone, s("P"));
    QCOMPARE(rows[0].customer, s("无"));
    QCOMPARE(rows[0].outcome, s("未接电话"));
}

void TestDispatch::twoCallsInOneSecondKeepTwoRows()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    d.dispatch(call(s("13800000001")));
    d.dispatch(call(s("13800000002")));
    orders::Txiaoshou2* a = d.formFor(s("13800000001"));
    orders::Txiaoshou2* b = d.formFor(s("13800000002"));
    QVERIFY(a && b && a != b);
    QCOMPARE(a->openedAt(), b->openedAt());
    QVERIFY(a->entry().basketKey() != b->entry().basketKey());

    b->setRecordingFile(s("录音文件\\2026-12-12-09-30-00-1.wav"));
    a->reject();
    QList<Row> rows = history(st);
    QCOMPARE(rows[0].outcome, s("未接电话"));
    QCOMPARE(rows[1].outcome, s("直接关闭"));
    QCOMPARE(rows[1].recording, QString());
    b->reject();
    rows = history(st);
    QCOMPARE(rows[0].outcome, s("未接电话"));
    QCOMPARE(rows[1].outcome, s("直接关闭"));
    QCOMPARE(rows[1].recording, s("录音文件\\2026-12-12-09-30-00-1.wav"));
}

void TestDispatch::failedSaveIsNotAnOrder()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    d.dispatch(call(s("13912345678")));
    int printed = 0;
    orders::OrderEntryForm::setDeliveryNotePrinter([&](orders::OrderEntryForm&) { ++printed; });
    QPointer<orders::Txiaoshou2> form = d.formFor(s("13912345678"));
    addWater(form);

    // Another desk holds the write lock: the save fails, the window and its basket stay.
    QSqlDatabase other = st.openSecondConnection();
    QSqlQuery lock(other);
    QVERIFY(lock.exec(s("pragma busy_timeout=0")));
    QVERIFY(QSqlQuery(st.db()).exec(s("pragma busy_timeout=50")));
    QVERIFY(lock.exec(s("begin immediate")));
    form->save();
    QVERIFY(lock.exec(s("rollback")));
    QVERIFY(prompter.last().startsWith(s("下单失败：")));
    QVERIFY(form && form->isVisible());
    QVERIFY(!form->ordered());
    QCOMPARE(printed, 0);
    QCOMPARE(form->entry().lines().size(), 1);
    form->reject();
    QTRY_VERIFY(!form);
    QCOMPARE(history(st).at(0).outcome, s("未接电话"));
    QCOMPARE(history(st).at(0).order, QString());
    QCOMPARE(st.scalar(s("select count(*) from 产品销售开票")).toInt(), 0);

    // The next call ends in an order: "订水" with its number, and the recording on the lines.
    d.dispatch(call(s("13912345678")));
    form = d.formFor(s("13912345678"));
    form->setRecordingFile(s("录音文件\\a.wav"));
    addWater(form);
    form->save();
    QTRY_VERIFY(!form);
    QCOMPARE(printed, 1);
    orders::OrderEntryForm::setDeliveryNotePrinter({});
    const Row row = history(st).at(1);
    QCOMPARE(row.outcome, s("订水"));
    QCOMPARE(row.order, s("202612120001"));
    QCOMPARE(row.recording, s("录音文件\\a.wav"));
    QCOMPARE(st.scalar(s("select 录音文件 from 产品销售开票 where 单据编号='202612120001'")).toString(),
             s("录音文件\\a.wav"));
}

void TestDispatch::severalAndUnknownCallers()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址) values ('甲','5550000','一号'),('乙','5550000-2','二号')"));
    const qint64 second = st.scalar(s("select id from 客户资料 where 客户姓名='乙'")).toLongLong();

    // Nobody has this number: a new customer, without a message.
    d.dispatch(call(s("13700000000")));
    orders::Txiaoshou2* unknown = d.formFor(s("13700000000"));
    QCOMPARE(child<QLabel>(unknown, "Label14")->text(), s("无"));
    QVERIFY(prompter.messages().isEmpty());

    d.dispatch(call(s("5550000")));
    orders::Txiaoshou2* form = d.formFor(s("5550000"));
    QCOMPARE(prompter.texts(), QStringList{s("该电话对应多个联系地址，请在右方手工选择一个地址")});
    auto* addresses = child<QTableWidget>(form, "DBGrid2");
    QCOMPARE(addresses->rowCount(), 2);
    QCOMPARE(addresses->item(1, 0)->text(), s("二号"));
    QCOMPARE(child<QLabel>(form, "Label14")->text(), s("无"));
    emit addresses->cellDoubleClicked(1, 0);
    QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(second));

    const QList<Row> rows = history(st);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].name, QString());
    QCOMPARE(rows[0].customer, s("无"));
    QCOMPARE(rows[1].customer, s("无"));
}

void TestDispatch::quickOrderWritesNoHistory()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    orders::Txiaoshou2* form = d.openQuickOrder(s("13912345678"));
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->orderKind(), s("手工快速开单"));
    QCOMPARE(form->windowTitle(), s("订水：13912345678"));
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), s("王五"));
    QCOMPARE(d.openQuickOrder(s("13912345678")), form);  // one window per number
    // A call from the number finds the quick order's window.
    d.dispatch(call(s("13912345678")));
    QCOMPARE(d.openForms().size(), 1);
    QCOMPARE(history(st).size(), 0);
    form->reject();
    QFile log(QDir(st.folder()).filePath(QString::fromUtf8(CallDispatcher::kLogFile)));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).trimmed(),
             s("2026-12-12 09:30:00：订水类型：手工快速开单xiaoshou2订水关闭，录音文件为：更新记录条数：0"));
}

void TestDispatch::pickerFillsTheWindowThatAsked()
{
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    NavContext asked;
    Navigator::instance().registerCommand(s("客户资料管理"),
                                          [&](QWidget*, const NavContext& ctx) { asked = ctx; });
    d.dispatch(call(s("13700000001")));
    d.dispatch(call(s("13700000002")));
    orders::Txiaoshou2* first = d.formFor(s("13700000001"));
    QPointer<orders::Txiaoshou2> second = d.formFor(s("13700000002"));
    // The first window asks the customer list (its name search is empty); a newer one opens meanwhile.
    QTest::keyClick(child<QComboBox>(first, "ComboBox3")->lineEdit(), Qt::Key_Return);
    QCOMPARE(asked.mode, s("销售2"));
    QVERIFY(asked.onPick);
    d.dispatch(call(s("13700000003")));
    asked.onPick(wang);
    QCOMPARE(child<QLabel>(first, "Label14")->text(), QString::number(wang));
    QCOMPARE(child<QLabel>(second, "Label14")->text(), s("无"));
    QCOMPARE(child<QLabel>(d.formFor(s("13700000003")), "Label14")->text(), s("无"));
    // A window closed before the pick gets nothing, and nothing breaks.
    QTest::keyClick(child<QComboBox>(second, "ComboBox3")->lineEdit(), Qt::Key_Return);
    second->reject();
    QTRY_VERIFY(!second);
    asked.onPick(wang);
}

void TestDispatch::simulatedBoxRingsOnLineThree()
{
    // The program's start for a four-line box, rung as a tester would ring it.
    Desk desk;
    auto& [st, wang, prompter, d] = desk;
    Session& session = Session::current();
    session.stationFolder = st.folder();
    session.callerIdMode = s("来电登陆");
    session.serialKind = s("四路");
    session.serialPort = 2;
    QWidget main;
    startCallerIdDevice(&main, st.db());
    QVERIFY(simulatedBox());
    QCOMPARE(simulatedBox()->type(), 6);
    QLocalSocket tester;
    tester.connectToServer(ControlChannel::socketPath(st.folder()));
    QVERIFY(tester.waitForConnected(2000));
    tester.write("ring 1 013800000001\nring 3 013912345678\n");
    QTRY_VERIFY_WITH_TIMEOUT(dispatcher().formFor(s("13912345678")), 5000);
    QCOMPARE(dispatcher().openForms().size(), 2);
    orders::Txiaoshou2* form = dispatcher().formFor(s("13912345678"));
    QCOMPARE(form->parentWidget(), &main);
    QCOMPARE(form->windowTitle(), s("订水：13912345678"));
    QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(wang));
    QCOMPARE(history(st).size(), 2);
    stopCallerIdDevice();
    QVERIFY(!simulatedBox());
}

QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
