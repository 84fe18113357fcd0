/*
 * Drives the prepaid, water-card, points and dispenser dialogs the way a clerk would, then checks
 * what they tell the user and what they write to the station database. The helpers find named
 * child widgets and imitate user input. Each test builds its own Desk, a station with stock, full
 * rights and the commands registered. Some dialogs are built directly. Others are opened through
 * Navigator, with a zero-delay timer that acts on the modal dialog once it is showing.
 * RecordingPrompter stands in for message boxes, so each message is read back with last(), and a
 * scripted answer decides a confirmation.
 */
#include "books/stock.h"
#include "data/station.h"
#include "containers/containerscommands.h"
#include "containers/dispenserforms.h"
#include "customers/points.h"
#include "customers/tracking.h"
#include "orders/booksfixture.h"
#include "prepaid/cardforms.h"
#include "prepaid/cards.h"
#include "prepaid/prepaidcommands.h"
#include "print/printing.h"
#include "support/recordingprompter.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::BooksStation;
using wd::test::RecordingPrompter;

namespace {

// Looks a widget up by object name and type; a missing child ends the whole run with qFatal and
// the name, since every later step would act on nothing.
template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// QLineEdit::setText does not emit textEdited, which Qt sends only for user edits, so the signal
// is emitted by hand to run the forms' handlers as if the text had been typed.
void type(QWidget* w, const char* name, const QString& text)
{
    auto* e = child<QLineEdit>(w, name);
    e->setText(text);
    emit e->textEdited(text);
}

// findText returns -1 for text not in the list, which leaves nothing selected; activated is
// emitted by hand because setCurrentIndex does not send it.
void choose(QWidget* w, const char* name, const QString& text)
{
    auto* c = child<QComboBox>(w, name);
    c->setCurrentIndex(c->findText(text));
    emit c->activated(c->currentIndex());
}

void click(QWidget* w, const char* name) { child<QPushButton>(w, name)->click(); }

// The window fits the 1024×768 desk; with CARD_SHOTS set, it is saved as a picture there too.
void checkFits(QWidget* w, const QString& name)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QSize s = w->frameGeometry().size();
    // The height bound is 740, not 768, and the frame size is used so the title bar counts; the
    // failure message carries the measured width and height.
    QVERIFY2(s.width() <= 1024 && s.height() <= 740, qPrintable(u"%1: %2×%3"_s.arg(name).arg(s.width()).arg(s.height())));
    const QString dir = qEnvironmentVariable("CARD_SHOTS");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + u".png"_s));
}

// A station with a dispenser in stock, every right granted, and the commands registered.
struct Desk : BooksStation {
    // Stock is booked as three units of the dispenser in the main warehouse, so a lending of one
    // or two and a sale screen listing it have something to work with.
    Desk()
    {
        Session::current().rights = QStringList(9, QString(40, QLatin1Char('1')));
        st.exec(u"insert into 产品列表 (产品编号,产品类型,产品名称,产品单位,单价,进货价) values ('D1','饮水机','立式饮水机','台',300,200)"_s);
        book([&] { books::adjustProductStock(db(), u"主库房"_s, u"立式饮水机"_s, Money::fromYuan(3)); });
        // The commands open their windows on the program's own connection.
        if (!station::openDatabase(st.folder(), QLatin1String(QSqlDatabase::defaultConnection), false).ok)
            qFatal("cannot open the station");
        // Each test function builds a new Desk, so the flag keeps command registration to the
        // first Desk of the process.
        static bool registered = false;
        if (!registered) {
            registerPrepaidCommands();
            registerContainerCommands();
            registered = true;
        }
    }
    // Closing the default connection lets the next test's Desk open it again on its own station
    // folder.
    ~Desk() { station::closeDatabase(QLatin1String(QSqlDatabase::defaultConnection)); }
};

}  // namespace

class TestCardForms : public QObject {
    Q_OBJECT
private slots:
    // A new user's day: 500 yuan paid in, an order paid from it, a dispenser lent and cleaned, a
    // gift for points, and the customer's tracking lists all of it.
    void aCustomersPrepaidDay()
    {
        Desk d;
        RecordingPrompter prompter;
        {
            prepaid::PrepaidDepositForm form(d.wang);
            checkFits(&form, u"deposit"_s);
            // The customer starts with 50 on account, so paying in 500 must leave 550, as checked
            // after the dialog closes.
            QCOMPARE(child<QLabel>(&form, "balance")->text(), u"50"_s);
            type(&form, "amount", u"500"_s);
            click(&form, "okButton");
            QCOMPARE(prompter.last(), u"充值完毕"_s);
            QCOMPARE(form.result(), int(QDialog::Accepted));
        }
        QCOMPARE(prepaid::prepaidBalance(d.db(), d.wang), Money::fromYuan(550));
        {
            orders::OrderEntry e(d.db());
            test::loadWang(e);
            e.setPaymentKind(u"预付款"_s);
            e.addProduct(test::kPure, u"家庭"_s);
            // Four units paid from the prepaid account take the balance from 550 to 500, so the
            // order costs 50; prepaidShown mirrors the 550 the screen would show.
            QVERIFY(e.setQuantity(e.lines().last().row, u"4"_s));
            orders::OrderInput in = test::inputFor();
            in.prepaidShown = u"550"_s;
            QVERIFY(e.save(in).status);
        }
        QCOMPARE(prepaid::prepaidBalance(d.db(), d.wang), Money::fromYuan(500));
        {
            containers::DispenserLendingForm form(d.db(), d.wang);
            checkFits(&form, u"lending"_s);
            QCOMPARE(child<QLineEdit>(&form, "customerName")->text(), u"王五"_s);
            // Choosing the dispenser must fill in the warehouse that holds its stock, checked as
            // the main warehouse.
            choose(&form, "dispenserName", u"立式饮水机"_s);
            QCOMPARE(child<QComboBox>(&form, "warehouse")->currentText(), u"主库房"_s);
            type(&form, "quantity", u"1"_s);
            type(&form, "deposit", u"100"_s);
            click(&form, "okButton");
            QCOMPARE(prompter.last(), u"饮水机租借录入完毕！！"_s);
        }
        {
            // A cleaning frequency of 30 days lets the form work out the next cleaning date;
            // 2027-01-11 is thirty days after 2026-12-12, the day used elsewhere in this test.
            Sql(d.db(), u"update 客户资料 set 洗机频率=30 where id=:id"_s, {{u"id"_s, d.wang}}).run();
            containers::DispenserCleaningForm form(d.db(), d.wang);
            checkFits(&form, u"cleaning"_s);
            type(&form, "cleaningCount", u"1"_s);
            type(&form, "fee", u"20"_s);
            choose(&form, "worker", u"张三"_s);
            type(&form, "commission", u"2"_s);
            click(&form, "okButton");
            QCOMPARE(prompter.last(), u"饮水机清洗记录录入完毕！！"_s);
            QCOMPARE(d.st.scalar(u"select 下次洗机时间 from 客户资料 where id=1"_s).toString(), u"2027-01-11"_s);
        }
        {
            // Built with customer 0, so the customer comes only from the lookup by code A001,
            // which must resolve to wang.
            prepaid::PointsRedemptionForm form(0);
            checkFits(&form, u"redemption"_s);
            type(&form, "code", u"A001"_s);
            click(&form, "findButton");
            QCOMPARE(child<QLabel>(&form, "customerNumber")->text(), QString::number(d.wang));
            const QString points = child<QLineEdit>(&form, "currentPoints")->text();
            // Asking for half a point more than the customer holds must be refused while the
            // dialog stays open; a second try with 30 points goes through.
            type(&form, "points", QString::number(points.toDouble() + 0.5));
            choose(&form, "gift", u"纯净水"_s);
            click(&form, "redeemButton");
            QCOMPARE(prompter.last(), u"积分不足"_s);
            QVERIFY(form.isVisible());
            type(&form, "points", u"30"_s);
            click(&form, "redeemButton");
            QCOMPARE(prompter.last(), u"录入完毕"_s);
        }
        const QDate day(2026, 12, 12);
        const customers::tracking::Period all{};
        // Each of the four tracking lists must hold exactly one row for wang, one per step above;
        // a failure names the table behind the list.
        for (auto list : {customers::tracking::List::PrepaidLog, customers::tracking::List::Placements,
                          customers::tracking::List::Cleanings, customers::tracking::List::Points})
            QVERIFY2(customers::tracking::rows(d.db(), d.wang, list, all).count() == 1,
                     qPrintable(customers::tracking::tableOf(list)));
        Q_UNUSED(day);
        // Any findings the station collected during the day fail the test and are listed in the
        // message.
        QVERIFY2(d.findings().isEmpty(), qPrintable(d.findings().join(u'\n')));
    }

    void cardTopUpForm()
    {
        Desk d;
        RecordingPrompter prompter;
        prepaid::CardTopUpForm form(d.wang);
        checkFits(&form, u"topup"_s);
        choose(&form, "productName", u"纯净水"_s);
        type(&form, "unitPrice", u"10"_s);
        type(&form, "quantity", u"12"_s);
        // Unit price 10 times quantity 12 gives the 120 due, and the amount paid defaults to the
        // amount due until it is typed over.
        QCOMPARE(child<QLineEdit>(&form, "amountDue")->text(), u"120"_s);
        QCOMPARE(child<QLineEdit>(&form, "amountPaid")->text(), u"120"_s);
        type(&form, "amountPaid", u"100"_s);
        // The underpayment of 100 against 120 asks for confirmation; answering no must leave the
        // sales table empty, and the next save, with no scripted answer, books it.
        prompter.answer(false);  // "确实要继续吗？" cancelled: nothing written
        click(&form, "saveButton");
        QCOMPARE(d.st.scalar(u"select count(*) from 水卡销售明细"_s).toInt(), 0);
        click(&form, "saveButton");
        QCOMPARE(prompter.last(), u"水卡办理完毕！！"_s);
        QCOMPARE(d.st.scalar(u"select 实付货款 from 水卡销售明细"_s).toDouble(), 100.0);
        // Reads the remaining quantity from row 1 of wang's card balances after the top-up of 12.
        QCOMPARE(prepaid::cardBalances(d.db(), true, d.wang).value(1, u"还剩数量"_s).toInt(), 62);
        click(&form, "saveButton");
        // A successful save clears the form, so a further save finds no customer chosen.
        QCOMPARE(prompter.last(), u"请先选择客户！！"_s);  // the form was cleared for the next top-up
    }

    // The telephone search of the top-up finds numbers containing the text, the ticket sale's equal
    // to it; either way several customers choose none, and nobody found clears the customer.
    void customerSearchByPhone_data()
    {
        QTest::addColumn<bool>("topUp");
        QTest::addColumn<QString>("phone");
        // An empty name means the search must leave no customer, the name box empty and the number
        // label showing its caption.
        QTest::addColumn<QString>("found");  // customer name; empty for none
        QTest::addColumn<QString>("said");
        QTest::newRow("top-up, part of one number") << true << u"0009"_s << u"李四"_s << QString();
        // 138 is part of both li's number and the added 13800000001, so the search reports the
        // data as not unique and chooses nobody.
        QTest::newRow("top-up, part of two numbers") << true << u"138"_s << QString() << u"数据不唯一！！"_s;
        QTest::newRow("top-up, nobody") << true << u"777"_s << QString() << QString();
        QTest::newRow("ticket sale, one number") << false << u"13800000009"_s << u"李四"_s << QString();
        QTest::newRow("ticket sale, a number two share") << false << u"13912345678"_s << QString() << u"数据不唯一！！"_s;
        QTest::newRow("ticket sale, only part") << false << u"138"_s << QString() << QString();
        // Full-width digits must still equal li's number, so the ticket sale's search treats them
        // as the ASCII digits.
        QTest::newRow("ticket sale, full-width digits") << false << u"１３８０００００００９"_s << u"李四"_s << QString();
        QTest::newRow("ticket sale, empty box") << false << QString() << QString() << QString();
        // A single space counts as an empty box for the top-up search.
        QTest::newRow("top-up, empty box") << true << u" "_s << QString() << QString();
    }
    void customerSearchByPhone()
    {
        QFETCH(bool, topUp);
        QFETCH(QString, phone);
        QFETCH(QString, found);
        QFETCH(QString, said);
        Desk d;
        // Adds customers whose numbers overlap li's and other customers' numbers, plus one with no
        // number, to test uniqueness and partial matching.
        d.st.exec(u"insert into 客户资料 (客户姓名,联系电话) values ('赵六','13800000001'),('钱七','13912345678'),('孙八','')"_s);
        RecordingPrompter prompter;
        std::unique_ptr<QDialog> form;
        if (topUp)
            form = std::make_unique<prepaid::CardTopUpForm>(d.wang);
        else
            form = std::make_unique<prepaid::TicketSaleForm>(d.wang);
        auto* box = child<prepaid::TicketCustomerBox>(form.get(), "customerBox");
        // Both forms open with wang already chosen, so each row also shows how a search replaces
        // or clears that choice.
        QCOMPARE(box->customer()->id, d.wang);
        type(form.get(), "phone", phone);
        click(form.get(), "searchPhone");
        QCOMPARE(prompter.last(), said);
        QCOMPARE(box->customer() ? box->customer()->name : QString(), found);
        QCOMPARE(child<QLineEdit>(form.get(), "customerName")->text(), found);
        if (found.isEmpty())
            QCOMPARE(child<QLabel>(form.get(), "customerNumber")->text(), u"客户编号"_s);
    }

    // The top-up records print what they list under their title, in their own columns; the
    // redemption query, which has no print, filters by the gift exactly.
    void topUpRecordsPrint()
    {
        Desk d;
        RecordingPrompter prompter;
        print::PdfOutput pdf(d.st.folder());
        print::OutputGuard guard(&pdf);
        // Two top-ups for different customers and products give the printed ledger two rows with
        // distinct cells to look for.
        QVERIFY(prepaid::topUpCard(d.db(), {d.wang, u"王五"_s, {}, {}, u"纯净水"_s, u"10"_s, u"2"_s, {}, u"20"_s}, u"管理员"_s).status);
        QVERIFY(prepaid::topUpCard(d.db(), {d.li, u"李四"_s, {}, {}, u"矿泉水"_s, u"8"_s, u"3"_s, {}, u"24"_s}, u"管理员"_s).status);
        containers::BucketLedgerForm form(d.db(), prepaid::topUpLedger());
        click(&form, "findButton");
        click(&form, "printButton");
        // The print command goes to pdf through the guard, and printed() must hold exactly one
        // job.
        QCOMPARE(pdf.printed().size(), 1);
        const QString html = pdf.printed().first().job.html;
        QVERIFY(html.contains(u"<h2 align=\"center\">水卡销售查询</h2>"_s));
        QStringList heads;
        for (const auto& m : QRegularExpression(u"<th>([^<]*)</th>"_s).globalMatch(html))
            heads << m.captured(1);
        QCOMPARE(heads, (QStringList{u"客户编号"_s, u"客户名称"_s, u"商品名称"_s, u"购买数量"_s, u"时间"_s}));
        // Three rows are the header and the two top-ups, and five columns over two rows give ten
        // cells.
        QCOMPARE(html.count(u"<tr>"_s), 3);
        QCOMPARE(html.count(u"<td"_s), 10);
        // The quantity cell is right-aligned while text and number cells are plain, so the column
        // formatting is part of the check.
        for (const QString& cell : {u"<td>王五</td>"_s, u"<td>矿泉水</td>"_s, u"<td align=\"right\">3</td>"_s,
                                    u"<td>%1</td>"_s.arg(d.li)})
            QVERIFY2(html.contains(cell), qPrintable(cell));

        containers::BucketLedgerForm other(d.db(), prepaid::redemptionLedger());
        // The redemption ledger is built without a print button.
        QVERIFY(!other.findChild<QPushButton*>(u"printButton"_s));
    }

    void redemptionsByGift_data()
    {
        QTest::addColumn<QString>("name");  // empty: not ticked
        QTest::addColumn<QString>("gift");  // empty: not ticked
        QTest::addColumn<int>("listed");
        QTest::newRow("every gift") << QString() << QString() << 3;
        QTest::newRow("one gift") << QString() << u"纯净水"_s << 2;
        // A partial gift name lists nothing, so the gift filter matches the whole name only.
        QTest::newRow("the whole name only") << QString() << u"纯净"_s << 0;
        QTest::newRow("gift and customer") << u"李四"_s << u"纯净水"_s << 1;
    }
    void redemptionsByGift()
    {
        QFETCH(QString, name);
        QFETCH(QString, gift);
        QFETCH(int, listed);
        Desk d;
        RecordingPrompter prompter;
        // Giving every customer 100 points lets the three 10-point redemptions below all succeed:
        // two for wang and one for li, two of them for the same gift.
        d.st.exec(u"update 客户资料 set 积分=100"_s);
        for (auto [id, who, what] : {std::tuple{d.wang, u"王五"_s, u"纯净水"_s}, {d.wang, u"王五"_s, u"矿泉水"_s},
                                     {d.li, u"李四"_s, u"纯净水"_s}})
            QVERIFY(customers::redeemPoints(d.db(), {id, who, QDate(2026, 12, 12), what, u"10"_s, {}}));
        containers::BucketLedgerForm form(d.db(), prepaid::redemptionLedger());
        child<QCheckBox>(&form, "byNameCheck")->setChecked(!name.isEmpty());
        type(&form, "nameEdit", name);
        child<QCheckBox>(&form, "bySecondCheck")->setChecked(!gift.isEmpty());
        // The second filter of the shared ledger form is captioned with the gift column when it
        // shows redemptions.
        QCOMPARE(child<QCheckBox>(&form, "bySecondCheck")->text(), u"兑换商品"_s);
        type(&form, "secondEdit", gift);
        click(&form, "findButton");
        QCOMPARE(child<QTableView>(&form, "grid")->model()->rowCount(), listed);
    }

    // Each ledger opens from its command, fits the desk, and undoes the row chosen as booked.
    void ledgersUndo_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("removed");
        // Each command opens a ledger and names the message its delete must show; the redemption
        // delete also reports the customer's points restored.
        QTest::newRow("top-ups") << captions::kCardTopUpRecords << u"删除成功!!"_s;
        QTest::newRow("redemptions") << captions::kPointsRedemptionQuery << u"删除完毕，客户积分恢复完毕"_s;
        QTest::newRow("deposits") << captions::kPrepaidLedger << u"删除完毕"_s;
        QTest::newRow("lendings") << captions::kDispenserRentalLog << u"删除完毕"_s;
        QTest::newRow("returns") << captions::kDispenserReturnLog << u"删除完毕"_s;
    }
    void ledgersUndo()
    {
        QFETCH(QString, command);
        QFETCH(QString, removed);
        Desk d;
        RecordingPrompter prompter;
        const QStringList before = d.balances();
        QVERIFY(prepaid::topUpCard(d.db(), {d.wang, u"王五"_s, {}, {}, u"纯净水"_s, u"10"_s, u"2"_s, {}, u"20"_s}, u"管理员"_s).status);
        QVERIFY(customers::redeemPoints(d.db(), {d.wang, u"王五"_s, QDate(2026, 12, 12), u"纯净水"_s, u"10"_s, {}}));
        QVERIFY(prepaid::depositPrepaid(d.db(), d.wang, u"500"_s, u"管理员"_s).status);
        QVERIFY(containers::lendDispensers(d.db(), {d.wang, u"立式饮水机"_s, u"1"_s, u"0"_s, u"主库房"_s, {}, QDate(2026, 12, 12)},
                                           u"管理员"_s));
        // A return row exists only after a return is booked, so the returns ledger case books one
        // against the single lending.
        if (command == captions::kDispenserReturnLog)
            QVERIFY(containers::returnDispensers(d.db(), {d.st.scalar(u"select id from 饮水机租借表"_s).toLongLong(), u"1"_s,
                                                          u"主库房"_s, {}},
                                                 u"管理员"_s));
        // Balances after booking are kept, so the undo must change them.
        const QStringList booked = d.balances();
        // Scheduled before open so that it runs from the event loop while the opened dialog is the
        // active modal widget; it finds the one booked row, deletes it, checks that the grid
        // empties and closes the dialog.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(form);
            checkFits(form, form->objectName());
            click(form, "findButton");
            auto* grid = child<QTableView>(form, "grid");
            QCOMPARE(grid->model()->rowCount(), 1);
            grid->setCurrentIndex(grid->model()->index(0, 0));
            click(form, "deleteButton");
            QCOMPARE(prompter.last(), removed);
            QCOMPARE(grid->model()->rowCount(), 0);
            form->reject();
        });
        QVERIFY(Navigator::instance().open(command, nullptr));
        QVERIFY(d.balances() != booked);
        QVERIFY2(d.findings().isEmpty(), qPrintable(d.findings().join(u'\n')));
        Q_UNUSED(before);
    }

    // The return form lists the lending, proposes the share of the deposit and books the return.
    void dispenserReturnAndSaleForms()
    {
        Desk d;
        RecordingPrompter prompter;
        QVERIFY(containers::lendDispensers(d.db(), {d.wang, u"立式饮水机"_s, u"2"_s, u"100"_s, u"主库房"_s, {}, QDate(2026, 12, 12)},
                                           u"管理员"_s));
        {
            containers::DispenserReturnForm form(d.db(), d.wang);
            checkFits(&form, u"return"_s);
            auto* grid = child<QTableView>(&form, "grid");
            QCOMPARE(grid->model()->rowCount(), 1);
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QCOMPARE(child<QLineEdit>(&form, "outstanding")->text(), u"2"_s);
            type(&form, "returnCount", u"1"_s);
            type(&form, "rent", u"10"_s);
            // Lending 2 with a deposit of 100 puts 50 on each unit, so returning 1 with a rent of
            // 10 proposes a refund of 40; the lending then keeps 1 outstanding and 50 deposit.
            QCOMPARE(child<QLineEdit>(&form, "refund")->text(), u"40"_s);
            choose(&form, "warehouse", u"主库房"_s);
            click(&form, "returnButton");
            QCOMPARE(prompter.last(), u"饮水机归还完毕"_s);
            QCOMPARE(d.st.rowText(u"select 未还数量,押金 from 饮水机租借表"_s), u"1/50"_s);
        }
        {
            containers::DispenserSaleForm form(d.db());
            checkFits(&form, u"sale"_s);
            choose(&form, "dispenserBrand", u"立式饮水机"_s);
            QCOMPARE(child<QLineEdit>(&form, "unitPrice")->text(), u"300"_s);
            type(&form, "quantity", u"5"_s);
            // The unit price 300 comes from the product list, and 5 units give 1500; marking the
            // sale a gift sets the total to 0.
            QCOMPARE(child<QLineEdit>(&form, "total")->text(), u"1500"_s);
            click(&form, "okButton");
            QCOMPARE(prompter.last(), u"请先选择客户！！"_s);
            child<QRadioButton>(&form, "giftRadio")->setChecked(true);
            QCOMPARE(child<QLineEdit>(&form, "total")->text(), u"0"_s);
        }
        // Closes the sale records ledger once it is showing, after checking that it fits the desk.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(form);
            checkFits(form, form->objectName());
            form->reject();
        });
        QVERIFY(Navigator::instance().open(captions::kDispenserSaleRecords, nullptr));
        // A deposit opened from an empty board has nobody to pay for.
        QVERIFY(Navigator::instance().open(captions::kPrepaidDeposit, nullptr));
        QCOMPARE(prompter.last(), u"请先选择客户！！"_s);
    }
};

QTEST_MAIN(TestCardForms)
#include "tst_cardforms.moc"
