/*
 * Drives the product form, the product list, the product-type dialog and the products functions
 * behind them, each against a throwaway station. Helpers fetch children by object name and end the
 * run if one is missing, fill fields one character at a time, and seed products straight into the
 * table. The form checks show the order in which faults are reported, with one prompt each, and
 * what a valid save stores. Other tests cover Enter navigation, the bucket name, cancelling,
 * duplicate names, and deletes that take stock rows with them yet stay whole on failure. The list
 * window's modal forms are answered through whenModal, and the type dialog's add and delete rules
 * are run row by row.
 */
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

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// Looks up a descendant of the given type by object name. A missing one ends the run with qFatal
// instead of handing a null pointer to the next call.
template <class W>
W* child(QObject* parent, const char* name)
{
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}


void chooseType(QWidget* form, const QString& type)
{
    auto* combo = child<QComboBox>(form, "typeCombo");
    // findText gives -1 for a type not in the list, and index -1 leaves no type chosen. That is
    // how the rows with an empty type reach the type check.
    combo->setCurrentIndex(combo->findText(type));
}

// Types text one character at a time, as a clerk would (the test keyboard knows only Latin-1).
void typeInto(QLineEdit* edit, const QString& text)
{
    // Each character goes in through insert at the cursor, so the field sees a run of edits rather
    // than one setText.
    for (const QChar c : text)
        edit->insert(QString(c));
}

void fill(QWidget* form, const char* name, const QString& text)
{
    auto* edit = child<QLineEdit>(form, name);
    // Cleared first, so the new text replaces whatever the form loaded instead of being appended
    // to it.
    edit->clear();
    typeInto(edit, text);
}

void click(QWidget* form, const char* name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

// Writes a product directly with code 01, price 10, commission 1 and a bucket name equal to the
// product name. The returned id reopens that product in ProductForm for editing.
qint64 insertProduct(TempStation& st, const QString& name, const QString& type = u"桶装水"_s)
{
    QSqlQuery q(st.db());
    q.prepare(u"insert into 产品列表 (产品编号, 产品类型, 产品名称, 产品单位, 单价, 业务员提成, 空桶名称) "
                "values ('01', ?, ?, '桶', 10, 1, ?)"_s);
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
            // The list tests click edit or delete right after making this row current.
            view->setCurrentIndex(m->index(r, column));
            return;
        }
    // No matching row ends the run, so a later click never acts on an unintended row.
    qFatal("row not found");
}

}  // namespace

class TestProducts : public QObject {
    Q_OBJECT
private slots:
    void formChecks_data();
    void formChecks();
    void commissionEditorKeepsWhatIsTyped();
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
    // Rows are built so that each message shows which check wins. A missing code is reported even
    // when all else is filled, a missing commission comes before a missing type, and the type
    // comes before the name.
    QTest::addColumn<QString>("message");  // empty: saved

    const QString water = u"桶装水"_s;
    QTest::newRow("no code though all else filled")
        << u"纯净水"_s << u"12"_s << u"1"_s << u"6"_s << u"10"_s << water << u""_s << u"请填写产品自编码，方便订水时快速查询！！"_s;
    QTest::newRow("all empty: code first")
        << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s << u"请填写产品自编码，方便订水时快速查询！！"_s;
    QTest::newRow("no commission, no type: commission first")
        << u"纯净水"_s << u"12"_s << u""_s << u""_s << u""_s << u""_s << u"01"_s << u"请填写送水员提成！！"_s;
    QTest::newRow("no type")
        << u"纯净水"_s << u"12"_s << u"1"_s << u""_s << u""_s << u""_s << u"01"_s << u"请填写产品类型！！"_s;
    // A name of two blanks counts as empty.
    QTest::newRow("no name")
        << u"  "_s << u"12"_s << u"1"_s << u""_s << u""_s << water << u"01"_s << u"请填写产品名称！！"_s;
    QTest::newRow("price not a number")
        << u"纯净水"_s << u"12元"_s << u"1"_s << u""_s << u""_s << water << u"01"_s << u"销售单价必须是数字！！"_s;
    QTest::newRow("commission with two points")
        << u"纯净水"_s << u"12"_s << u"1.2."_s << u""_s << u""_s << water << u"01"_s << u"送水员提成必须是数字！！"_s;
    QTest::newRow("commission with letters")
        << u"纯净水"_s << u"12"_s << u"x1y2"_s << u""_s << u""_s << water << u"01"_s << u"送水员提成必须是数字！！"_s;
    QTest::newRow("commission in full-width letters")
        << u"纯净水"_s << u"12"_s << u"ｘ１"_s << u""_s << u""_s << water << u"01"_s << u"送水员提成必须是数字！！"_s;
    QTest::newRow("negative commission")
        << u"纯净水"_s << u"12"_s << u"-1"_s << u""_s << u""_s << water << u"01"_s << u"送水员提成不能小于0！！"_s;
    QTest::newRow("purchase price not a number")
        << u"纯净水"_s << u"12"_s << u"1"_s << u"六"_s << u""_s << water << u"01"_s << u"进货单价必须是数字！！"_s;
    QTest::newRow("ticket price with comma")
        << u"纯净水"_s << u"12"_s << u"1"_s << u"6"_s << u"1,5"_s << water << u"01"_s << u"水票优惠单价必须是数字！！"_s;
    QTest::newRow("negative price")
        << u"纯净水"_s << u"-12"_s << u"1"_s << u"6"_s << u""_s << water << u"01"_s << u"销售单价不能小于0！！"_s;
    QTest::newRow("saved") << u"纯净水"_s << u"12.5"_s << u"1.2"_s << u"6"_s << u"10"_s << water << u"01"_s << u""_s;
    // Empty sale, purchase and ticket prices are stored as 0. The commission, by contrast, must be
    // typed even when it is 0.
    QTest::newRow("saved, empty prices are 0")
        << u"水杯"_s << u""_s << u"0"_s << u""_s << u""_s << u"杯"_s << u"B1"_s << u""_s;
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
    // An id of 0 opens the form for a new product, hence the 商品添加 title.
    ProductForm form(st.db(), 0);
    QCOMPARE(form.windowTitle(), u"商品添加"_s);
    fill(&form, "nameEdit", name);
    fill(&form, "unitEdit", u"桶"_s);
    fill(&form, "priceEdit", price);
    fill(&form, "commissionEdit", commission);
    fill(&form, "purchasePriceEdit", purchase);
    fill(&form, "ticketPriceEdit", ticket);
    chooseType(&form, type);
    fill(&form, "codeEdit", code);
    click(&form, "okButton");

    if (!message.isEmpty()) {
        // Each failed save raises exactly one prompt, leaves the dialog rejected and writes no
        // row.
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(count(st, u"select count(*) from 产品列表"_s), 0);
        return;
    }
    QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.last()));
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QSqlQuery q(st.db());
    QVERIFY(q.exec(u"select 产品名称, 产品单位, 单价, 业务员提成, 进货价, 水票优惠单价, 产品类型, 产品编号 from 产品列表"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), name);
    QCOMPARE(q.value(1).toString(), u"桶"_s);
    // Each price compares as a number, and an empty field must come back as 0.
    QCOMPARE(q.value(2).toDouble(), price.isEmpty() ? 0.0 : price.toDouble());
    QCOMPARE(q.value(3).toDouble(), commission.toDouble());
    QCOMPARE(q.value(4).toDouble(), purchase.isEmpty() ? 0.0 : purchase.toDouble());
    QCOMPARE(q.value(5).toDouble(), ticket.isEmpty() ? 0.0 : ticket.toDouble());
    // An empty ticket price is stored as 0, not NULL.
    QVERIFY(!q.value(5).isNull());
    QCOMPARE(q.value(6).toString(), type);
    QCOMPARE(q.value(7).toString(), code);
    QVERIFY(!q.next());
}

// A slip stays in sight until the save names it: "a1.2.5b-" is not quietly taken as 1.25.
void TestProducts::commissionEditorKeepsWhatIsTyped()
{
    TempStation st;
    ProductForm form(st.db(), 0);
    auto* edit = child<QLineEdit>(&form, "commissionEdit");
    // keyClicks sends real key events, so a validator or input mask on the field would drop
    // characters. The text must come back exactly as typed.
    QTest::keyClicks(edit, u"a1.2.5b-"_s);
    QCOMPARE(edit->text(), u"a1.2.5b-"_s);
}

void TestProducts::enterMovesBetweenFields()
{
    TempStation st;
    ProductForm form(st.db(), 0);
    form.show();
    // Focus moves need the window to be shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Enter goes from name to unit to price, from code to price, from the purchase and ticket
    // prices to the commission, and from the commission to the OK button.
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
        ProductForm form(st.db(), 0);
        // With the water type chosen, typing the name fills the bucket combo with the same text.
        chooseType(&form, u"桶装水"_s);
        typeInto(child<QLineEdit>(&form, "nameEdit"), u"山泉水"_s);
        QCOMPARE(child<QComboBox>(&form, "bucketCombo")->currentText(), u"山泉水"_s);
        fill(&form, "commissionEdit", u"1"_s);
        fill(&form, "codeEdit", u"01"_s);
        click(&form, "okButton");
        QVERIFY(prompter.messages().isEmpty());
        // savedId gives the new row's id, which is used below to reopen it.
        id = form.savedId();
        QVERIFY(id > 0);
    }
    {
        ProductForm form(st.db(), 0);
        chooseType(&form, u"杯"_s);
        typeInto(child<QLineEdit>(&form, "nameEdit"), u"纸杯"_s);
        // For a non-water type the bucket combo stays empty.
        QCOMPARE(child<QComboBox>(&form, "bucketCombo")->currentText(), QString());
    }
    {
        // Renaming later leaves the bucket name alone.
        ProductForm form(st.db(), id);
        // Opening by id loads the stored bucket name.
        QCOMPARE(child<QComboBox>(&form, "bucketCombo")->currentText(), u"山泉水"_s);
        auto* name = child<QLineEdit>(&form, "nameEdit");
        name->clear();
        typeInto(name, u"矿泉水"_s);
        click(&form, "okButton");
        QVERIFY(prompter.messages().isEmpty());
    }
    // One query joins the name and the bucket name with '/' to check both at once: the product was
    // renamed and the bucket name kept.
    QCOMPARE(st.scalar(u"select 产品名称 || '/' || 空桶名称 from 产品列表"_s).toString(), u"矿泉水/山泉水"_s);
}

void TestProducts::cancelWritesNothing()
{
    TempStation st;
    RecordingPrompter prompter;
    const qint64 id = insertProduct(st, u"纯净水"_s);
    {
        ProductForm form(st.db(), 0);
        fill(&form, "nameEdit", u"新水"_s);
        fill(&form, "commissionEdit", u"1"_s);
        fill(&form, "codeEdit", u"02"_s);
        chooseType(&form, u"桶装水"_s);
        click(&form, "cancelButton");
    }
    {
        ProductForm form(st.db(), id);
        // The edit form shows the price of 10 that insertProduct stored.
        QCOMPARE(child<QLineEdit>(&form, "priceEdit")->text(), u"10"_s);
        fill(&form, "priceEdit", u"99"_s);
        click(&form, "cancelButton");
    }
    QCOMPARE(count(st, u"select count(*) from 产品列表"_s), 1);
    // Neither cancelled form wrote anything: there is still one product at price 10, and no prompt
    // was raised.
    QCOMPARE(st.scalar(u"select 单价 from 产品列表"_s).toDouble(), 10.0);
    QVERIFY(prompter.messages().isEmpty());
}

void TestProducts::duplicateNameRefused()
{
    TempStation st;
    insertProduct(st, u"纯净水"_s);
    const qint64 other = insertProduct(st, u"矿泉水"_s);
    products::ProductFields f{u"纯净水"_s, u"桶"_s, u"10"_s, u"1"_s, {}, {}, u"桶装水"_s, u"03"_s, u"纯净水"_s};
    // Refused both as a new product (id 0) and as a rename of the second product, so the name
    // stays unique.
    QCOMPARE(products::saveProduct(st.db(), 0, f).message, u"已有同名的商品！！"_s);
    QCOMPARE(products::saveProduct(st.db(), other, f).message, u"已有同名的商品！！"_s);
    QCOMPARE(count(st, u"select count(*) from 产品列表 where 产品名称='纯净水'"_s), 1);
    f.name = u"矿泉水"_s;
    // A product may keep its own name when it is saved again.
    QVERIFY(products::saveProduct(st.db(), other, f).ok);  // its own name
}

void TestProducts::listNewThenEditThroughForms()
{
    TempStation st;
    RecordingPrompter prompter;
    ProductListWindow list(st.db());
    QCOMPARE(list.windowTitle(), u"商品列表"_s);
    auto* view = child<QTableView>(&list, "grid");
    QCOMPARE(view->model()->rowCount(), 0);

    bool filled = false;
    // whenModal is armed before the click because newButton opens the form modally and the click
    // returns only once the form is closed.
    wd::test::whenModal<ProductForm>([&](ProductForm* form) {
        fill(form, "nameEdit", u"纯净水"_s);
        fill(form, "priceEdit", u"12"_s);
        fill(form, "commissionEdit", u"1"_s);
        fill(form, "codeEdit", u"01"_s);
        chooseType(form, u"桶装水"_s);
        click(form, "okButton");
        filled = true;
    });
    click(&list, "newButton");
    QVERIFY(filled);
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 2).data().toString(), u"纯净水"_s);
    // The price column shows two decimals.
    QCOMPARE(view->model()->index(0, 4).data().toString(), u"12.00"_s);

    wd::test::whenModal<ProductForm>([&](ProductForm* form) {
        QCOMPARE(child<QLineEdit>(form, "nameEdit")->text(), u"纯净水"_s);
        fill(form, "priceEdit", u"13"_s);
        click(form, "okButton");
    });
    selectRow(view, 2, u"纯净水"_s);
    click(&list, "editButton");
    // The grid is reloaded after the edit, so 13 shows in place of 12.
    QCOMPARE(view->model()->index(0, 4).data().toString(), u"13.00"_s);
    QVERIFY(prompter.messages().isEmpty());
}

void TestProducts::deleteRemovesStockEverywhereButKeepsOrderLines()
{
    TempStation st;
    RecordingPrompter prompter;
    insertProduct(st, u"纯净水"_s);
    insertProduct(st, u"矿泉水"_s);
    // Stock for 纯净水 in two warehouses and for 矿泉水 in one, plus one sale line naming 纯净水.
    st.exec(u"insert into 库存总表 (库房名称, 产品名称, 数量) values ('主库房', '纯净水', 5), ('二库', '纯净水', 3), "
              "('主库房', '矿泉水', 7)"_s);
    st.exec(u"insert into 产品销售开票 (单据编号, 购物日期, 产品名称, 数量) values ('202612120001', '2026-12-12', "
              "'纯净水', 2)"_s);

    ProductListWindow list(st.db());
    auto* view = child<QTableView>(&list, "grid");
    selectRow(view, 2, u"纯净水"_s);
    // The confirm is declined first. The check expects one confirm prompt with its text and
    // caption, and nothing deleted.
    prompter.answer(false);
    click(&list, "deleteButton");
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().kind, u"confirm"_s);
    QCOMPARE(prompter.messages().first().text, u"删除该商品后，库存数量也同时删除，确实要继续吗？"_s);
    QCOMPARE(prompter.messages().first().caption, u"禾沐vavidor"_s);
    QCOMPARE(count(st, u"select count(*) from 产品列表"_s), 2);
    QCOMPARE(count(st, u"select count(*) from 库存总表"_s), 3);

    prompter.clear();
    // The second click goes through. Every stock row of the product is removed, the other
    // product's stock and the sale line stay, and the grid drops to one row.
    click(&list, "deleteButton");
    QCOMPARE(prompter.texts(), QStringList{u"删除该商品后，库存数量也同时删除，确实要继续吗？"_s});
    QCOMPARE(count(st, u"select count(*) from 产品列表 where 产品名称='纯净水'"_s), 0);
    QCOMPARE(count(st, u"select count(*) from 库存总表 where 产品名称='纯净水'"_s), 0);
    QCOMPARE(count(st, u"select count(*) from 库存总表 where 产品名称='矿泉水'"_s), 1);
    QCOMPARE(count(st, u"select count(*) from 产品销售开票 where 产品名称='纯净水'"_s), 1);
    QCOMPARE(view->model()->rowCount(), 1);
}

void TestProducts::deleteIsAllOrNothing()
{
    TempStation st;
    const qint64 id = insertProduct(st, u"纯净水"_s);
    st.exec(u"insert into 库存总表 (库房名称, 产品名称, 数量) values ('主库房', '纯净水', 5)"_s);
    // The trigger syntax differs between the two databases the station can run on. Either way,
    // deleting a product row raises an error carrying 'kept'.
    if (TempStation::onPostgres()) {
        st.exec(u"create function keep_products() returns trigger language plpgsql as "
                "'begin raise exception ''kept''; end'"_s);
        st.exec(u"create trigger keep_products before delete on 产品列表 for each row execute function keep_products()"_s);
    } else {
        st.exec(u"create trigger keep_products before delete on 产品列表 begin select raise(abort, 'kept'); end"_s);
    }
    // The product delete fails, so the stock row must survive as well: the whole delete is undone
    // together, and the database's message reaches the Status.
    const Status done = products::deleteProduct(st.db(), id);
    QVERIFY(!done.ok);
    QVERIFY(done.message.contains(u"kept"_s));
    QCOMPARE(count(st, u"select count(*) from 库存总表"_s), 1);
    QCOMPARE(count(st, u"select count(*) from 产品列表"_s), 1);
}

void TestProducts::addType_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");  // empty: added
    QTest::newRow("empty") << u""_s << u"请输入添加的商品类型"_s;
    // 水 is refused by its name alone.
    QTest::newRow("old water type") << u"水"_s << u"[水]类型为老版本使用，不允许创建"_s;
    QTest::newRow("duplicate") << u"杯"_s << u"已有重复的类型！！"_s;
    // The input is not trimmed: "杯 " differs from the existing 杯 and is added.
    QTest::newRow("trailing blank is another type") << u"杯 "_s << u""_s;
    QTest::newRow("new") << u"茶叶"_s << u""_s;
}

void TestProducts::addType()
{
    QFETCH(QString, input);
    QFETCH(QString, message);
    TempStation st;
    RecordingPrompter prompter;
    // Counting the types first keeps the checks independent of how many types a fresh station
    // holds.
    const int before = count(st, u"select count(*) from 商品类型"_s);
    ProductTypeSettingsDialog form(st.db());
    QCOMPARE(form.windowTitle(), u"商品类型"_s);
    auto* list = child<QListWidget>(&form, "typeList");
    QCOMPARE(list->count(), before);
    fill(&form, "typeEdit", input);
    click(&form, "addButton");
    if (message.isEmpty()) {
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(count(st, u"select count(*) from 商品类型"_s), before + 1);
        QCOMPARE(list->count(), before + 1);
        // A new type is appended at the end of the list.
        QCOMPARE(list->item(before)->text(), input);
    } else {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(count(st, u"select count(*) from 商品类型"_s), before);
    }
}

void TestProducts::deleteType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("left");  // types left among 桶装水, 饮水机, 杯, "杯 "
    const QStringList all{u"桶装水"_s, u"饮水机"_s, u"杯"_s, u"杯 "_s};
    // 桶装水 and 饮水机 are refused without a confirm, whatever the answer.
    QTest::newRow("bucket water reserved") << u"桶装水"_s << true << QStringList{u"桶装水为保留关键字，不能删除"_s} << all;
    QTest::newRow("dispenser reserved") << u"饮水机"_s << true << QStringList{u"饮水机为保留关键字，不能删除"_s} << all;
    QTest::newRow("cancelled") << u"杯"_s << false << QStringList{u"确实要删除[杯]吗？"_s} << all;
    // Only the exact 杯 goes; 杯 with a trailing blank stays.
    QTest::newRow("deleted exactly") << u"杯"_s << true << QStringList{u"确实要删除[杯]吗？"_s}
                                     << QStringList{u"桶装水"_s, u"饮水机"_s, u"杯 "_s};
}

void TestProducts::deleteType()
{
    QFETCH(QString, type);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, left);
    TempStation st;
    RecordingPrompter prompter;
    // Adds "杯 " beside the station's 杯 so that an exact-match delete can be told apart from a
    // trimmed one.
    QVERIFY(products::addProductType(st.db(), u"杯 "_s).ok);
    ProductTypeSettingsDialog form(st.db());
    auto* list = child<QListWidget>(&form, "typeList");
    // value(0) gives nullptr when no item matched, which leaves nothing selected.
    list->setCurrentItem(list->findItems(type, Qt::MatchExactly).value(0));
    prompter.answer(answer);
    click(&form, "deleteButton");
    QCOMPARE(prompter.texts(), messages);
    // Only a confirm prompt is checked for its caption; the reserved-name rows raise a prompt of
    // another kind.
    if (prompter.messages().first().kind == u"confirm"_s)
        QCOMPARE(prompter.messages().first().caption, u"禾沐桶装水配送管理"_s);
    const QStringList types = products::productTypes(st.db());
    // Each of the four types must be present exactly when the row expects it, and the list must
    // show as many items as the table holds.
    for (const QString& t : {u"桶装水"_s, u"饮水机"_s, u"杯"_s, u"杯 "_s})
        QCOMPARE(types.contains(t), left.contains(t));
    QCOMPARE(list->count(), types.size());
}

// QTEST_MAIN makes main() create the application and run every private slot of TestProducts. The
// moc include is needed for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestProducts)
#include "tst_products.moc"
