// A morning at the desk by the keyboard alone, on a station with products, workers and a
// customer: F1 takes an order, the batch forms ship it and collect it in cash, tickets are sold,
// a second order is collected in tickets, an expense is booked and the day is settled; the
// books hold what the clerk did.

#include "../orders/orderfixture.h"

#include "app/commands.h"
#include "data/session.h"
#include "data/sql.h"
#include "print/printing.h"
#include "shell/mainwindow.h"
#include "shell/shellcommands.h"
#include "support/recordingprompter.h"
#include "ui/deskkeys.h"
#include "ui/navigator.h"
#include "whenshown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::test;

namespace {

template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s in %s", name, qPrintable(w->objectName()));
    return c;
}

// Keys to the control that has the focus, as the keyboard sends them.
void keys(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}
void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(QApplication::focusWidget(), k, m); }

// Tab until the named control has the focus (what a clerk does to reach it).
bool tabTo(QWidget* window, QWidget* target)
{
    if (QApplication::activeWindow() != window) {
        QApplication::setActiveWindow(window);
        (void)QTest::qWaitForWindowActive(window);  // the focus reached tells
    }
    for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && window->isAncestorOf(focus) ? focus : window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

}  // namespace

class TestMorningWalk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpDesk(*qApp);
        registerAllCommands();
        shell::registerShellCommands();
    }

    void aMorningByKeys()
    {
        TempStation st;
        const qint64 wang = seedStation(st);
        // 王五 pays cash: nothing prepaid.
        st.exec(u"update 客户资料 set 预付款剩余=0"_s);
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100),('矿泉水',100)"_s);
        Session& s = Session::current();
        s.stationFolder = st.folder();
        s.operatorName = u"管理员"_s;
        s.rights = QStringList(9, QString(40, QLatin1Char('1')));
        s.station.printOnSave = u"否"_s;
        RecordingPrompter prompter;
        QTemporaryDir printed;
        print::PdfOutput pdf(printed.path());
        print::Output::install(&pdf);
        QSqlDatabase::cloneDatabase(st.db(), QLatin1String(QSqlDatabase::defaultConnection)).open();
        QStringList faults;
        // Tab to a control; a control Tab cannot reach is a fault, and the form goes.
        auto reach = [&](QWidget* form, QWidget* target) {
            if (tabTo(form, target))
                return true;
            faults << form->objectName() + u": Tab does not reach "_s + target->objectName();
            markSaved(form);
            if (auto* d = qobject_cast<QDialog*>(form))
                d->reject();
            else
                form->close();
            return false;
        };
        {
            shell::MainWindow main(QSqlDatabase::database());
            main.show();
            QApplication::setActiveWindow(&main);
            QVERIFY(QTest::qWaitForWindowActive(&main));

            // An order by F1 and its shipping, the same each time.
            auto orderAndShip = [&](int lines) {
                // F1: the manual order form; the phone, Enter, a product, its quantity, Alt+S.
                bool ordered = false;
                whenShown(u"Txiaoshou"_s, [&](QWidget* form) {
                    ordered = true;
                    QApplication::setActiveWindow(form);
                    keys(u"13912345678"_s);
                    key(Qt::Key_Return);
                    key(Qt::Key_Down);
                    key(Qt::Key_Return);
                    keys(u"3"_s);
                    key(Qt::Key_Return);
                    // The form may delete itself once saved.
                    QPointer<QWidget> alive(form);
                    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::AltModifier);
                    QTRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isVisible(), 3000);
                    if (alive && alive->isVisible()) {
                        faults << u"the order form stays after Alt+S: "_s + prompter.texts().join(u'|');
                        prompter.answer(true);
                        QTest::keyClick(form, Qt::Key_Escape);
                    }
                });
                QApplication::setActiveWindow(&main);
                QVERIFY(QTest::qWaitForWindowActive(&main));
                QTest::keyClick(&main, Qt::Key_F1);
                QTRY_VERIFY_WITH_TIMEOUT(ordered, 3000);
                QTRY_COMPARE_WITH_TIMEOUT(st.scalar(u"select count(*) from 产品销售开票"_s).toInt(), lines, 3000);

                // 成批发货: a worker, the query, all ticked, 发货 — by Tab, arrows, Space and Enter.
                bool shipped = false;
                whenShown(u"TFchengpi_fahuo"_s, [&](QWidget* form) {
                    shipped = true;
                    if (!reach(form, child<QComboBox>(form, "workerBox")))
                        return;
                    key(Qt::Key_Down);
                    if (!reach(form, child<QAbstractButton>(form, "queryButton")))
                        return;
                    key(Qt::Key_Return);
                    if (!reach(form, child<QCheckBox>(form, "allCheck")))
                        return;
                    key(Qt::Key_Space);
                    if (!reach(form, child<QAbstractButton>(form, "shipButton")))
                        return;
                    key(Qt::Key_Return);
                    if (form->isVisible()) {
                        faults << u"batch shipping stays: "_s + prompter.texts().join(u'|');
                        form->close();
                    }
                });
                Navigator::instance().open(u"成批发货"_s, &main, {});
                QVERIFY(shipped);
            };
            orderAndShip(1);
            if (QTest::currentTestFailed())
                return;

            // 成批收款: the query, all ticked, 确定; in tickets, 统一修改收款方式为 ticked and 水票 chosen
            // by the arrow first.
            auto collect = [&](bool inTickets) {
                bool collected = false;
                whenShown(u"TFchengpi_shoukuan"_s, [&](QWidget* form) {
                    collected = true;
                    if (!reach(form, child<QAbstractButton>(form, "queryButton")))
                        return;
                    key(Qt::Key_Return);
                    if (inTickets) {
                        if (!reach(form, child<QCheckBox>(form, "uniformCheck")))
                            return;
                        key(Qt::Key_Space);
                        if (!reach(form, child<QComboBox>(form, "uniformKindBox")))
                            return;
                        key(Qt::Key_Down);
                    }
                    if (!reach(form, child<QCheckBox>(form, "allCheck")))
                        return;
                    key(Qt::Key_Space);
                    if (!reach(form, child<QAbstractButton>(form, "confirmButton")))
                        return;
                    key(Qt::Key_Return);
                    if (form->isVisible() && reach(form, child<QAbstractButton>(form, "quitButton")))
                        key(Qt::Key_Return);
                });
                Navigator::instance().open(u"成批收款"_s, &main, {});
                QVERIFY(collected);
            };
            collect(false);
            if (QTest::currentTestFailed())
                return;

            // A ticket sale: the customer by phone, the ticket by arrows, the count and the money,
            // Enter through to 保存.
            bool sold = false;
            whenShown(u"Tshuipiao_guanli"_s, [&](QWidget* form) {
                sold = true;
                if (!reach(form, child<QLineEdit>(form, "phone")))
                    return;
                keys(u"13912345678"_s);
                key(Qt::Key_Return);
                if (!reach(form, child<QComboBox>(form, "productName")))
                    return;
                key(Qt::Key_Down);
                if (!reach(form, child<QLineEdit>(form, "unitPrice")))
                    return;
                child<QLineEdit>(form, "unitPrice")->selectAll();
                keys(u"10"_s);
                key(Qt::Key_Return);
                keys(u"10"_s);
                key(Qt::Key_Return);
                keys(u"100"_s);
                key(Qt::Key_Return);
                key(Qt::Key_Return);
                if (form->isVisible()) {
                    faults << u"the ticket sale stays: "_s + prompter.texts().join(u'|');
                    markSaved(form);
                    QTest::keyClick(form, Qt::Key_Escape);
                }
            });
            Navigator::instance().open(u"水票销售"_s, &main, {});
            QVERIFY(sold);

            // A second order, collected in tickets: 统一修改收款方式为 ticked, 水票 by the arrow.
            orderAndShip(2);
            if (QTest::currentTestFailed())
                return;
            collect(true);
            if (QTest::currentTestFailed())
                return;

            // An expense: the category by arrows, the amount, Enter through to 确定.
            bool spent = false;
            whenShown(u"Tzhichu_dengji"_s, [&](QWidget* form) {
                spent = true;
                if (!reach(form, child<QComboBox>(form, "nameCombo")))
                    return;
                key(Qt::Key_Down);
                if (!reach(form, child<QLineEdit>(form, "amountEdit")))
                    return;
                keys(u"50"_s);
                if (!reach(form, child<QComboBox>(form, "handlerCombo")))
                    return;
                key(Qt::Key_Down);
                if (!reach(form, child<QAbstractButton>(form, "okButton")))
                    return;
                key(Qt::Key_Return);
                // Saved, the form waits for the next entry; Esc closes it without a question.
                const qsizetype said = prompter.messages().size();
                key(Qt::Key_Escape);
                if (form->isVisible() || prompter.messages().size() != said) {
                    faults << u"the saved expense does not close on Esc: "_s + prompter.texts().join(u'|');
                    markSaved(form);
                    form->close();
                }
            });
            Navigator::instance().open(u"其他支出登记"_s, &main, {});
            QVERIFY(spent);

            // 今日结帐: Alt+Q settles after its question.
            bool settled = false;
            whenShown(u"TFjiezhang"_s, [&](QWidget* form) {
                settled = true;
                QPointer<QWidget> alive(form);
                QTest::keyClick(form->windowHandle(), Qt::Key_Q, Qt::AltModifier);
                QTRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isVisible(), 3000);
                if (alive && alive->isVisible()) {
                    faults << u"the settlement stays: "_s + prompter.texts().join(u'|');
                    QTest::keyClick(form, Qt::Key_Escape);
                }
            });
            Navigator::instance().open(u"今日结帐"_s, &main, {});
            QVERIFY(settled);
        }
        print::Output::install(nullptr);
        clearStatementCache(QLatin1String(QSqlDatabase::defaultConnection));
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        // The books: the order shipped by the first worker and paid in cash, its money and the
        // expense in the ledger, the day settled.
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票 where 客户编号=%1 and 数量=3 and 发货完毕=1 and 交款完毕=1"_s.arg(wang)).toInt(), 2);
        QCOMPARE(st.scalar(u"select sum(金额) from 费用登记表 where 资金名称='送水收款'"_s).toDouble(), 45.0);
        QCOMPARE(st.scalar(u"select sum(金额) from 费用登记表 where 资金类型='支出'"_s).toDouble(), -50.0);
        // Ten tickets bought, three taken by the second order.
        QCOMPARE(st.scalar(u"select sum(还剩数量) from 客户水票总表 where 客户编号=%1"_s.arg(wang)).toInt(), 7);
        QCOMPARE(st.scalar(u"select sum(实付货款) from 水票销售明细"_s).toDouble(), 100.0);
        QCOMPARE(st.scalar(u"select count(*) from 结帐总表"_s).toInt(), 1);
        QVERIFY(prompter.texts().contains(u"确定要结帐吗？"_s));
    }
};

QTEST_MAIN(TestMorningWalk)
#include "tst_morningwalk.moc"
