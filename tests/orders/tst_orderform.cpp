/*
 * Drives the order forms through Qt Test the way a user would: it types into named child controls,
 * clicks buttons and grids, and then checks both the widgets and the rows of a temporary station
 * database. Each test builds its own TempStation and RecordingPrompter, so the messages a form
 * would show are collected and compared instead of popping up. initTestCase registers a recording
 * opener under the customer-list caption, so pickerAsked and pickerOpened capture every request a
 * form makes for that list. init resets the session and sends printing to a PdfOutput in a
 * temporary folder, so printed notes can be counted and their html read. Data-driven tests pair a
 * _data slot with QFETCH, and their rows run the same body.
 */
#include "orderfixture.h"
#include "orders/ordercommands.h"
#include "orders/callorderform.h"
#include "orders/manualorderform.h"
#include "print/printing.h"
#include "support/recordingprompter.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

namespace {

// Finds a control by object name anywhere below the form. A missing name aborts the whole run with
// qFatal, so a renamed control fails at once instead of leaving a null pointer for a later step.
template <class T>
T* child(QWidget& form, const char* name)
{
    T* w = form.findChild<T*>(QString::fromUtf8(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// What the customer list was asked for, last time it was opened.
NavContext& pickerAsked()
{
    // The function-local static outlives every test. init clears it before each test, so a request
    // made in one test cannot satisfy another test's check.
    static NavContext c;
    return c;
}
// Counts how often the customer list was opened. init sets it back to zero, so tests can compare
// absolute counts such as 1 and 2.
int& pickerOpened()
{
    static int n = 0;
    return n;
}

// Focus is set first so the Return key reaches this edit. The text arrives in one setText call,
// and Return is the only key pressed, so the form acts on the whole value at once.
void typeAndEnter(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Aims at the centre of column 1 of the row. The single click makes the row current, and the
// double click is what adds the product to the basket in these tests.
void doubleClickRow(QTableView* view, int row)
{
    const QRect r = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

// Counts the rows stored under this basket key in the shared temporary basket table. Tests use it
// to check that saving or closing a form clears only that form's rows.
int basketRows(TempStation& st, const QString& key)
{
    return st.scalar(u"select count(*) from 销售临时表 where 电话号码='%1'"_s.arg(key)).toInt();
}

}  // namespace

// Qt Test runs initTestCase once. It then runs init before every test and before every data row,
// so each case starts from the same session and the same print capture.
class TestOrderForm : public QObject {
    Q_OBJECT

    // Delivery notes go to PDF files; the templates are copied into this folder.
    QTemporaryDir printDir_;
    // Collects the print jobs as PDF files in printDir_. Tests read pdf_->printed() to count the
    // jobs and to inspect their html, page width and preview flag.
    std::unique_ptr<print::PdfOutput> pdf_;
    std::unique_ptr<print::OutputGuard> output_;

    // A form for 王五 with one 纯净水 in the basket, paid in cash, delivered by 张三.
    void fillCashOrder(ManualOrderForm& form)
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Enter on the phone field loads the seeded customer and fills the payment and worker
        // combos on its own. The payment kind and worker are therefore chosen after the lookup;
        // otherwise the lookup would overwrite them, as phoneLookupFillsThePanel shows with 预付款.
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"13912345678"_s);
        QComboBox* kind = child<QComboBox>(form, "ComboBox2");
        kind->setCurrentIndex(kind->findText(u"现金"_s));
        QComboBox* worker = child<QComboBox>(form, "ComboBox1");
        worker->setCurrentIndex(worker->findText(u"张三"_s));
        // Row 0 of the product grid is the product that the print tests expect to total 12.50.
        doubleClickRow(child<QTableView>(form, "DBGridEh3"), 0);
    }

private slots:
    void initTestCase()
    {
        // WD_PRINT_KEEP keeps the printed notes to look at.
        printDir_.setAutoRemove(qEnvironmentVariableIsEmpty("WD_PRINT_KEEP"));
        if (!printDir_.autoRemove())
            qInfo("notes printed into %s", qPrintable(printDir_.path()));
        // Registered once for the whole run, so every form's request for the customer list lands
        // here. It copies the context, including its onPick callback, and counts the call.
        Navigator::instance().registerCommand(u"客户资料管理"_s, [](QWidget*, const NavContext& ctx) {
            pickerAsked() = ctx;
            ++pickerOpened();
        });
    }
    void init()
    {
        // Each test starts from a reset session and then sets the station fields the forms read.
        // Tests that need other values override them after init.
        resetSession();
        Session::current().stationFolder = printDir_.path();
        Session::current().station.shopName = u"禾沐水站"_s;
        Session::current().station.singlePrintMethod = u"自定义报表"_s;
        Session::current().station.noteTemplateStyle = u"样式一"_s;
        // The guard is dropped before pdf_ is replaced. Otherwise the guard would still hold the
        // old PdfOutput when the next line destroys it.
        output_.reset();
        pdf_ = std::make_unique<print::PdfOutput>(printDir_.path());
        output_ = std::make_unique<print::OutputGuard>(pdf_.get());
        pickerOpened() = 0;
        pickerAsked() = NavContext{};
    }

    void phoneLookupFillsThePanel()
    {
        // Each test gets a fresh database. seedStation returns the id of the seeded customer,
        // which Label14 shows once that customer is loaded.
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        // Two unreturned buckets for this customer make Editqt show 2 on a red background and
        // reveal btnOwedDetail.
        st.exec(u"insert into 欠桶 (客户编号,未还数量) values (%1,2)"_s.arg(wang));
        // A second customer whose phone also starts with 139. The partial search further down
        // therefore finds more than one match.
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址) values ('钱七','13900000000','北区2号')"_s);
        ManualOrderForm form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), u"订水"_s);
        // Before any lookup the panel shows no customer: Label14 reads 无, rb2 is checked and
        // Button12 is visible.
        QCOMPARE(child<QLabel>(form, "Label14")->text(), u"无"_s);
        QVERIFY(child<QRadioButton>(form, "rb2")->isChecked());
        QVERIFY(child<QPushButton>(form, "Button12")->isVisible());
        QCOMPARE(child<QPushButton>(form, "Button1")->text(), u"订水(&S)"_s);
        // Button8 must be disabled unless a delivery-note printer exists, so the check holds on
        // machines with a printer and on machines without one.
        QVERIFY(!child<QPushButton>(form, "Button8")->isEnabled() || OrderEntryForm::hasDeliveryNotePrinter());
        QVERIFY(!child<QDateEdit>(form, "dp1")->isVisible());

        // Only part of the stored number is typed. A single match loads the customer without a
        // message and rewrites the field with the full stored number.
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"12345678"_s);
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(wang));
        QVERIFY(child<QRadioButton>(form, "rb1")->isChecked());
        QVERIFY(!child<QPushButton>(form, "Button12")->isVisible());
        QCOMPARE(child<QLineEdit>(form, "Edit9")->text(), u"13912345678"_s);
        QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), u"王五"_s);
        QCOMPARE(child<QLineEdit>(form, "Edit3")->text(), u"A001"_s);
        QCOMPARE(child<QComboBox>(form, "Com_dz")->currentText(), u"东区1号"_s);
        QCOMPARE(child<QComboBox>(form, "ComboBox2")->currentText(), u"预付款"_s);
        QCOMPARE(child<QLineEdit>(form, "Edityfk")->text(), u"50"_s);
        QCOMPARE(child<QLineEdit>(form, "Edit8")->text(), u"2026-12-01"_s);
        QLineEdit* owed = child<QLineEdit>(form, "Editqt");
        QCOMPARE(owed->text(), u"2"_s);
        QCOMPARE(owed->palette().color(QPalette::Base), QColor(255, 111, 111));
        QVERIFY(child<QPushButton>(form, "btnOwedDetail")->isVisible());
        QCOMPARE(child<QLineEdit>(form, "Editqd")->palette().color(QPalette::Base), QColor(Qt::white));
        QVERIFY(!child<QPushButton>(form, "btnSignedDetail")->isVisible());
        QComboBox* workers = child<QComboBox>(form, "ComboBox1");
        QCOMPARE(workers->count(), 3);  // 暂不指定, and the workers of 东区 and 全部
        QCOMPARE(workers->currentText(), u"暂不指定"_s);

        // Several customers: the message, then the list with the phone to search.
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"139"_s);
        QCOMPARE(prompter.last(), u"找到的客户数量不唯一！！"_s);
        // The list is opened through the Navigator in mode 销售1, with the typed digits as a search
        // on 电话.
        QCOMPARE(pickerOpened(), 1);
        QCOMPARE(pickerAsked().mode, u"销售1"_s);
        QCOMPARE(pickerAsked().searchText, u"139"_s);
        QCOMPARE(pickerAsked().searchField, u"电话"_s);

        // Nobody: a new customer, and the panel forgets the one before.
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"777"_s);
        QCOMPARE(prompter.last(), u"没有找到该电话号码，自动识别为新客户，如果您认为是老客户，请重新选择"_s);
        QCOMPARE(child<QLabel>(form, "Label14")->text(), u"无"_s);
        QVERIFY(child<QRadioButton>(form, "rb2")->isChecked());
        QVERIFY(child<QPushButton>(form, "Button12")->isVisible());
        // A customerId of 0 marks a new customer. The owed count goes back to 0 on white, and the
        // prepaid amount and Edit8 are cleared.
        QCOMPARE(form.entry().customerId(), 0);
        QCOMPARE(child<QLineEdit>(form, "Editqt")->text(), u"0"_s);
        QCOMPARE(child<QLineEdit>(form, "Editqt")->palette().color(QPalette::Base), QColor(Qt::white));
        QVERIFY(child<QLineEdit>(form, "Edityfk")->text().isEmpty());
        QVERIFY(child<QLineEdit>(form, "Edit8")->text().isEmpty());

        // An empty field opens the list in picker mode.
        typeAndEnter(child<QLineEdit>(form, "Edit9"), QString());
        // This is the second opening in this test, and it carries no search text.
        QCOMPARE(pickerOpened(), 2);
        QVERIFY(pickerAsked().searchText.isEmpty());
    }

    // Both rows run the same test: one clicks Button8, the other sends Alt+P to the window.
    void printBeforeSaveShowsTheBasket_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("Alt+P") << true;  // the print button is the key's only owner
    }
    void printBeforeSaveShowsTheBasket()
    {
        QFETCH(bool, byKey);
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        ManualOrderForm form(st.db());
        fillCashOrder(form);
        QPushButton* print = child<QPushButton>(form, "Button8");
        QVERIFY(print->isEnabled());
        if (byKey) {
            // Alt+P reaches the button's shortcut only through the active window, so the test
            // activates the window and waits for it first.
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            // As the keyboard sends it to the window; the button clicks a moment later.
            QTest::keyClick(form.windowHandle(), Qt::Key_P, Qt::AltModifier);
            // The shortcut's click arrives later, so QTRY_COMPARE polls for the job instead of
            // checking at once.
            QTRY_COMPARE(pdf_->printed().size(), 1);
        } else {
            QTest::mouseClick(print, Qt::LeftButton);
        }
        // Any message means the print was refused. Joining the messages into the failure text
        // shows which check stopped it.
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'|')));
        QCOMPARE(pdf_->printed().size(), 1);
        // Printing before a save produces a preview job.
        QVERIFY(pdf_->printed().first().preview);
        const QString html = pdf_->printed().first().job.html;
        // No order number yet; the basket's own total.
        QVERIFY(!html.contains(u"20261212"_s));
        QVERIFY(html.contains(u"应收合计：12.50"_s));
        QVERIFY(html.contains(u"东区1号"_s));
        // The preview leaves the form open, so the order can still be edited and saved.
        QVERIFY(form.isVisible());
    }

    void printOnSave_data()
    {
        // printOnSave is 是 or 否 and decides whether saving prints. style goes into
        // singlePrintMethod, and widthMm is the page width the job must have, with 0 meaning no
        // job at all.
        QTest::addColumn<QString>("printOnSave");
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("widthMm");  // 0: nothing printed
        QTest::newRow("custom") << u"是"_s << u"自定义报表"_s << 76.2;
        QTest::newRow("roll ticket") << u"是"_s << u"POS76"_s << 76.2;
        QTest::newRow("word style prints nothing here") << u"是"_s << u"word2003"_s << 0.0;
        QTest::newRow("not on saving") << u"否"_s << u"自定义报表"_s << 0.0;
    }
    void printOnSave()
    {
        QFETCH(QString, printOnSave);
        QFETCH(QString, style);
        QFETCH(double, widthMm);
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        // These are set after init, so the row's values replace init's defaults.
        Session::current().station.printOnSave = printOnSave;
        Session::current().station.singlePrintMethod = style;
        ManualOrderForm form(st.db());
        fillCashOrder(form);
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'|')));
        // The save accepts the dialog whether or not anything prints.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        if (widthMm == 0) {
            QVERIFY(pdf_->printed().isEmpty());
            return;
        }
        QCOMPARE(pdf_->printed().size(), 1);
        const print::PrintJob& job = pdf_->printed().first().job;
        // Both printing rows, the custom report and the roll ticket, expect the same 76.2 mm
        // width.
        QCOMPARE(job.widthMm, widthMm);
        // The saved order's number and total.
        QVERIFY(job.html.contains(u"202612120001"_s));
        QVERIFY(job.html.contains(u"12.50"_s));
    }

    // The call form from the keyboard: the caller's number is not selected for the first key to
    // overwrite; Enter in a region moves on; F2 jumps to the product list and back.
    void callFormKeys()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        CallOrderForm form(st.db());
        // openFor is given the caller's number and a title prefix. It brings the form up, so the
        // test waits for the form to become active.
        form.openFor(u"13912345678"_s, u"订水："_s, {});
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Lets pending focus and selection events settle before the test checks that the number is
        // not selected.
        QApplication::processEvents();
        auto* phone = child<QLineEdit>(form, "Edit9");
        QVERIFY(!phone->hasSelectedText());
        auto* region = child<QComboBox>(form, "ComboBox5");
        region->setFocus();
        // The key is sent to whatever holds focus. For an editable combo that can be its inner
        // line edit, which is why the next check accepts either.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* sub = child<QComboBox>(form, "ComboBox6");
        QVERIFY(sub->hasFocus() || sub->lineEdit()->hasFocus());
        // F2 from the region moves focus to the product grid, and F2 again returns it to the phone
        // field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), child<QTableView>(form, "DBGridEh3"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), phone);
    }

    void nameListChoiceLoadsExactly()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        ManualOrderForm form(st.db());
        QComboBox* names = child<QComboBox>(form, "ComboBox3");
        // Item 0 of the name list is empty. Choosing it is refused later as a blank name.
        QCOMPARE(names->itemText(0), QString());
        const int i = names->findText(u"王五"_s);
        QVERIFY(i > 0);
        // Emitting activated directly mimics a user's choice without opening the popup.
        emit names->activated(i);
        QCOMPARE(form.entry().customerId(), wang);
        // Choosing by name keeps all four workers, while the phone lookup left three.
        QCOMPARE(child<QComboBox>(form, "ComboBox1")->count(), 4);  // the full worker list stays
        emit names->activated(0);
        QCOMPARE(prompter.last(), u"不能选择空客户姓名，自动识别为新客户，如果您认为是老客户，请重新选择"_s);
        QCOMPARE(child<QLabel>(form, "Label14")->text(), u"无"_s);
    }

    void addByDoubleClickAndSaveCash()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        ManualOrderForm form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"13912345678"_s);
        QComboBox* kind = child<QComboBox>(form, "ComboBox2");
        kind->setCurrentIndex(kind->findText(u"现金"_s));
        QComboBox* worker = child<QComboBox>(form, "ComboBox1");
        worker->setCurrentIndex(worker->findText(u"张三"_s));

        QTableView* products = child<QTableView>(form, "DBGridEh3");
        doubleClickRow(products, 0);
        QTableView* basket = child<QTableView>(form, "DBGridEh1");
        QCOMPARE(basket->model()->rowCount(), 1);
        QCOMPARE(basket->model()->index(0, 0).data().toString(), u"纯净水"_s);
        // The database holds one basket row under this form's key, matching the one row in the
        // grid.
        QCOMPARE(basketRows(st, form.entry().basketKey()), 1);

        // Quantity and price through the grid's own editor: the text reaches the basket as typed,
        // so a slip is refused with a message, never turned into another number ("x1y2" is not 12).
        auto typeIntoCell = [&](int column, const QString& text) {
            // Opens the grid's own editor on row 0 of the given column, clears it and types the
            // text one character at a time before sending Space.
            const QModelIndex cell = basket->model()->index(0, column);
            basket->setCurrentIndex(cell);
            basket->edit(cell);
            QLineEdit* editor = nullptr;
            // The visible QLineEdit in the viewport is the open editor; if several are found, the
            // loop keeps the last one.
            for (QLineEdit* e : basket->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible())
                    editor = e;
            QVERIFY(editor);
            editor->selectAll();
            editor->del();
            // The test keyboard knows only Latin-1: other characters go in as an input method puts them.
            for (const QChar c : text) {
                if (c.unicode() < 0x80)
                    QTest::keyClick(editor, c.toLatin1());
                else
                    editor->insert(QString(c));
            }
            // Confirms the editor holds exactly the typed text. A later mismatch then points at
            // the form, not at the simulated keyboard.
            QCOMPARE(editor->text(), text);
            QTest::keyClick(editor, Qt::Key_Space);
        };
        // Each bad entry must produce exactly one message and leave quantity 1 and price 12.5
        // unchanged. Full-width characters and a price with five decimals are both refused as not
        // a number.
        for (const auto& [column, typed, message] : {std::tuple{1, u"x1y2"_s, u"数量必须是数字！！"_s},
                                                     {1, u"-2"_s, u"数量不能为负数！！"_s},
                                                     {2, u"１２ａ"_s, u"单价必须是数字！！"_s},
                                                     {2, u"12.34567"_s, u"单价必须是数字！！"_s}}) {
            prompter.clear();
            typeIntoCell(column, typed);
            QCOMPARE(prompter.texts(), QStringList{message});
            QCOMPARE(basket->model()->index(0, 1).data().toString(), u"1"_s);
            QCOMPARE(basket->model()->index(0, 2).data().toString(), u"12.5"_s);
        }
        prompter.clear();
        typeIntoCell(1, u"3"_s);
        QVERIFY(prompter.messages().isEmpty());
        // A quantity of 3 at 12.5 gives 37.5 in amount column 3.
        QCOMPARE(basket->model()->index(0, 3).data().toString(), u"37.5"_s);
        // A direct setData on the model refuses non-digit text just as the editor path does: it
        // returns false and shows the quantity message.
        QVERIFY(!basket->model()->setData(basket->model()->index(0, 1), u"三"_s));
        QCOMPARE(prompter.last(), u"数量必须是数字！！"_s);

        // The spy is created just before the save, so its count reflects only the save.
        QSignalSpy changed(&Navigator::instance(), &Navigator::ordersChanged);
        const QString key = form.entry().basketKey();
        prompter.clear();
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'|')));
        // One successful save emits ordersChanged exactly once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        // The saved basket's rows are removed from the temporary table.
        QCOMPARE(basketRows(st, key), 0);
        QCOMPARE(form.lastSave()->orderNumber, u"202612120001"_s);

        // The values are read back by position in this select order. Index 2 is the quantity, 3
        // the amount, 4 the payment kind and 5 the worker, and the last two flags stay 0 after
        // this cash order.
        Sql q(st.db(), u"select 客户编号,产品名称,数量,应付货款,收款方式,配送工,交款完毕,发货完毕 from 产品销售开票"_s);
        const auto lines = q.all();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().value(0).toLongLong(), wang);
        QCOMPARE(Money::fromDb(lines.first().value(2)), money("3"));
        QCOMPARE(Money::fromDb(lines.first().value(3)), money("37.5"));
        QCOMPARE(lines.first().value(4).toString(), u"现金"_s);
        QCOMPARE(lines.first().value(5).toString(), u"张三"_s);
        QCOMPARE(lines.first().value(6).toInt(), 0);
        QCOMPARE(lines.first().value(7).toInt(), 0);
        QCOMPARE(st.scalar(u"select 数量 from 库存总表 where 产品名称='纯净水'"_s).toInt(), 97);
    }

    void failedSaveKeepsFormAndBasket()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        // Makes the temporary database reject inserts into 产品销售开票 with the error text x. The form
        // reports that as 下单失败:x.
        st.refuse(u"insert"_s, u"产品销售开票"_s, u"x"_s);
        ManualOrderForm form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"13912345678"_s);
        QComboBox* kind = child<QComboBox>(form, "ComboBox2");
        kind->setCurrentIndex(kind->findText(u"现金"_s));
        child<QCheckBox>(form, "CheckBox1")->setChecked(true);  // picked up at the station
        // Picking up at the station hides the worker combo.
        QVERIFY(!child<QComboBox>(form, "ComboBox1")->isVisible());
        doubleClickRow(child<QTableView>(form, "DBGridEh3"), 0);
        QSignalSpy changed(&Navigator::instance(), &Navigator::ordersChanged);
        prompter.clear();
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList{u"下单失败:x"_s});
        // A save that fails in the database still emits ordersChanged once.
        QCOMPARE(changed.count(), 1);
        QVERIFY(form.isVisible());
        // The basket rows survive the failure, and lastSave stays empty.
        QCOMPARE(basketRows(st, form.entry().basketKey()), 1);
        QVERIFY(!form.lastSave());

        // A check that fails shows its text and refreshes nothing.
        child<QComboBox>(form, "Com_dz")->setEditText(QString());
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
        QCOMPARE(prompter.last(), u"请填写客户地址！！"_s);
        // The count stays at 1, because a failed check stops before anything that emits.
        QCOMPARE(changed.count(), 1);
    }

    void anotherDeskHoldingTheLockEndsNothing()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        std::unique_ptr<ManualOrderForm> form;
        {
            // Created while another desk writes: the form comes up and says why its lists are empty.
            LockingDesk other(st, true);
            form = std::make_unique<ManualOrderForm>(st.db());
            QVERIFY(!prompter.messages().isEmpty());
            QCOMPARE(prompter.last(), lockedMessage());
        }
        // The form is built again after the lock is gone, so its lists load normally.
        form = std::make_unique<ManualOrderForm>(st.db());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        doubleClickRow(child<QTableView>(*form, "DBGridEh3"), 0);
        QComboBox* kind = child<QComboBox>(*form, "ComboBox2");
        kind->setCurrentIndex(kind->findText(u"现金"_s));
        QAbstractItemModel* basket = child<QTableView>(*form, "DBGridEh1")->model();
        QCOMPARE(basket->rowCount(), 1);

        // A grid edit and a change of payment kind under the lock: shown, and nothing changes.
        for (const bool exclusive : {true, false}) {
            // Both an exclusive and a non-exclusive lock from another desk must block the edit and
            // the payment change with the locked message.
            LockingDesk other(st, exclusive);
            prompter.clear();
            QVERIFY(!basket->setData(basket->index(0, 1), u"3"_s));
            QCOMPARE(prompter.texts(), QStringList{lockedMessage()});
            kind->setCurrentIndex(kind->findText(u"免费"_s));
            // The payment combo returns to 现金 because the change could not be written.
            QCOMPARE(kind->currentText(), u"现金"_s);
            QCOMPARE(form->entry().paymentKind(), u"现金"_s);
        }
        // After both rounds the row still has quantity 1 and amount 12.5.
        QCOMPARE(basket->index(0, 1).data().toString(), u"1"_s);
        QCOMPARE(basket->index(0, 3).data().toString(), u"12.5"_s);

        // A lookup whose loading fails leaves the form on the customer it showed.
        {
            LockingDesk other(st, false);
            prompter.clear();
            // No customer had been loaded before, so the failed load leaves customerId at 0 and
            // Label14 at 无.
            typeAndEnter(child<QLineEdit>(*form, "Edit9"), u"13912345678"_s);
            QCOMPARE(prompter.last(), lockedMessage());
            QCOMPARE(form->entry().customerId(), 0);
            QCOMPARE(child<QLabel>(*form, "Label14")->text(), u"无"_s);
        }
        QCOMPARE(basket->index(0, 3).data().toString(), u"12.5"_s);
    }

    void twoFormsKeepTheirBaskets()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        ManualOrderForm a(st.db());
        ManualOrderForm b(st.db());
        for (ManualOrderForm* f : {&a, &b}) {
            f->show();
            QVERIFY(QTest::qWaitForWindowExposed(f));
        }
        // The two forms must not show the same Label34 text. The checks below show their basket
        // rows are kept apart.
        QVERIFY(child<QLabel>(a, "Label34")->text() != child<QLabel>(b, "Label34")->text());
        doubleClickRow(child<QTableView>(a, "DBGridEh3"), 0);
        doubleClickRow(child<QTableView>(b, "DBGridEh3"), 1);
        doubleClickRow(child<QTableView>(b, "DBGridEh3"), 0);
        QCOMPARE(child<QTableView>(a, "DBGridEh1")->model()->rowCount(), 1);
        QCOMPARE(child<QTableView>(b, "DBGridEh1")->model()->rowCount(), 2);
        const QString keyB = b.entry().basketKey();
        // Button3 hides form a and deletes only a's basket rows; b's two rows stay.
        QTest::mouseClick(child<QPushButton>(a, "Button3"), Qt::LeftButton);
        QVERIFY(!a.isVisible());
        QCOMPARE(basketRows(st, a.entry().basketKey()), 0);
        QCOMPARE(basketRows(st, keyB), 2);
    }

    void pickerFillsOnlyTheWindowThatAsked()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        // Created on the heap so it can be deleted while b lives and the stored callback is still
        // held.
        auto* a = new ManualOrderForm(st.db());
        ManualOrderForm b(st.db());
        typeAndEnter(child<QLineEdit>(*a, "Edit9"), QString());
        QCOMPARE(pickerOpened(), 1);
        // onPick is the callback the asking form put in the context. Calling it hands a customer
        // id back to that form only.
        const auto pick = pickerAsked().onPick;
        QVERIFY(pick);
        pick(wang);
        QCOMPARE(a->entry().customerId(), wang);
        QCOMPARE(child<QLabel>(*a, "Label14")->text(), QString::number(wang));
        QCOMPARE(b.entry().customerId(), 0);
        delete a;
        pick(wang);  // the window has gone: nothing happens
        QCOMPARE(b.entry().customerId(), 0);
    }

    void smsTextGoesToTheClipboard()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        ManualOrderForm form(st.db());
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"13912345678"_s);
        // kPure goes into the basket directly through the entry, without the product grid.
        form.entry().addProduct(kPure, QString());
        child<QLineEdit>(form, "Edit14")->setText(u"下午送"_s);
        QTest::mouseClick(child<QPushButton>(form, "Button14"), Qt::LeftButton);
        // The expected text joins the name, phone, address, bracketed basket with Edit3's code,
        // the note and the shop name, separated by slashes.
        const QString text = u"王五/13912345678/东区1号[纯净水:1]A001/下午送/【禾沐水站】"_s;
        QCOMPARE(prompter.last(), text);
        // The same text is shown as a message and put on the clipboard.
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    void saveCustomerOnlyFromTheForm()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        ManualOrderForm form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        child<QComboBox>(form, "ComboBox3")->setEditText(u"咨询客户"_s);
        child<QComboBox>(form, "Com_dz")->setEditText(u"南区7号"_s);
        QTest::mouseClick(child<QPushButton>(form, "Button12"), Qt::LeftButton);
        // Button12 refuses to save until a phone number is given.
        QCOMPARE(prompter.last(), u"请输入客户联系电话"_s);
        QVERIFY(form.isVisible());
        child<QLineEdit>(form, "Edit9")->setText(u"888"_s);
        // The customer's own rules, as the order save holds to them.
        QTest::mouseClick(child<QPushButton>(form, "Button12"), Qt::LeftButton);
        QCOMPARE(prompter.last(), u"请选择客户类型！！"_s);
        QVERIFY(form.isVisible());
        // Only the seeded customer exists, because the refused attempts wrote nothing.
        QCOMPARE(st.scalar(u"select count(*) from 客户资料"_s).toInt(), 1);
        child<QComboBox>(form, "ComboBox7")->setEditText(u"家庭"_s);
        child<QComboBox>(form, "ComboBox5")->setEditText(u"东区"_s);
        QTest::mouseClick(child<QPushButton>(form, "Button12"), Qt::LeftButton);
        QCOMPARE(prompter.last(), u"保存成功"_s);
        // The new customer gets the id after the seeded one, the panel switches to rb1, and the
        // form closes.
        QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(wang + 1));
        QVERIFY(child<QRadioButton>(form, "rb1")->isChecked());
        QVERIFY(!form.isVisible());
        QCOMPARE(st.scalar(u"select 联系地址 from 客户资料 where 联系电话='888'"_s).toString(), u"南区7号"_s);
    }

    void loadingReloadsTheLastOrderWhenAsked()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        // An earlier order of 2 at 14 for the seeded customer. With loadLastOrder set, the lookup
        // reloads it into the basket, giving an amount of 28.
        st.exec(u"insert into 产品销售开票 (单据编号,客户编号,产品名称,产品类型,数量,销售单价) values "
                  "('202612010001',%1,'矿泉水','桶装水',2,14)"_s.arg(wang));
        Session::current().station.loadLastOrder = u"是"_s;
        ManualOrderForm form(st.db());
        // The setting is read when the form is built and ticks CheckBox4.
        QVERIFY(child<QCheckBox>(form, "CheckBox4")->isChecked());
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"13912345678"_s);
        QAbstractItemModel* basket = child<QTableView>(form, "DBGridEh1")->model();
        QCOMPARE(basket->rowCount(), 1);
        QCOMPARE(basket->index(0, 0).data().toString(), u"矿泉水"_s);
        QCOMPARE(basket->index(0, 1).data().toString(), u"2"_s);
        QCOMPARE(basket->index(0, 3).data().toString(), u"28"_s);
        QCOMPARE(child<QLineEdit>(form, "Editsccp")->text(), u"矿泉水"_s);

        // "自动成为本次订水信息" adds the last product at its list price.
        QTest::mouseClick(child<QPushButton>(form, "btnLastProduct"), Qt::LeftButton);
        QCOMPARE(basket->rowCount(), 2);
        // The added row uses the product's list price of 15, not the 14 from the old order.
        QCOMPARE(basket->index(1, 2).data().toString(), u"15"_s);
    }

    void commandsOpenTheManualForm()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        // The commands open forms on the program's connection.
        const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
        QSqlDatabase def = QSqlDatabase::cloneDatabase(st.db(), name);
        QVERIFY(def.open());
        registerOrderCommands();
        QVERIFY(Navigator::instance().has(u"手工订水"_s));
        NavContext ctx;
        ctx.customerId = QString::number(wang);
        // The F1 command opens a non-modal manual form for the customer id given as text in the
        // context.
        QVERIFY(Navigator::instance().open(u"手工订水F1"_s, nullptr, ctx));
        ManualOrderForm* open = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<ManualOrderForm*>(w); f && f->isVisible())
                open = f;
        QVERIFY(open);
        QVERIFY(!open->isModal());
        QCOMPARE(open->entry().customerId(), wang);
        // Asking again brings the same window forward.
        QVERIFY(Navigator::instance().open(u"手工订水F1"_s, nullptr, {}));
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ManualOrderForm*>(w) && w->isVisible())
                ++count;
        QCOMPARE(count, 1);
        // The QPointer becomes null once the closed form is deleted. QTRY_VERIFY waits for that
        // deferred deletion.
        QPointer<ManualOrderForm> guard(open);
        open->close();
        QTRY_VERIFY(!guard);
        // Cached statements are dropped and the handle is released before removeDatabase, so
        // nothing still uses the connection when it goes.
        clearStatementCache(name);
        def.close();
        def = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    // The buttons that open another subsystem's form: disabled while nothing is registered under
    // their caption, enabled by themselves (in an open form too) once something is.
    void detailButtonsWaitForTheirForms_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::newRow("owed buckets") << u"btnOwedDetail"_s << captions::kLoanRecords;
        QTest::newRow("dispensers") << u"btnDispenserDetail"_s << captions::kDispenserReturn;
        QTest::newRow("signed credit") << u"btnSignedDetail"_s << captions::kSignedCreditQuery;
        QTest::newRow("ticket sale") << u"btnTicketSale"_s << captions::kTicketSale;
    }
    void detailButtonsWaitForTheirForms()
    {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        // Registrations last for the whole run, so the caption must be free when this row starts.
        QVERIFY2(!Navigator::instance().has(caption), "registered before the test");
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        ManualOrderForm form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeAndEnter(child<QLineEdit>(form, "Edit9"), u"13912345678"_s);
        auto* b = form.findChild<QPushButton*>(button);
        QVERIFY(b);
        // With no command under the caption yet, the button is disabled even with a customer
        // loaded.
        QVERIFY(!b->isEnabled());
        int opened = 0;
        NavContext asked;
        Navigator::instance().registerCommand(caption, [&](QWidget*, const NavContext& ctx) {
            ++opened;
            asked = ctx;
        });
        // Registering the command is enough to enable the button in the form that is already open.
        QVERIFY(b->isEnabled());
        // Made visible so the click lands. btnSignedDetail, for one, is hidden for this customer.
        b->setVisible(true);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(opened, 1);
        // The opener receives the loaded customer's id as text.
        QCOMPARE(asked.customerId, QString::number(wang));
        // A form opened afterwards starts with the button enabled.
        ManualOrderForm second(st.db());
        QVERIFY(second.findChild<QPushButton*>(button)->isEnabled());
        // The opener captured this test's locals: leave one that captures nothing.
        Navigator::instance().registerCommand(caption, [](QWidget*, const NavContext&) {});
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot. The moc
// include supplies the Q_OBJECT code for a class defined in this .cpp.
QTEST_MAIN(TestOrderForm)
#include "tst_orderform.moc"
