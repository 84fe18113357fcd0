/*
 * Tests the customer list window together with its model, the search statement, picker mode,
 * navigator commands, sheet export and the import path from file to database. Searches are checked
 * as ids from searchCustomerIds against five seeded customers, as bound values from
 * searchStatement, and through the window's own controls. Import has two stages: checkImportSheet
 * applies the customer form's rules and reports refused rows by sheet row number. importCustomers
 * then writes accepted rows in one transaction and reports imported, refused and held counts. init
 * resets the file choosers and the station folder; the tests that replace the xls reader or the
 * URL handler reset them themselves.
 */
#include "customers/customercommands.h"
#include "customers/customerimport.h"
#include "customers/customerlist.h"
#include "customers/customerlistmodel.h"
#include "customers/customerservice.h"
#include "customers/customersearch.h"
#include "customers/hostilevalues.h"
#include "data/session.h"
#include "data/sql.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/gridexport.h"
#include "ui/navigator.h"
#include "sheets/sheets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <iconv.h>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::customers;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

// QTest::addColumn and QFETCH need CustomerFilter known to the meta-type system, and the macro has
// to sit at global scope.
Q_DECLARE_METATYPE(wd::customers::CustomerFilter)

// Takes the place of the desktop's file opener.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed over, in order; templateIsOurOwnExample expects exactly one.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler calls this by the name "open", so it must stay a slot taking
    // a QUrl.
    void open(const QUrl& url) { urls << url; }
};

namespace {

// The same lookup as in the record form tests, converting from UTF-8 so a non-ASCII object name
// can be passed; a missing control stops the run.
template <class T>
T* child(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QString::fromUtf8(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

void click(QWidget* form, const char* name) { child<QPushButton>(form, name)->click(); }

// Besides full rights, sets special mode "0", under which no columns hide, and the 产品 commission
// mode, under which the no-commission box stays hidden and searches ignore it.
void grantAll()
{
    Session& session = Session::current();
    session.rights = QStringList(9, QString(40, QLatin1Char('1')));
    session.operatorName = u"管理员"_s;
    session.brandWord = u"禾沐"_s;
    session.specialMode = u"0"_s;
    session.business.commissionMode = u"产品"_s;
}

// Five customers whose fields the search table below picks apart; "today" is 2026-12-12.
void seedCustomers(TempStation& st)
{
    // 北区 has no streets; 钱七 lives there with an empty second level.
    st.exec(u"insert into 区域 (区域) values ('东区'),('西区'),('北区')"_s);
    st.exec(u"insert into 小区域 (区域,小区域) values ('东区','一街'),('东区','二街'),('西区','三街')"_s);
    st.exec(u"insert into 客户类型 (客户类型,提成) values ('居民',0),('单位',0)"_s);
    st.exec(u"insert into 产品列表 (产品名称,产品类型,单价) values ('纯净水','桶装水',12),('矿泉水','桶装水',15)"_s);
    // The values are chosen for the search table. 王五's phone and code hold '_', 李四's company and
    // 赵六's address hold '%', and 钱七's address holds '_'. 赵六 has no code and 钱七 no phone.
    // Commissions are 0, null, 1.5, 0.5 and null. Last orders fall on 12-04 at 10:00, 12-06 with
    // no time, none, 11-01 and 12-12 at 08:00, against cycles of 7, 7, none, none and 30.
    st.exec(u"insert into 客户资料 (id,客户姓名,联系电话,手工编码,客户地区,小区域,客户类型,联系地址,客户单位,产品名称,"
              "最后订水时间,订水周期,提成,预付款剩余,积分) values "
              "(1,'张三','13800001111','K001','东区','一街','居民','东区一街1号','禾沐科技','纯净水','2026-12-04 10:00:00',7,0,50,12),"
              "(2,'李四','13900002222','K002','东区','二街','单位','东区二街5号','100%纯净','矿泉水','2026-12-06',7,null,0,0),"
              "(3,'王五','0571-8888_6666','A_1','西区','三街','居民','西区三街8号','','纯净水',null,null,1.5,0,0),"
              "(4,'赵六','13700003333',null,'西区','三街','单位','西区50%折扣店','禾沐','矿泉水','2026-11-01',null,0.5,0,0),"
              "(5,'钱七',null,'K005','北区','','居民','北区_小巷','','','2026-12-12 08:00:00',30,null,0,0)"_s);
    // The ids are given explicitly, so syncIds is called before later inserts without an id;
    // newEditAndDeleteThroughTheRecordForm expects those to land above 5.
    st.syncIds(u"客户资料"_s);
    // Two ticket balances for 张三 and none for anyone else: the list's ticket grid shows two rows
    // for customer 1 and none for customer 2.
    st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (1,'张三','纯净水',8),(1,'张三','矿泉水',2)"_s);
}

// Looks each id up on its own so the names keep the search's order, which the expected lists
// encode.
QStringList namesOf(TempStation& st, const QList<qint64>& ids)
{
    QStringList names;
    for (qint64 id : ids)
        names << st.scalar(u"select 客户姓名 from 客户资料 where id=%1"_s.arg(id)).toString();
    return names;
}

// Reads the name column row by row from the window's own model, in the model's row order.
QStringList gridNames(CustomerListWindow& list)
{
    QStringList names;
    CustomerListModel* m = list.model();
    const int column = CustomerListModel::columnOf(u"客户姓名"_s);
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->index(r, column).data().toString();
    return names;
}

// Converts with iconv. GBK needs at most two bytes per character and UTF-8 at least one, so twice
// the UTF-8 size plus a margin always holds the output. The unused tail of dstLeft bytes is cut
// off afterwards. A character GBK lacks stops the run.
QByteArray toGbk(const QString& text)
{
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 16, '\0');
    iconv_t cd = iconv_open("GBK", "UTF-8");
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1))
        qFatal("cannot convert to GBK");
    iconv_close(cd);
    out.resize(out.size() - qsizetype(dstLeft));
    return out;
}

// A failed open or a short write is fatal, so no test reads back a half-written file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Runs body once the next modal dialog is up (and closes it if body leaves it open).
void whenModal(std::function<void(QWidget*)> body)
{
    // A zero-delay timer fires only once the caller has entered the dialog's modal loop.
    QTimer::singleShot(0, [body] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() == u"importProgress"_s) {
            // The dialog may not be up yet (an import's progress may show first): try again on the next turn.
            whenModal(body);
            return;
        }
        body(w);
        // Closed here if body left it open, so the caller's exec returns and the test goes on.
        if (w->isVisible())
            w->close();
    });
}

// For each caption, how often a fake command ran and the context it was last given.
struct Opened {
    int count = 0;
    NavContext context;
};

}  // namespace

class TestCustomerList : public QObject {
    Q_OBJECT
private slots:
    // The choosers are reset before each test because the lambdas tests install capture that
    // test's locals. The station folder is cleared because templateIsOurOwnExample sets it.
    void init()
    {
        grantAll();
        CustomerListWindow::setImportFileChooser({});
        setSaveFileChooser({});
        Session::current().stationFolder.clear();
    }

    // ------------------------------------------------------------------ search

    void searchCombinations_data()
    {
        // Each row pairs a filter with the names it should find, in id order unless a sort is
        // asked for. Worked cases: "0000" occurs in the three 13x phones but not in 王五's. A typed
        // '%' or '_' matches only itself. The range 12-01 to 12-06 takes the whole of 李四's 12-06.
        // 张三 is 8 days past a 7-day cycle and overdue, while 李四 is 6 days past. No commission
        // finds 0 and null but leaves out 1.5 and 0.5.
        QTest::addColumn<CustomerFilter>("filter");
        QTest::addColumn<QStringList>("names");
        auto row = [](const char* name, CustomerFilter f, const char* names) {
            // An empty names string gives an empty list, not a list holding one empty name.
            QTest::newRow(name) << f << (*names ? QString::fromUtf8(names).split(QLatin1Char(',')) : QStringList());
        };
        const QStringList all = {u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"钱七"_s};
        CustomerFilter f;
        row("every field empty: all by number", f, "张三,李四,王五,赵六,钱七");
        f = {}; f.name = u"三"_s;
        row("name contains, Chinese", f, "张三");
        f = {}; f.name = u"  五 "_s;
        row("typed blanks around are not searched for", f, "王五");
        f = {}; f.phone = u"0000"_s;
        row("phone contains", f, "张三,李四,赵六");
        f = {}; f.phone = u"_"_s;
        row("_ in a phone matches only itself", f, "王五");
        f = {}; f.phone = u"%"_s;
        row("% in a phone matches only itself", f, "");
        f = {}; f.code = u"A_"_s;
        row("_ in a code", f, "王五");
        f = {}; f.code = u"K00"_s;
        row("code contains", f, "张三,李四,钱七");
        f = {}; f.company = u"0%纯"_s;
        row("% in a company", f, "李四");
        f = {}; f.address = u"50%"_s;
        row("% in an address", f, "赵六");
        f = {}; f.address = u"北区_"_s;
        row("_ in an address", f, "钱七");
        f = {}; f.address = u"\\"_s;
        row("the escape character itself", f, "");
        f = {}; f.region = u"东区"_s;
        row("region equal", f, "张三,李四");
        f = {}; f.region = u"东区"_s; f.subRegion = u"二街"_s;
        row("region and second level", f, "李四");
        f = {}; f.type = u"居民"_s;
        row("type equal", f, "张三,王五,钱七");
        f = {}; f.product = u"纯净水"_s;
        row("product equal", f, "张三,王五");
        f = {}; f.region = u"西区"_s; f.type = u"单位"_s; f.company = u"禾沐"_s;
        row("region, type and company together", f, "赵六");
        f = {}; f.name = u"张"_s; f.phone = u"139"_s;
        row("name and phone that no customer has together", f, "");
        f = {}; f.lastOrderRange = true; f.from = QDate(2026, 12, 1); f.to = QDate(2026, 12, 6);
        row("last order range takes the whole last day", f, "张三,李四");
        f = {}; f.lastOrderRange = true; f.from = QDate(2026, 12, 12); f.to = QDate(2026, 12, 12);
        row("last order today at 08:00", f, "钱七");
        f = {}; f.lastOrderRange = true; f.from = QDate(2026, 12, 6); f.to = QDate(2026, 12, 1);
        row("a range backwards finds nothing", f, "");
        f = {}; f.withoutCommission = true;
        row("no commission: 0 or none", f, "张三,李四,钱七");
        f = {}; f.overdue = true;
        row("past the cycle: 8 days on a 7 day cycle, not 6", f, "张三");
        f = {}; f.orderByLastOrder = true;
        // Ascending by last order with the customer who has none first: 王五 (none), 赵六 11-01, 张三
        // 12-04, 李四 12-06, 钱七 12-12.
        row("ordered by last order, none first", f, "王五,赵六,张三,李四,钱七");
        f = {}; f.orderByLastOrder = true; f.region = u"东区"_s;
        row("ordered by last order within a region", f, "张三,李四");
        Q_UNUSED(all);
    }
    void searchCombinations()
    {
        QFETCH(CustomerFilter, filter);
        QFETCH(QStringList, names);
        TempStation st;
        seedCustomers(st);
        // fillEmptyCodes runs before the search, as opening the list does, so 赵六 has a code by
        // then.
        fillEmptyCodes(st.db());
        QCOMPARE(namesOf(st, searchCustomerIds(st.db(), filter)), names);
    }

    // Typed text in the name and region must reach SQL only as bound values. The name is bound
    // twice: once wrapped in % for the contains match, and again split into four three-character
    // pieces ("x' ", "or ", "1=1", " --"), each double-quoted and joined with AND. The escape
    // example traces containsPattern: '%', '_' and the backslash each gain a backslash, and the
    // whole is wrapped in '%'.
    void statementBindsEveryTypedValue()
    {
        CustomerFilter f;
        f.name = u"x' or 1=1 --"_s;
        f.region = u"东区'"_s;
        const SearchStatement st = searchStatement(f, QDate(2026, 12, 12));
        QVERIFY(!st.where.contains(u"1=1 --"_s));
        QVERIFY(!st.where.contains(u"东区"_s));
        // the name, the region, and the name again in quoted trigrams for the contains-index
        QCOMPARE(st.values.size(), 3);
        QCOMPARE(st.values.at(0).second.toString(), u"%x' or 1=1 --%"_s);
        QCOMPARE(st.values.at(2).second.toString(), u"客户姓名 : (\"x' \" AND \"or \" AND \"1=1\" AND \" --\")"_s);
        QCOMPARE(containsPattern(u"5%_\\"_s), u"%5\\%\\_\\\\%"_s);
        // A title sort names only the list's own columns.
        QVERIFY(searchStatement({}, QDate(), u"id;drop table 客户资料"_s).orderBy == u" order by id"_s);
        // A known column sorts as asked, with id as the tie-breaker; the unknown name above falls
        // back to id alone.
        QCOMPARE(searchStatement({}, QDate(), u"联系电话"_s, Qt::DescendingOrder).orderBy, u" order by 联系电话 desc,id"_s);
    }

    void modelReadsPagesAsTheGridReachesThem()
    {
        TempStation st;
        // A recursive query writes 450 customers with ids 1 to 450, names 客户i and phones made of
        // '138' followed by i as text.
        st.exec(u"with recursive n(i) as (select 1 union all select i+1 from n where i<450) "
                  "insert into 客户资料 (id,客户姓名,联系电话,联系地址) select i,'客户'||i,'138'||i,'地址'||i from n"_s);
        st.syncIds(u"客户资料"_s);
        CustomerListModel model(st.db());
        model.search({});
        QCOMPARE(model.rowCount(), 450);
        QCOMPARE(model.columnCount(), listColumns().size());
        // The last column is the customer number, titled 客户编号.
        QCOMPARE(model.headerData(model.columnCount() - 1, Qt::Horizontal).toString(), u"客户编号"_s);
        const int name = CustomerListModel::columnOf(u"客户姓名"_s);
        QCOMPARE(model.index(0, name).data().toString(), u"客户1"_s);
        QCOMPARE(model.index(220, name).data().toString(), u"客户221"_s);
        // A customer deleted after the search keeps its place, empty, until the next search.
        st.exec(u"delete from 客户资料 where id=430"_s);
        // Row index 429 is id 430. Its name now reads empty while its number stays, and the rows
        // on either side are untouched.
        QCOMPARE(model.index(429, name).data().toString(), QString());
        QCOMPARE(model.index(429, model.columnCount() - 1).data().toLongLong(), qint64(430));
        QCOMPARE(model.index(428, name).data().toString(), u"客户429"_s);
        QCOMPARE(model.index(449, name).data().toString(), u"客户450"_s);
        model.refresh();
        // refresh searches again, so the deleted customer drops out, leaving 449.
        QCOMPARE(model.rowCount(), 449);
        // Sorting by a title orders the numbers in the database.
        model.sortBy(CustomerListModel::columnOf(u"联系电话"_s), Qt::DescendingOrder);
        // Phones compare as text, so descending puts '13899' ahead of '138450' because '9' beats
        // '4' at the fourth character, and 客户99 comes first.
        QCOMPARE(model.index(0, name).data().toString(), u"客户99"_s);
        // Column -1 goes back to the default order by id.
        model.sortBy(-1, Qt::AscendingOrder);
        QCOMPARE(model.index(0, name).data().toString(), u"客户1"_s);
        // No read stays open: another desk can write at once.
        QSqlDatabase other = st.openSecondConnection();
        // An update from a second connection has to succeed straight away while the model is still
        // alive.
        QVERIFY(QSqlQuery(other).exec(u"update 客户资料 set 备用1='x' where id=1"_s));
    }

    // ------------------------------------------------------------------ the form

    void listOpensWithEverySearchField()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        CustomerListWindow list(st.db());
        QCOMPARE(list.windowTitle(), u"客户资料"_s);
        // Before open, the label has its own wording with a count of 0. open runs the first
        // search, and the wording changes along with the count.
        QCOMPARE(child<QLabel>(&list, "resultLabel")->text(), u"查询结果：共有0条数据符合条件"_s);
        list.open();
        list.show();
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(child<QLabel>(&list, "resultLabel")->text(), u"查询结果：共有5条记录符合查询条件"_s);
        QCOMPARE(gridNames(list), u"张三,李四,王五,赵六,钱七"_s.split(QLatin1Char(',')));
        // Codes that were empty now hold text.
        QCOMPARE(st.scalar(u"select count(*) from 客户资料 where 手工编码 is null"_s).toInt(), 0);
        // Both date fields start on the station's today, 2026-12-12.
        QCOMPARE(child<QDateEdit>(&list, "dateFrom")->date(), QDate(2026, 12, 12));
        QCOMPARE(child<QDateEdit>(&list, "dateTo")->date(), QDate(2026, 12, 12));
        QVERIFY(!child<QCheckBox>(&list, "noCommissionCheck")->isVisible());
        QCOMPARE(child<QComboBox>(&list, "regionBox")->count(), 4);  // empty entry and three regions
        // The type and product boxes likewise hold an empty entry plus the two seeded values.
        QCOMPARE(child<QComboBox>(&list, "typeBox")->count(), 3);
        QCOMPARE(child<QComboBox>(&list, "productBox")->count(), 3);

        // The grid shows its columns in its own order.
        QHeaderView* header = list.grid()->horizontalHeader();
        const QStringList order = gridColumnOrder();
        // Each visual position holds the column gridColumnOrder puts there; the id column is
        // titled 客户编号.
        for (int visual = 0; visual < order.size(); ++visual)
            QCOMPARE(list.model()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString(),
                     order.at(visual) == u"id"_s ? u"客户编号"_s : order.at(visual));

        // The ticket balances follow the current customer.
        auto* tickets = child<QTableView>(&list, "ticketGrid");
        // Customer 1 is current after opening and holds two ticket balances; 李四 holds none.
        QCOMPARE(tickets->model()->rowCount(), 2);
        list.selectCustomer(2);
        QCOMPARE(tickets->model()->rowCount(), 0);

        // Choosing a region refills the second level: an empty entry, then its streets.
        auto* region = child<QComboBox>(&list, "regionBox");
        region->setCurrentIndex(region->findText(u"东区"_s));
        auto* sub = child<QComboBox>(&list, "subRegionBox");
        QCOMPARE(sub->count(), 3);
        // The list's first entry is empty, where the record form's is "无".
        QCOMPARE(sub->itemText(0), QString());
        sub->setCurrentIndex(sub->findText(u"二街"_s));
        click(&list, "searchButton");
        QCOMPARE(gridNames(list), QStringList{u"李四"_s});
        QCOMPARE(child<QLabel>(&list, "resultLabel")->text(), u"查询结果：共有1条记录符合查询条件"_s);

        // Index 0 is the empty region, which lifts the region filter, and 王五 has the only phone
        // with '_'.
        region->setCurrentIndex(0);
        child<QLineEdit>(&list, "phoneEdit")->setText(u"_"_s);
        child<QCheckBox>(&list, "orderByLastCheck")->setChecked(true);
        click(&list, "searchButton");
        QCOMPARE(gridNames(list), QStringList{u"王五"_s});

        // The region summary takes the list's place until the next search.
        click(&list, "regionSummaryButton");
        auto* pages = child<QStackedWidget>(&list, "pages");
        QCOMPARE(pages->currentWidget(), child<QTableView>(&list, "regionGrid"));
        QAbstractItemModel* summary = child<QTableView>(&list, "regionGrid")->model();
        // Three regions hold customers, and 东区 counts 张三 and 李四.
        QCOMPARE(summary->rowCount(), 3);
        int east = 0;
        for (int r = 0; r < 3; ++r)
            if (summary->index(r, 0).data().toString() == u"东区"_s)
                east = summary->index(r, 1).data().toInt();
        QCOMPARE(east, 2);
        click(&list, "searchButton");
        QVERIFY(pages->currentWidget() != child<QTableView>(&list, "regionGrid"));

        // Closing clears the fields the list clears.
        child<QLineEdit>(&list, "companyEdit")->setText(u"禾沐"_s);
        child<QCheckBox>(&list, "dateRangeCheck")->setChecked(true);
        // Of the fields filled here, only the company text survives the close.
        list.close();
        QCOMPARE(child<QLineEdit>(&list, "phoneEdit")->text(), QString());
        QVERIFY(!child<QCheckBox>(&list, "orderByLastCheck")->isChecked());
        QVERIFY(!child<QCheckBox>(&list, "dateRangeCheck")->isChecked());
        QCOMPARE(child<QLineEdit>(&list, "companyEdit")->text(), u"禾沐"_s);
    }

    void commissionBoxFollowsTheCommissionMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("shown");
        QTest::newRow("by product") << u"产品"_s << false;
        QTest::newRow("by region") << u"客户地区"_s << true;
        QTest::newRow("by type") << u"客户类型"_s << true;
    }
    void commissionBoxFollowsTheCommissionMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, shown);
        TempStation st;
        seedCustomers(st);
        Session::current().business.commissionMode = mode;
        CustomerListWindow list(st.db());
        list.show();
        // Ticked before open, yet open clears it in every mode.
        child<QCheckBox>(&list, "noCommissionCheck")->setChecked(true);
        list.open();
        auto* box = child<QCheckBox>(&list, "noCommissionCheck");
        QCOMPARE(box->isVisible(), shown);
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        click(&list, "searchButton");
        // When shown, the box limits the search to the three customers with 0 or no commission.
        // When hidden under 产品, ticking it changes nothing and all five remain.
        QCOMPARE(list.model()->count(), shown ? 3 : 5);
    }

    // The caller names the field in Chinese. Each row ties that name to the edit that receives the
    // text and to the customers found; "1390" matches only 李四's number.
    void searchFieldFilledByTheCaller_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("phone") << u"电话"_s << u"1390"_s << u"phoneEdit"_s << QStringList{u"李四"_s};
        QTest::newRow("name") << u"姓名"_s << u"六"_s << u"nameEdit"_s << QStringList{u"赵六"_s};
        QTest::newRow("code") << u"编码"_s << u"K00"_s << u"codeEdit"_s << u"张三,李四,钱七"_s.split(QLatin1Char(','));
        QTest::newRow("address") << u"地址"_s << u"三街"_s << u"addressEdit"_s << QStringList{u"王五"_s};
    }
    void searchFieldFilledByTheCaller()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, edit);
        QFETCH(QStringList, names);
        TempStation st;
        seedCustomers(st);
        CustomerListWindow list(st.db());
        NavContext ctx;
        ctx.mode = u"销售1"_s;
        ctx.searchText = text;
        ctx.searchField = field;
        // open with a context fills the named edit and searches at once.
        list.open(ctx);
        QCOMPARE(list.findChild<QLineEdit*>(edit)->text(), text);
        QCOMPARE(gridNames(list), names);
    }

    void titleClicksCycleTheOrder()
    {
        TempStation st;
        seedCustomers(st);
        CustomerListWindow list(st.db());
        list.open();
        list.show();
        // Customer 4 is selected first, to check that the current row survives each re-sort.
        list.selectCustomer(4);
        const int phone = CustomerListModel::columnOf(u"联系电话"_s);
        QHeaderView* header = list.grid()->horizontalHeader();
        // The first click sorts ascending: 钱七's null phone, then '0571…', '137…', '138…', '139…'.
        emit header->sectionClicked(phone);
        // NULL first, then text order.
        QCOMPARE(gridNames(list), u"钱七,王五,赵六,张三,李四"_s.split(QLatin1Char(',')));
        QCOMPARE(list.currentCustomerId(), qint64(4));
        QVERIFY(header->isSortIndicatorShown());
        emit header->sectionClicked(phone);
        QCOMPARE(gridNames(list), u"李四,张三,赵六,王五,钱七"_s.split(QLatin1Char(',')));
        // A third click on the same title drops the sort, back to id order, and hides the
        // indicator.
        emit header->sectionClicked(phone);
        QCOMPARE(gridNames(list), u"张三,李四,王五,赵六,钱七"_s.split(QLatin1Char(',')));
        QVERIFY(!header->isSortIndicatorShown());
        // Money sorts as numbers.
        const int prepaid = CustomerListModel::columnOf(u"预付款剩余"_s);
        emit header->sectionClicked(prepaid);
        // Two clicks sort the prepaid column descending. 张三's 50 is the only nonzero balance and
        // tops the list, shown as 50.
        emit header->sectionClicked(prepaid);
        QCOMPARE(gridNames(list).first(), u"张三"_s);
        QCOMPARE(list.model()->index(0, prepaid).data().toString(), u"50"_s);
    }

    // Only under the named special mode do these five columns hide; normal mode hides none.
    void specialModeHidesColumns_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("normal") << u"0"_s << false;
        QTest::newRow("晴川未晚") << u"晴川未晚"_s << true;
    }
    void specialModeHidesColumns()
    {
        QFETCH(QString, mode);
        QFETCH(bool, hidden);
        TempStation st;
        Session::current().specialMode = mode;
        CustomerListWindow list(st.db());
        list.open();
        const QStringList hides = {u"预付款剩余"_s, u"积分"_s, u"洗机频率"_s, u"最后洗机时间"_s, u"下次洗机时间"_s};
        // Every listed column is checked, so a column hidden by mistake also fails.
        for (const QString& field : listColumns())
            QCOMPARE(list.grid()->isColumnHidden(CustomerListModel::columnOf(field)), hidden && hides.contains(field));
    }

    // Comparing the rows: the eighth character of the first right string gates import and export,
    // and the ninth gates editing. A string too short to have them denies both. No strings at all
    // also raises the rights message.
    void rightsGateImportExportAndEdit_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("importExport");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("message");
        QTest::newRow("both") << QStringList{u"111111111"_s} << true << true << QString();
        QTest::newRow("import and export only") << QStringList{u"111111110"_s} << true << false << QString();
        QTest::newRow("edit only") << QStringList{u"111111101"_s} << false << true << QString();
        QTest::newRow("short string denies") << QStringList{u"1111111"_s} << false << false << QString();
        QTest::newRow("unreadable") << QStringList() << false << false << u"权限读取错误"_s;
    }
    void rightsGateImportExportAndEdit()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, importExport);
        QFETCH(bool, edit);
        QFETCH(QString, message);
        TempStation st;
        RecordingPrompter prompter;
        Session::current().rights = rights;
        CustomerListWindow list(st.db());
        list.open();
        QCOMPARE(child<QPushButton>(&list, "importButton")->isEnabled(), importExport);
        QCOMPARE(child<QPushButton>(&list, "exportButton")->isEnabled(), importExport);
        QCOMPARE(child<QPushButton>(&list, "editButton")->isEnabled(), edit);
        // The menu actions follow the same rights as the buttons.
        QCOMPARE(list.findChild<QAction*>(u"menu导出到excel文件"_s)->isEnabled(), importExport);
        QCOMPARE(list.findChild<QAction*>(u"menu修改客户"_s)->isEnabled(), edit);
        QCOMPARE(prompter.last(), message);
    }

    // ------------------------------------------------------------------ picker

    void pickerHandsTheCustomerBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("key");  // 0: double-click
        QTest::addColumn<bool>("picked");
        // Double-click picks in every mode but the last, which only looks. Keys pick in 回收水票
        // (letters) and 销售2 (Enter) but never in 水票销售, and the arrow keys still move the current
        // row.
        QTest::newRow("销售1, double-click") << u"销售1"_s << 0 << true;
        QTest::newRow("水票销售, double-click") << u"水票销售"_s << 0 << true;
        QTest::newRow("回收水票, a letter key") << u"回收水票"_s << int(Qt::Key_A) << true;
        QTest::newRow("销售2, Enter") << u"销售2"_s << int(Qt::Key_Return) << true;
        QTest::newRow("回收水票, arrow keys still move") << u"回收水票"_s << int(Qt::Key_Down) << false;
        QTest::newRow("水票销售, keys do not pick") << u"水票销售"_s << int(Qt::Key_A) << false;
        QTest::newRow("饮水机租借流水帐 only looks") << u"饮水机租借流水帐"_s << 0 << false;
    }
    void pickerHandsTheCustomerBack()
    {
        QFETCH(QString, mode);
        QFETCH(int, key);
        QFETCH(bool, picked);
        TempStation st;
        seedCustomers(st);
        QWidget asker;
        QList<qint64> handed;
        NavContext ctx;
        ctx.mode = mode;
        ctx.onPick = [&handed](qint64 id) { handed << id; };
        // openCustomerList returns a separate window for the asker; QPointer lets the test see it
        // deleted later.
        QPointer<CustomerListWindow> list = openCustomerList(&asker, ctx, st.db());
        QVERIFY(list);
        QVERIFY(list->isWindow());
        QVERIFY(list->isVisible());
        QCOMPARE(list->mode(), mode);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        list->selectCustomer(3);
        QTableView* grid = list->grid();
        if (key == 0) {
            // Clicking the cell first makes it current before the double-click lands on it.
            const QRect cell = grid->visualRect(grid->currentIndex());
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            QTest::keyClick(grid, Qt::Key(key));
        }
        if (picked) {
            QCOMPARE(handed, QList<qint64>{3});
            // The moment the id is handed over, the list is hidden or already gone.
            QVERIFY(!list || !list->isVisible());
        } else {
            QVERIFY(handed.isEmpty());
            QVERIFY(list && list->isVisible());
            // Down from customer 3 lands on customer 4 without picking.
            if (key == int(Qt::Key_Down))
                QCOMPARE(list->currentCustomerId(), qint64(4));
        }
        if (picked)
            QTRY_VERIFY(!list);  // a picker that picked is gone
        else
            list->close();
    }

    void pickerHandsNothingWhenTheAskerHasGone()
    {
        TempStation st;
        seedCustomers(st);
        auto* asker = new QWidget;
        int calls = 0;
        NavContext ctx;
        ctx.mode = u"销售1"_s;
        ctx.onPick = [&calls](qint64) { ++calls; };  // deliberately unguarded
        CustomerListWindow list(st.db());
        list.open(ctx, asker);
        list.show();
        // With the asker deleted before pick, the callback is not called, though the list still
        // hides.
        delete asker;
        list.pick();
        QCOMPARE(calls, 0);
        QVERIFY(!list.isVisible());

        // A picker window belongs to the form that asked and goes with it.
        auto* asker2 = new QWidget;
        // The picker is created under the asker, so deleting the asker deletes the picker too.
        QPointer<CustomerListWindow> picker = openCustomerList(asker2, ctx, st.db());
        delete asker2;
        QVERIFY(!picker);
        QCOMPARE(calls, 0);
    }

    void doubleClickWithoutModeEdits()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        CustomerListWindow list(st.db());
        list.open();
        list.show();
        list.selectCustomer(2);
        QString opened;
        QString name;
        // whenModal reads the record dialog once it is up; pick returns only after the dialog has
        // closed.
        whenModal([&](QWidget* w) {
            opened = w->windowTitle();
            name = child<QLineEdit>(w, "name")->text();
        });
        list.pick();
        QCOMPARE(opened, u"客户管理"_s);
        QCOMPARE(name, u"李四"_s);
        QVERIFY(list.isVisible());

        // Without the right to change customers a double-click does nothing.
        Session::current().rights = QStringList{u"111111110"_s};
        // open is called again so the window takes up the narrowed rights, in which the ninth
        // character is 0.
        list.open();
        opened.clear();
        list.pick();
        // No dialog came up, so opened stays empty.
        QCOMPARE(opened, QString());
    }

    // ------------------------------------------------------------------ commands

    void commandsHandTheCurrentCustomerOn()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        Navigator& nav = Navigator::instance();
        QHash<QString, Opened> opened;
        // Fake commands under the captions the buttons and popup actions call; each counts its
        // calls and keeps the context it got.
        for (const char* caption : {"手工订水", "水票销售", "客户退水票", "空桶出租", "租桶回收", "借桶归还", "饮水机租借",
                                    "修改水票剩余数量", "客户追踪"})
            nav.registerCommand(QString::fromUtf8(caption), [&opened, c = QString::fromUtf8(caption)](QWidget*, const NavContext& ctx) {
                opened[c].count++;
                opened[c].context = ctx;
            });
        // "预交货款" changes the customer's balance; the list searches again afterwards.
        nav.registerCommand(u"预交货款"_s, [&opened, &st](QWidget*, const NavContext& ctx) {
            opened[u"预交货款"_s].count++;
            opened[u"预交货款"_s].context = ctx;
            st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址) values ('新客','1','新址')"_s);
        });

        CustomerListWindow list(st.db());
        list.open();
        list.show();
        // 赵六, id 4, is current, so every command should receive "4" as text.
        list.selectCustomer(4);
        const QList<QPair<const char*, const char*>> buttons = {
            {"directOrderButton", "手工订水"},     {"ticketSaleButton", "水票销售"},     {"ticketReturnButton", "客户退水票"},
            {"bucketRentButton", "空桶出租"},      {"bucketTakeBackButton", "租桶回收"}, {"bucketReturnButton", "借桶归还"},
            {"trackingButton", "客户追踪"},        {"prepaidButton", "预交货款"},
        };
        for (const auto& [button, target] : buttons) {
            QVERIFY2(child<QPushButton>(&list, button)->isEnabled(), button);
            click(&list, button);
            QCOMPARE(opened.value(QString::fromUtf8(target)).count, 1);
            QCOMPARE(opened.value(QString::fromUtf8(target)).context.customerId, u"4"_s);
        }
        // Five seeded customers plus the one the fake 预交货款 command inserted.
        QCOMPARE(list.model()->count(), 6);  // searched again after the prepaid payment

        const QList<QPair<const char*, const char*>> popup = {
            {"popup手工开单", "手工订水"}, {"popup水票销售", "水票销售"}, {"popup水票回收", "客户退水票"},
            {"popup空桶出租", "空桶出租"}, {"popup空桶回收", "租桶回收"}, {"popup客户追踪", "客户追踪"},
            {"popup饮水机租借", "饮水机租借"}, {"popup修改水票剩余数量", "修改水票剩余数量"},
        };
        for (const auto& [action, target] : popup) {
            const int before = opened.value(QString::fromUtf8(target)).count;
            // The popup actions reach the same commands, plus 饮水机租借 and 修改水票剩余数量, which have no
            // button here.
            list.findChild<QAction*>(QString::fromUtf8(action))->trigger();
            QCOMPARE(opened.value(QString::fromUtf8(target)).count, before + 1);
            QCOMPARE(opened.value(QString::fromUtf8(target)).context.customerId, u"4"_s);
        }
        QVERIFY(prompter.messages().isEmpty());

        // Tracking on an empty list.
        child<QLineEdit>(&list, "nameEdit")->setText(u"无此人"_s);
        click(&list, "searchButton");
        const int tracked = opened.value(u"客户追踪"_s).count;
        click(&list, "trackingButton");
        // With no row, the tracking button raises the message instead of calling the command.
        QCOMPARE(prompter.last(), u"没有选择任何客户！！"_s);
        QCOMPARE(opened.value(u"客户追踪"_s).count, tracked);

        // The commands above refer to this test's locals: leave harmless ones behind.
        for (const QString& caption : opened.keys())
            nav.registerCommand(caption, [](QWidget*, const NavContext&) {});
    }

    void commandsOfAbsentFormsStayDisabled()
    {
        TempStation st;
        seedCustomers(st);
        CustomerListWindow list(st.db());
        list.open();
        // Nothing in this test program registers a tutorial.
        QVERIFY(!child<QPushButton>(&list, "videoButton")->isEnabled());
        // The button stays disabled while the navigator has no command under that caption.
        QVERIFY(!Navigator::instance().has(u"网络视频教程"_s));
    }

    void newEditAndDeleteThroughTheRecordForm()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        CustomerListWindow list(st.db());
        list.open();
        list.show();

        // "新建": the record form for a new customer; afterwards the list shows and selects it.
        whenModal([](QWidget* w) {
            child<QLineEdit>(w, "name")->setText(u"孙八"_s);
            child<QLineEdit>(w, "address")->setText(u"南区9号"_s);
            child<QLineEdit>(w, "phone")->setText(u"13600006666"_s);
            for (auto [box, text] : {std::pair{"customerType", "居民"}, std::pair{"region", "东区"}})
                child<QComboBox>(w, box)->setCurrentIndex(child<QComboBox>(w, box)->findText(QString::fromUtf8(text)));
            click(w, "okButton");
        });
        // The body fills the required fields and saves. When the click returns, the list has
        // searched again and made the new customer current.
        click(&list, "newButton");
        const qint64 sun = st.scalar(u"select id from 客户资料 where 客户姓名='孙八'"_s).toLongLong();
        // Above 5, the last id given explicitly in the seed.
        QVERIFY(sun > 5);
        QCOMPARE(list.model()->count(), 6);
        QCOMPARE(list.currentCustomerId(), sun);

        // "修改" through the form menu opens the current customer.
        QString name;
        whenModal([&](QWidget* w) { name = child<QLineEdit>(w, "name")->text(); });
        // The menu action opens the same dialog on 孙八.
        list.findChild<QAction*>(u"menu修改客户"_s)->trigger();
        QCOMPARE(name, u"孙八"_s);

        // "删除" asks first; Cancel keeps the customer.
        prompter.answer(false);
        click(&list, "deleteButton");
        QCOMPARE(st.scalar(u"select count(*) from 客户资料 where id=%1"_s.arg(sun)).toInt(), 1);
        click(&list, "deleteButton");
        QCOMPARE(st.scalar(u"select count(*) from 客户资料 where id=%1"_s.arg(sun)).toInt(), 0);
        QCOMPARE(list.model()->count(), 5);
        // The last question asked is the shared kDeleteQuestion text.
        QCOMPARE(prompter.messages().last().text, QString::fromUtf8(kDeleteQuestion));

        // On an empty list "修改" finds nothing; "删除" asks first and then finds nothing.
        child<QLineEdit>(&list, "nameEdit")->setText(u"无此人"_s);
        click(&list, "searchButton");
        QCOMPARE(list.model()->count(), 0);
        prompter.clear();
        click(&list, "editButton");
        // With no row, editing raises only the not-found message.
        QCOMPARE(prompter.texts(), QStringList{u"没有找到任何数据！！"_s});
        prompter.clear();
        prompter.answer(false);
        click(&list, "deleteButton");
        QCOMPARE(prompter.texts(), QStringList{QString::fromUtf8(kDeleteQuestion)});
        prompter.clear();
        prompter.answer(true);
        click(&list, "deleteButton");
        // Delete asks before it looks for a row, so confirming leads to the not-found message and
        // nothing is deleted.
        QCOMPARE(prompter.texts(), (QStringList{QString::fromUtf8(kDeleteQuestion), u"没有找到任何数据！！"_s}));
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 5);
    }

    // ------------------------------------------------------------------ export

    void exportReadsBack()
    {
        TempStation st;
        seedCustomers(st);
        // Customer 1 gets a phone and a code with leading zeros.
        st.exec(u"update 客户资料 set 联系电话='013800001111', 手工编码='0042' where id=1"_s);
        RecordingPrompter prompter;
        QTemporaryDir dir;
        QString asked;
        // The chooser records the suggested name and returns a fixed path, so the test knows where
        // to read the file.
        setSaveFileChooser([&](QWidget*, const QString&, const QString& suggested) {
            asked = suggested;
            return dir.filePath(u"客户.xlsx"_s);
        });
        CustomerListWindow list(st.db());
        list.open();
        click(&list, "exportButton");
        QCOMPARE(prompter.last(), u"导出成功！！"_s);
        QVERIFY(asked.endsWith(u"客户资料.xlsx"_s));

        const SheetData sheet = readSheet(dir.filePath(u"客户.xlsx"_s));
        QVERIFY2(sheet.ok(), qPrintable(sheet.error));
        // Every column of the query but the last (the customer number), in query order.
        QStringList titles = listColumns();
        titles.removeLast();
        QCOMPARE(sheet.rows.first(), titles);
        // A title row plus the five customers.
        QCOMPARE(sheet.rows.size(), 6);
        // Columns are found by their position among the titles. cell takes the sheet row, so row 1
        // is 张三 and row 5 is 钱七.
        auto col = [&](const char* field) { return int(titles.indexOf(QString::fromUtf8(field))); };
        // Leading zeros of telephone and code survive: they were written as text.
        QCOMPARE(sheet.cell(1, col("联系电话")), u"013800001111"_s);
        QCOMPARE(sheet.cell(1, col("手工编码")), u"0042"_s);
        QCOMPARE(sheet.cell(1, col("客户姓名")), u"张三"_s);
        QCOMPARE(sheet.cell(1, col("最后订水时间")), u"2026-12-04 10:00:00"_s);
        QCOMPARE(sheet.cell(1, col("预付款剩余")), u"50"_s);
        QCOMPARE(sheet.cell(1, col("订水周期")), u"7"_s);
        QCOMPARE(sheet.cell(3, col("联系电话")), u"0571-8888_6666"_s);
        // 钱七's null phone exports as an empty cell.
        QCOMPARE(sheet.cell(5, col("联系电话")), QString());
        QCOMPARE(sheet.cell(5, col("联系地址")), u"北区_小巷"_s);

        // The export follows the search.
        child<QComboBox>(&list, "regionBox")->setCurrentIndex(child<QComboBox>(&list, "regionBox")->findText(u"西区"_s));
        click(&list, "searchButton");
        click(&list, "exportButton");
        // 西区 holds 王五 and 赵六: a title row and two customers.
        QCOMPARE(readSheet(dir.filePath(u"客户.xlsx"_s)).rows.size(), 3);
    }

    // ------------------------------------------------------------------ import

    void importDates_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << QString() << QDate() << true;
        QTest::newRow("iso") << u"2024-05-03"_s << QDate(2024, 5, 3) << true;
        QTest::newRow("slashes") << u"2024/5/3"_s << QDate(2024, 5, 3) << true;
        QTest::newRow("Chinese") << u"2024年5月3日"_s << QDate(2024, 5, 3) << true;
        QTest::newRow("with a time") << u"2024-05-03 14:20:00"_s << QDate(2024, 5, 3) << true;
        // Day numbers count 1900-01-01 as day 1. After 31 January days and 28 February days, day
        // 61 is 1 March, so day 60 would be 29 February 1900, a date that does not exist, and is
        // refused. 45415 is 2024-05-03; a fraction is the time of day and is dropped. An empty
        // cell gives no date but counts as read.
        QTest::newRow("day number") << u"45415"_s << QDate(2024, 5, 3) << true;
        QTest::newRow("day number with a time") << u"45415.75"_s << QDate(2024, 5, 3) << true;
        QTest::newRow("day 1") << u"1"_s << QDate(1900, 1, 1) << true;
        QTest::newRow("day 61") << u"61"_s << QDate(1900, 3, 1) << true;
        QTest::newRow("the day that never was") << u"60"_s << QDate() << false;
        QTest::newRow("words") << u"上个月"_s << QDate() << false;
        QTest::newRow("no such day") << u"2024-02-30"_s << QDate() << false;
    }
    void importDates()
    {
        QFETCH(QString, cell);
        QFETCH(QDate, date);
        QFETCH(bool, ok);
        bool read = false;
        QCOMPARE(importDate(cell, &read), date);
        QCOMPARE(read, ok);
    }

    void importChecksEveryRow()
    {
        TempStation st;
        seedCustomers(st);
        SheetData sheet;
        // Titles other than ours: the columns are read by position.
        sheet.rows << u"姓名,电话,地区,小区,地址,单位,身份证,类型,生日,编码,最后订水,编号,备注"_s.split(QLatin1Char(','));
        auto row = [](std::initializer_list<const char*> cells) {
            QStringList r;
            for (const char* c : cells)
                r << QString::fromUtf8(c);
            return r;
        };
        const QString longName(51, QChar(u'名'));
        // Sheet rows count from 1 at the title row, so 周一 is row 2. Rows 3 to 6 each break a form
        // rule. Row 7 repeats row 2's address once " 新街1号 " is trimmed. Row 8 uses 张三's address.
        // Row 10 ends before the type column, and row 11's phone holds letters. Only rows 2, 8 and
        // 9 pass the check.
        sheet.rows << row({"周一", "13011110000", "东区", "一街", " 新街1号 ", "", "", "居民", "", "N01", "2024-05-03", "77", "备注一"})
                   << row({"", "13011110001", "东区", "", "新街2号", "", "", "居民"})
                   << row({"吴二", "", "东区", "", "新街3号", "", "", "居民"})
                   << (QStringList{longName, u"13011110003"_s, u"东区"_s, {}, u"新街4号"_s, {}, {}, u"居民"_s})
                   << row({"郑三", "13011110004", "东区", "", "新街5号", "", "", "居民", "", "", "上个月"})
                   << row({"王四", "13011110005", "东区", "", "新街1号", "", "", "居民"})  // the same address as row 2
                   << row({"冯五", "13011110006", "东区", "", "东区一街1号", "", "", "居民"})  // a customer's address already
                   << row({"陈六", "013011110007", "西区", "", "新街8号", "", "", "单位", "", "0008", "45415", "", "备注七"})
                   << row({"褚七", "13011110008", "西区", "", "新街9号"})
                   << row({"卫八", "电话13011110009", "西区", "", "新街10号", "", "", "单位"});
        const ImportCheck check = checkImportSheet(sheet);
        QVERIFY(!check.byTitles);
        QCOMPARE(check.stopRow, 0);
        QCOMPARE(check.rows.size(), 3);
        QCOMPARE(check.refused.size(), 7);
        // The customer form's messages.
        const QList<QPair<int, QString>> expected = {
            {3, u"请填写客户姓名！！"_s},
            {4, u"请填写电话号码！！"_s},
            {5, u"客户姓名不能超过50个字！！"_s},
            {6, u"最后订水时间不是日期：上个月"_s},
            {7, u"联系地址与第2行相同"_s},
            {10, u"请选择客户类型！！"_s},
            {11, u"电话号码只能由数字和+-()/等分隔符组成！！"_s},
        };
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(check.refused.at(i).row, expected.at(i).first);
            QCOMPARE(check.refused.at(i).reason, expected.at(i).second);
        }

        const ImportResult result = importCustomers(st.db(), check);
        QVERIFY2(result.status.ok, qPrintable(result.status.message));
        QCOMPARE(result.imported, 2);
        // The import adds row 8 to the seven refusals, because only the database knows its address
        // is taken. In row order 3, 4, 5, 6, 7, 8, 10, 11 it sits at index 5.
        QCOMPARE(result.refused.size(), 8);
        QCOMPARE(result.refused.at(5).row, 8);
        QCOMPARE(result.refused.at(5).reason, u"该客户地址已经存在"_s);
        // Five seeded customers plus 周一 and 陈六.
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 7);
        // Cells trimmed, column 12 not read, the date as yyyy-mm-dd, totals 0.
        QSqlQuery q(st.db());
        QVERIFY(q.exec(u"select 客户姓名,联系电话,客户地区,小区域,联系地址,手工编码,最后订水时间,备用1,订水总数量,"
                         "订水总金额,订水总次数,积分,预付款剩余,客户单位 from 客户资料 where id>5 order by id"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"周一"_s);
        QCOMPARE(q.value(4).toString(), u"新街1号"_s);
        QCOMPARE(q.value(5).toString(), u"N01"_s);
        QCOMPARE(q.value(6).toString(), u"2024-05-03"_s);
        QCOMPARE(q.value(7).toString(), u"备注一"_s);
        for (int c = 8; c <= 12; ++c)
            QCOMPARE(q.value(c).toDouble(), 0.0);
        QVERIFY(!q.value(13).isNull());  // an empty cell is stored as empty text
        // 陈六's leading zeros in phone and code are kept, and the day number 45415 becomes
        // 2024-05-03.
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), u"013011110007"_s);
        QCOMPARE(q.value(5).toString(), u"0008"_s);
        QCOMPARE(q.value(6).toString(), u"2024-05-03"_s);
        QVERIFY(!q.next());
    }

    void importStopsAtTheFirstEmptyAddress()
    {
        TempStation st;
        SheetData sheet;
        sheet.rows << importTitles();
        // For i = 4, sheet row 5, the address is blanks only.
        for (int i = 1; i <= 6; ++i)
            sheet.rows << QStringList{u"客户%1"_s.arg(i), u"1300000000%1"_s.arg(i), u"东区"_s, {},
                                      i == 4 ? u"   "_s : u"地址%1"_s.arg(i), {}, {}, u"居民"_s};
        const ImportCheck check = checkImportSheet(sheet);
        QCOMPARE(check.rows.size(), 3);
        QCOMPARE(check.stopRow, 5);
        QCOMPARE(check.refused.size(), 1);
        QCOMPARE(check.refused.first().row, 5);
        // Rows 2 to 4 are taken, and rows 6 and 7 after the stop are the two the message counts.
        QCOMPARE(check.refused.first().reason, u"联系地址为空，导入到此停止，其后2行没有导入"_s);
        QCOMPARE(importCustomers(st.db(), check).imported, 3);

        // A file that simply ends reports nothing.
        sheet.rows.resize(4);
        // Four rows hold the title and the first three customers; the data simply ends, with no
        // row to refuse.
        QVERIFY(checkImportSheet(sheet).refused.isEmpty());
    }

    void importFindsColumnsByTheirTitles()
    {
        // A list exported from the customer list comes back: its columns are in query order.
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        QTemporaryDir dir;
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return dir.filePath(u"list.xlsx"_s); });
        CustomerListWindow list(st.db());
        list.open();
        click(&list, "exportButton");
        SheetData sheet = readSheet(dir.filePath(u"list.xlsx"_s));
        QVERIFY(sheet.ok());
        // The changed cells are located by their titles, the same way checkImportSheet finds
        // columns in an exported list.
        const int remark = int(sheet.rows.first().indexOf(u"备用1"_s));
        const int address = int(sheet.rows.first().indexOf(u"联系地址"_s));
        sheet.rows[1][address] = u"东区一街1号B座"_s;
        sheet.rows[1][remark] = u"改过的"_s;
        const ImportCheck check = checkImportSheet(sheet);
        QVERIFY(check.byTitles);
        const ImportResult result = importCustomers(st.db(), check);
        // 张三's row now carries an address no customer has, so it imports as a new customer keeping
        // his other values. The four unchanged rows match customers the station holds and count as
        // held.
        QCOMPARE(result.imported, 1);
        // The other customers are the station's own, as it holds them, rules or not.
        QVERIFY(result.refused.isEmpty());
        QCOMPARE(result.held, 4);
        QSqlQuery q(st.db());
        QVERIFY(q.exec(u"select 客户姓名,联系电话,备用1,最后订水时间,手工编码 from 客户资料 where 联系地址='东区一街1号B座'"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"张三"_s);
        QCOMPARE(q.value(1).toString(), u"13800001111"_s);
        QCOMPARE(q.value(2).toString(), u"改过的"_s);
        QCOMPARE(q.value(3).toString(), u"2026-12-04 10:00:00"_s);
        QCOMPARE(q.value(4).toString(), u"K001"_s);
    }

    void importThroughTheList()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        QTemporaryDir dir;
        // A GBK file as older spreadsheet programs save CSV.
        const QString path = dir.filePath(u"客户.csv"_s);
        // Rows 2 to 5 of the file: 甲 is valid with a date and a remark, 乙 has no phone, 丙 repeats
        // 甲's address, and 丁 uses 李四's address, which only the import finds taken.
        writeFile(path, toGbk(importTitles().join(QLatin1Char(',')) + u"\r\n"
                                                                        "甲,13100000001,东区,一街,甲街1号,,,居民,,J1,2026/12/1,,好客户\r\n"
                                                                        "乙,,东区,,乙街2号\r\n"
                                                                        "丙,13100000003,西区,,甲街1号,,,居民\r\n"
                                                                        "丁,13100000004,西区,,东区二街5号,,,单位\r\n"_s));
        CustomerListWindow::setImportFileChooser([&](QWidget*) { return path; });
        CustomerListWindow list(st.db());
        list.open();
        list.show();
        QStringList report;
        QString summary;
        whenModal([&](QWidget* w) {
            summary = child<QLabel>(w, "importSummary")->text();
            auto* table = child<QTableWidget>(w, "refusedGrid");
            for (int r = 0; r < table->rowCount(); ++r)
                report << table->item(r, 0)->text() + QLatin1Char(' ') + table->item(r, 1)->text();
        });
        click(&list, "importButton");
        // kImportNotice is shown before anything else.
        QCOMPARE(prompter.messages().first().text, QString::fromUtf8(kImportNotice));
        QCOMPARE(summary, u"成功导入1个客户，以下3行没有导入："_s);
        QCOMPARE(report, (QStringList{u"3 请填写电话号码！！"_s, u"4 联系地址与第2行相同"_s, u"5 该客户地址已经存在"_s}));
        QCOMPARE(st.scalar(u"select 备用1 from 客户资料 where 客户姓名='甲'"_s).toString(), u"好客户"_s);
        // 2026/12/1 is stored as 2026-12-01.
        QCOMPARE(st.scalar(u"select 最后订水时间 from 客户资料 where 客户姓名='甲'"_s).toString(), u"2026-12-01"_s);
        // The list shows every customer afterwards, the imported one current.
        QCOMPARE(list.model()->count(), 6);
        QCOMPARE(child<QLabel>(&list, "resultLabel")->text(), u"查询结果：共有6条记录符合查询条件"_s);

        // Importing the same file again adds nothing and says why.
        report.clear();
        whenModal([&](QWidget* w) {
            summary = child<QLabel>(w, "importSummary")->text();
        });
        click(&list, "importButton");
        // 甲 is now held as identical, and the same three rows are refused again.
        QCOMPARE(summary, u"成功导入0个客户，1个客户本站已有且资料相同，没有重复导入，以下3行没有导入："_s);
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 6);

        // A file that cannot be read.
        writeFile(path, QByteArray("\x00\x01\x02", 3));
        prompter.clear();
        click(&list, "importButton");
        QVERIFY(prompter.last().startsWith(u"无法读取文件："_s));
    }

    // The file is read and checked off the desk's thread: the progress window answers, 取消 (or
    // Esc) stops the reading, and a reading program that dies half-way imports nothing.
    void importReadingCanBeStopped_data()
    {
        QTest::addColumn<QByteArray>("script");  // the .xls reading program's stand-in
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        // The first script sleeps for 30 seconds and has to be cut short by Escape. The second
        // writes a few bytes, sleeps a second and kills its own shell.
        QTest::newRow("cancelled while reading") << QByteArray("exec sleep 30") << true
                                                 << u"导入已取消，没有导入任何客户"_s;
        QTest::newRow("reading program killed half-way")
            << QByteArray(R"(printf 'WDX1T\000\000\000\000\000\000\000\000\003\000\000\000abc'; sleep 1; kill -KILL $$)")
            << false << u"无法读取文件：文件已损坏或格式不对"_s;
    }
    void importReadingCanBeStopped()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        TempStation st;
        seedCustomers(st);
        const int before = st.scalar(u"select count(*) from 客户资料"_s).toInt();
        RecordingPrompter prompter;
        QTemporaryDir dir;
        const QString program = dir.filePath(u"reader"_s);
        // Written with a shell line and made executable by its owner.
        writeFile(program, "#!/bin/sh\n" + script + "\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        // The import runs this script to read .xls files until the setting is cleared after the
        // click.
        setXlsReaderProgram(program, 60000);
        const QString path = dir.filePath(u"客户.xls"_s);
        // Eight given header bytes followed by 600 filler bytes.
        writeFile(path, QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, 'x'));
        CustomerListWindow::setImportFileChooser([&](QWidget*) { return path; });
        CustomerListWindow list(st.db());
        list.open();
        list.show();

        QString label;
        QTimer watch;
        watch.setInterval(20);
        // Polled every 20 ms, because the click below does not return until the import is over.
        // The label is taken once; a picture is saved when WD_SHOT_DIR is set; Escape goes to the
        // progress dialog when the row cancels.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = list.findChild<QProgressDialog*>(u"importProgress"_s);
            if (!dialog || !dialog->isVisible() || !label.isEmpty())
                return;
            label = dialog->labelText();
            if (!qEnvironmentVariableIsEmpty("WD_SHOT_DIR"))
                dialog->grab().save(QDir(qEnvironmentVariable("WD_SHOT_DIR")).filePath(u"importProgress.png"_s));
            if (cancel)
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        watch.start();
        QElapsedTimer clock;
        clock.start();
        click(&list, "importButton");
        watch.stop();
        setXlsReaderProgram({});
        QCOMPARE(label, u"正在读取文件……"_s);
        QCOMPARE(prompter.last(), message);
        // Far below the 30-second sleep, so cancelling stopped the script rather than waiting for
        // it to finish.
        QVERIFY(clock.elapsed() < 15000);
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), before);
        // Nothing was imported either way, and the button is usable again.
        QVERIFY(child<QPushButton>(&list, "importButton")->isEnabled());
    }

    void importRunsInOneTransaction()
    {
        TempStation st;
        SheetData sheet;
        sheet.rows << importTitles();
        for (int i = 1; i <= 120; ++i)
            sheet.rows << QStringList{u"客户%1"_s.arg(i), u"13000000%1"_s.arg(i), u"东区"_s, {}, u"地址%1"_s.arg(i), {}, {},
                                      u"居民"_s};
        const ImportCheck check = checkImportSheet(sheet);
        // Cancelled half-way: nothing stays.
        const ImportResult cancelled = importCustomers(st.db(), check, [](int done, int) { return done < 60; });
        QVERIFY(cancelled.cancelled);
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 0);
        // Another desk holding the write lock: the import fails whole, and says so.
        QSqlDatabase other = st.openSecondConnection();
        // A short lock wait, with the write lock held on the second connection, makes the import
        // fail rather than wait.
        TempStation::setLockWait(st.db(), 50);
        TempStation::holdWriteLock(other);
        const ImportResult failed = importCustomers(st.db(), check);
        QVERIFY(!failed.status.ok);
        QVERIFY2(failed.status.message.startsWith(u"导入失败，没有导入任何客户："_s), qPrintable(failed.status.message));
        QVERIFY(failed.status.message.contains(TempStation::lockedWord()));
        // Rolling back on the other connection releases the lock, and the same check then imports
        // all 120 rows.
        QVERIFY(QSqlQuery(other).exec(u"rollback"_s));
        QCOMPARE(importCustomers(st.db(), check).imported, 120);
    }

    // The import holds to the customer's own rules: each hostile cell is stored as the customer
    // service stores it, or the row is refused with the customer form's message.
    void hostileValuesThroughTheImport_data()
    {
        // addHostileRows supplies the column, value, stored and message columns fetched below.
        wd::test::addHostileRows();
    }
    void hostileValuesThroughTheImport()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        TempStation st;
        SheetData sheet;
        sheet.rows << importTitles();
        QStringList row{u"王小明"_s, u"13800000001"_s, u"东区"_s, u"一街"_s, u"东街1号"_s, {}, {}, u"居民"_s};
        // A valid row padded to the full title width, with the one hostile value placed in its
        // column.
        row.resize(importTitles().size());
        row[int(importTitles().indexOf(column))] = value;
        sheet.rows << row;
        const ImportResult result = importCustomers(st.db(), checkImportSheet(sheet));
        QVERIFY2(result.status.ok, qPrintable(result.status.message));
        // The sheet's data ends before the first row without an address.
        if (column == u"联系地址"_s && value.trimmed().isEmpty())
            message = u"联系地址为空，导入到此停止"_s;
        if (!message.isEmpty()) {
            // A refused row reports its message and stores nothing.
            QCOMPARE(result.imported, 0);
            QCOMPARE(result.refused.size(), 1);
            QCOMPARE(result.refused.first().reason, message);
            return;
        }
        QCOMPARE(result.imported, 1);
        // Otherwise the stored text must equal what the customer service keeps for that value.
        QCOMPARE(st.scalar(u"select %1 from 客户资料"_s.arg(column)).toString(), stored);
    }

    // A list exported from the customer list and imported into a fresh station gives back every
    // customer exactly, once; imported into the station it came from, it adds nothing.
    void exportedCustomersComeBackExactly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << u"客户资料.xlsx"_s;
        QTest::newRow("csv") << u"客户资料.csv"_s;
    }
    void exportedCustomersComeBackExactly()
    {
        QFETCH(QString, file);
        TempStation from;
        seedCustomers(from);
        // The seeded customers go but the master data stays, so only the customers built below are
        // exported.
        from.exec(u"delete from 客户资料"_s);
        int n = 0;
        for (const auto& h : wd::test::hostileCustomerValues()) {
            if (!h.message.isEmpty())
                continue;
            CustomerInput in;
            // One customer per hostile value the service accepts. Numbered fields are padded: for
            // n = 3 the phone is 0571-00000003 and the code 0003.
            ++n;
            in.name = u"客户%1"_s.arg(n);
            in.address = u"地址%1号"_s.arg(n);
            in.phone = u"0571-%1"_s.arg(n, 8, 10, QLatin1Char('0'));
            in.code = u"%1"_s.arg(n, 4, 10, QLatin1Char('0'));
            in.type = u"居民"_s;
            in.region = u"东区"_s;
            in.subRegion = n % 2 ? u"一街"_s : u"无"_s;
            in.company = u"单位%1"_s.arg(n);
            in.idCard = u"33010219900101%1"_s.arg(n, 4, 10, QLatin1Char('0'));
            in.birthday = u"5月%1日"_s.arg(n);
            in.remark = u"备注%1"_s.arg(n);
            if (n % 3 == 0)
                in.lastOrderTime = QDateTime(QDate(2026, 12, n % 28 + 1), QTime(8, n % 60, 5));
            // The hostile value overwrites whichever of these six columns it belongs to.
            for (auto [name, member] : {std::pair{"客户姓名", &CustomerInput::name}, {"联系地址", &CustomerInput::address},
                                        {"联系电话", &CustomerInput::phone}, {"手工编码", &CustomerInput::code},
                                        {"客户单位", &CustomerInput::company}, {"备用1", &CustomerInput::remark}})
                if (QString::fromUtf8(h.column) == QString::fromUtf8(name))
                    in.*member = h.value;
            const SaveResult r = saveCustomer(from.db(), in, {}, u"管理员"_s);
            // Two of the hostile addresses are one address once trimmed.
            if (!r.status && r.status.message == u"该客户地址已经存在！！"_s)
                continue;
            QVERIFY2(r.status.ok, qPrintable(r.status.message));
        }
        const int customers = from.scalar(u"select count(*) from 客户资料"_s).toInt();
        QVERIFY(customers > 10);

        RecordingPrompter prompter;
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
        {
            // The list lives in its own block, so it is gone before the file is read.
            CustomerListWindow list(from.db());
            list.open();
            click(&list, "exportButton");
            QCOMPARE(prompter.last(), u"导出成功！！"_s);
        }
        const SheetData sheet = readSheet(path);
        QVERIFY2(sheet.ok(), qPrintable(sheet.error));

        const QString columns = u"客户姓名,联系电话,客户地区,小区域,联系地址,客户单位,身份证号,客户类型,生日,手工编码,"
                                  "coalesce(最后订水时间,''),备用1"_s;
        // Each customer becomes one '|'-joined line in address order, with a missing last order
        // read as empty text, so the two stations compare line by line.
        auto rows = [&](TempStation& st) {
            QStringList out;
            QSqlQuery q(st.db());
            q.exec(u"select %1 from 客户资料 order by 联系地址"_s.arg(columns));
            while (q.next()) {
                QStringList r;
                for (int c = 0; c < q.record().count(); ++c)
                    r << q.value(c).toString();
                out << r.join(QChar(u'|'));
            }
            return out;
        };
        TempStation fresh;
        const ImportResult into = importCustomers(fresh.db(), checkImportSheet(sheet));
        QVERIFY2(into.status.ok, qPrintable(into.status.message));
        QVERIFY(into.refused.isEmpty());
        QCOMPARE(into.imported, customers);
        QCOMPARE(rows(fresh), rows(from));

        // Imported back into the station it came from, every row matches a held customer.
        const ImportResult again = importCustomers(from.db(), checkImportSheet(sheet));
        QCOMPARE(again.imported, 0);
        QVERIFY(again.refused.isEmpty());
        QCOMPARE(again.held, customers);
        QCOMPARE(from.scalar(u"select count(*) from 客户资料"_s).toInt(), customers);
    }

    // Customers stored before the rules (or with blanks around their texts) stay as the station
    // holds them: its own list imported into it adds and refuses nothing, though a fresh station
    // refuses what breaks a rule, and the same station refuses a row that was changed.
    void importingTheStationsOwnList_data()
    {
        QTest::addColumn<QString>("customers");  // (客户姓名,联系电话,客户类型,客户地区,联系地址,手工编码)
        QTest::addColumn<QString>("fresh");      // why a fresh station refuses the last row; empty: it takes all
        QTest::addColumn<QString>("changed");    // why this station refuses the first row renamed
        const QString taken = u"该客户地址已经存在"_s;
        // Each row inserts customers that break a rule or carry blanks, past the form. The second
        // column says why a fresh station refuses the last of them; the third says why this
        // station refuses its first row once renamed.
        QTest::newRow("no type") << u"('甲','13800000001',null,'东区','甲街1号','')"_s << u"请选择客户类型！！"_s
                                 << u"请选择客户类型！！"_s;
        QTest::newRow("no region") << u"('甲','13800000001','居民','','甲街1号',null)"_s << u"请选择客户地区！！"_s
                                   << u"请选择客户地区！！"_s;
        QTest::newRow("no phone") << u"('甲',null,'居民','东区','甲街1号','')"_s << u"请填写电话号码！！"_s
                                  << u"请填写电话号码！！"_s;
        QTest::newRow("underscore in the phone") << u"('甲','0571-8888_6666','居民','东区','甲街1号','')"_s
                                                 << u"电话号码只能由数字和+-()/等分隔符组成！！"_s
                                                 << u"电话号码只能由数字和+-()/等分隔符组成！！"_s;
        QTest::newRow("300 characters in the name")
            << u"('%1','13800000001','居民','东区','甲街1号','')"_s.arg(QString(300, QChar(u'长')))
            << u"客户姓名不能超过50个字！！"_s << taken;
        QTest::newRow("blanks around name and address") << u"(' 甲 ','13800000001','居民','东区','甲街1号 ','')"_s
                                                        << QString() << taken;
        QTest::newRow("two at one address")
            << u"('甲','13800000001','居民','东区','甲街1号',''),('乙','13800000002','居民','东区','甲街1号','')"_s
            << u"联系地址与第2行相同"_s << taken;
    }
    void importingTheStationsOwnList()
    {
        QFETCH(QString, customers);
        QFETCH(QString, fresh);
        QFETCH(QString, changed);
        TempStation st;
        // The customers go straight into the table, so neither the form's rules nor the import's
        // apply to them.
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,客户类型,客户地区,联系地址,手工编码) values "_s + customers);
        const int count = st.scalar(u"select count(*) from 客户资料"_s).toInt();
        RecordingPrompter prompter;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"客户资料.xlsx"_s);
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
        {
            CustomerListWindow list(st.db());
            list.open();
            click(&list, "exportButton");
        }
        SheetData sheet = readSheet(path);
        QVERIFY2(sheet.ok(), qPrintable(sheet.error));

        // The station's own export is held row for row: nothing added, nothing refused.
        const ImportResult again = importCustomers(st.db(), checkImportSheet(sheet));
        QVERIFY2(again.status.ok, qPrintable(again.status.message));
        QCOMPARE(again.imported, 0);
        QCOMPARE(again.refused.size(), 0);
        QCOMPARE(again.held, count);
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), count);

        TempStation other;
        const ImportResult into = importCustomers(other.db(), checkImportSheet(sheet));
        // A fresh station either takes every row or refuses just the last one with the given
        // reason. With two customers at one address, the second is refused as repeating sheet row
        // 2.
        QCOMPARE(into.imported, fresh.isEmpty() ? count : count - 1);
        QCOMPARE(into.refused.size(), fresh.isEmpty() ? 0 : 1);
        if (!fresh.isEmpty())
            QCOMPARE(into.refused.first().reason, fresh);

        // Renamed, row 1 no longer matches the customer it came from, so it is checked as a new
        // customer and refused. The others stay held.
        sheet.rows[1][int(sheet.rows.first().indexOf(u"客户姓名"_s))] = u"改名"_s;
        const ImportResult renamed = importCustomers(st.db(), checkImportSheet(sheet));
        QCOMPARE(renamed.imported, 0);
        QCOMPARE(renamed.held, count - 1);
        QCOMPARE(renamed.refused.size(), 1);
        QCOMPARE(renamed.refused.first().reason, changed);
    }

    void templateIsOurOwnExample()
    {
        TempStation st;
        RecordingPrompter prompter;
        QTemporaryDir dir;
        // The chooser keeps the suggested file name, so the template lands as 客户模板.xlsx in the
        // temporary folder.
        setSaveFileChooser([&](QWidget*, const QString&, const QString& suggested) {
            return dir.filePath(QFileInfo(suggested).fileName());
        });
        CustomerListWindow list(st.db());
        list.open();
        click(&list, "templateButton");
        QCOMPARE(prompter.last(), u"导出成功！！"_s);
        const SheetData sheet = readSheet(dir.filePath(u"客户模板.xlsx"_s));
        QVERIFY2(sheet.ok(), qPrintable(sheet.error));
        QCOMPARE(sheet.rows.first(), importTitles());
        // The example's phone keeps its dash, and its code keeps the leading zeros.
        QCOMPARE(sheet.cell(2, 1), u"0571-88886666"_s);
        QCOMPARE(sheet.cell(1, 9), u"0001"_s);
        // The example imports as it stands.
        const ImportCheck check = checkImportSheet(sheet);
        QCOMPARE(check.rows.size(), 2);
        QVERIFY(check.refused.isEmpty());
        // The example's date comes back as yyyy-mm-dd.
        QCOMPARE(check.rows.first().lastOrder, u"2024-05-03"_s);

        // "excel文件成批导入必看" puts the example into the station folder and opens it.
        UrlCatcher opener;
        // A handler for file URLs receives what QDesktopServices::openUrl is given, so the test
        // sees the URL without starting another program.
        QDesktopServices::setUrlHandler(u"file"_s, &opener, "open");
        Session::current().stationFolder = st.folder();
        prompter.clear();
        click(&list, "importHelpButton");
        QDesktopServices::unsetUrlHandler(u"file"_s);
        QCOMPARE(prompter.texts(), QStringList{QString::fromUtf8(kImportHelp)});
        const QString station = QDir(st.folder()).filePath(u"客户模板.xlsx"_s);
        QCOMPARE(opener.urls, QList<QUrl>{QUrl::fromLocalFile(station)});
        // The file put in the station folder holds the same rows as the exported template.
        QCOMPARE(readSheet(station).rows, sheet.rows);
    }

    // ------------------------------------------------------------------ Navigator

    void navigatorOpensTheList()
    {
        TempStation st;
        seedCustomers(st);
        // Registers the list's captions on the shared navigator.
        registerCustomerCommands();
        Navigator& nav = Navigator::instance();
        QVERIFY(nav.has(u"客户资料管理"_s));
        QVERIFY(nav.has(u"最后订水时间查询"_s));
        QVERIFY(nav.has(u"客户资料"_s));
        // The commands use the default connection, so the station is cloned under that name for
        // the block below and removed after it.
        QSqlDatabase::cloneDatabase(st.db(), QLatin1String(QSqlDatabase::defaultConnection)).open();
        {
            // Normal mode: one list, brought forward again.
            QWidget main;
            // The list opens as a child of the main widget; the second caption brings the same
            // list forward instead of opening another.
            QVERIFY(nav.open(u"客户资料管理"_s, &main));
            auto lists = main.findChildren<CustomerListWindow*>();
            QCOMPARE(lists.size(), 1);
            QVERIFY(lists.first()->isVisible());
            QCOMPARE(lists.first()->mode(), QString());
            QVERIFY(nav.open(u"最后订水时间查询"_s, &main));
            QCOMPARE(main.findChildren<CustomerListWindow*>().size(), 1);

            // A picker is a list of its own.
            QWidget asker;
            qint64 picked = 0;
            QPointer<QWidget> guard(&asker);
            NavContext ctx;
            ctx.mode = u"销售1"_s;
            ctx.searchText = u"13900002222"_s;
            ctx.searchField = u"电话"_s;
            // The guard keeps the callback from writing once the asker is gone.
            ctx.onPick = [guard, &picked](qint64 id) {
                if (guard)
                    picked = id;
            };
            QVERIFY(nav.open(u"客户资料管理"_s, &asker, ctx));
            auto* picker = asker.findChild<CustomerListWindow*>();
            QVERIFY(picker);
            QCOMPARE(picker->mode(), u"销售1"_s);
            // The picker searched the phone at once and found only 李四, id 2.
            QCOMPARE(picker->model()->count(), 1);
            picker->pick();
            QCOMPARE(picked, qint64(2));
            // The main list keeps its normal mode while the picker exists.
            QCOMPARE(lists.first()->mode(), QString());
        }
        // As at the end of commandsOpenTheirForms, the statement cache is cleared and the
        // connection closed before it is removed.
        clearStatementCache(QLatin1String(QSqlDatabase::defaultConnection));
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }
};

QTEST_MAIN(TestCustomerList)
#include "tst_customerlist.moc"
