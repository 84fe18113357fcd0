/*
 * Qt dialogs through which a clerk types goods receipts and issues and looks up stock and past
 * documents. Each document form keeps its lines in lines_, one entry per grid row at the same
 * index. The lines come from a line dialog that picks a product or stock row and computes the
 * amount as price and quantity are typed. Saving builds the stockinout document from the fields
 * and lines_ and lets saveReceipt or saveIssue check and book it; only on success does the form
 * print and close. The list, summary and stock windows load their grids on opening and reload
 * after each query or delete, and they report database errors.
 */
#include "stock/stockinoutforms.h"

#include "data/clock.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "print/printing.h"
#include "ui/deskkeys.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

using Kind = RecordModel::Kind;

QLineEdit* lineEdit(QWidget* parent, const QString& objectName, bool readOnly = false)
{
    // Created with the dialog as parent, so the dialog owns and deletes it.
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(readOnly);
    return e;
}

QDateEdit* dateEdit(QWidget* parent, const QString& objectName)
{
    // Starts at the Clock's today, so new documents and list ranges default to the current day.
    auto* d = new QDateEdit(Clock::instance().today(), parent);
    d->setObjectName(objectName);
    d->setCalendarPopup(true);
    d->setDisplayFormat(u"yyyy-MM-dd"_s);
    d->setMinimumWidth(112);
    return d;
}

QLabel* figure(QWidget* parent, const QString& objectName)
{
    // A total display that shows 0 until showTotals writes it.
    auto* l = new QLabel(u"0"_s, parent);
    l->setObjectName(objectName);
    l->setMinimumWidth(70);
    return l;
}

// The lines of a document being typed: only the columns listed in editable take typing.
QTableWidget* lineGrid(QWidget* parent, const QStringList& titles)
{
    // The column count follows the titles; the forms add one row per line.
    auto* g = new QTableWidget(0, int(titles.size()), parent);
    g->setObjectName(u"linesGrid"_s);
    g->setHorizontalHeaderLabels(titles);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setStretchLastSection(true);
    // The first column, the product name, takes the spare width.
    g->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    g->verticalHeader()->setDefaultSectionSize(22);
    return g;
}

// Each cell is made read-only except editableColumn. The default of -1 matches no column, which
// leaves the whole row read-only.
void setCells(QTableWidget* g, int row, const QStringList& cells, int editableColumn = -1)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells.at(c));
        if (c != editableColumn)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        g->setItem(row, c, item);
    }
}

QString moneyText(const QVariant& v) { return Money::fromDb(v).toString(); }

// Prints a saved document; the clerk prints from the preview.
void printDocument(QWidget* parent, const QString& title, const QString& html)
{
    print::PrintJob job;
    job.title = title;
    job.html = html;
    print::Output::instance().print(job, true, parent);
}

// Lays widgets side by side; the trailing stretch, unless turned off, keeps them packed to the
// left.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* h = new QHBoxLayout;
    for (QWidget* w : widgets)
        h->addWidget(w);
    if (stretch)
        h->addStretch();
    return h;
}

QLabel* label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// Columns of the stock grids, shared by the issue line dialog and both stock view grids. 单价 and 金额
// show as money and 数量 as a number.
QList<RecordModel::Column> stockColumns()
{
    return {{u"库房名称"_s, u"库房名称"_s},
            {u"产品名称"_s, u"产品名称"_s},
            {u"规格"_s, u"规格"_s},
            {u"单价"_s, u"单价"_s, Kind::Money},
            {u"数量"_s, u"数量"_s, Kind::Number},
            {u"金额"_s, u"金额"_s, Kind::Money}};
}

}  // namespace

// ---- Receipt line

ReceiptLineDialog::ReceiptLineDialog(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      products_(this,
                {{u"产品名称"_s, u"产品名称"_s},
                 {u"产品类型"_s, u"产品类型"_s},
                 {u"进货价"_s, u"进货价"_s, Kind::Money},
                 {u"业务员提成"_s, u"业务员提成"_s, Kind::Money}},
                u"productsGrid"_s)
{
    setObjectName(u"Truku_add"_s);
    setWindowTitle(u"入库添加"_s);
    resize(640, 480);
    // Id and name are read-only because they may only come from a picked product row.
    productId_ = lineEdit(this, u"productIdEdit"_s, true);
    product_ = lineEdit(this, u"productEdit"_s, true);
    quantity_ = lineEdit(this, u"quantityEdit"_s);
    unitPrice_ = lineEdit(this, u"unitPriceEdit"_s);
    amount_ = lineEdit(this, u"amountEdit"_s);
    commission_ = lineEdit(this, u"commissionEdit"_s);
    auto* fields = new QGridLayout;
    fields->addWidget(label(u"产品编号"_s, this), 0, 0);
    fields->addWidget(productId_, 0, 1);
    fields->addWidget(label(u"产品名称"_s, this), 0, 2);
    fields->addWidget(product_, 0, 3);
    fields->addWidget(label(u"数量"_s, this), 1, 0);
    fields->addWidget(quantity_, 1, 1);
    fields->addWidget(label(u"单价"_s, this), 1, 2);
    fields->addWidget(unitPrice_, 1, 3);
    fields->addWidget(label(u"金额"_s, this), 2, 0);
    fields->addWidget(amount_, 2, 1);
    fields->addWidget(label(u"业务员提成"_s, this), 2, 2);
    fields->addWidget(commission_, 2, 3);
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    ok->setAutoDefault(true);
    QPushButton* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(products_.view, 1);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Enter walks from quantity to price, amount and commission, then to the OK button.
    auto* enter = new EnterMoves(this);
    enter->add(quantity_, unitPrice_);
    enter->add(unitPrice_, amount_);
    enter->add(amount_, commission_);
    enter->add(commission_, ok);
    // A click fills the fields. Activating a row also moves the cursor to the quantity, selected
    // for typing over.
    connect(products_.view, &QTableView::clicked, this, [this] { pickProduct(products_.currentRow()); });
    connect(products_.view, &QTableView::activated, this, [this] {
        pickProduct(products_.currentRow());
        quantity_->setFocus();
        quantity_->selectAll();
    });
    // Only quantity and price recompute the amount. An amount typed by hand is kept until either
    // of them is edited again.
    connect(quantity_, &QLineEdit::textEdited, this, &ReceiptLineDialog::recompute);
    connect(unitPrice_, &QLineEdit::textEdited, this, &ReceiptLineDialog::recompute);
    connect(ok, &QPushButton::clicked, this, &ReceiptLineDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A failing product query is reported and the dialog still opens.
    try {
        products_.setRows(stockinout::receivableProducts(db));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    products_.view->setFocus();
    askBeforeDiscarding(this);
}

void ReceiptLineDialog::pickProduct(int row)
{
    // A negative row means there is no current row.
    if (row < 0)
        return;
    const RecordModel* m = products_.model;
    productId_->setText(m->value(row, u"id"_s).toString());
    product_->setText(m->value(row, u"产品名称"_s).toString());
    // Each pick resets quantity to 1 and amount to the unit price, overwriting anything typed for
    // an earlier pick.
    quantity_->setText(u"1"_s);
    // The purchase price is only the default unit price; the clerk may change it.
    unitPrice_->setText(moneyText(m->value(row, u"进货价"_s)));
    amount_->setText(unitPrice_->text());
    commission_->setText(moneyText(m->value(row, u"业务员提成"_s)));
}

void ReceiptLineDialog::recompute()
{
    // The amount is written only when both texts parse, so while either is half typed the last
    // amount stays.
    if (const auto a = stockinout::lineAmount(unitPrice_->text(), quantity_->text()))
        amount_->setText(a->toString());
}

stockinout::ReceiptLine ReceiptLineDialog::line() const
{
    stockinout::ReceiptLine l;
    // Id text that is empty or not a number gives 0.
    l.productId = productId_->text().toLongLong();
    l.product = product_->text();
    // The numbers are trimmed. The returned bucket count is not set here; the receipt form reads
    // it from its grid.
    l.quantity = quantity_->text().trimmed();
    l.unitPrice = unitPrice_->text().trimmed();
    l.amount = amount_->text().trimmed();
    l.commission = commission_->text().trimmed();
    return l;
}

void ReceiptLineDialog::confirm()
{
    // Checked first, because the numbers alone cannot tell whether a product was picked.
    if (product_->text().isEmpty()) {
        Prompter::instance().inform(u"请选择入库产品！！"_s);
        return;
    }
    const QString refusal = stockinout::receiptLineRefusal(line());
    if (!refusal.isEmpty()) {
        Prompter::instance().inform(refusal);
        return;
    }
    // Accepted only once the line would pass; the form then calls line() again to take it.
    accept();
}

// ---- Goods receipt

GoodsReceiptForm::GoodsReceiptForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"Truku"_s);
    setWindowTitle(u"产品入库"_s);
    resize(820, 560);
    supplierNumber_ = lineEdit(this, u"supplierNumberEdit"_s);
    date_ = dateEdit(this, u"dateEdit"_s);
    remark_ = lineEdit(this, u"remarkEdit"_s);
    warehouse_ = new QComboBox(this);
    warehouse_->setObjectName(u"warehouseCombo"_s);
    supplier_ = new QComboBox(this);
    supplier_->setObjectName(u"supplierCombo"_s);
    keepComboWidth(warehouse_, 14);
    keepComboWidth(supplier_, 18);
    // The fifth column, returned empty buckets, is the only one typed directly in the grid; the
    // others come from the line dialog.
    grid_ = lineGrid(this, {u"产品名称"_s, u"单价"_s, u"数量"_s, u"金额"_s, u"返厂空桶数"_s});
    quantity_ = figure(this, u"quantityTotal"_s);
    due_ = figure(this, u"dueTotal"_s);
    paid_ = lineEdit(this, u"paidEdit"_s);
    paid_->setMaximumWidth(110);
    QPushButton* add = makeButton(u"添加"_s, u"addButton"_s, this);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    QPushButton* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);

    auto* head = new QGridLayout;
    head->addWidget(label(u"原始单据编号"_s, this), 0, 0);
    head->addWidget(supplierNumber_, 0, 1);
    head->addWidget(label(u"单据日期"_s, this), 0, 2);
    head->addWidget(date_, 0, 3);
    head->addWidget(label(u"放入库房"_s, this), 1, 0);
    head->addWidget(warehouse_, 1, 1);
    head->addWidget(label(u"供货商"_s, this), 1, 2);
    head->addWidget(supplier_, 1, 3);
    head->addWidget(label(u"备注"_s, this), 2, 0);
    head->addWidget(remark_, 2, 1, 1, 3);
    auto* foot = new QHBoxLayout;
    foot->addWidget(add);
    foot->addWidget(del);
    foot->addStretch();
    foot->addWidget(label(u"数量"_s, this));
    foot->addWidget(quantity_);
    foot->addWidget(label(u"应付货款"_s, this));
    foot->addWidget(due_);
    foot->addWidget(label(u"实付货款"_s, this));
    foot->addWidget(paid_);
    auto* note = label(u"请注意：此处不允许对【空桶】和【水票】进行入库登记。"_s, this);
    note->setObjectName(u"noteLabel"_s);
    note->setStyleSheet(u"color: #b00000"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(note);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(grid_, 1);
    layout->addLayout(foot);
    layout->addLayout(buttons);

    // Enter moves from the supplier number to the date, from the remark to the add button and from
    // the payment to OK.
    auto* enter = new EnterMoves(this);
    enter->add(supplierNumber_, date_);
    enter->add(remark_, add);
    enter->add(paid_, ok);
    // qOverload selects the addLine that opens the dialog, not the one that takes a line.
    connect(add, &QPushButton::clicked, this, qOverload<>(&GoodsReceiptForm::addLine));
    connect(del, &QPushButton::clicked, this, &GoodsReceiptForm::deleteLine);
    connect(ok, &QPushButton::clicked, this, &GoodsReceiptForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    try {
        warehouse_->addItems(warehouseNames(db_));
        // The empty first entry lets a receipt have no supplier; saveReceipt then skips the
        // supplier's balance updates.
        supplier_->addItem(QString());
        supplier_->addItems(stockinout::supplierNames(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    supplierNumber_->setFocus();
    askBeforeDiscarding(this);
}

void GoodsReceiptForm::addLine(const stockinout::ReceiptLine& line)
{
    // Appends to lines_ and the grid at the same index, keeping them paired.
    lines_ << line;
    markUnsaved(this);
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    // The returned bucket cell starts at 0 and gets the cursor, so the count can be typed next.
    setCells(grid_, r, {line.product, line.unitPrice, line.quantity, line.amount, u"0"_s}, 4);
    grid_->setCurrentCell(r, 4);
    showTotals();
}

void GoodsReceiptForm::addLine()
{
    // Each add opens a fresh dialog, which reloads the product list.
    ReceiptLineDialog dialog(db_, this);
    if (dialog.exec() == QDialog::Accepted)
        addLine(dialog.line());
}

void GoodsReceiptForm::deleteLine()
{
    const int r = grid_->currentRow();
    // The bounds check keeps lines_ and the grid in step; with no current row nothing is removed.
    if (r < 0 || r >= lines_.size())
        return;
    lines_.removeAt(r);
    grid_->removeRow(r);
    showTotals();
}

void GoodsReceiptForm::showTotals()
{
    const stockinout::Totals t = stockinout::receiptTotals(lines_);
    quantity_->setText(t.quantity.toString());
    due_->setText(t.amount.toString());
    // The payment is reset to the new total whenever the lines change, so a partial payment has to
    // be typed after the last line.
    paid_->setText(t.amount.toString());
}

stockinout::Receipt GoodsReceiptForm::receipt() const
{
    stockinout::Receipt r;
    r.supplierNumber = supplierNumber_->text().trimmed();
    r.date = date_->date();
    r.remark = remark_->text();
    r.warehouse = warehouse_->currentText();
    // An empty text when the blank entry is chosen.
    r.supplier = supplier_->currentText();
    // Passed as typed; saveReceipt parses it and counts blank as 0.
    r.paid = paid_->text();
    r.operatorName = Session::current().operatorName;
    r.lines = lines_;
    // The bucket counts are read from the grid at save time because typing in that column does not
    // update lines_; grid row i pairs with lines_[i].
    for (int i = 0; i < r.lines.size(); ++i)
        if (QTableWidgetItem* item = grid_->item(i, 4))
            r.lines[i].bucketsReturned = item->text();
    return r;
}

void GoodsReceiptForm::save()
{
    const stockinout::Receipt r = receipt();
    stockinout::Saved saved;
    // saveReceipt does all the checking; on failure the form stays open with everything as typed.
    if (!reportStatus(stockinout::saveReceipt(db_, r, &saved)))
        return;
    saved_ = saved.number;
    // Warnings are shown after the commit: the receipt is saved even when a bucket move could not
    // be booked.
    for (const QString& w : saved.warnings)
        Prompter::instance().inform(w);
    QList<QStringList> printed;
    // Printed rows use the texts as typed, with the product id written as a number.
    for (const stockinout::ReceiptLine& l : r.lines)
        printed << QStringList{QString::number(l.productId), l.product, l.unitPrice, l.quantity, l.amount};
    printDocument(this, u"产品入库单"_s,
                  stockinout::documentHtml(u"产品入库单"_s, u"入库单号："_s, saved.number, r.supplierNumber, r.date,
                                           r.warehouse, printed, stockinout::receiptTotals(r.lines),
                                           Clock::instance().today()));
    accept();
}

// ---- Issue line

IssueLineDialog::IssueLineDialog(QSqlDatabase db, const QString& warehouse, QWidget* parent)
    : QDialog(parent), stock_(this, stockColumns(), u"stockGrid"_s)
{
    setObjectName(u"Tchuku_add"_s);
    setWindowTitle(u"出库物品添加"_s);
    resize(640, 460);
    product_ = lineEdit(this, u"productEdit"_s, true);
    quantity_ = lineEdit(this, u"quantityEdit"_s);
    unitPrice_ = lineEdit(this, u"unitPriceEdit"_s);
    amount_ = lineEdit(this, u"amountEdit"_s);
    auto* fields = new QGridLayout;
    fields->addWidget(label(u"产品名称"_s, this), 0, 0);
    fields->addWidget(product_, 0, 1);
    fields->addWidget(label(u"数量"_s, this), 0, 2);
    fields->addWidget(quantity_, 0, 3);
    fields->addWidget(label(u"单价"_s, this), 1, 0);
    fields->addWidget(unitPrice_, 1, 1);
    fields->addWidget(label(u"金额"_s, this), 1, 2);
    fields->addWidget(amount_, 1, 3);
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    ok->setAutoDefault(true);
    QPushButton* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stock_.view, 1);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    auto* enter = new EnterMoves(this);
    enter->add(quantity_, unitPrice_);
    enter->add(unitPrice_, amount_);
    enter->add(amount_, ok);
    // Picks work as in the receipt line dialog, but from the warehouse's stock rows instead of the
    // product list.
    connect(stock_.view, &QTableView::clicked, this, [this] { pickStock(stock_.currentRow()); });
    connect(stock_.view, &QTableView::activated, this, [this] {
        pickStock(stock_.currentRow());
        quantity_->setFocus();
        quantity_->selectAll();
    });
    connect(quantity_, &QLineEdit::textEdited, this, &IssueLineDialog::recompute);
    connect(unitPrice_, &QLineEdit::textEdited, this, &IssueLineDialog::recompute);
    connect(ok, &QPushButton::clicked, this, &IssueLineDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    try {
        // Only the warehouse chosen on the issue form is listed, so every picked line belongs to
        // it.
        stock_.setRows(stockinout::warehouseStock(db, warehouse));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    stock_.view->setFocus();
    askBeforeDiscarding(this);
}

void IssueLineDialog::pickStock(int row)
{
    if (row < 0)
        return;
    const RecordModel* m = stock_.model;
    // picked_ stays true after the first pick; confirm tests it instead of checking for an empty
    // name.
    picked_ = true;
    // The id and the stock quantity are kept in members rather than fields; inStock_ is the figure
    // the line check compares against.
    productId_ = m->value(row, u"产品编号"_s).toLongLong();
    inStock_ = Money::fromDb(m->value(row, u"数量"_s));
    product_->setText(m->value(row, u"产品名称"_s).toString());
    quantity_->setText(u"1"_s);
    // The stock row's unit price becomes the default issue price.
    unitPrice_->setText(moneyText(m->value(row, u"单价"_s)));
    amount_->setText(unitPrice_->text());
}

void IssueLineDialog::recompute()
{
    if (const auto a = stockinout::lineAmount(unitPrice_->text(), quantity_->text()))
        amount_->setText(a->toString());
}

stockinout::IssueLine IssueLineDialog::line() const
{
    stockinout::IssueLine l;
    l.productId = productId_;
    l.product = product_->text();
    l.quantity = quantity_->text().trimmed();
    l.unitPrice = unitPrice_->text().trimmed();
    l.amount = amount_->text().trimmed();
    return l;
}

void IssueLineDialog::confirm()
{
    if (!picked_) {
        Prompter::instance().inform(u"请选择出库产品！！"_s);
        return;
    }
    // Checks against the stock read at pick time; saveIssue sums the lines per product and checks
    // again in its transaction.
    const QString refusal = stockinout::issueLineRefusal(line(), inStock_);
    if (!refusal.isEmpty()) {
        Prompter::instance().inform(refusal);
        return;
    }
    accept();
}

// ---- Goods issue

GoodsIssueForm::GoodsIssueForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"Tchuku"_s);
    setWindowTitle(u"产品出库"_s);
    resize(760, 520);
    supplierNumber_ = lineEdit(this, u"supplierNumberEdit"_s);
    date_ = dateEdit(this, u"dateEdit"_s);
    remark_ = lineEdit(this, u"remarkEdit"_s);
    warehouse_ = new QComboBox(this);
    warehouse_->setObjectName(u"warehouseCombo"_s);
    keepComboWidth(warehouse_, 14);
    grid_ = lineGrid(this, {u"产品名称"_s, u"单价"_s, u"数量"_s, u"金额"_s});
    // The grid only displays; every number comes from the line dialog.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    quantity_ = figure(this, u"quantityTotal"_s);
    total_ = figure(this, u"amountTotal"_s);
    paid_ = lineEdit(this, u"paidEdit"_s);
    paid_->setMaximumWidth(110);
    QPushButton* add = makeButton(u"添加"_s, u"addButton"_s, this);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);
    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    QPushButton* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);

    auto* head = new QGridLayout;
    head->addWidget(label(u"原始单据编号"_s, this), 0, 0);
    head->addWidget(supplierNumber_, 0, 1);
    head->addWidget(label(u"单据日期"_s, this), 0, 2);
    head->addWidget(date_, 0, 3);
    head->addWidget(label(u"库房"_s, this), 1, 0);
    head->addWidget(warehouse_, 1, 1);
    head->addWidget(label(u"备注"_s, this), 1, 2);
    head->addWidget(remark_, 1, 3);
    auto* foot = new QHBoxLayout;
    foot->addWidget(add);
    foot->addWidget(del);
    foot->addStretch();
    foot->addWidget(label(u"数量"_s, this));
    foot->addWidget(quantity_);
    foot->addWidget(label(u"总金额"_s, this));
    foot->addWidget(total_);
    foot->addWidget(label(u"实际付款"_s, this));
    foot->addWidget(paid_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(grid_, 1);
    layout->addLayout(foot);
    layout->addLayout(buttons);

    auto* enter = new EnterMoves(this);
    enter->add(supplierNumber_, date_);
    enter->add(remark_, add);
    enter->add(paid_, ok);
    connect(add, &QPushButton::clicked, this, qOverload<>(&GoodsIssueForm::addLine));
    connect(del, &QPushButton::clicked, this, &GoodsIssueForm::deleteLine);
    connect(ok, &QPushButton::clicked, this, &GoodsIssueForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Lines are picked from one warehouse's stock: changing it starts the lines over.
    connect(warehouse_, &QComboBox::currentIndexChanged, this, [this] {
        // Lines and rows are cleared together to stay paired. This also runs when the warehouse
        // names are first added, while lines_ is still empty.
        lines_.clear();
        grid_->setRowCount(0);
        showTotals();
    });
    try {
        warehouse_->addItems(warehouseNames(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    supplierNumber_->setFocus();
    askBeforeDiscarding(this);
}

void GoodsIssueForm::addLine(const stockinout::IssueLine& line)
{
    lines_ << line;
    markUnsaved(this);
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    // No editable column is passed, so every cell is read-only.
    setCells(grid_, r, {line.product, line.unitPrice, line.quantity, line.amount});
    grid_->setCurrentCell(r, 0);
    showTotals();
}

void GoodsIssueForm::addLine()
{
    // The line dialog lists one warehouse's stock, so a warehouse must be chosen first.
    if (warehouse_->currentText().isEmpty()) {
        Prompter::instance().inform(u"请填写库房名称！！"_s);
        return;
    }
    IssueLineDialog dialog(db_, warehouse_->currentText(), this);
    if (dialog.exec() == QDialog::Accepted)
        addLine(dialog.line());
}

void GoodsIssueForm::deleteLine()
{
    const int r = grid_->currentRow();
    if (r < 0 || r >= lines_.size())
        return;
    lines_.removeAt(r);
    grid_->removeRow(r);
    showTotals();
}

void GoodsIssueForm::showTotals()
{
    const stockinout::Totals t = stockinout::issueTotals(lines_);
    quantity_->setText(t.quantity.toString());
    total_->setText(t.amount.toString());
    // As on the receipt form, the payment is reset to the total whenever the lines change.
    paid_->setText(t.amount.toString());
}

void GoodsIssueForm::save()
{
    // Built straight from the fields; lines_ already holds every number, since nothing is typed in
    // the grid.
    stockinout::Issue is;
    is.supplierNumber = supplierNumber_->text().trimmed();
    is.date = date_->date();
    is.remark = remark_->text();
    is.warehouse = warehouse_->currentText();
    is.paid = paid_->text();
    is.operatorName = Session::current().operatorName;
    is.lines = lines_;
    stockinout::Saved saved;
    if (!reportStatus(stockinout::saveIssue(db_, is, &saved)))
        return;
    // No warnings are shown because saveIssue adds none.
    saved_ = saved.number;
    QList<QStringList> printed;
    for (const stockinout::IssueLine& l : is.lines)
        printed << QStringList{QString::number(l.productId), l.product, l.unitPrice, l.quantity, l.amount};
    printDocument(this, u"产品出库单"_s,
                  stockinout::documentHtml(u"产品出库单"_s, u"出库单号："_s, saved.number, is.supplierNumber, is.date,
                                           is.warehouse, printed, stockinout::issueTotals(is.lines),
                                           Clock::instance().today()));
    accept();
}

// ---- Stock view

StockViewWindow::StockViewWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent), db_(db), water_(this, stockColumns(), u"waterGrid"_s), other_(this, stockColumns(), u"otherGrid"_s)
{
    setObjectName(u"Tzongkucun"_s);
    setWindowTitle(u"总库存查询"_s);
    resize(760, 600);
    auto* layout = new QVBoxLayout(this);
    // Builds one titled box per grid, with its own delete-zero and export buttons. The grid is
    // captured by reference, which stays valid because water_ and other_ are members of the
    // window.
    const auto section = [this, layout](Grid& grid, const QString& title, const QString& key) {
        auto* box = new QGroupBox(title, this);
        auto* v = new QVBoxLayout(box);
        QPushButton* zero = makeButton(u"删除0库存"_s, key + u"DeleteZeroButton"_s, box);
        QPushButton* exp = makeButton(u"导出到EXCEL"_s, key + u"ExportButton"_s, box);
        v->addLayout(row({zero, exp}));
        v->addWidget(grid.view, 1);
        layout->addWidget(box, 1);
        connect(zero, &QPushButton::clicked, this, [this, &grid] { deleteZero(grid); });
        connect(exp, &QPushButton::clicked, this, [this, &grid, title] {
            ExportOptions options;
            options.title = title;
            // Exports through the sort proxy, so the file follows the grid's current order.
            exportGrid(this, grid.sort->proxy(), options);
        });
    };
    section(water_, u"桶装水库存"_s, u"water"_s);
    section(other_, u"其他产品库存"_s, u"other"_s);
    QPushButton* close = makeButton(u"退出"_s, u"exitButton"_s, this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(close);
    layout->addLayout(foot);
    try {
        // Zero rows without a warehouse are dropped before the first load, so they never show.
        stockinout::dropEmptyOrphanRows(db_);
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    reload();
}

void StockViewWindow::reload()
{
    try {
        // Both grids reload together, so a delete in either refreshes both.
        water_.setRows(stockinout::waterStock(db_));
        other_.setRows(stockinout::otherStock(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

void StockViewWindow::deleteZero(Grid& grid)
{
    const int r = grid.currentRow();
    if (r < 0)
        return;
    // The warehouse and product name of the current row pick the stock row; deleteZeroStock
    // refuses a nonzero stock and its message is reported.
    reportStatus(stockinout::deleteZeroStock(db_, grid.model->value(r, u"库房名称"_s).toString(),
                                             grid.model->value(r, u"产品名称"_s).toString()));
    // Reloaded whatever the outcome.
    reload();
}

// ---- Receipt list

ReceiptListWindow::ReceiptListWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this,
            {{u"入库单号"_s, u"入库单号"_s},
             {u"库房名称"_s, u"库房名称"_s},
             {u"原始单据编号"_s, u"原始单据编号"_s},
             {u"单据日期"_s, u"单据日期"_s},
             {u"产品名称"_s, u"产品名称"_s},
             {u"单价"_s, u"单价"_s, Kind::Money},
             {u"数量"_s, u"数量"_s, Kind::Number},
             {u"金额"_s, u"金额"_s, Kind::Money},
             {u"备注"_s, u"备注"_s}})
{
    setObjectName(u"Truku_mingxi"_s);
    setWindowTitle(u"入库明细查询"_s);
    resize(900, 560);
    byTime_ = new QCheckBox(u"入库时间"_s, this);
    byTime_->setObjectName(u"byTimeCheck"_s);
    // The date filter is on by default, so the opening query shows today's receipts.
    byTime_->setChecked(true);
    from_ = dateEdit(this, u"fromDate"_s);
    to_ = dateEdit(this, u"toDate"_s);
    byNumber_ = new QCheckBox(u"入库单号"_s, this);
    byNumber_->setObjectName(u"byNumberCheck"_s);
    number_ = lineEdit(this, u"numberEdit"_s);
    bySupplierNumber_ = new QCheckBox(u"原始单据编号"_s, this);
    bySupplierNumber_->setObjectName(u"bySupplierNumberCheck"_s);
    supplierNumber_ = lineEdit(this, u"supplierNumberEdit"_s);
    QPushButton* find = makeButton(u"查询"_s, u"queryButton"_s, this);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);
    QPushButton* exp = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, this);
    QPushButton* close = makeButton(u"退出"_s, u"exitButton"_s, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row({byTime_, from_, label(u"至"_s, this), to_, byNumber_, number_, bySupplierNumber_,
                           supplierNumber_}));
    layout->addLayout(row({find, del, exp, close}));
    layout->addWidget(grid_.view, 1);
    connect(find, &QPushButton::clicked, this, &ReceiptListWindow::query);
    connect(del, &QPushButton::clicked, this, &ReceiptListWindow::deleteReceipt);
    connect(exp, &QPushButton::clicked, this, [this] {
        ExportOptions options;
        options.title = u"入库明细"_s;
        exportGrid(this, grid_.sort->proxy(), options);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Runs once when the window opens.
    query();
}

void ReceiptListWindow::query()
{
    stockinout::ReceiptFilter f;
    // Filters left unchecked stay null or empty, which receiptRows leaves out; the checked ones
    // narrow the list together.
    if (byTime_->isChecked()) {
        f.from = from_->date();
        f.to = to_->date();
    }
    if (byNumber_->isChecked())
        f.number = number_->text().trimmed();
    if (bySupplierNumber_->isChecked())
        f.supplierNumber = supplierNumber_->text().trimmed();
    try {
        grid_.setRows(stockinout::receiptRows(db_, f));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

void ReceiptListWindow::deleteReceipt()
{
    const int r = grid_.currentRow();
    if (r < 0)
        return;
    // The warning is needed because deleteReceipt leaves the bucket stock, the owed buckets and
    // the unpaid amount as they are.
    if (!Prompter::instance().confirm(u"确实要删除该入库单据吗？如果同时发生空桶和供货商业务，请手工增加空桶库存和供货商欠空桶记录和供货商未付货款！！"_s,
                                      Session::current().confirmCaption()))
        return;
    // The warehouse comes from the row, since receipt numbers repeat across warehouses.
    const Status s = stockinout::deleteReceipt(db_, grid_.model->value(r, u"入库单号"_s).toString(),
                                               grid_.model->value(r, u"库房名称"_s).toString());
    // A failure shows 删除失败 once. The status message is appended only when it is something else,
    // such as a database error.
    Prompter::instance().inform(s ? u"删除完毕"_s : u"删除失败"_s + (s.message == u"删除失败"_s ? QString() : u"\n"_s + s.message));
    // Queried again after either outcome.
    query();
}

// ---- Issue list

IssueListWindow::IssueListWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this,
            {{u"出库单号"_s, u"出库单号"_s},
             {u"库房名称"_s, u"库房名称"_s},
             {u"原始单据编号"_s, u"原始单据编号"_s},
             {u"单据日期"_s, u"单据日期"_s},
             {u"出库时间"_s, u"出库时间"_s},
             {u"产品名称"_s, u"产品名称"_s},
             {u"单价"_s, u"单价"_s, Kind::Money},
             {u"数量"_s, u"数量"_s, Kind::Number},
             {u"金额"_s, u"金额"_s, Kind::Money},
             {u"备注"_s, u"备注"_s}})
{
    setObjectName(u"Tchuku_mingxi"_s);
    setWindowTitle(u"出库明细查询"_s);
    resize(900, 560);
    from_ = dateEdit(this, u"fromDate"_s);
    to_ = dateEdit(this, u"toDate"_s);
    number_ = lineEdit(this, u"numberEdit"_s);
    QPushButton* byDate = makeButton(u"按日期查询"_s, u"queryByDateButton"_s, this);
    QPushButton* byNumber = makeButton(u"按单号查询"_s, u"queryByNumberButton"_s, this);
    QPushButton* exp = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, this);
    QPushButton* close = makeButton(u"退出"_s, u"exitButton"_s, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row({label(u"出库时间"_s, this), from_, label(u"至"_s, this), to_, byDate,
                           label(u"出库单号"_s, this), number_, byNumber}));
    layout->addLayout(row({exp, close}));
    layout->addWidget(grid_.view, 1);
    connect(byDate, &QPushButton::clicked, this, &IssueListWindow::queryByDate);
    connect(byNumber, &QPushButton::clicked, this, &IssueListWindow::queryByNumber);
    connect(exp, &QPushButton::clicked, this, [this] {
        ExportOptions options;
        options.title = u"出库明细"_s;
        exportGrid(this, grid_.sort->proxy(), options);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Opens on today's issues, by date.
    queryByDate();
}

void IssueListWindow::queryByDate()
{
    try {
        // The empty number sends issueRows down its date path.
        grid_.setRows(stockinout::issueRows(db_, from_->date(), to_->date(), {}));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

void IssueListWindow::queryByNumber()
{
    try {
        // The dates are passed null; when a number is typed, issueRows ignores them and searches
        // every warehouse.
        grid_.setRows(stockinout::issueRows(db_, {}, {}, number_->text().trimmed()));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

// ---- Receipt summary

ReceiptSummaryWindow::ReceiptSummaryWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this,
            {{u"产品名称"_s, u"产品名称"_s},
             {u"总数量"_s, u"总数量"_s, Kind::Number},
             {u"总金额"_s, u"总金额"_s, Kind::Money}})
{
    setObjectName(u"TFruku_huizong"_s);
    setWindowTitle(u"入库汇总查询"_s);
    resize(600, 480);
    byTime_ = new QCheckBox(u"入库时间"_s, this);
    byTime_->setObjectName(u"byTimeCheck"_s);
    // On by default, so the opening summary covers today.
    byTime_->setChecked(true);
    from_ = dateEdit(this, u"fromDate"_s);
    to_ = dateEdit(this, u"toDate"_s);
    QPushButton* find = makeButton(u"查询"_s, u"queryButton"_s, this);
    QPushButton* close = makeButton(u"退出"_s, u"exitButton"_s, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row({byTime_, from_, label(u"至"_s, this), to_, find, close}));
    layout->addWidget(grid_.view, 1);
    connect(find, &QPushButton::clicked, this, &ReceiptSummaryWindow::query);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    query();
}

void ReceiptSummaryWindow::query()
{
    try {
        // Unchecked passes null dates, which receiptSummary reads as the whole history.
        grid_.setRows(byTime_->isChecked() ? stockinout::receiptSummary(db_, from_->date(), to_->date())
                                           : stockinout::receiptSummary(db_, {}, {}));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

}  // namespace wd
