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
#include <QSqlError>
#include <QSqlQuery>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::shell;

namespace {

const QString kTodayCaption =
    u"程序启动后，默认显示2026-12-12的当日订单，历史订单请在查询统计下的订单查询里查询"_s;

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
        ids << board.model()->value(r, u"id"_s).toLongLong();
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
    worker->setCurrentText(u"张三"_s);
    child<QRadioButton>(&board, "orderByRegion")->click();
    child<QRadioButton>(&board, "state4")->click();
    QCOMPARE(child<QRadioButton>(&board, "state0")->text(), u"全    部"_s);
    child<QRadioButton>(&board, "someRegions")->click();
    auto* region = child<QComboBox>(&board, "regionBox");
    QCOMPARE(region->count(), 2);
    region->setCurrentText(u"东区"_s);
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
    QCOMPARE(board.caption(), u"当前显示的是：2026-12-11到2026-12-12的订单"_s);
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
    QCOMPARE(worker->currentText(), u"张三"_s);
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
    region->setCurrentText(u"西区"_s);
    // A region added after the start is offered: opening the list reads the regions again and
    // keeps the one chosen.
    ts.exec(u"insert into 区域 (区域) values ('北区')"_s);
    region->showPopup();
    region->hidePopup();
    QCOMPARE(region->count(), 3);
    QVERIFY(region->findText(u"北区"_s) >= 0);
    QCOMPARE(region->currentText(), u"西区"_s);
    QVERIFY(prompter.messages().isEmpty());

    // The quick queries choose all regions.
    emit region->activated(region->currentIndex());
    child<QComboBox>(&board, "subRegionBox")->setCurrentText(u"河畔小区"_s);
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
    QCOMPARE(ts.scalar(u"select 需要颜色 from 颜色显示"_s).toInt(), 0);
    QVERIFY(!board.colourDisplay());
    QCOMPARE(shownIds(board), (QList<qint64>{1, 10}));
    QVERIFY(!board.model()->index(0, 3).data(Qt::BackgroundRole).isValid());
    check->click();
    QCOMPARE(ts.scalar(u"select 需要颜色 from 颜色显示"_s).toInt(), 1);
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
    auto figure = [&](Figure f) { return child<QLabel>(&board, u"figure%1"_s.arg(int(f)))->text(); };
    QCOMPARE(figure(Figure::Ordered), u"0  桶"_s);  // before the first refresh
    board.start();
    QCOMPARE(figure(Figure::Ordered), u"24  桶"_s);
    QCOMPARE(figure(Figure::Cash), u"80.00 元"_s);
    QCOMPARE(figure(Figure::TicketsSold), u"15  张"_s);
    QCOMPARE(figure(Figure::TicketMoney), u"145  元"_s);
    QCOMPARE(figure(Figure::TicketsReturned), u"2  张"_s);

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
    QCOMPARE(ordered->toolTip(), u"此数量不包含明日预约数量"_s);
    QTest::mouseClick(ordered, Qt::LeftButton);
    QCOMPARE(prompter.texts(), QStringList{u"此数量不包含预约明日送水桶数！！"_s});

    // A "..." button is enabled once its query form exists (the rights allow it), and opens it
    // pre-set to today.
    auto* more = child<QPushButton>(&board, u"more%1"_s.arg(int(Figure::Rented)));
    QVERIFY(!more->isEnabled());
    NavContext got;
    int opened = 0;
    Navigator::instance().registerCommand(u"出租桶情况查询"_s, [&](QWidget*, const NavContext& c) {
        got = c;
        ++opened;
    });
    board.refresh();
    QVERIFY(more->isEnabled());
    more->click();
    QCOMPARE(opened, 1);
    QCOMPARE(got.mode, u"今日统计"_s);
    QVERIFY(!child<QPushButton>(&board, u"more%1"_s.arg(int(Figure::Cash)))->isEnabled());
    int buttons = 0;
    for (QPushButton* b : board.findChildren<QPushButton*>())
        if (b->objectName().startsWith(u"more"_s))
            ++buttons;
    QCOMPARE(buttons, 9);

    // An order saved elsewhere is counted at once.
    ts.exec(u"insert into 产品销售开票 (单据编号,购物日期,产品名称,产品类型,数量,已发数量,销售单价) values "
                           "('202612120011','2026-12-12','纯净水','桶装水',6,0,12.5)"_s);
    Navigator::instance().notifyOrdersChanged();
    QCOMPARE(figure(Figure::Ordered), u"30  桶"_s);
    QCOMPARE(figure(Figure::Unshipped), u"16  桶"_s);

    // An order another desk saves reaches the figures when the clerk asks for the lines again,
    // with "查询" or a quick query, as it reaches the lines: figures and lines tell one moment.
    QSqlDatabase other = ts.openSecondConnection();
    const QString insert = u"insert into 产品销售开票 (单据编号,购物日期,产品名称,产品类型,数量,已发数量,销售单价) "
                           "values ('%1','2026-12-12','纯净水','桶装水',%2,0,12.5)"_s;
    for (const auto& [number, buckets, ask, ordered] :
         {std::tuple{"202612120012", 4, &OrderBoard::query, "34  桶"},
          {"202612120013", 1, &OrderBoard::queryUnshipped, "35  桶"},
          {"202612120014", 2, &OrderBoard::queryUnpaid, "37  桶"}}) {
        QSqlQuery q(other);
        QVERIFY2(q.exec(insert.arg(QString::fromLatin1(number)).arg(buckets)), qPrintable(q.lastError().text()));
        (board.*ask)();
        QCOMPARE(figure(Figure::Ordered), QString::fromUtf8(ordered));
    }
}

void TestBoard::exportReadsBack()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);
    test::RecordingPrompter prompter;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"board.xlsx"_s);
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
    QCOMPARE(prompter.texts(), QStringList{u"导出成功！！"_s});
    QVERIFY(suggested.endsWith(u"销售记录.xlsx"_s));

    const SheetData sheet = readSheet(path);
    QVERIFY2(sheet.ok(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows.size(), 13);
    // Every column of the line but its number, the order number first.
    const QStringList header = sheet.rows.first();
    QCOMPARE(header.first(), u"单据编号"_s);
    QVERIFY(!header.contains(u"id"_s));
    // A server's stand-in for the file's rowid is no column of the line either.
    QVERIFY(!header.contains(u"rowid"_s));
    QCOMPARE(header.size(), schema::findTable(u"产品销售开票"_s)->columns.size() - 1);
    const int qty = int(header.indexOf(u"数量"_s));
    const int kind = int(header.indexOf(u"收款方式"_s));
    // In grid order: line 1 (5 buckets) first, then line 11 (3).
    QCOMPARE(sheet.cell(1, 0), u"202612120001"_s);
    QCOMPARE(sheet.cell(1, qty), u"5"_s);
    QCOMPARE(sheet.cell(2, 0), u"202612120009"_s);
    QCOMPARE(sheet.cell(2, kind), u"水票"_s);
}

void TestBoard::specialModeAndFooter()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);
    Session::current().specialMode = u"晴川未晚"_s;
    OrderBoard board(ts.db());
    board.start();
    auto* footer = child<QTableView>(&board, "boardFooter");
    for (int c = 0; c < 24; ++c) {
        const bool hidden = QList<int>{5, 11, 15, 16, 17}.contains(c);
        QCOMPARE(board.grid()->isColumnHidden(c), hidden);
        QCOMPARE(footer->isColumnHidden(c), hidden);
    }
    auto footerText = [&](int c) { return footer->model()->index(0, c).data().toString(); };
    QCOMPARE(footerText(21), u"合计："_s);
    QCOMPARE(footerText(5), u"21"_s);
    QCOMPARE(footerText(6), u"15"_s);     // 已发数 of today's lines
    QCOMPARE(footerText(15), u"255.00"_s); // 应付货款
    QCOMPARE(footerText(16), u"3"_s);
    QCOMPARE(footerText(0), QString());
    QCOMPARE(board.grid()->model()->headerData(0, Qt::Horizontal).toString(), u"订水时间"_s);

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
    Session::current().specialMode = u"0"_s;
}

void TestBoard::inTheMainWindow()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    logIn(ts);  // no rights at all: the board's own buttons still work
    ts.exec(u"update 短信帐户 set 用户名='u'"_s);
    if (ts.scalar(u"select count(*) from 短信帐户"_s).toInt() == 0)
        ts.exec(u"insert into 短信帐户 (用户名) values ('u')"_s);
    ts.exec(u"update 预约设置 set 提前分钟=10, 间隔分钟=5"_s);
    test::RecordingPrompter prompter;
    QStringList started;
    int repeat = 0;
    MainWindow::StartHooks& hooks = MainWindow::startHooks();
    hooks.startSmsTimer = [&](MainWindow*) { started << u"sms"_s; };
    hooks.startCallerIdDevice = [&](MainWindow* w) {
        started << u"device"_s;
        QCOMPARE(w->board()->model()->rowCount(), 0);  // the board is filled after the device starts
    };
    hooks.startOverdueReminder = [&](MainWindow* w) {
        started << u"overdue"_s;
        QCOMPARE(w->board()->model()->rowCount(), 12);
    };
    hooks.startBookingReminders = [&](MainWindow*, int minutes) {
        started << u"booking"_s;
        repeat = minutes;
    };

    NavContext printed;
    QString printCommand;
    for (const char* c : {"单张打印", "成批打印", "订单修改"})
        Navigator::instance().registerCommand(QString::fromUtf8(c), [&, c](QWidget*, const NavContext& ctx) {
            printed = ctx;
            printCommand = QString::fromUtf8(c);
        });

    MainWindow w(ts.db());
    QCOMPARE(w.board()->model()->rowCount(), 0);  // nothing is read before the window shows
    w.show();
    QCOMPARE(started, (QStringList{"sms", "device", "overdue", "booking"}));
    QCOMPARE(repeat, 5);
    QCOMPARE(w.board()->model()->rowCount(), 12);

    for (const char* c : {"查询", "查询未发货", "查询未收款", "显示查询条件", "导出到EXCEL"})
        QVERIFY2(w.isCommandEnabled(button(QString::fromUtf8(c))), c);
    auto* toggle = qobject_cast<QPushButton*>(w.commandObject(button(u"显示查询条件"_s)));
    auto* panel = child<QWidget>(&w, "filterPanel");
    QVERIFY(!panel->isVisible());
    toggle->click();
    QVERIFY(panel->isVisible());
    QCOMPARE(toggle->text(), u"隐藏查询条件"_s);
    // With the panel shown the window, frame included, still fits a 1024-pixel screen.
    QVERIFY2(w.minimumSizeHint().width() <= 1010, qPrintable(QString::number(w.minimumSizeHint().width())));
    // The quick queries sit in the panel's worker group, "查询" beside the groups.
    auto* unpaid = qobject_cast<QPushButton*>(w.commandObject(button(u"查询未收款"_s)));
    QVERIFY(panel->isAncestorOf(unpaid));
    unpaid->click();
    QCOMPARE(shownIds(*w.board()), (QList<qint64>{1, 6, 10, 12}));
    toggle->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(toggle->text(), u"显示查询条件"_s);
    qobject_cast<QPushButton*>(w.commandObject(button(u"查询"_s)))->click();
    QCOMPARE(shownIds(*w.board()).size(), 12);

    // The selected line and the print styles reach the print commands.
    auto* grid = w.board()->grid();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    auto* style = child<QComboBox>(&w, "singlePrintStyle");
    style->setCurrentText(u"word2003"_s);
    w.runCommand(button(u"单张打印"_s));
    QCOMPARE(printCommand, u"单张打印"_s);
    QCOMPARE(printed.style, u"word2003"_s);
    QCOMPARE(Session::current().station.singlePrintMethod, u"word2003"_s);
    QCOMPARE(printed.orderNumber, u"202612120001"_s);
    QCOMPARE(printed.customerId, u"101"_s);
    QCOMPARE(printed.lineId, qint64(1));
    QCOMPARE(printed.lineIds.size(), 12);
    // A typed style the batch box does not offer prints nothing: the clerk is told to choose.
    printCommand.clear();
    child<QComboBox>(&w, "batchPrintStyle")->setCurrentText(u"A4"_s);
    w.runCommand(button(u"成批打印"_s));
    QVERIFY(printCommand.isEmpty());
    QCOMPARE(prompter.last(), u"请先选择成批打印的样式！！"_s);
    child<QComboBox>(&w, "batchPrintStyle")->setCurrentText(u"自定义"_s);
    w.runCommand(button(u"成批打印"_s));
    QCOMPARE(printCommand, u"成批打印"_s);
    QCOMPARE(printed.style, u"自定义"_s);  // a style that prints
    QCOMPARE(printed.lineIds, shownIds(*w.board()));
    QCOMPARE(printed.periodFrom, QDate(2026, 12, 12));  // the batch sheet's date is the board's day
    QCOMPARE(printed.periodTo, QDate(2026, 12, 12));
    QCOMPARE(w.selectedLine().orderNumber, u"202612120001"_s);

    // After an order is saved the cursor is on it, whatever title sort was on: the line
    // commands act on the new order.
    w.board()->sort()->clickTitle(5);
    w.board()->sort()->clickTitle(5);  // most buckets first
    ts.exec(u"insert into 产品销售开票 (单据编号,购物日期,时间,客户编号,产品名称,产品类型,数量,已发数量,销售单价,"
                           "收款方式,交款完毕,发货完毕) values ('202612120011','2026-12-12','2026-12-12 11:00:00',120,"
                           "'纯净水','桶装水',6,0,12.5,'现金',0,0)"_s);
    Navigator::instance().notifyOrdersChanged();
    QCOMPARE(w.selectedLine().orderNumber, u"202612120011"_s);
    w.runCommand(button(u"单张打印"_s));
    QCOMPARE(printed.orderNumber, u"202612120011"_s);

    // Double-click opens the order for editing.
    const QRect cell = grid->visualRect(grid->model()->index(2, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(printCommand, u"订单修改"_s);
    QCOMPARE(printed.orderNumber, u"202612120003"_s);

    hooks = MainWindow::StartHooks{};
    prompter.answer(true);
    w.close();
}

QTEST_MAIN(TestBoard)
#include "tst_board.moc"
