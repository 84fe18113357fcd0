/*
 * Drives the worker, salesman and supplier forms and list windows the way a user would: it fills
 * line edits, picks combo entries and clicks buttons found by object name, then checks the rows
 * left in a TempStation database. RecordingPrompter records every message box and supplies yes or
 * no answers, so refusals are checked by their exact text and deletions can be cancelled or
 * confirmed. For list edits, wd::test::whenModal registers a callback for the next modal form
 * before the button that opens it is clicked, because that click returns only after the callback
 * has closed the form. In data-driven cases, an empty message means the save must succeed.
 */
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

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// Looks up a widget by object name and aborts the whole run with qFatal when it is missing, so a
// renamed widget fails loudly instead of being dereferenced as null.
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
// findText gives -1 for an absent entry, and setCurrentIndex(-1) then clears the selection instead
// of failing, so a misspelt entry shows up only as a wrong or refused save.
void choose(QWidget* form, const char* name, const QString& text)
{
    auto* combo = child<QComboBox>(form, name);
    combo->setCurrentIndex(combo->findText(text));
}

// Runs the query and returns its first column as one string per row, in the query's order; a
// failing query aborts the run.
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

// Makes the first row whose column 0 text equals the given text current, which is how the list
// windows' edit and delete controls pick their target; no match aborts the run.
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

// Each slot builds its own TempStation and RecordingPrompter, so no case sees rows or messages
// from another.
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
    // An empty message means the form must accept; otherwise the message must be the only prompt
    // shown, and nothing may be stored.
    QTest::addColumn<QString>("message");
    QTest::newRow("no region") << u""_s << u"请选择配送区域"_s;
    QTest::newRow("all regions") << u"全部"_s << u""_s;
    QTest::newRow("one region") << u"城东"_s << u""_s;
}

void TestStaff::workerFormRegion()
{
    QFETCH(QString, region);
    QFETCH(QString, message);
    TempStation st;
    st.exec(u"insert into 区域 (区域) values ('城东'), ('城西')"_s);
    RecordingPrompter prompter;
    WorkerForm form(st.db(), {});
    QCOMPARE(form.windowTitle(), u"配送员管理"_s);
    auto* regions = child<QComboBox>(&form, "regionCombo");
    // The region combo starts with nothing selected, and lists 全部 ahead of the regions in their
    // table order; commission defaults to 是.
    QCOMPARE(regions->currentIndex(), -1);
    QStringList items;
    for (int i = 0; i < regions->count(); ++i)
        items << regions->itemText(i);
    QCOMPARE(items, (QStringList{u"全部"_s, u"城东"_s, u"城西"_s}));
    QCOMPARE(child<QComboBox>(&form, "commissionCombo")->currentText(), u"是"_s);

    fill(&form, "nameEdit", u"张师傅"_s);
    fill(&form, "phoneEdit", u"13800000000"_s);
    fill(&form, "vehicleEdit", u"三轮车"_s);
    // An empty region leaves the combo at -1, which the form refuses with the region prompt.
    if (!region.isEmpty())
        choose(&form, "regionCombo", region);
    click(&form, "okButton");
    // A refusal leaves the dialog open, so its result is still Rejected and the table stays empty.
    if (!message.isEmpty()) {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(st.scalar(u"select count(*) from 员工列表"_s).toInt(), 0);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        return;
    }
    QVERIFY(prompter.messages().isEmpty());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The stored region is the combo text itself, so choosing 全部 stores 全部 literally.
    QCOMPARE(column(st, u"select 姓名 || '|' || 电话 || '|' || 所用车辆 || '|' || 配送提成 || '|' || 一级区域 from 员工列表"_s),
             QStringList{u"张师傅|13800000000|三轮车|是|"_s + region});
}

void TestStaff::workerListEditAndDeleteByRow()
{
    TempStation st;
    st.exec(u"insert into 区域 (区域) values ('城东')"_s);
    st.exec(u"insert into 员工列表 (姓名, 电话, 配送提成, 一级区域) values ('张三', '1', '是', '全部'), "
              "('李四', '2', '是', '城东'), ('王五', '3', '否', '全部')"_s);
    RecordingPrompter prompter;
    WorkerListWindow list(st.db());
    QCOMPARE(list.windowTitle(), u"配送员列表"_s);
    auto* view = child<QTableView>(&list, "grid");
    // One grid row per inserted worker.
    QCOMPARE(view->model()->rowCount(), 3);

    // Edit the middle row through its form: only that row changes.
    bool edited = false;
    // Registered before the click, because editButton opens the form modally and returns only
    // after this callback has pressed OK; the form arrives filled from the selected row.
    wd::test::whenModal<WorkerForm>([&](WorkerForm* form) {
        QCOMPARE(child<QLineEdit>(form, "nameEdit")->text(), u"李四"_s);
        QCOMPARE(child<QComboBox>(form, "regionCombo")->currentText(), u"城东"_s);
        fill(form, "nameEdit", u"李师傅"_s);
        choose(form, "commissionCombo", u"否"_s);
        choose(form, "regionCombo", u"全部"_s);
        click(form, "okButton");
        edited = true;
    });
    selectRow(view, u"李四"_s);
    click(&list, "editButton");
    // Proves the form opened at all; without this, a click that opened nothing would still pass
    // the compare below, since other rows would be unchanged.
    QVERIFY(edited);
    // Ordering by rowid shows that 李师傅 keeps the middle position, so the edit changed that row and
    // left its neighbours alone.
    QCOMPARE(column(st, u"select 姓名 || '|' || 配送提成 || '|' || 一级区域 from 员工列表 order by rowid"_s),
             (QStringList{u"张三|是|全部"_s, u"李师傅|否|全部"_s, u"王五|否|全部"_s}));

    // Delete asks first; Cancel keeps the row.
    selectRow(view, u"王五"_s);
    // Queues a No for the confirmation, so this first click only asks.
    prompter.answer(false);
    click(&list, "deleteButton");
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().text, u"确实要删除吗？"_s);
    QCOMPARE(prompter.messages().first().caption, u"禾沐vavidor"_s);
    QCOMPARE(st.scalar(u"select count(*) from 员工列表"_s).toInt(), 3);
    // With no answer queued, this click deletes the selected row, as the compares below show.
    click(&list, "deleteButton");
    QCOMPARE(column(st, u"select 姓名 from 员工列表 order by rowid"_s), (QStringList{u"张三"_s, u"李师傅"_s}));
    // The grid reloads after the delete, down to two rows.
    QCOMPARE(view->model()->rowCount(), 2);
}

void TestStaff::staleRowIsRefused()
{
    TempStation st;
    st.exec(u"insert into 员工列表 (姓名, 一级区域) values ('张三', '全部'), ('李四', '全部')"_s);
    const auto rows = staff::workerRows(st.db());
    // refOf captures the row by its 姓名 value as read now; the rename below leaves that reference
    // matching no row.
    const staff::RowRef zhang = staff::refOf(rows.at(0), u"姓名"_s);
    // Another desk renames the row after this list was read.
    st.exec(u"update 员工列表 set 姓名='张三丰' where 姓名='张三'"_s);
    staff::WorkerFields f{u"张三"_s, {}, {}, u"是"_s, u"全部"_s};
    // Save and delete both find that the referenced row is gone and refuse with the same message,
    // and neither touches the renamed row.
    QCOMPARE(staff::saveWorker(st.db(), zhang, f).message, u"该记录已不存在，请重新打开列表！！"_s);
    QCOMPARE(staff::deleteWorker(st.db(), zhang).message, u"该记录已不存在，请重新打开列表！！"_s);
    QCOMPARE(column(st, u"select 姓名 from 员工列表 order by rowid"_s), (QStringList{u"张三丰"_s, u"李四"_s}));
}

void TestStaff::salesmen()
{
    TempStation st;
    // Two rows share a name, so a delete must act on the selected row rather than on every row
    // with that name.
    st.exec(u"insert into 业务员表 (姓名) values ('赵一'), ('赵一'), ('钱二')"_s);
    RecordingPrompter prompter;
    SalesmanListWindow list(st.db());
    QCOMPARE(list.windowTitle(), u"业务员管理"_s);
    auto* view = child<QTableView>(&list, "grid");

    bool added = false;
    wd::test::whenModal<SalesmanForm>([&](SalesmanForm* form) {
        QCOMPARE(form->windowTitle(), u"业务员信息添加"_s);
        click(form, "okButton");  // an empty name is refused, the form stays
        // prompter.last() reads the latest message while the form is still open, before the second
        // OK.
        QCOMPARE(prompter.last(), u"请填写业务员姓名！！"_s);
        fill(form, "nameEdit", u"孙三"_s);
        click(form, "okButton");
        added = true;
    });
    click(&list, "newButton");
    QVERIFY(added);
    // Three seeded rows plus 孙三; the grid reloads after the add.
    QCOMPARE(view->model()->rowCount(), 4);

    // Of two rows with one name, only the chosen one goes.
    view->setCurrentIndex(view->model()->index(1, 0));
    // Grid row 1 is the second 赵一 by rowid, and the result keeps the first one.
    click(&list, "deleteButton");
    QCOMPARE(column(st, u"select 姓名 from 业务员表 order by rowid"_s), (QStringList{u"赵一"_s, u"钱二"_s, u"孙三"_s}));
}

void TestStaff::supplierNumbers_data()
{
    // owed goes into the bucket field and unpaid into the money field; the stored pair is checked
    // only when message is empty.
    QTest::addColumn<QString>("owed");
    QTest::addColumn<QString>("unpaid");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("storedOwed");
    QTest::addColumn<double>("storedUnpaid");
    QTest::newRow("zeros") << u"0"_s << u"0"_s << u""_s << 0.0 << 0.0;
    // Empty or whitespace-only text in either field is stored as zero.
    QTest::newRow("empty is zero") << u""_s << u" "_s << u""_s << 0.0 << 0.0;
    QTest::newRow("numbers") << u"12"_s << u"350.5"_s << u""_s << 12.0 << 350.5;
    QTest::newRow("buckets not a number") << u"十二"_s << u"0"_s << u"欠空桶必须是数字！！"_s << 0.0 << 0.0;
    // Bucket counts must be whole numbers, while the money field may carry decimals.
    QTest::newRow("buckets not whole") << u"1.5"_s << u"0"_s << u"欠空桶必须是整数！！"_s << 0.0 << 0.0;
    QTest::newRow("money not a number") << u"3"_s << u"12元"_s << u"未付货款必须是数字！！"_s << 0.0 << 0.0;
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
    SupplierForm form(st.db(), {});
    QCOMPARE(form.windowTitle(), u"增加供货商"_s);
    // The bucket field starts at 0 before anything is typed.
    QCOMPARE(child<QLineEdit>(&form, "owedBucketsEdit")->text(), u"0"_s);
    fill(&form, "nameEdit", u"清泉水厂"_s);
    fill(&form, "contactEdit", u"周"_s);
    fill(&form, "owedBucketsEdit", owed);
    fill(&form, "unpaidEdit", unpaid);
    click(&form, "okButton");
    // On a refusal, the prompt is the only message and no supplier row exists.
    if (!message.isEmpty()) {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(st.scalar(u"select count(*) from 供货商列表"_s).toInt(), 0);
        return;
    }
    QVERIFY(prompter.messages().isEmpty());
    QCOMPARE(st.scalar(u"select 欠空桶 from 供货商列表 where 供货商='清泉水厂'"_s).toDouble(), storedOwed);
    QCOMPARE(st.scalar(u"select 未付货款 from 供货商列表 where 供货商='清泉水厂'"_s).toDouble(), storedUnpaid);
}

void TestStaff::supplierListEditAndDelete()
{
    TempStation st;
    st.exec(u"insert into 供货商列表 (供货商, 欠空桶, 未付货款) values ('甲厂', 5, 1000), ('乙厂', 0, 0)"_s);
    RecordingPrompter prompter;
    SupplierListWindow list(st.db());
    QCOMPARE(list.windowTitle(), u"供货商列表"_s);
    auto* view = child<QTableView>(&list, "grid");
    // Column 6 is the unpaid amount, which the grid shows with two decimals; the form below shows
    // the same stored value as 1000.
    QCOMPARE(view->model()->index(0, 6).data().toString(), u"1000.00"_s);

    // A bad number in an edit keeps the stored row as it was.
    wd::test::whenModal<SupplierForm>([&](SupplierForm* form) {
        QCOMPARE(child<QLineEdit>(form, "unpaidEdit")->text(), u"1000"_s);
        fill(form, "unpaidEdit", u"一千"_s);
        click(form, "okButton");
        // The refusal keeps the form open, so cancelButton is still there to close it without
        // saving.
        QCOMPARE(prompter.last(), u"未付货款必须是数字！！"_s);
        click(form, "cancelButton");
    });
    selectRow(view, u"甲厂"_s);
    // Edit and delete are QActions on this window, not buttons, so they are triggered directly.
    child<QAction>(&list, "editAction")->trigger();
    QCOMPARE(st.scalar(u"select 未付货款 from 供货商列表 where 供货商='甲厂'"_s).toDouble(), 1000.0);

    // A supplier still owed money may be deleted; the box is captioned "deda2008".
    prompter.clear();
    // prompter.clear() above drops the earlier refusal, so the single message counted below is the
    // delete question.
    selectRow(view, u"甲厂"_s);
    child<QAction>(&list, "deleteAction")->trigger();
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().text, u"确实要删除吗？"_s);
    QCOMPARE(prompter.messages().first().caption, u"deda2008"_s);
    // With no answer queued, the delete goes through even though 甲厂 still has 1000 unpaid, leaving
    // only 乙厂.
    QCOMPARE(column(st, u"select 供货商 from 供货商列表"_s), QStringList{u"乙厂"_s});
}

QTEST_MAIN(TestStaff)
#include "tst_staff.moc"
