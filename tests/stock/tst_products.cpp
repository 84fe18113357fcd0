#include "stock/productforms.h"
#include "stock/products.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "modal.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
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

void chooseType(QWidget* form, const QString& type)
{
    auto* combo = child<QComboBox>(form, "typeCombo");
    combo->setCurrentIndex(combo->findText(type));
}

// Types text one character at a time, as a clerk would (the test keyboard knows only Latin-1).
void typeInto(QLineEdit* edit, const QString& text)
{
    for (const QChar c : text)
        edit->insert(QString(c));
}

void click(QWidget* form, const char* name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

qint64 insertProduct(TempStation& st, const QString& name, const QString& type = s("桶装水"))
{
    QSqlQuery q(st.db());
    q.prepare(s("insert into 产品列表 (产品编号, 产品类型, 产品名称, 产品单位, 单价, 业务员提成, 空桶名称) "
                "values ('01', ?, ?, '桶', 10, 1, ?)"));
    q.addBindValue(type);
    q.addBindValue(name);
    q.addBindValue(name);
    if (!q.exec())
        qFatal("insert product failed");
    return q.lastInsertId().toLongLong();
}

int count(TempStation& st, const QString& sql) { return st.scalar(sql).toInt(); }

// Selects the grid row whose column holds text.
void selectRow(QTableView* view, int column, const QString& text)
{
    QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, column).data().toString() == text) {
            view->setCurrentIndex(m->index(r, column));
            return;
        }
    qFatal("row not found");
}

}  // namespace

class TestProducts : public QObject {
    Q_OBJECT
private slots:
    void formChecks_data();
    void formChecks();
    void commissionEditorTakesDigitsAndOnePoint();
    void enterMovesBetweenFields();
    void bucketNameFollowsOnlyNewWaterProducts();
    void cancelWritesNothing();
    void duplicateNameRefused();
    void listNewThenEditThroughForms();
    void deleteRemovesStockEverywhereButKeepsOrderLines();
    void deleteIsAllOrNothing();
    void addType_data();
    void addType();
    void deleteType_data();
    void deleteType();
};

void TestProducts::formChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("commission");
    QTest::addColumn<QString>("purchase");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");  // empty: saved

    const QString water = s("桶装水");
    QTest::newRow("no code though all else filled")
        << s("纯净水") << s("12") << s("1") << s("6") << s("10") << water << s("") << s("请填写产品自编码，方便订水时快速查询！！");
    QTest::newRow("all empty: code first")
        << s("") << s("") << s("") << s("") << s("") << s("") << s("") << s("请填写产品自编码，方便订水时快速查询！！");
    QTest::newRow("no commission, no type: commission first")
        << s("纯净水") << s("12") << s("") << s("") << s("") << s("") << s("01") << s("请填写送水员提成！！");
    QTest::newRow("no type")
        << s("纯净水") << s("12") << s("1") << s("") << s("") << s("") << s("01") << s("请填写产品类型！！");
    QTest::newRow("no name")
        << s("  ") << s("12") << s("1") << s("") << s("") << water << s("01") << s("请填写产品名称！！");
    QTest::newRow("price not a number")
        << s("纯净水") << s("12元") << s("1") << s("") << s("") << water << s("01") << s("销售单价必须是数字！！");
    QTest::newRow("commission with two points")
        << s("纯净水") << s("12") << s("1.2.") << s("") << s("") << water << s("01") << s("送水员提成必须是数字！！");
    QTest::newRow("purchase price not a number")
        << s("纯净水") << s("12") << s("1") << s("六") << s("") << water << s("01") << s("进货单价必须是数字！！");
    QTest::newRow("ticket price with comma")
        << s("纯净水") << s("12") << s("1") << s("6") << s("1,5") << water << s("01") << s("水票优惠单价必须是数字！！");
    QTest::newRow("negative price")
        << s("纯净水") << s("-12") << s("1") << s("6") << s("") << water << s("01") << s("销售单价不能小于0！！");
    QTest::newRow("saved") << s("纯净水") << s("12.5") << s("1.2") << s("6") << s("10") << water << s("01") << s("");
    QTest::newRow("saved, empty prices are 0")
        << s("水杯") << s("") << s("0") << s("") << s("") << s("杯") << s("B1") << s("");
}

void TestProducts::formChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QString, commission);
    QFETCH(QString, purchase);
    QFETCH(QString, ticket);
    QFETCH(QString, type);
    QFETCH(QString, code);
    QFETCH(QString, message);

    TempStation st;
    RecordingPrompter prompter;
    Tshangpin_add form(st.db(), 0);
    QCOMPARE(form.windowTitle(), s("商品添加"));
    fill(&form, "nameEdit", name);
    fill(&form, "unitEdit", s("桶"));
    fill(&form, "priceEdit", price);
    fill(&form, "commissionEdit", commission);
    fill(&form, "purchasePriceEdit", purchase);
    fill(&form, "ticketPriceEdit", ticket);
    chooseType(&form, type);
    fill(&form, "codeEdit", code);
    click(&form, "okButton");

    if (!message.isEmpty()) {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(count(st, s("select count(*) from 产品列表")), 0);
        return;
    }
    QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.last()));
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QSqlQuery q(st.db());
    QVERIFY(q.exec(s("select 产品名称, 产品单位, 单价, 业务员提成, 进货价, 水票优惠单价, 产品类型, 产品编号 from 产品列表")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), name);
    QCOMPARE(q.value(1).toString(), s("桶"));
    QCOMPARE(q.value(2).toDouble(), price.isEmpty() ? 0.0 : price.toDouble());
    QCOMPARE(q.value(3).toDouble(), commission.toDouble());
    QCOMPARE(q.value(4).toDouble(), purchase.isEmpty() ? 0.0 : purchase.toDouble());
    QCOMPARE(q.value(5).toDouble(), ticket.isEmpty() ? 0.0 : ticket.toDouble());
    QVERIFY(!q.value(5).isNull());
    QCOMPARE(q.value(6).toString(), type);
    QCOMPARE(q.value(7).toString(), code);
    QVERIFY(!q.next());
}

void TestProducts::commissionEditorTakesDigitsAndOnePoint()
{
    TempStation st;
    Tshangpin_add form(st.db(), 0);
    auto* edit = child<QLineEdit>(&form, "commissionEdit");
    QTest::keyClicks(edit, s("a1.2.5b-"));
    QCOMPARE(edit->text(), s("1.25"));
}

void TestProducts::enterMovesBetweenFields()
{
    TempStation st;
    Tshangpin_add form(st.db(), 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<std::pair<const char*, const char*>> moves = {{"nameEdit", "unitEdit"},
                                                             {"unitEdit", "priceEdit"},
                                                             {"codeEdit", "priceEdit"},
                                                             {"priceEdit", "commissionEdit"},
                                                             {"purchasePriceEdit", "commissionEdit"},
                                                             {"ticketPriceEdit", "commissionEdit"},
                                                             {"commissionEdit", "okButton"}};
    for (const auto& [from, to] : moves) {
        auto* w = child<QLineEdit>(&form, from);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(form.focusWidget()->objectName(), QString::fromLatin1(to));
    }
    QVERIFY(form.isVisible());  // Enter in a field never closes the form
}

void TestProducts::bucketNameFollowsOnlyNewWaterProducts()
{
    TempStation st;
    RecordingPrompter prompter;
    qint64 id = 0;
    {
        Tshangpin_add form(st.db(), 0);
        chooseType(&form, s("桶装水"));
        typeInto(child<QLineEdit>(&form, "nameEdit"), s("山泉水"));
        QCOMPARE(child<QComboBox>(&form, "bucketCombo")->currentText(), s("山泉水"));
        fill(&form, "commissionEdit", s("1"));
        fill(&form, "codeEdit", s("01"));
        click(&form, "okButton");
        QVERIFY(prompter.messages().isEmpty());
        id = form.savedId();
        QVERIFY(id > 0);
    }
    {
        Tshangpin_add form(st.db(), 0);
        chooseType(&form, s("杯"));
        typeInto(child<QLineEdit>(&form, "nameEdit"), s("纸杯"));
        QCOMPARE(child<QComboBox>(&form, "bucketCombo")->currentText(), QString());
    }
    {
        // Renaming later leaves the bucket name alone.
        Tshangpin_add form(st.db(), id);
        QCOMPARE(child<QComboBox>(&form, "bucketCombo")->currentText(), s("山泉水"));
        auto* name = child<QLineEdit>(&form, "nameEdit");
        name->clear();
        typeInto(name, s("矿泉水"));
        click(&form, "okButton");
        QVERIFY(prompter.messages().isEmpty());
    }
    QCOMPARE(st.scalar(s("select 产品名称 || '/' || 空桶名称 from 产品列表")).toString(), s("矿泉水/山泉水"));
}

void TestProducts::cancelWritesNothing()
{
    TempStation st;
    RecordingPrompter prompter;
    const qint64 id = insertProduct(st, s("纯净水"));
    {
        Tshangpin_add form(st.db(), 0);
        fill(&form, "nameEdit", s("新水"));
        fill(&form, "commissionEdit", s("1"));
        fill(&form, "codeEdit", s("02"));
        chooseType(&form, s("桶装水"));
        click(&form, "cancelButton");
    }
    {
        Tshangpin_add form(st.db(), id);
        QCOMPARE(child<QLineEdit>(&form, "priceEdit")->text(), s("10"));
        fill(&form, "priceEdit", s("99"));
        click(&form, "cancelButton");
    }
    QCOMPARE(count(st, s("select count(*) from 产品列表")), 1);
    QCOMPARE(st.scalar(s("select 单价 from 产品列表")).toDouble(), 10.0);
    QVERIFY(prompter.messages().isEmpty());
}

void TestProducts::duplicateNameRefused()
{
    TempStation st;
    insertProduct(st, s("纯净水"));
    const qint64 other = insertProduct(st, s("矿泉水"));
    products::ProductFields f{s("纯净水"), s("桶"), s("10"), s("1"), {}, {}, s("桶装水"), s("03"), s("纯净水")};
    QCOMPARE(products::saveProduct(st.db(), 0, f).message, s("已有同名的商品！！"));
    QCOMPARE(products::saveProduct(st.db(), other, f).message, s("已有同名的商品！！"));
    QCOMPARE(count(st, s("select count(*) from 产品列表 where 产品名称='纯净水'")), 1);
    f.name = s("矿泉水");
    QVERIFY(products::saveProduct(st.db(), other, f).ok);  // its own name
}

void TestProducts::listNewThenEditThroughForms()
{
    TempStation st;
    RecordingPrompter prompter;
    Tshangpin_list list(st.db());
    QCOMPARE(list.windowTitle(), s("商品列表"));
    auto* view = child<QTableView>(&list, "grid");
    QCOMPARE(view->model()->rowCount(), 0);

    bool filled = false;
    wd::test::whenModal<Tshangpin_add>([&](Tshangpin_add* form) {
        fill(form, "nameEdit", s("纯净水"));
        fill(form, "priceEdit", s("12"));
        fill(form, "commissionEdit", s("1"));
        fill(form, "codeEdit", s("01"));
        chooseType(form, s("桶装水"));
        click(form, "okButton");
        filled = true;
    });
    click(&list, "newButton");
    QVERIFY(filled);
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 2).data().toString(), s("纯净水"));
    QCOMPARE(view->model()->index(0, 4).data().toString(), s("12.00"));

    wd::test::whenModal<Tshangpin_add>([&](Tshangpin_add* form) {
        QCOMPARE(child<QLineEdit>(form, "nameEdit")->text(), s("纯净水"));
        fill(form, "priceEdit", s("13"));
        click(form, "okButton");
    });
    selectRow(view, 2, s("纯净水"));
    click(&list, "editButton");
    QCOMPARE(view->model()->index(0, 4).data().toString(), s("13.00"));
    QVERIFY(prompter.messages().isEmpty());
}

void TestProducts::deleteRemovesStockEverywhereButKeepsOrderLines()
{
    TempStation st;
    RecordingPrompter prompter;
    insertProduct(st, s("纯净水"));
    insertProduct(st, s("矿泉水"));
    st.exec(s("insert into 库存总表 (库房名称, 产品名称, 数量) values ('主库房', '纯净水', 5), ('二库', '纯净水', 3), "
              "('主库房', '矿泉水', 7)"));
    st.exec(s("insert into 产品销售开票 (单据编号, 购物日期, 产品名称, 数量) values ('202612120001', '2026-12-12', "
              "'纯净水', 2)"));

    Tshangpin_list list(st.db());
    auto* view = child<QTableView>(&list, "grid");
    selectRow(view, 2, s("纯净水"));
    prompter.answer(false);
    click(&list, "deleteButton");
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().kind, s("confirm"));
    QCOMPARE(prompter.messages().first().text, s("删除该商品后，库存数量也同时删除，确实要继续吗？"));
    QCOMPARE(prompter.messages().first().caption, s("禾沐vavidor"));
    QCOMPARE(count(st, s("select count(*) from 产品列表")), 2);
    QCOMPARE(count(st, s("select count(*) from 库存总表")), 3);

    prompter.clear();
    click(&list, "deleteButton");
    QCOMPARE(prompter.texts(), QStringList{s("删除该商品后，库存数量也同时删除，确实要继续吗？")});
    QCOMPARE(count(st, s("select count(*) from 产品列表 where 产品名称='纯净水'")), 0);
    QCOMPARE(count(st, s("select count(*) from 库存总表 where 产品名称='纯净水'")), 0);
    QCOMPARE(count(st, s("select count(*) from 库存总表 where 产品名称='矿泉水'")), 1);
    QCOMPARE(count(st, s("select count(*) from 产品销售开票 where 产品名称='纯净水'")), 1);
    QCOMPARE(view->model()->rowCount(), 1);
}

void TestProducts::deleteIsAllOrNothing()
{
    TempStation st;
    const qint64 id = insertProduct(st, s("纯净水"));
    st.exec(s("insert into 库存总表 (库房名称, 产品名称, 数量) values ('主库房', '纯净水', 5)"));
    st.exec(s("create trigger keep_products before delete on 产品列表 begin select raise(abort, 'kept'); end"));
    const Status done = products::deleteProduct(st.db(), id);
    QVERIFY(!done.ok);
    QVERIFY(done.message.contains(s("kept")));
    QCOMPARE(count(st, s("select count(*) from 库存总表")), 1);
    QCOMPARE(count(st, s("select count(*) from 产品列表")), 1);
}

void TestProducts::addType_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");  // empty: added
    QTest::newRow("empty") << s("") << s("请输入添加的商品类型");
    QTest::newRow("old water type") << s("水") << s("[水]类型为老版本使用，不允许创建");
    QTest::newRow("duplicate") << s("杯") << s("已有重复的类型！！");
    QTest::newRow("trailing blank is another type") << s("杯 ") << s("");
    QTest::newRow("new") << s("茶叶") << s("");
}

void TestProducts::addType()
{
    QFETCH(QString, input);
    QFETCH(QString, message);
    TempStation st;
    RecordingPrompter prompter;
    const int before = count(st, s("select count(*) from 商品类型"));
    TFshangpin_leixing form(st.db());
    QCOMPARE(form.windowTitle(), s("商品类型"));
    auto* list = child<QListWidget>(&form, "typeList");
    QCOMPARE(list->count(), before);
    fill(&form, "typeEdit", input);
    click(&form, "addButton");
    if (message.isEmpty()) {
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(count(st, s("select count(*) from 商品类型")), before + 1);
        QCOMPARE(list->count(), before + 1);
        QCOMPARE(list->item(before)->text(), input);
    } else {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(count(st, s("select count(*) from 商品类型")), before);
    }
}

void TestProducts::deleteType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("left");  // types left among 桶装水, 饮水机, 杯, "杯 "
    const QStringList all{s("桶装水"), s("饮水机"), s("杯"), s("杯 ")};
    QTest::newRow("bucket water reserved") << s("桶装水") << true << QStringList{s("桶装水为保留关键字，不能删除")} << all;
    QTest::newRow("dispenser reserved") << s("饮水机") << true << QStringList{s("饮水机为保留关键字，不能删除")} << all;
    QTest::newRow("cancelled") << s("杯") << false << QStringList{s("确实要删除[杯]吗？")} << all;
    QTest::newRow("deleted exactly") << s("杯") << true << QStringList{s("确实要删除[杯]吗？")}
                                     << QStringList{s("桶装水"), s("饮水机"), s("杯 ")};
}

void TestProducts::deleteType()
{
    QFETCH(QString, type);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, left);
    TempStation st;
    RecordingPrompter prompter;
    QVERIFY(products::addProductType(st.db(), s("杯 ")).ok);
    TFshangpin_leixing form(st.db());
    auto* list = child<QListWidget>(&form, "typeList");
    list->setCurrentItem(list->findItems(type, Qt::MatchExactly).value(0));
    prompter.answer(answer);
    click(&form, "deleteButton");
    QCOMPARE(prompter.texts(), messages);
    if (prompter.messages().first().kind == s("confirm"))
        QCOMPARE(prompter.messages().first().caption, s("禾沐桶装水配送管理"));
    const QStringList types = products::productTypes(st.db());
    for (const QString& t : {s("桶装水"), s("饮水机"), s("杯"), s("杯 ")})
        QCOMPARE(types.contains(t), left.contains(t));
    QCOMPARE(list->count(), types.size());
}

QTEST_MAIN(TestProducts)
#include "tst_products.moc"
