/*
 * Builds and runs the modal customer record dialog, with four tabs: basic details, special prices,
 * a ticket sale made when the customer is created, and extra addresses. The constructor builds
 * every page, maps the Enter-key order, then fills the lists and loads or clears the record inside
 * reading(), so database errors appear as warnings. save() copies the widgets into a CustomerInput
 * and a QuickTicketSale and hands both to saveCustomer. The price and address tabs work against
 * the stored customer number, reloading from the database on entry and after each change.
 * openCustomerForm and confirmAndDeleteCustomer are the entry points used from outside the dialog.
 */
#include "customers/customerform.h"

#include "customers/customerservice.h"
#include "customers/regionservice.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "data/session.h"
#include "ui/deskkeys.h"
#include "ui/formkit.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

// pageChanged shows this for both the price tab and the address tab when the form has no customer
// number yet.
const char* const kNeedsSavedCustomer = "请先保存客户资料才能进行特价设置！！";

// Rights that this form asks for.
constexpr int kRecordRightGroup = 1, kRecordRightPosition = 9;   // 客户资料修改
// applyRights reads both pairs. The points edit is enabled only with the points right, and saving
// a customer that already exists needs the record right.
constexpr int kPointsRightGroup = 2, kPointsRightPosition = 15;  // 积分修改

// Stands for "no time" in the date-time editor, which cannot be empty.
const QDateTime kNoTime(QDate(1900, 1, 1), QTime(0, 0));

// Object names are given as Latin-1 identifiers, while visible captions elsewhere are decoded as
// UTF-8.
QLineEdit* lineEdit(const char* objectName, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    return e;
}

// On an editable combo, NoInsert keeps typed text as edit text only, so a typed sub-region is not
// added to the item list.
QComboBox* comboBox(const char* objectName, bool editable, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(objectName));
    c->setEditable(editable);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    keepComboWidth(c, 10);
    return c;
}

// With autoDefault off, Enter in the dialog does not press whichever button has focus. The
// constructor turns it back on only for ok_.
QPushButton* button(const char* caption, const char* objectName, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

void warn(const QString& text) { Prompter::instance().warn(text); }

// Runs a read for the form; a database failure is shown instead of ending the program.
template <class F>
void reading(F&& body)
{
    // Only SqlError is caught; other exceptions pass through. Any steps of the body that ran
    // before the throw stay applied, so a failing read can leave a list half refreshed.
    try {
        body();
    } catch (const SqlError& e) {
        warn(e.text());
    }
}

}  // namespace

// openedForNew_ is fixed from the number given here, while customerId_ can later be reset to 0 by
// clearRecord. For example, opening number 5 when no such row exists ends with isNewRecord() true
// but openedForNew_ false, so the ticket tab stays hidden.
CustomerRecordDialog::CustomerRecordDialog(qint64 customerId, QWidget* parent, QSqlDatabase db)
    : QDialog(parent), db_(db), customerId_(customerId), openedForNew_(customerId == 0)
{
    setObjectName(u"Tkehu_add"_s);
    setWindowTitle(u"客户管理"_s);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"pages"_s);
    basicPage_ = new QWidget;
    basicPage_->setObjectName(u"basicPage"_s);
    pricePage_ = new QWidget;
    pricePage_->setObjectName(u"pricePage"_s);
    ticketPage_ = new QWidget;
    ticketPage_->setObjectName(u"ticketPage"_s);
    addressPage_ = new QWidget;
    addressPage_->setObjectName(u"addressPage"_s);
    pages_->addTab(basicPage_, u"基本信息"_s);
    pages_->addTab(pricePage_, u"特价信息"_s);
    pages_->addTab(ticketPage_, u"水票销售"_s);
    pages_->addTab(addressPage_, u"其他地址"_s);
    buildBasicPage(basicPage_);
    buildPricePage(pricePage_);
    buildTicketPage(ticketPage_);
    buildAddressPage(addressPage_);
    layout->addWidget(pages_);

    auto* bottom = new QHBoxLayout;
    ok_ = button("确定", "okButton", this);
    ok_->setAutoDefault(true);
    cancel_ = button("取消", "cancelButton", this);
    okNew_ = button("确定并录入新的客户", "okNewButton", this);
    idField_ = lineEdit("customerId", this);
    idField_->setReadOnly(true);
    idField_->setMaximumWidth(120);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    bottom->addWidget(okNew_);
    bottom->addStretch();
    bottom->addWidget(label("客户编号", this));
    bottom->addWidget(idField_);
    layout->addLayout(bottom);

    // 确定 saves and closes the dialog; the second button saves, then clears the form for another
    // customer.
    connect(ok_, &QPushButton::clicked, this, [this] { save(false); });
    connect(okNew_, &QPushButton::clicked, this, [this] { save(true); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(pages_, &QTabWidget::currentChanged, this, &CustomerRecordDialog::pageChanged);

    // The ticket page only sells to a customer being created.
    pages_->setTabVisible(pages_->indexOf(ticketPage_), openedForNew_);

    // This must run after all pages and ok_ exist, because the Enter map stores pointers to those
    // widgets, including entries looked up in figures_.
    setUpEnterOrder();
    // fillLists runs first because setComboText searches the filled lists. Without it, every
    // loaded value would be appended as an extra item.
    reading([this] {
        fillLists();
        if (customerId_ != 0)
            loadRecord();
        else
            clearRecord();
    });
    // Selecting tab 0 reaches pageChanged, which returns at once for the basic page. type_ gets
    // focus because it heads the Enter order.
    pages_->setCurrentIndex(0);
    type_->setFocus();
    askBeforeDiscarding(this);
}

// Builds three groups: required fields, optional fields, and read-only figures computed elsewhere.
// loadRecord and setUpEnterOrder look up the figures by object name through figures_.
void CustomerRecordDialog::buildBasicPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);

    auto* required = new QGroupBox(u"必填项"_s, page);
    auto* rg = new QGridLayout(required);
    type_ = comboBox("customerType", false, required);
    region_ = comboBox("region", false, required);
    subRegion_ = comboBox("subRegion", true, required);
    name_ = lineEdit("name", required);
    address_ = lineEdit("address", required);
    phone_ = lineEdit("phone", required);
    code_ = lineEdit("code", required);
    points_ = lineEdit("points", required);
    lastOrder_ = new QDateTimeEdit(required);
    lastOrder_->setObjectName(u"lastOrderTime"_s);
    lastOrder_->setDisplayFormat(QString::fromLatin1(dates::kDateTimeFormat));
    lastOrder_->setCalendarPopup(true);
    // Combined with the special value text, the minimum kNoTime is displayed as a blank. This lets
    // the editor show "no time" even though it always holds a value.
    lastOrder_->setMinimumDateTime(kNoTime);
    lastOrder_->setSpecialValueText(u" "_s);
    loadedName_ = lineEdit("E_khname", required);
    loadedName_->setVisible(false);

    rg->addWidget(label("客户类型", required), 0, 0);
    rg->addWidget(type_, 0, 1);
    rg->addWidget(label("客户姓名", required), 0, 2);
    rg->addWidget(name_, 0, 3);
    rg->addWidget(label("电话", required), 1, 0);
    rg->addWidget(phone_, 1, 1);
    rg->addWidget(label("手工编码", required), 1, 2);
    rg->addWidget(code_, 1, 3);
    rg->addWidget(label("默认地址", required), 2, 0);
    rg->addWidget(address_, 2, 1, 1, 3);
    auto* regions = new QHBoxLayout;
    regions->addWidget(label("一级", required));
    regions->addWidget(region_, 1);
    regions->addWidget(label("二级", required));
    regions->addWidget(subRegion_, 1);
    rg->addWidget(label("客户地区", required), 3, 0);
    rg->addLayout(regions, 3, 1, 1, 3);
    rg->addWidget(label("积分", required), 4, 0);
    rg->addWidget(points_, 4, 1);
    rg->addWidget(label("最后订水时间", required), 4, 2);
    rg->addWidget(lastOrder_, 4, 3);
    layout->addWidget(required);

    auto* optional = new QGroupBox(u"选填项"_s, page);
    auto* og = new QGridLayout(optional);
    company_ = lineEdit("company", optional);
    idCard_ = lineEdit("idCard", optional);
    birthday_ = lineEdit("birthday", optional);
    remark_ = lineEdit("remark", optional);
    cleaning_ = lineEdit("cleaningInterval", optional);
    salesman_ = comboBox("salesman", false, optional);
    commission_ = lineEdit("commission", optional);
    cycle_ = lineEdit("orderCycle", optional);
    product_ = comboBox("product", false, optional);
    og->addWidget(label("客户单位", optional), 0, 0);
    og->addWidget(company_, 0, 1);
    og->addWidget(label("身份证号", optional), 0, 2);
    og->addWidget(idCard_, 0, 3);
    og->addWidget(label("生   日", optional), 1, 0);
    og->addWidget(birthday_, 1, 1);
    og->addWidget(label("备    注", optional), 1, 2);
    og->addWidget(remark_, 1, 3);
    auto* cleaningRow = new QHBoxLayout;
    cleaningRow->addWidget(cleaning_);
    cleaningRow->addWidget(label("天", optional));
    og->addWidget(label("饮水机清洗频率", optional), 2, 0);
    og->addLayout(cleaningRow, 2, 1);
    og->addWidget(label("业务员", optional), 2, 2);
    og->addWidget(salesman_, 2, 3);
    og->addWidget(label("送水提成", optional), 3, 0);
    og->addWidget(commission_, 3, 1);
    og->addWidget(label("提成方式设置为按客户或者区域才能参与计算", optional), 3, 2, 1, 2);
    auto* cycleRow = new QHBoxLayout;
    cycleRow->addWidget(cycle_);
    cycleRow->addWidget(label("天", optional));
    og->addWidget(label("订水周期", optional), 4, 0);
    og->addLayout(cycleRow, 4, 1);
    og->addWidget(label("关注商品", optional), 4, 2);
    og->addWidget(product_, 4, 3);
    layout->addWidget(optional);

    auto* shown = new QGroupBox(u"自动生成内容-不可以在次处修改"_s, page);
    auto* sg = new QGridLayout(shown);
    const struct {
        const char* caption;
        const char* objectName;
    } figures[] = {{"饮水机租借数", "dispensersLent"}, {"租空桶数", "rentedBuckets"}, {"租桶押金", "rentalDeposit"},
                   {"剩余水票", "ticketsLeft"},       {"总金额", "orderAmount"},     {"总数量", "orderQuantity"},
                   {"总次数", "orderCount"},          {"借空桶数", "lentBuckets"},   {"签单桶数", "signedBuckets"}};
    // Places three figures per row: the row is i / 3, the caption column is (i % 3) * 2, and the
    // edit sits one column to its right. For example, i = 4 (总金额) lands in row 1, caption in
    // column 2, edit in column 3.
    int i = 0;
    for (const auto& f : figures) {
        auto* e = lineEdit(f.objectName, shown);
        e->setReadOnly(true);
        figures_.insert(QString::fromLatin1(f.objectName), e);
        sg->addWidget(label(f.caption, shown), i / 3, (i % 3) * 2);
        sg->addWidget(e, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    layout->addWidget(shown);
    layout->addStretch();

    // A clerk cannot type past what the column takes.
    const std::pair<QLineEdit*, const char*> limits[] = {
        {name_, "客户姓名"},     {address_, "联系地址"}, {phone_, "联系电话"},   {code_, "手工编码"},
        {company_, "客户单位"},  {idCard_, "身份证号"},  {birthday_, "生日"},     {remark_, "备用1"},
        {subRegion_->lineEdit(), "小区域"},
    };
    // Each limit comes from the named table column. The remark edit is tied to column 备用1. The
    // sub-region limit goes on the combo's own line edit, which exists because subRegion_ is
    // editable.
    for (const auto& [edit, column] : limits)
        edit->setMaxLength(customerMaxLength(QString::fromUtf8(column)));

    // activated fires only on a user choice, not on setCurrentIndex, so loadRecord refills the
    // sub-regions itself. The old sub-region text is cleared because it belonged to the previous
    // region.
    connect(region_, &QComboBox::activated, this, [this] {
        reading([this] { refillSubRegions(); });
        subRegion_->setEditText(QString());
    });
}

// The upper grid lists all products. A click copies one product into the edit row, 新增 stores the
// typed price for this customer, and the lower grid shows this customer's special prices.
void CustomerRecordDialog::buildPricePage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    productGrid_ = new QTableView(page);
    productGrid_->setObjectName(u"productGrid"_s);
    productModel_ = new RecordModel({{u"产品名称"_s, u"产品名称"_s}, {u"产品类型"_s, u"产品类型"_s}, {u"单价"_s, u"单价"_s, RecordModel::Kind::Number}}, this);
    setUpGrid(productGrid_, productModel_, false);
    layout->addWidget(productGrid_);

    auto* row = new QHBoxLayout;
    priceProduct_ = lineEdit("priceProduct", page);
    priceProduct_->setReadOnly(true);
    priceValue_ = lineEdit("priceValue", page);
    auto* add = button("新增", "priceAdd", page);
    auto* remove = button("删除", "priceRemove", page);
    row->addWidget(label("商品名称", page));
    row->addWidget(priceProduct_);
    row->addWidget(label("单价", page));
    row->addWidget(priceValue_);
    row->addWidget(add);
    row->addWidget(remove);
    layout->addLayout(row);

    priceGrid_ = new QTableView(page);
    priceGrid_->setObjectName(u"priceGrid"_s);
    priceModel_ = new RecordModel({{u"产品名称"_s, u"产品名称"_s}, {u"特价"_s, u"特价"_s, RecordModel::Kind::Number}, {u"客户名称"_s, u"客户名称"_s}}, this);
    setUpGrid(priceGrid_, priceModel_, false);
    layout->addWidget(priceGrid_);

    // priceProduct_ is read-only, so a grid click is the only way to pick the product. The
    // product's list price is copied in as the starting value of the editable price.
    connect(productGrid_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        priceProduct_->setText(productModel_->value(index.row(), u"产品名称"_s).toString());
        priceValue_->setText(displayNumber(productModel_->value(index.row(), u"单价"_s)));
    });
    connect(add, &QPushButton::clicked, this, &CustomerRecordDialog::addPrice);
    connect(remove, &QPushButton::clicked, this, &CustomerRecordDialog::removePrice);
}

// Both check boxes only show or hide their panels. save() reads the fields only for a new customer
// on a form opened for new.
void CustomerRecordDialog::buildTicketPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    ticketSale_ = new QCheckBox(u"水票销售"_s, page);
    ticketSale_->setObjectName(u"ticketSale"_s);
    layout->addWidget(ticketSale_);

    ticketFields_ = new QWidget(page);
    ticketFields_->setObjectName(u"ticketFields"_s);
    auto* grid = new QGridLayout(ticketFields_);
    ticketProduct_ = comboBox("ticketProduct", false, ticketFields_);
    ticketPrice_ = lineEdit("ticketPrice", ticketFields_);
    ticketQuantity_ = lineEdit("ticketQuantity", ticketFields_);
    ticketDue_ = lineEdit("ticketDue", ticketFields_);
    ticketPaid_ = lineEdit("ticketPaid", ticketFields_);
    ticketRemark_ = lineEdit("ticketRemark", ticketFields_);
    grid->addWidget(label("水票", ticketFields_), 0, 0);
    grid->addWidget(ticketProduct_, 0, 1);
    grid->addWidget(label("单价", ticketFields_), 0, 2);
    grid->addWidget(ticketPrice_, 0, 3);
    grid->addWidget(label("购买数量", ticketFields_), 1, 0);
    grid->addWidget(ticketQuantity_, 1, 1);
    grid->addWidget(label("应付货款", ticketFields_), 1, 2);
    grid->addWidget(ticketDue_, 1, 3);
    grid->addWidget(label("实付货款", ticketFields_), 2, 0);
    grid->addWidget(ticketPaid_, 2, 1);
    grid->addWidget(label("销售备注", ticketFields_), 2, 2);
    grid->addWidget(ticketRemark_, 2, 3);

    tracking_ = new QCheckBox(u"水票跟踪"_s, ticketFields_);
    tracking_->setObjectName(u"ticketTracking"_s);
    grid->addWidget(tracking_, 3, 0, 1, 4);
    trackPanel_ = new QWidget(ticketFields_);
    trackPanel_->setObjectName(u"trackPanel"_s);
    auto* track = new QGridLayout(trackPanel_);
    trackPrefix_ = lineEdit("trackPrefix", trackPanel_);
    trackFrom_ = lineEdit("trackFrom", trackPanel_);
    trackTo_ = lineEdit("trackTo", trackPanel_);
    auto* add = button("添加", "trackAdd", trackPanel_);
    auto* remove = button("删除", "trackRemove", trackPanel_);
    trackNumbers_ = new QListWidget(trackPanel_);
    trackNumbers_->setObjectName(u"trackNumbers"_s);
    track->addWidget(label("前缀", trackPanel_), 0, 0);
    track->addWidget(trackPrefix_, 0, 1);
    track->addWidget(label("从", trackPanel_), 0, 2);
    track->addWidget(trackFrom_, 0, 3);
    track->addWidget(label("到", trackPanel_), 0, 4);
    track->addWidget(trackTo_, 0, 5);
    track->addWidget(add, 0, 6);
    track->addWidget(remove, 0, 7);
    track->addWidget(trackNumbers_, 1, 0, 1, 8);
    grid->addWidget(trackPanel_, 4, 0, 1, 4);
    layout->addWidget(ticketFields_);
    layout->addStretch();

    // The panels start hidden to match the unchecked boxes. Unchecking in clearRecord emits
    // toggled(false), which hides them again.
    ticketFields_->setVisible(false);
    trackPanel_->setVisible(false);
    connect(ticketSale_, &QCheckBox::toggled, ticketFields_, &QWidget::setVisible);
    connect(tracking_, &QCheckBox::toggled, trackPanel_, &QWidget::setVisible);
    // Refilling the list in fillLists also fires this signal. The blank first item makes
    // ticketProductChosen return without a lookup.
    connect(ticketProduct_, &QComboBox::currentIndexChanged, this, &CustomerRecordDialog::ticketProductChosen);
    connect(add, &QPushButton::clicked, this, &CustomerRecordDialog::addTicketNumbers);
    // With no current item this deletes a null pointer, which does nothing.
    connect(remove, &QPushButton::clicked, this, [this] { delete trackNumbers_->currentItem(); });
}

// The new-address edit uses the same length limit as the main address column, 联系地址.
void CustomerRecordDialog::buildAddressPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    newAddress_ = lineEdit("newAddress", page);
    newAddress_->setMaxLength(customerMaxLength(u"联系地址"_s));
    auto* add = button("新增", "addressAdd", page);
    auto* remove = button("删除", "addressRemove", page);
    row->addWidget(label("新地址", page));
    row->addWidget(newAddress_, 1);
    row->addWidget(add);
    row->addWidget(remove);
    layout->addLayout(row);
    addressGrid_ = new QTableView(page);
    addressGrid_->setObjectName(u"addressGrid"_s);
    addressModel_ = new RecordModel({{u"客户地址"_s, u"客户地址"_s}}, this);
    setUpGrid(addressGrid_, addressModel_, false);
    layout->addWidget(addressGrid_);
    connect(add, &QPushButton::clicked, this, &CustomerRecordDialog::addAddress);
    connect(remove, &QPushButton::clicked, this, &CustomerRecordDialog::removeAddress);
}

// Maps each widget to the widget that Enter moves focus to. Several sources can share one target:
// cleaning_ and cycle_ both lead to salesman_, and the three order figures lead back to address_.
// For editable combos the filter also goes on the embedded line edit, because that edit receives
// the key presses. points_ and lastOrder_ are not in the map, so Enter on them is not redirected.
void CustomerRecordDialog::setUpEnterOrder()
{
    const QList<std::pair<QWidget*, QWidget*>> order = {
        {type_, name_},         {name_, phone_},         {phone_, code_},         {code_, address_},
        {address_, region_},    {region_, subRegion_},   {subRegion_, idCard_},   {idCard_, birthday_},
        {birthday_, company_},  {company_, remark_},     {remark_, cleaning_},    {cleaning_, salesman_},
        {cycle_, salesman_},    {salesman_, commission_}, {product_, commission_}, {commission_, ok_},
        {figures_.value(u"orderAmount"_s), address_},
        {figures_.value(u"orderQuantity"_s), address_},
        {figures_.value(u"orderCount"_s), address_},
    };
    for (const auto& [from, to] : order) {
        from->installEventFilter(this);
        enterNext_.insert(from, to);
        if (auto* box = qobject_cast<QComboBox*>(from); box && box->lineEdit()) {
            box->lineEdit()->installEventFilter(this);
            enterNext_.insert(box->lineEdit(), to);
        }
    }
}

// Returning true consumes Enter, so it never reaches the dialog's default button. Other keys and
// widgets outside the map fall through to QDialog. Enter on region_ refills the sub-regions the
// same way the activated handler does.
bool CustomerRecordDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enterNext_.contains(watched)) {
            if (watched == region_) {
                reading([this] { refillSubRegions(); });
                subRegion_->setEditText(QString());
            }
            enterNext_.value(watched)->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// findText matches exactly. A missing value is appended and selected. For example, a salesman
// absent from a list of a blank plus two names (count 3) is added at index 3.
void CustomerRecordDialog::setComboText(QComboBox* box, const QString& text)
{
    int i = box->findText(text);
    if (i < 0) {
        // A name deleted from its table since stays on the record as it is.
        box->addItem(text);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

// Each list starts with an empty item at index 0, so setCurrentIndex(0) in clearRecord leaves the
// combo blank. The sub-regions are filled last because they depend on region_'s current text.
void CustomerRecordDialog::fillLists()
{
    auto fill = [](QComboBox* box, const QStringList& items) {
        box->clear();
        box->addItem(QString());
        box->addItems(items);
    };
    fill(type_, customerTypeNames(db_));
    fill(region_, regionNames(db_));
    fill(salesman_, salesmanNames(db_));
    fill(product_, productNames(db_));
    fill(ticketProduct_, ticketProductNames(db_));
    refillSubRegions();
}

void CustomerRecordDialog::refillSubRegions()
{
    // Read first: a failed read leaves the list as it was.
    const QStringList names = subRegionNames(db_, region_->currentText());
    subRegion_->clear();
    subRegion_->addItem(u"无"_s);
    subRegion_->addItems(names);
}

// Depends on customerId_ being final, so it runs at the end of loadRecord and clearRecord. A new
// record can always be saved, while an existing one needs the record right.
void CustomerRecordDialog::applyRights()
{
    const Session& session = Session::current();
    points_->setEnabled(session.hasRight(kPointsRightGroup, kPointsRightPosition));
    const bool maySave = isNewRecord() || session.hasRight(kRecordRightGroup, kRecordRightPosition);
    ok_->setEnabled(maySave);
    okNew_->setEnabled(maySave);
}

void CustomerRecordDialog::clearFigures()
{
    for (QLineEdit* e : std::as_const(figures_))
        e->clear();
}

// When the row is missing, clearRecord resets customerId_ to 0 and the form behaves as new. The
// region is set before refillSubRegions so the sub-region list matches it. setEditText then shows
// the stored sub-region even if it is not in that list.
void CustomerRecordDialog::loadRecord()
{
    const auto row = customerRow(db_, customerId_);
    if (!row) {
        clearRecord();
        return;
    }
    const QSqlRecord& r = *row;
    auto text = [&](const char* column) { return r.value(QString::fromUtf8(column)).toString(); };
    setComboText(type_, text("客户类型"));
    setComboText(region_, text("客户地区"));
    refillSubRegions();
    subRegion_->setEditText(text("小区域"));
    name_->setText(text("客户姓名"));
    loadedName_->setText(text("客户姓名"));
    address_->setText(text("联系地址"));
    phone_->setText(text("联系电话"));
    code_->setText(text("手工编码"));
    // loadedPoints_ keeps the displayed text so that save() can tell whether the clerk changed the
    // points.
    loadedPoints_ = displayNumber(r.value(u"积分"_s));
    points_->setText(loadedPoints_);
    // An unparsable or empty time becomes kNoTime and is shown blank. loadedLastOrder_ is read
    // back from the editor rather than taken from the parse, so an untouched field compares equal
    // in save().
    const QDateTime last = dates::parseDateTime(text("最后订水时间"));
    lastOrder_->setDateTime(last.isValid() ? last : kNoTime);
    loadedLastOrder_ = lastOrder_->dateTime();
    company_->setText(text("客户单位"));
    idCard_->setText(text("身份证号"));
    birthday_->setText(text("生日"));
    remark_->setText(text("备用1"));
    cleaning_->setText(text("洗机频率"));
    setComboText(salesman_, text("业务员"));
    commission_->setText(displayNumber(r.value(u"提成"_s)));
    cycle_->setText(text("订水周期"));
    setComboText(product_, text("产品名称"));
    idField_->setText(QString::number(customerId_));

    clearFigures();
    // Most figures come from the figures() query, but the three order totals come from the
    // customer row itself.
    const Figures f = figures(db_, customerId_);
    figures_.value(u"dispensersLent"_s)->setText(f.dispensers);
    figures_.value(u"rentedBuckets"_s)->setText(f.rentedBuckets);
    figures_.value(u"rentalDeposit"_s)->setText(f.deposit);
    figures_.value(u"ticketsLeft"_s)->setText(f.tickets);
    figures_.value(u"lentBuckets"_s)->setText(f.lentBuckets);
    figures_.value(u"signedBuckets"_s)->setText(f.signedBuckets);
    figures_.value(u"orderAmount"_s)->setText(displayNumber(r.value(u"订水总金额"_s)));
    figures_.value(u"orderQuantity"_s)->setText(text("订水总数量"));
    figures_.value(u"orderCount"_s)->setText(text("订水总次数"));
    applyRights();
}

// Resets every field, including the ticket sale. customerId_ becomes 0, so isNewRecord() turns
// true. Points are shown and remembered as "0", so save() sends points only if the clerk types
// another value.
void CustomerRecordDialog::clearRecord()
{
    customerId_ = 0;
    type_->setCurrentIndex(0);
    region_->setCurrentIndex(0);
    refillSubRegions();
    subRegion_->setEditText(QString());
    for (QLineEdit* e : {name_, loadedName_, address_, phone_, code_, company_, idCard_, birthday_, remark_, cleaning_,
                         commission_, cycle_, idField_})
        e->clear();
    loadedPoints_ = u"0"_s;
    points_->setText(loadedPoints_);
    lastOrder_->setDateTime(kNoTime);
    loadedLastOrder_ = kNoTime;
    salesman_->setCurrentIndex(0);
    product_->setCurrentIndex(0);
    clearFigures();

    ticketSale_->setChecked(false);
    ticketProduct_->setCurrentIndex(0);
    for (QLineEdit* e : {ticketPrice_, ticketQuantity_, ticketDue_, ticketPaid_, ticketRemark_, trackPrefix_, trackFrom_,
                         trackTo_})
        e->clear();
    tracking_->setChecked(false);
    trackNumbers_->clear();
    applyRights();
}

void CustomerRecordDialog::save(bool andNew)
{
    if (andNew)
        clearFigures();

    CustomerInput in;
    in.id = customerId_;
    in.type = type_->currentText();
    in.region = region_->currentText();
    in.subRegion = subRegion_->currentText();
    in.name = name_->text();
    in.phone = phone_->text();
    in.code = code_->text();
    in.address = address_->text();
    in.company = company_->text();
    in.idCard = idCard_->text();
    in.birthday = birthday_->text();
    in.remark = remark_->text();
    in.cleaningInterval = cleaning_->text();
    in.salesman = salesman_->currentText();
    in.commission = commission_->text();
    in.orderCycle = cycle_->text();
    in.product = product_->currentText();
    // Points are sent only when the edit is enabled and its text differs from the loaded text;
    // otherwise in.points stays unset. Without the points right, any value is therefore ignored.
    if (points_->isEnabled() && points_->text() != loadedPoints_)
        in.points = points_->text();
    // The time is sent only when it changed. Setting it back to the minimum sends an empty
    // QDateTime: a field loaded blank, given a date and cleared again compares equal and sends
    // nothing, but a field loaded with a date and cleared sends empty.
    if (lastOrder_->dateTime() != loadedLastOrder_)
        in.lastOrderTime = lastOrder_->dateTime() == kNoTime ? QDateTime() : lastOrder_->dateTime();

    QuickTicketSale sale;
    // The sale stays in its default state unless both conditions hold, so a form opened for an
    // existing number never sells tickets.
    if (isNewRecord() && openedForNew_) {
        sale.enabled = ticketSale_->isChecked();
        sale.product = ticketProduct_->currentText();
        sale.unitPrice = ticketPrice_->text();
        sale.quantity = ticketQuantity_->text();
        sale.amountDue = ticketDue_->text();
        sale.amountPaid = ticketPaid_->text();
        sale.remark = ticketRemark_->text();
        sale.tracking = tracking_->isChecked();
        for (int i = 0; i < trackNumbers_->count(); ++i)
            sale.numbers << trackNumbers_->item(i)->text();
    }

    // On failure the form keeps everything the clerk typed so it can be corrected. lastSaved_ is
    // left unchanged.
    const SaveResult result = saveCustomer(db_, in, sale, Session::current().operatorName);
    if (!result.status) {
        warn(result.status.message);
        return;
    }
    // With andNew, lastSaved_ ends as the latest of several customers saved in one session, and
    // openCustomerForm returns that number.
    lastSaved_ = result.id;
    emit customerSaved(result.id);
    if (!andNew) {
        accept();
        return;
    }
    clearRecord();
    markSaved(this);
    pages_->setCurrentIndex(0);
    type_->setFocus();
}

// Only the price and address tabs are guarded. Without a customer number the form informs the
// clerk and returns to tab 0, whose pageChanged call returns at once. The price tab reloads the
// product list on every visit before the special prices.
void CustomerRecordDialog::pageChanged(int index)
{
    QWidget* page = pages_->widget(index);
    if (page != pricePage_ && page != addressPage_)
        return;
    if (customerId_ == 0) {
        Prompter::instance().inform(QString::fromUtf8(kNeedsSavedCustomer));
        pages_->setCurrentIndex(0);
        return;
    }
    if (page == pricePage_) {
        reading([this] { productModel_->setRecords(productRows(db_)); });
        reloadPrices();
    } else {
        reloadAddresses();
    }
}

void CustomerRecordDialog::reloadPrices()
{
    reading([this] { priceModel_->setRecords(specialPrices(db_, customerId_)); });
}

void CustomerRecordDialog::reloadAddresses()
{
    reading([this] { addressModel_->setRecords(addresses(db_, customerId_)); });
}

// The customer name is taken from the current name edit, not the name as loaded. On failure the
// grid is not reloaded.
void CustomerRecordDialog::addPrice()
{
    const Status st = setSpecialPrice(db_, customerId_, name_->text(), priceProduct_->text(), priceValue_->text());
    if (!st) {
        warn(st.message);
        return;
    }
    reloadPrices();
}

// A negative or out-of-range row means nothing usable is selected, so nothing happens. The grid
// reloads even after a failed removal, so it shows what the database holds.
void CustomerRecordDialog::removePrice()
{
    const int row = currentRow(priceGrid_);
    if (row < 0 || row >= priceModel_->rowCount())
        return;
    const Status st = removeSpecialPrice(db_, customerId_, priceModel_->value(row, u"产品名称"_s).toString());
    if (!st)
        warn(st.message);
    reloadPrices();
}

// The input is cleared only on success, so rejected text stays in place to be corrected.
void CustomerRecordDialog::addAddress()
{
    const Status st = customers::addAddress(db_, customerId_, newAddress_->text());
    if (!st) {
        warn(st.message);
        return;
    }
    newAddress_->clear();
    reloadAddresses();
}

void CustomerRecordDialog::removeAddress()
{
    const int row = currentRow(addressGrid_);
    if (row < 0 || row >= addressModel_->rowCount())
        return;
    const Status st = customers::removeAddress(db_, customerId_, addressModel_->value(row, u"客户地址"_s).toString());
    if (!st)
        warn(st.message);
    reloadAddresses();
}

// ticketNumberRange turns the prefix and bounds into the numbers to add. On a bad range nothing is
// added. Numbers are appended without a check for ones already listed.
void CustomerRecordDialog::addTicketNumbers()
{
    const NumberRange range = ticketNumberRange(trackPrefix_->text(), trackFrom_->text(), trackTo_->text());
    if (!range.status) {
        warn(range.status.message);
        return;
    }
    trackNumbers_->addItems(range.numbers);
}

// The blank item leaves the price untouched. A product without a stored price clears the field.
void CustomerRecordDialog::ticketProductChosen()
{
    const QString product = ticketProduct_->currentText();
    if (product.isEmpty())
        return;
    reading([&] {
        const auto price = ticketPrice(db_, product);
        ticketPrice_->setText(price ? price->toString() : QString());
    });
}

// For number 0, found starts true and the || skips the lookup. For any other number, a failed read
// leaves found false, so the database error is followed by the not-found warning. The return value
// is 0 when the dialog closes without a save.
qint64 openCustomerForm(QWidget* parent, qint64 customerId)
{
    bool found = customerId == 0;
    reading([&] { found = found || customerRow(QSqlDatabase::database(), customerId).has_value(); });
    if (!found) {
        warn(QString::fromUtf8(kNothingFound));
        return 0;
    }
    CustomerRecordDialog form(customerId, parent);
    form.exec();
    return form.lastSavedId();
}

// Returns false both when the clerk declines and when the delete fails. The failure message has
// already been shown by then.
bool confirmAndDeleteCustomer(qint64 customerId, QSqlDatabase db)
{
    if (!Prompter::instance().confirm(QString::fromUtf8(kDeleteQuestion), Session::current().confirmCaption()))
        return false;
    const Status st = deleteCustomer(db, customerId);
    if (!st) {
        warn(st.message);
        return false;
    }
    return true;
}

}  // namespace wd::customers
