/*
 * Tests HeaderSortCycle attached to a QTableView and a source model. Title clicks are simulated
 * with clickTitle, and the rows are read back through the model the view shows. One column runs
 * through none, ascending, descending and back to none, checking the row order and the header's
 * sort indicator at each step. The case then checks that a different column starts ascending and
 * that a column whose title holds ";" leaves the sort alone.
 */
#include "ui/headersort.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

using wd::HeaderSortCycle;

namespace {
// Reads DisplayRole text, so the quantity 10 compares as "10".
QStringList column(const QAbstractItemModel* m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}
}  // namespace

class TestHeaderSort : public QObject {
    Q_OBJECT
private slots:
    void titleClicksCycleNoneAscendingDescendingNone()
    {
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({u"客户姓名"_s, u"数量"_s, u"a;b"_s});
        const QList<QPair<QString, int>> rows{{u"乙"_s, 10}, {u"甲"_s, 2}, {u"丙"_s, 33}};
        for (const auto& [name, n] : rows) {
            auto* qty = new QStandardItem;
            // The quantity is stored as an int. Sorted as text it would be "10","2","33"; sorted
            // as numbers it is "2","10","33".
            qty->setData(n, Qt::EditRole);
            model.appendRow({new QStandardItem(name), qty, new QStandardItem(u"x"_s)});
        }
        QTableView view;
        HeaderSortCycle sort(&view, &model);
        // Fetched once after the cycle is attached; every check reads through it.
        const QAbstractItemModel* shown = view.model();

        QCOMPARE(column(shown, 1), (QStringList{"10", "2", "33"}));
        sort.clickTitle(1);  // numbers sort as numbers, not as text
        QCOMPARE(column(shown, 1), (QStringList{"2", "10", "33"}));
        QVERIFY(view.horizontalHeader()->isSortIndicatorShown());
        sort.clickTitle(1);
        QCOMPARE(column(shown, 1), (QStringList{"33", "10", "2"}));
        QCOMPARE(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        sort.clickTitle(1);
        QCOMPARE(column(shown, 1), (QStringList{"10", "2", "33"}));
        QVERIFY(!sort.sorted());
        QVERIFY(!view.horizontalHeader()->isSortIndicatorShown());

        // another column starts over ascending
        sort.clickTitle(1);
        // The click on column 1 first leaves the "none" state, so the switch to column 0 starts
        // from an already sorted column.
        sort.clickTitle(0);
        QCOMPARE(sort.sortColumn(), 0);
        QCOMPARE(sort.sortOrder(), Qt::AscendingOrder);

        // a column whose field name holds ";" is not sorted
        sort.clickTitle(2);
        // After the click on column 2 the sort column stays 0.
        QCOMPARE(sort.sortColumn(), 0);
    }
};

QTEST_MAIN(TestHeaderSort)
#include "tst_headersort.moc"
