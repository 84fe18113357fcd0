/*
 * Two modal windows over CollectionService: one collects a single order's lines, the other
 * collects ticked unpaid lines in a batch. CollectionForm shows the rows that open() copied under
 * order_.key, writes each edited cell back through setRow, lets the kind buttons reprice through
 * chooseKind, and on 确定 builds a CollectionInput for collect(); its destructor releases the key's
 * rows. BatchCollectionForm fills its list from unpaid(), keeps all rows of one order ticked
 * together, and passes the ticked line ids with an optional uniform kind to collectBatch(). After
 * a successful commit each window shows its notices, tells the Navigator that orders changed, and
 * accepts.
 */
#include "orders/collectionforms.h"

#include "books/counts.h"
#include "books/tickets.h"
#include "data/clock.h"
#include "data/session.h"
#include "orders/shippingforms.h"
#include "ui/deskkeys.h"
#include "ui/formkit.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

// The column order matters: every column from ColReturned on is clerk-editable, and cellChanged
// ignores anything before it; ColCount is the column total.
enum RowColumn { ColProduct, ColType, ColQuantity, ColPrice, ColDue, ColReturned, ColLent, ColRented, ColDeposit, ColBucket, ColCount };

QLineEdit* readOnlyField(QWidget* parent, const QString& objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(true);
    return e;
}

// Strips only the editable flag, so the cell can still be selected; numbers are right-aligned.
QTableWidgetItem* fixedItem(const QString& text, bool number = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Keeps the default flags, so the cell stays editable; the pale yellow background marks it as one
// the tooltip calls fillable.
QTableWidgetItem* editableItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setBackground(QColor(0xff, 0xff, 0xe0));
    return item;
}

// Messages about single lines, once each, in one box after the commit.
void showNotices(QStringList notices)
{
    // Identical messages from several lines collapse into one; an empty list shows no box at all.
    notices.removeDuplicates();
    if (!notices.isEmpty())
        Prompter::instance().inform(notices.join(u'\n'));
}

}  // namespace

// ---------------------------------------------------------------- single collection

CollectionForm::CollectionForm(QSqlDatabase db, CollectionOrder order, QWidget* parent)
    : QDialog(parent), db_(db), service_(db), order_(std::move(order))
{
    setObjectName(u"Tshoukuan"_s);
    setWindowTitle(u"回单登记"_s);
    resize(980, 660);

    auto* lines = new QGroupBox(u"商品列表"_s, this);
    grid_ = new QTableWidget(0, ColCount, lines);
    grid_->setObjectName(u"lineGrid"_s);
    grid_->setHorizontalHeaderLabels({u"产品名称"_s, u"产品类型"_s, u"数量"_s, u"单价"_s, u"应付货款"_s, u"空桶入库"_s, u"借桶"_s,
                                      u"租桶"_s, u"租桶押金"_s, u"回桶名称"_s});
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing into any cell starts editing, but the fixed cells still refuse because fixedItem
    // removed their editable flag.
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(24);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->horizontalHeader()->resizeSection(ColProduct, 140);
    // ColType through ColDeposit get 76 px each; ColBucket is the last section and stretches.
    for (int c = ColType; c < ColBucket; ++c)
        grid_->horizontalHeader()->resizeSection(c, 76);
    grid_->setToolTip(u"黄色的格子可以填写：空桶入库、借桶、租桶、租桶押金；回桶名称从列表中选择"_s);
    auto* ll = new QVBoxLayout(lines);
    ll->addWidget(grid_);
    ticketUse_ = new QLabel(lines);
    ticketUse_->setObjectName(u"ticketUseLabel"_s);
    ticketUse_->setWordWrap(true);
    // The usage label keeps its height while hidden, so switching to or from tickets does not
    // shift the grid.
    QSizePolicy keepUse = ticketUse_->sizePolicy();
    keepUse.setRetainSizeWhenHidden(true);
    ticketUse_->setSizePolicy(keepUse);
    ll->addWidget(ticketUse_);

    auto* other = new QGroupBox(u"其他信息"_s, this);
    auto* g = new QGridLayout(other);
    name_ = readOnlyField(other, u"nameField"_s);
    customerNumber_ = readOnlyField(other, u"customerNumberField"_s);
    region_ = readOnlyField(other, u"regionField"_s);
    phone_ = readOnlyField(other, u"phoneField"_s);
    address_ = readOnlyField(other, u"addressField"_s);
    code_ = readOnlyField(other, u"codeField"_s);
    worker_ = new QComboBox(other);
    worker_->setObjectName(u"workerBox"_s);
    worker_->setEditable(true);
    keepComboWidth(worker_, 12);
    warehouse_ = new QComboBox(other);
    warehouse_->setObjectName(u"warehouseBox"_s);
    keepComboWidth(warehouse_, 12);
    due_ = readOnlyField(other, u"dueField"_s);
    received_ = new QLineEdit(other);
    received_->setObjectName(u"receivedField"_s);
    date_ = new QDateEdit(other);
    date_->setObjectName(u"dateEdit"_s);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(u"yyyy-MM-dd"_s);
    time_ = new QTimeEdit(other);
    time_->setObjectName(u"timeEdit"_s);
    time_->setDisplayFormat(u"HH:mm:ss"_s);
    signer_ = new QLineEdit(other);
    signer_->setObjectName(u"signerField"_s);

    const auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, other);
        l->setBuddy(buddy);
        return l;
    };
    g->addWidget(label(u"客户姓名"_s, name_), 0, 0);
    g->addWidget(name_, 0, 1);
    g->addWidget(label(u"客户编号"_s, customerNumber_), 0, 2);
    g->addWidget(customerNumber_, 0, 3);
    g->addWidget(label(u"区    域"_s, region_), 0, 4);
    g->addWidget(region_, 0, 5);
    g->addWidget(label(u"联系电话"_s, phone_), 1, 0);
    g->addWidget(phone_, 1, 1);
    g->addWidget(label(u"详细地址"_s, address_), 1, 2);
    g->addWidget(address_, 1, 3, 1, 3);
    g->addWidget(label(u"手工编码"_s, code_), 2, 0);
    g->addWidget(code_, 2, 1);
    g->addWidget(label(u"送 水 工"_s, worker_), 2, 2);
    g->addWidget(worker_, 2, 3);
    g->addWidget(label(u"空桶入库"_s, warehouse_), 2, 4);
    g->addWidget(warehouse_, 2, 5);
    g->addWidget(label(u"应收货款"_s, due_), 3, 0);
    g->addWidget(due_, 3, 1);
    g->addWidget(label(u"实收货款"_s, received_), 3, 2);
    g->addWidget(received_, 3, 3);
    auto* when = new QHBoxLayout;
    when->addWidget(date_);
    when->addWidget(time_);
    g->addWidget(label(u"收款时间"_s, date_), 3, 4);
    g->addLayout(when, 3, 5);
    g->addWidget(label(u"签单人"_s, signer_), 4, 0);
    g->addWidget(signer_, 4, 1);

    auto* kindRow = new QHBoxLayout;
    kinds_ = new QButtonGroup(this);
    // Each button's id is its PayKind value, so kind() and the idClicked handler can cast the id
    // straight back to a kind.
    for (PayKind k : {PayKind::Cash, PayKind::Tickets, PayKind::Signed, PayKind::Card, PayKind::PrepaidReceipt, PayKind::Free}) {
        auto* b = new QRadioButton(payKindCaption(k), other);
        b->setObjectName(u"kind:"_s + payKindCaption(k));
        kinds_->addButton(b, int(k));
        kindButtons_.insert(int(k), b);
        kindRow->addWidget(b);
    }
    kindRow->addStretch();
    g->addLayout(kindRow, 4, 2, 1, 4);
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);

    tracking_ = new QGroupBox(u"水票跟踪快速通道"_s, this);
    tracking_->setObjectName(u"trackingGroup"_s);
    auto* tl = new QHBoxLayout(tracking_);
    trackingOn_ = new QCheckBox(u"水票跟踪"_s, tracking_);
    trackingOn_->setObjectName(u"trackingCheck"_s);
    auto* numberLabel = new QLabel(u"水票号码"_s, tracking_);
    ticketNumber_ = new QLineEdit(tracking_);
    ticketNumber_->setObjectName(u"ticketNumberField"_s);
    numberLabel->setBuddy(ticketNumber_);
    addTicket_ = makeButton(u"添加"_s, u"addTicketButton"_s, tracking_);
    removeTicket_ = makeButton(u"删除"_s, u"removeTicketButton"_s, tracking_);
    tickets_ = new QListWidget(tracking_);
    tickets_->setObjectName(u"ticketList"_s);
    tickets_->setMaximumHeight(64);
    tl->addWidget(trackingOn_);
    tl->addWidget(numberLabel);
    tl->addWidget(ticketNumber_);
    tl->addWidget(addTicket_);
    tl->addWidget(removeTicket_);
    tl->addWidget(tickets_, 1);
    // Only the number entry, buttons and list are toggled; the tracking checkbox itself stays
    // visible to turn them on.
    const auto showTracking = [this, numberLabel](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{numberLabel, ticketNumber_, addTicket_, removeTicket_, tickets_})
            w->setVisible(on);
    };
    showTracking(false);
    // The tracking row keeps its place while hidden, so the fields below never move with the kind.
    QSizePolicy keep = tracking_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    tracking_->setSizePolicy(keep);

    tutorial_ = makeButton(u"回单登记视频教程"_s, u"tutorialButton"_s, this);
    confirm_ = makeButton(u"确定"_s, u"confirmButton"_s, this);
    back_ = makeButton(u"返回"_s, u"backButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(tutorial_);
    buttons->addStretch();
    buttons->addWidget(confirm_);
    buttons->addWidget(back_);

    auto* main = new QVBoxLayout(this);
    main->addWidget(lines, 1);
    main->addWidget(other);
    main->addWidget(tracking_);
    main->addLayout(buttons);

    // Fill, as the window opens.
    const QDateTime now = Clock::instance().now();
    // The collection time starts at the clock's current date and time; the clerk may change either
    // part.
    date_->setDate(now.date());
    time_->setTime(now.time());
    name_->setText(order_.name);
    // A customer id of 0 shows as an empty field rather than "0".
    customerNumber_->setText(order_.customerId ? QString::number(order_.customerId) : QString());
    region_->setText(order_.region);
    phone_->setText(order_.phone);
    address_->setText(order_.address);
    code_->setText(order_.code);
    worker_->addItems(order_.workers);
    worker_->setCurrentText(order_.worker);
    warehouse_->addItems(order_.warehouses);
    // The stored warehouse is selected only when it is in the list; otherwise the first listed
    // warehouse stays selected.
    if (!order_.warehouse.isEmpty() && order_.warehouses.contains(order_.warehouse))
        warehouse_->setCurrentText(order_.warehouse);
    due_->setText(order_.due.toString(2));
    // 实收货款 starts equal to 应收货款, so a full payment needs no typing.
    received_->setText(order_.due.toString(2));
    for (auto it = kindButtons_.cbegin(); it != kindButtons_.cend(); ++it)
        it.value()->setEnabled(order_.enabled.contains(PayKind(it.key())));
    // Rows load before cellChanged is connected; loading_ would also drop the signals that setItem
    // raises.
    loadRows();

    connect(grid_, &QTableWidget::cellChanged, this, &CollectionForm::cellChanged);
    connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { kindChosen(PayKind(id)); });
    connect(trackingOn_, &QCheckBox::toggled, this, showTracking);
    connect(addTicket_, &QPushButton::clicked, this, &CollectionForm::addTicket);
    connect(removeTicket_, &QPushButton::clicked, this, &CollectionForm::removeTicket);
    connect(ticketNumber_, &QLineEdit::returnPressed, this, &CollectionForm::addTicket);
    connect(tutorial_, &QPushButton::clicked, this, &CollectionForm::openTutorial);
    connect(confirm_, &QPushButton::clicked, this, &CollectionForm::confirm);
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);
    // Runs after the connections, so the preselected kind sets the title and tracking row and may
    // reprice the rows, as a click would.
    setKind(order_.preselected);
    confirm_->setDefault(false);
    // With neither default nor auto-default set, Enter pressed while editing the grid or a field
    // does not trigger this button.
    confirm_->setAutoDefault(false);
    grid_->setFocus();
    askBeforeDiscarding(this);
}

CollectionForm::~CollectionForm()
{
    // The destructor runs however the window ends, saved or backed out, so the key's rows are
    // dropped either way; a SqlError must not escape a destructor, so it is swallowed.
    try {
        service_.release(order_.key);
    } catch (const SqlError&) {
        // Left-over rows are cleared when the station's first desk starts.
    }
}

// Returns false only when open() refuses, after warning the clerk; it returns true once the window
// has been shown, whether or not anything was collected.
bool CollectionForm::openFor(QSqlDatabase db, const QString& orderNumber, qint64 lineId, CollectCommand command,
                             QWidget* parent)
{
    const CollectionOpening o = CollectionService(db).open(orderNumber, lineId, command);
    if (!o.status) {
        Prompter::instance().warn(o.status.message);
        return false;
    }
    // The form lives on the stack, so its destructor releases the rows as soon as exec() returns.
    CollectionForm form(db, o.order, parent);
    form.exec();
    return true;
}

// Replaces rows_ with the stored rows and rebuilds every item; on a read error both rows_ and the
// grid keep their previous contents.
void CollectionForm::loadRows()
{
    try {
        rows_ = service_.rows(order_.key);
    } catch (const SqlError& e) {
        reportError(e.text());
        return;
    }
    loading_ = true;
    // Keeping the same row count keeps the existing cell widgets, so each row's bucket combo is
    // created once and reused on every reload.
    grid_->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        const CollectionRow& row = rows_.at(r);
        grid_->setItem(r, ColProduct, fixedItem(row.product));
        grid_->setItem(r, ColType, fixedItem(row.productType));
        grid_->setItem(r, ColQuantity, fixedItem(row.quantity.toString(), true));
        grid_->setItem(r, ColPrice, fixedItem(row.unitPrice.toString(2), true));
        grid_->setItem(r, ColDue, fixedItem(row.due.toString(2), true));
        grid_->setItem(r, ColReturned, editableItem(QString::number(row.returned)));
        grid_->setItem(r, ColLent, editableItem(QString::number(row.lent)));
        grid_->setItem(r, ColRented, editableItem(QString::number(row.rented)));
        grid_->setItem(r, ColDeposit, editableItem(row.deposit.toString(2)));
        auto* bucket = qobject_cast<QComboBox*>(grid_->cellWidget(r, ColBucket));
        if (!bucket) {
            bucket = new QComboBox(grid_);
            bucket->setObjectName(u"bucketBox%1"_s.arg(r));
            // The empty first entry lets a row have no bucket name.
            bucket->addItem(QString());
            bucket->addItems(order_.bucketNames);
            grid_->setCellWidget(r, ColBucket, bucket);
            // The row index is captured by value; a combo change is routed through cellChanged as
            // if ColBucket had been edited.
            connect(bucket, &QComboBox::currentTextChanged, this, [this, r] { cellChanged(r, ColBucket); });
        }
        // A stored name missing from the list is added, so it shows instead of silently becoming a
        // different choice.
        if (bucket->findText(row.bucketName) < 0)
            bucket->addItem(row.bucketName);
        // This emits currentTextChanged, but loading_ is still true, so cellChanged ignores it.
        bucket->setCurrentText(row.bucketName);
    }
    loading_ = false;
}

void CollectionForm::cellChanged(int r, int column)
{
    // Changes raised by loading, rows outside rows_, and the fixed columns (product through due)
    // are ignored.
    if (loading_ || r < 0 || r >= rows_.size() || column < ColReturned)
        return;
    // A copy is edited; rows_ takes it only after setRow succeeds, so rows_ always mirrors what is
    // stored.
    CollectionRow row = rows_.at(r);
    if (column == ColBucket) {
        row.bucketName = qobject_cast<QComboBox*>(grid_->cellWidget(r, ColBucket))->currentText();
    } else {
        const QString text = grid_->item(r, column)->text().trimmed();
        if (column == ColDeposit) {
            // A blank deposit counts as 0. Text that does not parse warns, and loadRows puts the
            // stored value back into the cell.
            const auto m = Money::parse(text.isEmpty() ? u"0"_s : text);
            if (!m) {
                Prompter::instance().warn(u"租桶押金必须是数字！！"_s);
                loadRows();
                return;
            }
            row.deposit = *m;
        } else {
            // A blank count counts as 0; text parseCount refuses is explained by countRefusal, and
            // the grid reloads the stored value.
            const auto n = text.isEmpty() ? std::optional<qint64>(0) : books::parseCount(text);
            if (!n) {
                Prompter::instance().warn(books::countRefusal(text, u"数量必须是整数！！"_s));
                loadRows();
                return;
            }
            (column == ColReturned ? row.returned : column == ColLent ? row.lent : row.rented) = *n;
        }
    }
    try {
        service_.setRow(order_.key, row);
        rows_[r] = row;
    } catch (const SqlError& e) {
        reportError(e.text());
        loadRows();
    }
}

// With no button checked, checkedId() is -1 and the kind counts as Cash.
PayKind CollectionForm::kind() const { return PayKind(kinds_->checkedId() < 0 ? int(PayKind::Cash) : kinds_->checkedId()); }

// setChecked does not emit idClicked, so kindChosen is called directly to apply the kind.
void CollectionForm::setKind(PayKind k)
{
    if (QRadioButton* b = kindButtons_.value(int(k)))
        b->setChecked(true);
    kindChosen(k);
}

void CollectionForm::kindChosen(PayKind k)
{
    // The ticket-tracking row is shown only for payment by tickets.
    tracking_->setVisible(k == PayKind::Tickets);
    // The window says which payment it registers: the three ways in share one form.
    static const QHash<int, QString> titles{{int(PayKind::Cash), u"收款"_s},       {int(PayKind::Tickets), u"收票"_s},
                                            {int(PayKind::Signed), u"签单"_s},     {int(PayKind::Card), u"卡付款"_s},
                                            {int(PayKind::PrepaidReceipt), u"预付款回单"_s}, {int(PayKind::Free), u"免费"_s}};
    setWindowTitle(u"回单登记 — "_s + titles.value(int(k)));
    ticketUse_->setVisible(k == PayKind::Tickets);
    try {
        // Only when the kind changes the amounts does chooseKind return a due; then both 应收 and 实收
        // are reset to it, which overwrites anything the clerk typed into 实收, and the grid reloads
        // the repriced rows.
        if (const auto due = service_.chooseKind(order_.key, k)) {
            due_->setText(due->toString(2));
            received_->setText(due->toString(2));
            loadRows();
        }
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    // Runs after any reload, so the usage text reflects the current rows.
    showTicketUse();
}

void CollectionForm::showTicketUse()
{
    if (kind() != PayKind::Tickets)
        return;
    QStringList parts;
    readOrReport([&] {
        for (const CollectionRow& row : rows_) {
            // Tickets are counted as the quantity's units divided by Money::kScale; the integer
            // division drops any fractional part.
            const qint64 take = row.quantity.units() / Money::kScale;
            // The remainder is worked out per row, so two rows of one product each subtract only
            // their own use: with a balance of 5 and two rows of 3, each reads 余2.
            // ticketsMayGoBelowZero sums per product instead.
            const qint64 left = books::ticketBalance(db_, order_.customerId, row.product) - take;
            parts << u"%1 用%2张水票，余%3张"_s.arg(row.product).arg(take).arg(left);
        }
    });
    ticketUse_->setText(u"水票付款："_s + parts.join(u"；"_s));
}

// True lets the save go on: always for kinds other than tickets, false if the balances could not
// be read, otherwise the clerk's answer when any product would fall below zero.
bool CollectionForm::ticketsMayGoBelowZero()
{
    if (kind() != PayKind::Tickets)
        return true;
    QStringList shortOf;
    const bool read = readOrReport([&] {
        QHash<QString, qint64> need;
        for (const CollectionRow& row : rows_)
            need[row.product] += row.quantity.units() / Money::kScale;
        for (auto it = need.cbegin(); it != need.cend(); ++it) {
            const qint64 have = books::ticketBalance(db_, order_.customerId, it.key());
            if (have - it.value() < 0)
                shortOf << u"%1：剩余%2张，本次用%3张"_s.arg(it.key()).arg(have).arg(it.value());
        }
    });
    // A failed read stops the save, so a shortage is never passed over unseen.
    if (!read)
        return false;
    if (shortOf.isEmpty())
        return true;
    return Prompter::instance().confirm(u"以下产品的水票不够，付款后该客户的水票余额将小于0：\n"_s + shortOf.join(u'\n') +
                                        u"\n是否继续？"_s);
}

// Blank input is ignored; the same number may be added twice. The field is cleared and refocused,
// ready for the next number.
void CollectionForm::addTicket()
{
    const QString number = ticketNumber_->text().trimmed();
    if (number.isEmpty())
        return;
    tickets_->addItem(number);
    ticketNumber_->clear();
    ticketNumber_->setFocus();
}

void CollectionForm::removeTicket()
{
    // With nothing selected, currentRow() is -1, takeItem returns null, and deleting null does
    // nothing.
    delete tickets_->takeItem(tickets_->currentRow());
}

void CollectionForm::openTutorial()
{
    const QString site = Session::current().station.companySite;
    const QUrl url = QUrl::fromUserInput(site);
    // An empty site, an invalid URL, or a failed attempt to open it each lead to the same warning.
    if (site.isEmpty() || !url.isValid() || !QDesktopServices::openUrl(url))
        Prompter::instance().warn(u"无法打开网址："_s + site);
}

void CollectionForm::confirm()
{
    // A cell still being typed into counts.
    if (QWidget* editor = grid_->focusWidget(); editor && editor != grid_)
        grid_->setFocus();
    // The ticket check comes first, so declining it leaves the window exactly as it was.
    if (!ticketsMayGoBelowZero())
        return;
    CollectionInput in;
    in.kind = kind();
    in.warehouse = warehouse_->currentText();
    in.received = received_->text();
    in.time = QDateTime(date_->date(), time_->time());
    in.signer = signer_->text().trimmed();
    // Tracking counts only when paying by tickets, even if the checkbox was left on under another
    // kind.
    in.tracking = trackingOn_->isChecked() && in.kind == PayKind::Tickets;
    for (int i = 0; i < tickets_->count(); ++i)
        in.ticketNumbers << tickets_->item(i)->text();
    try {
        // An unknown worker is warned about and cleared, so the collection goes on with no worker
        // and hence no commission; a failed lookup stops the save.
        if (service_.commission(worker_->currentText()) == WorkerCommission::Unknown) {
            Prompter::instance().warn(QString::fromUtf8(kUnknownWorker));
            worker_->setCurrentText(QString());
        }
    } catch (const SqlError& e) {
        reportError(e.text());
        return;
    }
    in.worker = worker_->currentText();
    result_ = service_.collect(order_, in);
    if (!result_.status) {
        // A refused check or a failed transaction: nothing was written; the window keeps what
        // the clerk entered, so the save can be tried again.
        Prompter::instance().warn(result_.status.message);
        // The board is refreshed only when the transaction actually ran, so it shows the lines'
        // current state.
        if (result_.checksPassed)
            Navigator::instance().notifyOrdersChanged();
        return;
    }
    // Line notices appear only after a successful commit, just before the window closes.
    showNotices(result_.notices);
    Navigator::instance().notifyOrdersChanged();
    accept();
}

// ---------------------------------------------------------------- batch collection

namespace {
// BNumber carries the tick box and BId the hidden line id; query() fills the cells in exactly this
// order.
enum BatchColumn { BNumber, BProduct, BQuantity, BDue, BName, BPhone, BAddress, BId, BKind, BCustomer, BCount };
}

BatchCollectionForm::BatchCollectionForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db), service_(db)
{
    setObjectName(u"TFchengpi_shoukuan"_s);
    setWindowTitle(u"成批收款"_s);
    resize(980, 640);

    // The filter bar is the one batch shipping uses; this window keeps pointers to its widgets for
    // query().
    const BatchFilterBar bar = makeBatchFilterBar(u"查询未收款"_s, this);
    QGroupBox* top = bar.box;
    byWorker_ = bar.byWorker;
    worker_ = bar.worker;
    byDate_ = bar.byDate;
    from_ = bar.from;
    to_ = bar.to;
    query_ = bar.query;

    list_ = new QTableWidget(0, BCount, this);
    list_->setObjectName(u"lineList"_s);
    list_->setHorizontalHeaderLabels({u"单据编号"_s, u"产品名称"_s, u"数量"_s, u"应付货款"_s, u"客户姓名"_s, u"电话"_s, u"地址"_s,
                                      u"id"_s, u"收款方式"_s, u"客户编号"_s});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->horizontalHeader()->resizeSection(BNumber, 140);
    list_->horizontalHeader()->resizeSection(BAddress, 160);
    for (int c : {BQuantity, BDue, BId, BCustomer})
        list_->horizontalHeader()->resizeSection(c, 64);
    // The line's record number only ties a row to its line; the clerk reads the order number.
    list_->setColumnHidden(BId, true);
    // Tab leaves the list for the buttons; the arrows move within it.
    list_->setTabKeyNavigation(false);
    list_->verticalHeader()->setDefaultSectionSize(22);

    auto* bottom = new QGroupBox(u"操作"_s, this);
    auto* bl = new QHBoxLayout(bottom);
    auto* warehouseLabel = new QLabel(u"空桶放入库房"_s, bottom);
    warehouse_ = new QComboBox(bottom);
    warehouse_->setObjectName(u"warehouseBox"_s);
    keepComboWidth(warehouse_, 10);
    warehouseLabel->setBuddy(warehouse_);
    uniform_ = new QCheckBox(u"统一修改收款方式为"_s, bottom);
    uniform_->setObjectName(u"uniformCheck"_s);
    uniformKind_ = new QComboBox(bottom);
    uniformKind_->setObjectName(u"uniformKindBox"_s);
    uniformKind_->addItems({u"现金"_s, u"水票"_s, u"签单"_s});
    all_ = new QCheckBox(u"全部选中"_s, bottom);
    all_->setObjectName(u"allCheck"_s);
    confirm_ = makeButton(u"确定"_s, u"confirmButton"_s, bottom);
    quit_ = makeButton(u"退出"_s, u"quitButton"_s, bottom);
    bl->addWidget(warehouseLabel);
    bl->addWidget(warehouse_);
    bl->addSpacing(16);
    bl->addWidget(uniform_);
    bl->addWidget(uniformKind_);
    bl->addSpacing(16);
    bl->addWidget(all_);
    bl->addStretch();
    bl->addWidget(confirm_);
    bl->addWidget(quit_);

    auto* main = new QVBoxLayout(this);
    main->addWidget(top);
    main->addWidget(list_, 1);
    main->addWidget(bottom);

    // The worker and warehouse lists are filled once; if that fails the combos stay empty and the
    // window still opens.
    try {
        worker_->addItems(service_.allWorkers());
        warehouse_->addItems(service_.warehouses());
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    connect(query_, &QPushButton::clicked, this, &BatchCollectionForm::query);
    connect(confirm_, &QPushButton::clicked, this, &BatchCollectionForm::collect);
    connect(quit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(all_, &QCheckBox::clicked, this, &BatchCollectionForm::tickAll);
    connect(list_, &QTableWidget::cellChanged, this, &BatchCollectionForm::itemChanged);
    // Enter or a double click ticks the current row, so the list works from the keyboard.
    connect(list_, &QTableWidget::cellActivated, this, [this](int row) { setTicked(row, !isTicked(row)); });
}

// Builds the filter from the bar. On a read error both lines_ and the list keep their previous
// contents.
void BatchCollectionForm::query()
{
    UnpaidFilter f;
    f.byWorker = byWorker_->isChecked();
    f.worker = worker_->currentText();
    f.byDate = byDate_->isChecked();
    f.from = from_->date();
    f.to = to_->date();
    try {
        lines_ = service_.unpaid(f);
    } catch (const SqlError& e) {
        reportError(e.text());
        return;
    }
    // ticking_ makes itemChanged ignore the signals that setItem and setCheckState raise while the
    // list is filled.
    ticking_ = true;
    // Clearing to zero rows first discards every old item, so each row is built from fresh items.
    list_->setRowCount(0);
    list_->setRowCount(int(lines_.size()));
    for (int r = 0; r < lines_.size(); ++r) {
        const UnpaidLine& l = lines_.at(r);
        const QStringList cells = {l.orderNumber, l.product, l.quantity.toString(), l.amountDue.toString(2), l.name, l.phone,
                                   l.address, QString::number(l.id), l.paymentKind, QString::number(l.customerId)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            if (c == BQuantity || c == BDue || c == BId || c == BCustomer)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == BNumber) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                // When 全部选中 is on, newly listed rows start ticked.
                item->setCheckState(all_->isChecked() ? Qt::Checked : Qt::Unchecked);
            }
            list_->setItem(r, c, item);
        }
    }
    ticking_ = false;
}

int BatchCollectionForm::rowCount() const { return list_->rowCount(); }

void BatchCollectionForm::setTicked(int row, bool on)
{
    if (QTableWidgetItem* item = list_->item(row, BNumber))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool BatchCollectionForm::isTicked(int row) const
{
    const QTableWidgetItem* item = list_->item(row, BNumber);
    return item && item->checkState() == Qt::Checked;
}

// Ticking or unticking one row does the same to every row with the same order number, matching
// collectBatch, which pays every unpaid line of an order with any ticked line. For example, if
// rows 0 and 2 belong to one order, ticking 0 ticks 2. ticking_ stops the setTicked calls from
// propagating again.
void BatchCollectionForm::itemChanged(int row, int column)
{
    if (ticking_ || column != BNumber || row < 0 || row >= lines_.size())
        return;
    ticking_ = true;
    const bool on = isTicked(row);
    for (int r = 0; r < lines_.size(); ++r) {
        if (r != row && lines_.at(r).orderNumber == lines_.at(row).orderNumber)
            setTicked(r, on);
    }
    ticking_ = false;
}

// Every row gets the same state, so no propagation by order is needed and ticking_ suppresses it.
void BatchCollectionForm::tickAll(bool on)
{
    ticking_ = true;
    for (int r = 0; r < list_->rowCount(); ++r)
        setTicked(r, on);
    ticking_ = false;
}

void BatchCollectionForm::collect()
{
    // The note appears before every batch collection, even when nothing is ticked.
    Prompter::instance().inform(QString::fromUtf8(kBatchNote));
    QList<qint64> ids;
    for (int r = 0; r < list_->rowCount(); ++r) {
        if (isTicked(r))
            ids << lines_.at(r).id;
    }
    std::optional<PayKind> kind;
    if (uniform_->isChecked()) {
        const QString k = uniformKind_->currentText();
        // Only the three texts added to uniformKind_ can appear; any text other than 水票 or 签单 maps
        // to Cash.
        kind = k == u"水票"_s ? PayKind::Tickets : k == u"签单"_s ? PayKind::Signed : PayKind::Cash;
    }
    // The ids are passed even when the list is empty; the service decides what to report.
    batch_ = service_.collectBatch(ids, kind, warehouse_->currentText());
    if (!batch_.status) {
        Prompter::instance().warn(batch_.status.message);
        return;
    }
    Prompter::instance().inform(batch_.status.message);
    showNotices(batch_.notices);
    // Lines that another desk paid or removed in the meantime are counted, not collected, and the
    // clerk is told how many.
    if (batch_.skipped > 0)
        Prompter::instance().inform(u"有%1行订单已经被其他电脑收款或者删除，本次没有收款"_s.arg(batch_.skipped));
    Navigator::instance().notifyOrdersChanged();
    accept();
}

}  // namespace wd::orders
