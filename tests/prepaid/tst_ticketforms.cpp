/*
 * Drives the ticket windows through their widgets the way a clerk would. Each slot seeds a fresh
 * TempStation, opens a form on its database, sets child widgets found by object name and calls the
 * form's action. A RecordingPrompter captures every message and question, so slots compare prompt
 * texts and can set the answer to the next question. Results are read back with SQL or from the
 * query forms' grids. checkFits also holds each window to the desk size and can save it as a
 * screenshot.
 */
#include "data/session.h"
#include "data/sql.h"
#include "prepaid/prepaidcommands.h"
#include "print/printing.h"
#include "prepaid/ticketforms.h"
#include "support/recordingprompter.h"
#include "shell/boardservice.h"
#include "support/tempstation.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::prepaid;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// Logs in 管理员 with every right set (nine strings of forty 1s). It also adds customer 1, product
// 纯净水 with a ticket price of 10, and employee 张三.
void seed(TempStation& st)
{
    Session& se = Session::current();
    se.operatorName = u"管理员"_s;
    se.rights = QStringList(9, QString(40, QLatin1Char('1')));
    st.exec(u"insert into 客户资料 (id,客户姓名,联系电话,联系地址,手工编码) values (1,'王小明','13912345678','东街1号','W1')"_s);
    st.exec(u"insert into 产品列表 (产品名称,产品类型,进货价,水票优惠单价) values ('纯净水','桶装水',5,10)"_s);
    st.exec(u"insert into 员工列表 (姓名) values ('张三')"_s);
}

template <class T>
T* child(QWidget* w, const char* name)
{
    // The lookup goes by object name. A missing widget aborts the run and names the widget,
    // instead of failing later on a null pointer.
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Every window fits the 1024×768 desk; with TICKET_SHOTS set, it is also saved as a picture there.
void checkFits(QWidget* w, const QString& name)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The frame size includes the window decorations. It must be at most 1024 wide and 740 tall,
    // and the failure message names the window and its size.
    const QSize s = w->frameGeometry().size();
    QVERIFY2(s.width() <= 1024 && s.height() <= 740, qPrintable(u"%1: %2×%3"_s.arg(name).arg(s.width()).arg(s.height())));
    const QString dir = qEnvironmentVariable("TICKET_SHOTS");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + u".png"_s));
}

}  // namespace

class TestTicketForms : public QObject {
    Q_OBJECT
private slots:
    void aBookOfTwentyWithTwoFreeIsSoldFromTheForm()
    {
        TempStation st;
        seed(st);
        RecordingPrompter prompter;
        TicketRegistrationForm reg(nullptr, st.db());
        child<QComboBox>(&reg, "productName")->setCurrentText(u"纯净水"_s);
        child<QLineEdit>(&reg, "unitPrice")->setText(u"10"_s);
        child<QLineEdit>(&reg, "count")->setText(u"100"_s);
        // 100 tickets at 10 show an amount of 1000 without any button being pressed.
        QCOMPARE(child<QLineEdit>(&reg, "amount")->text(), u"1000"_s);
        child<QLineEdit>(&reg, "prefix")->setText(u"A"_s);
        child<QLineEdit>(&reg, "startNumber")->setText(u"001"_s);
        // noPrint is checked, so registering asks nothing about printing and just reports
        // completion.
        child<QCheckBox>(&reg, "noPrint")->setChecked(true);
        checkFits(&reg, u"registration"_s);
        reg.registerTickets();
        QCOMPARE(prompter.last(), u"水票登记完毕"_s);
        // The registration puts 100 纯净水 tickets in stock.
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表 where 商品名称='纯净水'"_s).toInt(), 100);

        TicketSaleForm sale(1, nullptr, st.db());
        // Opened for customer 1, the sale form fills in the customer's name.
        QCOMPARE(child<QLineEdit>(&sale, "customerName")->text(), u"王小明"_s);
        auto* product = child<QComboBox>(&sale, "productName");
        product->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the signal is sent by hand to run the form's
        // product handler, which fills in the price.
        emit product->activated(0);
        QCOMPARE(child<QLineEdit>(&sale, "unitPrice")->text(), u"10"_s);
        auto* quantity = child<QLineEdit>(&sale, "quantity");
        quantity->setText(u"20"_s);
        // setText does not emit textEdited either. The edit signal makes the form compute 20 × 10
        // = 200 due and copy that into paid.
        emit quantity->textEdited(u"20"_s);
        QCOMPARE(child<QLineEdit>(&sale, "amountDue")->text(), u"200"_s);
        QCOMPARE(child<QLineEdit>(&sale, "amountPaid")->text(), u"200"_s);
        child<QCheckBox>(&sale, "giftTickets")->setChecked(true);
        child<QComboBox>(&sale, "giftProduct")->setCurrentText(u"纯净水"_s);
        child<QLineEdit>(&sale, "giftCount")->setText(u"2"_s);
        child<QCheckBox>(&sale, "tracking")->setChecked(true);
        child<QLineEdit>(&sale, "prefix")->setText(u"A"_s);
        child<QLineEdit>(&sale, "numberFrom")->setText(u"001"_s);
        // 20 sold plus 2 free make 22 tickets, matched by the 22 numbers A001 to A022.
        child<QLineEdit>(&sale, "numberTo")->setText(u"022"_s);
        child<QPushButton>(&sale, "addNumbers")->click();
        QCOMPARE(child<QListWidget>(&sale, "numberList")->count(), 22);
        // Adding part of the range again names each repeated number, once, in one message.
        child<QLineEdit>(&sale, "numberFrom")->setText(u"009"_s);
        child<QLineEdit>(&sale, "numberTo")->setText(u"010"_s);
        child<QPushButton>(&sale, "addNumbers")->click();
        QCOMPARE(prompter.last(), u"A009编号重复，不能录入\nA010编号重复，不能录入"_s);
        // None of the repeated numbers is added, so the list stays at 22.
        QCOMPARE(child<QListWidget>(&sale, "numberList")->count(), 22);
        checkFits(&sale, u"sale"_s);
        prompter.clear();
        sale.save();
        // Saving asks to continue and then reports completion.
        QCOMPARE(prompter.texts(), QStringList({u"确实要继续吗？"_s, u"水票办理完毕！！"_s}));
        // The customer now holds 22, stock falls from 100 to 78, and all 22 numbers are tracked as
        // sold and unused.
        QCOMPARE(st.scalar(u"select 还剩数量 from 客户水票总表 where 客户编号=1"_s).toInt(), 22);
        QCOMPARE(st.scalar(u"select 数量 from 水票库存表"_s).toInt(), 78);
        QCOMPARE(st.scalar(u"select count(*) from 水票跟踪 where 购买人编号=1 and 消费时间 is null"_s).toInt(), 22);
    }

    void saleBeforeAnyRegistrationSaysWhatToDoFirst()
    {
        TempStation st;
        RecordingPrompter prompter;
        // Nothing is seeded and nothing registered, so the product list is empty.
        TicketSaleForm sale(0, nullptr, st.db());
        const QString offer = u"请先进行水票登记才可以进行水票销售！！\n现在打开“水票登记入库”吗？"_s;
        // Each offer to open registration is answered no.
        prompter.answer(false);
        child<QComboBox>(&sale, "productName")->showPopup();
        QCOMPARE(prompter.texts(), QStringList{offer});
        // Saving says the same instead of asking for a product that cannot be chosen.
        prompter.answer(false);
        sale.save();
        QCOMPARE(prompter.texts(), (QStringList{offer, offer}));
    }

    // The one ticket product there is stands chosen, priced, when the sale opens.
    void oneTicketProductIsPreselected()
    {
        TempStation st;
        seed(st);
        RecordingPrompter prompter;
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',10)"_s);
        TicketSaleForm sale(0, nullptr, st.db());
        // With a single stock row, the combo picks it at once and the price comes from the ticket
        // price of 10 set in seed.
        QCOMPARE(child<QComboBox>(&sale, "productName")->currentText(), u"纯净水"_s);
        QCOMPARE(child<QLineEdit>(&sale, "unitPrice")->text(), u"10"_s);
    }

    void registeredTicketsArePrintedOnePerNumber()
    {
        TempStation st;
        seed(st);
        Session::current().stationFolder = st.folder();
        RecordingPrompter prompter;
        print::PdfOutput pdf(st.folder());
        // Print jobs are checked through pdf: printed() holds the jobs and lastFile() the written
        // file.
        print::OutputGuard guard(&pdf);
        TicketRegistrationForm reg(nullptr, st.db());
        child<QComboBox>(&reg, "productName")->setCurrentText(u"纯净水"_s);
        child<QLineEdit>(&reg, "unitPrice")->setText(u"10"_s);
        child<QLineEdit>(&reg, "count")->setText(u"3"_s);
        child<QLineEdit>(&reg, "prefix")->setText(u"A"_s);
        child<QLineEdit>(&reg, "startNumber")->setText(u"0098"_s);
        reg.registerTickets();
        // With noPrint left unchecked, the only prompt asks whether to print, and its answer leads
        // to exactly one job.
        QCOMPARE(prompter.texts(), QStringList({u"水票登记完毕，是否要打印水票吗？"_s}));
        QCOMPARE(pdf.printed().size(), 1);
        const QString html = pdf.printed().first().job.html;
        // Three numbers starting at 0098 keep the four-digit width and run on to A0100.
        for (const char* n : {"A0098", "A0099", "A0100"})
            QVERIFY2(html.contains(QString::fromUtf8(n)), n);
        QVERIFY(html.contains(u"纯净水"_s));
        QVERIFY(QFileInfo(pdf.lastFile()).size() > 0);
        if (const QString dir = qEnvironmentVariable("TICKET_SHOTS"); !dir.isEmpty())
            QFile::copy(pdf.lastFile(), QDir(dir).filePath(u"tickets.pdf"_s));
        // The start number is cleared once registering is done.
        QVERIFY(child<QLineEdit>(&reg, "startNumber")->text().isEmpty());
    }

    void windowsFitTheDesk()
    {
        TempStation st;
        seed(st);
        // The station holds a balance of 22 for customer 1 and a stock of 78, so the query windows
        // open with data in them.
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (1,'王小明','纯净水',22)"_s);
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',78)"_s);
        RecordingPrompter prompter;
        {
            TicketReturnForm f(1, nullptr, st.db());
            child<QCheckBox>(&f, "tracking")->setChecked(true);
            checkFits(&f, u"return"_s);
        }
        {
            TicketBalanceCorrectionForm f(0, 1, nullptr, st.db());
            checkFits(&f, u"correction"_s);
        }
        {
            TicketUseEntryForm f(nullptr, st.db());
            checkFits(&f, u"useentry"_s);
        }
        {
            TicketStockOutForm f(nullptr, st.db());
            checkFits(&f, u"stockout"_s);
        }
        // Each factory builds one query dialog, and unique_ptr deletes it at the end of each pass.
        for (auto [name, make] : std::initializer_list<std::pair<QString, std::function<QDialog*()>>>{
                 {u"salesquery"_s, [&] { return newSalesQuery(nullptr, true, st.db()); }},
                 {u"returnsquery"_s, [&] { return newReturnsQuery(nullptr, true, st.db()); }},
                 {u"balancequery"_s, [&] { return newBalanceQuery(nullptr, 1, st.db()); }},
                 {u"stockquery"_s, [&] { return newStockQuery(nullptr, st.db()); }},
                 {u"stockmoves"_s, [&] { return newStockMovesQuery(nullptr, st.db()); }},
                 {u"trackingquery"_s, [&] { return newTrackingQuery(nullptr, st.db()); }},
                 {u"creditquery"_s, [&] { return newCreditTicketsQuery(nullptr, true, st.db()); }}}) {
            std::unique_ptr<QDialog> f(make());
            checkFits(f.get(), name);
        }
        std::unique_ptr<TicketQueryForm> balances(newBalanceQuery(nullptr, 1, st.db()));
        // The grids read the seeded rows: one balance row for customer 1, and stock 78.
        QCOMPARE(balances->grid().model->rowCount(), 1);
        std::unique_ptr<TicketQueryForm> stock(newStockQuery(nullptr, st.db()));
        QCOMPARE(stock->grid().model->value(0, u"数量"_s).toInt(), 78);
        // No window raised a message while it was being built.
        QVERIFY(prompter.messages().isEmpty());
    }

    // What the board counts today is what the queries its "..." buttons open list.
    void theBoardsFiguresAgreeWithTheTicketQueries()
    {
        TempStation st;
        seed(st);
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        SaleInput in;
        in.customerId = 1;
        in.customerName = u"王小明"_s;
        in.product = u"纯净水"_s;
        in.unitPrice = u"10"_s;
        in.quantity = u"20"_s;
        in.amountDue = u"200"_s;
        in.amountPaid = u"180"_s;
        in.giftTickets = true;
        in.giftProduct = u"纯净水"_s;
        in.giftCount = u"2"_s;
        // Sale of 20 plus 2 free with 180 paid against 200 due; the return below takes back 3 and
        // pays out 15.
        QVERIFY(sellTickets(st.db(), in, u"管理员"_s).status.ok);
        QVERIFY(returnTickets(st.db(), {1, u"王小明"_s, {}, {}, u"纯净水"_s, u"3"_s, u"-15"_s, u"张三"_s, false, {}}, u"管理员"_s).ok);
        // Yesterday's sale is in neither.
        st.exec(u"insert into 水票销售明细 (客户编号,商品名称,购买数量,实付货款,时间) values (1,'纯净水',7,70,'2026-12-11 18:00:00')"_s);

        shell::TodayFigures figures;
        // Figures are counted for the station clock's day, so the 2026-12-11 row is left out.
        shell::BoardService(st.db()).computeFigures(st.clock().today(), figures);
        using F = shell::Figure;
        QCOMPARE(figures.value(F::TicketsSold), Money::fromYuan(20));
        QCOMPARE(figures.value(F::TicketMoney), Money::fromYuan(180));
        QCOMPARE(figures.value(F::TicketsGiven), Money::fromYuan(2));
        QCOMPARE(figures.value(F::TicketsReturned), Money::fromYuan(3));

        // Adds one column over every row of a query grid.
        auto sum = [](TicketQueryForm* f, const QString& field) {
            qint64 total = 0;
            for (int r = 0; r < f->grid().model->rowCount(); ++r)
                total += f->grid().model->value(r, field).toLongLong();
            return total;
        };
        std::unique_ptr<TicketQueryForm> sales(newSalesQuery(nullptr, true, st.db()));
        QCOMPARE(sum(sales.get(), u"购买数量"_s), 20);
        QCOMPARE(sum(sales.get(), u"赠送水票数量"_s), 2);
        QCOMPARE(sum(sales.get(), u"实付货款"_s), 180);
        std::unique_ptr<TicketQueryForm> returns(newReturnsQuery(nullptr, true, st.db()));
        QCOMPARE(sum(returns.get(), u"回收数量"_s), 3);
        std::unique_ptr<TicketQueryForm> balances(newBalanceQuery(nullptr, 1, st.db()));
        // Balance 20 + 2 − 3 = 19, and stock 100 − 22 + 3 = 81.
        QCOMPARE(sum(balances.get(), u"还剩数量"_s), 19);
        std::unique_ptr<TicketQueryForm> stock(newStockQuery(nullptr, st.db()));
        QCOMPARE(sum(stock.get(), u"数量"_s), 81);
    }

    void entriesAreGatedByTheirRights()
    {
        TempStation st;
        seed(st);
        RecordingPrompter prompter;
        // Registering the prepaid commands makes these captions known to Navigator before the
        // rights are set to all zeros.
        registerPrepaidCommands();
        Session::current().rights = QStringList(9, QString(40, QLatin1Char('0')));
        for (const char* caption : {"水票销售", "客户退水票", "水票回收", "修改水票剩余数量", "水票跟踪查询", "剩余水票查询"}) {
            prompter.clear();
            // open still returns true for each caption, but it only shows the no-rights message.
            QVERIFY(Navigator::instance().open(QString::fromUtf8(caption), nullptr, {}));
            QCOMPARE(prompter.last(), u"您没有使用该功能的权限！！"_s);
        }
    }
};

QTEST_MAIN(TestTicketForms)
#include "tst_ticketforms.moc"
