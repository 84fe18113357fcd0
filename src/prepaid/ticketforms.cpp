/*
 * Builds the water-ticket windows: registration, stock-out, sale, return, balance correction, hand
 * entry of a used numbered ticket, and the query forms. TicketCustomerBox finds a customer by
 * phone, address or code, shows it, and emits customerChanged so a form can refresh what depends
 * on the customer. TicketNumberPanel collects the ticket numbers a sale or return tracks. Each
 * form copies its fields into an input struct and passes it to a books function that checks and
 * writes. On success the form informs the clerk, notifies the Navigator that orders changed, and
 * then clears or closes. The queries are TicketQueryForm instances whose factories add condition
 * widgets and set load; runQuery calls load and fills the grid.
 */
#include "prepaid/ticketforms.h"

#include "books/tickets.h"
#include "data/clock.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "print/printing.h"
#include "print/templates.h"
#include "ui/captions.h"
#include "ui/deskkeys.h"
#include "ui/gridexport.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::prepaid {

namespace {

// The object names let other code reach the widgets with findChild, as newBalanceQuery does for
// its query button.
QLineEdit* edit(const char* name, QWidget* parent, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* combo(const char* name, QWidget* parent, bool editable = false)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    // Each combo made here keeps its width through keepComboWidth with the same argument, 14.
    keepComboWidth(c, 14);
    return c;
}

// The sale's ticket list: opened while no ticket is registered, it says what to do first.
class TicketProductBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // An empty ticket list offers the registration window instead of opening an empty popup.
    void showPopup() override
    {
        if (count() == 0) {
            offerRegistration(window());
            return;
        }
        QComboBox::showPopup();
    }

    // With no ticket registered yet the clerk is offered the registration window at once.
    static void offerRegistration(QWidget* parent)
    {
        // Opening goes through the Navigator, so the registration command's rights gate still
        // applies.
        if (Prompter::instance().confirm(u"请先进行水票登记才可以进行水票销售！！\n现在打开“水票登记入库”吗？"_s))
            Navigator::instance().open(captions::kTicketRegistration, parent);
    }
};

QCheckBox* tick(const QString& caption, const char* name, QWidget* parent)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QLabel* label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// The pattern allows only digits, or nothing at all, so a count cannot be typed negative or with a
// sign.
void digitsOnly(QLineEdit* e) { e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), e)); }
QDateEdit* dateEdit(QWidget* parent)
{
    // The date starts at the Clock's today, which the query forms rely on when they check a day
    // range to mean "today".
    auto* d = new QDateEdit(Clock::instance().today(), parent);
    d->setDisplayFormat(u"yyyy-MM-dd"_s);
    d->setCalendarPopup(true);
    return d;
}

void warn(const QString& text) { Prompter::instance().warn(text); }
void inform(const QString& text) { Prompter::instance().inform(text); }

// After clear and addItems, a non-empty combo selects its first item, which is why several forms
// reset the index to -1 afterwards. keepText puts back the text that was shown before the reload.
void fill(QComboBox* box, const QStringList& items, bool keepText = false)
{
    const QString current = box->currentText();
    box->clear();
    box->addItems(items);
    if (keepText)
        box->setCurrentText(current);
}

QPushButton* closeButton(const QString& caption, const char* name, QDialog* form)
{
    auto* b = makeButton(caption, QString::fromLatin1(name), form);
    // Closing goes through reject, the same path as pressing Escape on the dialog.
    QObject::connect(b, &QPushButton::clicked, form, &QDialog::reject);
    return b;
}

// The caption for confirmation boxes is built from the session's brand word.
QString registrationCaption() { return Session::current().brandWord + u"桶装水配送管理"_s; }

}  // namespace

// ---- Number panel

TicketNumberPanel::TicketNumberPanel(Variant variant, QWidget* parent)
    : QGroupBox(u"水票跟踪"_s, parent), variant_(variant)
{
    // A Sale panel gets "remove selected" with a warning when nothing is selected, plus "clear
    // all". A Return panel gets only a remove that does nothing without a selection.
    setObjectName(u"ticketNumbers"_s);
    auto* g = new QGridLayout(this);
    prefix_ = edit("prefix", this);
    from_ = edit("numberFrom", this);
    to_ = edit("numberTo", this);
    digitsOnly(from_);
    digitsOnly(to_);
    g->addWidget(label(u"前缀"_s, this), 0, 0);
    g->addWidget(prefix_, 0, 1);
    g->addWidget(label(u"从"_s, this), 1, 0);
    g->addWidget(from_, 1, 1);
    g->addWidget(label(u"到"_s, this), 2, 0);
    g->addWidget(to_, 2, 1);
    auto* add = makeButton(u"添加"_s, u"addNumbers"_s, this);
    connect(add, &QPushButton::clicked, this, &TicketNumberPanel::add);
    // Enter in the last number field clicks Add, so a range can be typed without the mouse.
    connect(to_, &QLineEdit::returnPressed, add, &QPushButton::click);
    g->addWidget(add, 3, 1);
    list_ = new QListWidget(this);
    list_->setObjectName(u"numberList"_s);
    g->addWidget(list_, 0, 2, 4, 1);
    auto* buttons = new QVBoxLayout;
    if (variant == Variant::Sale) {
        auto* remove = makeButton(u"删除选中"_s, u"removeNumber"_s, this);
        connect(remove, &QPushButton::clicked, this, [this] {
            if (!list_->currentItem()) {
                warn(u"请选中一张票号！！"_s);
                return;
            }
            // takeItem hands the item back without deleting it, so it is deleted here.
            delete list_->takeItem(list_->currentRow());
        });
        auto* clearAll = makeButton(u"全部清空"_s, u"clearNumbers"_s, this);
        connect(clearAll, &QPushButton::clicked, list_, &QListWidget::clear);
        buttons->addWidget(remove);
        buttons->addWidget(clearAll);
    } else {
        auto* remove = makeButton(u"删除"_s, u"removeNumber"_s, this);
        connect(remove, &QPushButton::clicked, this, [this] {
            if (list_->currentItem())
                delete list_->takeItem(list_->currentRow());
        });
        buttons->addWidget(remove);
    }
    buttons->addStretch();
    g->addLayout(buttons, 0, 3, 4, 1);
}

void TicketNumberPanel::add()
{
    // An invalid range shows its refusal and adds nothing. A valid range arrives already expanded
    // into single numbers.
    const books::TicketRange r = books::ticketNumberRange(prefix_->text(), from_->text(), to_->text(), true);
    if (!r.refusal.isEmpty()) {
        warn(r.refusal);
        return;
    }
    QStringList repeated;
    const QStringList listed = numbers();
    // present is built once, before the loop, so it holds only the numbers listed before this
    // range.
    const QSet<QString> present(listed.begin(), listed.end());
    for (const QString& n : r.numbers) {
        // Only a sale refuses a number already listed; a return panel adds repeats as they come.
        // For example, adding 5–7 to a sale list already holding 6 adds 5 and 7 and reports 6.
        if (variant_ == Variant::Sale && present.contains(n)) {
            repeated << n + u"编号重复，不能录入"_s;
            continue;
        }
        list_->addItem(n);
    }
    // One message for all repeated numbers, not one box each.
    if (!repeated.isEmpty())
        warn(repeated.join(u'\n'));
}

// Returns the numbers in list order. The forms read this when they save.
QStringList TicketNumberPanel::numbers() const
{
    QStringList out;
    for (int i = 0; i < list_->count(); ++i)
        out << list_->item(i)->text();
    return out;
}

void TicketNumberPanel::clear() { list_->clear(); }

// ---- Customer box

TicketCustomerBox::TicketCustomerBox(QSqlDatabase db, const QString& pickerMode, bool full, QWidget* parent)
    : QGroupBox(u"客户信息"_s, parent), db_(db), pickerMode_(pickerMode)
{
    // pickerMode is handed to the customer picker. full adds a wrapped details line under the
    // name. The name field is read-only and is filled only by search or load.
    setObjectName(u"customerBox"_s);
    auto* g = new QGridLayout(this);
    phone_ = edit("phone", this);
    address_ = edit("address", this);
    code_ = edit("code", this);
    name_ = edit("customerName", this);
    name_->setReadOnly(true);
    for (QLineEdit* e : {phone_, address_, code_, name_})
        e->setMinimumWidth(190);
    number_ = label(u"客户编号"_s, this);
    number_->setObjectName(u"customerNumber"_s);
    g->addWidget(label(u"联系电话"_s, this), 0, 0);
    g->addWidget(phone_, 0, 1);
    auto* byPhone = makeButton(u"查询"_s, u"searchPhone"_s, this);
    g->addWidget(byPhone, 0, 2);
    g->addWidget(label(u"地址"_s, this), 1, 0);
    g->addWidget(address_, 1, 1);
    auto* byAddress = makeButton(u"查询"_s, u"searchAddress"_s, this);
    g->addWidget(byAddress, 1, 2);
    g->addWidget(label(u"手工编码"_s, this), 2, 0);
    g->addWidget(code_, 2, 1);
    auto* byCode = makeButton(u"查询"_s, u"searchCode"_s, this);
    g->addWidget(byCode, 2, 2);
    g->addWidget(label(u"客户姓名"_s, this), 3, 0);
    g->addWidget(name_, 3, 1);
    g->addWidget(number_, 3, 2);
    if (full) {
        details_ = label({}, this);
        details_->setObjectName(u"customerDetails"_s);
        details_->setWordWrap(true);
        g->addWidget(details_, 4, 0, 1, 3);
    }
    // The phone button searches with phoneKey_, while the address and code buttons use fixed keys.
    connect(byPhone, &QPushButton::clicked, this, [this] { search(phoneKey_); });
    connect(byAddress, &QPushButton::clicked, this, [this] { search(CustomerKey::Address); });
    connect(byCode, &QPushButton::clicked, this, [this] { search(CustomerKey::Code); });
    connect(phone_, &QLineEdit::returnPressed, byPhone, &QPushButton::click);
    // Enter in the code field clicks the phone button, not the code button.
    connect(code_, &QLineEdit::returnPressed, byPhone, &QPushButton::click);
    connect(address_, &QLineEdit::returnPressed, byAddress, &QPushButton::click);
}

// With no customer shown the note stays empty. A read failure is reported by readOrReport and also
// leaves it empty.
QString TicketCustomerBox::creditNote(const QString& product) const
{
    QString note;
    if (customer_)
        readOrReport([&] { note = signedCreditNote(db_, customer_->id, product); });
    return note;
}

// amountDue returns empty when it cannot compute an amount, and the fields then keep their text.
// Otherwise the amount paid is set to the full amount due, which the clerk may then lower.
void showAmountDue(const QLineEdit* quantity, const QLineEdit* price, QLineEdit* due, QLineEdit* paid)
{
    const QString amount = amountDue(quantity->text(), price->text());
    if (amount.isEmpty())
        return;
    due->setText(amount);
    paid->setText(amount);
}

void TicketCustomerBox::search(CustomerKey key)
{
    // A blank code opens the customer picker instead of searching. The picked id then goes through
    // load like any other id.
    if (key == CustomerKey::Code && code_->text().trimmed().isEmpty()) {
        // An empty code opens the customer list to pick from.
        pickCustomer(this, pickerMode_, this, [this](qint64 id) { load(id); });
        return;
    }
    // Any key other than Address or Code searches the phone field.
    QLineEdit* field = key == CustomerKey::Address ? address_ : key == CustomerKey::Code ? code_ : phone_;
    const QString typed = field->text();
    CustomerFound found;
    // A read failure has already been reported, and it leaves the box as it was.
    if (!readOrReport([&] { found = findCustomer(db_, key, typed); }))
        return;
    if (!found.refusal.isEmpty()) {
        warn(found.refusal);
        // No customer is chosen, so none of a previous one's fields stay on show.
        show(std::nullopt);
        // show cleared every field, including the one searched on, so the typed text is put back
        // for the clerk to correct.
        field->setText(typed);
        return;
    }
    show(found.customer);
}

void TicketCustomerBox::load(qint64 customerId)
{
    std::optional<Customer> c;
    // An id of 0 or below shows an empty box without querying.
    if (customerId > 0)
        readOrReport([&] { c = customerById(db_, customerId); });
    show(c);
}

void TicketCustomerBox::clear() { show(std::nullopt); }

// customer_ holds what is shown, and customer() and creditNote read it. customerChanged is emitted
// on every call, including clearing, so dependent fields refresh.
void TicketCustomerBox::show(const std::optional<Customer>& c)
{
    customer_ = c;
    phone_->setText(c ? c->phone : QString());
    address_->setText(c ? c->address : QString());
    code_->setText(c ? c->code : QString());
    name_->setText(c ? c->name : QString());
    // With no customer, the number label shows its caption instead of an id.
    number_->setText(c ? QString::number(c->id) : u"客户编号"_s);
    if (details_)
        details_->setText(c ? u"客户类型：%1  客户地区：%2  客户单位：%3  身份证号：%4  生日：%5"_s.arg(
                                  c->type, c->region, c->company, c->idCard, c->birthday)
                            : QString());
    emit customerChanged();
}

// ---- Registration

TicketRegistrationForm::TicketRegistrationForm(QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"Tshuipiao_dengji"_s);
    setWindowTitle(u"水票登记"_s);
    setModal(true);
    auto* g = new QGridLayout(this);
    product_ = combo("productName", this);
    price_ = amountEdit(u"unitPrice"_s, this);
    count_ = edit("count", this);
    amount_ = edit("amount", this);
    prefix_ = edit("prefix", this);
    start_ = edit("startNumber", this);
    digitsOnly(count_);
    digitsOnly(start_);
    start_->setMaxLength(11);
    noPrint_ = tick(u"不打印水票，加快登记速度"_s, "noPrint", this);
    int row = 0;
    for (auto [caption, w] : {std::pair<const char*, QWidget*>{"商品名称", product_}, {"单价", price_}, {"登记数量", count_},
                              {"金额", amount_}, {"前缀", prefix_}, {"起始号码", start_}}) {
        g->addWidget(label(QString::fromUtf8(caption), this), row, 0);
        g->addWidget(w, row++, 1);
    }
    g->addWidget(noPrint_, row++, 0, 1, 2);
    g->addWidget(label(u"号码举例：如果您添的起始号码为101，登记数量为10，那么您的水票号码"_s, this), row++, 0, 1, 2);
    g->addWidget(label(u"就是：101，102，103，104，105，106，107，108，109，110"_s, this), row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* ok = makeButton(u"登记"_s, u"registerButton"_s, this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(closeButton(u"退出"_s, "closeButton", this));
    g->addLayout(buttons, row, 0, 1, 2);

    readOrReport([&] { fill(product_, productNames(db_)); });
    // fill selected the first product, so this resets the combo to nothing chosen and the clerk
    // has to pick one.
    product_->setCurrentIndex(-1);
    // activated fires only on the clerk's choice, not on setCurrentIndex, so the reset above does
    // not look up a price.
    connect(product_, &QComboBox::activated, this, &TicketRegistrationForm::productChosen);
    connect(price_, &QLineEdit::textChanged, this, &TicketRegistrationForm::updateAmount);
    connect(count_, &QLineEdit::textChanged, this, &TicketRegistrationForm::updateAmount);
    connect(ok, &QPushButton::clicked, this, &TicketRegistrationForm::registerTickets);
    auto* moves = new EnterMoves(this);
    // The pairs run in typing order: price, count, start number, then the register button.
    moves->add(price_, count_);
    moves->add(count_, start_);
    moves->add(start_, ok);
    askBeforeDiscarding(this);
}

void TicketRegistrationForm::productChosen()
{
    std::optional<Money> price;
    readOrReport([&] { price = ticketPrice(db_, product_->currentText()); });
    // A product with no ticket price is reported, and focus moves to the price for manual entry.
    if (!price) {
        warn(u"请未设置该商品的水票优惠单价，请手动填写单价"_s);
        price_->setFocus();
        return;
    }
    price_->setText(price->toString());
}

void TicketRegistrationForm::updateAmount()
{
    // The amount is recomputed only when both price and count hold text. Otherwise the amount
    // field keeps its last value.
    if (!price_->text().isEmpty() && !count_->text().isEmpty())
        amount_->setText(registrationAmount(price_->text(), count_->text()));
}

void TicketRegistrationForm::registerTickets()
{
    // The print flag is the opposite of the "no printing" box.
    const Registration r{product_->currentText(), price_->text(), count_->text(), amount_->text(),
                         prefix_->text(),         start_->text(), !noPrint_->isChecked()};
    // The prepaid:: qualifier reaches the free function that writes the registration, which this
    // member of the same name would otherwise hide.
    const Registered done = prepaid::registerTickets(db_, r);
    if (!done.status) {
        warn(done.status.message);
        return;
    }
    Navigator::instance().notifyOrdersChanged();
    auto clearFields = [this] {
        for (QLineEdit* e : {price_, count_, amount_, prefix_, start_})
            e->clear();
        markSaved(this);
    };
    // Each successful ending clears the fields and marks the form saved. Printing happens only
    // when printing was asked for and the clerk confirms.
    if (!r.print) {
        inform(u"水票登记完毕"_s);
        clearFields();
        return;
    }
    if (!Prompter::instance().confirm(u"水票登记完毕，是否要打印水票吗？"_s, registrationCaption())) {
        clearFields();
        return;
    }
    // A template that fails to load shows its message and skips printing. An empty number list
    // also prints nothing.
    const print::TemplateFile t = print::loadTemplate(u"水票模板1.html"_s);
    if (!t.ok) {
        warn(t.message);
    } else if (!done.numbers.isEmpty()) {
        print::NoteData data;
        // The unit price is re-read from the typed text. Text that does not parse prints as a
        // default Money value.
        data.values = {{u"商品名称"_s, r.product}, {u"单价"_s, Money::parse(r.unitPrice).value_or(Money()).toString()}};
        for (const QString& n : done.numbers)
            data.rows.append({{u"号码"_s, n}});
        const print::PageSetup page = print::templatePage(t.text);
        // A template without a page height prints at 297.0 mm, together with the template's width
        // and margin.
        print::PrintJob job{u"水票"_s, print::fillTemplate(t.text, data), page.widthMm, page.heightMm.value_or(297.0),
                            page.marginMm, false};
        print::Output::instance().print(job, true, this);
    }
    clearFields();
}

// ---- Stock-out

TicketStockOutForm::TicketStockOutForm(QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"TFshuipiao_chuku"_s);
    setWindowTitle(u"水票出库"_s);
    setModal(true);
    auto* g = new QGridLayout(this);
    product_ = combo("ticketName", this);
    // The count starts at "0". takeTicketsOut checks the product and count and writes the
    // stock-out; the dialog closes only on success.
    count_ = edit("count", this, u"0"_s);
    digitsOnly(count_);
    g->addWidget(label(u"水票名称："_s, this), 0, 0);
    g->addWidget(product_, 0, 1);
    g->addWidget(label(u"出库数量："_s, this), 1, 0);
    g->addWidget(count_, 1, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(closeButton(u"取消"_s, "cancelButton", this));
    g->addLayout(buttons, 2, 0, 1, 2);
    readOrReport([&] { fill(product_, productNames(db_)); });
    connect(ok, &QPushButton::clicked, this, [this] {
        const Status s = takeTicketsOut(db_, product_->currentText(), count_->text());
        if (!s) {
            warn(s.message);
            return;
        }
        inform(u"水票出库登记完毕"_s);
        accept();
    });
    askBeforeDiscarding(this);
}

// ---- Sale

TicketSaleForm::TicketSaleForm(qint64 customerId, QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"Tshuipiao_guanli"_s);
    setWindowTitle(u"水票销售"_s);
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // The customer box is built in full, with its details line, and searches through the 水票销售
    // picker mode.
    customer_ = new TicketCustomerBox(db_, u"水票销售"_s, true, this);
    row->addWidget(customer_, 1);

    auto* saleBox = new QGroupBox(u"销售信息"_s, this);
    auto* g = new QGridLayout(saleBox);
    // The ticket combo is a TicketProductBox, so opening it with no registered ticket offers the
    // registration window.
    product_ = new TicketProductBox(saleBox);
    product_->setObjectName(u"productName"_s);
    keepComboWidth(product_, 14);
    price_ = amountEdit(u"unitPrice"_s, saleBox);
    quantity_ = edit("quantity", saleBox);
    due_ = amountEdit(u"amountDue"_s, saleBox);
    paid_ = amountEdit(u"amountPaid"_s, saleBox);
    remark_ = edit("remark", saleBox);
    digitsOnly(quantity_);
    int r = 0;
    for (auto [caption, w] : {std::pair<const char*, QWidget*>{"商品名称", product_}, {"单价", price_}, {"购买数量", quantity_},
                              {"应付货款", due_}, {"实付货款", paid_}, {"销售备注", remark_}}) {
        g->addWidget(label(QString::fromUtf8(caption), saleBox), r, 0);
        g->addWidget(w, r++, 1, 1, 3);
    }
    giftTickets_ = tick(u"赠送水票"_s, "giftTickets", saleBox);
    giftProduct_ = combo("giftProduct", saleBox);
    giftCount_ = edit("giftCount", saleBox, u"0"_s);
    digitsOnly(giftCount_);
    g->addWidget(giftTickets_, r, 0);
    g->addWidget(giftProduct_, r, 1);
    g->addWidget(giftCount_, r, 2);
    g->addWidget(label(u"张"_s, saleBox), r++, 3);
    giftDispenser_ = tick(u"赠送饮水机"_s, "giftDispenser", saleBox);
    dispenser_ = combo("dispenser", saleBox);
    dispenserCount_ = edit("dispenserCount", saleBox, u"0"_s);
    digitsOnly(dispenserCount_);
    g->addWidget(giftDispenser_, r, 0);
    g->addWidget(dispenser_, r, 1);
    g->addWidget(dispenserCount_, r, 2);
    g->addWidget(label(u"台"_s, saleBox), r++, 3);
    warehouse_ = combo("warehouse", saleBox);
    g->addWidget(label(u"库房名称"_s, saleBox), r, 0);
    g->addWidget(warehouse_, r++, 1);
    credit_ = label({}, saleBox);
    credit_->setObjectName(u"signedCredit"_s);
    g->addWidget(credit_, r++, 0, 1, 4);
    row->addWidget(saleBox, 1);
    top->addLayout(row);

    tracking_ = tick(u"水票跟踪"_s, "tracking", this);
    top->addWidget(tracking_);
    numbers_ = new TicketNumberPanel(TicketNumberPanel::Variant::Sale, this);
    numbers_->setVisible(false);
    numbers_->setMaximumHeight(170);
    top->addWidget(numbers_);
    connect(tracking_, &QCheckBox::toggled, numbers_, &QWidget::setVisible);
    // The checkbox caption carries on in the label added after it, so the two read as one
    // explanation.
    forgive_ = tick(u"如果客户剩余水票数为负数，本次购买水票数量为客户剩余水票数。例如，某客户剩余水票数为-1，购买5张水票后，如果选择此项，该客户剩余"_s,
                    "forgiveNegative", this);
    top->addWidget(forgive_);
    top->addWidget(label(u"水票数为5，否则为4。"_s, this));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(label(u"水票销售前必须进行水票登记操作"_s, this));
    buttons->addStretch();
    auto* save = makeButton(u"保存"_s, u"saveButton"_s, this);
    buttons->addWidget(save);
    buttons->addWidget(closeButton(u"退出"_s, "closeButton", this));
    top->addLayout(buttons);

    readOrReport([&] {
        // The same ticket list fills the sold-ticket and the gift-ticket combos. Dispensers are
        // the products of type 饮水机.
        const QStringList tickets = ticketProductNames(db_);
        fill(product_, tickets);
        fill(giftProduct_, tickets);
        fill(dispenser_, productsOfType(db_, u"饮水机"_s));
        fill(warehouse_, warehouseNames(db_));
    });
    // The only ticket there is needs no choosing.
    product_->setCurrentIndex(product_->count() == 1 ? 0 : -1);
    connect(product_, &QComboBox::activated, this, &TicketSaleForm::productChosen);
    // textEdited fires only on typing, not on setText. Prices set by productChosen therefore
    // recompute through its own quantityChanged call, and filling due and paid cannot feed back.
    connect(quantity_, &QLineEdit::textEdited, this, &TicketSaleForm::quantityChanged);
    connect(customer_, &TicketCustomerBox::customerChanged, this, &TicketSaleForm::showCredit);
    connect(save, &QPushButton::clicked, this, &TicketSaleForm::save);
    // The customer is loaded after the connection, so its customerChanged already refreshes the
    // credit note.
    customer_->load(customerId);
    // A single ticket was selected by setCurrentIndex, which does not emit activated, so its price
    // is fetched here.
    if (product_->currentIndex() == 0)
        productChosen();
    askBeforeDiscarding(this);
    auto* moves = new EnterMoves(this);
    moves->add(price_, quantity_);
    moves->add(quantity_, paid_);
    moves->add(paid_, save);
}

// A product without a ticket price clears the price field. The amount due and the credit note then
// follow the new product.
void TicketSaleForm::productChosen()
{
    std::optional<Money> price;
    readOrReport([&] { price = ticketPrice(db_, product_->currentText()); });
    price_->setText(price ? price->toString() : QString());
    quantityChanged();
    showCredit();
}

void TicketSaleForm::quantityChanged() { showAmountDue(quantity_, price_, due_, paid_); }

void TicketSaleForm::showCredit() { credit_->setText(customer_->creditNote(product_->currentText())); }

void TicketSaleForm::save()
{
    // With no ticket registered, the registration is offered instead of checking a sale that
    // cannot succeed.
    if (product_->count() == 0) {
        TicketProductBox::offerRegistration(this);
        return;
    }
    SaleInput in;
    // With no customer shown the ids stay at their defaults, and checkSale decides what to say
    // about that.
    if (const auto& c = customer_->customer()) {
        in.customerId = c->id;
        in.customerName = c->name;
        in.address = c->address;
    }
    in.product = product_->currentText();
    in.unitPrice = price_->text();
    in.quantity = quantity_->text();
    in.amountDue = due_->text();
    in.amountPaid = paid_->text();
    in.remark = remark_->text();
    in.giftTickets = giftTickets_->isChecked();
    in.giftProduct = giftProduct_->currentText();
    in.giftCount = giftCount_->text();
    in.giftDispenser = giftDispenser_->isChecked();
    in.dispenser = dispenser_->currentText();
    in.dispenserCount = dispenserCount_->text();
    in.warehouse = warehouse_->currentText();
    in.tracking = tracking_->isChecked();
    in.numbers = numbers_->numbers();
    in.forgiveNegative = forgive_->isChecked();
    // checkSale validates the input and builds the confirmation text. Nothing is written until the
    // clerk confirms and sellTickets runs.
    const SaleCheck check = checkSale(db_, in);
    if (!check.status) {
        warn(check.status.message);
        return;
    }
    if (!Prompter::instance().confirm(check.confirmText, Session::current().confirmCaption()))
        return;
    const SaleDone done = sellTickets(db_, in, Session::current().operatorName);
    if (!done.status) {
        warn(done.status.message);
        return;
    }
    // Notices are extra messages from a sale that did succeed. Each is shown as a warning before
    // the closing message.
    for (const QString& n : done.notices)
        warn(n);
    inform(u"水票办理完毕！！"_s);
    Navigator::instance().notifyOrdersChanged();
    accept();
}

// ---- Return

TicketReturnForm::TicketReturnForm(qint64 customerId, QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"Tshuipiao_huishou"_s);
    setWindowTitle(u"退水票"_s);
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // The return form's customer box has no details line and searches through the 回收水票 picker
    // mode.
    customer_ = new TicketCustomerBox(db_, u"回收水票"_s, false, this);
    row->addWidget(customer_, 1);
    auto* box = new QGroupBox(u"退票信息"_s, this);
    auto* g = new QGridLayout(box);
    product_ = combo("productName", box);
    count_ = edit("count", box);
    cash_ = edit("cash", box, u"0"_s);
    // The receiver combo is editable, so a name not on the staff list can be typed. It starts with
    // nothing chosen.
    receiver_ = combo("receiver", box, true);
    digitsOnly(count_);
    int r = 0;
    for (auto [caption, w] : {std::pair<const char*, QWidget*>{"商品名称", product_}, {"回收数量", count_}, {"返还现金", cash_},
                              {"收票人", receiver_}}) {
        g->addWidget(label(QString::fromUtf8(caption), box), r, 0);
        g->addWidget(w, r++, 1);
    }
    g->addWidget(label(u"名词解释：退水票"_s, box), r++, 0, 1, 2);
    g->addWidget(label(u"水票销售出后客户没有使用的水票，退回给水站的水票"_s, box), r++, 0, 1, 2);
    row->addWidget(box, 1);
    top->addLayout(row);
    tracking_ = tick(u"水票跟踪"_s, "tracking", this);
    top->addWidget(tracking_);
    numbers_ = new TicketNumberPanel(TicketNumberPanel::Variant::Return, this);
    numbers_->setVisible(false);
    numbers_->setMaximumHeight(170);
    top->addWidget(numbers_);
    connect(tracking_, &QCheckBox::toggled, numbers_, &QWidget::setVisible);
    auto* buttons = new QHBoxLayout;
    auto* query = makeButton(u"退水票查询"_s, u"returnsQueryButton"_s, this);
    connect(query, &QPushButton::clicked, this, [this] { Navigator::instance().open(captions::kTicketReturnRecords, this); });
    buttons->addWidget(query);
    buttons->addStretch();
    auto* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    buttons->addWidget(ok);
    buttons->addWidget(closeButton(u"退出"_s, "closeButton", this));
    top->addLayout(buttons);
    readOrReport([&] {
        fill(product_, ticketProductNames(db_));
        fill(receiver_, staffNames(db_));
    });
    product_->setCurrentIndex(-1);
    receiver_->setCurrentIndex(-1);
    connect(ok, &QPushButton::clicked, this, &TicketReturnForm::save);
    customer_->load(customerId);
    askBeforeDiscarding(this, {customer_});
}

// The form stays open for the next return. Only the customer, count and numbers are cleared; the
// product, cash and receiver stay as typed.
void TicketReturnForm::save()
{
    ReturnInput in;
    if (const auto& c = customer_->customer()) {
        in.customerId = c->id;
        in.customerName = c->name;
        in.phone = c->phone;
        in.address = c->address;
    }
    in.product = product_->currentText();
    in.count = count_->text();
    in.cash = cash_->text();
    in.receiver = receiver_->currentText();
    in.tracking = tracking_->isChecked();
    in.numbers = numbers_->numbers();
    const Status s = returnTickets(db_, in, Session::current().operatorName);
    if (!s) {
        warn(s.message);
        return;
    }
    inform(u"水票回收完毕！！"_s);
    customer_->clear();
    count_->clear();
    numbers_->clear();
    markSaved(this);
    Navigator::instance().notifyOrdersChanged();
}

// ---- Balance correction

TicketBalanceCorrectionForm::TicketBalanceCorrectionForm(qint64 balanceId, qint64 customerId, QWidget* parent, QSqlDatabase db)
    : QDialog(parent), db_(db), customerId_(customerId)
{
    // There are two ways to open this form. With balanceId above 0 it loads that 客户水票总表 row and
    // locks its customer and product. Otherwise it starts from customerId and looks up the balance
    // when a product is chosen.
    setObjectName(u"Tshuipiao_shengyu_genggai"_s);
    setWindowTitle(u"水票剩余数量更改"_s);
    setModal(true);
    auto* g = new QGridLayout(this);
    customerName_ = edit("customerName", this);
    customerName_->setReadOnly(true);
    product_ = combo("productName", this);
    before_ = edit("countBefore", this, u"0"_s);
    before_->setReadOnly(true);
    after_ = edit("countAfter", this, u"0"_s);
    // Unlike the other counts, the corrected count may be typed with a leading minus sign, so a
    // negative balance can be set.
    after_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"-?[0-9]*"_s), after_));
    reason_ = new QPlainTextEdit(this);
    reason_->setObjectName(u"reason"_s);
    reason_->setTabChangesFocus(true);
    int r = 0;
    for (auto [caption, w] : {std::pair<const char*, QWidget*>{"客户名称", customerName_}, {"产品名称", product_},
                              {"还剩数量", before_}, {"修改后数量", after_}, {"修改原因", reason_}}) {
        g->addWidget(label(QString::fromUtf8(caption), this), r, 0);
        g->addWidget(w, r++, 1);
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(closeButton(u"取消"_s, "cancelButton", this));
    g->addLayout(buttons, r, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &TicketBalanceCorrectionForm::save);

    readOrReport([&] {
        if (balanceId > 0) {
            const RowSet rows = Sql(db_, u"select * from 客户水票总表 where id=:id"_s, {{u"id"_s, balanceId}}).rowSet();
            // A missing balance row leaves the name and product empty and the count at 0.
            if (!rows.isEmpty()) {
                customerId_ = rows.value(0, u"客户编号"_s).toLongLong();
                customerName_->setText(rows.value(0, u"客户名称"_s).toString());
                product_->addItem(rows.value(0, u"产品名称"_s).toString());
                product_->setEnabled(false);
                shown_ = rows.value(0, u"还剩数量"_s).toLongLong();
            }
        } else {
            if (const auto c = customerById(db_, customerId))
                customerName_->setText(c->name);
            fill(product_, productNames(db_));
            product_->setCurrentIndex(-1);
            // activated is connected only in the product-choosing mode. In the other mode the
            // combo holds one disabled item.
            connect(product_, &QComboBox::activated, this, &TicketBalanceCorrectionForm::productChosen);
        }
    });
    // Both fields start at the stored count, so the correction starts out unchanged.
    before_->setText(QString::number(shown_));
    after_->setText(QString::number(shown_));
    askBeforeDiscarding(this);
}

void TicketBalanceCorrectionForm::productChosen()
{
    std::optional<qint64> found;
    readOrReport([&] { found = balanceOf(db_, customerId_, product_->currentText()); });
    // A product with no balance row for the customer counts as 0.
    shown_ = found.value_or(0);
    before_->setText(QString::number(shown_));
    after_->setText(QString::number(shown_));
}

void TicketBalanceCorrectionForm::save()
{
    // shown_ is passed as the count before the change, not the text of the read-only field.
    const Status s = correctBalance(db_, {customerId_, customerName_->text(), product_->currentText(), shown_, after_->text(),
                                          reason_->toPlainText()});
    if (!s) {
        warn(s.message);
        return;
    }
    inform(u"登记完毕！！"_s);
    accept();
}

// ---- Numbered ticket entered by hand

TicketUseEntryForm::TicketUseEntryForm(QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"TFshuipiao_genzong_luru"_s);
    setWindowTitle(u"水票消费跟踪录入"_s);
    setMinimumWidth(420);
    setModal(true);
    auto* g = new QGridLayout(this);
    number_ = edit("ticketNumber", this);
    buyer_ = label({}, this);
    buyer_->setObjectName(u"buyerInfo"_s);
    buyer_->setWordWrap(true);
    consumer_ = edit("consumer", this);
    address_ = edit("consumerAddress", this);
    receiver_ = combo("receiver", this, true);
    date_ = dateEdit(this);
    date_->setObjectName(u"date"_s);
    g->addWidget(label(u"水票号码"_s, this), 0, 0);
    g->addWidget(number_, 0, 1);
    auto* original = new QGroupBox(u"原购买人信息"_s, this);
    (new QVBoxLayout(original))->addWidget(buyer_);
    g->addWidget(original, 1, 0, 1, 2);
    auto* used = new QGroupBox(u"消费人信息"_s, this);
    auto* ug = new QGridLayout(used);
    ug->addWidget(label(u"消费人"_s, used), 0, 0);
    ug->addWidget(consumer_, 0, 1);
    ug->addWidget(label(u"消费地址"_s, used), 1, 0);
    ug->addWidget(address_, 1, 1);
    g->addWidget(used, 2, 0, 1, 2);
    g->addWidget(label(u"收票人"_s, this), 3, 0);
    g->addWidget(receiver_, 3, 1);
    g->addWidget(label(u"收票日期"_s, this), 4, 0);
    g->addWidget(date_, 4, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(closeButton(u"退出"_s, "closeButton", this));
    g->addLayout(buttons, 5, 0, 1, 2);
    readOrReport([&] { fill(receiver_, staffNames(db_)); });
    receiver_->setCurrentIndex(-1);
    // Enter in the number field looks up the ticket's buyer. Saving does not require that lookup.
    connect(number_, &QLineEdit::returnPressed, this, &TicketUseEntryForm::lookUp);
    connect(ok, &QPushButton::clicked, this, &TicketUseEntryForm::save);
    askBeforeDiscarding(this);
}

void TicketUseEntryForm::lookUp()
{
    std::optional<OpenTicket> t;
    if (!readOrReport([&] { t = openTicket(db_, number_->text()); }))
        return;
    // An untracked number clears the buyer details shown from any earlier lookup.
    if (!t) {
        buyer_->clear();
        warn(QString::fromUtf8(kTicketNotTracked));
        return;
    }
    // The buyer id is filled by a separate arg call because it is a number, not a string.
    buyer_->setText(u"%1  %2  %3  客户编号：%4"_s.arg(t->buyer, t->address, t->product).arg(t->buyerId));
    consumer_->setText(t->buyer);
    address_->setText(t->address);
    consumer_->setFocus();
}

void TicketUseEntryForm::save()
{
    const Status s = enterUsedTicket(db_, {number_->text(), consumer_->text(), address_->text(), receiver_->currentText(),
                                           date_->date()});
    if (!s) {
        warn(s.message);
        return;
    }
    inform(u"录入完毕！！"_s);
    // After saving, the number, consumer, address and receiver are cleared, while the date is kept
    // for the next ticket. Focus returns to the number field.
    for (QLineEdit* e : {number_, consumer_, address_})
        e->clear();
    buyer_->clear();
    receiver_->setCurrentIndex(-1);
    markSaved(this);
    number_->setFocus();
}

// ---- Queries

TicketQueryForm::TicketQueryForm(const QString& objectName, const QString& title, QList<RecordModel::Column> columns,
                                 QWidget* parent, QSqlDatabase db)
    : QDialog(parent), db_(db)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* box = new QGroupBox(u"查询条件"_s, this);
    // The factories add their condition widgets to this grid, which lives inside the form's only
    // group box; they reach that box with findChild.
    conditions_ = new QGridLayout(box);
    top->addWidget(box);
    grid_ = Grid(this, std::move(columns));
    top->addWidget(grid_.view, 1);
    // The row starts as total (0), stretch (1), query (2). The factories insert at 2 and then 3,
    // so their buttons sit after the stretch and before the query button.
    buttons_ = new QHBoxLayout;
    total_ = label({}, this);
    total_->setObjectName(u"total"_s);
    buttons_->addWidget(total_);
    buttons_->addStretch();
    auto* query = makeButton(u"查询"_s, u"queryButton"_s, this);
    connect(query, &QPushButton::clicked, this, &TicketQueryForm::runQuery);
    buttons_->addWidget(query);
    top->addLayout(buttons_);
    resize(900, 560);
}

void TicketQueryForm::runQuery()
{
    // A form with no load set ignores the query button. A refusal written by load is shown, and
    // the grid keeps its previous rows.
    if (!load)
        return;
    QString refusal;
    RowSet rows;
    if (!readOrReport([&] { rows = load(&refusal); }))
        return;
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    total_->setText(u"共%1条记录"_s.arg(rows.count()));
    grid_.setRows(std::move(rows));
}

// An unchecked range adds no date condition. Checked, it passes both dates as picked, without
// reordering them.
std::optional<QPair<QDate, QDate>> TicketQueryForm::DayRange::value() const
{
    if (!on->isChecked())
        return std::nullopt;
    return QPair<QDate, QDate>(from->date(), to->date());
}

// The object names derive from name. For example, "byTime" gives "byTime", "byTimeFrom" and
// "byTimeTo".
TicketQueryForm::DayRange TicketQueryForm::addDayRange(const QString& caption, const QString& name, int row)
{
    auto* parent = conditions_->parentWidget();
    DayRange d{new QCheckBox(caption, parent), dateEdit(parent), dateEdit(parent)};
    d.on->setObjectName(name);
    d.from->setObjectName(name + u"From"_s);
    d.to->setObjectName(name + u"To"_s);
    conditions_->addWidget(d.on, row, 0);
    conditions_->addWidget(d.from, row, 1);
    conditions_->addWidget(label(u"到"_s, parent), row, 2);
    conditions_->addWidget(d.to, row, 3);
    return d;
}

// chosen must outlive the form, which is why the factories keep it in a heap state deleted with
// the form. shown gets the name and phone, or just the id when no customer is found.
QPushButton* TicketQueryForm::addPicker(const QString& mode, QLineEdit* shown, qint64* chosen)
{
    auto* b = makeButton(u"..."_s, u"pickCustomer"_s, conditions_->parentWidget());
    connect(b, &QPushButton::clicked, this, [this, mode, shown, chosen] {
        pickCustomer(this, mode, this, [this, shown, chosen](qint64 id) {
            *chosen = id;
            std::optional<Customer> c;
            readOrReport([&] { c = customerById(db_, id); });
            shown->setText(c ? c->name + u" "_s + c->phone : QString::number(id));
        });
    });
    return b;
}

namespace {

using K = RecordModel::Kind;

// A query form whose conditions live as long as the form.
struct SalesState {
    // 0 means no customer has been picked. The load callbacks refuse to query by customer while it
    // is 0.
    qint64 customer = 0;
};

}  // namespace

TicketQueryForm* newSalesQuery(QWidget* parent, bool today, QSqlDatabase db)
{
    auto* f = new TicketQueryForm(u"Tshuipiao_xiaoshou_chaxun"_s, u"水票销售查询"_s,
                                  {{u"客户编号"_s, u"客户编号"_s, K::Number}, {u"客户名称"_s, u"客户名称"_s},
                                   {u"商品名称"_s, u"商品名称"_s}, {u"购买数量"_s, u"购买数量"_s, K::Number},
                                   {u"单价"_s, u"单价"_s, K::Money}, {u"应付货款"_s, u"应付货款"_s, K::Money},
                                   {u"实付货款"_s, u"实付货款"_s, K::Money}, {u"赠送水票名称"_s, u"赠送水票名称"_s},
                                   {u"赠送水票数量"_s, u"赠送水票数量"_s, K::Number}, {u"赠送饮水机名称"_s, u"赠送饮水机名称"_s},
                                   {u"赠送饮水机数量"_s, u"赠送饮水机数量"_s, K::Number}, {u"时间"_s, u"时间"_s},
                                   {u"利润"_s, u"利润"_s, K::Money}, {u"备注"_s, u"备注"_s}, {u"联系地址"_s, u"联系地址"_s},
                                   {u"时间编号"_s, u"时间编号"_s}},
                                  parent, db);
    auto* state = new SalesState;
    // The state is deleted when the form is destroyed, so the picker's pointer into it stays valid
    // while the form lives.
    QObject::connect(f, &QObject::destroyed, [state] { delete state; });
    QWidget* box = f->findChild<QGroupBox*>();
    auto* byCustomer = tick(u"根据客户"_s, "byCustomer", box);
    auto* phone = edit("customerShown", box);
    phone->setReadOnly(true);
    // Layout: customer row, time row, free tickets and product row.
    auto* g = static_cast<QGridLayout*>(box->layout());
    g->addWidget(byCustomer, 0, 0);
    g->addWidget(phone, 0, 1, 1, 2);
    QPushButton* pick = f->addPicker(u"水票销售查询"_s, phone, &state->customer);
    g->addWidget(pick, 0, 3);
    // The shown customer and its picker stay hidden until "根据客户" is ticked.
    phone->setVisible(false);
    pick->setVisible(false);
    QObject::connect(byCustomer, &QCheckBox::toggled, phone, &QWidget::setVisible);
    QObject::connect(byCustomer, &QCheckBox::toggled, pick, &QWidget::setVisible);
    const auto days = f->addDayRange(u"时间条件从"_s, u"byTime"_s, 1);
    auto* free = tick(u"免费票"_s, "freeOnly", box);
    auto* byProduct = tick(u"根据商品"_s, "byProduct", box);
    auto* product = combo("productName", box);
    g->addWidget(free, 2, 0);
    g->addWidget(byProduct, 2, 1);
    g->addWidget(product, 2, 2, 1, 2);
    readOrReport([&] { fill(product, productsOfType(db, u"桶装水"_s)); });
    // load captures the widget pointers and the state by value and reads them at each query, so
    // conditions changed after opening take effect.
    f->load = [=](QString* refusal) {
        SaleFilter filter;
        if (byCustomer->isChecked()) {
            if (state->customer <= 0) {
                *refusal = u"请先选择一个客户"_s;
                return RowSet();
            }
            filter.customerId = state->customer;
        }
        filter.days = days.value();
        filter.freeOnly = free->isChecked();
        if (byProduct->isChecked())
            filter.product = product->currentText();
        return saleRows(db, filter);
    };
    auto* remove = makeButton(u"删除"_s, u"deleteButton"_s, f);
    auto* exportButton = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, f);
    f->buttons_->insertWidget(2, remove);
    f->buttons_->insertWidget(3, exportButton);
    QObject::connect(remove, &QPushButton::clicked, f, [f, db] {
        const int row = f->grid().currentRow();
        if (row < 0)
            return;
        // Rows without a 时间编号 have no event to undo, so they are refused before confirmation.
        if (f->grid().model->value(row, u"时间编号"_s).toString().trimmed().isEmpty()) {
            warn(u"该数据为老数据，无法删除！！"_s);
            return;
        }
        if (!Prompter::instance().confirm(u"确实要删除吗？"_s, Session::current().brandWord + u"桶装水配送管理"_s))
            return;
        // After a deletion the orders are marked changed and the query runs again, so the grid
        // drops the deleted row.
        const Status s = deleteSale(db, f->grid().model->value(row, u"id"_s).toLongLong());
        if (!s) {
            warn(s.message);
            return;
        }
        inform(u"删除成功!!"_s);
        Navigator::instance().notifyOrdersChanged();
        f->runQuery();
    });
    QObject::connect(exportButton, &QPushButton::clicked, f, [f] {
        ExportOptions options;
        options.title = u"客户资料"_s;
        options.dropLast = 1;
        options.textColumns = {1};
        exportGrid(f, f->grid().model, options);
    });
    // The date fields default to today, so ticking the range and querying lists today's rows.
    if (today) {
        days.on->setChecked(true);
        f->runQuery();
    }
    return f;
}

TicketQueryForm* newReturnsQuery(QWidget* parent, bool today, QSqlDatabase db)
{
    auto* f = new TicketQueryForm(u"Tshuipiao_huishou_chaxun"_s, u"水票回收查询"_s,
                                  {{u"客户编号"_s, u"客户编号"_s, K::Number}, {u"客户姓名"_s, u"客户姓名"_s},
                                   {u"客户电话"_s, u"客户电话"_s}, {u"商品名称"_s, u"商品名称"_s},
                                   {u"回收数量"_s, u"回收数量"_s, K::Number}, {u"返还现金"_s, u"返还现金"_s, K::Money},
                                   {u"收票人"_s, u"收票人"_s}, {u"日期"_s, u"日期"_s}, {u"时间"_s, u"时间"_s}},
                                  parent, db);
    const auto days = f->addDayRange(u"日期从"_s, u"byDate"_s, 0);
    QWidget* box = f->findChild<QGroupBox*>();
    auto* byReceiver = tick(u"收票人"_s, "byReceiver", box);
    auto* receiver = combo("receiver", box, true);
    f->conditions_->addWidget(byReceiver, 1, 0);
    f->conditions_->addWidget(receiver, 1, 1);
    readOrReport([&] { fill(receiver, staffNames(db)); });
    f->load = [=](QString*) {
        // Without the receiver box ticked an empty receiver is passed.
        return returnRows(db, {days.value(), byReceiver->isChecked() ? receiver->currentText() : QString()});
    };
    if (today) {
        days.on->setChecked(true);
        f->runQuery();
    }
    return f;
}

TicketQueryForm* newBalanceQuery(QWidget* parent, qint64 customerId, QSqlDatabase db)
{
    auto* f = new TicketQueryForm(u"Tshuipiao_shengyu_chaxun"_s, u"水票剩余查询"_s,
                                  {{u"客户编号"_s, u"客户编号"_s, K::Number}, {u"客户名称"_s, u"客户名称"_s},
                                   {u"产品名称"_s, u"产品名称"_s}, {u"还剩数量"_s, u"还剩数量"_s, K::Number}},
                                  parent, db);
    // The balance query reuses SalesState, preset to the customer it was opened for.
    auto* state = new SalesState{customerId};
    QObject::connect(f, &QObject::destroyed, [state] { delete state; });
    QWidget* box = f->findChild<QGroupBox*>();
    auto* byCustomer = tick(u"根据客户"_s, "byCustomer", box);
    auto* shown = edit("customerShown", box);
    shown->setReadOnly(true);
    f->conditions_->addWidget(byCustomer, 0, 0);
    f->conditions_->addWidget(shown, 0, 1);
    f->conditions_->addWidget(f->addPicker(u"水票剩余查询"_s, shown, &state->customer), 0, 2);
    auto* byProduct = tick(u"根据商品"_s, "byProduct", box);
    auto* product = combo("productName", box);
    f->conditions_->addWidget(byProduct, 1, 0);
    f->conditions_->addWidget(product, 1, 1);
    readOrReport([&] { fill(product, productsOfType(db, u"桶装水"_s)); });
    // A preset customer ticks the customer condition, shows the customer and queries at once.
    if (customerId > 0) {
        byCustomer->setChecked(true);
        if (const auto c = customerById(db, customerId))
            shown->setText(c->name + u" "_s + c->phone);
    }
    f->load = [=](QString* refusal) {
        std::optional<qint64> who;
        if (byCustomer->isChecked()) {
            if (state->customer <= 0) {
                *refusal = u"请先选择一个客户"_s;
                return RowSet();
            }
            who = state->customer;
        }
        return balanceRows(db, who, byProduct->isChecked() ? product->currentText() : QString());
    };
    // The base query button is found by its object name and renamed here.
    if (auto* query = f->findChild<QPushButton*>(u"queryButton"_s))
        query->setText(u"查询销售情况"_s);
    auto* removeZero = makeButton(u"删除0数据"_s, u"deleteZeroButton"_s, f);
    auto* change = makeButton(u"更改剩余数量"_s, u"changeButton"_s, f);
    // The change button needs right (3, 32), the same right that gates the correction command.
    change->setEnabled(Session::current().hasRight(3, 32));
    f->buttons_->insertWidget(2, removeZero);
    f->buttons_->insertWidget(3, change);
    QObject::connect(removeZero, &QPushButton::clicked, f, [f, db] {
        const int row = f->grid().currentRow();
        if (row < 0)
            return;
        // The query reruns even when the deletion fails, after its message is shown.
        const Status s = deleteEmptyBalance(db, f->grid().model->value(row, u"id"_s).toLongLong());
        if (!s)
            warn(s.message);
        f->runQuery();
    });
    QObject::connect(change, &QPushButton::clicked, f, [f, db] {
        const int row = f->grid().currentRow();
        if (row < 0) {
            warn(u"请选择一个客户资料"_s);
            return;
        }
        // The correction form is opened for the selected balance row with customer 0, so it loads
        // customer and product from that row. The query reruns after it closes, whether or not
        // anything was saved.
        TicketBalanceCorrectionForm form(f->grid().model->value(row, u"id"_s).toLongLong(), 0, f, db);
        form.exec();
        f->runQuery();
    });
    if (customerId > 0)
        f->runQuery();
    return f;
}

TicketQueryForm* newStockQuery(QWidget* parent, QSqlDatabase db)
{
    auto* f = new TicketQueryForm(u"Tshuipiao_chaxun"_s, u"剩余水票查询"_s,
                                  {{u"商品名称"_s, u"商品名称"_s}, {u"数量"_s, u"数量"_s, K::Number}}, parent, db);
    auto* box = f->findChild<QGroupBox*>();
    // This form has no conditions. Its box holds only the note, and the form queries as soon as it
    // is built.
    box->setTitle(QString());
    auto* note = label(u"送水收的水票不能直接销售，所以不计入库存剩余水票数量，一般情况下，印刷后入库登记的水票才可以直接销售。"_s, box);
    note->setWordWrap(true);
    f->conditions_->addWidget(note, 0, 0);
    f->load = [db](QString*) { return stockRows(db); };
    auto* explain = makeButton(u"说明"_s, u"explainButton"_s, f);
    f->buttons_->insertWidget(2, explain);
    QObject::connect(explain, &QPushButton::clicked, f, [] {
        inform(u"水票库存减少的事件为：1、新增客户资料窗口直接水票销售 2、水票销售  3、水票销售并赠送水票  4、水票出库"_s);
        inform(u"水票库存增加的事件为：1、水票登记 2、客户退水票  3、水票销售记录删除  4、赠送水票删除"_s);
    });
    f->resize(560, 420);
    f->runQuery();
    return f;
}

QDialog* newStockMovesQuery(QWidget* parent, QSqlDatabase db)
{
    auto* f = new QDialog(parent);
    f->setObjectName(u"TFshuipiao_crk_chaxun"_s);
    f->setWindowTitle(u"水票出入库查询"_s);
    f->setModal(true);
    auto* top = new QVBoxLayout(f);
    auto* pages = new QTabWidget(f);
    top->addWidget(pages);
    // Each tab gets its own grid and query button. The Grid is created with new and deleted when
    // the dialog is destroyed.
    auto page = [&](const QString& title, const char* name, QList<RecordModel::Column> columns, RowSet (*rows)(QSqlDatabase)) {
        auto* w = new QWidget(pages);
        auto* v = new QVBoxLayout(w);
        auto* g = new Grid(w, std::move(columns), QString::fromLatin1(name));
        QObject::connect(f, &QObject::destroyed, [g] { delete g; });
        v->addWidget(g->view);
        auto* query = makeButton(u"查询"_s, QString::fromLatin1(name) + u"Query"_s, w);
        v->addWidget(query, 0, Qt::AlignRight);
        // A tab is filled only when its query button is pressed, and read errors are reported
        // through readOrReport.
        QObject::connect(query, &QPushButton::clicked, w, [g, db, rows] { readOrReport([&] { g->setRows(rows(db)); }); });
        pages->addTab(w, title);
    };
    page(u"水票登记查询"_s, "registrations",
         {{u"商品名称"_s, u"商品名称"_s}, {u"单价"_s, u"单价"_s, K::Money}, {u"登记数量"_s, u"登记数量"_s, K::Number},
          {u"金额"_s, u"金额"_s, K::Money}, {u"起始号码"_s, u"起始号码"_s}, {u"登记时间"_s, u"登记时间"_s}},
         registrationRows);
    page(u"水票出库查询"_s, "stockOuts",
         {{u"水票名称"_s, u"水票名称"_s}, {u"出库数量"_s, u"出库数量"_s, K::Number}, {u"出库时间"_s, u"出库时间"_s}},
         stockOutRows);
    f->resize(760, 480);
    return f;
}

TicketQueryForm* newTrackingQuery(QWidget* parent, QSqlDatabase db)
{
    auto* f = new TicketQueryForm(u"TFshuipiao_genzong"_s, u"水票跟踪查询"_s,
                                  {{u"水票号码"_s, u"水票号码"_s}, {u"产品名称"_s, u"产品名称"_s}, {u"购买人"_s, u"购买人"_s},
                                   {u"购买人编号"_s, u"购买人编号"_s, K::Number}, {u"购买人地址"_s, u"购买人地址"_s},
                                   {u"购买时间"_s, u"购买时间"_s}, {u"销售人"_s, u"销售人"_s}, {u"消费时间"_s, u"消费时间"_s},
                                   {u"消费人"_s, u"消费人"_s}, {u"消费地址"_s, u"消费地址"_s}, {u"收票人"_s, u"收票人"_s},
                                   {u"单据编号"_s, u"单据编号"_s}},
                                  parent, db);
    QWidget* box = f->findChild<QGroupBox*>();
    auto* byBuyer = tick(u"购买人"_s, "byBuyer", box);
    auto* buyer = edit("buyer", box);
    auto* byOrder = tick(u"订水单据编号"_s, "byOrder", box);
    auto* order = edit("orderNumber", box);
    f->conditions_->addWidget(byBuyer, 0, 0);
    f->conditions_->addWidget(buyer, 0, 1);
    f->conditions_->addWidget(byOrder, 0, 2);
    f->conditions_->addWidget(order, 0, 3);
    // Purchase time and use time are separate ranges, and each applies only when ticked.
    const auto bought = f->addDayRange(u"购买时间"_s, u"byBought"_s, 1);
    const auto used = f->addDayRange(u"消费时间"_s, u"byUsed"_s, 2);
    f->load = [=](QString*) {
        TrackingFilter filter;
        if (byBuyer->isChecked())
            filter.buyer = buyer->text();
        if (byOrder->isChecked())
            filter.orderNumber = order->text();
        filter.bought = bought.value();
        filter.used = used.value();
        return trackingRows(db, filter);
    };
    return f;
}

TicketQueryForm* newCreditTicketsQuery(QWidget* parent, bool today, QSqlDatabase db)
{
    auto* f = new TicketQueryForm(u"TFhuanpiao_chaxun"_s, u"还票查询"_s,
                                  {{u"客户编号"_s, u"客户编号"_s, K::Number}, {u"客户名称"_s, u"客户名称"_s},
                                   {u"产品名称"_s, u"产品名称"_s}, {u"数量"_s, u"数量"_s, K::Number}, {u"日期"_s, u"日期"_s}},
                                  parent, db);
    const auto days = f->addDayRange(u"还票时间从"_s, u"byDate"_s, 0);
    QWidget* box = f->findChild<QGroupBox*>();
    auto* byName = tick(u"客户名称"_s, "byName", box);
    auto* name = edit("customerName", box);
    f->conditions_->addWidget(byName, 1, 0);
    f->conditions_->addWidget(name, 1, 1);
    auto* note = label(u"名词解释：【还票】\n客户订水签单后用水票归还签单的记录"_s, box);
    f->conditions_->addWidget(note, 0, 4, 2, 1);
    // The name is trimmed and passed only when its box is ticked; otherwise an empty name goes to
    // creditTicketRows.
    f->load = [=](QString*) { return creditTicketRows(db, days.value(), byName->isChecked() ? name->text().trimmed() : QString()); };
    if (today) {
        days.on->setChecked(true);
        f->runQuery();
    }
    return f;
}

}  // namespace wd::prepaid
