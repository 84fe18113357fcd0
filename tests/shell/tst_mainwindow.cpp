// The main window: which commands the rights and the registered forms enable, what a command
// is handed, F1, the status bar and the exit sequence.

#include "data/schema.h"
#include "data/session.h"
#include "shell/board.h"
#include "shell/boardservice.h"
#include "shell/loginservice.h"
#include "shell/mainwindow.h"
#include "shell/operatorservice.h"
#include "shell/rights.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/baskets.h"
#include "ui/navigator.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::shell;

namespace {

// The one command no test registers: its entry must stay disabled whatever the rights.
const QString kUnregistered = u"水票出库"_s;

// One record per command run: the caption its handler was registered under and the context the
// window handed it.
struct Opened {
    QString caption;
    NavContext context;
};
// A function-local static, so the list outlives every window and is shared by every registered
// handler; tests clear it before counting.
QList<Opened>& opened()
{
    static QList<Opened> list;
    return list;
}

// Returns the first table row with this place and caption; an empty menu matches any menu, so a
// caption that appears in several menus needs its menu given. Nothing found aborts the run.
CommandEntry entry(Place place, const QString& caption, const QString& menu = {})
{
    for (const CommandEntry& e : commandTable())
        if (e.place == place && e.caption == caption && (menu.isEmpty() || e.menu == menu))
            return e;
    qFatal("no entry %s", qPrintable(caption));
    return {};
}

// "tool:单一发货", "menu:库存管理/空桶库存查询", "popup:成批收款", "button:历史来电记录"
CommandEntry parse(const QString& entryText)
{
    // For "menu:库存管理/空桶库存查询" the kind is menu and rest is 库存管理/空桶库存查询; the text before the first
    // colon picks the place, and any kind other than menu, tool or popup is treated as a button.
    const QString kind = entryText.section(QLatin1Char(':'), 0, 0);
    const QString rest = entryText.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("menu"))
        return entry(Place::Menu, rest.section(QLatin1Char('/'), 1), rest.section(QLatin1Char('/'), 0, 0));
    if (kind == QLatin1String("tool"))
        return entry(Place::Tool, rest);
    if (kind == QLatin1String("popup"))
        return entry(Place::Popup, rest);
    return entry(Place::Button, rest);
}

// Fills the session directly, without the login form, so the window sees exactly the given rights
// under the seeded operator's name.
void logIn(const test::TempStation& ts, const QStringList& rights)
{
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    Session::current().operatorName = QString::fromUtf8(schema::kInitialOperator);
    Session::current().rights = rights;
}

// Nine groups of 31 zeros with one group replaced; groups count from 1, so rightsWith(2,
// "0010000000000000") stores the string at index 1 and grants position 3 of group 2 only.
QStringList rightsWith(int group, const QString& bits)
{
    QStringList r(9, QString(31, QLatin1Char('0')));
    r[group - 1] = bits;
    return r;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    // Two main windows of one station, every entry shown: one for an operator with no right and
    // one for an operator with every right.
    std::unique_ptr<test::TempStation> rightsStation_;
    std::unique_ptr<MainWindow> noRights_, allRights_;
private slots:
    void initTestCase();
    void rightsEnableCommands_data();
    void rightsEnableCommands();
    void unregisteredStaysDisabled();
    void everyCommandByItsRight_data();
    void everyCommandByItsRight();
    void cleanupTestCase();
    void commandsGetTheirContext();
    void menusAndStatusBar();
    void newOperatorSeesOnlyGranted();
    void exitKeepsOrDeletesOwnBaskets();
    void tickersRearmAfterTheirTick();
};

// Registers a recording handler for every table caption except kUnregistered, so any enabled entry
// that runs appends its caption and context to opened(). The caption is captured by value for each
// handler.
void TestMainWindow::initTestCase()
{
    for (const CommandEntry& e : commandTable()) {
        if (e.caption == kUnregistered)
            continue;
        Navigator::instance().registerCommand(e.caption, [c = e.caption](QWidget*, const NavContext& context) {
            opened().append({c, context});
        });
    }
}

void TestMainWindow::rightsEnableCommands_data()
{
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");

    // all and none fill every one of the 31 positions in all 9 groups.
    const QStringList all(9, QString(31, QLatin1Char('1')));
    const QStringList none(9, QString(31, QLatin1Char('0')));
    QTest::newRow("every right")
        << all
        << QStringList{"tool:手工订水F1", "menu:日常业务管理/积分兑换", "menu:系统管理/权限管理", "tool:单一发货",
                       "button:历史来电记录", "menu:手机短信/发送短信", "menu:日常业务管理/发货"}
        << QStringList{};
    QTest::newRow("no right")
        << none
        << QStringList{"menu:基本数据/业务员管理", "menu:基本数据/供货商资料", "menu:日常业务管理/积分兑换查询",
                       "menu:系统管理/工作模式", "menu:系统管理/自动数据备份", "tool:退出系统", "popup:预付货款",
                       "popup:录音重放", "button:查询", "button:导出到EXCEL",
                       "menu:水票、桶、饮水机管理/空桶入库明细表"}
        << QStringList{"tool:手工订水F1", "menu:日常业务管理/手工订水", "menu:日常业务管理/积分兑换",
                       "menu:基本数据/商品资料设定", "tool:客户资料", "button:历史来电记录", "menu:帮助../关于",
                       "menu:手机短信/发送短信", "tool:当日结帐", "popup:成批收款", "popup:发货",
                       "menu:日常业务管理/发货", "tool:卡付款", "popup:水票销售", "popup:预付款回单登记",
                       "button:今日结账", "button:快速开单"};
    QTest::newRow("shipping only")
        << rightsWith(2, u"0010000000000000"_s)
        << QStringList{"tool:单一发货", "tool:成批发货", "popup:发货", "menu:日常业务管理/发货"}
        << QStringList{"menu:日常业务管理/客户追踪", "popup:客户追踪", "tool:成批收款", "popup:单一收款"};
    QTest::newRow("customer tracking only")
        << rightsWith(2, u"0000000001000000"_s)
        << QStringList{"menu:日常业务管理/客户追踪", "popup:客户追踪"}
        << QStringList{"tool:单一发货", "tool:成批发货", "popup:发货"};
    QTest::newRow("collection only")
        << rightsWith(2, u"0001000000000000"_s)
        << QStringList{"tool:成批收款", "popup:成批收款", "popup:单一收款", "menu:日常业务管理/收款"}
        << QStringList{"tool:收票", "popup:单一收票"};
    // A right string shorter than a position denies it: only position 1 of group 2 exists here.
    QTest::newRow("short string denies the missing positions")
        << rightsWith(2, u"1"_s)
        << QStringList{"menu:日常业务管理/手工订水", "tool:手工订水F1"}
        << QStringList{"menu:日常业务管理/预约信息", "menu:日常业务管理/积分兑换"};
    // Only the character 1 grants: 2, x and the space deny, so in "2x 1" only position 4 is on.
    QTest::newRow("only 1 grants")
        << rightsWith(2, u"2x 1"_s)
        << QStringList{"menu:日常业务管理/收款"}
        << QStringList{"menu:日常业务管理/手工订水", "menu:日常业务管理/预约信息", "menu:日常业务管理/发货"};
    // Group 6 position 4 enables the stock menu's bucket query but not the query of the same
    // caption in the ticket menu.
    QTest::newRow("bucket stock by two rights")
        << rightsWith(6, u"00010"_s)
        << QStringList{"menu:库存管理/空桶库存查询"}
        << QStringList{"menu:水票、桶、饮水机管理/空桶库存查询", "menu:库存管理/产品入库", "tool:产品入库"};
    // Group 3 position 11 enables 空桶出库 in both menus and neither 空桶入库.
    QTest::newRow("bucket issue in both menus")
        << rightsWith(3, u"0000000000100000000000000000000"_s)
        << QStringList{"menu:库存管理/空桶出库", "menu:水票、桶、饮水机管理/空桶出库"}
        << QStringList{"menu:库存管理/空桶入库", "menu:水票、桶、饮水机管理/空桶入库"};
    QTest::newRow("call history and settlement")
        << [] {
               QStringList r = rightsWith(7, u"000000000010"_s);
               // r[4] is group 5, so this row grants group 5 position 5 together with group 7
               // position 11.
               r[4] = u"00001000"_s;
               return r;
           }()
        << QStringList{"button:历史来电记录", "menu:查询统计/历史来电记录", "menu:收支管理/今日结帐", "tool:当日结帐"}
        << QStringList{"menu:收支管理/月结"};
    QTest::newRow("sms menu") << rightsWith(8, u"0000010"_s) << QStringList{"menu:手机短信/短信帐户设置"}
                              << QStringList{"menu:系统管理/权限管理"};
}

void TestMainWindow::rightsEnableCommands()
{
    QFETCH(QStringList, rights);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    test::TempStation ts;
    logIn(ts, rights);
    MainWindow w(ts.db());
    for (const QString& entryText : enabled)
        QVERIFY2(w.isCommandEnabled(parse(entryText)), qPrintable(entryText + u" should be enabled"_s));
    for (const QString& entryText : disabled)
        QVERIFY2(!w.isCommandEnabled(parse(entryText)), qPrintable(entryText + u" should be disabled"_s));
    auto* sms = w.findChild<QMenu*>(u"menu:手机短信"_s);
    QVERIFY(sms);
    // The 手机短信 menu title is enabled exactly when group 8 position 6 is granted, in every row.
    QCOMPARE(sms->menuAction()->isEnabled(), Session::current().hasRight(8, 6));
}

void TestMainWindow::unregisteredStaysDisabled()
{
    test::TempStation ts;
    logIn(ts, QStringList(9, QString(31, QLatin1Char('1'))));
    MainWindow w(ts.db());
    // Even with every right the unregistered entry is disabled, and runCommand does not open
    // anything.
    const CommandEntry e = entry(Place::Menu, kUnregistered);
    QVERIFY(!w.isCommandEnabled(e));
    opened().clear();
    w.runCommand(e);
    QVERIFY(opened().isEmpty());
    // Registering a form later and applying the rights again enables it.
    Navigator::instance().registerCommand(kUnregistered, [](QWidget*, const NavContext&) {});
    // Registration alone does not change the window; the entry is enabled only once applyRights
    // runs again.
    w.applyRights();
    QVERIFY(w.isCommandEnabled(e));
}

void TestMainWindow::everyCommandByItsRight_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("withoutRights");
    // The entries that no right controls; every other one needs its right.
    const QStringList free{
        "menu:基本数据/业务员管理", "menu:基本数据/供货商资料", "menu:日常业务管理/积分兑换查询",
        "menu:水票、桶、饮水机管理/水票出库", "menu:水票、桶、饮水机管理/水票登记出库查询",
        "menu:水票、桶、饮水机管理/空桶入库明细表", "menu:水票、桶、饮水机管理/空桶出库明细表",
        "menu:库存管理/出库明细查询", "menu:库存管理/入库汇总查询", "menu:系统管理/工作模式",
        "menu:系统管理/自动数据备份", "menu:系统管理/Q型来电接收盒调试", "menu:帮助../网络视频教程",
        "tool:退出系统", "popup:预付货款", "popup:录音重放", "button:成批打印", "button:单张打印",
        "button:录音重放", "button:停止播放录音", "button:重启Q型来电接收盒", "button:查询", "button:查询未发货",
        "button:查询未收款", "button:显示查询条件", "button:导出到EXCEL"};
    for (const CommandEntry& e : commandTable()) {
        const QString text = commandObjectName(e);
        // One row per table entry, named by commandObjectName, expected enabled without rights
        // only when listed in free.
        QTest::newRow(qPrintable(text)) << text << free.contains(text);
    }
    // The board's "..." buttons open query forms that need their rights.
    for (const FigureInfo& info : figureInfos())
        if (!info.moreCommand.isEmpty())
            QTest::newRow(qPrintable(u"more:"_s + info.moreCommand))
                << u"more:"_s + info.moreCommand << false;
}

void TestMainWindow::everyCommandByItsRight()
{
    QFETCH(QString, entry);
    QFETCH(bool, withoutRights);
    if (!rightsStation_) {
        // Every form registered, every entry visible.
        Navigator::instance().registerCommand(kUnregistered, [](QWidget*, const NavContext&) {});
        rightsStation_ = std::make_unique<test::TempStation>();
        auto windowFor = [this](QChar bit) {
            // Strings of 40 characters cover every position of every group; both windows are built
            // once, on the first row, and kept in members across rows.
            logIn(*rightsStation_, QStringList(9, QString(40, bit)));
            // Q-type mode and a help site are set before each window is built, since the Q-type
            // and help entries depend on them.
            Session::current().callerIdMode = u"录音登陆Q型"_s;
            Session::current().station.companySite = u"http://127.0.0.1/help"_s;
            return std::make_unique<MainWindow>(rightsStation_->db());
        };
        noRights_ = windowFor(QLatin1Char('0'));
        allRights_ = windowFor(QLatin1Char('1'));
    }
    auto enabled = [&](MainWindow& w) {
        if (entry.startsWith(u"more:"_s)) {
            for (const FigureInfo& info : figureInfos())
                if (u"more:"_s + info.moreCommand == entry)
                    return w.findChild<QPushButton*>(u"more%1"_s.arg(int(info.figure)))->isEnabled();
            qFatal("no button %s", qPrintable(entry));
        }
        return w.isCommandEnabled(parse(entry));
    };
    // Without rights an entry's state must match its row; with every right each entry must be
    // enabled.
    QCOMPARE(enabled(*noRights_), withoutRights);
    QVERIFY(enabled(*allRights_));
}

void TestMainWindow::cleanupTestCase()
{
    // The windows are destroyed before the station whose database they use.
    noRights_.reset();
    allRights_.reset();
    rightsStation_.reset();
}

void TestMainWindow::commandsGetTheirContext()
{
    test::TempStation ts;
    logIn(ts, QStringList(9, QString(31, QLatin1Char('1'))));
    test::RecordingPrompter prompter;
    MainWindow w(ts.db());

    // An empty board: customer tracking refuses, and so do the menu's line entries; other line
    // commands get an empty context.
    opened().clear();
    w.runCommand(entry(Place::Popup, u"客户追踪"_s));
    w.runCommand(entry(Place::Menu, u"客户追踪"_s));
    w.runCommand(entry(Place::Menu, u"收款"_s));
    w.runCommand(entry(Place::Menu, u"退货"_s));
    // The four refusals arrive in the order the commands ran.
    QCOMPARE(prompter.texts(), (QStringList{u"没有选择任何客户！！"_s, u"没有选择任何客户！！"_s,
                                            u"请先选择订水单据！！"_s, u"请先选择订水单据！！"_s}));
    QVERIFY(opened().isEmpty());
    // The pop-up's ticket sale still opens on an empty board, handed an empty context.
    w.runCommand(entry(Place::Popup, u"水票销售"_s));
    QCOMPARE(opened().size(), 1);
    QVERIFY(opened().first().context.customerId.isEmpty());

    // From here on the provider hands this selection to every command that asks for a line.
    w.setSelectedLineProvider([] {
        NavContext c;
        c.customerId = u"17"_s;
        c.orderNumber = u"202612120003"_s;
        c.lineId = 42;
        return c;
    });
    opened().clear();
    qobject_cast<QAction*>(w.commandObject(entry(Place::Popup, u"退款"_s)))->trigger();
    qobject_cast<QAction*>(w.commandObject(entry(Place::Menu, u"水票销售"_s)))->trigger();
    qobject_cast<QAction*>(w.commandObject(entry(Place::Popup, u"客户追踪"_s)))->trigger();
    // Each triggered action opens once, in trigger order.
    QCOMPARE(opened().size(), 3);
    QCOMPARE(opened().at(0).caption, u"退款"_s);
    QCOMPARE(opened().at(0).context.orderNumber, u"202612120003"_s);
    QCOMPARE(opened().at(0).context.lineId, qint64(42));
    QCOMPARE(opened().at(1).caption, u"水票销售"_s);
    QVERIFY(opened().at(1).context.customerId.isEmpty());  // the menu's ticket sale starts without a customer
    QCOMPARE(opened().at(2).context.customerId, u"17"_s);

    // The line entries of the menu open the pop-up's window of their function for the line.
    opened().clear();
    for (const char* caption : {"发货", "收款", "收票", "签单", "删除订货单", "退货", "客户追踪"})
        qobject_cast<QAction*>(w.commandObject(entry(Place::Menu, QString::fromUtf8(caption), u"日常业务管理"_s)))
            ->trigger();
    QStringList captions;
    for (const Opened& o : opened()) {
        captions << o.caption;
        QCOMPARE(o.context.orderNumber, u"202612120003"_s);
        QCOMPARE(o.context.customerId, u"17"_s);
    }
    // The menu's 收款 opens 单一收款; each other line entry opens under its own caption, and all receive
    // the selection's order and customer.
    QCOMPARE(captions, (QStringList{"发货", "单一收款", "收票", "签单", "删除订货单", "退货", "客户追踪"}));
    opened().clear();

    // Quick order hands the typed number on.
    w.quickOrderField()->setText(u"13800001111"_s);
    // Enter in the quick-order field opens 快速开单 with the typed text as searchText.
    QTest::keyClick(w.quickOrderField(), Qt::Key_Return);
    QCOMPARE(opened().size(), 1);
    QCOMPARE(opened().first().caption, u"快速开单"_s);
    QCOMPARE(opened().first().context.searchText, u"13800001111"_s);

    // The Q-type box entries are there only when that box was chosen.
    const CommandEntry qBoxDebug = entry(Place::Menu, u"Q型来电接收盒调试"_s);
    // The default session has no Q-type mode, so the debug entry is hidden and disabled even with
    // every right.
    QVERIFY(!qobject_cast<QAction*>(w.commandObject(qBoxDebug))->isVisible());
    QVERIFY(!w.isCommandEnabled(qBoxDebug));
    Session::current().callerIdMode = u"录音登陆Q型"_s;
    // A window built after the mode is set shows the Q-type entry and runs it.
    MainWindow q(ts.db());
    QVERIFY(qobject_cast<QAction*>(q.commandObject(qBoxDebug))->isVisible());
    opened().clear();
    q.runCommand(qBoxDebug);
    QCOMPARE(opened().size(), 1);
    QVERIFY(!qobject_cast<QPushButton*>(q.commandObject(entry(Place::Button, u"重启Q型来电接收盒"_s)))
                 ->isHidden());
}

void TestMainWindow::menusAndStatusBar()
{
    test::TempStation ts;
    logIn(ts, QStringList(9, QString(31, QLatin1Char('1'))));
    Session& s = Session::current();
    s.station.programName = u"清泉水站"_s;
    s.backupAgeText = u"您从未进行过数据备份，请及时进行数据备份"_s;
    MainWindow w(ts.db());
    // The disk warning is set after construction and shown in the status bar as passed.
    w.setDiskWarning(systemDiskStatusText(u"/"_s));
    QCOMPARE(w.windowTitle(), u"清泉水站---推荐在1024*768分辨率下运行  版本号：2013.02.27.18.00"_s);
    QStringList menus;
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"基本数据", "日常业务管理", "水票、桶、饮水机管理", "水卡及预付费", "提醒设置",
                                 "收支管理", "库存管理", "查询统计", "手机短信", "系统管理", "帮助.."}));
    QStringList tools;
    // Separators are skipped, so only the twelve command buttons are compared, in toolbar order.
    for (QAction* a : w.findChild<QToolBar*>(u"mainToolBar"_s)->actions())
        if (!a->isSeparator())
            tools << a->text();
    QCOMPARE(tools, (QStringList{"手工订水F1", "客户资料", "产品入库", "单一发货", "成批发货", "成批收款", "收票",
                                 "签单", "卡付款", "删除订货单", "当日结帐", "退出系统"}));
    QVERIFY(w.findChild<QWidget*>(u"boardArea"_s));
    QCOMPARE(w.findChild<QLabel*>(u"statusOperator"_s)->text(), u"操作员：管理员"_s);
    // The status bar shows the operator, the disk warning and the session's backup text.
    QCOMPARE(w.findChild<QLabel*>(u"statusDisk"_s)->text(), systemDiskStatusText(u"/"_s));
    QCOMPARE(w.findChild<QLabel*>(u"statusBackup"_s)->text(), s.backupAgeText);
    // No help site: the entry "帮助" is hidden; the default brand shows the tutorials.
    QVERIFY(!qobject_cast<QAction*>(w.commandObject(entry(Place::Menu, u"帮助"_s)))->isVisible());
    QVERIFY(qobject_cast<QAction*>(w.commandObject(entry(Place::Menu, u"网络视频教程"_s)))->isVisible());
    // With this brand word set, a window built afterwards hides the whole 帮助.. menu.
    s.brandWord = u"石渡"_s;
    MainWindow hidden(ts.db());
    QVERIFY(!hidden.findChild<QMenu*>(u"menu:帮助.."_s)->menuAction()->isVisible());
}

void TestMainWindow::newOperatorSeesOnlyGranted()
{
    test::TempStation ts;
    OperatorService service(ts.db());
    qint64 id = 0;
    QVERIFY(service.create(u"小王"_s, u"w1"_s, u"w1"_s, &id));
    // Only position 1 of group 2 is granted to the new operator.
    QVERIFY(service.setGroupRights(id, 2, u"1000000000000000"_s));
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    LoginRequest request;
    request.user = u"小王"_s;
    request.password = u"w1"_s;
    // Logs in through the service rather than the form; a password other than the initial one
    // needs no change.
    const LoginOutcome out = login(ts.db(), request, Session::current());
    QVERIFY(out.ok);
    QVERIFY(!out.initialPassword);
    // A station that has not named itself prints no name on its notes.
    QVERIFY(Session::current().station.shopName.isEmpty());
    MainWindow w(ts.db());
    QVERIFY(w.isCommandEnabled(entry(Place::Menu, u"手工订水"_s)));
    QVERIFY(w.isCommandEnabled(entry(Place::Tool, u"手工订水F1"_s)));
    int controlledOn = 0;
    for (const CommandEntry& e : commandTable())
        if (e.group > 0 && w.isCommandEnabled(e))
            ++controlledOn;
    QCOMPARE(controlledOn, 3);  // menu 手工订水, its tool button, the quick order and nothing else

    // F1 runs the manual order only while its tool button is enabled.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    opened().clear();
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(opened().size(), 1);
    QCOMPARE(opened().first().caption, u"手工订水F1"_s);
    // Rights changed in the database take effect only after reloadOperator, after which F1 opens
    // nothing.
    QVERIFY(service.setGroupRights(id, 2, u"0000000000000000"_s));
    test::RecordingPrompter prompter;
    w.reloadOperator();
    opened().clear();
    QTest::keyClick(&w, Qt::Key_F1);
    QVERIFY(opened().isEmpty());
    QVERIFY(!w.isCommandEnabled(entry(Place::Tool, u"手工订水F1"_s)));
    // close asks for confirmation; the recorder answers yes so the window can close.
    prompter.answer(true);
    w.close();
}

void TestMainWindow::exitKeepsOrDeletesOwnBaskets()
{
    test::TempStation ts;
    logIn(ts, QStringList(9, QString(31, QLatin1Char('1'))));
    Session::current().brandWord = u"禾沐"_s;
    Baskets::instance().clear();
    // newKey gives this desk's basket key and add registers an order number being edited; both
    // count as the desk's own baskets, while the third key is not in Baskets.
    const QString mine = Baskets::instance().newKey();
    const QString editing = u"202612120001"_s;
    Baskets::instance().add(editing);
    const QString otherDesk = u"篮-另一台电脑"_s;
    for (const QString& key : {mine, editing, otherDesk})
        ts.exec(u"insert into 销售临时表 (电话号码, 产品名称, 数量) values ('%1', '桶装水', 1)"_s.arg(key));
    auto count = [&](const QString& key) {
        return ts.scalar(u"select count(*) from 销售临时表 where 电话号码='%1'"_s.arg(key)).toInt();
    };

    test::RecordingPrompter prompter;
    MainWindow w(ts.db());
    // A timer parented to the window shows whether closing stops the window's timers.
    auto* timer = new QTimer(&w);
    timer->start(60000);
    bool backedUp = false;
    // The hook replaces the automatic backup and only records that it ran.
    MainWindow::exitHooks().automaticBackup = [&](QWidget*) { backedUp = true; };
    QSignalSpy exited(&w, &MainWindow::exited);
    w.show();

    // Answering no to the confirmation keeps the window open with its timer, rows and signal
    // untouched.
    prompter.answer(false);
    QVERIFY(!w.close());
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().text, u"确实要退出吗？"_s);
    QCOMPARE(prompter.messages().first().caption, u"禾沐vavidor"_s);
    QVERIFY(w.isVisible());
    QVERIFY(timer->isActive());
    QCOMPARE(count(mine) + count(editing) + count(otherDesk), 3);
    QCOMPARE(exited.count(), 0);

    // Answering yes deletes the rows of this desk's baskets only, empties the basket list, stops
    // the timer and emits exited once.
    prompter.answer(true);
    QVERIFY(w.close());
    QVERIFY(!timer->isActive());
    QCOMPARE(count(mine), 0);
    QCOMPARE(count(editing), 0);
    QCOMPARE(count(otherDesk), 1);
    QVERIFY(Baskets::instance().keys().isEmpty());
    QCOMPARE(exited.count(), 1);
    QVERIFY(!backedUp);  // automatic backup is off on a new station

    // With automatic backup on, the hook runs after the baskets are gone.
    Session::current().station.autoBackup = u"是"_s;
    MainWindow second(ts.db());
    second.show();
    prompter.answer(true);
    QVERIFY(second.close());
    QVERIFY(backedUp);
    // The hook is static and shared by all windows, so it is cleared for the tests that follow.
    MainWindow::exitHooks().automaticBackup = nullptr;
}

void TestMainWindow::tickersRearmAfterTheirTick()
{
    test::TempStation ts;
    logIn(ts, QStringList(9, QString(31, QLatin1Char('1'))));
    test::RecordingPrompter prompter;
    MainWindow w(ts.db());
    // A tick that waits in an event loop of its own (as a box does) longer than the interval.
    int ticks = 0, running = 0, deepest = 0, once = 0;
    // The tick's timer is single-shot and rearmed only after a tick returns, so a tick that waits
    // 15 ms with an interval of 1 never runs nested and deepest stays 1; a last number of 0 runs
    // the tick once.
    QTimer* repeating = w.startTicking(u"repeating"_s, 0, 1, [&] {
        ++ticks;
        deepest = qMax(deepest, ++running);
        QTest::qWait(15);
        --running;
    });
    w.startTicking(u"once"_s, 0, 0, [&] { ++once; });
    QTRY_VERIFY(ticks >= 4);
    QCOMPARE(deepest, 1);
    QCOMPARE(once, 1);
    QVERIFY(repeating->isSingleShot());

    prompter.answer(true);
    QVERIFY(w.close());
    const int atClose = ticks;
    // After close no further tick runs, even though time passes and the event loop turns.
    QTest::qWait(40);
    QCOMPARE(ticks, atClose);
    QVERIFY(!repeating->isActive());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
