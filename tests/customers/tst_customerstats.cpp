/*
 * Tests the customer purchase statistics against four seeded orders. Each test gets a fresh
 * TempStation. The data-driven purchases test runs customerPurchases once for each PurchaseFilter
 * row and compares the formatted rows. The window test drives CustomerPurchaseQueryWindow through
 * its named controls: search, header sorting, the printed report, a refused search and the
 * spreadsheet export. init runs before every test and clears the save-file chooser, so a test that
 * exports must install its own chooser first.
 */
#include "customers/customercommands.h"
#include "customers/customerstats.h"
#include "customers/customerstatsform.h"
#include "data/session.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/gridexport.h"
#include "ui/navigator.h"
#include "sheets/sheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::customers;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

// Lets QTest::addColumn and QFETCH store a PurchaseFilter in a data row; without it the data table
// cannot hold the filter type.
Q_DECLARE_METATYPE(wd::customers::PurchaseFilter)

namespace {

template <class T>
T* child(QWidget* form, const char* name)
{
    // Looks the control up by its object name. qFatal stops the whole run when a control is
    // missing or renamed, instead of letting a null pointer be used.
    T* w = form->findChild<T*>(QString::fromUtf8(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Four orders; every line of an order carries the whole order's paid amount. "Today" is 2026-12-12.
void seedOrders(TempStation& st)
{
    st.exec(u"insert into 客户类型 (客户类型,提成) values ('居民',0),('单位',0)"_s);
    st.exec(u"insert into 产品列表 (产品名称,产品类型,单价) values ('纯净水','桶装水',12),('矿泉水','桶装水',15)"_s);
    // Order 202612100001 has two lines, each carrying the order's full 100. The range tests expect
    // 张三 东区1号 to rank below 李四's 150, so the query must count that amount once per order and not
    // once per line.
    st.exec(u"insert into 产品销售开票 (单据编号,购物日期,客户编号,客户姓名,电话,地址,客户类型,手工编号,产品名称,数量,实付货款) values "
              "('202612100001','2026-12-10 10:00:00',1,'张三','13800001111','东区1号','居民','K1','纯净水',2,100),"
              "('202612100001','2026-12-10 10:00:00',1,'张三','13800001111','东区1号','居民','K1','矿泉水',1,100),"
              "('202612110001','2026-12-11 15:00:00',2,'李四','13900002222','西区2号','单位','K2','纯净水',5,150),"
              "('202612120001','2026-12-12 09:00:00',1,'张三','13800001111','东区1号二楼','居民','K1','纯净水',1,10),"
              "('202612010001','2026-12-01 08:00:00',3,'王小五','13700003333','北区3号','居民','K3','纯净水',3,60)"_s);
}

// Turns each row into "name address quantity". Expected rows write whole quantities, such as 5, so
// the Money formatting must give the same text.
QStringList rowsText(const QList<PurchaseRow>& rows)
{
    QStringList out;
    for (const PurchaseRow& r : rows)
        out << u"%1 %2 %3"_s.arg(r.name, r.address, Money::fromDouble(r.quantity).toString());
    return out;
}

}  // namespace

class TestCustomerStats : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Before every test, gives the session nine rights strings of forty '1' each.
        Session::current().rights = QStringList(9, QString(40, QLatin1Char('1')));
        setSaveFileChooser({});
    }

    void purchases_data()
    {
        QTest::addColumn<PurchaseFilter>("filter");
        QTest::addColumn<QStringList>("rows");
        // The base range from the 10th to the 12th leaves out 王小五's order on the 1st. Quantities
        // then sum per name and address: 2+1=3 for 东区1号, 5 for 李四, 1 for 东区1号二楼.
        PurchaseFilter base;
        base.from = QDate(2026, 12, 10);
        base.to = QDate(2026, 12, 12);
        PurchaseFilter f = base;
        // 张三 paid 100 for one order of two lines: counted once, he ranks below 李四's 150.
        QTest::newRow("the range, most paid first") << f << QStringList{u"李四 西区2号 5"_s, u"张三 东区1号 3"_s, u"张三 东区1号二楼 1"_s};
        f = base; f.byName = true; f.name = u"三"_s;
        QTest::newRow("name contains") << f << QStringList{u"张三 东区1号 3"_s, u"张三 东区1号二楼 1"_s};
        // No rows are expected, so a '%' in the name must match only a literal percent sign and
        // never act as a wildcard.
        f = base; f.byName = true; f.name = u"%"_s;
        QTest::newRow("% in a name matches itself") << f << QStringList();
        f = base; f.byProduct = true; f.product = u"矿泉水"_s;
        QTest::newRow("product") << f << QStringList{u"张三 东区1号 1"_s};
        f = base; f.byType = true; f.type = u"单位"_s;
        QTest::newRow("type") << f << QStringList{u"李四 西区2号 5"_s};
        f = base; f.byCode = true; f.code = u"K1"_s;
        QTest::newRow("code") << f << QStringList{u"张三 东区1号 3"_s, u"张三 东区1号二楼 1"_s};
        f = base; f.byNumber = true; f.number = u"2"_s;
        QTest::newRow("customer number") << f << QStringList{u"李四 西区2号 5"_s};
        // With from equal to to, the 09:00 order on that day is still found, so the upper bound
        // covers the whole day.
        f = base; f.from = f.to = QDate(2026, 12, 12);
        QTest::newRow("one day, whole") << f << QStringList{u"张三 东区1号二楼 1"_s};
        f = base; f.from = f.to = QDate(2026, 12, 1);
        QTest::newRow("an earlier day") << f << QStringList{u"王小五 北区3号 3"_s};
    }
    void purchases()
    {
        QFETCH(PurchaseFilter, filter);
        QFETCH(QStringList, rows);
        TempStation st;
        seedOrders(st);
        const PurchaseResult r = customerPurchases(st.db(), filter);
        QVERIFY2(r.status.ok, qPrintable(r.status.message));
        QCOMPARE(rowsText(r.rows), rows);
    }

    void customerNumberMustBeANumber()
    {
        TempStation st;
        PurchaseFilter f;
        f.from = f.to = QDate(2026, 12, 12);
        f.byNumber = true;
        // This text is refused with the given message instead of being run as a query, and no
        // orders need to be seeded.
        f.number = u"2 or 1=1"_s;
        const PurchaseResult r = customerPurchases(st.db(), f);
        QVERIFY(!r.status.ok);
        QCOMPARE(r.status.message, u"自动编号必须是数字！！"_s);
    }

    void windowSearchesSortsPrintsAndExports()
    {
        TempStation st;
        seedOrders(st);
        RecordingPrompter prompter;
        CustomerPurchaseQueryWindow w(st.db());
        w.show();
        QCOMPARE(w.windowTitle(), u"客户订水情况统计"_s);
        // The start date defaults to the seed's "today", so nothing is found until the range is
        // widened.
        QCOMPARE(child<QDateEdit>(&w, "dateFrom")->date(), QDate(2026, 12, 12));
        QCOMPARE(child<QComboBox>(&w, "typeBox")->count(), 2);
        QCOMPARE(child<QComboBox>(&w, "productBox")->count(), 2);
        QCOMPARE(w.model()->rowCount(), 0);
        child<QDateEdit>(&w, "dateFrom")->setDate(QDate(2026, 12, 1));
        child<QPushButton>(&w, "searchButton")->click();
        // Four rows with quantities 5+3+1+3 give the footer total of 12.
        QCOMPARE(w.model()->rowCount(), 4);
        QCOMPARE(child<QLabel>(&w, "footerLabel")->text(), u"购买数量合计：12"_s);
        QAbstractItemModel* shown = w.grid()->model();
        QCOMPARE(shown->headerData(5, Qt::Horizontal).toString(), u"购买数量"_s);
        QCOMPARE(shown->index(0, 2).data().toString(), u"李四"_s);

        // Titles that sort cycle; the others do nothing.
        QHeaderView* header = w.grid()->horizontalHeader();
        // The first click on the quantity column sorts ascending, with 1 on top. The second click
        // turns it to descending, with 5 on top. Column 1 does not sort, so the order stays.
        emit header->sectionClicked(5);
        QCOMPARE(shown->index(0, 5).data().toDouble(), 1.0);
        emit header->sectionClicked(5);
        QCOMPARE(shown->index(0, 5).data().toDouble(), 5.0);
        emit header->sectionClicked(1);
        QCOMPARE(shown->index(0, 5).data().toDouble(), 5.0);

        QTextDocument report;
        w.fillReport(&report);
        const QString text = report.toPlainText();
        QVERIFY(text.contains(u"客户购买汇总"_s));
        QVERIFY(text.contains(u"时间：2026-12-01 至 2026-12-12"_s));
        QVERIFY(text.contains(u"王小五"_s));
        // The report ends with the label and the total on separate lines, so the plain text holds
        // "合计\n12".
        QVERIFY(text.contains(u"合计\n12"_s));

        // A customer number that is not one.
        child<QCheckBox>(&w, "idCheck")->setChecked(true);
        child<QLineEdit>(&w, "idEdit")->setText(u"x"_s);
        child<QPushButton>(&w, "searchButton")->click();
        QCOMPARE(prompter.last(), u"自动编号必须是数字！！"_s);
        // A refused search leaves the previous four rows in the model.
        QCOMPARE(w.model()->rowCount(), 4);

        // The export writes every column as the grid shows them.
        QTemporaryDir dir;
        QString suggested;
        // Records the path the window suggests and redirects the save into the temporary
        // directory.
        setSaveFileChooser([&](QWidget*, const QString&, const QString& path) {
            suggested = path;
            return dir.filePath(u"统计.xlsx"_s);
        });
        child<QPushButton>(&w, "exportButton")->click();
        QCOMPARE(prompter.last(), u"导出成功！！"_s);
        QVERIFY(suggested.endsWith(u"客户订水统计.xlsx"_s));
        const SheetData sheet = readSheet(dir.filePath(u"统计.xlsx"_s));
        QCOMPARE(sheet.rows.first(), u"客户编号,手工编号,客户姓名,电话,地址,购买数量,客户类型"_s.split(QLatin1Char(',')));
        // The sheet holds the header row plus the four customer rows, with 李四 first because the
        // grid shows most paid first.
        QCOMPARE(sheet.rows.size(), 5);
        QCOMPARE(sheet.rows.at(1), u"2,K2,李四,13900002222,西区2号,5,单位"_s.split(QLatin1Char(',')));
    }

    void commandOpensOneWindow()
    {
        TempStation st;
        registerCustomerCommands();
        QVERIFY(Navigator::instance().has(u"客户订水情况统计"_s));
        QWidget main;
        CustomerPurchaseQueryWindow* a = openPurchaseStatistics(&main, st.db());
        CustomerPurchaseQueryWindow* b = openPurchaseStatistics(&main, st.db());
        // Opening the statistics twice under the same parent returns the same window.
        QCOMPARE(a, b);
        QVERIFY(a->isVisible());
    }
};

QTEST_MAIN(TestCustomerStats)
#include "tst_customerstats.moc"
