// The order board on screen: the filter panel driving the grid, what a refresh keeps, the
// colours and their switch, today's figures with their buttons, the export, and the board in
// the main window with its buttons, its selected line and the start sequence.

#include "boardfixture.h"
#include "data/schema.h"
#include "data/session.h"
#include "shell/board.h"
#include "shell/mainwindow.h"
#include "shell/rights.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/navigator.h"
#include "sheets/sheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QRadioButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace wd;
using namespace wd::shell;

namespace {

const QString kTodayCaption =
    QStringLiteral("程序启动后，默认显示2026-12-12的当日订单，历史订单请在查询统计下的订单查询里查询");

template <class T>
T* child(QObject* parent, const QString& name)
{
    T* w = parent->findChild<T*>(name);
    if (!w)
        qFatal("no child %s", qPrintable(name));
    return w;
}
template <class T>
T* child(QObject* parent, const char* name)
{
    return child<T>(parent, QString::fromUtf8(name));
}

void logIn(const test::TempStation& ts, const QStringList& rights = QStringList(9, QString(31, QLatin1Char('0'))))
{
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    Session::current().operatorName = QString::fromUtf8(schema::kInitialOperator);
    Session::current().rights = rights;
}

// The ids of the lines in the order the grid shows them.
QList<qint64> shownIds(OrderBoard& board) { return board.lineIds(); }

QList<qint64> modelIds(OrderBoard& board)
{
    QList<qint64> ids;
    for (int r = 0; r < board.model()->rowCount(); ++r)
        ids << board.model()->value(r, QStringLiteral("id")).toLongLong();
    return ids;
}

CommandEntry button(const QString& caption)
{
    for (const CommandEntry& e : commandTable())
        if (e.place == Place::Button && e.caption == caption)
            return e;
    qFatal("no button %s", qPrintable(caption));
    return {};
}

int rowOfId(OrderBoard& board, qint64 id)
{
    const QList<qint64> ids = modelIds(board);
    return int(ids.indexOf(id));
}

}  // namespace

class TestBoard : public QObject {
    Q_OBJECT
private slots:
    void panelQueriesAndRefreshKeepWorkerAndOrder();
    void regionListAndQuickQueries();
    void colourSwitch();
    void figuresAndTheirButtons();
    void exportReadsBack();
    void specialModeAndFooter();
    void inTheMainWindow();
};

void TestBoard::panelQueriesAndRefreshKeepWorkerAndOrder()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);
    test::RecordingPrompter prompter;
    OrderBoard board(ts.db());
    board.start();
    QCOMPARE(shownIds(board), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    QCOMPARE(board.caption(), kTodayCaption);
    QCOMPARE(board.selectedLine().lineId, qint64(12));  // the cursor on the last line

    // A title click sorts by the ordered quantity, ties kept in board order; again, descending.
    board.sort()->clickTitle(5);
    QCOMPARE(shownIds(board), (QList<qint64>{3, 4, 5, 7, 8, 9, 10, 2, 6, 12, 11, 1}));
    board.sort()->clickTitle(5);
    QCOMPARE(shownIds(board), (QList<qint64>{1, 11, 2, 6, 12, 3, 4, 5, 7, 8, 9, 10}));
    QCOMPARE(child<QDateEdit>(&board, "fromDate")->date(), QDate(2026, 12, 12));
    QVERIFY(!child<QDateEdit>(&board, "fromDate")->isEnabled());

    // Worker, order, state, region and a period, then "查询".
    child<QCheckBox>(&board, "workerCheck")->click();
    auto* worker = child<QComboBox>(&board, "workerBox");
    QCOMPARE(worker->count(), 4);  // filled from the worker list when ticked
    worker->setCurrentText(QStringLiteral("张三"));
    child<QRadioButton>(&board, "orderByRegion")->click();
    child<QRadioButton>(&board, "state4")->click();
    QCOMPARE(child<QRadioButton>(&board, "state0")->text(), QStringLiteral("全    部"));
    child<QRadioButton>(&board, "someRegions")->click();
    auto* region = child<QComboBox>(&board, "regionBox");
    QCOMPARE(region->count(), 2);
    region->setCurrentText(QStringLiteral("东区"));
    emit region->activated(region->currentIndex());
    auto* sub = child<QComboBox>(&board, "subRegionBox");
    QCOMPARE(sub->count(), 3);  // an empty entry and the two second-level regions of 东区
    QVERIFY(sub->itemText(0).isEmpty());
    child<QRadioButton>(&board, "period")->click();
    QVERIFY(child<QDateEdit>(&board, "fromDate")->isEnabled());
    child<QDateEdit>(&board, "fromDate")->setDate(QDate(2026, 12, 11));
    board.query();
    // The rows read anew come in the panel's order: the title sort is gone.
    QCOMPARE(shownIds(board), (QList<qint64>{3, 4, 5, 7, 14}));
    QVERIFY(!board.sort()->sorted());
    QCOMPARE(board.caption(), QStringLiteral("当前显示的是：2026-12-11到2026-12-12的订单"));
    QCOMPARE(board.selectedLine().periodFrom, QDate(2026, 12, 11));
    QCOMPARE(board.selectedLine().periodTo, QDate(2026, 12, 12));
    board.sort()->clickTitle(5);
    board.sort()->clickTitle(5);  // descending: the two buckets of yesterday first
    QCOMPARE(shownIds(board).first(), qint64(14));

    // A new order anywhere refreshes the board: back to today's lines, with the worker and the
    // order of the panel kept, the region, state and time dropped, and the title sort with them.
    Navigator::instance().notifyOrdersChanged();
    QCOMPARE(modelIds(board), (QList<qint64>{1, 3, 4, 5, 7, 12}));
    QCOMPARE(shownIds(board), modelIds(board));
    QVERIFY(!board.sort()->sorted());
    QVERIFY(child<QCheckBox>(&board, "workerCheck")->isChecked());
    QVERIFY(child<QRadioButton>(&board, "orderByRegion")->isChecked());
    QCOMPARE(board.caption(), kTodayCaption);
    QCOMPARE(board.selectedLine().lineId, qint64(12));
    QCOMPARE(board.selectedLine().periodFrom, QDate(2026, 12, 12));
    QCOMPARE(board.selectedLine().periodTo, QDate(2026, 12, 12));
    QVERIFY(prompter.messages().isEmpty());

    // Ticking the worker again keeps the chosen name.
    child<QCheckBox>(&board, "workerCheck")->click();
    child<QCheckBox>(&board, "workerCheck")->click();
    QCOMPARE(worker->currentText(), QStringLiteral("张三"));
}

void TestBoard::regionListAndQuickQueries()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);
    test::RecordingPrompter prompter;
    OrderBoard board(ts.db());
    board.start();
    child<QRadioButton>(&board, "someRegions")->click();
    auto* region = child<QComboBox>(&board, "regionBox");
    region->setCurrentText(QStringLiteral("西区"));
    // A region added after the start is offered: opening the list reads the regions again and
    // keeps the one chosen.
    ts.exec(QStringLiteral("insert into 区域 (区域) values ('北区')"));
    region->showPopup();
    region->hidePopup();
    QCOMPARE(region->count(), 3);
    QVERIFY(region->findText(QStringLiteral("北区")) >= 0);
    QCOMPARE(region->currentText(), QStringLiteral("西区"));
    QVERIFY(prompter.messages().isEmpty());

    // The quick queries choose all regions.
    emit region->activated(region->currentIndex());
    child<QComboBox>(&board, "subRegionBox")->setCurrentText(QStringLiteral("河畔小区"));
    board.query();
    QCOMPARE(shownIds(board), (QList<qint64>{2, 6, 9, 10}));

    board.queryUnshipped();
    QVERIFY(child<QRadioButton>(&board, "allRegions")->isChecked());
    QCOMPARE(child<QComboBox>(&board, "subRegionBox")->count(), 0);
    QVERIFY(!child<QComboBox>(&board, "subRegionBox")->isEnabled());
    QCOMPARE(shownIds(board), (QList<qint64>{1, 2, 8, 10}));
    board.queryUnpaid();
    QCOMPARE(shownIds(board), (QList<qint64>{1, 6, 10, 12}));
}

void TestBoard::colourSwitch()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);
    test::RecordingPrompter prompter;
    OrderBoard board(ts.db());
    board.start();
    auto* check = child<QCheckBox>(&board, "colourCheck");
    QVERIFY(check->isChecked());  // loaded from 颜色显示
    auto colourOf = [&](qint64 id) {
        return board.model()->index(rowOfId(board, id), 3).data(Qt::BackgroundRole).value<QColor>();
    };
    QCOMPARE(colourOf(1), QColor(166, 202, 240));
    QCOMPARE(colourOf(2), QColor(192, 220, 192));
    QCOMPARE(colourOf(6), QColor(255, 149, 149));
    QCOMPARE(colourOf(3), QColor(255, 255, 170));
    QCOMPARE(colourOf(7), QColor(0, 255, 255));  // prepaid, shipped, no receipt yet
    QCOMPARE(colourOf(9), QColor(255, 255, 170));

    // Unticking stores the flag and runs the query of the panel.
    child<QRadioButton>(&board, "state1")->click();
    check->click();
    QCOMPARE(ts.scalar(QStringLiteral("select 需要颜色 from 颜色显示")).toInt(), 0);
    QVERIFY(!board.colourDisplay());
    QCOMPARE(shownIds(board), (QList<qint64>{1, 10}));
    QVERIFY(!board.model()->index(0, 3).data(Qt::BackgroundRole).isValid());
    check->click();
    QCOMPARE(ts.scalar(QStringLiteral("select 需要颜色 from 颜色显示")).toInt(), 1);
    QCOMPARE(colourOf(10), QColor(166, 202, 240));

    // The legend names the five colours.
    QStringList legend;
    for (QLabel* l : child<QGroupBox>(&board, "colourLegend")->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            legend << l->text();
    QCOMPARE(legend, (QStringList{"未发货并且未交款：", "未发货，已收款：", "已发货未交款：", "已交款已发货：",
                                  "预付款未回单："}));
    QCOMPARE(child<QLabel>(&board, "legend4")->palette().color(QPalette::Window), QColor(0, 255, 255));
    QVERIFY(prompter.messages().isEmpty());
}

void TestBoard::figuresAndTheirButtons()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts, QStringList(9, QString(40, QLatin1Char('1'))));
    test::RecordingPrompter prompter;
    OrderBoard board(ts.db());
    auto figure = [&](Figure f) { return child<QLabel>(&board, QStringLiteral("figure%1").arg(int(f)))->text(); };
    QCOMPARE(figure(Figure::Ordered), QStringLiteral("0  桶"));  // before the first refresh
    board.start();
    QCOMPARE(figure(Figure::Ordered), QStringLiteral("24  桶"));
    QCOMPARE(figure(Figure::Cash), QStringLiteral("80.00 元"));
    QCOMPARE(figure(Figure::TicketsSold), QStringLiteral("15  张"));
    QCOMPARE(figure(Figure::TicketMoney), QStringLiteral("145  元"));
    QCOMPARE(figure(Figure::TicketsReturned), QStringLiteral("2  张"));

    // The labels as the board lists them.
    QStringList labels;
    for (const FigureInfo& info : figureInfos())
        if (!info.label.isEmpty())
            labels << info.label;
    QCOMPARE(labels, (QStringList{"今日订水：", "今日送水：", "未送桶数：", "送水收款：", "送水收票：", "送水签单：",
                                  "免费桶数：", "今日租桶：", "租桶回收：", "今日借桶：", "借桶归还：", "水票销售：",
                                  "水票赠送：", "退 水 票：", "今日还票：", "今日还款："}));

    // Clicking "今日订水" explains what it counts.
    QLabel* ordered = child<QLabel>(&board, "figure0");
    QCOMPARE(ordered->toolTip(), QStringLiteral("此数量不包含明日预约数量"));
    QTest::mouseClick(ordered, Qt::LeftButton);
    QCOMPARE(prompter.texts(), QStringList{QStringLiteral("此数量不包含预约明日送水桶数！！")});

    // A "..." button is enabled once its query form exists (the rights allow it), and opens it
    // pre-set to today.
    auto* more = child<QPushButton>(&board, QStringLiteral("more%1").arg(int(Figure::Rented)));
    QVERIFY(!more->isEnabled());
    NavContext got;
    int opened = 0;
    Navigator::instance().registerCommand(QStringLiteral("出租桶情况查询"), [&](QWidget*, const NavContext& c) {
        got = c;
        ++opened;
    });
    board.refresh();
    QVERIFY(more->isEnabled());
    more->click();
    QCOMPARE(opened, 1);
    QCOMPARE(got.mode, QStringLiteral("今日统计"));
    QVERIFY(!child<QPushButton>(&board, QStringLiteral("more%1").arg(int(Figure::Cash)))->isEnabled());
    int buttons = 0;
    for (QPushButton* b : board.findChildren<QPushButton*>())
        if (b->objectName().startsWith(QStringLiteral("more")))
            ++buttons;
    QCOMPARE(buttons, 9);

    // An order saved elsewhere is counted at once.
    ts.exec(QStringLiteral("insert into 产品销售开票 (单据编号,购物日期,产品名称,产品类型,数量,已发数量,销售单价) values "
                           "('202612120011','2026-12-12','纯净水','桶装水',6,0,12.5)"));
    Navigator::instance().notifyOrdersChanged();
    QCOMPARE(figure(Figure::Ordered), QStringLiteral("30  桶"));
    QCOMPARE(figure(Figure::Unshipped), QStringLiteral("16  桶"));
}

void TestBoard::exportReadsBack()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);
    test::RecordingPrompter prompter;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.xlsx"));
    QString suggested;
    setSaveFileChooser([&](QWidget*, const QString&, const QString& s) {
        suggested = s;
        return path;
    });
    OrderBoard board(ts.db());
    board.start();
    board.sort()->clickTitle(5);
    board.sort()->clickTitle(5);  // most buckets first
    board.exportLines();
    setSaveFileChooser({});
    QCOMPARE(prompter.texts(), QStringList{QStringLiteral("导出成功！！")});
    QVERIFY(suggested.endsWith(QStringLiteral("销售记录.xlsx")));

    const SheetData sheet = readSheet(path);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows.size(), 13);
    // Every column of the line but its number, the order number first.
    const QStringList header = sheet.rows.first();
    QCOMPARE(header.first(), QStringLiteral("单据编号"));
    QVERIFY(!header.contains(QStringLiteral("id")));
    QCOMPARE(header.size(), ts.db().record(QStringLiteral("产品销售开票")).count() - 1);
    const int qty = int(header.indexOf(QStringLiteral("数量")));
    const int kind = int(header.indexOf(QStringLiteral("收款方式")));
    // In grid order: line 1 (5 buckets) first, then line 11 (3).
    QCOMPARE(sheet.cell(1, 0), QStringLiteral("202612120001"));
    QCOMPARE(sheet.cell(1, qty), QStringLiteral("5"));
    QCOMPARE(sheet.cell(2, 0), QStringLiteral("202612120009"));
    QCOMPARE(sheet.cell(2, kind), QStringLiteral("水票"));
}

void TestBoard::specialModeAndFooter()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);
    Session::current().specialMode = QStringLiteral("晴川未晚");
    OrderBoard board(ts.db());
    board.start();
    auto* footer = child<QTableView>(&board, "boardFooter");
    for (int c = 0; c < 24; ++c) {
        const bool hidden = QList<int>{5, 11, 15, 16, 17}.contains(c);
        QCOMPARE(board.grid()->isColumnHidden(c), hidden);
        QCOMPARE(footer->isColumnHidden(c), hidden);
    }
    auto footerText = [&](int c) { return footer->model()->index(0, c).data().toString(); };
    QCOMPARE(footerText(21), QStringLiteral("合计："));
    QCOMPARE(footerText(5), QStringLiteral("21"));
    QCOMPARE(footerText(6), QStringLiteral("15"));     // 已发数 of today's lines
    QCOMPARE(footerText(15), QStringLiteral("255.00")); // 应付货款
    QCOMPARE(footerText(16), QStringLiteral("3"));
    QCOMPARE(footerText(0), QString());
    QCOMPARE(board.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("订水时间"));

    // Scrolled to the far right, each footer cell stays under its column.
    board.resize(700, 500);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    board.grid()->horizontalHeader()->resizeSection(21, 150);
    QScrollBar* bar = board.grid()->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QCOMPARE(footer->columnWidth(21), 150);
    QCOMPARE(footer->columnViewportPosition(21), board.grid()->columnViewportPosition(21));
    QCOMPARE(footer->columnViewportPosition(23), board.grid()->columnViewportPosition(23));
    Session::current().specialMode = QStringLiteral("0");
}

void TestBoard::inTheMainWindow()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);  // no rights at all: the board's own buttons still work
    ts.exec(QStringLiteral("update 短信帐户 set 用户名='u'"));
    if (ts.scalar(QStringLiteral("select count(*) from 短信帐户")).toInt() == 0)
        ts.exec(QStringLiteral("insert into 短信帐户 (用户名) values ('u')"));
    ts.exec(QStringLiteral("update 预约设置 set 提前分钟=10, 间隔分钟=5"));
    test::RecordingPrompter prompter;
    QStringList started;
    int repeat = 0;
    Tmain::StartHooks& hooks = Tmain::startHooks();
    hooks.startSmsTimer = [&](Tmain*) { started << QStringLiteral("sms"); };
    hooks.startCallerIdDevice = [&](Tmain* w) {
        started << QStringLiteral("device");
        QCOMPARE(w->board()->model()->rowCount(), 0);  // the board is filled after the device starts
    };
    hooks.startOverdueReminder = [&](Tmain* w) {
        started << QStringLiteral("overdue");
        QCOMPARE(w->board()->model()->rowCount(), 12);
    };
    hooks.startBookingReminders = [&](Tmain*, int minutes) {
        started << QStringLiteral("booking");
        repeat = minutes;
    };

    NavContext printed;
    QString printCommand;
    for (const char* c : {"单张打印", "成批打印", "订单修改"})
        Navigator::instance().registerCommand(QString::fromUtf8(c), [&, c](QWidget*, const NavContext& ctx) {
            printed = ctx;
            printCommand = QString::fromUtf8(c);
        });

    Tmain w(ts.db());
    QCOMPARE(w.board()->model()->rowCount(), 0);  // nothing is read before the window shows
    w.show();
    QCOMPARE(started, (QStringList{"sms", "device", "overdue", "booking"}));
    QCOMPARE(repeat, 5);
    QCOMPARE(w.board()->model()->rowCount(), 12);

    for (const char* c : {"查询", "查询未发货", "查询未收款", "显示查询条件", "导出到EXCEL"})
        QVERIFY2(w.isCommandEnabled(button(QString::fromUtf8(c))), c);
    auto* toggle = qobject_cast<QPushButton*>(w.commandObject(button(QStringLiteral("显示查询条件"))));
    auto* panel = child<QWidget>(&w, "filterPanel");
    QVERIFY(!panel->isVisible());
    toggle->click();
    QVERIFY(panel->isVisible());
    QCOMPARE(toggle->text(), QStringLiteral("隐藏查询条件"));
    // With the panel shown the window, frame included, still fits a 1024-pixel screen.
    QVERIFY2(w.minimumSizeHint().width() <= 1010, qPrintable(QString::number(w.minimumSizeHint().width())));
    // The quick queries sit in the panel's worker group, "查询" beside the groups.
    auto* unpaid = qobject_cast<QPushButton*>(w.commandObject(button(QStringLiteral("查询未收款"))));
    QVERIFY(panel->isAncestorOf(unpaid));
    unpaid->click();
    QCOMPARE(shownIds(*w.board()), (QList<qint64>{1, 6, 10, 12}));
    toggle->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(toggle->text(), QStringLiteral("显示查询条件"));
    qobject_cast<QPushButton*>(w.commandObject(button(QStringLiteral("查询"))))->click();
    QCOMPARE(shownIds(*w.board()).size(), 12);

    // The selected line and the print styles reach the print commands.
    auto* grid = w.board()->grid();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    auto* style = child<QComboBox>(&w, "singlePrintStyle");
    style->setCurrentText(QStringLiteral("word2003"));
    w.runCommand(button(QStringLiteral("单张打印")));
    QCOMPARE(printCommand, QStringLiteral("单张打印"));
    QCOMPARE(printed.style, QStringLiteral("word2003"));
    QCOMPARE(Session::current().station.singlePrintMethod, QStringLiteral("word2003"));
    QCOMPARE(printed.orderNumber, QStringLiteral("202612120001"));
    QCOMPARE(printed.customerId, QStringLiteral("101"));
    QCOMPARE(printed.lineId, qint64(1));
    QCOMPARE(printed.lineIds.size(), 12);
    w.runCommand(button(QStringLiteral("成批打印")));
    QCOMPARE(printCommand, QStringLiteral("成批打印"));
    QCOMPARE(printed.style, QStringLiteral("A4"));
    QCOMPARE(printed.lineIds, shownIds(*w.board()));
    QCOMPARE(printed.periodFrom, QDate(2026, 12, 12));  // the batch sheet's date is the board's day
    QCOMPARE(printed.periodTo, QDate(2026, 12, 12));
    QCOMPARE(w.selectedLine().orderNumber, QStringLiteral("202612120001"));

    // After an order is saved the cursor is on it, whatever title sort was on: the line
    // commands act on the new order.
    w.board()->sort()->clickTitle(5);
    w.board()->sort()->clickTitle(5);  // most buckets first
    ts.exec(QStringLiteral("insert into 产品销售开票 (单据编号,购物日期,时间,客户编号,产品名称,产品类型,数量,已发数量,销售单价,"
                           "收款方式,交款完毕,发货完毕) values ('202612120011','2026-12-12','2026-12-12 11:00:00',120,"
                           "'纯净水','桶装水',6,0,12.5,'现金',0,0)"));
    Navigator::instance().notifyOrdersChanged();
    QCOMPARE(w.selectedLine().orderNumber, QStringLiteral("202612120011"));
    w.runCommand(button(QStringLiteral("单张打印")));
    QCOMPARE(printed.orderNumber, QStringLiteral("202612120011"));

    // Double-click opens the order for editing.
    const QRect cell = grid->visualRect(grid->model()->index(2, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(printCommand, QStringLiteral("订单修改"));
    QCOMPARE(printed.orderNumber, QStringLiteral("202612120003"));

    hooks = Tmain::StartHooks{};
    prompter.answer(true);
    w.close();
}

QTEST_MAIN(TestBoard)
#include "tst_board.moc"
