/*
 * The order window: it lays out the customer, the customer's facts, this order's choices and the
 * product and basket grids around one OrderEntry, and turns the clerk's clicks and Enter presses
 * into that entry's calls. A lookup, a name chosen from the list or a pick from the customer list
 * ends in loadFound, where the entry loads the customer and applyFacts copies the result into the
 * fields before the basket model is reloaded. Each step that can reach the database runs through
 * guarded, so a SqlError, Refusal or MoneyOverflow becomes a warning and the window stays usable.
 * Saving gathers the fields into an OrderInput and lets the entry check and write them; it then
 * prints if set to, and closes, and every close empties the basket in done. FormVariant decides
 * the differences: the name list, the address search, narrowing workers by region, the appointment
 * pickers and the captions.
 */
#include "orders/orderform.h"

#include "customers/customerservice.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "ui/captions.h"
#include "ui/formkit.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QCompleter>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

// Background of the 欠桶数 and 签单 fields while they are not zero (setWarning).
const QColor kWarning(255, 111, 111);
// One printer shared by every order window, kept in a function-local static so it exists before
// the first form. By default it prints the form's deliveryNote over the entry's connection.
// setDeliveryNotePrinter replaces it; an empty function disables the print button of forms built
// afterwards and skips printing after a save.
OrderEntryForm::DeliveryNotePrinter& printer()
{
    static OrderEntryForm::DeliveryNotePrinter p = [](OrderEntryForm& form) {
        print::printFormNote(form.entry().db(), form.deliveryNote(), &form);
    };
    return p;
}

// An empty text shows nothing, so callers can pass an Added or Lookup message without checking it
// first.
void inform(const QString& text)
{
    if (!text.isEmpty())
        Prompter::instance().inform(text);
}

// The facts panel's fields: shown, never typed into, and at least 70 pixels wide so short numbers
// stay readable.
QLineEdit* readOnlyField(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setMinimumWidth(70);
    return e;
}

// Neither auto-default nor default, so Enter in a field never clicks a button behind the clerk's
// back; eventFilter and enterPressed decide what Enter does instead.
QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// The small "？" beside a choice whose rule needs saying.
QPushButton* helpButton(const QString& name, QWidget* parent)
{
    auto* b = button(u"？"_s, name, parent);
    b->setFixedWidth(26);
    return b;
}

// Editable boxes use NoInsert, so a typed name or region is only edit text and never becomes a new
// item in the list.
QComboBox* combo(const QString& name, bool editable, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    keepComboWidth(c, 8);
    return c;
}

// Refills a box without firing its signals, so refilling the worker or payment box does not run
// onPaymentKindChosen or onRegionChosen. An editable box keeps its typed text, which clear() would
// otherwise wipe. A fixed box is left with whatever index addItems gives it.
void setItems(QComboBox* c, const QStringList& items)
{
    const QSignalBlocker block(c);
    const QString text = c->isEditable() ? c->currentText() : QString();
    c->clear();
    c->addItems(items);
    if (c->isEditable())
        c->setEditText(text);
}

// Shows a text without firing signals. An editable box shows the text even when the list lacks it
// and selects the matching item when there is one. A fixed box only selects: a text not in its
// list gives index -1 and an empty box.
void setComboText(QComboBox* c, const QString& text)
{
    const QSignalBlocker block(c);
    const int i = c->findText(text);
    if (c->isEditable()) {
        if (i >= 0)
            c->setCurrentIndex(i);
        c->setEditText(text);
    } else {
        c->setCurrentIndex(i);
    }
}

}  // namespace

// ---------------------------------------------------------------- the form

void OrderEntryForm::setDeliveryNotePrinter(DeliveryNotePrinter p) { printer() = std::move(p); }
// Whether a printer is set at all; an empty function means there is nothing to print with.
bool OrderEntryForm::hasDeliveryNotePrinter() { return bool(printer()); }

// The entry is made with the variant's rules and no basket key, so it takes a fresh key of its
// own. prepare runs under guarded: a failed read while filling the lists warns, but the window is
// still built.
OrderEntryForm::OrderEntryForm(QSqlDatabase db, FormVariant variant, QWidget* parent)
    : QDialog(parent), variant_(std::move(variant)), entry_(std::make_unique<OrderEntry>(db, variant_.rules))
{
    setWindowTitle(u"订水"_s);
    buildUi();
    connectUi();
    guarded([this] { prepare(); });
}

OrderEntryForm::~OrderEntryForm()
{
    // An editor still open in the basket hands its text over when it loses the focus: while
    // the entry is still there.
    hide();
}

// Builds every widget and layout once; connectUi wires them and prepare fills them, in that order.
void OrderEntryForm::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);

    // Everything above the bottom row scrolls on a screen smaller still, so that "订水", "打印"
    // and "退出" stay in sight.
    auto* area = new QScrollArea(this);
    area->setObjectName(u"formArea"_s);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The content widget holds the three boxes and the grids; the bottom row is added to root
    // directly, outside the scroll area.
    auto* content = new QWidget(area);
    area->setWidget(content);
    root->addWidget(area, 1);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);

    // The customer: three fields with their labels and buttons to a row.
    auto* customerBox = new QGroupBox(u"客户信息"_s, content);
    auto* g = new QGridLayout(customerBox);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);
    body->addWidget(customerBox, 0);

    // The fields are created with the dialog as parent and move into the group box when the grid
    // layout places them, so phone_'s parent widget later stands for the whole customer box (see
    // the F2 shortcut).
    phone_ = new QLineEdit(this);
    phone_->setObjectName(u"Edit9"_s);
    phone_->setMaxLength(255);
    phoneSearch_ = button(u"查询"_s, u"btnPhoneSearch"_s, this);
    // The name box is editable so an unknown name can be typed; its list is filled in prepare only
    // when the variant has a name list.
    name_ = combo(u"ComboBox3"_s, true, this);
    name_->lineEdit()->setMaxLength(50);
    nameSearch_ = button(u"查询"_s, u"btnNameSearch"_s, this);
    code_ = new QLineEdit(this);
    code_->setObjectName(u"Edit3"_s);
    code_->setMaxLength(50);
    codeSearch_ = button(u"查询"_s, u"btnCodeSearch"_s, this);
    type_ = combo(u"ComboBox7"_s, true, this);
    company_ = new QLineEdit(this);
    company_->setObjectName(u"Edit4"_s);
    company_->setMaxLength(50);
    region_ = combo(u"ComboBox5"_s, true, this);
    subRegion_ = combo(u"ComboBox6"_s, true, this);
    // The customer's columns take no longer texts.
    for (auto [box, column] : {std::pair{type_, u"客户类型"_s}, {region_, u"客户地区"_s}, {subRegion_, u"小区域"_s}})
        box->lineEdit()->setMaxLength(customers::customerMaxLength(column));
    // The address box lists the default and extra addresses of a loaded customer (applyFacts), and
    // a new address can be typed into it.
    address_ = combo(u"Com_dz"_s, true, this);
    address_->lineEdit()->setMaxLength(255);
    addressSearch_ = button(u"查询"_s, u"btnAddressSearch"_s, this);
    // Only variants with an address lookup show its search button; the button is still connected.
    addressSearch_->setVisible(variant_.addressLookup);
    remark_ = new QLineEdit(this);
    remark_->setObjectName(u"Edit2"_s);
    remark_->setMaxLength(50);
    // "无" until a customer is loaded or saved; afterwards it shows the customer's id.
    customerNumber_ = new QLabel(QString::fromUtf8(kNoCustomer), this);
    customerNumber_->setObjectName(u"Label14"_s);
    oldCustomer_ = new QRadioButton(u"老客户"_s, this);
    oldCustomer_->setObjectName(u"rb1"_s);
    // Only a lookup can make the customer an existing one.
    oldCustomer_->setEnabled(false);
    newCustomer_ = new QRadioButton(u"新客户"_s, this);
    newCustomer_->setObjectName(u"rb2"_s);
    auto* customerHelp = helpButton(u"btnCustomerHelp"_s, this);
    saveCustomerOnly_ = button(u"只保存新客户资料"_s, u"Button12"_s, this);
    saveOnlyHelp_ = helpButton(u"btnSaveOnlyHelp"_s, this);
    // The four 查询 buttons stay narrow so the field columns get the width.
    for (QPushButton* b : {phoneSearch_, nameSearch_, codeSearch_, addressSearch_})
        b->setMaximumWidth(48);

    // Every caption label is parented to the dialog and placed by the layout it is added to.
    const auto label = [this](const QString& text) { return new QLabel(text, this); };
    g->addWidget(label(u"电话号码"_s), 0, 0);
    g->addWidget(phone_, 0, 1);
    g->addWidget(phoneSearch_, 0, 2);
    g->addWidget(label(u"客户姓名"_s), 0, 3);
    g->addWidget(name_, 0, 4);
    g->addWidget(nameSearch_, 0, 5);
    g->addWidget(label(u"手工编码"_s), 0, 6);
    g->addWidget(code_, 0, 7);
    g->addWidget(codeSearch_, 0, 8);
    g->addWidget(label(u"客户类型"_s), 1, 0);
    g->addWidget(type_, 1, 1, 1, 2);
    g->addWidget(label(u"客户单位"_s), 1, 3);
    g->addWidget(company_, 1, 4, 1, 2);
    g->addWidget(label(u"一级区域"_s), 1, 6);
    g->addWidget(region_, 1, 7, 1, 2);
    g->addWidget(label(u"二级区域"_s), 2, 0);
    g->addWidget(subRegion_, 2, 1, 1, 2);
    g->addWidget(label(u"客户编号"_s), 2, 3);
    g->addWidget(customerNumber_, 2, 4);
    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(4);
    kinds->addWidget(oldCustomer_);
    kinds->addWidget(newCustomer_);
    kinds->addWidget(customerHelp);
    kinds->addStretch();
    kinds->addWidget(saveCustomerOnly_);
    kinds->addWidget(saveOnlyHelp_);
    // The customer-kind radios, the help button and the "只保存新客户资料" pair share one cell spanning
    // columns 5 to 8 of the third row.
    g->addLayout(kinds, 2, 5, 1, 4);
    g->addWidget(label(u"联系地址"_s), 3, 0);
    g->addWidget(address_, 3, 1, 1, 4);
    g->addWidget(addressSearch_, 3, 5);
    g->addWidget(label(u"客户备注"_s), 3, 6);
    g->addWidget(remark_, 3, 7, 1, 2);
    // Only the field columns of the three field-label-button groups stretch when the window
    // widens.
    for (const int column : {1, 4, 7})
        g->setColumnStretch(column, 1);
    // The help buttons only explain; the old-customer radio itself stays disabled.
    connect(customerHelp, &QPushButton::clicked, this,
            [] { inform(u"老客户的单选框不能手动选择，必须由查询客户资料后电脑自动选择"_s); });
    connect(saveOnlyHelp_, &QPushButton::clicked, this, [] {
        inform(u"有的新客户只是咨询但不订水，此时就可以点击保存新客户资料的按钮，如果是新客户并且订水，请填写完新客户资料后直接点击下方的订水按钮！！"_s);
    });

    // The customer's facts, two to a row, and the pages of tickets beside them.
    auto* facts = new QHBoxLayout;
    facts->setSpacing(4);
    body->addLayout(facts, 0);
    auto* panelBox = new QGroupBox(u"客户情况"_s, content);
    auto* p = new QGridLayout(panelBox);
    p->setContentsMargins(6, 4, 6, 4);
    p->setVerticalSpacing(3);
    facts->addWidget(panelBox, 3);
    // The facts keep their own height; the grids below get what is left.
    panelBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    owed_ = readOnlyField(u"Editqt"_s, this);
    owedDetail_ = button(u"查看详细"_s, u"btnOwedDetail"_s, this);
    dispensers_ = readOnlyField(u"Edit6"_s, this);
    dispenserDetail_ = button(u"查看详细"_s, u"btnDispenserDetail"_s, this);
    lastOrderTime_ = readOnlyField(u"Edit8"_s, this);
    signed_ = readOnlyField(u"Editqd"_s, this);
    signedDetail_ = button(u"查看详细"_s, u"btnSignedDetail"_s, this);
    cleaningInterval_ = readOnlyField(u"Edit1"_s, this);
    lastCleaning_ = readOnlyField(u"Edit5"_s, this);
    nextCleaning_ = readOnlyField(u"Edit7"_s, this);
    lastProduct_ = readOnlyField(u"Editsccp"_s, this);
    lastProductAdd_ = button(u"自动成为本次订水信息"_s, u"btnLastProduct"_s, this);
    prepaid_ = readOnlyField(u"Edityfk"_s, this);
    deposits_ = readOnlyField(u"Edit10"_s, this);
    ticketSale_ = button(u"水票销售"_s, u"btnTicketSale"_s, this);
    // Each fact pair takes three columns: caption at pair × 3, field at pair × 3 + 1 and an
    // optional button or unit label at pair × 3 + 2. Pair 1 therefore lands in columns 3, 4 and 5,
    // which is why columns 1 and 4 are the ones set to stretch below.
    const auto fact = [&](int row, int pair, const QString& caption, QLineEdit* field, QWidget* after = nullptr) {
        p->addWidget(label(caption), row, pair * 3);
        p->addWidget(field, row, pair * 3 + 1);
        if (after)
            p->addWidget(after, row, pair * 3 + 2);
    };
    // The "查看详细" buttons start hidden in clearPanel and are shown by applyFacts only when their
    // fact is not zero or "无".
    fact(0, 0, u"该用户欠桶数"_s, owed_, owedDetail_);
    fact(0, 1, u"是否租借了饮水机"_s, dispensers_, dispenserDetail_);
    fact(1, 0, u"上次订水时间"_s, lastOrderTime_);
    fact(1, 1, u"签单情况"_s, signed_, signedDetail_);
    fact(2, 0, u"饮水机清洗频率"_s, cleaningInterval_, label(u"天"_s));
    fact(2, 1, u"上次清洗饮水机"_s, lastCleaning_);
    fact(3, 0, u"预计下次清洗饮水机"_s, nextCleaning_);
    fact(3, 1, u"预付款剩余"_s, prepaid_, label(u"元"_s));
    fact(4, 0, u"上次订购产品"_s, lastProduct_, lastProductAdd_);
    fact(4, 1, u"交纳押金"_s, deposits_, ticketSale_);
    p->setColumnStretch(1, 1);
    p->setColumnStretch(4, 1);

    // The ticket page beside the facts; its rows come from refreshTickets, which also writes the
    // sum under the grid.
    panelPages_ = new QTabWidget(content);
    panelPages_->setObjectName(u"PageControl1"_s);
    auto* ticketPage = new QWidget(this);
    auto* tl = new QVBoxLayout(ticketPage);
    tl->setContentsMargins(2, 2, 2, 2);
    tl->setSpacing(2);
    // Two read-only columns, product and tickets left; the context menu actions added in connectUi
    // act on this grid.
    tickets_ = new QTableWidget(0, 2, this);
    tickets_->setObjectName(u"ticketGrid"_s);
    tickets_->setHorizontalHeaderLabels({u"产品名称"_s, u"还剩数量"_s});
    tickets_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tickets_->horizontalHeader()->setStretchLastSection(true);
    tickets_->verticalHeader()->setDefaultSectionSize(20);
    ticketTotal_ = new QLabel(u"数量合计：0"_s, this);
    ticketTotal_->setObjectName(u"ticketTotal"_s);
    tl->addWidget(tickets_);
    tl->addWidget(ticketTotal_);
    panelPages_->addTab(ticketPage, u"该客户剩余水票"_s);
    panelPages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    facts->addWidget(panelPages_, 1);

    // This order: warehouse, payment, worker, pick-up, appointment, remarks.
    auto* orderBox = new QGroupBox(u"订水信息"_s, content);
    auto* o = new QGridLayout(orderBox);
    o->setContentsMargins(6, 4, 6, 4);
    o->setVerticalSpacing(3);
    body->addWidget(orderBox, 0);
    // Both boxes are fixed lists. The payment kinds are filled once, in paymentKinds() order; the
    // shown kind is then chosen by index in setPaymentKindShown.
    warehouse_ = combo(u"ComboBox4"_s, false, this);
    paymentKind_ = combo(u"ComboBox2"_s, false, this);
    paymentKind_->addItems(paymentKinds());
    workerLabel_ = new QLabel(u"配送员"_s, this);
    // The worker box is filled in prepare, narrowed per region or per loaded customer, and hidden
    // while pick-up is ticked.
    worker_ = combo(u"ComboBox1"_s, false, this);
    pickup_ = new QCheckBox(u"客户自提水"_s, this);
    pickup_->setObjectName(u"CheckBox1"_s);
    appointment_ = new QCheckBox(u"预约送水时间"_s, this);
    appointment_->setObjectName(u"CheckBox2"_s);
    date_ = new QDateEdit(this);
    date_->setObjectName(u"dp1"_s);
    date_->setDisplayFormat(u"yyyy-MM-dd"_s);
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit(this);
    time_->setObjectName(u"dp2"_s);
    time_->setDisplayFormat(u"hh:mm:ss"_s);
    deliveryRemark_ = new QLineEdit(this);
    deliveryRemark_->setObjectName(u"Edit14"_s);
    smsWorker_ = new QCheckBox(u"短信通知配送工"_s, this);
    smsWorker_->setObjectName(u"CheckBox3"_s);
    // Its first state comes from the station's loadLastOrder setting in prepare; ticking it later
    // reloads the last order at once.
    loadLast_ = new QCheckBox(u"自动加载该客户上次订水内容"_s, this);
    loadLast_->setObjectName(u"CheckBox4"_s);
    o->addWidget(label(u"选择库房"_s), 0, 0);
    o->addWidget(warehouse_, 0, 1);
    o->addWidget(label(u"收款方式"_s), 0, 2);
    o->addWidget(paymentKind_, 0, 3);
    o->addWidget(workerLabel_, 0, 4);
    o->addWidget(worker_, 0, 5);
    o->addWidget(pickup_, 0, 6);
    o->addWidget(smsWorker_, 0, 7);
    auto* when = new QHBoxLayout;
    when->addWidget(appointment_);
    when->addWidget(date_);
    when->addWidget(time_);
    when->addStretch();
    o->addLayout(when, 1, 0, 1, 4);
    o->addWidget(label(u"本次发货备注"_s), 1, 4);
    o->addWidget(deliveryRemark_, 1, 5, 1, 2);
    o->addWidget(loadLast_, 1, 7);
    for (const int column : {1, 3, 5})
        o->setColumnStretch(column, 1);

    // Products to choose from and the basket, with its total under it.
    auto* grids = new QHBoxLayout;
    grids->setSpacing(4);
    // The grids take stretch 1 and the boxes above them 0, so extra height goes to the product
    // list and the basket.
    body->addLayout(grids, 1);
    auto* productBox = new QGroupBox(u"待选商品"_s, content);
    auto* pl = new QVBoxLayout(productBox);
    pl->setContentsMargins(4, 4, 4, 4);
    // Whole rows are selected and nothing is edited in place; Enter or a double-click adds the
    // current product to the basket.
    products_ = new QTableView(this);
    products_->setObjectName(u"DBGridEh3"_s);
    products_->setSelectionBehavior(QAbstractItemView::SelectRows);
    products_->setSelectionMode(QAbstractItemView::SingleSelection);
    products_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    products_->setTabKeyNavigation(false);
    products_->verticalHeader()->setDefaultSectionSize(22);
    products_->horizontalHeader()->setDefaultSectionSize(80);
    productModel_ = new QStandardItemModel(this);
    products_->setModel(productModel_);
    products_->setMinimumHeight(110);
    pl->addWidget(products_);
    grids->addWidget(productBox, 1);

    auto* basketBox = new QGroupBox(u"已选商品"_s, content);
    auto* bl = new QVBoxLayout(basketBox);
    bl->setContentsMargins(4, 4, 4, 4);
    // The basket grid's object name comes from the variant; the model reads its lines from the
    // entry and writes edits back through it.
    basket_ = new QTableView(this);
    basket_->setObjectName(variant_.basketGridName);
    basketModel_ = new BasketModel(*entry_, this);
    basket_->setModel(basketModel_);
    basket_->setMinimumHeight(110);
    basket_->setTabKeyNavigation(false);
    basket_->verticalHeader()->setDefaultSectionSize(22);
    basket_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Any key starts editing a cell, so a number typed on a selected quantity or price cell
    // replaces it at once.
    basket_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // One number editor serves the quantity and price columns; its Space jumps to the worker box,
    // as Space on the grid itself does in eventFilter.
    auto* numbers = new NumberDelegate(basket_);
    basket_->setItemDelegateForColumn(BasketModel::Quantity, numbers);
    basket_->setItemDelegateForColumn(BasketModel::Price, numbers);
    connect(numbers, &NumberDelegate::spacePressed, this, [this] { worker_->setFocus(); });
    deleteLine_ = button(u"删除所选产品数据(&D)"_s, u"Button5"_s, this);
    basketTotal_ = new QLabel(this);
    basketTotal_->setObjectName(u"basketTotal"_s);
    basketTotal_->setStyleSheet(u"font-weight: bold"_s);
    auto* under = new QHBoxLayout;
    under->addWidget(basketTotal_, 1);
    under->addWidget(deleteLine_);
    bl->addWidget(basket_);
    bl->addLayout(under);
    grids->addWidget(basketBox, 1);

    // Bottom row, outside the scrolling part.
    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom, 0);
    // The basket key is the program's business, not the clerk's.
    basketKey_ = new QLabel(entry_->basketKey(), this);
    basketKey_->setObjectName(u"Label34"_s);
    basketKey_->hide();
    openedAt_ = new QLabel(this);
    openedAt_->setObjectName(u"Label21"_s);
    smsButton_ = button(u"显示短信内容并复制到剪贴板"_s, u"Button14"_s, this);
    smsMemo_ = new QPlainTextEdit(this);
    smsMemo_->setObjectName(u"Memo1"_s);
    smsMemo_->setReadOnly(true);
    smsMemo_->setMaximumHeight(40);
    print_ = button(u"打印(&P)"_s, u"Button8"_s, this);
    // Whether printing is possible is read here, once: a printer set after the form was built does
    // not enable an existing form's button.
    print_->setEnabled(bool(printer()));
    // The save button's caption comes from the variant; its object name stays the same in every
    // variant.
    saveButton_ = button(variant_.saveCaption, u"Button1"_s, this);
    quit_ = button(u"退出(&C)"_s, u"Button3"_s, this);
    bottom->addWidget(openedAt_);
    bottom->addWidget(smsButton_);
    bottom->addWidget(smsMemo_, 1);
    bottom->addWidget(print_);
    bottom->addWidget(saveButton_);
    bottom->addWidget(quit_);

    // Every order form, the manual one too, fits a 1024×768 desk.
    fitSmallScreen();
}

// Wires signals only; widgets and model already exist. The name list's activated signal is
// connected only for variants that have the list.
void OrderEntryForm::connectUi()
{
    connect(phoneSearch_, &QPushButton::clicked, this, &OrderEntryForm::lookupByPhone);
    connect(nameSearch_, &QPushButton::clicked, this, &OrderEntryForm::lookupByName);
    connect(codeSearch_, &QPushButton::clicked, this, &OrderEntryForm::lookupByCode);
    connect(addressSearch_, &QPushButton::clicked, this, &OrderEntryForm::lookupByAddress);
    if (variant_.nameList)
        connect(name_, &QComboBox::activated, this, &OrderEntryForm::onNameChosen);
    connect(region_, &QComboBox::activated, this, &OrderEntryForm::onRegionChosen);
    // Only the clerk's own change reaches onPaymentKindChosen: setPaymentKindShown and setItems
    // block the box's signals.
    connect(paymentKind_, &QComboBox::currentIndexChanged, this, &OrderEntryForm::onPaymentKindChosen);
    connect(newCustomer_, &QRadioButton::clicked, this, &OrderEntryForm::goNewCustomer);
    // "只保存新客户资料" and its help are visible exactly while the new-customer radio is checked.
    connect(newCustomer_, &QRadioButton::toggled, this, [this](bool on) {
        saveCustomerOnly_->setVisible(on);
        saveOnlyHelp_->setVisible(on);
    });
    connect(saveCustomerOnly_, &QPushButton::clicked, this, &OrderEntryForm::saveCustomerOnly);
    // Pick-up hides the worker and clears its choice; gatherInput also sends an empty worker while
    // pick-up is ticked, whatever the box holds.
    connect(pickup_, &QCheckBox::toggled, this, [this](bool on) {
        worker_->setVisible(!on);
        workerLabel_->setVisible(!on);
        if (on)
            worker_->setCurrentIndex(-1);
    });
    // In other variants the date and time pickers stay visible whether or not an appointment is
    // ticked.
    connect(appointment_, &QCheckBox::toggled, this, [this](bool on) {
        if (variant_.pickersFollowAppointment) {
            date_->setVisible(on);
            time_->setVisible(on);
        }
    });
    connect(products_, &QTableView::doubleClicked, this, &OrderEntryForm::onProductDoubleClicked);
    // The total under the basket is recomputed after every reload and every edited cell.
    connect(basketModel_, &QAbstractItemModel::modelReset, this, &OrderEntryForm::showBasketTotal);
    connect(basketModel_, &QAbstractItemModel::dataChanged, this, &OrderEntryForm::showBasketTotal);
    // The row is checked against the model's loaded lines before use; the entry deletes by the
    // line's rowid, not by the grid row, and the grid is then reloaded.
    connect(deleteLine_, &QPushButton::clicked, this, [this] {
        const QModelIndex i = basket_->currentIndex();
        if (!i.isValid() || i.row() >= basketModel_->lines().size())
            return;
        guarded([&] {
            entry_->deleteLine(basketModel_->lines().at(i.row()).row);
            refreshBasket();
        });
    });
    connect(loadLast_, &QCheckBox::clicked, this, &OrderEntryForm::onLoadLastToggled);
    connect(smsButton_, &QPushButton::clicked, this, &OrderEntryForm::showSmsText);
    connect(print_, &QPushButton::clicked, this, [this] {
        if (printer())
            guarded([this] { printer()(*this); });
    });
    connect(saveButton_, &QPushButton::clicked, this, &OrderEntryForm::save);
    connect(quit_, &QPushButton::clicked, this, &QDialog::reject);

    // The last product and the form's current customer type go to the entry; its message is shown
    // even when the line was added.
    connect(lastProductAdd_, &QPushButton::clicked, this, [this] {
        guarded([this] {
            const auto added = entry_->addLastProduct(lastProduct_->text(), type_->currentText());
            inform(added.message);
            refreshBasket();
        });
    });
    // Each opens a form of another subsystem: usable once that form is registered.
    enableWhileRegistered(owedDetail_, captions::kLoanRecords);
    enableWhileRegistered(dispenserDetail_, captions::kDispenserReturn);
    enableWhileRegistered(signedDetail_, captions::kSignedCreditQuery);
    enableWhileRegistered(ticketSale_, captions::kTicketSale);
    // The context handed to other forms carries the customer's id, or an empty text when no
    // customer is chosen (id 0).
    const auto customerContext = [this] {
        NavContext ctx;
        ctx.customerId = entry_->customerId() ? QString::number(entry_->customerId()) : QString();
        return ctx;
    };
    connect(owedDetail_, &QPushButton::clicked, this,
            [this, customerContext] { Navigator::instance().open(captions::kLoanRecords, this, customerContext()); });
    connect(dispenserDetail_, &QPushButton::clicked, this,
            [this, customerContext] { Navigator::instance().open(captions::kDispenserReturn, this, customerContext()); });
    // The signed-credit query also gets the shown name as a search on 姓名.
    connect(signedDetail_, &QPushButton::clicked, this, [this, customerContext] {
        NavContext ctx = customerContext();
        ctx.searchText = name_->currentText();
        ctx.searchField = u"姓名"_s;
        Navigator::instance().open(captions::kSignedCreditQuery, this, ctx);
    });
    // The customer's tickets: sold, taken back or corrected from here, then shown anew.
    const auto ticketCommand = [this, customerContext](const QString& caption) {
        if (!entry_->customerId()) {
            inform(u"请先选择一个客户"_s);
            return;
        }
        QPointer<OrderEntryForm> self(this);
        Navigator::instance().open(caption, this, customerContext());
        if (self && entry_->customerId())
            guarded([this] { refreshTickets(entry_->tickets(entry_->customerId())); });
    };
    connect(ticketSale_, &QPushButton::clicked, this, [ticketCommand] { ticketCommand(captions::kTicketSale); });
    tickets_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each action's enabled state is read once, when the form is built, from whether its target
    // form is registered.
    for (const auto& [caption, command] : {std::pair{u"水票销售"_s, captions::kTicketSale},
                                           {u"水票回收"_s, captions::kTicketReturn},
                                           {u"修改水票剩余数量"_s, captions::kTicketBalanceCorrection}}) {
        auto* a = new QAction(caption, tickets_);
        a->setObjectName(u"ticketAction"_s + caption);
        a->setEnabled(Navigator::instance().has(command));
        connect(a, &QAction::triggered, this, [ticketCommand, command] { ticketCommand(command); });
        tickets_->addAction(a);
    }

    // Enter walks through the form. An editable drop-down takes the key itself before its
    // line edit sees it, so both are watched.
    for (QWidget* w : std::initializer_list<QWidget*>{phone_, name_, name_->lineEdit(), code_, company_, region_,
                                                      region_->lineEdit(), subRegion_, subRegion_->lineEdit(), remark_,
                                                      deliveryRemark_, warehouse_, paymentKind_, worker_, pickup_, basket_,
                                                      products_})
        w->installEventFilter(this);

    // F2 jumps between the customer's fields and the product list, either way.
    auto* jump = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // The shortcut works wherever the focus is in this window, including inside the grids.
    jump->setContext(Qt::WindowShortcut);
    connect(jump, &QShortcut::activated, this, [this] {
        // Focus inside the customer box (phone_'s parent) sends it to the products, selecting the
        // first row's name cell when nothing is current; from anywhere else it returns to the
        // phone field.
        QWidget* focus = QApplication::focusWidget();
        if (focus && phone_->parentWidget()->isAncestorOf(focus)) {
            products_->setFocus(Qt::ShortcutFocusReason);
            if (!products_->currentIndex().isValid() && productModel_->rowCount())
                products_->setCurrentIndex(productModel_->index(0, 1));
        } else {
            phone_->setFocus(Qt::OtherFocusReason);
        }
    });
    // The product list's tooltip also says that Enter adds the current product.
    const QString jumpTip = u"F2：在客户资料和产品列表之间切换"_s;
    phone_->setToolTip(jumpTip);
    products_->setToolTip(u"回车：加入订单；"_s + jumpTip);
}

// Puts the window into its fresh state: today's date and time, a new customer, an empty panel, the
// lists refilled and the basket reloaded from the database. The new-customer radio is checked
// before entry_->setNewCustomer, and its toggled signal shows the save-only buttons. The first
// warehouse is chosen when there is one; otherwise none.
void OrderEntryForm::prepare()
{
    const QDateTime now = Clock::instance().now();
    date_->setDate(now.date());
    time_->setTime(now.time());
    newCustomer_->setChecked(true);
    entry_->setNewCustomer();
    openedAt_->setText(dates::isoDateTime(now));
    loadLast_->setChecked(Session::current().station.loadLastOrder == u"是"_s);
    deliveryRemark_->clear();
    clearPanel();
    if (variant_.nameList) {
        const QSignalBlocker block(name_);
        // The name list's model is owned by the box; a new one replaces it each time prepare runs.
        auto* model = new QStringListModel(entry_->customerNames(), name_);
        name_->setModel(model);
        name_->setCurrentIndex(-1);
        name_->setEditText(QString());
    }
    setItems(warehouse_, entry_->warehouses());
    warehouse_->setCurrentIndex(warehouse_->count() ? 0 : -1);
    setItems(region_, entry_->regions());
    setItems(type_, entry_->customerTypes());
    pickup_->setChecked(false);
    refreshBasket();

    // clear() also drops the headers, so they are set again before the rows are added.
    productModel_->clear();
    productModel_->setHorizontalHeaderLabels({u"产品编号"_s, u"产品名称"_s, u"产品类型"_s, u"产品单位"_s, u"单价"_s});
    for (const QSqlRecord& rec : entry_->products()) {
        QList<QStandardItem*> row;
        for (const char* col : {"产品编号", "产品名称", "产品类型", "产品单位", "单价"}) {
            const QVariant v = rec.value(QString::fromUtf8(col));
            // Double columns such as 单价 are shown through Money, so a price reads the same as in
            // the basket. Every cell of the row carries the product id under UserRole;
            // onProductDoubleClicked reads it from column 0.
            auto* item = new QStandardItem(v.typeId() == QMetaType::Double ? Money::fromDb(v).toString() : v.toString());
            item->setToolTip(item->text());
            item->setData(rec.value(u"id"_s), Qt::UserRole);
            row << item;
        }
        productModel_->appendRow(row);
    }

    appointment_->setChecked(false);
    if (variant_.pickersFollowAppointment) {
        date_->setVisible(false);
        time_->setVisible(false);
    }
    // The first worker entry is "暂不指定", so a new order starts with no worker assigned.
    setItems(worker_, entry_->allWorkers());
    worker_->setCurrentIndex(0);
    // The box shows the entry's kind, 现金 for a fresh entry, without running the re-pricing.
    setPaymentKindShown(entry_->paymentKind());
    // A clerk on the telephone starts with the caller's number.
    phone_->setFocus();
}

// A 1024×768 desk whose available area is 1024×728 gets min(1000, 1008) × min(700, 680) =
// 1000×680; the minimum heights of 110 and the 150 cap on the ticket page keep the bottom row in
// sight.
void OrderEntryForm::fitSmallScreen()
{
    // The grids and the customer panel give up height rather than push the buttons off the
    // screen; the part above the buttons scrolls when even that is not enough.
    products_->setMinimumHeight(110);
    basket_->setMinimumHeight(110);
    panelPages_->setMaximumHeight(150);
    // A 1024×768 desk gives the form nearly all of its screen.
    const QRect area = screen()->availableGeometry();
    resize(std::min(1000, area.width() - 16), std::min(700, area.height() - 48));
}

// Resets the facts to a customer with nothing: 欠桶数 and 签单 read "0" with white backgrounds and
// hidden detail buttons, so gatherInput parses them as zero.
void OrderEntryForm::clearPanel()
{
    owed_->setText(u"0"_s);
    signed_->setText(u"0"_s);
    setWarning(owed_, false);
    setWarning(signed_, false);
    owedDetail_->setVisible(false);
    signedDetail_->setVisible(false);
    dispensers_->clear();
    dispenserDetail_->setVisible(false);
    deposits_->clear();
    lastOrderTime_->clear();
    cleaningInterval_->clear();
    lastCleaning_->clear();
    nextCleaning_->clear();
    lastProduct_->clear();
    prepaid_->clear();
    refreshTickets({});
}

// Only the Base colour changes; the rest of the field's palette is kept.
void OrderEntryForm::setWarning(QLineEdit* field, bool on)
{
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, on ? kWarning : QColor(Qt::white));
    field->setPalette(pal);
}

void OrderEntryForm::refreshBasket()
{
    basketModel_->reload();
}

// The sums are built in Money; an overflow_error from them shows dashes instead of a wrong total,
// and the basket itself is left as it is.
void OrderEntryForm::showBasketTotal()
{
    Money quantity, amount;
    try {
        for (const BasketLine& l : basketModel_->lines()) {
            quantity += l.quantity;
            amount += l.amount;
        }
    } catch (const std::overflow_error&) {
        basketTotal_->setText(u"数量合计：—    金额合计：—"_s);
        return;
    }
    basketTotal_->setText(u"数量合计：%1    金额合计：%2"_s.arg(quantity.toString(), amount.toString()));
}

// Adds the current product, then tells whether a line was added by comparing row counts before and
// after. The new line is taken to be the last row, since lines come oldest first, and its quantity
// cell is opened for editing.
void OrderEntryForm::addCurrentProduct()
{
    const QModelIndex current = products_->currentIndex();
    if (!current.isValid())
        return;
    const int before = basketModel_->rowCount();
    onProductDoubleClicked(current);
    // The new line's quantity is open for typing at once.
    if (basketModel_->rowCount() > before) {
        const QModelIndex quantity = basketModel_->index(basketModel_->rowCount() - 1, BasketModel::Quantity);
        basket_->setFocus();
        basket_->setCurrentIndex(quantity);
        basket_->edit(quantity);
    }
}

// Rebuilds the ticket page from the list; an empty list leaves no rows and "数量合计：0". The sum is of
// the given balances, not read again from the database.
void OrderEntryForm::refreshTickets(const QList<TicketBalance>& list)
{
    tickets_->setRowCount(0);
    qint64 sum = 0;
    for (const TicketBalance& t : list) {
        const int r = tickets_->rowCount();
        tickets_->insertRow(r);
        tickets_->setItem(r, 0, new QTableWidgetItem(t.product));
        tickets_->setItem(r, 1, new QTableWidgetItem(QString::number(t.remaining)));
        sum += t.remaining;
    }
    ticketTotal_->setText(u"数量合计："_s + QString::number(sum));
}

// Selects the kind without signals, so nothing is re-priced; a kind not in the list shows an empty
// box.
void OrderEntryForm::setPaymentKindShown(const QString& kind)
{
    const QSignalBlocker block(paymentKind_);
    paymentKind_->setCurrentIndex(paymentKind_->findText(kind));
}

// The entry re-prices the basket for the chosen kind. If that write throws, guarded warns, the
// entry keeps its old kind and the box is put back to it by the line below.
void OrderEntryForm::onPaymentKindChosen()
{
    guarded([&] {
        entry_->setPaymentKind(paymentKind_->currentText());
        refreshBasket();
    });
    // A basket that could not be re-priced keeps its kind, and the box shows it.
    setPaymentKindShown(entry_->paymentKind());
}

// The sub-region list is refilled for the region and its text cleared, so a sub-region of another
// region cannot stay. In variants that narrow workers the worker list becomes the region's, with
// "暂不指定" chosen.
void OrderEntryForm::onRegionChosen()
{
    guarded([&] {
        const QString region = region_->currentText();
        setItems(subRegion_, entry_->subRegions(region));
        subRegion_->setEditText(QString());
        if (variant_.regionNarrowsWorkers) {
            setItems(worker_, entry_->regionWorkers(region));
            worker_->setCurrentIndex(0);
        }
    });
}

// A click on any cell of the row works, since the id is read from column 0 of that row. The form's
// customer type lets a new customer take that type's rate in the entry.
void OrderEntryForm::onProductDoubleClicked(const QModelIndex& index)
{
    guarded([&] {
        if (!index.isValid())
            return;
        const qint64 id = productModel_->item(index.row(), 0)->data(Qt::UserRole).toLongLong();
        const auto added = entry_->addProduct(id, type_->currentText());
        inform(added.message);
        refreshBasket();
    });
}

// Only ticking the box with a customer chosen reloads the last order; unticking leaves the basket
// as it is. A refused reload is shown as a warning and the basket is reloaded either way.
void OrderEntryForm::onLoadLastToggled(bool on)
{
    guarded([&] {
        if (!on || !entry_->customerId())
            return;
        const Status s = entry_->reloadLastOrder();
        if (!s)
            Prompter::instance().warn(s.message);
        refreshBasket();
    });
}

// ---------------------------------------------------------------- lookups

void OrderEntryForm::lookupByPhone() { runPhoneLookup(phone_->text()); }
// The three searches read the field as typed; the address search reads the box's current text.
void OrderEntryForm::lookupByName() { runNameLookup(name_->currentText()); }
void OrderEntryForm::lookupByCode() { runCodeLookup(code_->text()); }
void OrderEntryForm::lookupByAddress() { runLikeLookup(LookupField::Address, address_->currentText()); }

void OrderEntryForm::runPhoneLookup(const QString& phone) { runLikeLookup(LookupField::Phone, phone); }
void OrderEntryForm::runNameLookup(const QString& name) { runLikeLookup(LookupField::Name, name); }
void OrderEntryForm::runCodeLookup(const QString& code) { runLikeLookup(LookupField::Code, code); }

// One lookup, then the form follows the outcome. An empty search opens the customer list. NotFound
// turns the form to a new customer; when the search was by name, the type, region, company,
// address and remark of any customer shown before are cleared as well. Several shows the message,
// then opens the list with the trimmed text. Unchanged leaves everything as it is.
void OrderEntryForm::runLikeLookup(LookupField field, const QString& text)
{
    guarded([&] {
        const Lookup l = entry_->lookup(field, text);
        switch (l.outcome) {
        case Lookup::EmptySearch:
            openPicker();
            break;
        case Lookup::NotFound:
            goNewCustomer();
            if (field == LookupField::Name) {
                type_->setEditText(QString());
                region_->setEditText(QString());
                company_->clear();
                address_->setEditText(QString());
                remark_->clear();
            }
            inform(l.message);
            break;
        case Lookup::Several: {
            inform(l.message);
            // Indexed by LookupField in its declared order Phone, Name, Code, Address; a search by
            // Code (2) opens the list searching on "编码".
            static const char* fields[] = {"电话", "姓名", "编码", "地址"};
            openPicker(text.trimmed(), QString::fromUtf8(fields[int(field)]));
            break;
        }
        case Lookup::Found:
            loadFound(l.customer);
            break;
        case Lookup::Unchanged:
            break;
        }
    });
}

// A name picked from the list is looked up exactly. Only NotFound and Found act here; any other
// outcome leaves the form as it is.
void OrderEntryForm::onNameChosen(int index)
{
    guarded([&] {
        const QString name = name_->itemText(index);
        const Lookup l = entry_->lookupExactName(name);
        if (l.outcome == Lookup::NotFound) {
            goNewCustomer();
            inform(l.message);
        } else if (l.outcome == Lookup::Found) {
            // Choosing from the list keeps the full worker list.
            loadFound(l.customer, false);
        }
    });
}

// The customer list opens in the variant's mode, with the search text and field when a lookup
// found several customers.
void OrderEntryForm::openPicker(const QString& searchText, const QString& searchField)
{
    NavContext ctx;
    ctx.mode = variant_.pickerMode;
    ctx.searchText = searchText;
    ctx.searchField = searchField;
    QPointer<OrderEntryForm> self(this);
    // The list hands the customer back to this window only, and not at all once it has closed.
    ctx.onPick = [self](qint64 id) {
        if (self)
            self->loadCustomerById(id);
    };
    Navigator::instance().open(captions::kCustomerRecords, this, ctx);
}

// A picked id that no longer finds a customer turns the form to a new customer instead of keeping
// the old one.
void OrderEntryForm::loadCustomerById(qint64 id)
{
    guarded([&] {
        const auto customer = entry_->customerById(id);
        if (!customer) {
            goNewCustomer();
            return;
        }
        loadFound(*customer);
    });
}

// The entry drops its customer and inherited rate first, then the number, the panel and the radio
// follow. The fields the clerk typed stay.
void OrderEntryForm::goNewCustomer()
{
    entry_->setNewCustomer();
    customerNumber_->setText(QString::fromUtf8(kNoCustomer));
    // The facts of the customer shown before must not travel into the new customer's order.
    clearPanel();
    newCustomer_->setChecked(true);
}

// The entry's load is all or nothing: when it throws, applyFacts never runs and the form keeps
// showing the previous customer.
void OrderEntryForm::loadFound(const QSqlRecord& customer, bool narrowWorkers)
{
    guarded([&] { applyFacts(entry_->load(customer, narrowWorkers)); });
}

// Only these three failures are turned into warnings; any other exception leaves the step
// uncaught.
void OrderEntryForm::guarded(const std::function<void()>& step)
{
    // A database failure ends the step with its message; the form stays usable.
    try {
        step();
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    } catch (const Refusal& e) {
        Prompter::instance().warn(e.text());
    } catch (const MoneyOverflow&) {
        Prompter::instance().warn(amountTooLargeMessage());
    }
}

// Copies loaded facts into the form. The region is set before the sub-region list is refilled, so
// the customer's sub-region can be selected from its own region's list. The address list is
// replaced before its text is set. The worker list changes only when the facts carry one. When
// "自动加载该客户上次订水内容" is ticked, the last order is reloaded into the basket; a refusal only warns, and
// the basket is shown either way.
void OrderEntryForm::applyFacts(const CustomerFacts& f)
{
    setComboText(type_, f.type);
    setComboText(region_, f.region);
    setItems(subRegion_, entry_->subRegions(f.region));
    setComboText(subRegion_, f.subRegion);
    code_->setText(f.code);
    setComboText(name_, f.name);
    company_->setText(f.company);
    remark_->setText(f.remark);
    customerNumber_->setText(QString::number(f.id));
    phone_->setText(f.phone);
    lastOrderTime_->setText(f.lastOrderTime);
    cleaningInterval_->setText(f.cleaningInterval);
    lastCleaning_->setText(f.lastCleaning);
    nextCleaning_->setText(f.nextCleaning);
    prepaid_->setText(f.prepaidBalance);
    oldCustomer_->setChecked(true);
    setPaymentKindShown(f.paymentKind);

    // The list holds the default address first, then the extra ones; the shown text is the
    // customer's default address.
    setItems(address_, f.addresses);
    setComboText(address_, f.address);
    if (f.workers) {
        setItems(worker_, *f.workers);
        worker_->setCurrentIndex(0);
    }

    owed_->setText(QString::number(f.owedBuckets));
    // A non-zero debt turns the field red and shows its detail button; zero resets both, so
    // nothing carries over from an earlier customer.
    setWarning(owed_, f.owedBuckets != 0);
    owedDetail_->setVisible(f.owedBuckets != 0);
    dispensers_->setText(f.dispensers);
    dispenserDetail_->setVisible(f.dispensers != u"无"_s);
    signed_->setText(f.signedCount.toString());
    setWarning(signed_, !f.signedCount.isZero());
    signedDetail_->setVisible(!f.signedCount.isZero());
    deposits_->setText(f.deposits.toString());
    lastProduct_->setText(f.lastProduct);
    refreshTickets(f.tickets);

    if (loadLast_->isChecked()) {
        const Status s = entry_->reloadLastOrder();
        if (!s)
            Prompter::instance().warn(s.message);
    }
    refreshBasket();
}

// ---------------------------------------------------------------- saving

OrderInput OrderEntryForm::gatherInput() const
{
    // Takes the fields as shown; trimming and checks happen in the entry. The worker is empty
    // under pick-up. Owed and signed are parsed from their fields, and text that does not parse
    // counts as zero.
    OrderInput in;
    in.paymentKind = paymentKind_->currentText();
    in.name = name_->currentText();
    in.phone = phone_->text();
    in.code = code_->text();
    in.type = type_->currentText();
    in.company = company_->text();
    in.region = region_->currentText();
    in.subRegion = subRegion_->currentText();
    in.address = address_->currentText();
    in.remark = remark_->text();
    in.warehouse = warehouse_->currentText();
    in.pickup = pickup_->isChecked();
    in.worker = in.pickup ? QString() : worker_->currentText();
    in.appointment = appointment_->isChecked();
    in.appointmentDate = date_->date();
    in.appointmentTime = time_->time();
    in.deliveryRemark = deliveryRemark_->text();
    in.smsWorker = smsWorker_->isChecked();
    in.lastOrderTime = lastOrderTime_->text();
    in.prepaidShown = prepaid_->text();
    in.owedShown = Money::parse(owed_->text()).value_or(Money());
    in.signedShown = Money::parse(signed_->text()).value_or(Money());
    return in;
}

// Saves through the entry. Without a customer the new-customer radio is checked first, so the form
// agrees with what is written. A SqlError that escapes the entry becomes a failed status. Once the
// checks have passed, the other windows are told the orders changed even when the transaction
// failed. On success the result is kept for deliveryNote and the customer's id is shown.
void OrderEntryForm::save()
{
    const OrderInput in = gatherInput();
    if (!entry_->customerId())
        newCustomer_->setChecked(true);
    SaveResult r;
    try {
        r = entry_->save(in);
    } catch (const SqlError& e) {
        r.status = Status::failure(e.text());
    }
    if (r.checksPassed)
        Navigator::instance().notifyOrdersChanged();
    if (!r.status) {
        // The form and its basket stay as they were, so the clerk can try again.
        Prompter::instance().warn(r.status.message);
        return;
    }
    lastSave_ = r;
    customerNumber_->setText(QString::number(r.customerId));
    afterSave(r);
}

// An appointment for another day warns the clerk where the order will show (only in variants that
// ask for it). Printing follows the station setting, where empty counts as "是", and runs before
// accept so the basket is still there to print. accept then goes through done, which empties the
// basket.
void OrderEntryForm::afterSave(const SaveResult& r)
{
    if (variant_.appointmentNotice && appointment_->isChecked() && r.orderDate != Clock::instance().today())
        inform(u"由于预约日期不是今天，此订水记录要在"_s + dates::isoDate(r.orderDate)
               + u"发货记录上才能看到，或者在预约记录上可以查询到。"_s);
    const QString printOnSave = Session::current().station.printOnSave;
    if (printer() && (printOnSave.isEmpty() || printOnSave == u"是"_s))
        guarded([this] { printer()(*this); });
    accept();
}

// After a save the note carries the saved number, total, tickets and customer; before a save, only
// the entry's customer. The lines are read from the basket in the database, and the payment kind
// from the entry rather than the box.
print::FormNote OrderEntryForm::deliveryNote() const
{
    print::FormNote n;
    const OrderInput in = gatherInput();
    if (lastSave_) {
        n.savedOrderNumber = lastSave_->orderNumber;
        n.savedTotal = lastSave_->total;
        n.savedTickets = lastSave_->remainingTickets;
        n.customerId = lastSave_->customerId;
    } else {
        n.customerId = entry_->customerId();
    }
    n.customerNumber = customerNumber_->text();
    n.name = in.name;
    n.phone = in.phone;
    n.address = in.address;
    n.company = in.company;
    n.remark = in.remark;
    n.code = in.code;
    n.deliveryRemark = in.deliveryRemark;
    n.worker = in.worker;
    n.paymentKind = entry_->paymentKind();
    n.owedBuckets = owed_->text();
    n.signedCount = signed_->text();
    for (const BasketLine& l : entry_->lines())
        n.lines.append({l.product, l.productType, l.quantity, l.unitPrice, l.amount, l.originalPrice,
                        l.commission});
    return n;
}

// Saves the customer alone. A failure keeps the window open with its message; success shows the
// new id, marks the customer as old, shows the entry's message and closes the window, which
// empties the basket.
void OrderEntryForm::saveCustomerOnly()
{
    SaveResult r;
    try {
        r = entry_->saveCustomerOnly(gatherInput());
    } catch (const SqlError& e) {
        r.status = Status::failure(e.text());
    }
    if (!r.status) {
        Prompter::instance().warn(r.status.message);
        return;
    }
    customerNumber_->setText(QString::number(r.customerId));
    oldCustomer_->setChecked(true);
    inform(r.status.message);
    accept();
}

// The text includes the delivery remark; it is shown in the memo, copied to the clipboard and
// shown in a message, in that order.
void OrderEntryForm::showSmsText()
{
    guarded([&] {
        const QString text = entry_->smsText(gatherInput(), true);
        smsMemo_->setPlainText(text);
        QApplication::clipboard()->setText(text);
        inform(text);
    });
}

// ---------------------------------------------------------------- keys and closing

bool OrderEntryForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter is taken from every watched widget and handled by enterPressed, so a grid or drop-down
    // never acts on it itself. Space moves to the worker box only from the basket grid.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            enterPressed(watched);
            return true;
        }
        if (key == Qt::Key_Space && watched == basket_) {
            worker_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Enter moves the clerk through the fields and runs the search of the field it leaves. An editable
// box and its line edit are treated as one, so both reach the same branch. A lookup can open other
// windows or messages, so the QPointer is checked before this window is touched again.
void OrderEntryForm::enterPressed(QObject* w)
{
    QPointer<OrderEntryForm> self(this);
    for (QComboBox* box : {name_, region_, subRegion_})
        if (w == box)
            w = box->lineEdit();
    if (w == phone_) {
        lookupByPhone();
        if (!self)
            return;
        // A known customer goes straight to the products; a new one fills in the name next.
        if (entry_->customerId()) {
            products_->setFocus();
            if (!products_->currentIndex().isValid() && productModel_->rowCount())
                products_->setCurrentIndex(productModel_->index(0, 1));
        } else {
            name_->setFocus();
        }
    } else if (w == products_) {
        addCurrentProduct();
    } else if (w == name_->lineEdit()) {
        lookupByName();
        if (self)
            code_->setFocus();
    } else if (w == code_) {
        lookupByCode();
        if (self)
            type_->setFocus();
    } else if (w == company_) {
        region_->setFocus();
    } else if (w == region_->lineEdit()) {
        subRegion_->setFocus();
    } else if (w == subRegion_->lineEdit()) {
        address_->setFocus();
    } else if (w == remark_ || w == deliveryRemark_) {
        warehouse_->setFocus();
    } else if (w == warehouse_) {
        paymentKind_->setFocus();
    } else if (w == paymentKind_) {
        basket_->setFocus();
    } else if (w == worker_) {
        pickup_->setFocus();
    } else if (w == pickup_) {
        saveButton_->setFocus();
    }
}

// The basket counts as filled when the entry still has lines. If reading them fails, the model's
// row count decides. Only a filled basket asks for confirmation before the window closes.
void OrderEntryForm::reject()
{
    // Esc, the close box and "退出" come here: a slip must not throw away an order being taken.
    bool filled = basketModel_->rowCount() > 0;
    try {
        filled = !entry_->lines().isEmpty();
    } catch (const SqlError&) {
    }
    if (filled && !Prompter::instance().confirm(u"确定放弃本次订单吗？"_s))
        return;
    QDialog::reject();
}

// A failed clear is swallowed, so the window closes even when the database refuses the delete.
void OrderEntryForm::done(int result)
{
    // Closing empties this window's basket; the key is given back when the form goes.
    try {
        entry_->clearBasket();
    } catch (const SqlError&) {
    }
    QDialog::done(result);
}

}  // namespace wd::orders
