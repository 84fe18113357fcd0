/*
 * Drives the bucket windows the way a desk would, on a throwaway station database. It then checks
 * that the windows, the order form's facts, the customer's figures, the board's day figures and
 * the raw tables all give the same numbers. Each test builds its own TempStation, sets rights
 * through Session and lets a RecordingPrompter take the dialog questions; the checks then read
 * back the texts it recorded. Widgets are reached by object name through child(). shoot() checks
 * the size of each window passed to it and, when WD_SHOTS names a folder, saves a picture there.
 */
#include "containers/bucketforms.h"
#include "containers/containerscommands.h"
#include "customers/customerservice.h"
#include "data/session.h"
#include "orders/orderentry.h"
#include "shell/boardservice.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

void allRights()
{
    Session& s = Session::current();
    s.operatorName = u"管理员"_s;
    // Nine rights strings of forty '1' characters each, so every right these tests reach is
    // granted.
    s.rights = QStringList(9, QString(40, u'1'));
}

// Adds one bucket-water product that uses the white bucket and one office customer. It returns the
// largest customer id, which in a fresh station is the row just inserted.
qint64 newOfficeCustomer(TempStation& st)
{
    st.exec(u"insert into 产品列表 (产品名称,产品类型,空桶名称,进货价,单价) values ('纯净水','桶装水','白桶',5,12)"_s);
    st.exec(u"insert into 客户资料 (客户类型,客户地区,联系电话,客户姓名,客户单位,联系地址,手工编码) "
            "values ('办公','城东','13900000001','王经理','星光公司','东街1号','A01')"_s);
    return st.scalar(u"select max(id) from 客户资料"_s).toLongLong();
}

template <class T>
T* child(QWidget* w, const QString& name)
{
    // findChild searches recursively. A missing name stops the whole run through qFatal instead of
    // handing a null pointer to the caller.
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("no child %s", qPrintable(name));
    return c;
}

void click(QWidget* w, const QString& name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }

void shoot(QWidget* w, const QString& name)
{
    // Windows keep to a 1024x768 desk; a picture of each is kept when asked for.
    QVERIFY2(w->width() <= 1024 && w->height() <= 740, qPrintable(w->objectName()));
    // Runs only when WD_SHOTS is set. The window is shown and given 50 ms to paint before grab(),
    // and the picture is saved as <WD_SHOTS>/<name>.png.
    if (!qEnvironmentVariableIsEmpty("WD_SHOTS")) {
        w->show();
        QTest::qWait(50);
        w->grab().save(qEnvironmentVariable("WD_SHOTS") + u"/"_s + name + u".png"_s);
    }
}

}  // namespace

class TestBucketForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerContainerCommands(); }

    // A new office customer rents 5 buckets with a deposit, later returns 2 and borrows 1:
    // every window that shows the customer's buckets and the day's figures agrees.
    void rentReturnBorrowShowsTheSameEverywhere()
    {
        TempStation st;
        allRights();
        RecordingPrompter prompter;
        QSqlDatabase db = st.db();
        const qint64 id = newOfficeCustomer(st);

        {
            // Opening the form with a customer id fills in that customer's fields, here the
            // contact name.
            containers::BucketHandOutForm form(db, id);
            QCOMPARE(child<QLineEdit>(&form, u"nameEdit"_s)->text(), u"王经理"_s);
            child<QComboBox>(&form, u"kindCombo"_s)->setCurrentText(u"白桶"_s);
            child<QLineEdit>(&form, u"countEdit"_s)->setText(u"5"_s);
            child<QLineEdit>(&form, u"depositEdit"_s)->setText(u"150"_s);
            // The false reply declines the follow-up question, so the form closes Accepted after a
            // single hand-out.
            prompter.answer(false);  // no further hand-out
            click(&form, u"okButton"_s);
            QCOMPARE(prompter.last(), u"押金收取完毕，是否继续租桶？"_s);
            QCOMPARE(form.result(), int(QDialog::Accepted));
            shoot(&form, u"handout"_s);
        }
        {
            containers::BucketTakeBackForm form(db, id);
            QCOMPARE(child<QLineEdit>(&form, u"outstandingEdit"_s)->text(), u"5"_s);
            child<QLineEdit>(&form, u"returnedEdit"_s)->setText(u"60"_s);
            // The remaining deposit is derived from the returned amount: 150 taken minus 60
            // returned leaves 90.
            QCOMPARE(child<QLineEdit>(&form, u"leftEdit"_s)->text(), u"90"_s);
            child<QLineEdit>(&form, u"countEdit"_s)->setText(u"2"_s);
            child<QLineEdit>(&form, u"rentEdit"_s)->setText(u"10"_s);
            click(&form, u"okButton"_s);
            // The last two recorded prompts are the confirmation asked before taking back and the
            // notice given once the deposit is returned.
            QCOMPARE(prompter.texts().mid(prompter.texts().size() - 2),
                     (QStringList{u"确实要进行回收桶操作吗？"_s, u"返还押金完毕！！"_s}));
            shoot(&form, u"takeback"_s);
        }
        {
            containers::BucketHandOutForm form(db, id);
            child<QComboBox>(&form, u"kindCombo"_s)->setCurrentText(u"白桶"_s);
            child<QLineEdit>(&form, u"countEdit"_s)->setText(u"1"_s);
            // A zero deposit makes this hand-out a loan. That is why the checks below see 1 owed
            // and 1 lent bucket while the deposit stays 90.
            child<QLineEdit>(&form, u"depositEdit"_s)->setText(u"0"_s);
            prompter.answer(false);
            click(&form, u"okButton"_s);
        }

        // The order form's facts.
        orders::OrderEntry entry(db);
        const auto facts = entry.load(*entry.customerById(id));
        // Only the loan counts as owed; the 3 buckets still rented do not.
        QCOMPARE(facts.owedBuckets, 1);
        QCOMPARE(facts.deposits, Money::fromYuan(90));
        // The customer's own figures.
        const customers::Figures f = customers::figures(db, id);
        // 5 handed out less 2 taken back leaves 3 rented.
        QCOMPARE(f.rentedBuckets, u"3"_s);
        QCOMPARE(f.deposit, u"90"_s);
        QCOMPARE(f.lentBuckets, u"1"_s);
        // The board's figures of the day.
        shell::TodayFigures today;
        shell::BoardService(db).computeFigures(st.clock().today(), today);
        // The day figures count buckets, 5 rented, 2 taken back and 1 lent, even though they are
        // held as Money values.
        QCOMPARE(today.value(shell::Figure::Rented), Money::fromYuan(5));
        QCOMPARE(today.value(shell::Figure::RentalReturns), Money::fromYuan(2));
        QCOMPARE(today.value(shell::Figure::Lent), Money::fromYuan(1));
        // The bucket queries.
        {
            containers::BucketLedgerForm rentals(db, containers::rentalLedger());
            rentals.search();
            // search() sums the deposit still held, 90. showToday() below sums what was taken
            // during the day, 150.
            QCOMPARE(child<QLabel>(&rentals, u"sumLabel"_s)->text(), u"桶数合计：5    收取押金合计：90"_s);
            shoot(&rentals, u"rentalledger"_s);
            // The board's "..." beside 今日租桶 lists the day's rentals: the figure's own count.
            rentals.showToday();
            QCOMPARE(child<QLabel>(&rentals, u"sumLabel"_s)->text(), u"桶数合计：5    收取押金合计：150"_s);
            containers::BucketLedgerForm returns(db, containers::loanReturnsLedger());
            returns.showToday();
            // No loan was returned, so the day's loan returns are 0.
            QCOMPARE(child<QLabel>(&returns, u"sumLabel"_s)->text(), u"桶数合计：0"_s);
            containers::BucketLedgerForm backs(db, containers::takeBackLedger());
            backs.search();
            QCOMPARE(child<QLabel>(&backs, u"sumLabel"_s)->text(), u"桶数合计：2    收取租金合计：10    返还押金合计：60"_s);
            shoot(&backs, u"takebackledger"_s);
            containers::LoanReturnForm loans(db, false, id);
            // With false as the second argument the return panel stays hidden, and the form only
            // lists the customer's loans.
            QCOMPARE(child<QLabel>(&loans, u"sumLabel"_s)->text(), u"首次借桶合计：1    未还数量合计：1"_s);
            QVERIFY(!child<QWidget>(&loans, u"returnPanel"_s)->isVisibleTo(&loans));
            shoot(&loans, u"loans"_s);
        }
        // The money: deposit 150, back 60, rent 10.
        QCOMPARE(Money::fromDb(st.scalar(u"select sum(金额) from 费用登记表"_s)), Money::fromYuan(100));
        // Stock moves with each event: −5 rented, +2 taken back and −1 lent give −4.
        QCOMPARE(st.scalar(u"select sum(数量) from 空桶库存表"_s).toInt(), -4);
    }

    void lentBucketsComeBackThroughTheReturnPanel()
    {
        TempStation st;
        allRights();
        RecordingPrompter prompter;
        QSqlDatabase db = st.db();
        const qint64 id = newOfficeCustomer(st);
        // A zero deposit makes this a loan of 3 buckets rather than a rental.
        QVERIFY(containers::handOut(db, {id, u"白桶"_s, u"总库"_s, u"3"_s, u"0"_s}, u"管理员"_s));
        {
            containers::LoanReturnForm none(db, true, id + 1);  // a customer without loans
            none.show();
            QVERIFY(QTest::qWaitForWindowExposed(&none));
            // With no grid row chosen, the button only prompts for a row to be picked and writes
            // nothing.
            click(&none, u"returnButton"_s);
            QCOMPARE(prompter.last(), u"请在上方表格点选一条借桶记录"_s);
        }
        containers::LoanReturnForm form(db, true, id);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The panel follows the grid's current row, chosen here from the keyboard.
        auto* view = child<QTableView>(&form, u"grid"_s);
        view->setFocus();
        // Row 0 is the only loan, and the panel's outstanding field follows it and shows 3.
        view->setCurrentIndex(view->model()->index(0, 1));
        QCOMPARE(child<QLineEdit>(&form, u"outstandingEdit"_s)->text(), u"3"_s);
        child<QLineEdit>(&form, u"countEdit"_s)->setText(u"4"_s);
        click(&form, u"returnButton"_s);
        // 4 is more than the 3 lent, so the return is refused with a prompt.
        QCOMPARE(prompter.last(), u"本次还桶数量大于借桶数量！！"_s);
        child<QLineEdit>(&form, u"countEdit"_s)->setText(u"2"_s);
        click(&form, u"returnButton"_s);
        QCOMPARE(prompter.last(), u"确实要进行归还操作吗？"_s);
        // Returning 2 of the 3 leaves 1 outstanding, while the first-lent total stays 3.
        QCOMPARE(child<QLabel>(&form, u"sumLabel"_s)->text(), u"首次借桶合计：3    未还数量合计：1"_s);
        shoot(&form, u"loanreturn"_s);
    }

    // From the keyboard: the phone, Enter, the count, Enter, the deposit, Enter, Enter.
    void handOutFromTheKeyboard()
    {
        TempStation st;
        allRights();
        RecordingPrompter prompter;
        const qint64 id = newOfficeCustomer(st);
        // Customer id 0 opens the form empty, and the customer is then found by phone.
        containers::BucketHandOutForm form(st.db(), 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClicks(child<QLineEdit>(&form, u"phoneSearch"_s), u"13900000001"_s);
        QTest::keyClick(child<QLineEdit>(&form, u"phoneSearch"_s), Qt::Key_Return);
        QCOMPARE(child<QLineEdit>(&form, u"customerIdEdit"_s)->text(), QString::number(id));
        // Enter in the search field only searches: it must not also press 确定.
        QCOMPARE(prompter.texts(), QStringList{});
        // The keystrokes go to whichever widget holds focus, so the test relies on each Enter
        // moving focus on: first to the count, then the deposit, and the last Enter confirms.
        QTest::keyClicks(QApplication::focusWidget(), u"5"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), u"150"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        prompter.answer(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(prompter.last(), u"押金收取完毕，是否继续租桶？"_s);
        // rowText joins the two sums with '/': 5 buckets out and 150 of deposit.
        QCOMPARE(st.rowText(u"select sum(未还数量),sum(收取押金) from 出租桶"_s), u"5/150"_s);
    }

    void everyEntryAnswersToItsRight_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("rental") << captions::kBucketRental;
        QTest::newRow("take back (board)") << captions::kBucketTakeBack;
        QTest::newRow("loan return (customer list)") << captions::kLoanReturn;
        QTest::newRow("loan query (order form)") << captions::kLoanRecords;
        QTest::newRow("conversion") << captions::kLoanToRental;
        QTest::newRow("sale") << captions::kBucketSale;
        QTest::newRow("stock") << captions::kBucketStock;
    }
    void everyEntryAnswersToItsRight()
    {
        QFETCH(QString, caption);
        TempStation st;
        RecordingPrompter prompter;
        Session::current().rights = QStringList(9, QString(40, u'1'));
        // Only the third rights string is cleared, yet every caption in the data rows must be
        // refused with exactly one prompt.
        Session::current().rights[2] = QString(40, u'0');
        NavContext ctx;
        ctx.customerId = u"1"_s;
        // open() reports true even though access is refused. The refusal shows only as the prompt
        // and as no visible top-level window.
        QVERIFY(Navigator::instance().open(caption, nullptr, ctx));
        QCOMPARE(prompter.texts(), QStringList{u"您没有使用该功能的权限！！"_s});
        QVERIFY(QApplication::topLevelWidgets().isEmpty()
                || std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                                [](QWidget* w) { return w->isVisible(); }));
    }

    // Constructs the remaining windows without any data entry, only so shoot() can check their
    // size and take pictures.
    void otherWindowsFitTheDesk()
    {
        TempStation st;
        allRights();
        QSqlDatabase db = st.db();
        newOfficeCustomer(st);
        containers::BucketSaleForm sale(db, false);
        shoot(&sale, u"sale"_s);
        containers::BucketSaleForm swap(db, true);
        shoot(&swap, u"exchange"_s);
        containers::BucketStockMoveForm issue(db, true);
        shoot(&issue, u"issue"_s);
        containers::LoanConversionForm conversion(db, 0);
        shoot(&conversion, u"conversion"_s);
        containers::BucketLedgerForm stock(db, containers::bucketStockList());
        shoot(&stock, u"stock"_s);
        containers::BucketLedgerForm returns(db, containers::loanReturnsLedger());
        shoot(&returns, u"returns"_s);
    }
};

QTEST_MAIN(TestBucketForms)
#include "tst_bucketforms.moc"
