/*
 * Builds the dispenser windows: sale or gift, lending, return and cleaning, plus the layouts of
 * their ledgers. Each form copies what the clerk typed into a request struct from dispenser.h and
 * hands it to the matching booking call. reportStatus shows that call's verdict, and only on
 * success does the form inform, notify the navigator, clear its work fields and mark itself saved.
 * DispenserCustomerRow is shared by the sale and lending forms, and its id() is what their save
 * reads. The return form works in a chain: search fills the grid, rowChosen copies the chosen
 * lending into members, and updateRefund and giveBack work from those members.
 */
#include "containers/dispenserforms.h"

#include "books/counts.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "ui/captions.h"
#include "ui/deskkeys.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::containers {

namespace {

using Col = RecordModel::Column;
using K = RecordModel::Kind;

// The session's operator name is stamped on every booking made from these forms.
QString op() { return Session::current().operatorName; }
void warn(const QString& text) { Prompter::instance().warn(text); }
void inform(const QString& text) { Prompter::instance().inform(text); }

// Read-only edits are used for fields that only code fills, such as the customer row, whose values
// come solely from the picker through load.
QLineEdit* edit(QWidget* parent, const QString& name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

QComboBox* combo(QWidget* parent, const QString& name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    keepComboWidth(c, 14);
    return c;
}

// Replaces the items and leaves nothing chosen (index -1), so currentText() is empty until the
// clerk picks an item or the caller sets index 0.
void fill(QComboBox* box, const QStringList& items)
{
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
}

// The stretch pushes both buttons to the right. Cancel rejects the dialog, but the caller must
// connect the ok button itself.
QHBoxLayout* buttonRow(QDialog* form, QPushButton* ok, const QString& cancelCaption = u"取消"_s)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    auto* cancel = makeButton(cancelCaption, u"cancelButton"_s, form);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    row->addWidget(cancel);
    return row;
}

// Called after each successful booking in this file (sale, lending, return and cleaning) to tell
// the navigator that orders changed.
void afterBooking() { Navigator::instance().notifyOrdersChanged(); }

}  // namespace

// ---- Customer row

DispenserCustomerRow::DispenserCustomerRow(QSqlDatabase db, const QString& pickerMode, QWidget* form, QGridLayout* g, int row)
    : QObject(form), db_(db)
{
    name_ = edit(form, u"customerName"_s, true);
    phone_ = edit(form, u"customerPhone"_s, true);
    address_ = edit(form, u"customerAddress"_s, true);
    // The row occupies grid rows row to row+2, which is why both forms advance their row counter
    // by 3 after creating it.
    g->addWidget(new QLabel(u"客户姓名"_s, form), row, 0);
    g->addWidget(name_, row, 1);
    auto* find = makeButton(u"查询"_s, u"pickCustomerButton"_s, form);
    g->addWidget(find, row, 2);
    g->addWidget(new QLabel(u"联系电话"_s, form), row + 1, 0);
    g->addWidget(phone_, row + 1, 1, 1, 2);
    g->addWidget(new QLabel(u"联系地址"_s, form), row + 2, 0);
    g->addWidget(address_, row + 2, 1, 1, 2);
    // The picker runs in the given mode and hands the chosen id back to load.
    connect(find, &QPushButton::clicked, this,
            [this, form, pickerMode] { pickCustomer(form, pickerMode, this, [this](qint64 id) { load(id); }); });
}

// Clearing first means an id of 0 or less, or an id with no matching row, leaves an empty row with
// id() 0 rather than the previous customer.
void DispenserCustomerRow::load(qint64 id)
{
    clear();
    if (id <= 0)
        return;
    const auto rows = readOrEmpty([&] {
        Sql q(db_, u"select 客户姓名,联系电话,联系地址 from 客户资料 where id=:id"_s, {{u"id"_s, id}});
        return q.all();
    });
    if (rows.isEmpty())
        return;
    // id_ is set only once a row was found, so id() never reports a customer whose details were
    // not shown.
    id_ = id;
    // The value indexes follow the column order of the select above: name, phone, address.
    name_->setText(rows.first().value(0).toString());
    phone_->setText(rows.first().value(1).toString());
    address_->setText(rows.first().value(2).toString());
}

void DispenserCustomerRow::clear()
{
    id_ = 0;
    name_->clear();
    phone_->clear();
    address_->clear();
}

// ---- Sale or gift

DispenserSaleForm::DispenserSaleForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"Tyinshuiji_xiaoshou"_s);
    setWindowTitle(u"饮水机销售"_s);
    setModal(true);
    auto* g = new QGridLayout(this);
    product_ = combo(this, u"dispenserBrand"_s);
    price_ = amountEdit(u"unitPrice"_s, this);
    quantity_ = amountEdit(u"quantity"_s, this, true);
    total_ = amountEdit(u"total"_s, this);
    sale_ = new QRadioButton(u"销售"_s, this);
    sale_->setObjectName(u"saleRadio"_s);
    // The sale button starts checked, so a sale is booked as a gift only when the clerk switches
    // to 赠送.
    sale_->setChecked(true);
    gift_ = new QRadioButton(u"赠送"_s, this);
    gift_->setObjectName(u"giftRadio"_s);
    warehouse_ = combo(this, u"warehouse"_s);
    remark_ = edit(this, u"remark"_s);
    int row = 0;
    // Each captioned field spans grid columns 1 and 2, and row advances once per field.
    for (auto [caption, w] : {std::pair<const char*, QWidget*>{"饮水机品牌", product_}, {"单价", price_}, {"购买数量", quantity_},
                              {"总金额", total_}}) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        g->addWidget(w, row++, 1, 1, 2);
    }
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(sale_);
    kinds->addWidget(gift_);
    kinds->addStretch();
    g->addLayout(kinds, row++, 1, 1, 2);
    g->addWidget(new QLabel(u"选择库房"_s, this), row, 0);
    g->addWidget(warehouse_, row++, 1, 1, 2);
    g->addWidget(new QLabel(u"备注"_s, this), row, 0);
    g->addWidget(remark_, row++, 1, 1, 2);
    customer_ = new DispenserCustomerRow(db_, u"饮水机销售"_s, this, g, row);
    row += 3;
    auto* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    g->addLayout(buttonRow(this, ok), row, 0, 1, 3);

    // The product list is read once at construction, so products added later show up only in a new
    // form.
    fill(product_, readOrEmpty([&] { return dispenserProducts(db_); }));
    // activated fires only on the clerk's choice, not on setCurrentIndex, so resetting the product
    // after a save does not refill the warehouses.
    connect(product_, &QComboBox::activated, this, &DispenserSaleForm::productChosen);
    connect(price_, &QLineEdit::textChanged, this, &DispenserSaleForm::updateTotal);
    connect(quantity_, &QLineEdit::textChanged, this, &DispenserSaleForm::updateTotal);
    // Because the two buttons are exclusive, toggled on sale_ fires on every switch between sale
    // and gift, so the total follows the choice both ways.
    connect(sale_, &QRadioButton::toggled, this, &DispenserSaleForm::updateTotal);
    connect(ok, &QPushButton::clicked, this, &DispenserSaleForm::save);
    askBeforeDiscarding(this);
}

// Only warehouses holding the product are offered, and the first one is preselected. An empty list
// gives a warning and leaves the warehouse empty.
void DispenserSaleForm::productChosen()
{
    const QStringList holding = readOrEmpty([&] { return warehousesHolding(db_, product_->currentText()); });
    fill(warehouse_, holding);
    if (holding.isEmpty())
        warn(u"该产品无库存记录"_s);
    else
        warehouse_->setCurrentIndex(0);
    // A known list price overwrites the unit price, and through textChanged this also recomputes
    // the total.
    if (const auto price = readOrEmpty([&] { return listPrice(db_, product_->currentText()); }))
        price_->setText(price->toString());
}

// When dispenserTotal returns empty because the input is unreadable, the previous total is kept.
// For example, quantity 3 and price 25 show the product of 3 × 25, while a gift shows "0".
void DispenserSaleForm::updateTotal()
{
    const QString total = dispenserTotal(quantity_->text(), price_->text(), gift_->isChecked());
    if (!total.isEmpty())
        total_->setText(total);
}

void DispenserSaleForm::save()
{
    // The braces fill DispenserSale in declaration order: customer, product, unit price, quantity,
    // total, warehouse, remark, gift. The total is whatever the field holds, including a figure
    // the clerk typed over. Checking of the input happens inside sellDispensers.
    DispenserSale s{customer_->id(), product_->currentText(), price_->text(), quantity_->text(), total_->text(),
                    warehouse_->currentText(), remark_->text(), gift_->isChecked()};
    if (!reportStatus(sellDispensers(db_, s, op())))
        return;
    inform(u"销售录入完毕！！"_s);
    afterBooking();
    // Only the figures and the remark are cleared. The sale or gift choice and the warehouse list
    // stay for the next entry.
    for (QLineEdit* e : {price_, quantity_, total_, remark_})
        e->clear();
    product_->setCurrentIndex(-1);
    customer_->clear();
    markSaved(this);
}

// ---- Lending

DispenserLendingForm::DispenserLendingForm(QSqlDatabase db, qint64 customerId, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"Tyinshuiji_jieyong"_s);
    setWindowTitle(u"饮水机借用"_s);
    setModal(true);
    auto* g = new QGridLayout(this);
    product_ = combo(this, u"dispenserName"_s);
    quantity_ = amountEdit(u"quantity"_s, this, true);
    deposit_ = amountEdit(u"deposit"_s, this);
    warehouse_ = combo(this, u"warehouse"_s);
    day_ = makeDateEdit(u"lendingDate"_s, this);
    remark_ = edit(this, u"remark"_s);
    int row = 0;
    g->addWidget(new QLabel(u"饮水机名称"_s, this), row, 0);
    g->addWidget(product_, row++, 1, 1, 2);
    g->addWidget(new QLabel(u"租借数量"_s, this), row, 0);
    g->addWidget(quantity_, row++, 1, 1, 2);
    g->addWidget(new QLabel(u"押金收取"_s, this), row, 0);
    g->addWidget(deposit_, row, 1);
    // The hint tells the clerk to enter a deposit of 0 when the dispensers are borrowed rather
    // than rented.
    g->addWidget(new QLabel(u"--》如果是借用，金额请填写0"_s, this), row++, 2);
    g->addWidget(new QLabel(u"库房名称"_s, this), row, 0);
    g->addWidget(warehouse_, row++, 1, 1, 2);
    g->addWidget(new QLabel(u"租借日期"_s, this), row, 0);
    g->addWidget(day_, row++, 1, 1, 2);
    g->addWidget(new QLabel(u"备注"_s, this), row, 0);
    g->addWidget(remark_, row++, 1, 1, 2);
    customer_ = new DispenserCustomerRow(db_, u"饮水机借用"_s, this, g, row);
    row += 3;
    auto* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    g->addLayout(buttonRow(this, ok), row, 0, 1, 3);

    fill(product_, readOrEmpty([&] { return dispenserProducts(db_); }));
    // This is the same warehouse refill as in the sale form, but without the warning or the list
    // price.
    connect(product_, &QComboBox::activated, this, [this] {
        const QStringList holding = readOrEmpty([&] { return warehousesHolding(db_, product_->currentText()); });
        fill(warehouse_, holding);
        if (!holding.isEmpty())
            warehouse_->setCurrentIndex(0);
    });
    connect(ok, &QPushButton::clicked, this, &DispenserLendingForm::save);
    // A customerId of 0, or one with no matching row, leaves the customer row empty.
    customer_->load(customerId);
    askBeforeDiscarding(this);
}

void DispenserLendingForm::save()
{
    // The braces fill DispenserLending in declaration order: customer, product, quantity, deposit,
    // warehouse, remark, day.
    DispenserLending l{customer_->id(), product_->currentText(), quantity_->text(), deposit_->text(), warehouse_->currentText(),
                       remark_->text(), day_->date()};
    if (!reportStatus(lendDispensers(db_, l, op())))
        return;
    // The product, warehouse, date and customer stay filled, so another lending for the same
    // customer needs only new figures.
    for (QLineEdit* e : {quantity_, deposit_, remark_})
        e->clear();
    inform(u"饮水机租借录入完毕！！"_s);
    afterBooking();
    markSaved(this);
}

// ---- Return

DispenserReturnForm::DispenserReturnForm(QSqlDatabase db, qint64 customerId, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"Tyinshuiji_guihuan"_s);
    setWindowTitle(u"饮水机归还"_s);
    setModal(true);
    resizeWithinScreen(this, 900, 560);
    auto* layout = new QVBoxLayout(this);
    auto* searchBox = new QGroupBox(u"查询条件"_s, this);
    auto* s = new QHBoxLayout(searchBox);
    from_ = makeDateEdit(u"fromDate"_s, searchBox);
    // The search starts one year before today.
    from_->setDate(Clock::instance().today().addYears(-1));
    to_ = makeDateEdit(u"toDate"_s, searchBox);
    name_ = edit(searchBox, u"customerName"_s);
    customerId_ = amountEdit(u"customerId"_s, searchBox, true);
    // The customer number passed in is prefilled here, and the constructor later runs the search
    // at once.
    if (customerId > 0)
        customerId_->setText(QString::number(customerId));
    auto* find = makeButton(u"查询已租借出的饮水机"_s, u"findButton"_s, searchBox);
    s->addWidget(new QLabel(u"租借时间"_s, searchBox));
    s->addWidget(from_);
    s->addWidget(new QLabel(u"到"_s, searchBox));
    s->addWidget(to_);
    s->addWidget(new QLabel(u"客户姓名"_s, searchBox));
    s->addWidget(name_);
    s->addWidget(new QLabel(u"客户编号"_s, searchBox));
    s->addWidget(customerId_);
    s->addWidget(find);
    layout->addWidget(searchBox);
    layout->addWidget(new QLabel(u"已租借出的饮水机"_s, this));
    // The grid shows these columns, but rowChosen also reads the record's id field, so the rows
    // from outstandingLendings must carry it.
    grid_ = Grid(this, {{u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s}, {u"联系电话"_s, u"联系电话"_s},
                        {u"联系地址"_s, u"联系地址"_s}, {u"品牌"_s, u"品牌"_s}, {u"数量"_s, u"数量"_s, K::Number},
                        {u"未还数量"_s, u"未还数量"_s, K::Number}, {u"押金"_s, u"押金"_s, K::Money}, {u"日期"_s, u"日期"_s},
                        {u"备注"_s, u"备注"_s}});
    layout->addWidget(grid_.view, 1);
    auto* opBox = new QGroupBox(u"归还操作"_s, this);
    auto* o = new QGridLayout(opBox);
    warehouse_ = combo(opBox, u"warehouse"_s);
    rent_ = amountEdit(u"rent"_s, opBox);
    refund_ = edit(opBox, u"refund"_s, true);
    count_ = amountEdit(u"returnCount"_s, opBox, true);
    outstanding_ = edit(opBox, u"outstanding"_s, true);
    o->addWidget(new QLabel(u"放入库房"_s, opBox), 0, 0);
    o->addWidget(warehouse_, 0, 1);
    o->addWidget(new QLabel(u"收取租金"_s, opBox), 0, 2);
    o->addWidget(rent_, 0, 3);
    o->addWidget(new QLabel(u"返还押金"_s, opBox), 0, 4);
    o->addWidget(refund_, 0, 5);
    o->addWidget(new QLabel(u"本次归还数量"_s, opBox), 1, 0);
    o->addWidget(count_, 1, 1);
    o->addWidget(new QLabel(u"未还数量"_s, opBox), 1, 2);
    o->addWidget(outstanding_, 1, 3);
    auto* back = makeButton(u"归还"_s, u"returnButton"_s, opBox);
    auto* cancel = makeButton(u"取消"_s, u"cancelButton"_s, opBox);
    o->addWidget(back, 1, 4);
    o->addWidget(cancel, 1, 5);
    layout->addWidget(opBox);

    fill(warehouse_, readOrEmpty([&] { return warehouseNames(db_); }));
    warehouse_->setCurrentIndex(warehouse_->count() > 0 ? 0 : -1);  // the default warehouse comes first
    connect(find, &QPushButton::clicked, this, &DispenserReturnForm::search);
    connect(grid_.view, &QTableView::clicked, this, &DispenserReturnForm::rowChosen);
    // Both a click and a keyboard move to another row go through rowChosen.
    connect(grid_.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DispenserReturnForm::rowChosen);
    connect(rent_, &QLineEdit::textChanged, this, &DispenserReturnForm::updateRefund);
    connect(count_, &QLineEdit::textChanged, this, &DispenserReturnForm::updateRefund);
    connect(back, &QPushButton::clicked, this, &DispenserReturnForm::giveBack);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (customerId > 0)
        search();
}

// An empty or non-numeric customer number parses to 0, which outstandingLendings treats as any
// customer. lendingId_ is reset so that, until a row is chosen, giveBack sends id 0 and
// updateRefund does nothing.
void DispenserReturnForm::search()
{
    grid_.setRows(readOrEmpty([&] {
        return outstandingLendings(db_, true, from_->date(), to_->date(), name_->text(), customerId_->text().toLongLong());
    }));
    lendingId_ = 0;
    outstanding_->clear();
    if (grid_.model->rowCount() > 0) {
        // The first row is selected and then loaded explicitly, so the refund fields are filled
        // right after every search.
        grid_.view->setCurrentIndex(grid_.view->model()->index(0, 0));
        rowChosen();
    }
}

// The form prepares a full return by default: the count is set to everything outstanding and the
// rent to 0. With 300 held and 3 outstanding, a count of 3 shows a refund of the whole 300.
void DispenserReturnForm::rowChosen()
{
    const int row = grid_.currentRow();
    if (row < 0)
        return;
    const QSqlRecord r = grid_.model->record(row);
    lendingId_ = r.value(u"id"_s).toLongLong();
    held_ = Money::fromDb(r.value(u"押金"_s));
    outstandingCount_ = r.value(u"未还数量"_s).toLongLong();
    outstanding_->setText(QString::number(outstandingCount_));
    count_->setText(QString::number(outstandingCount_));
    rent_->setText(u"0"_s);
    // The explicit call covers the case where neither the count text nor the rent text changed,
    // because then textChanged never fired.
    updateRefund();
}

// What goes back: the share of the deposit for the dispensers returned, less the rent charged.
void DispenserReturnForm::updateRefund()
{
    if (lendingId_ == 0)
        return;
    // An unreadable count is treated as 0 and an unreadable rent as zero. With a share of 200 and
    // a rent of 50 the refund shows 150. With an empty count and a rent of 50 it shows -50.
    const auto n = books::parseCount(count_->text());
    const Money share = depositShare(held_, outstandingCount_, n ? *n : 0);
    const Money rent = Money::parse(rent_->text()).value_or(Money());
    refund_->setText((n && *n > 0 ? share - rent : -rent).toString());
}

void DispenserReturnForm::giveBack()
{
    const DispenserReturn r{lendingId_, count_->text(), warehouse_->currentText(), rent_->text()};
    // The refusal check uses the outstanding count as shown in the form.
    const QString refusal = returnRefusal(r, outstanding_->text());
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    if (!Prompter::instance().confirm(u"确实要进行归还操作吗？"_s, Session::current().confirmCaption()))
        return;
    if (!reportStatus(returnDispensers(db_, r, op())))
        return;
    // Searching again reloads the grid, so the lending shows its new outstanding count or drops
    // out of the list. It also resets the chosen row.
    search();
    inform(u"饮水机归还完毕"_s);
    afterBooking();
}

// ---- Cleaning

DispenserCleaningForm::DispenserCleaningForm(QSqlDatabase db, qint64 customerId, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"TFyinshuiji_qingxi"_s);
    setWindowTitle(u"饮水机清洗"_s);
    setModal(true);
    auto* layout = new QHBoxLayout(this);
    auto* work = new QGroupBox(u"清洗信息"_s, this);
    auto* w = new QGridLayout(work);
    count_ = amountEdit(u"cleaningCount"_s, work, true);
    fee_ = amountEdit(u"fee"_s, work);
    worker_ = combo(work, u"worker"_s);
    commission_ = amountEdit(u"commission"_s, work);
    day_ = makeDateEdit(u"cleaningDate"_s, work);
    int row = 0;
    for (auto [caption, x] : {std::pair<const char*, QWidget*>{"清洗台数", count_}, {"收取费用", fee_}, {"送水员", worker_},
                              {"提成", commission_}, {"清洗时间", day_}}) {
        w->addWidget(new QLabel(QString::fromUtf8(caption), work), row, 0);
        w->addWidget(x, row++, 1);
    }
    // The stretch below the last field keeps the work fields at the top of their box.
    w->setRowStretch(row, 1);
    layout->addWidget(work);

    auto* who = new QGroupBox(u"客户信息"_s, this);
    auto* c = new QGridLayout(who);
    phone_ = edit(who, u"phone"_s);
    name_ = edit(who, u"customerName"_s);
    code_ = edit(who, u"code"_s);
    company_ = edit(who, u"company"_s);
    type_ = edit(who, u"customerType"_s);
    region_ = edit(who, u"region"_s);
    subRegion_ = edit(who, u"subRegion"_s);
    address_ = edit(who, u"address"_s);
    remark_ = edit(who, u"customerRemark"_s);
    lastOrder_ = edit(who, u"lastOrder"_s, true);
    number_ = new QLabel(who);
    number_->setObjectName(u"customerNumber"_s);
    row = 0;
    for (auto [caption, x] : {std::pair<const char*, QWidget*>{"电话号码", phone_}, {"客户姓名", name_}, {"手工编码", code_},
                              {"客户单位", company_}, {"客户类型", type_}, {"一级区域", region_}, {"二级区域", subRegion_},
                              {"联系地址", address_}, {"客户备注", remark_}, {"最后订水", lastOrder_}}) {
        c->addWidget(new QLabel(QString::fromUtf8(caption), who), row, 0);
        c->addWidget(x, row++, 1);
    }
    c->addWidget(new QLabel(u"客户编号"_s, who), row, 0);
    c->addWidget(number_, row++, 1);
    layout->addWidget(who);

    auto* buttons = new QVBoxLayout;
    auto* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    auto* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    auto* pick = makeButton(u"选择客户"_s, u"pickCustomerButton"_s, this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(pick);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The first entry is the "not specified" choice, but nothing is preselected, so currentText()
    // stays empty until the clerk picks a worker.
    worker_->addItem(u"暂不指定"_s);
    worker_->addItems(readOrEmpty([&] { return workerNames(db_); }));
    worker_->setCurrentIndex(-1);
    connect(ok, &QPushButton::clicked, this, &DispenserCleaningForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pick, &QPushButton::clicked, this, [this] {
        pickCustomer(this, u"饮水机清洗"_s, this, [this](qint64 id) { load(id); });
    });
    // A customerId of 0, or one with no matching row, blanks every customer field.
    load(customerId);
    askBeforeDiscarding(this);
}

// When no row is found, customerId_ becomes 0 and v returns empty for every column, so loading an
// unknown id wipes what the clerk had typed.
void DispenserCleaningForm::load(qint64 customerId)
{
    const auto rows = readOrEmpty([&] {
        Sql q(db_, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, customerId}});
        return q.all();
    });
    customerId_ = rows.isEmpty() ? 0 : customerId;
    const auto v = [&](const char* column) { return rows.isEmpty() ? QString() : rows.first().value(QString::fromUtf8(column)).toString(); };
    phone_->setText(v("联系电话"));
    name_->setText(v("客户姓名"));
    code_->setText(v("手工编码"));
    company_->setText(v("客户单位"));
    type_->setText(v("客户类型"));
    // The form's region comes from 客户地区, its sub-region from 小区域 and its remark from 备用1.
    region_->setText(v("客户地区"));
    subRegion_->setText(v("小区域"));
    address_->setText(v("联系地址"));
    remark_->setText(v("备用1"));
    lastOrder_->setText(dates::normalize(v("最后订水时间")));
    number_->setText(customerId_ ? QString::number(customerId_) : QString());
}

void DispenserCleaningForm::save()
{
    // The braces fill Cleaning in declaration order. The customer fields go in as edited on the
    // form, since they are saved together with the cleaning.
    Cleaning c{customerId_,       phone_->text(),   name_->text(),       code_->text(),           company_->text(),
               type_->text(),     region_->text(),  subRegion_->text(),  address_->text(),        remark_->text(),
               count_->text(),    fee_->text(),     worker_->currentText(), commission_->text(), day_->date()};
    if (!reportStatus(cleanDispensers(db_, c, op())))
        return;
    inform(u"饮水机清洗记录录入完毕！！"_s);
    // Only the work figures and the worker are cleared. The customer and the date stay for the
    // next entry.
    for (QLineEdit* e : {count_, fee_, commission_})
        e->clear();
    worker_->setCurrentIndex(-1);
    afterBooking();
    markSaved(this);
}

// ---- Ledgers

LedgerLayout dispenserLendingLedger()
{
    LedgerLayout s;
    s.objectName = u"TFyinshuiji_zujie_liushuizhang"_s;
    s.title = u"饮水机租借流水帐查询"_s;
    s.tickedDates = true;
    s.nameLabel = u"客户编号"_s;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s}, {u"联系电话"_s, u"联系电话"_s},
                  {u"联系地址"_s, u"联系地址"_s}, {u"品牌"_s, u"品牌"_s}, {u"数量"_s, u"数量"_s, K::Number},
                  {u"押金"_s, u"押金"_s, K::Money}, {u"日期"_s, u"日期"_s}, {u"备注"_s, u"备注"_s}}};
    s.sumFields = {u"数量"_s, u"押金"_s};
    // The box labelled 客户编号 carries a customer number, and it filters only when it is not blank
    // after trimming. For example, " 42 " filters customer 42, while "abc" filters with id 0.
    s.load = [](QSqlDatabase db, int, bool byTime, QDate from, QDate to, QString customer) {
        const QString typed = customer.trimmed();
        return lendingHistory(db, !typed.isEmpty(), typed.toLongLong(), byTime, from, to);
    };
    // The lending is undone as booked: its dispensers go back where they came from, its deposit out of the books.
    s.remove = [](QSqlDatabase db, int, const QSqlRecord& r) { return undoLending(db, r.value(u"行号"_s).toLongLong()); };
    s.removeQuestion = u"确实要删除该租借记录吗？"_s;
    s.removeEmpty = u"没有数据！！"_s;
    return s;
}

LedgerLayout dispenserReturnLedger()
{
    LedgerLayout s;
    s.objectName = u"Tyinshuiji_guihuan_chaxun"_s;
    s.title = u"饮水机归还查询"_s;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s}, {u"联系电话"_s, u"联系电话"_s},
                  {u"品牌"_s, u"品牌"_s}, {u"数量"_s, u"数量"_s, K::Number}, {u"租金"_s, u"租金"_s, K::Money},
                  {u"押金"_s, u"押金"_s, K::Money}, {u"租借日期"_s, u"租借日期"_s}, {u"归还日期"_s, u"归还日期"_s}}};
    s.sumFields = {u"数量"_s, u"租金"_s, u"押金"_s};
    // The returns are always limited to the from–to range, and the date tick box and the name box
    // are ignored.
    s.load = [](QSqlDatabase db, int, bool, QDate from, QDate to, QString) { return returnHistory(db, from, to); };
    s.remove = [](QSqlDatabase db, int, const QSqlRecord& r) { return undoReturn(db, r.value(u"行号"_s).toLongLong()); };
    s.removeQuestion = u"确实要删除该归还记录吗？"_s;
    return s;
}

LedgerLayout dispenserCleaningLedger()
{
    LedgerLayout s;
    s.objectName = u"TFyinshuiji_qingxi_chaxun"_s;
    s.title = u"饮水机清洗查询"_s;
    s.tickedDates = true;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"日期"_s, u"日期"_s}, {u"客户编号"_s, u"客户编号"_s}, {u"客户名称"_s, u"客户名称"_s},
                  {u"清洗台数"_s, u"清洗台数"_s, K::Number}, {u"收取费用"_s, u"收取费用"_s, K::Money},
                  {u"送水员"_s, u"送水员"_s}, {u"提成"_s, u"提成"_s, K::Money}}};
    s.sumFields = {u"清洗台数"_s, u"收取费用"_s, u"提成"_s};
    // The cleaning list ignores the name box and filters only by the dates when they are ticked.
    s.load = [](QSqlDatabase db, int, bool byTime, QDate from, QDate to, QString) { return cleaningHistory(db, byTime, from, to); };
    return s;
}

LedgerLayout dispenserSalesLedger()
{
    LedgerLayout s;
    s.objectName = u"Tyinshuiji_chaxun"_s;
    s.title = u"饮水机销售与赠送查询"_s;
    s.pages = {u"全部"_s, u"销售"_s, u"赠送"_s};
    s.tickedDates = true;
    s.nameLabel = u"客户姓名"_s;
    s.searchCaption = u"查询"_s;
    const QList<Col> cols = {{u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s}, {u"联系电话"_s, u"联系电话"_s},
                             {u"品牌"_s, u"品牌"_s}, {u"数量"_s, u"数量"_s, K::Number}, {u"单价"_s, u"单价"_s, K::Money},
                             {u"金额"_s, u"金额"_s, K::Money}, {u"销售人员"_s, u"销售人员"_s}, {u"销售日期"_s, u"销售日期"_s},
                             {u"备注"_s, u"备注"_s}};
    s.columns = {cols, cols, cols};
    s.sumFields = {u"数量"_s, u"金额"_s};
    // The page index is passed straight on as kind: 0 is all, 1 is sold and 2 is given. The
    // customer id is always 0, so only the name filters.
    s.load = [](QSqlDatabase db, int page, bool byTime, QDate from, QDate to, QString name) {
        return dispenserSales(db, byTime, from, to, name, 0, page);
    };
    s.yearBack = true;
    return s;
}

}  // namespace wd::containers
