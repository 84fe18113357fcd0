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
#include <QFileInfo>
#include <QSqlQuery>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <iconv.h>

using namespace wd;
using namespace wd::customers;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

Q_DECLARE_METATYPE(wd::customers::CustomerFilter)

// Takes the place of the desktop's file opener.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

template <class T>
T* child(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QString::fromUtf8(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

void click(QWidget* form, const char* name) { child<QPushButton>(form, name)->click(); }

void grantAll()
{
    Session& session = Session::current();
    session.rights = QStringList(9, QString(40, QLatin1Char('1')));
    session.operatorName = s("管理员");
    session.brandWord = s("禾沐");
    session.specialMode = s("0");
    session.business.commissionMode = s("产品");
}

// Five customers whose fields the search table below picks apart; "today" is 2026-12-12.
void seedCustomers(TempStation& st)
{
    st.exec(s("insert into 区域 (区域) values ('东区'),('西区'),('北区')"));
    st.exec(s("insert into 小区域 (区域,小区域) values ('东区','一街'),('东区','二街'),('西区','三街')"));
    st.exec(s("insert into 客户类型 (客户类型,提成) values ('居民',0),('单位',0)"));
    st.exec(s("insert into 产品列表 (产品名称,产品类型,单价) values ('纯净水','桶装水',12),('矿泉水','桶装水',15)"));
    st.exec(s("insert into 客户资料 (id,客户姓名,联系电话,手工编码,客户地区,小区域,客户类型,联系地址,客户单位,产品名称,"
              "最后订水时间,订水周期,提成,预付款剩余,积分) values "
              "(1,'张三','13800001111','K001','东区','一街','居民','东区一街1号','禾沐科技','纯净水','2026-12-04 10:00:00',7,0,50,12),"
              "(2,'李四','13900002222','K002','东区','二街','单位','东区二街5号','100%纯净','矿泉水','2026-12-06',7,null,0,0),"
              "(3,'王五','0571-8888_6666','A_1','西区','三街','居民','西区三街8号','','纯净水',null,null,1.5,0,0),"
              "(4,'赵六','13700003333',null,'西区','三街','单位','西区50%折扣店','禾沐','矿泉水','2026-11-01',null,0.5,0,0),"
              "(5,'钱七',null,'K005','北区','','居民','北区_小巷','','','2026-12-12 08:00:00',30,null,0,0)"));
    st.exec(s("insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (1,'张三','纯净水',8),(1,'张三','矿泉水',2)"));
}

QStringList namesOf(TempStation& st, const QList<qint64>& ids)
{
    QStringList names;
    for (qint64 id : ids)
        names << st.scalar(s("select 客户姓名 from 客户资料 where id=%1").arg(id)).toString();
    return names;
}

QStringList gridNames(Tkehu_list& list)
{
    QStringList names;
    CustomerListModel* m = list.model();
    const int column = CustomerListModel::columnOf(s("客户姓名"));
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->index(r, column).data().toString();
    return names;
}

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

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Runs body once the next modal dialog is up (and closes it if body leaves it open).
void whenModal(std::function<void(QWidget*)> body)
{
    QTimer::singleShot(0, [body] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            // The dialog may not be up yet: try again on the next turn.
            whenModal(body);
            return;
        }
        body(w);
        if (w->isVisible())
            w->close();
    });
}

struct Opened {
    int count = 0;
    NavContext context;
};

}  // namespace

class TestCustomerList : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        grantAll();
        Tkehu_list::setImportFileChooser({});
        setSaveFileChooser({});
        Session::current().stationFolder.clear();
    }

    // ------------------------------------------------------------------ search

    void searchCombinations_data()
    {
        QTest::addColumn<CustomerFilter>("filter");
        QTest::addColumn<QStringList>("names");
        auto row = [](const char* name, CustomerFilter f, const char* names) {
            QTest::newRow(name) << f << (*names ? s(names).split(QLatin1Char(',')) : QStringList());
        };
        const QStringList all = {s("张三"), s("李四"), s("王五"), s("赵六"), s("钱七")};
        CustomerFilter f;
        row("every field empty: all by number", f, "张三,李四,王五,赵六,钱七");
        f = {}; f.name = s("三");
        row("name contains, Chinese", f, "张三");
        f = {}; f.name = s("  五 ");
        row("typed blanks around are not searched for", f, "王五");
        f = {}; f.phone = s("0000");
        row("phone contains", f, "张三,李四,赵六");
        f = {}; f.phone = s("_");
        row("_ in a phone matches only itself", f, "王五");
        f = {}; f.phone = s("%");
        row("% in a phone matches only itself", f, "");
        f = {}; f.code = s("A_");
        row("_ in a code", f, "王五");
        f = {}; f.code = s("K00");
        row("code contains", f, "张三,李四,钱七");
        f = {}; f.company = s("0%纯");
        row("% in a company", f, "李四");
        f = {}; f.address = s("50%");
        row("% in an address", f, "赵六");
        f = {}; f.address = s("北区_");
        row("_ in an address", f, "钱七");
        f = {}; f.address = s("\\");
        row("the escape character itself", f, "");
        f = {}; f.region = s("东区");
        row("region equal", f, "张三,李四");
        f = {}; f.region = s("东区"); f.subRegion = s("二街");
        row("region and second level", f, "李四");
        f = {}; f.type = s("居民");
        row("type equal", f, "张三,王五,钱七");
        f = {}; f.product = s("纯净水");
        row("product equal", f, "张三,王五");
        f = {}; f.region = s("西区"); f.type = s("单位"); f.company = s("禾沐");
        row("region, type and company together", f, "赵六");
        f = {}; f.name = s("张"); f.phone = s("139");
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
        row("ordered by last order, none first", f, "王五,赵六,张三,李四,钱七");
        f = {}; f.orderByLastOrder = true; f.region = s("东区");
        row("ordered by last order within a region", f, "张三,李四");
        Q_UNUSED(all);
    }
    void searchCombinations()
    {
        QFETCH(CustomerFilter, filter);
        QFETCH(QStringList, names);
        TempStation st;
        seedCustomers(st);
        fillEmptyCodes(st.db());
        QCOMPARE(namesOf(st, searchCustomerIds(st.db(), filter)), names);
    }

    void statementBindsEveryTypedValue()
    {
        CustomerFilter f;
        f.name = s("x' or 1=1 --");
        f.region = s("东区'");
        const SearchStatement st = searchStatement(f, QDate(2026, 12, 12));
        QVERIFY(!st.where.contains(s("1=1 --")));
        QVERIFY(!st.where.contains(s("东区")));
        // the name, the region, and the name again in quoted trigrams for the contains-index
        QCOMPARE(st.values.size(), 3);
        QCOMPARE(st.values.at(0).second.toString(), s("%x' or 1=1 --%"));
        QCOMPARE(st.values.at(2).second.toString(), s("客户姓名 : (\"x' \" AND \"or \" AND \"1=1\" AND \" --\")"));
        QCOMPARE(containsPattern(s("5%_\\")), s("%5\\%\\_\\\\%"));
        // A title sort names only the list's own columns.
        QVERIFY(searchStatement({}, QDate(), s("id;drop table 客户资料")).orderBy == s(" order by id"));
        QCOMPARE(searchStatement({}, QDate(), s("联系电话"), Qt::DescendingOrder).orderBy, s(" order by 联系电话 desc,id"));
    }

    void modelReadsPagesAsTheGridReachesThem()
    {
        TempStation st;
        st.exec(s("with recursive n(i) as (select 1 union all select i+1 from n where i<450) "
                  "insert into 客户资料 (id,客户姓名,联系电话,联系地址) select i,'客户'||i,'138'||i,'地址'||i from n"));
        CustomerListModel model(st.db());
        model.search({});
        QCOMPARE(model.rowCount(), 450);
        QCOMPARE(model.columnCount(), listColumns().size());
        QCOMPARE(model.headerData(model.columnCount() - 1, Qt::Horizontal).toString(), s("Id"));
        const int name = CustomerListModel::columnOf(s("客户姓名"));
        QCOMPARE(model.index(0, name).data().toString(), s("客户1"));
        QCOMPARE(model.index(220, name).data().toString(), s("客户221"));
        // A customer deleted after the search keeps its place, empty, until the next search.
        st.exec(s("delete from 客户资料 where id=430"));
        QCOMPARE(model.index(429, name).data().toString(), QString());
        QCOMPARE(model.index(429, model.columnCount() - 1).data().toLongLong(), qint64(430));
        QCOMPARE(model.index(428, name).data().toString(), s("客户429"));
        QCOMPARE(model.index(449, name).data().toString(), s("客户450"));
        model.refresh();
        QCOMPARE(model.rowCount(), 449);
        // Sorting by a title orders the numbers in the database.
        model.sortBy(CustomerListModel::columnOf(s("联系电话")), Qt::DescendingOrder);
        QCOMPARE(model.index(0, name).data().toString(), s("客户99"));
        model.sortBy(-1, Qt::AscendingOrder);
        QCOMPARE(model.index(0, name).data().toString(), s("客户1"));
        // No read stays open: another desk can write at once.
        QSqlDatabase other = st.openSecondConnection();
        QVERIFY(QSqlQuery(other).exec(s("update 客户资料 set 备用1='x' where id=1")));
    }

    // ------------------------------------------------------------------ the form

    void listOpensWithEverySearchField()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        Tkehu_list list(st.db());
        QCOMPARE(list.windowTitle(), s("客户资料"));
        QCOMPARE(child<QLabel>(&list, "resultLabel")->text(), s("查询结果：共有0条数据符合条件"));
        list.open();
        list.show();
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(child<QLabel>(&list, "resultLabel")->text(), s("查询结果：共有5条记录符合查询条件"));
        QCOMPARE(gridNames(list), s("张三,李四,王五,赵六,钱七").split(QLatin1Char(',')));
        // Codes that were empty now hold text.
        QCOMPARE(st.scalar(s("select count(*) from 客户资料 where 手工编码 is null")).toInt(), 0);
        QCOMPARE(child<QDateEdit>(&list, "dateFrom")->date(), QDate(2026, 12, 12));
        QCOMPARE(child<QDateEdit>(&list, "dateTo")->date(), QDate(2026, 12, 12));
        QVERIFY(!child<QCheckBox>(&list, "noCommissionCheck")->isVisible());
        QCOMPARE(child<QComboBox>(&list, "regionBox")->count(), 4);  // empty entry and three regions
        QCOMPARE(child<QComboBox>(&list, "typeBox")->count(), 3);
        QCOMPARE(child<QComboBox>(&list, "productBox")->count(), 3);

        // The grid shows its columns in its own order.
        QHeaderView* header = list.grid()->horizontalHeader();
        const QStringList order = gridColumnOrder();
        for (int visual = 0; visual < order.size(); ++visual)
            QCOMPARE(list.model()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString(),
                     order.at(visual) == s("id") ? s("Id") : order.at(visual));

        // The ticket balances follow the current customer.
        auto* tickets = child<QTableView>(&list, "ticketGrid");
        QCOMPARE(tickets->model()->rowCount(), 2);
        list.selectCustomer(2);
        QCOMPARE(tickets->model()->rowCount(), 0);

        // Choosing a region refills the second level: an empty entry, then its streets.
        auto* region = child<QComboBox>(&list, "regionBox");
        region->setCurrentIndex(region->findText(s("东区")));
        auto* sub = child<QComboBox>(&list, "subRegionBox");
        QCOMPARE(sub->count(), 3);
        QCOMPARE(sub->itemText(0), QString());
        sub->setCurrentIndex(sub->findText(s("二街")));
        click(&list, "searchButton");
        QCOMPARE(gridNames(list), QStringList{s("李四")});
        QCOMPARE(child<QLabel>(&list, "resultLabel")->text(), s("查询结果：共有1条记录符合查询条件"));

        region->setCurrentIndex(0);
        child<QLineEdit>(&list, "phoneEdit")->setText(s("_"));
        child<QCheckBox>(&list, "orderByLastCheck")->setChecked(true);
        click(&list, "searchButton");
        QCOMPARE(gridNames(list), QStringList{s("王五")});

        // The region summary takes the list's place until the next search.
        click(&list, "regionSummaryButton");
        auto* pages = child<QStackedWidget>(&list, "pages");
        QCOMPARE(pages->currentWidget(), child<QTableView>(&list, "regionGrid"));
        QAbstractItemModel* summary = child<QTableView>(&list, "regionGrid")->model();
        QCOMPARE(summary->rowCount(), 3);
        int east = 0;
        for (int r = 0; r < 3; ++r)
            if (summary->index(r, 0).data().toString() == s("东区"))
                east = summary->index(r, 1).data().toInt();
        QCOMPARE(east, 2);
        click(&list, "searchButton");
        QVERIFY(pages->currentWidget() != child<QTableView>(&list, "regionGrid"));

        // Closing clears the fields the list clears.
        child<QLineEdit>(&list, "companyEdit")->setText(s("禾沐"));
        child<QCheckBox>(&list, "dateRangeCheck")->setChecked(true);
        list.close();
        QCOMPARE(child<QLineEdit>(&list, "phoneEdit")->text(), QString());
        QVERIFY(!child<QCheckBox>(&list, "orderByLastCheck")->isChecked());
        QVERIFY(!child<QCheckBox>(&list, "dateRangeCheck")->isChecked());
        QCOMPARE(child<QLineEdit>(&list, "companyEdit")->text(), s("禾沐"));
    }

    void commissionBoxFollowsTheCommissionMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("shown");
        QTest::newRow("by product") << s("产品") << false;
        QTest::newRow("by region") << s("客户地区") << true;
        QTest::newRow("by type") << s("客户类型") << true;
    }
    void commissionBoxFollowsTheCommissionMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, shown);
        TempStation st;
        seedCustomers(st);
        Session::current().business.commissionMode = mode;
        Tkehu_list list(st.db());
        list.show();
        child<QCheckBox>(&list, "noCommissionCheck")->setChecked(true);
        list.open();
        auto* box = child<QCheckBox>(&list, "noCommissionCheck");
        QCOMPARE(box->isVisible(), shown);
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        click(&list, "searchButton");
        QCOMPARE(list.model()->count(), shown ? 3 : 5);
    }

    void searchFieldFilledByTheCaller_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("phone") << s("电话") << s("1390") << s("phoneEdit") << QStringList{s("李四")};
        QTest::newRow("name") << s("姓名") << s("六") << s("nameEdit") << QStringList{s("赵六")};
        QTest::newRow("code") << s("编码") << s("K00") << s("codeEdit") << s("张三,李四,钱七").split(QLatin1Char(','));
        QTest::newRow("address") << s("地址") << s("三街") << s("addressEdit") << QStringList{s("王五")};
    }
    void searchFieldFilledByTheCaller()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, edit);
        QFETCH(QStringList, names);
        TempStation st;
        seedCustomers(st);
        Tkehu_list list(st.db());
        NavContext ctx;
        ctx.mode = s("销售1");
        ctx.searchText = text;
        ctx.searchField = field;
        list.open(ctx);
        QCOMPARE(list.findChild<QLineEdit*>(edit)->text(), text);
        QCOMPARE(gridNames(list), names);
    }

    void titleClicksCycleTheOrder()
    {
        TempStation st;
        seedCustomers(st);
        Tkehu_list list(st.db());
        list.open();
        list.show();
        list.selectCustomer(4);
        const int phone = CustomerListModel::columnOf(s("联系电话"));
        QHeaderView* header = list.grid()->horizontalHeader();
        emit header->sectionClicked(phone);
        // NULL first, then text order.
        QCOMPARE(gridNames(list), s("钱七,王五,赵六,张三,李四").split(QLatin1Char(',')));
        QCOMPARE(list.currentCustomerId(), qint64(4));
        QVERIFY(header->isSortIndicatorShown());
        emit header->sectionClicked(phone);
        QCOMPARE(gridNames(list), s("李四,张三,赵六,王五,钱七").split(QLatin1Char(',')));
        emit header->sectionClicked(phone);
        QCOMPARE(gridNames(list), s("张三,李四,王五,赵六,钱七").split(QLatin1Char(',')));
        QVERIFY(!header->isSortIndicatorShown());
        // Money sorts as numbers.
        const int prepaid = CustomerListModel::columnOf(s("预付款剩余"));
        emit header->sectionClicked(prepaid);
        emit header->sectionClicked(prepaid);
        QCOMPARE(gridNames(list).first(), s("张三"));
        QCOMPARE(list.model()->index(0, prepaid).data().toString(), s("50"));
    }

    void specialModeHidesColumns_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("normal") << s("0") << false;
        QTest::newRow("晴川未晚") << s("晴川未晚") << true;
    }
    void specialModeHidesColumns()
    {
        QFETCH(QString, mode);
        QFETCH(bool, hidden);
        TempStation st;
        Session::current().specialMode = mode;
        Tkehu_list list(st.db());
        list.open();
        const QStringList hides = {s("预付款剩余"), s("积分"), s("洗机频率"), s("最后洗机时间"), s("下次洗机时间")};
        for (const QString& field : listColumns())
            QCOMPARE(list.grid()->isColumnHidden(CustomerListModel::columnOf(field)), hidden && hides.contains(field));
    }

    void rightsGateImportExportAndEdit_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("importExport");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("message");
        QTest::newRow("both") << QStringList{s("111111111")} << true << true << QString();
        QTest::newRow("import and export only") << QStringList{s("111111110")} << true << false << QString();
        QTest::newRow("edit only") << QStringList{s("111111101")} << false << true << QString();
        QTest::newRow("short string denies") << QStringList{s("1111111")} << false << false << QString();
        QTest::newRow("unreadable") << QStringList() << false << false << s("权限读取错误");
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
        Tkehu_list list(st.db());
        list.open();
        QCOMPARE(child<QPushButton>(&list, "importButton")->isEnabled(), importExport);
        QCOMPARE(child<QPushButton>(&list, "exportButton")->isEnabled(), importExport);
        QCOMPARE(child<QPushButton>(&list, "editButton")->isEnabled(), edit);
        QCOMPARE(list.findChild<QAction*>(s("menu导出到excel文件"))->isEnabled(), importExport);
        QCOMPARE(list.findChild<QAction*>(s("menu修改客户"))->isEnabled(), edit);
        QCOMPARE(prompter.last(), message);
    }

    // ------------------------------------------------------------------ picker

    void pickerHandsTheCustomerBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("key");  // 0: double-click
        QTest::addColumn<bool>("picked");
        QTest::newRow("销售1, double-click") << s("销售1") << 0 << true;
        QTest::newRow("水票销售, double-click") << s("水票销售") << 0 << true;
        QTest::newRow("回收水票, a letter key") << s("回收水票") << int(Qt::Key_A) << true;
        QTest::newRow("销售2, Enter") << s("销售2") << int(Qt::Key_Return) << true;
        QTest::newRow("回收水票, arrow keys still move") << s("回收水票") << int(Qt::Key_Down) << false;
        QTest::newRow("水票销售, keys do not pick") << s("水票销售") << int(Qt::Key_A) << false;
        QTest::newRow("饮水机租借流水帐 only looks") << s("饮水机租借流水帐") << 0 << false;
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
        QPointer<Tkehu_list> list = openCustomerList(&asker, ctx, st.db());
        QVERIFY(list);
        QVERIFY(list->isWindow());
        QVERIFY(list->isVisible());
        QCOMPARE(list->mode(), mode);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        list->selectCustomer(3);
        QTableView* grid = list->grid();
        if (key == 0) {
            const QRect cell = grid->visualRect(grid->currentIndex());
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            QTest::keyClick(grid, Qt::Key(key));
        }
        if (picked) {
            QCOMPARE(handed, QList<qint64>{3});
            QVERIFY(!list || !list->isVisible());
        } else {
            QVERIFY(handed.isEmpty());
            QVERIFY(list && list->isVisible());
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
        ctx.mode = s("销售1");
        ctx.onPick = [&calls](qint64) { ++calls; };  // deliberately unguarded
        Tkehu_list list(st.db());
        list.open(ctx, asker);
        list.show();
        delete asker;
        list.pick();
        QCOMPARE(calls, 0);
        QVERIFY(!list.isVisible());

        // A picker window belongs to the form that asked and goes with it.
        auto* asker2 = new QWidget;
        QPointer<Tkehu_list> picker = openCustomerList(asker2, ctx, st.db());
        delete asker2;
        QVERIFY(!picker);
        QCOMPARE(calls, 0);
    }

    void doubleClickWithoutModeEdits()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        Tkehu_list list(st.db());
        list.open();
        list.show();
        list.selectCustomer(2);
        QString opened;
        QString name;
        whenModal([&](QWidget* w) {
            opened = w->windowTitle();
            name = child<QLineEdit>(w, "name")->text();
        });
        list.pick();
        QCOMPARE(opened, s("客户管理"));
        QCOMPARE(name, s("李四"));
        QVERIFY(list.isVisible());

        // Without the right to change customers a double-click does nothing.
        Session::current().rights = QStringList{s("111111110")};
        list.open();
        opened.clear();
        list.pick();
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
        for (const char* caption : {"手工订水", "水票销售", "客户退水票", "空桶出租", "租桶回收", "借桶归还", "饮水机租借",
                                    "修改水票剩余数量", "客户追踪"})
            nav.registerCommand(s(caption), [&opened, c = s(caption)](QWidget*, const NavContext& ctx) {
                opened[c].count++;
                opened[c].context = ctx;
            });
        // "预交货款" changes the customer's balance; the list searches again afterwards.
        nav.registerCommand(s("预交货款"), [&opened, &st](QWidget*, const NavContext& ctx) {
            opened[s("预交货款")].count++;
            opened[s("预交货款")].context = ctx;
            st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址) values ('新客','1','新址')"));
        });

        Tkehu_list list(st.db());
        list.open();
        list.show();
        list.selectCustomer(4);
        const QList<QPair<const char*, const char*>> buttons = {
            {"directOrderButton", "手工订水"},     {"ticketSaleButton", "水票销售"},     {"ticketReturnButton", "客户退水票"},
            {"bucketRentButton", "空桶出租"},      {"bucketTakeBackButton", "租桶回收"}, {"bucketReturnButton", "借桶归还"},
            {"trackingButton", "客户追踪"},        {"prepaidButton", "预交货款"},
        };
        for (const auto& [button, target] : buttons) {
            QVERIFY2(child<QPushButton>(&list, button)->isEnabled(), button);
            click(&list, button);
            QCOMPARE(opened.value(s(target)).count, 1);
            QCOMPARE(opened.value(s(target)).context.customerId, s("4"));
        }
        QCOMPARE(list.model()->count(), 6);  // searched again after the prepaid payment

        const QList<QPair<const char*, const char*>> popup = {
            {"popup手工开单", "手工订水"}, {"popup水票销售", "水票销售"}, {"popup水票回收", "客户退水票"},
            {"popup空桶出租", "空桶出租"}, {"popup空桶回收", "租桶回收"}, {"popup客户追踪", "客户追踪"},
            {"popup饮水机租借", "饮水机租借"}, {"popup修改水票剩余数量", "修改水票剩余数量"},
        };
        for (const auto& [action, target] : popup) {
            const int before = opened.value(s(target)).count;
            list.findChild<QAction*>(s(action))->trigger();
            QCOMPARE(opened.value(s(target)).count, before + 1);
            QCOMPARE(opened.value(s(target)).context.customerId, s("4"));
        }
        QVERIFY(prompter.messages().isEmpty());

        // Tracking on an empty list.
        child<QLineEdit>(&list, "nameEdit")->setText(s("无此人"));
        click(&list, "searchButton");
        const int tracked = opened.value(s("客户追踪")).count;
        click(&list, "trackingButton");
        QCOMPARE(prompter.last(), s("没有选择任何客户！！"));
        QCOMPARE(opened.value(s("客户追踪")).count, tracked);

        // The commands above refer to this test's locals: leave harmless ones behind.
        for (const QString& caption : opened.keys())
            nav.registerCommand(caption, [](QWidget*, const NavContext&) {});
    }

    void commandsOfAbsentFormsStayDisabled()
    {
        TempStation st;
        seedCustomers(st);
        Tkehu_list list(st.db());
        list.open();
        // Nothing in this test program registers a tutorial.
        QVERIFY(!child<QPushButton>(&list, "videoButton")->isEnabled());
        QVERIFY(!Navigator::instance().has(s("网络视频教程")));
    }

    void newEditAndDeleteThroughTheRecordForm()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        Tkehu_list list(st.db());
        list.open();
        list.show();

        // "新建": the record form for a new customer; afterwards the list shows and selects it.
        whenModal([](QWidget* w) {
            child<QLineEdit>(w, "name")->setText(s("孙八"));
            child<QLineEdit>(w, "address")->setText(s("南区9号"));
            child<QLineEdit>(w, "phone")->setText(s("13600006666"));
            for (auto [box, text] : {std::pair{"customerType", "居民"}, std::pair{"region", "东区"}})
                child<QComboBox>(w, box)->setCurrentIndex(child<QComboBox>(w, box)->findText(s(text)));
            click(w, "okButton");
        });
        click(&list, "newButton");
        const qint64 sun = st.scalar(s("select id from 客户资料 where 客户姓名='孙八'")).toLongLong();
        QVERIFY(sun > 5);
        QCOMPARE(list.model()->count(), 6);
        QCOMPARE(list.currentCustomerId(), sun);

        // "修改" through the form menu opens the current customer.
        QString name;
        whenModal([&](QWidget* w) { name = child<QLineEdit>(w, "name")->text(); });
        list.findChild<QAction*>(s("menu修改客户"))->trigger();
        QCOMPARE(name, s("孙八"));

        // "删除" asks first; Cancel keeps the customer.
        prompter.answer(false);
        click(&list, "deleteButton");
        QCOMPARE(st.scalar(s("select count(*) from 客户资料 where id=%1").arg(sun)).toInt(), 1);
        click(&list, "deleteButton");
        QCOMPARE(st.scalar(s("select count(*) from 客户资料 where id=%1").arg(sun)).toInt(), 0);
        QCOMPARE(list.model()->count(), 5);
        QCOMPARE(prompter.messages().last().text, s(kDeleteQuestion));

        // On an empty list "修改" finds nothing; "删除" asks first and then finds nothing.
        child<QLineEdit>(&list, "nameEdit")->setText(s("无此人"));
        click(&list, "searchButton");
        QCOMPARE(list.model()->count(), 0);
        prompter.clear();
        click(&list, "editButton");
        QCOMPARE(prompter.texts(), QStringList{s("没有找到任何数据！！")});
        prompter.clear();
        prompter.answer(false);
        click(&list, "deleteButton");
        QCOMPARE(prompter.texts(), QStringList{s(kDeleteQuestion)});
        prompter.clear();
        prompter.answer(true);
        click(&list, "deleteButton");
        QCOMPARE(prompter.texts(), (QStringList{s(kDeleteQuestion), s("没有找到任何数据！！")}));
        QCOMPARE(st.scalar(s("select count(*) from 客户资料")).toInt(), 5);
    }

    // ------------------------------------------------------------------ export

    void exportReadsBack()
    {
        TempStation st;
        seedCustomers(st);
        st.exec(s("update 客户资料 set 联系电话='013800001111', 手工编码='0042' where id=1"));
        RecordingPrompter prompter;
        QTemporaryDir dir;
        QString asked;
        setSaveFileChooser([&](QWidget*, const QString&, const QString& suggested) {
            asked = suggested;
            return dir.filePath(s("客户.xlsx"));
        });
        Tkehu_list list(st.db());
        list.open();
        click(&list, "exportButton");
        QCOMPARE(prompter.last(), s("导出成功！！"));
        QVERIFY(asked.endsWith(s("客户资料.xlsx")));

        const SheetData sheet = readSheet(dir.filePath(s("客户.xlsx")));
        QVERIFY2(sheet.ok(), qPrintable(sheet.error));
        // Every column of the query but the last (the customer number), in query order.
        QStringList titles = listColumns();
        titles.removeLast();
        QCOMPARE(sheet.rows.first(), titles);
        QCOMPARE(sheet.rows.size(), 6);
        auto col = [&](const char* field) { return int(titles.indexOf(s(field))); };
        // Leading zeros of telephone and code survive: they were written as text.
        QCOMPARE(sheet.cell(1, col("联系电话")), s("013800001111"));
        QCOMPARE(sheet.cell(1, col("手工编码")), s("0042"));
        QCOMPARE(sheet.cell(1, col("客户姓名")), s("张三"));
        QCOMPARE(sheet.cell(1, col("最后订水时间")), s("2026-12-04 10:00:00"));
        QCOMPARE(sheet.cell(1, col("预付款剩余")), s("50"));
        QCOMPARE(sheet.cell(1, col("订水周期")), s("7"));
        QCOMPARE(sheet.cell(3, col("联系电话")), s("0571-8888_6666"));
        QCOMPARE(sheet.cell(5, col("联系电话")), QString());
        QCOMPARE(sheet.cell(5, col("联系地址")), s("北区_小巷"));

        // The export follows the search.
        child<QComboBox>(&list, "regionBox")->setCurrentIndex(child<QComboBox>(&list, "regionBox")->findText(s("西区")));
        click(&list, "searchButton");
        click(&list, "exportButton");
        QCOMPARE(readSheet(dir.filePath(s("客户.xlsx"))).rows.size(), 3);
    }

    // ------------------------------------------------------------------ import

    void importDates_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << QString() << QDate() << true;
        QTest::newRow("iso") << s("2024-05-03") << QDate(2024, 5, 3) << true;
        QTest::newRow("slashes") << s("2024/5/3") << QDate(2024, 5, 3) << true;
        QTest::newRow("Chinese") << s("2024年5月3日") << QDate(2024, 5, 3) << true;
        QTest::newRow("with a time") << s("2024-05-03 14:20:00") << QDate(2024, 5, 3) << true;
        QTest::newRow("day number") << s("45415") << QDate(2024, 5, 3) << true;
        QTest::newRow("day number with a time") << s("45415.75") << QDate(2024, 5, 3) << true;
        QTest::newRow("day 1") << s("1") << QDate(1900, 1, 1) << true;
        QTest::newRow("day 61") << s("61") << QDate(1900, 3, 1) << true;
        QTest::newRow("the day that never was") << s("60") << QDate() << false;
        QTest::newRow("words") << s("上个月") << QDate() << false;
        QTest::newRow("no such day") << s("2024-02-30") << QDate() << false;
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
        sheet.rows << s("姓名,电话,地区,小区,地址,单位,身份证,类型,生日,编码,最后订水,编号,备注").split(QLatin1Char(','));
        auto row = [](std::initializer_list<const char*> cells) {
            QStringList r;
            for (const char* c : cells)
                r << s(c);
            return r;
        };
        const QString longName(51, QChar(u'名'));
        sheet.rows << row({"周一", "13011110000", "东区", "一街", " 新街1号 ", "", "", "居民", "", "N01", "2024-05-03", "77", "备注一"})
                   << row({"", "13011110001", "东区", "", "新街2号", "", "", "居民"})
                   << row({"吴二", "", "东区", "", "新街3号", "", "", "居民"})
                   << (QStringList{longName, s("13011110003"), s("东区"), {}, s("新街4号"), {}, {}, s("居民")})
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
            {3, s("请填写客户姓名！！")},
            {4, s("请填写电话号码！！")},
            {5, s("客户姓名不能超过50个字！！")},
            {6, s("最后订水时间不是日期：上个月")},
            {7, s("联系地址与第2行相同")},
            {10, s("请选择客户类型！！")},
            {11, s("电话号码只能由数字和+-()/等分隔符组成！！")},
        };
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(check.refused.at(i).row, expected.at(i).first);
            QCOMPARE(check.refused.at(i).reason, expected.at(i).second);
        }

        const ImportResult result = importCustomers(st.db(), check);
        QVERIFY2(result.status.ok, qPrintable(result.status.message));
        QCOMPARE(result.imported, 2);
        QCOMPARE(result.refused.size(), 8);
        QCOMPARE(result.refused.at(5).row, 8);
        QCOMPARE(result.refused.at(5).reason, s("该客户地址已经存在"));
        QCOMPARE(st.scalar(s("select count(*) from 客户资料")).toInt(), 7);
        // Cells trimmed, column 12 not read, the date as yyyy-mm-dd, totals 0.
        QSqlQuery q(st.db());
        QVERIFY(q.exec(s("select 客户姓名,联系电话,客户地区,小区域,联系地址,手工编码,最后订水时间,备用1,订水总数量,"
                         "订水总金额,订水总次数,积分,预付款剩余,客户单位 from 客户资料 where id>5 order by id")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), s("周一"));
        QCOMPARE(q.value(4).toString(), s("新街1号"));
        QCOMPARE(q.value(5).toString(), s("N01"));
        QCOMPARE(q.value(6).toString(), s("2024-05-03"));
        QCOMPARE(q.value(7).toString(), s("备注一"));
        for (int c = 8; c <= 12; ++c)
            QCOMPARE(q.value(c).toDouble(), 0.0);
        QVERIFY(!q.value(13).isNull());  // an empty cell is stored as empty text
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), s("013011110007"));
        QCOMPARE(q.value(5).toString(), s("0008"));
        QCOMPARE(q.value(6).toString(), s("2024-05-03"));
        QVERIFY(!q.next());
    }

    void importStopsAtTheFirstEmptyAddress()
    {
        TempStation st;
        SheetData sheet;
        sheet.rows << importTitles();
        for (int i = 1; i <= 6; ++i)
            sheet.rows << QStringList{s("客户%1").arg(i), s("1300000000%1").arg(i), s("东区"), {},
                                      i == 4 ? s("   ") : s("地址%1").arg(i), {}, {}, s("居民")};
        const ImportCheck check = checkImportSheet(sheet);
        QCOMPARE(check.rows.size(), 3);
        QCOMPARE(check.stopRow, 5);
        QCOMPARE(check.refused.size(), 1);
        QCOMPARE(check.refused.first().row, 5);
        QCOMPARE(check.refused.first().reason, s("联系地址为空，导入到此停止，其后2行没有导入"));
        QCOMPARE(importCustomers(st.db(), check).imported, 3);

        // A file that simply ends reports nothing.
        sheet.rows.resize(4);
        QVERIFY(checkImportSheet(sheet).refused.isEmpty());
    }

    void importFindsColumnsByTheirTitles()
    {
        // A list exported from the customer list comes back: its columns are in query order.
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        QTemporaryDir dir;
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return dir.filePath(s("list.xlsx")); });
        Tkehu_list list(st.db());
        list.open();
        click(&list, "exportButton");
        SheetData sheet = readSheet(dir.filePath(s("list.xlsx")));
        QVERIFY(sheet.ok());
        const int remark = int(sheet.rows.first().indexOf(s("备用1")));
        const int address = int(sheet.rows.first().indexOf(s("联系地址")));
        sheet.rows[1][address] = s("东区一街1号B座");
        sheet.rows[1][remark] = s("改过的");
        const ImportCheck check = checkImportSheet(sheet);
        QVERIFY(check.byTitles);
        const ImportResult result = importCustomers(st.db(), check);
        QCOMPARE(result.imported, 1);
        QStringList reasons;
        for (const RefusedRow& r : result.refused)
            reasons << QString::number(r.row) + QLatin1Char(' ') + r.reason;
        QCOMPARE(reasons, (QStringList{s("3 该客户地址已经存在"), s("4 电话号码只能由数字和+-()/等分隔符组成！！"),
                                       s("5 该客户地址已经存在"), s("6 请填写电话号码！！")}));
        QSqlQuery q(st.db());
        QVERIFY(q.exec(s("select 客户姓名,联系电话,备用1,最后订水时间,手工编码 from 客户资料 where 联系地址='东区一街1号B座'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), s("张三"));
        QCOMPARE(q.value(1).toString(), s("13800001111"));
        QCOMPARE(q.value(2).toString(), s("改过的"));
        QCOMPARE(q.value(3).toString(), s("2026-12-04 10:00:00"));
        QCOMPARE(q.value(4).toString(), s("K001"));
    }

    void importThroughTheList()
    {
        TempStation st;
        seedCustomers(st);
        RecordingPrompter prompter;
        QTemporaryDir dir;
        // A GBK file as older spreadsheet programs save CSV.
        const QString path = dir.filePath(s("客户.csv"));
        writeFile(path, toGbk(importTitles().join(QLatin1Char(',')) + s("\r\n"
                                                                        "甲,13100000001,东区,一街,甲街1号,,,居民,,J1,2026/12/1,,好客户\r\n"
                                                                        "乙,,东区,,乙街2号\r\n"
                                                                        "丙,13100000003,西区,,甲街1号,,,居民\r\n"
                                                                        "丁,13100000004,西区,,东区二街5号,,,单位\r\n")));
        Tkehu_list::setImportFileChooser([&](QWidget*) { return path; });
        Tkehu_list list(st.db());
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
        QCOMPARE(prompter.messages().first().text, s(kImportNotice));
        QCOMPARE(summary, s("成功导入1个客户，以下3行没有导入："));
        QCOMPARE(report, (QStringList{s("3 请填写电话号码！！"), s("4 联系地址与第2行相同"), s("5 该客户地址已经存在")}));
        QCOMPARE(st.scalar(s("select 备用1 from 客户资料 where 客户姓名='甲'")).toString(), s("好客户"));
        QCOMPARE(st.scalar(s("select 最后订水时间 from 客户资料 where 客户姓名='甲'")).toString(), s("2026-12-01"));
        // The list shows every customer afterwards, the imported one current.
        QCOMPARE(list.model()->count(), 6);
        QCOMPARE(child<QLabel>(&list, "resultLabel")->text(), s("查询结果：共有6条记录符合查询条件"));

        // Importing the same file again adds nothing and says why.
        report.clear();
        whenModal([&](QWidget* w) {
            summary = child<QLabel>(w, "importSummary")->text();
        });
        click(&list, "importButton");
        QCOMPARE(summary, s("成功导入0个客户，以下4行没有导入："));
        QCOMPARE(st.scalar(s("select count(*) from 客户资料")).toInt(), 6);

        // A file that cannot be read.
        writeFile(path, QByteArray("\x00\x01\x02", 3));
        prompter.clear();
        click(&list, "importButton");
        QVERIFY(prompter.last().startsWith(s("无法读取文件：")));
    }

    void importRunsInOneTransaction()
    {
        TempStation st;
        SheetData sheet;
        sheet.rows << importTitles();
        for (int i = 1; i <= 120; ++i)
            sheet.rows << QStringList{s("客户%1").arg(i), s("13000000%1").arg(i), s("东区"), {}, s("地址%1").arg(i), {}, {},
                                      s("居民")};
        const ImportCheck check = checkImportSheet(sheet);
        // Cancelled half-way: nothing stays.
        const ImportResult cancelled = importCustomers(st.db(), check, [](int done, int) { return done < 60; });
        QVERIFY(cancelled.cancelled);
        QCOMPARE(st.scalar(s("select count(*) from 客户资料")).toInt(), 0);
        // Another desk holding the write lock: the import fails whole, and says so.
        QSqlDatabase other = st.openSecondConnection();
        QSqlQuery lock(other);
        QVERIFY(lock.exec(s("pragma busy_timeout=0")));
        QVERIFY(QSqlQuery(st.db()).exec(s("pragma busy_timeout=50")));
        QVERIFY(lock.exec(s("begin immediate")));
        const ImportResult failed = importCustomers(st.db(), check);
        QVERIFY(!failed.status.ok);
        QVERIFY(failed.status.message.startsWith(s("导入失败，没有导入任何客户：")));
        QVERIFY(lock.exec(s("rollback")));
        QCOMPARE(importCustomers(st.db(), check).imported, 120);
    }

    // The import holds to the customer's own rules: each hostile cell is stored as the customer
    // service stores it, or the row is refused with the customer form's message.
    void hostileValuesThroughTheImport_data()
    {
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
        QStringList row{s("王小明"), s("13800000001"), s("东区"), s("一街"), s("东街1号"), {}, {}, s("居民")};
        row.resize(importTitles().size());
        row[int(importTitles().indexOf(column))] = value;
        sheet.rows << row;
        const ImportResult result = importCustomers(st.db(), checkImportSheet(sheet));
        QVERIFY2(result.status.ok, qPrintable(result.status.message));
        // The sheet's data ends before the first row without an address.
        if (column == s("联系地址") && value.trimmed().isEmpty())
            message = s("联系地址为空，导入到此停止");
        if (!message.isEmpty()) {
            QCOMPARE(result.imported, 0);
            QCOMPARE(result.refused.size(), 1);
            QCOMPARE(result.refused.first().reason, message);
            return;
        }
        QCOMPARE(result.imported, 1);
        QCOMPARE(st.scalar(s("select %1 from 客户资料").arg(column)).toString(), stored);
    }

    // A list exported from the customer list and imported into a fresh station gives back every
    // customer exactly, once; imported into the station it came from, it adds nothing.
    void exportedCustomersComeBackExactly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << s("客户资料.xlsx");
        QTest::newRow("csv") << s("客户资料.csv");
    }
    void exportedCustomersComeBackExactly()
    {
        QFETCH(QString, file);
        TempStation from;
        seedCustomers(from);
        from.exec(s("delete from 客户资料"));
        int n = 0;
        for (const auto& h : wd::test::hostileCustomerValues()) {
            if (!h.message.isEmpty())
                continue;
            CustomerInput in;
            ++n;
            in.name = s("客户%1").arg(n);
            in.address = s("地址%1号").arg(n);
            in.phone = s("0571-%1").arg(n, 8, 10, QLatin1Char('0'));
            in.code = s("%1").arg(n, 4, 10, QLatin1Char('0'));
            in.type = s("居民");
            in.region = s("东区");
            in.subRegion = n % 2 ? s("一街") : s("无");
            in.company = s("单位%1").arg(n);
            in.idCard = s("33010219900101%1").arg(n, 4, 10, QLatin1Char('0'));
            in.birthday = s("5月%1日").arg(n);
            in.remark = s("备注%1").arg(n);
            if (n % 3 == 0)
                in.lastOrderTime = QDateTime(QDate(2026, 12, n % 28 + 1), QTime(8, n % 60, 5));
            for (auto [name, member] : {std::pair{"客户姓名", &CustomerInput::name}, {"联系地址", &CustomerInput::address},
                                        {"联系电话", &CustomerInput::phone}, {"手工编码", &CustomerInput::code},
                                        {"客户单位", &CustomerInput::company}, {"备用1", &CustomerInput::remark}})
                if (s(h.column) == s(name))
                    in.*member = h.value;
            const SaveResult r = saveCustomer(from.db(), in, {}, s("管理员"));
            // Two of the hostile addresses are one address once trimmed.
            if (!r.status && r.status.message == s("该客户地址已经存在！！"))
                continue;
            QVERIFY2(r.status.ok, qPrintable(r.status.message));
        }
        const int customers = from.scalar(s("select count(*) from 客户资料")).toInt();
        QVERIFY(customers > 10);

        RecordingPrompter prompter;
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
        {
            Tkehu_list list(from.db());
            list.open();
            click(&list, "exportButton");
            QCOMPARE(prompter.last(), s("导出成功！！"));
        }
        const SheetData sheet = readSheet(path);
        QVERIFY2(sheet.ok(), qPrintable(sheet.error));

        const QString columns = s("客户姓名,联系电话,客户地区,小区域,联系地址,客户单位,身份证号,客户类型,生日,手工编码,"
                                  "coalesce(最后订水时间,''),备用1");
        auto rows = [&](TempStation& st) {
            QStringList out;
            QSqlQuery q(st.db());
            q.exec(s("select %1 from 客户资料 order by 联系地址").arg(columns));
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

        const ImportResult again = importCustomers(from.db(), checkImportSheet(sheet));
        QCOMPARE(again.imported, 0);
        QCOMPARE(again.refused.size(), customers);
        QCOMPARE(from.scalar(s("select count(*) from 客户资料")).toInt(), customers);
    }

    void templateIsOurOwnExample()
    {
        TempStation st;
        RecordingPrompter prompter;
        QTemporaryDir dir;
        setSaveFileChooser([&](QWidget*, const QString&, const QString& suggested) {
            return dir.filePath(QFileInfo(suggested).fileName());
        });
        Tkehu_list list(st.db());
        list.open();
        click(&list, "templateButton");
        QCOMPARE(prompter.last(), s("导出成功！！"));
        const SheetData sheet = readSheet(dir.filePath(s("客户模板.xlsx")));
        QVERIFY2(sheet.ok(), qPrintable(sheet.error));
        QCOMPARE(sheet.rows.first(), importTitles());
        QCOMPARE(sheet.cell(2, 1), s("0571-88886666"));
        QCOMPARE(sheet.cell(1, 9), s("0001"));
        // The example imports as it stands.
        const ImportCheck check = checkImportSheet(sheet);
        QCOMPARE(check.rows.size(), 2);
        QVERIFY(check.refused.isEmpty());
        QCOMPARE(check.rows.first().lastOrder, s("2024-05-03"));

        // "excel文件成批导入必看" puts the example into the station folder and opens it.
        UrlCatcher opener;
        QDesktopServices::setUrlHandler(s("file"), &opener, "open");
        Session::current().stationFolder = st.folder();
        prompter.clear();
        click(&list, "importHelpButton");
        QDesktopServices::unsetUrlHandler(s("file"));
        QCOMPARE(prompter.texts(), QStringList{s(kImportHelp)});
        const QString station = QDir(st.folder()).filePath(s("客户模板.xlsx"));
        QCOMPARE(opener.urls, QList<QUrl>{QUrl::fromLocalFile(station)});
        QCOMPARE(readSheet(station).rows, sheet.rows);
    }

    // ------------------------------------------------------------------ Navigator

    void navigatorOpensTheList()
    {
        TempStation st;
        seedCustomers(st);
        registerCustomerCommands();
        Navigator& nav = Navigator::instance();
        QVERIFY(nav.has(s("客户资料管理")));
        QVERIFY(nav.has(s("最后订水时间查询")));
        QVERIFY(nav.has(s("客户资料")));
        QSqlDatabase::cloneDatabase(st.db(), QLatin1String(QSqlDatabase::defaultConnection)).open();
        {
            // Normal mode: one list, brought forward again.
            QWidget main;
            QVERIFY(nav.open(s("客户资料管理"), &main));
            auto lists = main.findChildren<Tkehu_list*>();
            QCOMPARE(lists.size(), 1);
            QVERIFY(lists.first()->isVisible());
            QCOMPARE(lists.first()->mode(), QString());
            QVERIFY(nav.open(s("最后订水时间查询"), &main));
            QCOMPARE(main.findChildren<Tkehu_list*>().size(), 1);

            // A picker is a list of its own.
            QWidget asker;
            qint64 picked = 0;
            QPointer<QWidget> guard(&asker);
            NavContext ctx;
            ctx.mode = s("销售1");
            ctx.searchText = s("13900002222");
            ctx.searchField = s("电话");
            ctx.onPick = [guard, &picked](qint64 id) {
                if (guard)
                    picked = id;
            };
            QVERIFY(nav.open(s("客户资料管理"), &asker, ctx));
            auto* picker = asker.findChild<Tkehu_list*>();
            QVERIFY(picker);
            QCOMPARE(picker->mode(), s("销售1"));
            QCOMPARE(picker->model()->count(), 1);
            picker->pick();
            QCOMPARE(picked, qint64(2));
            QCOMPARE(lists.first()->mode(), QString());
        }
        clearStatementCache(QLatin1String(QSqlDatabase::defaultConnection));
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }
};

QTEST_MAIN(TestCustomerList)
#include "tst_customerlist.moc"
