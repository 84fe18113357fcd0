// The order board's service: which lines each load shows with which footer sums, the state of
// a line, today's figures, and the colour flag.

#include "boardfixture.h"
#include "data/session.h"
#include "shell/board.h"
#include "shell/boardservice.h"
#include "support/tempstation.h"

#include <QSqlField>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::shell;

// Checks the order board's service against a seeded temporary station: which lines and footer sums
// each BoardLoad returns for a BoardFilter, the state and colour worked out for one line, today's
// figures, and the stored colour flag and column layout. Tests that touch the database build their
// own TempStation, and the expected ids and sums hold only after seedBoardDay has run on it. Every
// load and figure computation is given the fixed kToday rather than the clock. The metatype
// declarations let QFETCH carry the board's enums.
Q_DECLARE_METATYPE(wd::shell::BoardLoad)
Q_DECLARE_METATYPE(wd::shell::LogisticState)
Q_DECLARE_METATYPE(wd::shell::LineState)

namespace {

// The day passed as "today" to load and computeFigures, so the expected ids and figures do not
// depend on when the test runs.
const QDate kToday(2026, 12, 12);

// Reads the id column row by row, so a comparison checks the order of the lines as well as which
// lines are present.
QList<qint64> idsOf(const BoardLines& lines)
{
    QList<qint64> ids;
    for (int r = 0; r < lines.rows.count(); ++r)
        ids << lines.rows.value(r, u"id"_s).toLongLong();
    return ids;
}

// Builds one detached record with the four fields the state tests vary; the flags are stored as
// the ints 0 and 1, and each field takes its value's metatype, so a null receipt gives a field
// with no type.
QSqlRecord line(const char* kind, bool paid, bool shipped, const QVariant& receipt)
{
    QSqlRecord r;
    // Appends in call order, so the record's fields follow the order of the add calls below.
    auto add = [&r](const QString& name, const QVariant& v) {
        QSqlField f(name, v.metaType());
        f.setValue(v);
        r.append(f);
    };
    add(u"收款方式"_s, QString::fromUtf8(kind));
    add(u"交款完毕"_s, paid ? 1 : 0);
    add(u"发货完毕"_s, shipped ? 1 : 0);
    add(u"回单登记"_s, receipt);
    return r;
}

}  // namespace

class TestBoardService : public QObject {
    Q_OBJECT
private slots:
    void filters_data();
    void filters();
    void lineStates_data();
    void lineStates();
    void todaysFigures();
    void emptyDay();
    void failingFigureKeepsTheRest();
    void colourFlag();
    void columns();
};

// Each row is a filter and the ids, in order, and 数量 sum it must produce; filters() turns the
// empty strings and invalid dates into the off switches of BoardFilter.
void TestBoardService::filters_data()
{
    QTest::addColumn<BoardLoad>("kind");
    QTest::addColumn<QString>("region");     // "" for all regions
    QTest::addColumn<QString>("subRegion");
    QTest::addColumn<QString>("worker");     // "" for no worker filter
    QTest::addColumn<bool>("byRegion");
    QTest::addColumn<LogisticState>("state");
    QTest::addColumn<QDate>("from");         // invalid for "今日业务"
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QString>("quantity");   // footer sum of 数量

    using L = LogisticState;
    const QDate none;
    const QDate yday(2026, 12, 11);
    auto q = [&](const char* name, const char* region, const char* sub, const char* worker, bool byRegion, L state,
                 QDate from, QDate to, QList<qint64> ids, const char* qty) {
        QTest::newRow(name) << BoardLoad::Query << QString::fromUtf8(region) << QString::fromUtf8(sub)
                            << QString::fromUtf8(worker) << byRegion << state << from << to << ids
                            << QString::fromUtf8(qty);
    };
    q("today, everything", "", "", "", false, L::All, none, none, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "21");
    q("two days", "", "", "", false, L::All, yday, kToday, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15}, "24");
    // A period whose start lies after its end gives no lines and a zero footer rather than
    // failing.
    q("period backwards is empty", "", "", "", false, L::All, kToday, yday, {}, "0");
    // The four state rows split today's twelve lines with no overlap: 2 + 2 + 2 + 6 ids and 6 + 3
    // + 4 + 8 = 21, the total of "today, everything".
    q("unshipped and unpaid", "", "", "", false, L::UnshippedUnpaid, none, none, {1, 10}, "6");
    q("paid, not shipped", "", "", "", false, L::PaidUnshipped, none, none, {2, 8}, "3");
    q("shipped, not paid", "", "", "", false, L::ShippedUnpaid, none, none, {6, 12}, "4");
    q("shipped and paid", "", "", "", false, L::ShippedPaid, none, none, {3, 4, 5, 7, 9, 11}, "8");
    q("first-level region", "西区", "", "", false, L::All, none, none, {2, 6, 9, 10}, "6");
    q("second-level region", "东区", "花园小区", "", false, L::All, none, none, {1, 3, 4, 5, 7, 8, 12}, "12");
    q("worker", "", "", "张三", false, L::All, none, none, {1, 3, 4, 5, 7, 12}, "11");
    q("worker with a quote", "", "", "O'Brien", false, L::All, none, none, {10}, "1");
    q("worker and state", "", "", "张三", false, L::ShippedPaid, none, none, {3, 4, 5, 7}, "4");
    // Ordering by region returns the same twelve lines and the same sum as ordering by time, only
    // in another order.
    q("ordered by region", "", "", "", true, L::All, none, none, {11, 1, 3, 4, 5, 7, 8, 12, 2, 6, 9, 10}, "21");
    q("period, state and worker", "", "", "张三", false, L::ShippedPaid, yday, kToday, {3, 4, 5, 7, 14}, "6");

    // The refresh and the quick queries take only the worker and the order from the panel.
    QTest::newRow("refresh ignores region, state and time")
        << BoardLoad::Refresh << u"西区"_s << u"河畔小区"_s << u"李四"_s << false
        << L::ShippedPaid << yday << kToday << QList<qint64>{2, 8, 9} << u"4"_s;
    // A Refresh still follows the panel's order, giving the same sequence as the "ordered by
    // region" query.
    QTest::newRow("refresh by region") << BoardLoad::Refresh << QString() << QString() << QString() << true << L::All
                                       << none << none << QList<qint64>{11, 1, 3, 4, 5, 7, 8, 12, 2, 6, 9, 10}
                                       << u"21"_s;
    // Unshipped ignores the region, state and period passed in: its ids are the union of
    // "unshipped and unpaid" {1, 10} and "paid, not shipped" {2, 8}, and its sum is 6 + 3 = 9.
    QTest::newRow("unshipped today") << BoardLoad::Unshipped << u"西区"_s << QString() << QString()
                                     << false << L::ShippedPaid << yday << kToday << QList<qint64>{1, 2, 8, 10}
                                     << u"9"_s;
    QTest::newRow("unshipped of a worker") << BoardLoad::Unshipped << QString() << QString() << u"李四"_s
                                           << false << L::All << none << none << QList<qint64>{2, 8}
                                           << u"3"_s;
    // Unpaid is the union of {1, 10} and {6, 12}, with a quantity of 6 + 4 = 10.
    QTest::newRow("unpaid today") << BoardLoad::Unpaid << QString() << QString() << QString() << false << L::All
                                  << none << none << QList<qint64>{1, 6, 10, 12} << u"10"_s;
}

// Runs one filter row on a freshly seeded station and checks both the lines and the footer.
void TestBoardService::filters()
{
    QFETCH(BoardLoad, kind);
    QFETCH(QString, region);
    QFETCH(QString, subRegion);
    QFETCH(QString, worker);
    QFETCH(bool, byRegion);
    QFETCH(LogisticState, state);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, quantity);

    test::TempStation ts;
    test::seedBoardDay(ts);
    BoardFilter f;
    f.allRegions = region.isEmpty();
    f.region = region;
    f.subRegion = subRegion;
    f.workerOn = !worker.isEmpty();
    f.worker = worker;
    f.order = byRegion ? BoardOrder::ByRegion : BoardOrder::ByTime;
    f.state = state;
    f.today = !from.isValid();
    f.from = from;
    f.to = to;
    const BoardLines lines = BoardService(ts.db()).load(kind, f, kToday);
    QCOMPARE(idsOf(lines), ids);
    // The footer comes from the same conditions.
    QCOMPARE(lines.sums.value(u"数量"_s).toString(), quantity);
    // Adds up 已发数量 over the returned rows by hand, so a footer that counted lines outside the
    // filter would differ.
    Money sent;
    for (int r = 0; r < lines.rows.count(); ++r)
        sent += Money::fromDb(lines.rows.value(r, u"已发数量"_s));
    QCOMPARE(lines.sums.value(u"已发数量"_s), sent);
}

// The receipt field matters only for 预付款: shipped without a receipt gives PrepaidUnregistered
// whether or not it was paid, not yet shipped falls back to PaidUnshipped, and 是 makes it
// ShippedPaid.
void TestBoardService::lineStates_data()
{
    QTest::addColumn<QSqlRecord>("line");
    QTest::addColumn<LineState>("state");
    QTest::addColumn<QColor>("colour");

    // A null value stands for a line whose receipt field is empty.
    const QVariant none;
    const QString no = u"否"_s;
    const QString yes = u"是"_s;
    QTest::newRow("not paid, not shipped") << line("现金", false, false, none) << LineState::UnshippedUnpaid
                                           << QColor(166, 202, 240);
    QTest::newRow("paid, not shipped") << line("现金", true, false, none) << LineState::PaidUnshipped
                                       << QColor(192, 220, 192);
    QTest::newRow("shipped, not paid") << line("水票", false, true, none) << LineState::ShippedUnpaid
                                       << QColor(255, 149, 149);
    QTest::newRow("paid and shipped") << line("现金", true, true, none) << LineState::ShippedPaid
                                      << QColor(255, 255, 170);
    QTest::newRow("prepaid shipped, no receipt") << line("预付款", true, true, no) << LineState::PrepaidUnregistered
                                                 << QColor(0, 255, 255);
    QTest::newRow("prepaid unpaid shipped, no receipt")
        << line("预付款", false, true, no) << LineState::PrepaidUnregistered << QColor(0, 255, 255);
    QTest::newRow("prepaid not shipped yet") << line("预付款", true, false, no) << LineState::PaidUnshipped
                                             << QColor(192, 220, 192);
    QTest::newRow("prepaid with receipt") << line("预付款", true, true, yes) << LineState::ShippedPaid
                                          << QColor(255, 255, 170);
    QTest::newRow("cash marked 否 is no prepaid") << line("现金", false, true, no) << LineState::ShippedUnpaid
                                                  << QColor(255, 149, 149);
}

// The single-record function, the row-set function and the grid's colour table must all agree on
// each line.
void TestBoardService::lineStates()
{
    QFETCH(QSqlRecord, line);
    QFETCH(LineState, state);
    QFETCH(QColor, colour);
    QCOMPARE(lineState(line), state);
    // The grid reads the same state from its rows.
    QCOMPARE(wd::shell::lineStates(RowSet::fromRecords({line})), QList<LineState>{state});
    QCOMPARE(OrderBoard::stateColour(state), colour);
}

void TestBoardService::todaysFigures()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    BoardService service(ts.db());
    TodayFigures f;
    service.computeFigures(kToday, f);
    // Worked by hand from the fixture.
    const QList<QPair<Figure, QString>> expected = {
        {Figure::Ordered, u"24  桶"_s},    // bucket water of today, the line without number too
        {Figure::Shipped, u"14  桶"_s},
        {Figure::Unshipped, u"10  桶"_s},  // 5 ordered, 3 sent on line 1 add 2
        {Figure::Cash, u"80.00 元"_s},     // 30 + the three-line order's 30 once + 20 of yesterday's
        {Figure::Tickets, u"3  张"_s},
        {Figure::Signed, u"2  桶"_s},
        {Figure::Free, u"1  桶"_s},
        {Figure::Rented, u"2  桶"_s},  // the next midnight belongs to tomorrow
        {Figure::RentalReturns, u"1  桶"_s},
        {Figure::Lent, u"3  桶"_s},
        {Figure::LentReturns, u"1  桶"_s},
        {Figure::TicketsSold, u"15  张"_s},
        {Figure::TicketMoney, u"145  元"_s},
        {Figure::TicketsGiven, u"1  张"_s},
        {Figure::TicketsReturned, u"2  张"_s},
        {Figure::CreditTickets, u"4  张"_s},
        {Figure::CreditMoney, u"60  元"_s},
    };
    // The list must name every figure, so adding a Figure without an expected value here fails
    // this count.
    QCOMPARE(expected.size(), kFigureCount);
    for (const auto& [figure, text] : expected)
        QCOMPARE(f.text(figure), text);

    // The headless refresh gives today's lines and the same figures.
    Session::current().specialMode = u"0"_s;
    // A refresh with a default filter must return twelve lines and exactly the values computed
    // above.
    const BoardService::Refreshed r = service.refresh(BoardFilter{});
    QCOMPARE(r.lines.rows.count(), 12);
    QCOMPARE(r.figures.values, f.values);
}

// A station with no lines must yield zeros everywhere, and an empty board with a zero footer.
void TestBoardService::emptyDay()
{
    test::TempStation ts;
    BoardService service(ts.db());
    TodayFigures f;
    // Pre-filling with 7 proves that computeFigures writes every figure instead of leaving old
    // values in place.
    f.values.fill(Money::fromYuan(7));
    service.computeFigures(kToday, f);
    for (const FigureInfo& info : figureInfos())
        QCOMPARE(f.text(info.figure), (info.money ? u"0.00"_s : u"0"_s) + info.unit);
    // Refresh with an empty filter on an unseeded station returns no rows and a default Money for
    // 数量.
    const BoardLines lines = service.load(BoardLoad::Refresh, {}, kToday);
    QVERIFY(lines.rows.isEmpty());
    QCOMPARE(lines.sums.value(u"数量"_s), Money());
}

// Figures are computed one after another and stop at the first SQL failure.
void TestBoardService::failingFigureKeepsTheRest()
{
    test::TempStation ts;
    test::seedBoardDay(ts);
    // Dropping this table makes the RentalReturns query throw.
    ts.exec(u"drop table 回收桶"_s);
    TodayFigures f;
    // The 99 pre-fill shows which figures were written before the failure: Rented becomes 2, while
    // RentalReturns and every later figure keep 99.
    f.values.fill(Money::fromYuan(99));
    QVERIFY_THROWS_EXCEPTION(SqlError, BoardService(ts.db()).computeFigures(kToday, f));
    QCOMPARE(f.text(Figure::Rented), u"2  桶"_s);          // before the failing one
    QCOMPARE(f.text(Figure::RentalReturns), u"99  桶"_s);  // the failing one
    QCOMPARE(f.text(Figure::CreditMoney), u"99  元"_s);    // after it
}

// setColourDisplay stores 0 or 1 in 需要颜色 of 颜色显示, and colourDisplay reads that value back.
void TestBoardService::colourFlag()
{
    test::TempStation ts;
    BoardService service(ts.db());
    QVERIFY(service.colourDisplay());  // a new station colours the board
    service.setColourDisplay(false);
    QCOMPARE(ts.scalar(u"select 需要颜色 from 颜色显示"_s).toInt(), 0);
    QVERIFY(!service.colourDisplay());
    service.setColourDisplay(true);
    QCOMPARE(ts.scalar(u"select 需要颜色 from 颜色显示"_s).toInt(), 1);
}

// Summed columns are listed by database field, not by title, so 订水数 appears here as 数量 and 已发数 as
// 已发数量.
void TestBoardService::columns()
{
    QStringList titles;
    QStringList summed;
    for (const BoardColumn& c : boardColumns()) {
        titles << c.title;
        if (c.sum)
            summed << c.field;
    }
    QCOMPARE(titles, (QStringList{"订水时间", "手工编号", "客户姓名", "产品名称", "收款方式", "订水数", "已发数", "回桶数",
                                  "租桶数", "借桶数", "配送工", "电话", "地址", "单价", "区域", "应付货款", "实付票数",
                                  "小区域", "提成", "签单数", "签单人姓名", "单据编号", "剩余水票", "操作员"}));
    QCOMPARE(summed, (QStringList{"数量", "已发数量", "回桶数量", "租桶数", "借桶数", "应付货款", "实付票数", "签单数"}));
    // The first state text is the "all" entry, with its spacing exactly as shown in the panel.
    QCOMPARE(logisticStateTexts().first(), u"全    部"_s);
}

QTEST_MAIN(TestBoardService)
#include "tst_boardservice.moc"
