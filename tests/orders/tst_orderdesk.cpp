// The manual order form as a clerk uses it on a 1024×768 screen: it fits whatever the stored
// texts, an order goes from the first key to the saved order without the mouse, and a slip of
// Esc or the close box does not throw a basket away.

#include "orderfixture.h"
#include "orders/manualorderform.h"
#include "support/recordingprompter.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryFile>
#include <QTest>

using namespace Qt::StringLiterals;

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

int basketRows(TempStation& st, const QString& key)
{
    return st.scalar(u"select count(*) from 销售临时表 where 电话号码='%1'"_s.arg(key)).toInt();
}

// The control's rectangle on the screen.
QRect onScreen(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

void showActive(QWidget& form)
{
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

}  // namespace

class TestOrderDesk : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        resetSession();
        // The note after a save is another test's business.
        Session::current().station.printOnSave = u"否"_s;
    }

    void fitsTheScreenWhateverTheTexts()
    {
        QCOMPARE(QApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        // A name the customer form accepts, and long company, address, region, worker and product texts.
        const QString longName = QString(300, QChar(0x738b));
        st.exec(u"insert into 客户资料 (客户姓名,联系电话,联系地址,客户单位,客户地区) values ('%1','13700000000','%2','%3','东区')"_s
                    .arg(longName, QString(200, QChar(0x5730)), u"北京市海淀区中关村科技发展有限责任公司"_s));
        st.exec(u"insert into 区域 (区域) values ('%1')"_s.arg(QString(50, QChar(0x533a))));
        st.exec(u"insert into 员工列表 (姓名,一级区域) values ('%1','全部')"_s.arg(QString(50, QChar(0x5f20))));
        st.exec(u"insert into 产品列表 (产品名称,产品类型,单价) values ('%1','桶装水',10)"_s.arg(QString(80, QChar(0x6c34))));

        ManualOrderForm form(st.db());
        showActive(form);
        const QRect screen = form.screen()->availableGeometry();
        for (const bool loaded : {false, true}) {
            if (loaded) {
                auto* phone = child<QLineEdit>(form, "Edit9");
                phone->setText(u"13700000000"_s);
                QTest::keyClick(phone, Qt::Key_Return);
                QVERIFY(longName.startsWith(child<QComboBox>(form, "ComboBox3")->currentText()));
                QVERIFY(!child<QComboBox>(form, "ComboBox3")->currentText().isEmpty());
                QTest::qWait(50);
            }
            QVERIFY2(screen.contains(form.frameGeometry()),
                     qPrintable(u"%1 %2"_s.arg(loaded).arg(form.frameGeometry().width())));
            QVERIFY(form.minimumSizeHint().width() < screen.width());
            for (const char* button : {"Button1", "Button8", "Button3"}) {
                auto* b = child<QPushButton>(form, button);
                QVERIFY2(b->isVisible() && screen.contains(onScreen(b)), button);
                QVERIFY2(form.rect().contains(QRect(b->mapTo(&form, QPoint(0, 0)), b->size())), button);
            }
            // The phone box keeps a width a number can be read in.
            QVERIFY2(child<QLineEdit>(form, "Edit9")->width() >= 120,
                     qPrintable(QString::number(child<QLineEdit>(form, "Edit9")->width())));
        }
        // The name the box holds is in its tool tip; the basket key is nowhere to be seen.
        auto* name = child<QComboBox>(form, "ComboBox3");
        QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), name->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(name, &tip);
        QCOMPARE(name->toolTip(), name->currentText());
        for (QLabel* label : form.findChildren<QLabel*>())
            QVERIFY2(!label->isVisible() || !label->text().contains(form.entry().basketKey()), qPrintable(label->text()));
    }

    void anOrderFromTheKeyboardAlone()
    {
        TempStation st;
        RecordingPrompter prompter;
        const qint64 wang = seedStation(st);
        Session::current().station.printOnSave = u"否"_s;
        ManualOrderForm form(st.db());
        showActive(form);
        // The cursor starts in the phone field.
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(form, "Edit9"));
        QTest::keyClicks(QApplication::focusWidget(), u"13912345678"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(form.entry().customerId(), wang);
        // The customer is known: the cursor waits in the products, on the first one.
        auto* products = child<QTableView>(form, "DBGridEh3");
        QCOMPARE(QApplication::focusWidget(), products);
        QTest::keyClick(products, Qt::Key_Down);
        QTest::keyClick(products, Qt::Key_Return);
        // The product is in the basket and its quantity is open for typing.
        auto* basket = child<QTableView>(form, "DBGridEh1");
        QCOMPARE(basket->model()->rowCount(), 1);
        QCOMPARE(basket->model()->index(0, 0).data().toString(), u"矿泉水"_s);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && basket->isAncestorOf(editor));
        QTest::keyClicks(editor, u"3"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(basket->model()->index(0, 1).data().toString(), u"3"_s);
        // The basket's total stands under it.
        QCOMPARE(child<QLabel>(form, "basketTotal")->text(), u"数量合计：3    金额合计：45"_s);

        // Alt+S, as the keyboard sends it to the window.
        QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::AltModifier);
        // The button pressed by its key clicks a moment later, as it does under the mouse.
        QTRY_VERIFY(!form.isVisible());
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'|')));
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 1);
        QCOMPARE(st.scalar(u"select 产品名称 from 产品销售开票"_s).toString(), u"矿泉水"_s);
        QCOMPARE(st.scalar(u"select 数量 from 产品销售开票"_s).toDouble(), 3.0);
    }

    void aSlipKeepsTheBasket()
    {
        TempStation st;
        RecordingPrompter prompter;
        seedStation(st);
        ManualOrderForm form(st.db());

        // An empty form closes at once, without a question.
        showActive(form);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(prompter.messages().isEmpty());

        showActive(form);
        const QString key = form.entry().basketKey();
        form.entry().addProduct(kPure, QString());
        QCOMPARE(basketRows(st, key), 1);
        // Esc and the close box ask; "取消" keeps the form and its basket.
        for (const bool escape : {true, false}) {
            prompter.clear();
            prompter.answer(false);
            if (escape)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                form.close();
            QCOMPARE(prompter.texts(), QStringList{u"确定放弃本次订单吗？"_s});
            QCOMPARE(prompter.messages().first().kind, u"confirm"_s);
            QVERIFY(form.isVisible());
            QCOMPARE(basketRows(st, key), 1);
        }
        // "确定" discards it.
        prompter.answer(true);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(basketRows(st, key), 0);
    }
};

int main(int argc, char** argv)
{
    // The offscreen screen of the tests is a 1024×768 one, the size the desk is made for.
    QTemporaryFile screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"screens":[{"name":"desk","x":0,"y":0,"width":1024,"height":768,)"
                      R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    TestOrderDesk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_orderdesk.moc"
