/*
 * Builds the prepaid-card, deposit and points-redemption dialogs, plus the ledger layouts that
 * list and undo their records. The top-up form gets its customer from a TicketCustomerBox and its
 * sale from its own fields. It checks them with topUpRefusal, asks for confirmation, writes with
 * topUpCard, then clears itself for the next sale. The deposit form reads one customer row by id
 * and books an amount with depositPrepaid. The redemption form finds a customer by code or through
 * a picker before handing a Redemption to customers::redeemPoints. Each ledger function fills a
 * LedgerLayout whose load and remove callbacks forward to the query and undo functions.
 */
#include "prepaid/cardforms.h"

#include "customers/points.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "prepaid/cards.h"
#include "ui/captions.h"
#include "ui/deskkeys.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::prepaid {

namespace {

using Col = RecordModel::Column;
using K = RecordModel::Kind;
using containers::LedgerLayout;

// Read on every call, so each write records the operator of the current session at the moment of
// saving.
QString op() { return Session::current().operatorName; }
void warn(const QString& text) { Prompter::instance().warn(text); }
void inform(const QString& text) { Prompter::instance().inform(text); }

// The object name is what the tests and layout code find a field by; read-only is used for fields
// that only display a loaded customer.
QLineEdit* edit(const char* name, QWidget* parent, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

// Shared by the product and gift pickers, so both get the same width rule.
QComboBox* combo(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    keepComboWidth(c, 14);
    return c;
}

// The stretch pushes both buttons to the right. Only the cancel button is wired here, to reject;
// the caller connects ok itself. The top-up and redemption forms pass "closeButton" in place of
// the default name.
QHBoxLayout* buttonRow(QDialog* form, QPushButton* ok, const QString& cancelCaption, const char* cancelName = "cancelButton")
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    auto* cancel = makeButton(cancelCaption, QString::fromLatin1(cancelName), form);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    row->addWidget(cancel);
    return row;
}

}  // namespace

// ---- Card top-up

CardTopUpForm::CardTopUpForm(qint64 customerId, QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"TFshuika_xufei"_s);
    setWindowTitle(u"水卡续费"_s);
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // Customer lookup is left to TicketCustomerBox; its customerChanged signal is tied to
    // showCredit further down.
    customer_ = new TicketCustomerBox(db_, u"水卡销售"_s, true, this);
    customer_->matchPhonePart();
    row->addWidget(customer_, 1);
    auto* saleBox = new QGroupBox(u"续费信息"_s, this);
    auto* g = new QGridLayout(saleBox);
    product_ = combo("productName", saleBox);
    price_ = amountEdit(u"unitPrice"_s, saleBox);
    quantity_ = amountEdit(u"quantity"_s, saleBox, true);
    due_ = amountEdit(u"amountDue"_s, saleBox);
    paid_ = amountEdit(u"amountPaid"_s, saleBox);
    // r counts grid rows: five caption/field pairs fill rows 0 to 4. The credit label then spans
    // both columns on row 5, and row 6 takes the stretch so the fields stay at the top.
    int r = 0;
    for (auto [caption, w] : {std::pair<const char*, QWidget*>{"商品名称", product_}, {"单价", price_}, {"购买数量", quantity_},
                              {"应付货款", due_}, {"实付货款", paid_}}) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), saleBox), r, 0);
        g->addWidget(w, r++, 1);
    }
    credit_ = new QLabel(saleBox);
    credit_->setObjectName(u"signedCredit"_s);
    g->addWidget(credit_, r++, 0, 1, 2);
    g->setRowStretch(r, 1);
    row->addWidget(saleBox, 1);
    top->addLayout(row);
    auto* save = makeButton(u"保存"_s, u"saveButton"_s, this);
    top->addLayout(buttonRow(this, save, u"退出"_s, "closeButton"));

    readOrReport([&] { product_->addItems(productNames(db_)); });
    // No product is preselected. showCredit listens to activated, which fires only on a user
    // choice, so this reset and the one after saving do not trigger it.
    product_->setCurrentIndex(-1);
    connect(product_, &QComboBox::activated, this, &CardTopUpForm::showCredit);
    connect(customer_, &TicketCustomerBox::customerChanged, this, &CardTopUpForm::showCredit);
    // Only user edits of price or quantity recompute the amounts; setText and clear do not emit
    // textEdited, so resetting the fields does not start a recompute.
    connect(price_, &QLineEdit::textEdited, this, &CardTopUpForm::amountsChanged);
    connect(quantity_, &QLineEdit::textEdited, this, &CardTopUpForm::amountsChanged);
    connect(save, &QPushButton::clicked, this, &CardTopUpForm::save);
    // Loaded after the connections are made, so a customerChanged emitted while loading reaches
    // showCredit.
    customer_->load(customerId);
    askBeforeDiscarding(this);
    // Enter walks price, then quantity, then paid, then save. The due field is skipped because it
    // is normally filled from price and quantity.
    auto* moves = new EnterMoves(this);
    moves->add(price_, quantity_);
    moves->add(quantity_, paid_);
    moves->add(paid_, save);
}

// Reached only from edits of price or quantity; the due and paid fields are passed to
// showAmountDue along with them.
void CardTopUpForm::amountsChanged() { showAmountDue(quantity_, price_, due_, paid_); }

// The credit note depends on both the customer and the product, so either signal refreshes it.
void CardTopUpForm::showCredit() { credit_->setText(customer_->creditNote(product_->currentText())); }

void CardTopUpForm::save()
{
    TopUpInput in;
    // With no customer selected, the customer fields of in keep their defaults, and topUpRefusal
    // decides whether that is allowed.
    if (const auto& c = customer_->customer()) {
        in.customerId = c->id;
        in.customerName = c->name;
        in.code = c->code;
        in.address = c->address;
    }
    // Amounts go on as raw text; topUpRefusal and topUpCard are left to check and parse them.
    in.product = product_->currentText();
    in.unitPrice = price_->text();
    in.quantity = quantity_->text();
    in.amountDue = due_->text();
    in.amountPaid = paid_->text();
    // Order matters: a non-empty refusal stops the save before the operator is asked anything, and
    // the write only happens after a yes.
    const QString refusal = topUpRefusal(in);
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    if (!Prompter::instance().confirm(u"确实要继续吗？"_s, Session::current().confirmCaption()))
        return;
    // Only a successful status goes on to the message and the reset.
    if (!reportStatus(topUpCard(db_, in, op()).status))
        return;
    inform(u"水卡办理完毕！！"_s);
    Navigator::instance().notifyOrdersChanged();
    // On success the form stays open and is reset for the next sale instead of closing; markSaved
    // comes after the reset.
    customer_->clear();
    for (QLineEdit* e : {price_, quantity_, due_, paid_})
        e->clear();
    product_->setCurrentIndex(-1);
    markSaved(this);
}

// ---- Prepaid deposit

PrepaidDepositForm::PrepaidDepositForm(qint64 customerId, QWidget* parent, QSqlDatabase db)
    : QDialog(parent), db_(db), customerId_(customerId)
{
    setObjectName(u"TFyushou_huokuan"_s);
    setWindowTitle(u"预收货款"_s);
    setModal(true);
    auto* g = new QGridLayout(this);
    // Only the first record is used. With none, every label is empty and customerId_ is zeroed
    // further down, so save refuses.
    QList<QSqlRecord> found;
    readOrReport([&] {
        Sql q(db_, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, customerId}});
        found = q.all();
    });
    // For example, v("客户姓名") gives that column's text from the row, or an empty string when no row
    // was found.
    const auto v = [&](const char* column) { return found.isEmpty() ? QString() : found.first().value(QString::fromUtf8(column)).toString(); };
    int row = 0;
    // Each call places a caption and a value label on the current row, then moves row on. It
    // returns the label so balance_ can be updated after a deposit.
    const auto line = [&](const char* caption, const QString& text, const char* name) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setMaximumWidth(360);
        g->addWidget(l, row++, 1, 1, 2);
        return l;
    };
    line("客户编号：", found.isEmpty() ? QString() : QString::number(customerId), "customerNumber");
    line("客户姓名：", v("客户姓名"), "customerName");
    line("手工编号：", v("手工编码"), "code");
    line("联系电话：", v("联系电话"), "phone");
    line("联系地址：", v("联系地址"), "address");
    balance_ = line("剩余货款：", found.isEmpty() ? QString() : Money::fromDb(found.first().value(u"预付款剩余"_s)).toString(), "balance");
    g->addWidget(new QLabel(u"本次交纳："_s, this), row, 0);
    amount_ = amountEdit(u"amount"_s, this);
    // The amount starts at "0" and is fully selected, so typing replaces it; returnPressed clicks
    // ok.
    amount_->setText(u"0"_s);
    g->addWidget(amount_, row, 1);
    g->addWidget(new QLabel(u"元"_s, this), row++, 2);
    auto* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    g->addLayout(buttonRow(this, ok, u"取消"_s), row, 0, 1, 3);
    // A customer id that matched no row becomes 0, which save treats as no customer chosen.
    if (found.isEmpty())
        customerId_ = 0;
    connect(ok, &QPushButton::clicked, this, &PrepaidDepositForm::save);
    connect(amount_, &QLineEdit::returnPressed, ok, &QPushButton::click);
    amount_->selectAll();
    amount_->setFocus();
    askBeforeDiscarding(this);
}

void PrepaidDepositForm::save()
{
    // Guards both a zero id passed in and one that matched no row in the constructor.
    if (customerId_ <= 0) {
        warn(u"请先选择客户！！"_s);
        return;
    }
    if (!Prompter::instance().confirm(u"确实要充值吗？"_s, Session::current().confirmCaption()))
        return;
    // depositPrepaid returns the status together with the new balance. The balance label is
    // updated before accept closes the dialog.
    const DepositDone done = depositPrepaid(db_, customerId_, amount_->text(), op());
    if (!reportStatus(done.status))
        return;
    balance_->setText(done.balance.toString());
    inform(u"充值完毕"_s);
    Navigator::instance().notifyOrdersChanged();
    markSaved(this);
    accept();
}

// ---- Points redemption

PointsRedemptionForm::PointsRedemptionForm(qint64 customerId, QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"TFjifen_duihuan"_s);
    setWindowTitle(u"积分兑换"_s);
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* box = new QGroupBox(u"基本信息"_s, this);
    auto* g = new QGridLayout(box);
    code_ = edit("code", box);
    auto* find = makeButton(u"查询"_s, u"findButton"_s, box);
    // Shows "无" until load finds a customer; load sets it back to "无" when nothing is found.
    number_ = new QLabel(u"无"_s, box);
    number_->setObjectName(u"customerNumber"_s);
    name_ = edit("customerName", box, true);
    company_ = edit("company", box, true);
    level_ = edit("memberLevel", box, true);
    phone_ = edit("phone", box, true);
    address_ = edit("address", box, true);
    points_ = edit("currentPoints", box, true);
    day_ = makeDateEdit(u"redemptionDate"_s, box);
    gift_ = combo("gift", box);
    spend_ = amountEdit(u"points"_s, box);
    remark_ = edit("remark", box);
    g->addWidget(new QLabel(u"手工编码"_s, box), 0, 0);
    g->addWidget(code_, 0, 1);
    g->addWidget(find, 0, 2);
    g->addWidget(new QLabel(u"客户编号"_s, box), 1, 0);
    g->addWidget(number_, 1, 1);
    int row = 2;
    for (auto [caption, w] : {std::pair<const char*, QWidget*>{"客户姓名", name_}, {"客户单位", company_}, {"会员级别", level_},
                              {"电话号码", phone_}, {"联系地址", address_}, {"当前积分", points_}}) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), box), row, 0);
        g->addWidget(w, row++, 1, 1, 2);
    }
    // The note row spans all three columns, between the customer details and the redemption
    // fields.
    g->addWidget(new QLabel(u"积分是在使用帐户订餐、收款和退款时发生变化"_s, box), row++, 0, 1, 3);
    for (auto [caption, w] : {std::pair<const char*, QWidget*>{"兑换日期", day_}, {"兑换商品", gift_}, {"等价积分", spend_},
                              {"兑换备注", remark_}}) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), box), row, 0);
        g->addWidget(w, row++, 1, 1, 2);
    }
    top->addWidget(box);
    auto* ok = makeButton(u"兑换(&S)"_s, u"redeemButton"_s, this);
    top->addLayout(buttonRow(this, ok, u"退出(&C)"_s, "closeButton"));

    readOrReport([&] { gift_->addItems(productNames(db_)); });
    gift_->setCurrentIndex(-1);
    connect(find, &QPushButton::clicked, this, &PointsRedemptionForm::findByCode);
    connect(code_, &QLineEdit::returnPressed, find, &QPushButton::click);
    connect(ok, &QPushButton::clicked, this, &PointsRedemptionForm::redeem);
    // With no id the form opens blank, waiting for a code search.
    if (customerId > 0)
        load(customerId);
    askBeforeDiscarding(this, {code_});
}

// An empty code opens the picker with no search field. Otherwise the picker searches "编码" for the
// code. The chosen id is loaded, and raise and activateWindow bring this form back to the front.
void PointsRedemptionForm::pick(const QString& code)
{
    NavContext search;
    search.searchText = code;
    search.searchField = code.isEmpty() ? QString() : u"编码"_s;
    pickCustomer(
        this, u"积分兑换"_s, this,
        [this](qint64 id) {
            load(id);
            raise();
            activateWindow();
        },
        search);
}

// The number of matching rows picks the case: no code typed opens the picker; no match clears the
// form but keeps the typed code; more than one match warns and opens the picker filtered by the
// code; exactly one loads it. A failed read stops here.
void PointsRedemptionForm::findByCode()
{
    const QString code = code_->text().trimmed();
    if (code.isEmpty()) {
        pick({});
        return;
    }
    QList<QSqlRecord> found;
    if (!readOrReport([&] {
            Sql q(db_, u"select id from 客户资料 where 手工编码=:手工编码"_s, {{u"手工编码"_s, code}});
            found = q.all();
        }))
        return;
    if (found.isEmpty()) {
        load(0);
        // load(0) empties code_, so the code the operator typed is written back.
        code_->setText(code);
        warn(u"没有找到该客户信息，自动识别为新客户，如果您认为是老客户，请重新选择"_s);
    } else if (found.size() > 1) {
        warn(u"对不起，您设置的搜索条件太简单，找到的客户数量不唯一，无法进行准确的客户定位！！"_s);
        pick(code);
    } else {
        load(found.first().value(0).toLongLong());
    }
}

// An id of 0 or less, or an id with no row, leaves customerId_ at 0, empties every field and shows
// "无" as the number. The member level is shown from the 客户类型 column.
void PointsRedemptionForm::load(qint64 customerId)
{
    QList<QSqlRecord> found;
    if (customerId > 0)
        readOrReport([&] {
            Sql q(db_, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, customerId}});
            found = q.all();
        });
    customerId_ = found.isEmpty() ? 0 : customerId;
    const auto v = [&](const char* column) { return found.isEmpty() ? QString() : found.first().value(QString::fromUtf8(column)).toString(); };
    number_->setText(customerId_ ? QString::number(customerId_) : u"无"_s);
    code_->setText(v("手工编码"));
    name_->setText(v("客户姓名"));
    company_->setText(v("客户单位"));
    level_->setText(v("客户类型"));
    phone_->setText(v("联系电话"));
    address_->setText(v("联系地址"));
    points_->setText(found.isEmpty() ? QString() : Money::fromDb(found.first().value(u"积分"_s)).toString());
}

void PointsRedemptionForm::redeem()
{
    // Built straight from the fields as they are; redeemPoints does the checks, including the one
    // for customerId_ being 0.
    const customers::Redemption r{customerId_, name_->text(), day_->date(), gift_->currentText(), spend_->text(), remark_->text()};
    const Status s = customers::redeemPoints(db_, r);
    // The "录入失败" prefix tells a failed write from a refusal: on a failed write only that prefix is
    // shown, and the dialog is rejected.
    if (!s) {
        // A refusal leaves the form for another try; a failed write ends it.
        warn(s.message.startsWith(u"录入失败"_s) ? u"录入失败"_s : s.message);
        if (s.message.startsWith(u"录入失败"_s))
            reject();
        return;
    }
    inform(u"录入完毕"_s);
    markSaved(this);
    accept();
}

// ---- Ledgers

LedgerLayout topUpLedger()
{
    // Each column lists a header and a field, with an optional kind. The load ignores the int
    // argument and passes false and 0 to topUps. Removal is keyed on the record's 行号. The printout
    // leaves out the 利润 column.
    LedgerLayout s;
    s.objectName = u"Tshuika_xiaoshou_chaxun"_s;
    s.title = u"水卡销售查询"_s;
    s.tickedDates = true;
    s.nameLabel = u"客户名称"_s;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"客户编号"_s, u"客户编号"_s}, {u"客户名称"_s, u"客户名称"_s}, {u"商品名称"_s, u"商品名称"_s},
                  {u"购买数量"_s, u"购买数量"_s, K::Number}, {u"时间"_s, u"时间"_s}, {u"利润"_s, u"利润"_s, K::Money}}};
    s.sumFields = {u"购买数量"_s, u"利润"_s};
    s.load = [](QSqlDatabase db, int, bool byTime, QDate from, QDate to, QString name) {
        return topUps(db, false, 0, byTime, from, to, name);
    };
    s.remove = [](QSqlDatabase db, int, const QSqlRecord& r) { return deleteTopUp(db, r.value(u"行号"_s).toLongLong()); };
    s.removeQuestion = u"确实要删除吗？"_s;
    s.removedMessage = u"删除成功!!"_s;
    s.exportTitles = {u"水卡销售查询"_s};
    s.printTitle = u"水卡销售查询"_s;
    s.printColumns = {{u"客户编号"_s}, {u"客户名称"_s}, {u"商品名称"_s}, {u"购买数量"_s, {}, true}, {u"时间"_s}};
    return s;
}

LedgerLayout cardBalanceList()
{
    // With noDates the load ignores the date flag and both dates, and filters by name only.
    LedgerLayout s;
    s.objectName = u"TFshuika_shengyu_chaxun"_s;
    s.title = u"客户水卡剩余数量查询"_s;
    s.noDates = true;
    s.nameLabel = u"客户名称"_s;
    s.searchCaption = u"查询剩余情况"_s;
    s.columns = {{{u"客户编号"_s, u"客户编号"_s}, {u"客户名称"_s, u"客户名称"_s}, {u"产品名称"_s, u"产品名称"_s},
                  {u"还剩数量"_s, u"还剩数量"_s, K::Number}}};
    s.sumFields = {u"还剩数量"_s};
    s.load = [](QSqlDatabase db, int, bool, QDate, QDate, QString name) { return cardBalances(db, false, 0, name); };
    return s;
}

LedgerLayout prepaidLedger()
{
    // The name filter is switched on only when the name text is non-empty; the text is passed
    // untrimmed.
    LedgerLayout s;
    s.objectName = u"TFyufukuan_liushuizhang"_s;
    s.title = u"预付款流水帐"_s;
    s.tickedDates = true;
    s.nameLabel = u"客户姓名"_s;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s}, {u"操作员"_s, u"操作员"_s},
                  {u"操作时间"_s, u"操作时间"_s}, {u"充值金额"_s, u"充值金额"_s, K::Money}}};
    s.sumFields = {u"充值金额"_s};
    s.load = [](QSqlDatabase db, int, bool byTime, QDate from, QDate to, QString name) {
        return deposits(db, !name.isEmpty(), name, byTime, from, to);
    };
    // A deposit booked by mistake is taken back as booked, while the balance still holds it.
    s.remove = [](QSqlDatabase db, int, const QSqlRecord& r) { return undoDeposit(db, r.value(u"行号"_s).toLongLong()); };
    s.removeQuestion = u"确实要删除这笔预交货款吗？"_s;
    return s;
}

LedgerLayout redemptionLedger()
{
    // Each flag comes from the untrimmed text, each value from the trimmed text. For example, a
    // name of " Li " turns byName on and filters by "Li", and an empty gift leaves byGift off.
    LedgerLayout s;
    s.objectName = u"TFjifen_duihuan_chaxun"_s;
    s.title = u"积分兑换查询"_s;
    s.tickedDates = true;
    s.nameLabel = u"客户姓名"_s;
    s.searchCaption = u"查询"_s;
    s.columns = {{{u"客户编号"_s, u"客户编号"_s}, {u"客户姓名"_s, u"客户姓名"_s}, {u"兑换日期"_s, u"兑换日期"_s},
                  {u"兑换礼品"_s, u"兑换礼品"_s}, {u"兑换积分"_s, u"兑换积分"_s, K::Money}, {u"备注"_s, u"备注"_s}}};
    s.sumFields = {u"兑换积分"_s};
    s.secondNameLabel = u"兑换商品"_s;
    s.loadWithSecond = [](QSqlDatabase db, int, bool byTime, QDate from, QDate to, QString name, QString gift) {
        customers::RedemptionFilter f;
        f.byDate = byTime;
        f.from = from;
        f.to = to;
        f.byName = !name.isEmpty();
        f.name = name.trimmed();
        f.byGift = !gift.isEmpty();
        f.gift = gift.trimmed();
        return customers::redemptions(db, f);
    };
    // Undoing a redemption is keyed on 行号; the success message states that the customer's points
    // were restored.
    s.remove = [](QSqlDatabase db, int, const QSqlRecord& r) { return customers::undoRedemption(db, r.value(u"行号"_s).toLongLong()); };
    s.removeEmpty = u"删除失败"_s;
    s.removedMessage = u"删除完毕，客户积分恢复完毕"_s;
    return s;
}

}  // namespace wd::prepaid
