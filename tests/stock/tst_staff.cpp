#include "stock/staff.h"
#include "stock/staffforms.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "modal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace wd;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

template <class W>
W* child(QObject* parent, const char* name)
{
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

void fill(QWidget* form, const char* name, const QString& text) { child<QLineEdit>(form, name)->setText(text); }
void click(QWidget* form, const char* name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }
void choose(QWidget* form, const char* name, const QString& text)
{
    auto* combo = child<QComboBox>(form, name);
    combo->setCurrentIndex(combo->findText(text));
}

QStringList column(TempStation& st, const QString& sql)
{
    QStringList out;
    QSqlQuery q(st.db());
    if (!q.exec(sql))
        qFatal("query failed");
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void selectRow(QTableView* view, const QString& text)
{
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == text) {
            view->setCurrentIndex(view->model()->index(r, 0));
            return;
        }
    qFatal("row not found");
}

}  // namespace

class TestStaff : public QObject {
    Q_OBJECT
private slots:
    void workerFormRegion_data();
    void workerFormRegion();
    void workerListEditAndDeleteByRow();
    void staleRowIsRefused();
    void salesmen();
    void supplierNumbers_data();
    void supplierNumbers();
    void supplierListEditAndDelete();
};

void TestStaff::workerFormRegion_data()
{
    QTest::addColumn<QString>("region");  // empty: none chosen
    QTest::addColumn<QString>("message");
    QTest::newRow("no region") << s("") << s("请选择配送区域");
    QTest::newRow("all regions") << s("全部") << s("");
    QTest::newRow("one region") << s("城东") << s("");
}

void TestStaff::workerFormRegion()
{
    QFETCH(QString, region);
    QFETCH(QString, message);
    TempStation st;
    st.exec(s("insert into 区域 (区域) values ('城东'), ('城西')"));
    RecordingPrompter prompter;
    Tpeisongyuan_add form(st.db(), {});
    QCOMPARE(form.windowTitle(), s("配送员管理"));
    auto* regions = child<QComboBox>(&form, "regionCombo");
    QCOMPARE(regions->currentIndex(), -1);
    QStringList items;
    for (int i = 0; i < regions->count(); ++i)
        items << regions->itemText(i);
    QCOMPARE(items, (QStringList{s("全部"), s("城东"), s("城西")}));
    QCOMPARE(child<QComboBox>(&form, "commissionCombo")->currentText(), s("是"));

    fill(&form, "nameEdit", s("张师傅"));
    fill(&form, "phoneEdit", s("13800000000"));
    fill(&form, "vehicleEdit", s("三轮车"));
    if (!region.isEmpty())
        choose(&form, "regionCombo", region);
    click(&form, "okButton");
    if (!message.isEmpty()) {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(st.scalar(s("select count(*) from 员工列表")).toInt(), 0);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        return;
    }
    QVERIFY(prompter.messages().isEmpty());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(column(st, s("select 姓名 || '|' || 电话 || '|' || 所用车辆 || '|' || 配送提成 || '|' || 一级区域 from 员工列表")),
             QStringList{s("张师傅|13800000000|三轮车|是|") + region});
}

void TestStaff::workerListEditAndDeleteByRow()
{
    TempStation st;
    st.exec(s("insert into 区域 (区域) values ('城东')"));
    st.exec(s("insert into 员工列表 (姓名, 电话, 配送提成, 一级区域) values ('张三', '1', '是', '全部'), "
              "('李四', '2', '是', '城东'), ('王五', '3', '否', '全部')"));
    RecordingPrompter prompter;
    Tpeisongyuan_list list(st.db());
    QCOMPARE(list.windowTitle(), s("配送员列表"));
    auto* view = child<QTableView>(&list, "grid");
    QCOMPARE(view->model()->rowCount(), 3);

    // Edit the middle row through its form: only that row changes.
    bool edited = false;
    wd::test::whenModal<Tpeisongyuan_add>([&](Tpeisongyuan_add* form) {
        QCOMPARE(child<QLineEdit>(form, "nameEdit")->text(), s("李四"));
        QCOMPARE(child<QComboBox>(form, "regionCombo")->currentText(), s("城东"));
        fill(form, "nameEdit", s("李师傅"));
        choose(form, "commissionCombo", s("否"));
        choose(form, "regionCombo", s("全部"));
        click(form, "okButton");
        edited = true;
    });
    selectRow(view, s("李四"));
    click(&list, "editButton");
    QVERIFY(edited);
    QCOMPARE(column(st, s("select 姓名 || '|' || 配送提成 || '|' || 一级区域 from 员工列表 order by rowid")),
             (QStringList{s("张三|是|全部"), s("李师傅|否|全部"), s("王五|否|全部")}));

    // Delete asks first; Cancel keeps the row.
    selectRow(view, s("王五"));
    prompter.answer(false);
    click(&list, "deleteButton");
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().text, s("确实要删除吗？"));
    QCOMPARE(prompter.messages().first().caption, s("禾沐vavidor"));
    QCOMPARE(st.scalar(s("select count(*) from 员工列表")).toInt(), 3);
    click(&list, "deleteButton");
    QCOMPARE(column(st, s("select 姓名 from 员工列表 order by rowid")), (QStringList{s("张三"), s("李师傅")}));
    QCOMPARE(view->model()->rowCount(), 2);
}

void TestStaff::staleRowIsRefused()
{
    TempStation st;
    st.exec(s("insert into 员工列表 (姓名, 一级区域) values ('张三', '全部'), ('李四', '全部')"));
    const auto rows = staff::workerRows(st.db());
    const staff::RowRef zhang = staff::refOf(rows.at(0), s("姓名"));
    // Another desk renames the row after this list was read.
    st.exec(s("update 员工列表 set 姓名='张三丰' where 姓名='张三'"));
    staff::WorkerFields f{s("张三"), {}, {}, s("是"), s("全部")};
    QCOMPARE(staff::saveWorker(st.db(), zhang, f).message, s("该记录已不存在，请重新打开列表！！"));
    QCOMPARE(staff::deleteWorker(st.db(), zhang).message, s("该记录已不存在，请重新打开列表！！"));
    QCOMPARE(column(st, s("select 姓名 from 员工列表 order by rowid")), (QStringList{s("张三丰"), s("李四")}));
}

void TestStaff::salesmen()
{
    TempStation st;
    st.exec(s("insert into 业务员表 (姓名) values ('赵一'), ('赵一'), ('钱二')"));
    RecordingPrompter prompter;
    TFyewuyuan_guanli list(st.db());
    QCOMPARE(list.windowTitle(), s("业务员管理"));
    auto* view = child<QTableView>(&list, "grid");

    bool added = false;
    wd::test::whenModal<TFyewuyuan_add>([&](TFyewuyuan_add* form) {
        QCOMPARE(form->windowTitle(), s("业务员信息添加"));
        click(form, "okButton");  // an empty name is refused, the form stays
        QCOMPARE(prompter.last(), s("请填写业务员姓名！！"));
        fill(form, "nameEdit", s("孙三"));
        click(form, "okButton");
        added = true;
    });
    click(&list, "newButton");
    QVERIFY(added);
    QCOMPARE(view->model()->rowCount(), 4);

    // Of two rows with one name, only the chosen one goes.
    view->setCurrentIndex(view->model()->index(1, 0));
    click(&list, "deleteButton");
    QCOMPARE(column(st, s("select 姓名 from 业务员表 order by rowid")), (QStringList{s("赵一"), s("钱二"), s("孙三")}));
}

void TestStaff::supplierNumbers_data()
{
    QTest::addColumn<QString>("owed");
    QTest::addColumn<QString>("unpaid");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("storedOwed");
    QTest::addColumn<double>("storedUnpaid");
    QTest::newRow("zeros") << s("0") << s("0") << s("") << 0.0 << 0.0;
    QTest::newRow("empty is zero") << s("") << s(" ") << s("") << 0.0 << 0.0;
    QTest::newRow("numbers") << s("12") << s("350.5") << s("") << 12.0 << 350.5;
    QTest::newRow("buckets not a number") << s("十二") << s("0") << s("欠空桶必须是数字！！") << 0.0 << 0.0;
    QTest::newRow("buckets not whole") << s("1.5") << s("0") << s("欠空桶必须是整数！！") << 0.0 << 0.0;
    QTest::newRow("money not a number") << s("3") << s("12元") << s("未付货款必须是数字！！") << 0.0 << 0.0;
}

void TestStaff::supplierNumbers()
{
    QFETCH(QString, owed);
    QFETCH(QString, unpaid);
    QFETCH(QString, message);
    QFETCH(double, storedOwed);
    QFETCH(double, storedUnpaid);
    TempStation st;
    RecordingPrompter prompter;
    TFgonghuoshang_add form(st.db(), {});
    QCOMPARE(form.windowTitle(), s("增加供货商"));
    QCOMPARE(child<QLineEdit>(&form, "owedBucketsEdit")->text(), s("0"));
    fill(&form, "nameEdit", s("清泉水厂"));
    fill(&form, "contactEdit", s("周"));
    fill(&form, "owedBucketsEdit", owed);
    fill(&form, "unpaidEdit", unpaid);
    click(&form, "okButton");
    if (!message.isEmpty()) {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(st.scalar(s("select count(*) from 供货商列表")).toInt(), 0);
        return;
    }
    QVERIFY(prompter.messages().isEmpty());
    QCOMPARE(st.scalar(s("select 欠空桶 from 供货商列表 where 供货商='清泉水厂'")).toDouble(), storedOwed);
    QCOMPARE(st.scalar(s("select 未付货款 from 供货商列表 where 供货商='清泉水厂'")).toDouble(), storedUnpaid);
}

void TestStaff::supplierListEditAndDelete()
{
    TempStation st;
    st.exec(s("insert into 供货商列表 (供货商, 欠空桶, 未付货款) values ('甲厂', 5, 1000), ('乙厂', 0, 0)"));
    RecordingPrompter prompter;
    TFgonghuoshang_list list(st.db());
    QCOMPARE(list.windowTitle(), s("供货商列表"));
    auto* view = child<QTableView>(&list, "grid");
    QCOMPARE(view->model()->index(0, 6).data().toString(), s("1000.00"));

    // A bad number in an edit keeps the stored row as it was.
    wd::test::whenModal<TFgonghuoshang_add>([&](TFgonghuoshang_add* form) {
        QCOMPARE(child<QLineEdit>(form, "unpaidEdit")->text(), s("1000"));
        fill(form, "unpaidEdit", s("一千"));
        click(form, "okButton");
        QCOMPARE(prompter.last(), s("未付货款必须是数字！！"));
        click(form, "cancelButton");
    });
    selectRow(view, s("甲厂"));
    child<QAction>(&list, "editAction")->trigger();
    QCOMPARE(st.scalar(s("select 未付货款 from 供货商列表 where 供货商='甲厂'")).toDouble(), 1000.0);

    // A supplier still owed money may be deleted; the box is captioned "deda2008".
    prompter.clear();
    selectRow(view, s("甲厂"));
    child<QAction>(&list, "deleteAction")->trigger();
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().text, s("确实要删除吗？"));
    QCOMPARE(prompter.messages().first().caption, s("deda2008"));
    QCOMPARE(column(st, s("select 供货商 from 供货商列表")), QStringList{s("乙厂")});
}

QTEST_MAIN(TestStaff)
#include "tst_staff.moc"
