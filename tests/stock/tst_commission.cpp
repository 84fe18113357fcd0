/*
 * Checks the delivery-commission figures and their window against a fixed set of sale lines
 * written by seed through line(). workerTotals is expected to add up only paid lines that fall on
 * whole days of the range, to accept the bounds in either order, and to leave out workers whose
 * commission is zero. workerLines lists every line of one worker, paid or not. The query window is
 * driven through its date pickers and query button, its grid and sum label are read back, and the
 * detail dialog opened by a double-click is inspected through whenModal. The HTML report and the
 * stock command names are checked last.
 */
#include "stock/commission.h"
#include "stock/commissionforms.h"
#include "stock/stockcommands.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "modal.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// Inserts one sale line under invoice 'x' for one product and one customer. day may be a bare date
// or a date with a time, which lets seed probe the edges of a day. A failed insert ends the run
// with qFatal, since every later count would be wrong.
void line(TempStation& st, const char* worker, const char* day, double quantity, double amount, double commission,
          bool paid)
{
    QSqlQuery q(st.db());
    q.prepare(u"insert into 产品销售开票 (单据编号, 购物日期, 配送工, 产品名称, 数量, 应付货款, 提成, 交款完毕, 客户编号, "
                "客户姓名) values ('x', ?, ?, '纯净水', ?, ?, ?, ?, 1, '王先生')"_s);
    q.addBindValue(QString::fromUtf8(day));
    q.addBindValue(QString::fromUtf8(worker));
    q.addBindValue(quantity);
    q.addBindValue(amount);
    q.addBindValue(commission);
    q.addBindValue(paid ? 1 : 0);
    if (!q.exec())
        qFatal("insert line failed");
}

// December 1st to 5th holds, per worker:
//   张 paid 2+3 (commission 2+3) and unpaid 5 (commission 5); a paid line each just before and after.
//   李 paid 10 without commission; 王 paid 1 (1.5); 赵 paid 8 (1).
void seed(TempStation& st)
{
    // Paid, but one second before the first day, so it must stay out of 张's totals.
    line(st, "张", "2026-11-30 23:59:59", 9, 90, 9, true);
    line(st, "张", "2026-12-01", 2, 20, 2, true);
    // Evening of the last day, yet still counted: the last day is taken whole.
    line(st, "张", "2026-12-05 18:30:00", 3, 30, 3, true);
    line(st, "张", "2026-12-03", 5, 50, 5, false);
    line(st, "张", "2026-12-06", 4, 40, 4, true);
    // 李's line is paid but earns 0 commission, so 李 is absent from the totals.
    line(st, "李", "2026-12-02", 10, 100, 0, true);
    line(st, "王", "2026-12-04 09:00:00", 1, 10, 1.5, true);
    line(st, "赵", "2026-12-02", 8, 80, 1, true);
}

}  // namespace

class TestCommission : public QObject {
    Q_OBJECT
private slots:
    void totalsCountPaidLinesOfWholeDays_data();
    void totalsCountPaidLinesOfWholeDays();
    void detailListsEveryLine();
    void queryFormAndDetail();
    void reportHasItsHeadings();
    void commandsRegistered();
};

void TestCommission::totalsCountPaidLinesOfWholeDays_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("in order") << QDate(2026, 12, 1) << QDate(2026, 12, 5);
    QTest::newRow("bounds reversed") << QDate(2026, 12, 5) << QDate(2026, 12, 1);
}

void TestCommission::totalsCountPaidLinesOfWholeDays()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    TempStation st;
    seed(st);
    const auto totals = commission::workerTotals(st.db(), first, last);
    QCOMPARE(totals.size(), 3);  // 李 earned nothing
    // The expected order is 赵 (8 buckets), 张 (5), 王 (1).
    QCOMPARE(totals[0].worker, u"赵"_s);
    QCOMPARE(totals[1].worker, u"张"_s);
    // 张's totals are 2 + 3 buckets, 20 + 30 yuan and 2 + 3 commission. The unpaid line of 5 and
    // the lines outside the days are left out.
    QCOMPARE(totals[1].quantity, Money::fromYuan(5));
    QCOMPARE(totals[1].amount, Money::fromYuan(50));
    QCOMPARE(totals[1].commission, Money::fromYuan(5));
    QCOMPARE(totals[2].worker, u"王"_s);
    QCOMPARE(totals[2].commission, *Money::parse(u"1.5"_s));
}

void TestCommission::detailListsEveryLine()
{
    TempStation st;
    seed(st);
    const auto lines = commission::workerLines(st.db(), QDate(2026, 12, 1), QDate(2026, 12, 5), u"张"_s);
    QCOMPARE(lines.size(), 3);  // the unpaid line too
    Money sum;
    for (const auto& r : lines)
        sum += Money::fromDb(r.value(u"提成"_s));
    // The sum is 2 + 3 + 5 = 10, so the unpaid line's commission counts in the detail.
    QCOMPARE(sum, Money::fromYuan(10));
}

void TestCommission::queryFormAndDetail()
{
    TempStation st;
    seed(st);
    RecordingPrompter prompter;
    WorkerSalesQueryWindow form(st.db());
    QCOMPARE(form.windowTitle(), u"配送提成查询"_s);
    auto* start = form.findChild<QDateEdit*>(u"startDate"_s);
    auto* end = form.findChild<QDateEdit*>(u"endDate"_s);
    // Both pickers open on the station clock's day.
    QCOMPARE(start->date(), QDate(2026, 12, 12));
    QCOMPARE(end->date(), QDate(2026, 12, 12));
    start->setDate(QDate(2026, 12, 1));
    end->setDate(QDate(2026, 12, 5));
    QTest::mouseClick(form.findChild<QPushButton*>(u"queryButton"_s), Qt::LeftButton);

    auto* view = form.findChild<QTableView*>(u"grid"_s);
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(view->model()->index(1, 0).data().toString(), u"张"_s);
    // Quantities show without decimals, money with two.
    QCOMPARE(view->model()->index(1, 1).data().toString(), u"5"_s);
    QCOMPARE(view->model()->index(1, 2).data().toString(), u"50.00"_s);
    QCOMPARE(view->model()->index(1, 3).data().toString(), u"5.00"_s);
    // The sum is 1 + 5 + 1.5 = 7.50 across the three workers.
    QCOMPARE(form.findChild<QLabel*>(u"sumLabel"_s)->text(), u"提成合计：7.50"_s);

    // The detail keeps the period that was queried, whatever the pickers show now.
    start->setDate(QDate(2026, 12, 12));
    int lines = -1;
    QString worker, sum;
    // whenModal is armed before the double-click because the detail opens modally and emit returns
    // only after the dialog is closed. The polling timer fires inside the dialog's event loop, and
    // the lambda copies what it reads into locals for the checks that follow.
    wd::test::whenModal<CommissionDetailWindow>([&](CommissionDetailWindow* detail) {
        QCOMPARE(detail->windowTitle(), u"提成明细"_s);
        lines = detail->lineCount();
        worker = detail->findChild<QLabel*>(u"workerLabel"_s)->text();
        sum = detail->findChild<QLabel*>(u"sumLabel"_s)->text();
        detail->reject();
    });
    emit view->doubleClicked(view->model()->index(1, 0));
    QCOMPARE(lines, 3);
    QCOMPARE(worker, u"配送员：张"_s);
    // The sum is the same 10 as in detailListsEveryLine, and no prompt was raised along the way.
    QCOMPARE(sum, u"提成合计：10.00"_s);
    QVERIFY(prompter.messages().isEmpty());
}

void TestCommission::reportHasItsHeadings()
{
    const QList<commission::WorkerTotal> totals{
        {u"张<1>"_s, Money::fromYuan(5), Money::fromYuan(50), Money::fromYuan(5)}};
    // The worker name holds < and >, which the report must escape. The 提成 heading is expected with
    // its trailing blank.
    const QString html = WorkerSalesQueryWindow::reportHtml(totals, QDate(2026, 12, 1), QDate(2026, 12, 5));
    for (const char* t : {"配送提成查询", "<th>配送工</th>", "<th>桶数</th>", "<th>金额</th>", "<th>提成 </th>",
                          "张&lt;1&gt;", "50.00", "2026-12-01"})
        QVERIFY2(html.contains(QString::fromUtf8(t)), t);
}

void TestCommission::commandsRegistered()
{
    // Registration fills the Navigator singleton, so the names are looked up only after the call.
    registerStockCommands();
    for (const char* c : {"商品资料设定", "配送员工管理", "业务员管理", "供货商资料", "配送员销售情况"})
        QVERIFY2(Navigator::instance().has(QString::fromUtf8(c)), c);
}

QTEST_MAIN(TestCommission)
#include "tst_commission.moc"
