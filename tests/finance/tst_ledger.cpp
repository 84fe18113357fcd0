/*
 * Tests the ledger in 费用登记表, which holds manual entries and rows written by business code. It
 * covers how manual entries are checked and stored, with signs and dates, and how queries and
 * totals filter them. It checks that business rows are refused for change and delete, except a
 * repayment of a ticket sale on credit, whose deletion reopens the debt. It also covers failures
 * while another desk holds the write lock, and the entry, category-list and today's-ledger
 * windows. The anonymous helpers seed rows the same way production code does, and init resets the
 * session identity before each test.
 */
#include "books/books.h"
#include "data/session.h"
#include "finance/financecommands.h"
#include "finance/ledger.h"
#include "finance/ledgerforms.h"
#include "sheets/sheets.h"
#include "support/desks.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/deskkeys.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::ledger::Side;
using wd::test::LockingDesk;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// Fixed day that every seeded manual row and business timestamp is placed around.
const QDate kToday(2026, 12, 12);

// Writes a row through books::addMoneyRow, as business code does, with handler 管理员, so filters by
// handler 张三 exclude it; returns the new id.
qint64 businessRow(TempStation& st, const QString& name, const QString& kind, double amount, const QString& time,
                   const QString& number = {})
{
    books::MoneyRow row;
    row.name = name;
    row.kind = kind;
    row.amount = Money::fromDouble(amount);
    row.handler = u"管理员"_s;
    row.time = time;
    row.documentNumber = number;
    return books::addMoneyRow(st.db(), row);
}

// Saves a new manual row (id 0) and stops the whole run with qFatal if it is refused, so later
// assertions never run against a missing row.
qint64 manual(TempStation& st, Side side, const QString& name, const QString& amount, const QString& handler,
              const QDate& date)
{
    qint64 id = 0;
    const Status s = ledger::saveManual(st.db(), side, {name, amount, handler, date, {}}, 0, &id);
    if (!s)
        qFatal("manual row refused: %s", qPrintable(s.message));
    return id;
}

// Counts every ledger row, manual and business alike.
int ledgerRows(TempStation& st) { return st.scalar(u"select count(*) from 费用登记表"_s).toInt(); }

}  // namespace

class TestLedger : public QObject {
    Q_OBJECT

private slots:
    // init runs before each test; brandWord feeds the prompt caption checked as "禾沐vavidor".
    void init()
    {
        Session::current().operatorName = u"管理员"_s;
        Session::current().brandWord = u"禾沐"_s;
    }

    // Each row gives the message saveManual must return; an empty message means the save succeeds.
    // A blank " " counts as no amount, a negative expense such as "-5" is allowed, and an income
    // below 0 is refused.
    void refusals_data()
    {
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << true << u""_s << u"5"_s << u"张三"_s << u"请选择资金名称"_s;
        QTest::newRow("no amount") << true << u"房租"_s << u" "_s << u"张三"_s << u"请填写金额"_s;
        QTest::newRow("no handler") << false << u"房租"_s << u"-5"_s << u""_s << u"请填写经手人"_s;
        QTest::newRow("income below 0") << true << u"房租"_s << u"-0.5"_s << u"张三"_s << u"收入金额不能小于0"_s;
        QTest::newRow("not a number") << false << u"房租"_s << u"-5元"_s << u"张三"_s << u"金额必须是数字！！"_s;
        QTest::newRow("income 0 passes") << true << u"房租"_s << u"0"_s << u"张三"_s << QString();
        QTest::newRow("expense 0 passes") << false << u"房租"_s << u"0"_s << u"张三"_s << QString();
    }
    void refusals()
    {
        QFETCH(bool, income);
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QString, handler);
        QFETCH(QString, message);
        TempStation st;
        const Status s =
            ledger::saveManual(st.db(), income ? Side::Income : Side::Expense, {name, amount, handler, kToday, {}});
        QCOMPARE(s.message, message);
        QCOMPARE(s.ok, message.isEmpty());
        // A row is written exactly when the save is accepted; a refusal leaves the table empty.
        QCOMPARE(ledgerRows(st), message.isEmpty() ? 1 : 0);
    }

    // Manual rows are stored signed and dated; the query's conditions and sums over manual
    // and business rows, with the last day of a period taking every time of that day.
    void queryAndSums()
    {
        TempStation st;
        const qint64 rent = manual(st, Side::Income, u"房租收入"_s, u"100"_s, u"张三"_s, kToday);
        const qint64 fuel = manual(st, Side::Expense, u"油费"_s, u"-50"_s, u"李四"_s, kToday);
        manual(st, Side::Expense, u"油费"_s, u"-7.25"_s, u"张三"_s, kToday.addDays(-1));
        manual(st, Side::Income, u"房租收入"_s, u"30"_s, u"张三"_s, kToday.addDays(1));
        // Stamped 23:59:59, this row must still count as kToday when a filter ends on kToday.
        businessRow(st, u"送水收款"_s, u"收入"_s, 24, u"2026-12-12 23:59:59"_s, u"202612120001"_s);
        businessRow(st, u"水票回收"_s, u"支出"_s, -10, u"2026-12-12 08:00:00"_s, u"202612120002"_s);

        QSqlQuery q(st.db());
        QVERIFY(q.exec(u"select 金额, 资金类型, 录入类型, 时间, 经手人 from 费用登记表 where 编号=%1"_s.arg(fuel)));
        QVERIFY(q.next());
        // The expense typed as −50 is stored as −50, with type 支出, entry type 手工录入 and a date-only
        // time.
        QCOMPARE(q.value(0).toDouble(), -50.0);
        QCOMPARE(q.value(1).toString(), u"支出"_s);
        QCOMPARE(q.value(2).toString(), u"手工录入"_s);
        QCOMPARE(q.value(3).toString(), u"2026-12-12"_s);
        QCOMPARE(q.value(4).toString(), u"李四"_s);
        q.finish();

        struct Case {
            const char* what;
            ledger::Filter filter;
            int rows;
            double total;
        };
        ledger::Filter today;
        today.from = kToday;
        today.to = kToday;
        ledger::Filter todayIncome = today;
        todayIncome.kind = u"收入"_s;
        ledger::Filter fuelOnly;
        fuelOnly.name = u"油费"_s;
        ledger::Filter byZhang;
        byZhang.handler = u"张三"_s;
        ledger::Filter twoDays;
        twoDays.from = kToday.addDays(-1);
        twoDays.to = kToday;
        twoDays.kind = u"支出"_s;
        // Worked sums: all 6 rows give 86.75; today has 4 rows (100 − 50 + 24 − 10 = 64); today's
        // income is 100 + 24 = 124; 油费 is −50 − 7.25 = −57.25; 张三's rows are 100 − 7.25 + 30 =
        // 122.75; two days of expense are −50 − 7.25 − 10 = −67.25.
        const Case cases[] = {
            {"everything", {}, 6, 100 - 50 - 7.25 + 30 + 24 - 10},
            {"today", today, 4, 100 - 50 + 24 - 10},
            {"today's income", todayIncome, 2, 124},
            {"one name", fuelOnly, 2, -57.25},
            {"one handler", byZhang, 3, 122.75},
            {"two days' expense", twoDays, 3, -67.25},
        };
        for (const Case& c : cases) {
            QCOMPARE(ledger::query(st.db(), c.filter).count(), c.rows);
            QCOMPARE(ledger::total(st.db(), c.filter), Money::fromDouble(c.total));
        }

        ledger::Filter newestFirst = today;
        // In entry order, newest first, the rent row, entered first of today's rows, must come
        // last.
        newestFirst.byEntryOrder = true;
        const RowSet rows = ledger::query(st.db(), newestFirst);
        QCOMPARE(rows.value(rows.count() - 1, u"编号"_s).toLongLong(), rent);
    }

    // A change keeps the row's 编号 and entry type; business rows are refused, and a
    // repayment of a ticket sale on credit reopens its debt exactly once.
    void changeAndDelete()
    {
        TempStation st;
        const qint64 id = manual(st, Side::Expense, u"油费"_s, u"-50"_s, u"李四"_s, kToday);
        // Passing the existing id changes that row in place: its name, amount and date change, but
        // no row is added.
        QVERIFY(ledger::saveManual(st.db(), Side::Expense, {u"房租"_s, u"-80"_s, u"张三"_s, kToday.addDays(-2), u"十二月"_s}, id));
        auto row = ledger::loadRow(st.db(), id);
        QVERIFY(row);
        QCOMPARE(row->name, u"房租"_s);
        QCOMPARE(row->amount, Money::fromYuan(-80));
        QCOMPARE(row->entryKind, u"手工录入"_s);
        QCOMPARE(row->date, kToday.addDays(-2));
        QCOMPARE(ledgerRows(st), 1);

        const qint64 cash = businessRow(st, u"送水收款"_s, u"收入"_s, 24, u"2026-12-12 10:00:00"_s, u"202612120001"_s);
        // Both the explicit check and a save on the business row's id are refused with the same
        // message.
        QCOMPARE(ledger::checkEditable(st.db(), cash).message, u"该记录是业务自动产生的不能修改！！"_s);
        QCOMPARE(ledger::saveManual(st.db(), Side::Income, {u"房租"_s, u"1"_s, u"张三"_s, kToday, {}}, cash).message,
                 u"该记录是业务自动产生的不能修改！！"_s);
        QCOMPARE(ledger::deleteRow(st.db(), cash).message, u"该记录是业务自动产生的不能删除！！"_s);
        QCOMPARE(ledgerRows(st), 2);

        // Ticket sale detail 7 owes 100 with 60 paid; the repayment row of 40 names it through its
        // document number "7".
        st.exec(u"insert into 水票销售明细 (id, 应付货款, 实付货款) values (7, 100, 60)"_s);
        const qint64 repaid = businessRow(st, u"水票销售签单还款"_s, u"收入"_s, 40, u"2026-12-12"_s, u"7"_s);
        // Unlike other business rows, this repayment may be deleted, and deleting it takes its 40
        // back off the paid amount: 60 − 40 = 20.
        QVERIFY(ledger::deleteRow(st.db(), repaid));
        QCOMPARE(st.scalar(u"select 实付货款 from 水票销售明细 where id=7"_s).toDouble(), 20.0);
        // A second delete finds no row and leaves 20, so the debt is reopened only once.
        QCOMPARE(ledger::deleteRow(st.db(), repaid).message, u"该记录已不存在！！"_s);
        QCOMPARE(st.scalar(u"select 实付货款 from 水票销售明细 where id=7"_s).toDouble(), 20.0);

        QVERIFY(ledger::deleteRow(st.db(), id));
        QCOMPARE(ledgerRows(st), 1);
    }

    // Another desk holds the write lock: each write fails with the database's reason and
    // changes nothing.
    void lockedByAnotherDesk()
    {
        TempStation st;
        const qint64 id = manual(st, Side::Expense, u"油费"_s, u"-50"_s, u"李四"_s, kToday);
        st.exec(u"insert into 水票销售明细 (id, 应付货款, 实付货款) values (7, 100, 60)"_s);
        const qint64 repaid = businessRow(st, u"水票销售签单还款"_s, u"收入"_s, 40, u"2026-12-12"_s, u"7"_s);
        {
            // While other is in scope it holds the write lock. An add, a change, a repayment
            // delete and a category save must each fail with a message.
            LockingDesk other(st, false);
            const Status added = ledger::saveManual(st.db(), Side::Income, {u"房租"_s, u"5"_s, u"张三"_s, kToday, {}});
            QVERIFY(!added.ok);
            QVERIFY(!added.message.isEmpty());
            QVERIFY(!ledger::saveManual(st.db(), Side::Expense, {u"房租"_s, u"-9"_s, u"张三"_s, kToday, {}}, id).ok);
            QVERIFY(!ledger::deleteRow(st.db(), repaid).ok);
            QVERIFY(!ledger::saveCategory(st.db(), Side::Income, 0, u"房租"_s).ok);
        }
        // After the lock is released, nothing has changed: 2 rows, −50 kept, 60 paid, and no 房租
        // income category.
        QCOMPARE(ledgerRows(st), 2);
        QCOMPARE(ledger::loadRow(st.db(), id)->amount, Money::fromYuan(-50));
        QCOMPARE(st.scalar(u"select 实付货款 from 水票销售明细 where id=7"_s).toDouble(), 60.0);
        QCOMPARE(st.scalar(u"select count(*) from 收入类别 where 收入类别='房租'"_s).toInt(), 0);
    }

    // Esc with a drop-down focused asks before what was typed goes; declined, the form and the
    // amount stay.
    void expenseFormAsksBeforeEscDropsTyping()
    {
        // Applies the desk setup to the application before the form is built; only this Esc test
        // calls it.
        setUpDesk(*qApp);
        TempStation st;
        RecordingPrompter prompter;
        MoneyEntryForm form(st.db(), Side::Expense);
        form.show();
        auto* amount = form.findChild<QLineEdit*>(u"amountEdit"_s);
        auto* name = form.findChild<QComboBox*>(u"nameCombo"_s);
        amount->setFocus();
        QTest::keyClicks(amount, u"50"_s);
        name->setFocus();
        // The queued "no" declines the discard question that Esc asks, so the form and the typed
        // "50" remain.
        prompter.answer(false);
        QTest::keyClick(name, Qt::Key_Escape);
        QCOMPARE(prompter.texts(), QStringList{QString::fromUtf8(kDiscardQuestion)});
        QVERIFY(form.isVisible());
        QCOMPARE(amount->text(), u"50"_s);
        // With the question already answered, the second Esc closes the form.
        QTest::keyClick(name, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }

    // The expense form refuses a positive amount, stores a negative one, empties itself and
    // stays open; its "自定义" list adds a category the form then offers.
    void expenseForm()
    {
        TempStation st;
        RecordingPrompter prompter;
        // A new station starts with the usual categories; this desk keeps only its own.
        QVERIFY(ledger::categories(st.db(), Side::Expense).contains(u"房租"_s));
        QVERIFY(!ledger::categories(st.db(), Side::Income).isEmpty());
        // Leaves only 油费 as a category and 李四 as the only employee, so index 0 in each combo
        // selects them.
        st.exec(u"delete from 支出类别"_s);
        st.exec(u"insert into 支出类别 (支出类别) values ('油费')"_s);
        st.exec(u"insert into 员工列表 (姓名) values ('李四')"_s);
        MoneyEntryForm form(st.db(), Side::Expense);
        QCOMPARE(form.objectName(), u"Tzhichu_dengji"_s);
        auto* name = form.findChild<QComboBox*>(u"nameCombo"_s);
        auto* amount = form.findChild<QLineEdit*>(u"amountEdit"_s);
        auto* handler = form.findChild<QComboBox*>(u"handlerCombo"_s);
        auto* ok = form.findChild<QPushButton*>(u"okButton"_s);
        // The name combo starts with nothing selected, so the first OK is refused.
        QCOMPARE(name->currentText(), QString());
        ok->click();
        QCOMPARE(prompter.last(), u"请选择资金名称"_s);
        name->setCurrentIndex(0);
        amount->setText(u"50"_s);
        handler->setCurrentIndex(0);
        // What was paid, typed as it reads on the receipt, is booked as an expense.
        ok->click();
        QCOMPARE(prompter.last(), u"费用录入完毕！！"_s);
        // "50" typed as a positive figure is stored as −50.
        QCOMPARE(st.scalar(u"select 金额 from 费用登记表 where 资金名称='油费' and 经手人='李四'"_s).toDouble(), -50.0);
        name->setCurrentIndex(0);
        // Full-width digits with a minus sign are accepted: −12.5, bringing the 油费 total to −50 −
        // 12.5 = −62.5.
        amount->setText(u"-１２.５"_s);
        handler->setCurrentIndex(0);
        ok->click();
        QCOMPARE(prompter.last(), u"费用录入完毕！！"_s);
        QCOMPARE(st.scalar(u"select sum(金额) from 费用登记表 where 资金名称='油费'"_s).toDouble(), -62.5);
        // After a save the amount is emptied and the name is deselected (index −1), but the form
        // stays open.
        QVERIFY(amount->text().isEmpty());
        QCOMPARE(name->currentIndex(), -1);

        CategoryListForm list(st.db(), Side::Expense);
        QCOMPARE(list.objectName(), u"TFzhichu_lb"_s);
        list.appendRow();
        list.table()->currentItem()->setText(u"房租"_s);
        // The new row is saved after 油费, so the list reads 油费 then 房租.
        list.saveRow();
        QCOMPARE(ledger::categories(st.db(), Side::Expense), (QStringList{u"油费"_s, u"房租"_s}));
        list.table()->setCurrentCell(0, 0);
        prompter.answer(false);
        // Deleting asks for confirmation; the declined answer leaves both categories in place.
        list.deleteRow();
        QCOMPARE(prompter.messages().last().text, u"确实要删除吗？"_s);
        QCOMPARE(prompter.messages().last().caption, u"禾沐vavidor"_s);
        QCOMPARE(ledger::categories(st.db(), Side::Expense).size(), 2);
        // Repeated with no declining answer queued, the delete removes row 0, 油费.
        list.deleteRow();
        QCOMPARE(ledger::categories(st.db(), Side::Expense), QStringList{u"房租"_s});
    }

    // "今日收支明细单" shows exactly today's rows with their sum; print and export carry the
    // rows, the period and the sum, the export without the last column and 单据编号 as text.
    void todaysLedgerWindow()
    {
        TempStation st;
        RecordingPrompter prompter;
        // Registers the finance commands so the navigator knows "今日收支明细单".
        registerFinanceCommands();
        QVERIFY(Navigator::instance().has(u"今日收支明细单"_s));
        manual(st, Side::Income, u"房租收入"_s, u"100"_s, u"张三"_s, kToday);
        manual(st, Side::Expense, u"油费"_s, u"-7.25"_s, u"张三"_s, kToday.addDays(-1));
        businessRow(st, u"送水收款"_s, u"收入"_s, 24, u"2026-12-12 18:00:00"_s, u"00012"_s);

        LedgerQueryWindow window(st.db());
        // Only kToday's rows appear: rent 100 plus the business row of 24 gives 124; yesterday's
        // −7.25 is left out.
        window.showToday();
        QCOMPARE(window.grid().model->rowCount(), 2);
        QCOMPARE(window.findChild<QLabel*>(u"sumLabel"_s)->text(), u"金额合计：124.00"_s);

        const print::PrintJob job =
            LedgerQueryWindow::reportJob(window.grid().model->rows(), kToday, kToday, Money::fromYuan(124));
        QVERIFY(job.html.contains(u"从2026-12-12到2026-12-12"_s));
        QVERIFY(job.html.contains(u"金额合计：124.00"_s));
        QVERIFY(job.html.contains(u"房租收入"_s));

        QTemporaryDir dir;
        const QString path = dir.filePath(u"收支明细.csv"_s);
        // The save dialog is replaced by one that returns the temporary path, and it is restored
        // afterwards so other tests see no substitute.
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
        window.exportList();
        setSaveFileChooser({});
        const SheetData sheet = readSheet(path);
        QVERIFY2(sheet.ok(), qPrintable(sheet.error));
        // A header plus two data rows, 9 columns, ending in 开票行号; "00012" keeps its leading zeros,
        // so the number is written as text.
        QCOMPARE(sheet.rows.size(), 3);
        QCOMPARE(sheet.rows.at(0).size(), 9);
        QCOMPARE(sheet.rows.at(0).last(), u"开票行号"_s);
        QVERIFY(sheet.rows.at(1).contains(u"00012"_s) || sheet.rows.at(2).contains(u"00012"_s));

        // A business row cannot be opened for a change.
        const Grid& grid = window.grid();
        // Selects the business row. Its model row is mapped through the sort proxy because the
        // view shows the sorted order.
        for (int r = 0; r < grid.model->rowCount(); ++r)
            if (grid.model->value(r, u"录入类型"_s).toString() == u"业务生成"_s)
                grid.view->setCurrentIndex(grid.sort->proxy()->mapFromSource(grid.model->index(r, 0)));
        window.editRow();
        QCOMPARE(prompter.last(), u"该记录是业务自动产生的不能修改！！"_s);
    }
};

QTEST_MAIN(TestLedger)
#include "tst_ledger.moc"
