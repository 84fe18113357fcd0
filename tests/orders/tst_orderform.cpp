#include "orderfixture.h"
#include "orders/ordercommands.h"
#include "orders/txiaoshou.h"
#include "print/printing.h"
#include "support/recordingprompter.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

namespace {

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
    static NavContext c;
    return c;
}
int& pickerOpened()
{
    static int n = 0;
    return n;
}

void typeAndEnter(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void doubleClickRow(QTableView* view, int row)
{
    const QRect r = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

int basketRows(TempStation& st, const QString& key)
{
    return st.scalar(s("select count(*) from 销售临时表 where 电话号码='%1'").arg(key)).toInt();
}

}  // namespace

class TestOrderForm : public QObject {
    Q_OBJECT

    // Delivery notes go to PDF files; the templates are copied into this folder.
    QTemporaryDir printDir_;
    std::unique_ptr<print::PdfOutput> pdf_;
    std::unique_ptr<print::OutputGuard> output_;

    // A form for 王五 with one 纯净水 in the basket, paid in cash, delivered by 张三.
    void fillCashOrder(Txiaoshou& form)
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeAndEnter(child<QLineEdit>(form, "Edit9"), s("13912345678"));
        QComboBox* kind = child<QComboBox>(form, "ComboBox2");
        kind->setCurrentIndex(kind->findText(s("现金")));
        QComboBox* worker = child<QComboBox>(form, "ComboBox1");
        worker->setCurrentIndex(worker->findText(s("张三")));
        doubleClickRow(child<QTableView>(form, "DBGridEh3"), 0);
    }

private slots:
    void initTestCase()
    {
        // WD_PRINT_KEEP keeps the printed notes to look at.
        printDir_.setAutoRemove(qEnvironmentVariableIsEmpty("WD_PRINT_KEEP"));
        if (!printDir_.autoRemove())
            qInfo("notes printed into %s", qPrintable(printDir_.path()));
        Navigator::instance().registerCommand(s("客户资料管理"), [](QWidget*, const NavContext& ctx) {
            pickerAsked() = ctx;
            ++pickerOpened();
        });
    }
    void init()
    {
        resetSession();
        Session::current().stationFolder = printDir_.path();
        Session::current().station.shopName = s("禾沐水站");
        Session::current().station.singlePrintMethod = s("自定义报表");
        Session::current().station.noteTemplateStyle = s("样式一");
        output_.reset();
        pdf_ = std::make_unique<print::PdfOutput>(printDir_.path());
        output_ = std::make_unique<print::OutputGuard>(pdf_.get());
        pickerOpened() = 0;
        pickerAsked() = NavContext{};
    }

    void phoneLookupFillsThePanel()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        st.exec(s("insert into 欠桶 (客户编号,未还数量) values (%1,2)").arg(wang));
        st.exec(s("insert into 客户资料 (客户姓名,联系电话,联系地址) values ('钱七','13900000000','北区2号')"));
        Txiaoshou form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), s("订水"));
        QCOMPARE(child<QLabel>(form, "Label14")->text(), s("无"));
        QVERIFY(child<QRadioButton>(form, "rb2")->isChecked());
        QVERIFY(child<QPushButton>(form, "Button12")->isVisible());
        QCOMPARE(child<QPushButton>(form, "Button1")->text(), s("订水(&S)"));
        QVERIFY(!child<QPushButton>(form, "Button8")->isEnabled() || OrderEntryForm::hasDeliveryNotePrinter());
        QVERIFY(!child<QDateEdit>(form, "dp1")->isVisible());

        typeAndEnter(child<QLineEdit>(form, "Edit9"), s("12345678"));
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(wang));
        QVERIFY(child<QRadioButton>(form, "rb1")->isChecked());
        QVERIFY(!child<QPushButton>(form, "Button12")->isVisible());
        QCOMPARE(child<QLineEdit>(form, "Edit9")->text(), s("13912345678"));
        QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), s("王五"));
        QCOMPARE(child<QLineEdit>(form, "Edit3")->text(), s("A001"));
        QCOMPARE(child<QComboBox>(form, "Com_dz")->currentText(), s("东区1号"));
        QCOMPARE(child<QComboBox>(form, "ComboBox2")->currentText(), s("预付款"));
        QCOMPARE(child<QLineEdit>(form, "Edityfk")->text(), s("50"));
        QCOMPARE(child<QLineEdit>(form, "Edit8")->text(), s("2026-12-01"));
        QLineEdit* owed = child<QLineEdit>(form, "Editqt");
        QCOMPARE(owed->text(), s("2"));
        QCOMPARE(owed->palette().color(QPalette::Base), QColor(255, 111, 111));
        QVERIFY(child<QPushButton>(form, "btnOwedDetail")->isVisible());
        QCOMPARE(child<QLineEdit>(form, "Editqd")->palette().color(QPalette::Base), QColor(Qt::white));
        QVERIFY(!child<QPushButton>(form, "btnSignedDetail")->isVisible());
        QComboBox* workers = child<QComboBox>(form, "ComboBox1");
        QCOMPARE(workers->count(), 3);  // 暂不指定, and the workers of 东区 and 全部
        QCOMPARE(workers->currentText(), s("暂不指定"));

        // Several customers: the message, then the list with the phone to search.
        typeAndEnter(child<QLineEdit>(form, "Edit9"), s("139"));
        QCOMPARE(prompter.last(), s("找到的客户数量不唯一！！"));
        QCOMPARE(pickerOpened(), 1);
        QCOMPARE(pickerAsked().mode, s("销售1"));
        QCOMPARE(pickerAsked().searchText, s("139"));
        QCOMPARE(pickerAsked().searchField, s("电话"));

        // Nobody: a new customer, and the panel forgets the one before.
        typeAndEnter(child<QLineEdit>(form, "Edit9"), s("777"));
        QCOMPARE(prompter.last(), s("没有找到该电话号码，自动识别为新客户，如果您认为是老客户，请重新选择"));
        QCOMPARE(child<QLabel>(form, "Label14")->text(), s("无"));
        QVERIFY(child<QRadioButton>(form, "rb2")->isChecked());
        QVERIFY(child<QPushButton>(form, "Button12")->isVisible());
        QCOMPARE(form.entry().customerId(), 0);
        QCOMPARE(child<QLineEdit>(form, "Editqt")->text(), s("0"));
        QCOMPARE(child<QLineEdit>(form, "Editqt")->palette().color(QPalette::Base), QColor(Qt::white));
        QVERIFY(child<QLineEdit>(form, "Edityfk")->text().isEmpty());
        QVERIFY(child<QLineEdit>(form, "Edit8")->text().isEmpty());

        // An empty field opens the list in picker mode.
        typeAndEnter(child<QLineEdit>(form, "Edit9"), QString());
        QCOMPARE(pickerOpened(), 2);
        QVERIFY(pickerAsked().searchText.isEmpty());
    }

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
        Txiaoshou form(st.db());
        fillCashOrder(form);
        QPushButton* print = child<QPushButton>(form, "Button8");
        QVERIFY(print->isEnabled());
        if (byKey) {
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            // As the keyboard sends it to the window; the button clicks a moment later.
            QTest::keyClick(form.windowHandle(), Qt::Key_P, Qt::AltModifier);
            QTRY_COMPARE(pdf_->printed().size(), 1);
        } else {
            QTest::mouseClick(print, Qt::LeftButton);
        }
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'|')));
        QCOMPARE(pdf_->printed().size(), 1);
        QVERIFY(pdf_->printed().first().preview);
        const QString html = pdf_->printed().first().job.html;
        // No order number yet; the basket's own total.
        QVERIFY(!html.contains(s("20261212")));
        QVERIFY(html.contains(s("应收合计：12.50")));
        QVERIFY(html.contains(s("东区1号")));
        QVERIFY(form.isVisible());
    }

    void printOnSave_data()
    {
        QTest::addColumn<QString>("printOnSave");
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("widthMm");  // 0: nothing printed
        QTest::newRow("custom") << s("是") << s("自定义报表") << 76.2;
        QTest::newRow("roll ticket") << s("是") << s("POS76") << 76.2;
        QTest::newRow("word style prints nothing here") << s("是") << s("word2003") << 0.0;
        QTest::newRow("not on saving") << s("否") << s("自定义报表") << 0.0;
    }
    void printOnSave()
    {
        QFETCH(QString, printOnSave);
        QFETCH(QString, style);
        QFETCH(double, widthMm);
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        Session::current().station.printOnSave = printOnSave;
        Session::current().station.singlePrintMethod = style;
        Txiaoshou form(st.db());
        fillCashOrder(form);
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'|')));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        if (widthMm == 0) {
            QVERIFY(pdf_->printed().isEmpty());
            return;
        }
        QCOMPARE(pdf_->printed().size(), 1);
        const print::PrintJob& job = pdf_->printed().first().job;
        QCOMPARE(job.widthMm, widthMm);
        // The saved order's number and total.
        QVERIFY(job.html.contains(s("202612120001")));
        QVERIFY(job.html.contains(s("12.50")));
    }

    void nameListChoiceLoadsExactly()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        Txiaoshou form(st.db());
        QComboBox* names = child<QComboBox>(form, "ComboBox3");
        QCOMPARE(names->itemText(0), QString());
        const int i = names->findText(s("王五"));
        QVERIFY(i > 0);
        emit names->activated(i);
        QCOMPARE(form.entry().customerId(), wang);
        QCOMPARE(child<QComboBox>(form, "ComboBox1")->count(), 4);  // the full worker list stays
        emit names->activated(0);
        QCOMPARE(prompter.last(), s("不能选择空客户姓名，自动识别为新客户，如果您认为是老客户，请重新选择"));
        QCOMPARE(child<QLabel>(form, "Label14")->text(), s("无"));
    }

    void addByDoubleClickAndSaveCash()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        Txiaoshou form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeAndEnter(child<QLineEdit>(form, "Edit9"), s("13912345678"));
        QComboBox* kind = child<QComboBox>(form, "ComboBox2");
        kind->setCurrentIndex(kind->findText(s("现金")));
        QComboBox* worker = child<QComboBox>(form, "ComboBox1");
        worker->setCurrentIndex(worker->findText(s("张三")));

        QTableView* products = child<QTableView>(form, "DBGridEh3");
        doubleClickRow(products, 0);
        QTableView* basket = child<QTableView>(form, "DBGridEh1");
        QCOMPARE(basket->model()->rowCount(), 1);
        QCOMPARE(basket->model()->index(0, 0).data().toString(), s("纯净水"));
        QCOMPARE(basketRows(st, form.entry().basketKey()), 1);

        // Quantity through the grid's numeric editor: it cannot go below 0.
        auto* editor = basket->itemDelegateForColumn(1)->createEditor(basket->viewport(), {}, basket->model()->index(0, 1));
        auto* spin = qobject_cast<QDoubleSpinBox*>(editor);
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), 0.0);
        delete editor;
        QVERIFY(basket->model()->setData(basket->model()->index(0, 1), s("3")));
        QCOMPARE(basket->model()->index(0, 3).data().toString(), s("37.5"));
        QVERIFY(!basket->model()->setData(basket->model()->index(0, 1), s("三")));
        QCOMPARE(prompter.last(), s("数量必须是数字！！"));

        QSignalSpy changed(&Navigator::instance(), &Navigator::ordersChanged);
        const QString key = form.entry().basketKey();
        prompter.clear();
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'|')));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        QCOMPARE(basketRows(st, key), 0);
        QCOMPARE(form.lastSave()->orderNumber, s("202612120001"));

        Sql q(st.db(), s("select 客户编号,产品名称,数量,应付货款,收款方式,配送工,交款完毕,发货完毕 from 产品销售开票"));
        const auto lines = q.all();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().value(0).toLongLong(), wang);
        QCOMPARE(Money::fromDb(lines.first().value(2)), money("3"));
        QCOMPARE(Money::fromDb(lines.first().value(3)), money("37.5"));
        QCOMPARE(lines.first().value(4).toString(), s("现金"));
        QCOMPARE(lines.first().value(5).toString(), s("张三"));
        QCOMPARE(lines.first().value(6).toInt(), 0);
        QCOMPARE(lines.first().value(7).toInt(), 0);
        QCOMPARE(st.scalar(s("select 数量 from 库存总表 where 产品名称='纯净水'")).toInt(), 97);
    }

    void failedSaveKeepsFormAndBasket()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        st.exec(s("create trigger refuse_lines before insert on 产品销售开票 begin select raise(abort,'x'); end"));
        Txiaoshou form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        typeAndEnter(child<QLineEdit>(form, "Edit9"), s("13912345678"));
        QComboBox* kind = child<QComboBox>(form, "ComboBox2");
        kind->setCurrentIndex(kind->findText(s("现金")));
        child<QCheckBox>(form, "CheckBox1")->setChecked(true);  // picked up at the station
        QVERIFY(!child<QComboBox>(form, "ComboBox1")->isVisible());
        doubleClickRow(child<QTableView>(form, "DBGridEh3"), 0);
        QSignalSpy changed(&Navigator::instance(), &Navigator::ordersChanged);
        prompter.clear();
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList{s("下单失败:x")});
        QCOMPARE(changed.count(), 1);
        QVERIFY(form.isVisible());
        QCOMPARE(basketRows(st, form.entry().basketKey()), 1);
        QVERIFY(!form.lastSave());

        // A check that fails shows its text and refreshes nothing.
        child<QComboBox>(form, "Com_dz")->setEditText(QString());
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
        QCOMPARE(prompter.last(), s("请填写客户地址！！"));
        QCOMPARE(changed.count(), 1);
    }

    void anotherDeskHoldingTheLockEndsNothing()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        std::unique_ptr<Txiaoshou> form;
        {
            // Created while another desk writes: the form comes up and says why its lists are empty.
            LockingDesk other(st, true);
            form = std::make_unique<Txiaoshou>(st.db());
            QVERIFY(!prompter.messages().isEmpty());
            QCOMPARE(prompter.last(), s("database is locked"));
        }
        form = std::make_unique<Txiaoshou>(st.db());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        doubleClickRow(child<QTableView>(*form, "DBGridEh3"), 0);
        QComboBox* kind = child<QComboBox>(*form, "ComboBox2");
        kind->setCurrentIndex(kind->findText(s("现金")));
        QAbstractItemModel* basket = child<QTableView>(*form, "DBGridEh1")->model();
        QCOMPARE(basket->rowCount(), 1);

        // A grid edit and a change of payment kind under the lock: shown, and nothing changes.
        for (const bool exclusive : {true, false}) {
            LockingDesk other(st, exclusive);
            prompter.clear();
            QVERIFY(!basket->setData(basket->index(0, 1), s("3")));
            QCOMPARE(prompter.texts(), QStringList{s("database is locked")});
            kind->setCurrentIndex(kind->findText(s("免费")));
            QCOMPARE(kind->currentText(), s("现金"));
            QCOMPARE(form->entry().paymentKind(), s("现金"));
        }
        QCOMPARE(basket->index(0, 1).data().toString(), s("1"));
        QCOMPARE(basket->index(0, 3).data().toString(), s("12.5"));

        // A lookup whose loading fails leaves the form on the customer it showed.
        {
            LockingDesk other(st, false);
            prompter.clear();
            typeAndEnter(child<QLineEdit>(*form, "Edit9"), s("13912345678"));
            QCOMPARE(prompter.last(), s("database is locked"));
            QCOMPARE(form->entry().customerId(), 0);
            QCOMPARE(child<QLabel>(*form, "Label14")->text(), s("无"));
        }
        QCOMPARE(basket->index(0, 3).data().toString(), s("12.5"));
    }

    void twoFormsKeepTheirBaskets()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        Txiaoshou a(st.db());
        Txiaoshou b(st.db());
        for (Txiaoshou* f : {&a, &b}) {
            f->show();
            QVERIFY(QTest::qWaitForWindowExposed(f));
        }
        QVERIFY(child<QLabel>(a, "Label34")->text() != child<QLabel>(b, "Label34")->text());
        doubleClickRow(child<QTableView>(a, "DBGridEh3"), 0);
        doubleClickRow(child<QTableView>(b, "DBGridEh3"), 1);
        doubleClickRow(child<QTableView>(b, "DBGridEh3"), 0);
        QCOMPARE(child<QTableView>(a, "DBGridEh1")->model()->rowCount(), 1);
        QCOMPARE(child<QTableView>(b, "DBGridEh1")->model()->rowCount(), 2);
        const QString keyB = b.entry().basketKey();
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
        auto* a = new Txiaoshou(st.db());
        Txiaoshou b(st.db());
        typeAndEnter(child<QLineEdit>(*a, "Edit9"), QString());
        QCOMPARE(pickerOpened(), 1);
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
        Txiaoshou form(st.db());
        typeAndEnter(child<QLineEdit>(form, "Edit9"), s("13912345678"));
        form.entry().addProduct(kPure, QString());
        child<QLineEdit>(form, "Edit14")->setText(s("下午送"));
        QTest::mouseClick(child<QPushButton>(form, "Button14"), Qt::LeftButton);
        const QString text = s("王五/13912345678/东区1号[纯净水:1]A001/下午送/【禾沐水站】");
        QCOMPARE(prompter.last(), text);
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    void saveCustomerOnlyFromTheForm()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        Txiaoshou form(st.db());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        child<QComboBox>(form, "ComboBox3")->setEditText(s("咨询客户"));
        child<QComboBox>(form, "Com_dz")->setEditText(s("南区7号"));
        QTest::mouseClick(child<QPushButton>(form, "Button12"), Qt::LeftButton);
        QCOMPARE(prompter.last(), s("请输入客户联系电话"));
        QVERIFY(form.isVisible());
        child<QLineEdit>(form, "Edit9")->setText(s("888"));
        QTest::mouseClick(child<QPushButton>(form, "Button12"), Qt::LeftButton);
        QCOMPARE(prompter.last(), s("保存成功"));
        QCOMPARE(child<QLabel>(form, "Label14")->text(), QString::number(wang + 1));
        QVERIFY(child<QRadioButton>(form, "rb1")->isChecked());
        QVERIFY(!form.isVisible());
        QCOMPARE(st.scalar(s("select 联系地址 from 客户资料 where 联系电话='888'")).toString(), s("南区7号"));
    }

    void loadingReloadsTheLastOrderWhenAsked()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        st.exec(s("insert into 产品销售开票 (单据编号,客户编号,产品名称,产品类型,数量,销售单价) values "
                  "('202612010001',%1,'矿泉水','桶装水',2,14)").arg(wang));
        Session::current().station.loadLastOrder = s("是");
        Txiaoshou form(st.db());
        QVERIFY(child<QCheckBox>(form, "CheckBox4")->isChecked());
        typeAndEnter(child<QLineEdit>(form, "Edit9"), s("13912345678"));
        QAbstractItemModel* basket = child<QTableView>(form, "DBGridEh1")->model();
        QCOMPARE(basket->rowCount(), 1);
        QCOMPARE(basket->index(0, 0).data().toString(), s("矿泉水"));
        QCOMPARE(basket->index(0, 1).data().toString(), s("2"));
        QCOMPARE(basket->index(0, 3).data().toString(), s("28"));
        QCOMPARE(child<QLineEdit>(form, "Editsccp")->text(), s("矿泉水"));

        // "自动成为本次订水信息" adds the last product at its list price.
        QTest::mouseClick(child<QPushButton>(form, "btnLastProduct"), Qt::LeftButton);
        QCOMPARE(basket->rowCount(), 2);
        QCOMPARE(basket->index(1, 2).data().toString(), s("15"));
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
        QVERIFY(Navigator::instance().has(s("手工订水")));
        NavContext ctx;
        ctx.customerId = QString::number(wang);
        QVERIFY(Navigator::instance().open(s("手工订水F1"), nullptr, ctx));
        Txiaoshou* open = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Txiaoshou*>(w); f && f->isVisible())
                open = f;
        QVERIFY(open);
        QVERIFY(!open->isModal());
        QCOMPARE(open->entry().customerId(), wang);
        // Asking again brings the same window forward.
        QVERIFY(Navigator::instance().open(s("手工订水F1"), nullptr, {}));
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Txiaoshou*>(w) && w->isVisible())
                ++count;
        QCOMPARE(count, 1);
        QPointer<Txiaoshou> guard(open);
        open->close();
        QTRY_VERIFY(!guard);
        clearStatementCache(name);
        def.close();
        def = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

QTEST_MAIN(TestOrderForm)
#include "tst_orderform.moc"
