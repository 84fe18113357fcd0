/*
 * Exercises stock receipts and issues end to end: the stockinout save and delete functions run
 * against a fresh TempStation per test, the receipt, issue, stock view and warehouse forms are
 * driven through their widgets, and the navigator's rights check is tried. init seeds a second
 * warehouse, two products and one supplier, resets the Session with an operator name, and installs
 * a PdfOutput so printing lands in a temporary directory; cleanup uninstalls it before the station
 * goes. The builder helpers make well-formed receipts and issues that each test then breaks or
 * adjusts. books() folds every table a document writes into one string, so "nothing was written"
 * is a single comparison.
 */
#include "data/dates.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "data/sql.h"
#include "print/printing.h"
#include "stock/stockinout.h"
#include "stock/stockcommands.h"
#include "stock/stockinoutforms.h"
#include "stock/warehouseforms.h"
#include "stock/warehouses.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "modal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using wd::test::RecordingPrompter;
using wd::test::TempStation;

namespace {

// init never inserts this warehouse, yet the receipt form preselects it and warehouseNames lists
// it, so the station already holds it.
const QString kMain = u"主库房"_s;
const QString kSecond = u"二号库"_s;
// Every builder stamps this day; saved numbers are this day's digits followed by a four-digit
// counter, as the expected numbers show.
const QDate kDay(2026, 12, 12);

// QString-name variant of the lookup; a missing widget aborts the run via qFatal.
template <class W>
W* child(QObject* parent, const QString& name)
{
    W* w = parent->findChild<W*>(name);
    if (!w)
        qFatal("no child %s", qPrintable(name));
    return w;
}
void click(QWidget* form, const QString& name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

// Builds a line for product id 1 whatever the name. The amount is price times quantity, or a
// default Money's text when lineAmount gives no value for unparsable input.
stockinout::ReceiptLine receiptLine(const QString& product, const QString& quantity, const QString& price)
{
    stockinout::ReceiptLine l;
    l.productId = 1;
    l.product = product;
    l.quantity = quantity;
    l.unitPrice = price;
    l.amount = stockinout::lineAmount(price, quantity).value_or(Money()).toString();
    return l;
}

// Only a null paid is replaced by the lines' total, which leaves the supplier owing nothing; an
// explicitly passed empty string stays empty.
stockinout::Receipt receipt(const QString& warehouse, QList<stockinout::ReceiptLine> lines, const QString& paid = {})
{
    stockinout::Receipt r;
    r.supplierNumber = u"GH-1"_s;
    r.date = kDay;
    r.warehouse = warehouse;
    r.lines = std::move(lines);
    r.paid = paid.isNull() ? stockinout::receiptTotals(r.lines).amount.toString() : paid;
    r.operatorName = u"管理员"_s;
    return r;
}

// One line at price 10, so a quantity of 3 gives an amount of 30, matching the fixed paid of 30.
stockinout::Issue issue(const QString& warehouse, const QString& product, const QString& quantity)
{
    stockinout::Issue is;
    is.supplierNumber = u"CK-1"_s;
    is.date = kDay;
    is.warehouse = warehouse;
    is.lines << stockinout::IssueLine{1, product, u"10"_s, quantity,
                                      stockinout::lineAmount(u"10"_s, quantity).value_or(Money()).toString()};
    is.paid = u"30"_s;
    is.operatorName = u"管理员"_s;
    return is;
}

}  // namespace

class TestStockInOut : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStation> st_;
    QTemporaryDir printDir_;
    std::unique_ptr<print::PdfOutput> pdf_;

    // Reads one column of the stock row for a warehouse and product. The column name is spliced
    // into the SQL while the warehouse and product are bound, and quantities are read through
    // Money::fromDb too.
    Money stock(const QString& warehouse, const QString& product, const QString& column = u"数量"_s)
    {
        return Money::fromDb(sqlScalar(st_->db(),
                                       u"select %1 from 库存总表 where 库房名称=:w and 产品名称=:p"_s.arg(column),
                                       {{u"w"_s, warehouse}, {u"p"_s, product}}));
    }
    // Everything a document writes, as one text, so that "nothing written" is one comparison.
    QString books()
    {
        // Counts receipt lines, issue lines, expense rows and stock rows, adds the summed stock
        // quantity and summed supplier unpaid amount, and joins all six with slashes; coalesce
        // keeps the sums at 0 on empty tables.
        return st_->scalar(u"select (select count(*) from 入库明细表)||'/'||(select count(*) from 出库明细表)||'/'||"
                           "(select count(*) from 费用登记表)||'/'||(select count(*) from 库存总表)||'/'||"
                           "(select coalesce(sum(数量),0) from 库存总表)||'/'||(select coalesce(sum(未付货款),0) from 供货商列表)"_s)
            .toString();
    }

private slots:
    void init()
    {
        // A fresh station per test, so every counter starts again at 0001.
        st_ = std::make_unique<TempStation>();
        // Resetting the Session drops any rights a previous test set.
        Session::current() = Session();
        Session::current().operatorName = u"管理员"_s;
        st_->exec(u"insert into 库房名称 (库房名称) values ('二号库')"_s);
        st_->exec(u"insert into 产品列表 (产品名称,产品类型,进货价,业务员提成) values ('纯净水','桶装水',6,0.5),('茶杯','其他',2,0)"_s);
        st_->exec(u"insert into 供货商列表 (供货商,未付货款) values ('山泉厂',0)"_s);
        pdf_ = std::make_unique<print::PdfOutput>(printDir_.path());
        // All print jobs go to pdf_, whose printed() list receivedGoodsShowInStock reads.
        print::Output::install(pdf_.get());
    }
    void cleanup()
    {
        // Uninstalled first so the Output holds no pointer to the PdfOutput that the next init
        // replaces.
        print::Output::install(nullptr);
        st_.reset();
    }

    // Numbers run per warehouse and day; each receipt moves stock, value, the expense and the
    // supplier's unpaid amount (what was due less what was paid).
    void receiptNumbersStockAndMoney()
    {
        stockinout::Saved a, b, c, d;
        // 10 at 6 is 60 due against 50 paid, leaving 10 unpaid for 山泉厂; the other receipts name no
        // supplier.
        auto first = receipt(kMain, {receiptLine(u"纯净水"_s, u"10"_s, u"6"_s)}, u"50"_s);
        first.supplier = u"山泉厂"_s;
        QVERIFY(stockinout::saveReceipt(st_->db(), first, &a));
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kMain, {receiptLine(u"纯净水"_s, u"2.5"_s, u"6"_s)}), &b));
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kSecond, {receiptLine(u"纯净水"_s, u"4"_s, u"6"_s)}), &c));
        auto nextDay = receipt(kMain, {receiptLine(u"茶杯"_s, u"3"_s, u"2"_s)});
        nextDay.date = kDay.addDays(1);
        QVERIFY(stockinout::saveReceipt(st_->db(), nextDay, &d));
        // Counters run per warehouse and per day: two main receipts on one day get 0001 and 0002,
        // the second warehouse restarts at 0001, and the next day restarts again.
        QCOMPARE(QStringList({a.number, b.number, c.number, d.number}),
                 QStringList({u"202612120001"_s, u"202612120002"_s, u"202612120001"_s, u"202612130001"_s}));

        // 10 plus 2.5 gives 12.5, written here as 125000 raw units; value is 12.5 × 6 = 75, and
        // the unit price stays 6.
        QCOMPARE(stock(kMain, u"纯净水"_s), Money::fromUnits(125000));
        QCOMPARE(stock(kMain, u"纯净水"_s, u"金额"_s), Money::fromYuan(75));
        QCOMPARE(stock(kMain, u"纯净水"_s, u"单价"_s), Money::fromYuan(6));
        QCOMPARE(stock(kSecond, u"纯净水"_s), Money::fromYuan(4));
        // Both the document date and the entry time follow the receipt's date, here the next day.
        QCOMPARE(st_->scalar(u"select 单据日期||' '||入库时间 from 入库明细表 where 入库单号='202612130001'"_s).toString(),
                 u"2026-12-13 2026-12-13"_s);
        // The payment is booked as a negative expenditure generated by the flow, carrying the
        // supplier number as document number and the receipt number as its id.
        QCOMPARE(st_->rowText(u"select 金额,资金类型,录入类型,单据编号,开票id,时间 "
                              "from 费用登记表 where 资金名称='进货付款' order by 编号 limit 1"_s, u" "_s),
                 u"-50 支出 业务生成 GH-1 202612120001 2026-12-12"_s);
        // Only the first receipt names a supplier, so this is 60 due minus 50 paid.
        QCOMPARE(st_->scalar(u"select 未付货款 from 供货商列表"_s).toDouble(), 10.0);
    }

    // Every check and every typed number before anything is written, with its exact message.
    void refusals_data()
    {
        // document picks receipt or issue, field names the one thing to break, and value is what
        // is put there.
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("receipt no supplier number") << "receipt" << "number" << "" << "原始单据不能为空！！";
        QTest::newRow("receipt no lines") << "receipt" << "lines" << "" << "入库产品不能为空！！";
        QTest::newRow("receipt no warehouse") << "receipt" << "warehouse" << "" << "库房名称不能为空！！";
        QTest::newRow("receipt quantity") << "receipt" << "quantity" << "十" << "数量必须是数字！！";
        QTest::newRow("receipt zero quantity") << "receipt" << "quantity" << "0" << "数量必须大于0！！";
        QTest::newRow("receipt price") << "receipt" << "price" << "6元" << "单价必须是数字！！";
        // A comma is not accepted as a decimal separator.
        QTest::newRow("receipt amount") << "receipt" << "amount" << "1,5" << "金额必须是数字！！";
        QTest::newRow("receipt buckets") << "receipt" << "buckets" << "1.5" << "返厂空桶数必须是整数！！";
        QTest::newRow("receipt paid") << "receipt" << "paid" << "abc" << "实付货款必须是数字！！";
        QTest::newRow("issue no number") << "issue" << "number" << "" << "请填写原始单据编号！！";
        QTest::newRow("issue no lines") << "issue" << "lines" << "" << "请选择出库产品！！";
        QTest::newRow("issue no warehouse") << "issue" << "warehouse" << "" << "请填写库房名称！！";
        QTest::newRow("issue quantity") << "issue" << "quantity" << "3x" << "数量必须是数字！！";
        QTest::newRow("issue paid") << "issue" << "paid" << "三十" << "实际付款必须是数字！！";
        // The two lines ask for 3 plus 10.5 of the 10 in stock, so the check adds up lines of one
        // product; this message leads with the product name.
        QTest::newRow("issue above stock") << "issue" << "quantity" << "10.5" << "纯净水库存数量不足了";
        // 茶杯 has no stock row in the main warehouse at all, and that message names no product.
        QTest::newRow("issue without stock row") << "issue" << "product" << "茶杯" << "库存数量不足了";
    }
    void refusals()
    {
        QFETCH(QString, document);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // This saved receipt puts 10 纯净水 in stock for the issue cases to draw on.
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kMain, {receiptLine(u"纯净水"_s, u"10"_s, u"6"_s)})));
        const QString before = books();
        Status s;
        if (document == u"receipt"_s) {
            auto r = receipt(kMain, {receiptLine(u"茶杯"_s, u"1"_s, u"2"_s), receiptLine(u"纯净水"_s, u"2"_s, u"6"_s)});
            // Changes go on the last line, 纯净水, so the first line stays valid and must not be
            // written either.
            stockinout::ReceiptLine& l = r.lines.last();
            if (field == u"number"_s) r.supplierNumber = value;
            if (field == u"lines"_s) r.lines.clear();
            if (field == u"warehouse"_s) r.warehouse = value;
            if (field == u"quantity"_s) l.quantity = value;
            if (field == u"price"_s) l.unitPrice = value;
            if (field == u"amount"_s) l.amount = value;
            if (field == u"buckets"_s) l.bucketsReturned = value;
            if (field == u"paid"_s) r.paid = value;
            s = stockinout::saveReceipt(st_->db(), r);
        } else {
            auto is = issue(kMain, u"纯净水"_s, u"3"_s);
            // Appending a copy keeps this case's edit on its own line, leaving the first line at
            // 3.
            is.lines << is.lines.first();  // two lines of one product: 6 of the 10 in stock
            stockinout::IssueLine& l = is.lines.last();
            if (field == u"number"_s) is.supplierNumber = value;
            if (field == u"lines"_s) is.lines.clear();
            if (field == u"warehouse"_s) is.warehouse = value;
            if (field == u"quantity"_s) l.quantity = value;
            if (field == u"product"_s) l.product = value;
            if (field == u"paid"_s) is.paid = value;
            s = stockinout::saveIssue(st_->db(), is);
        }
        QVERIFY(!s.ok);
        QCOMPARE(s.message, message);
        // An unchanged books() shows that nothing was partly written, not even the valid first
        // line.
        QCOMPARE(books(), before);
    }

    // An issue takes quantity and value out of the one warehouse and books the income; the
    // check reads the stored stock, so what another desk took meanwhile counts.
    void issueMovesStockAndMoney()
    {
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kMain, {receiptLine(u"纯净水"_s, u"10"_s, u"6"_s)})));
        // Each warehouse gets 10 纯净水 at 6, which is 60 of value.
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kSecond, {receiptLine(u"纯净水"_s, u"10"_s, u"6"_s)})));
        stockinout::Saved saved;
        QVERIFY(stockinout::saveIssue(st_->db(), issue(kMain, u"纯净水"_s, u"3"_s), &saved));
        QCOMPARE(saved.number, u"202612120001"_s);
        // Issuing 3 leaves 7, and the value falls by the issue amount 3 × 10 = 30, not by cost: 60
        // − 30 = 30.
        QCOMPARE(stock(kMain, u"纯净水"_s), Money::fromYuan(7));
        QCOMPARE(stock(kMain, u"纯净水"_s, u"金额"_s), Money::fromYuan(30));
        QCOMPARE(stock(kSecond, u"纯净水"_s), Money::fromYuan(10));
        QCOMPARE(st_->rowText(u"select 金额,资金类型,单据编号 from 费用登记表 where 资金名称='出货返款'"_s, u" "_s),
                 u"30 收入 CK-1"_s);
        // Stands in for another desk taking stock: the stored quantity drops to 1, the next issue
        // of 3 is refused against that stored value, and no second issue row is written.
        st_->exec(u"update 库存总表 set 数量=1 where 库房名称='主库房'"_s);
        const Status s = stockinout::saveIssue(st_->db(), issue(kMain, u"纯净水"_s, u"3"_s));
        QCOMPARE(s.message, u"纯净水库存数量不足了"_s);
        QCOMPARE(st_->scalar(u"select count(*) from 出库明细表"_s).toInt(), 1);
    }

    // Another desk holds the write lock: receipt, issue and deletion each fail whole with the
    // database's message, and the books stay as they were.
    void lockedDatabaseWritesNothing()
    {
        stockinout::Saved first;
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kMain, {receiptLine(u"纯净水"_s, u"10"_s, u"6"_s)}), &first));
        const QString before = books();
        // A second connection to the same database takes the write lock, and the short lock wait
        // lets the first connection give up instead of waiting long.
        QSqlDatabase other = st_->openSecondConnection();
        TempStation::setLockWait(st_->db(), 50);
        TempStation::holdWriteLock(other);
        const Status r = stockinout::saveReceipt(st_->db(), receipt(kMain, {receiptLine(u"纯净水"_s, u"1"_s, u"6"_s)}));
        const Status i = stockinout::saveIssue(st_->db(), issue(kMain, u"纯净水"_s, u"1"_s));
        const Status d = stockinout::deleteReceipt(st_->db(), first.number, kMain);
        // The lock is released only after all three attempts, so each of them met it.
        sqlRun(other, u"ROLLBACK"_s);
        // A failed receipt puts its own line before the database's error text.
        QVERIFY(r.message.startsWith(u"入库数据产生错误！！\n"_s));
        for (const Status& s : {r, i, d}) {
            QVERIFY(!s.ok);
            // Each message must contain the word the database's lock error carries; QVERIFY2
            // prints the full message on failure.
            QVERIFY2(s.message.contains(TempStation::lockedWord()), qPrintable(s.message));
        }
        QCOMPARE(books(), before);
    }

    // Receipt numbers restart per warehouse: deleting one takes back only that warehouse's
    // receipt, its stock and its expense.
    void deleteReceiptKeepsOtherWarehouse()
    {
        stockinout::Saved a, b;
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kMain, {receiptLine(u"纯净水"_s, u"10"_s, u"6"_s)}), &a));
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kSecond, {receiptLine(u"纯净水"_s, u"4"_s, u"6"_s)}), &b));
        // Both warehouses share one number, so the deletion below is keyed by number and warehouse
        // together.
        QCOMPARE(a.number, b.number);
        QVERIFY(stockinout::saveIssue(st_->db(), issue(kMain, u"纯净水"_s, u"3"_s)));
        QVERIFY(stockinout::deleteReceipt(st_->db(), a.number, kMain));
        // Deleting takes back the receipt's full 10 and 60 even after 3 were issued, so main drops
        // to −3 and −30 instead of the delete being refused.
        QCOMPARE(stock(kMain, u"纯净水"_s), Money::fromYuan(-3));
        QCOMPARE(stock(kMain, u"纯净水"_s, u"金额"_s), Money::fromYuan(-30));
        QCOMPARE(stock(kSecond, u"纯净水"_s), Money::fromYuan(4));
        QCOMPARE(st_->scalar(u"select group_concat(库房名称) from 入库明细表"_s).toString(), kSecond);
        QCOMPARE(st_->scalar(u"select count(*) from 费用登记表 where 资金名称='进货付款'"_s).toInt(), 1);
        // The receipt is already gone, so a second delete fails.
        QCOMPARE(stockinout::deleteReceipt(st_->db(), a.number, kMain).message, u"删除失败"_s);
    }

    // As a new clerk: goods received in the morning through the forms show in the stock view,
    // and the printed receipt names its number.
    void receivedGoodsShowInStock()
    {
        RecordingPrompter prompter;
        GoodsReceiptForm form(st_->db());
        QCOMPARE(child<QComboBox>(&form, u"warehouseCombo"_s)->currentText(), kMain);
        test::whenModal<ReceiptLineDialog>([](ReceiptLineDialog* line) {
            auto* grid = child<QTableView>(line, u"productsGrid"_s);
            // Selects the first product row, and pickProduct(0) loads it into the line with its
            // purchase price.
            grid->setCurrentIndex(grid->model()->index(0, 0));
            line->pickProduct(0);
            child<QLineEdit>(line, u"quantityEdit"_s)->setText(u"20"_s);
            QTest::keyClicks(child<QLineEdit>(line, u"quantityEdit"_s), u"0"_s);  // 200 typed
            QTest::mouseClick(child<QPushButton>(line, u"okButton"_s), Qt::LeftButton);
        });
        click(&form, u"addButton"_s);
        // 200 at 纯净水's purchase price of 6, so the first grid product is 纯净水.
        QCOMPARE(child<QLabel>(&form, u"dueTotal"_s)->text(), u"1200"_s);
        click(&form, u"okButton"_s);
        // The form refuses while the supplier number is empty, and keeps the added line.
        QCOMPARE(prompter.last(), u"原始单据不能为空！！"_s);
        child<QLineEdit>(&form, u"supplierNumberEdit"_s)->setText(u"GH-7"_s);
        child<QLineEdit>(&form, u"paidEdit"_s)->setText(u"1000"_s);
        click(&form, u"okButton"_s);
        // 1000 paid against 1200 due is accepted; the form prints once and keeps the saved number.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.savedNumber(), u"202612120001"_s);
        QCOMPARE(pdf_->printed().size(), 1);
        QVERIFY(pdf_->printed().first().job.html.contains(u"202612120001"_s));

        StockViewWindow view(st_->db());
        auto* water = child<QTableView>(&view, u"waterGrid"_s);
        QCOMPARE(water->model()->rowCount(), 1);
        QCOMPARE(water->model()->index(0, 1).data().toString(), u"纯净水"_s);
        // Column 4 is the quantity received through the form.
        QCOMPARE(water->model()->index(0, 4).data().toString(), u"200"_s);
        water->setCurrentIndex(water->model()->index(0, 0));
        // A row that still holds stock cannot be removed with the zero-stock delete.
        click(&view, u"waterDeleteZeroButton"_s);
        QCOMPARE(prompter.last(), u"非零库存，请先出库，然后再删除"_s);
    }

    // The issue line form refuses more than the stock row holds; the issue form books the rest.
    void issueForm()
    {
        // 5 茶杯 in the main warehouse is the only stock row, so pickStock(0) takes it.
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kMain, {receiptLine(u"茶杯"_s, u"5"_s, u"2"_s)})));
        RecordingPrompter prompter;
        GoodsIssueForm form(st_->db());
        test::whenModal<IssueLineDialog>([&prompter](IssueLineDialog* line) {
            line->pickStock(0);
            child<QLineEdit>(line, u"quantityEdit"_s)->setText(u"6"_s);
            // confirm() refuses 6 against the 5 in the row and keeps the dialog open, so the
            // quantity can be corrected and confirmed again.
            line->confirm();
            QCOMPARE(prompter.last(), u"出库数量不能大于库存数量！！"_s);
            child<QLineEdit>(line, u"quantityEdit"_s)->setText(u"4"_s);
            line->confirm();
        });
        click(&form, u"addButton"_s);
        QCOMPARE(child<QTableWidget>(&form, u"linesGrid"_s)->rowCount(), 1);
        child<QLineEdit>(&form, u"supplierNumberEdit"_s)->setText(u"CK-9"_s);
        click(&form, u"okButton"_s);
        QCOMPARE(form.savedNumber(), u"202612120001"_s);
        // 5 received minus 4 issued.
        QCOMPARE(stock(kMain, u"茶杯"_s), Money::fromYuan(1));
    }

    // Empty buckets handed back with a receipt leave the bucket stock with their issue row, and
    // the supplier owes the line's full buckets; a product without a bucket kind is told after
    // the commit and books no bucket row.
    void bucketsBackToSupplier()
    {
        // Only 纯净水 gets a bucket kind; 茶杯 keeps none.
        st_->exec(u"update 产品列表 set 空桶名称='纯净水桶' where 产品名称='纯净水'"_s);
        auto r = receipt(kMain, {receiptLine(u"纯净水"_s, u"10"_s, u"6"_s), receiptLine(u"茶杯"_s, u"5"_s, u"2"_s)});
        r.lines[0].bucketsReturned = u"4"_s;
        // The builder always sets id 1, so the 茶杯 line needs its own id, 2.
        r.lines[1].productId = 2;
        r.lines[1].bucketsReturned = u"2"_s;
        r.supplier = u"山泉厂"_s;
        stockinout::Saved saved;
        QVERIFY(stockinout::saveReceipt(st_->db(), r, &saved));
        // The bucketless line comes back as a warning on a save that still succeeds, not as a
        // refusal.
        QCOMPARE(saved.warnings, QStringList{u"该商品没有对应的空桶名称，空桶出库失败"_s});
        // The 4 returned buckets leave bucket stock, which goes negative because none was held
        // before.
        QCOMPARE(st_->scalar(u"select 数量 from 空桶库存表 where 产品名称='纯净水桶' and 库房名称='主库房'"_s).toInt(), -4);
        QCOMPARE(st_->scalar(u"select group_concat(产品名称||' '||数量||' '||库房名称||' '||出库备注||' '||操作员) from 空桶出库明细表"_s)
                     .toString(),
                 u"纯净水桶 4 主库房 满桶入库返空桶 管理员"_s);
        // 15 is both lines' quantities, 10 plus 5; the 4 and 2 returned are not subtracted.
        QCOMPARE(st_->scalar(u"select 欠空桶 from 供货商列表"_s).toInt(), 15);
    }

    // Goods in and out open only for an operator with their right, whichever window asks.
    void commandsNeedTheirRight()
    {
        // Registers the stock commands with the navigator so captions::kGoodsIn can be opened.
        registerStockCommands();
        RecordingPrompter prompter;
        // Nine right strings of 31 ones grant everything, and then only the string at index 5 is
        // narrowed.
        Session::current().rights = QStringList(9, QString(31, u'1'));
        Session::current().rights[5] = u"0111111"_s;
        // open() still returns true when the right check refuses; the refusal shows only as the
        // message.
        QVERIFY(Navigator::instance().open(captions::kGoodsIn, nullptr));
        QCOMPARE(prompter.last(), u"您没有使用该功能的权限！！"_s);
        prompter.clear();
        // Only the first character of this string differs from the refused case's, and now the
        // form opens.
        Session::current().rights[5] = u"1000000"_s;
        bool opened = false;
        test::whenModal<GoodsReceiptForm>([&opened](GoodsReceiptForm* form) {
            opened = true;
            // Rejected at once so that open() can return.
            form->reject();
        });
        QVERIFY(Navigator::instance().open(captions::kGoodsIn, nullptr));
        QVERIFY(opened);
        QVERIFY(!prompter.texts().contains(u"您没有使用该功能的权限！！"_s));
    }

    // Warehouses: names are required and unique; renaming leaves the stock rows alone.
    void warehouseList()
    {
        QVERIFY(stockinout::saveReceipt(st_->db(), receipt(kSecond, {receiptLine(u"纯净水"_s, u"1"_s, u"6"_s)})));
        const qint64 id = st_->scalar(u"select id from 库房名称 where 库房名称='二号库'"_s).toLongLong();
        // Id 0 asks for a new warehouse; a name that is only spaces is refused as empty.
        QCOMPARE(warehouses::save(st_->db(), 0, u"  "_s).message, u"库房名称不能为空！！"_s);
        QCOMPARE(warehouses::save(st_->db(), 0, u"主库房"_s).message, u"该库房已经存在！！"_s);
        QVERIFY(warehouses::save(st_->db(), id, u"三号库"_s));
        // Renaming leaves existing stock rows under the old name.
        QCOMPARE(st_->scalar(u"select 库房名称 from 库存总表"_s).toString(), kSecond);

        RecordingPrompter prompter;
        WarehouseListForm form(st_->db());
        click(&form, u"newButton"_s);
        child<QLineEdit>(&form, u"nameEdit"_s)->setText(u"四号库"_s);
        click(&form, u"saveButton"_s);
        QCOMPARE(warehouseNames(st_->db()), QStringList({u"主库房"_s, u"三号库"_s, u"四号库"_s}));
        auto* grid = child<QTableView>(&form, u"grid"_s);
        // Row 2 is 四号库, the warehouse just added.
        grid->setCurrentIndex(grid->model()->index(2, 0));
        // Queues a Yes for the confirmation, whose caption matches the worker list's delete box.
        prompter.answer(true);
        click(&form, u"deleteButton"_s);
        QCOMPARE(prompter.messages().last().caption, u"禾沐vavidor"_s);
        QCOMPARE(warehouseNames(st_->db()), QStringList({u"主库房"_s, u"三号库"_s}));
    }
};

QTEST_MAIN(TestStockInOut)
#include "tst_stockinout.moc"
