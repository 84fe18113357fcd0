/*
 * Tests monthly stock settlement: compute builds, for each product, the opening, received, issued,
 * sold and closing figures of a month; save writes them to 月结明细表; the settlement and query forms
 * drive both. The fixture methods set the station clock to a day before recording a receipt, issue
 * or cash order, so each movement is dated on that day. init builds a freshly seeded station for
 * every test, empties 库存总表 so stock starts at zero, and adds a second warehouse, 二号库.
 */
#include "finance/monthly.h"
#include "finance/monthlyforms.h"
#include "orders/orderfixture.h"
#include "stock/stockinout.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// Looks up a named child widget and aborts the run if it is missing, so tests never dereference
// null.
template <class W>
W* child(QObject* parent, const QString& name)
{
    W* w = parent->findChild<W*>(name);
    if (!w)
        qFatal("no child %s", qPrintable(name));
    return w;
}
void click(QWidget* form, const QString& name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

// One product's month as text: opening, received, issued, sold, closing.
QString figures(const monthly::Month& m, const QString& product)
{
    for (const monthly::Row& r : m.rows)
        if (r.product == product)
            return QStringList{r.opening.toString(), r.received.toString(), r.issued.toString(), r.sold.toString(),
                               r.closing.toString()}
                .join(u' ');
    return {};
}

}  // namespace

class TestMonthly : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStation> st_;

    // Sets the clock to 09:00 on that day.
    void at(const QDate& day) { st_->clock().set(QDateTime(day, QTime(9, 0))); }

    void receive(const QDate& day, const QString& warehouse, const QString& product, const QString& quantity)
    {
        at(day);
        stockinout::Receipt r;
        r.supplierNumber = u"GH"_s;
        r.date = day;
        r.warehouse = warehouse;
        r.lines << stockinout::ReceiptLine{0, product, {}, u"6"_s, quantity, u"0"_s, {}, {}};
        r.operatorName = u"管理员"_s;
        QVERIFY(stockinout::saveReceipt(st_->db(), r));
    }
    void issue(const QDate& day, const QString& product, const QString& quantity)
    {
        at(day);
        stockinout::Issue is;
        is.supplierNumber = u"CK"_s;
        is.date = day;
        is.warehouse = u"主库房"_s;
        is.lines << stockinout::IssueLine{0, product, u"6"_s, quantity, u"0"_s};
        QVERIFY(stockinout::saveIssue(st_->db(), is));
    }
    // A cash order of 纯净水 taken on day through order entry, which lowers the stock.
    void order(const QDate& day, const QString& quantity)
    {
        at(day);
        orders::OrderEntry e(st_->db());
        test::loadWang(e);
        e.setPaymentKind(u"现金"_s);
        e.addProduct(test::kPure, QString());
        // Sets the quantity on the entry's first line, the 纯净水 just added.
        QVERIFY(e.setQuantity(e.lines().first().row, quantity).ok);
        const auto saved = e.save(test::inputFor());
        QVERIFY2(saved.status.ok, qPrintable(saved.status.message));
    }
    int savedRows(int year, int month)
    {
        // Counts the saved rows of one month, binding year and month as named parameters.
        return sqlScalar(st_->db(), u"select count(*) from 月结明细表 where 结算年份=:y and 结算月份=:m"_s,
                         {{u"y"_s, year}, {u"m"_s, month}})
            .toInt();
    }

private slots:
    void init()
    {
        st_ = std::make_unique<TempStation>();
        test::seedStation(*st_);
        // With 库存总表 emptied, every product opens its first month at zero.
        st_->exec(u"delete from 库存总表"_s);
        st_->exec(u"insert into 库房名称 (库房名称) values ('二号库')"_s);
    }
    void cleanup() { st_.reset(); }

    // Goods received, issued and sold by orders over two months, in two warehouses: each month
    // balances to the unit, the second opens with the first's closing, and a sale on the first
    // day of the next month belongs to that month.
    void stockMovesReconcile()
    {
        receive(QDate(2026, 11, 5), u"主库房"_s, u"纯净水"_s, u"50"_s);
        receive(QDate(2026, 11, 5), u"主库房"_s, u"矿泉水"_s, u"20"_s);
        order(QDate(2026, 11, 10), u"3"_s);
        issue(QDate(2026, 11, 20), u"纯净水"_s, u"5"_s);
        order(QDate(2026, 11, 30), u"1"_s);
        at(QDate(2026, 11, 30));
        const monthly::Month nov = monthly::compute(st_->db(), 2026, 11);
        // 纯净水 in November: opening 0, received 50, issued 5, sold 3 + 1 = 4 (including the 30
        // November order), closing 50 − 5 − 4 = 41.
        QCOMPARE(figures(nov, u"纯净水"_s), u"0 50 5 4 41"_s);
        QCOMPARE(figures(nov, u"矿泉水"_s), u"0 20 0 0 20"_s);
        // A product with no movement still gets a row of zeros.
        QCOMPARE(figures(nov, u"空桶"_s), u"0 0 0 0 0"_s);
        for (const monthly::Row& r : nov.rows)
            QVERIFY2(r.difference().isZero(), qPrintable(r.product));
        QVERIFY(monthly::save(st_->db(), nov));

        order(QDate(2026, 12, 1), u"2"_s);
        receive(QDate(2026, 12, 3), u"二号库"_s, u"纯净水"_s, u"10"_s);
        at(QDate(2026, 12, 31));
        const monthly::Month dec = monthly::compute(st_->db(), 2026, 12);
        // December opens at November's closing of 41, counts the 10 received into 二号库 and the 2
        // sold on 1 December: 41 + 10 − 2 = 49.
        QCOMPARE(figures(dec, u"纯净水"_s), u"41 10 0 2 49"_s);
        QVERIFY(dec.rows.first().difference().isZero());
        // Recomputing November after the 1 December sale still reports 4 sold, so that sale
        // belongs to December only.
        QCOMPARE(figures(monthly::compute(st_->db(), 2026, 11), u"纯净水"_s).section(u' ', 3, 3), u"4"_s);
        QVERIFY(monthly::save(st_->db(), dec));

        // January opens from December of the year before.
        QCOMPARE(monthly::previousMonth(2027, 1), std::make_pair(2026, 12));
        // January 2027 opens with December's closing of 49 and has no movements.
        QCOMPARE(figures(monthly::compute(st_->db(), 2027, 1), u"纯净水"_s), u"49 0 0 0 49"_s);
    }

    // Saving a month again replaces it: never two rows for one product and month.
    void savingTwiceReplaces()
    {
        receive(QDate(2026, 11, 5), u"主库房"_s, u"纯净水"_s, u"50"_s);
        QVERIFY(monthly::save(st_->db(), monthly::compute(st_->db(), 2026, 11)));
        receive(QDate(2026, 11, 6), u"主库房"_s, u"纯净水"_s, u"7"_s);
        QVERIFY(monthly::save(st_->db(), monthly::compute(st_->db(), 2026, 11)));
        // Three rows remain, one per seeded product, and 纯净水's received amount is the new 50 + 7 =
        // 57.
        QCOMPARE(savedRows(2026, 11), 3);
        QCOMPARE(sqlScalar(st_->db(), u"select 本月入库 from 月结明细表 where 产品名称='纯净水'"_s).toDouble(), 57.0);
        // A month without rows is refused with the message the form also shows.
        QCOMPARE(monthly::save(st_->db(), monthly::Month{2026, 11, {}}).message, u"请先结算计算"_s);
    }

    // Another desk holds the write lock: the save fails whole and the saved month stays.
    void lockedSaveKeepsSavedMonth()
    {
        receive(QDate(2026, 11, 5), u"主库房"_s, u"纯净水"_s, u"50"_s);
        const monthly::Month nov = monthly::compute(st_->db(), 2026, 11);
        QVERIFY(monthly::save(st_->db(), nov));
        QSqlDatabase other = st_->openSecondConnection();
        test::TempStation::setLockWait(st_->db(), 50);
        // The second connection takes the write lock and deletes the saved rows without
        // committing, while the main connection's lock wait is set to 50.
        test::TempStation::holdWriteLock(other);
        sqlRun(other, u"delete from 月结明细表"_s);  // the other desk's uncommitted work
        const Status s = monthly::save(st_->db(), nov);
        sqlRun(other, u"ROLLBACK"_s);
        QVERIFY(!s.ok);
        // The save fails with the lock reason; after the other desk rolls back, November's 3 rows
        // are still there.
        QVERIFY2(s.message.contains(test::TempStation::lockedWord()), qPrintable(s.message));
        QCOMPARE(savedRows(2026, 11), 3);
    }

    // The form: nothing computed, a saved month asked about before computing and before
    // saving, and "月结" saving the month that was computed even after the spinner moved.
    void settlementForm()
    {
        RecordingPrompter prompter;
        receive(QDate(2026, 11, 5), u"主库房"_s, u"纯净水"_s, u"50"_s);
        at(QDate(2026, 11, 30));
        MonthlySettlementForm form(st_->db());
        // The spinners start at the clock's year and month.
        QCOMPARE(child<QSpinBox>(&form, u"yearSpin"_s)->value(), 2026);
        QCOMPARE(child<QSpinBox>(&form, u"monthSpin"_s)->value(), 11);
        click(&form, u"settleButton"_s);
        QCOMPARE(prompter.last(), u"请先结算计算"_s);
        click(&form, u"computeButton"_s);
        auto* grid = child<QTableView>(&form, u"grid"_s);
        QCOMPARE(grid->model()->rowCount(), 3);
        // Column 2 holds the received amount, 50.
        QCOMPARE(grid->model()->index(0, 2).data().toString(), u"50"_s);
        // Moving the spinner to October after computing does not change what is saved: settle
        // writes November and nothing for October.
        child<QSpinBox>(&form, u"monthSpin"_s)->setValue(10);
        click(&form, u"settleButton"_s);
        QCOMPARE(prompter.last(), u"月结保存完毕"_s);
        QCOMPARE(savedRows(2026, 11), 3);
        QCOMPARE(savedRows(2026, 10), 0);

        child<QSpinBox>(&form, u"monthSpin"_s)->setValue(11);
        prompter.clear();
        prompter.answer(false);
        // A month that is already saved brings up the re-settle question before computing;
        // declining it asks nothing more.
        click(&form, u"computeButton"_s);
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.messages().first().text, u"所选月份已经结算完毕，确实要重新计算吗？"_s);
        QCOMPARE(prompter.messages().first().caption, u"禾沐vavidor"_s);
        prompter.answer(false);
        // Settling a saved month asks the same question again, giving two prompts in all.
        click(&form, u"settleButton"_s);
        QCOMPARE(prompter.messages().size(), 2);
        QCOMPARE(prompter.last(), u"所选月份已经结算完毕，确实要重新计算吗？"_s);

        MonthlyQueryForm query(st_->db());
        click(&query, u"queryButton"_s);
        auto* rows = child<QTableView>(&query, u"grid"_s);
        QCOMPARE(rows->model()->rowCount(), 3);
        // The query grid shows 6 columns, and column 5 holds the received amount of 50.
        QCOMPARE(rows->model()->columnCount(), 6);
        QCOMPARE(rows->model()->index(0, 5).data().toString(), u"50"_s);
    }
};

QTEST_MAIN(TestMonthly)
#include "tst_monthly.moc"
