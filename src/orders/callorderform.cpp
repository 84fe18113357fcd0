/*
 * Builds the call order window on top of the shared order entry form and handles an arriving call:
 * openFor fills in the caller's number, shows the window with or without taking the keyboard, and
 * runs the phone lookup while a HeldPrompter collects its messages. Those messages wait in
 * notices_ and are shown by showNotices once the window becomes active, either through changeEvent
 * or through a queued call. The three lookup overrides load a found customer, list a caller's
 * several addresses on the DBGrid2 page, or switch to a new customer. done emits closing only once
 * before the base class closes the window.
 */
#include "orders/callorderform.h"

#include "customers/customersearch.h"
#include "data/dates.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QTimer>
#include <utility>

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace wd::orders {

namespace {
const QString kNotFound = u"没有找到该客户信息，自动识别为新客户，如果您认为是老客户，请重新选择"_s;

// Keeps the messages of a step instead of showing them: a box opened inside the dispatch
// would hold back every call behind it.
class HeldPrompter final : public Prompter {
public:
    explicit HeldPrompter(Prompter& through) : through_(through) {}
    // Each message is stored as (warning flag, (text, caption)); openFor moves them into notices_
    // after the lookup.
    void inform(const QString& text, const QString& caption) override { held << std::pair{false, std::pair{text, caption}}; }
    void warn(const QString& text, const QString& caption) override { held << std::pair{true, std::pair{text, caption}}; }
    // A confirmation needs its answer during the step, so it goes straight to the real prompter.
    bool confirm(const QString& text, const QString& caption) override { return through_.confirm(text, caption); }
    QList<std::pair<bool, std::pair<QString, QString>>> held;

private:
    Prompter& through_;
};
}  // namespace

FormVariant CallOrderForm::callVariant()
{
    FormVariant v;
    // Static and free of members, because it is built before the base class is constructed and is
    // handed to it.
    v.rules.freeKeepsOriginalPrice = true;
    v.rules.warnUnknownCommissionMode = false;
    v.rules.failurePrefix = u"下单失败："_s;
    v.rules.customerOnlyNeedsPhone = false;
    v.saveCaption = u"确定(&S)"_s;
    v.basketGridName = u"DBGrid1"_s;
    v.nameList = false;
    v.addressLookup = false;
    v.regionNarrowsWorkers = false;
    v.pickersFollowAppointment = false;
    v.appointmentNotice = false;
    v.pickerMode = u"销售2"_s;
    return v;
}

CallOrderForm::CallOrderForm(QSqlDatabase db, QWidget* parent) : OrderEntryForm(std::move(db), callVariant(), parent)
{
    setObjectName(u"Txiaoshou2"_s);
    // Non-modal and a top-level window of its own, so several calls can stay open side by side.
    setModal(false);
    setWindowFlag(Qt::Window);

    addresses_ = new QTableWidget(0, 1, this);
    addresses_->setObjectName(u"DBGrid2"_s);
    addresses_->setHorizontalHeaderLabels({u"联系地址"_s});
    addresses_->horizontalHeader()->setStretchLastSection(true);
    addresses_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addresses_->setSelectionBehavior(QAbstractItemView::SelectRows);
    addresses_->setSelectionMode(QAbstractItemView::SingleSelection);
    panelPages_->addTab(addresses_, u"该客户对应多个地址"_s);
    panelPages_->setCurrentWidget(addresses_);
    // The column is ignored: the table has one column, and each row indexes found_, which
    // listAddresses fills in the same order.
    connect(addresses_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { chooseAddress(row); });

    orderedToday_ = new QLabel(u"该客户今日已经订过水了"_s, this);
    orderedToday_->setObjectName(u"Label35"_s);
    orderedToday_->setStyleSheet(u"color: red; font-weight: bold"_s);
    orderedToday_->hide();
    recording_ = new QLabel(this);
    recording_->setObjectName(u"Label31"_s);
    recording_->setStyleSheet(u"color: #1f4e8c"_s);
    // Under the customer's fields, where the clerk looks first.
    if (auto* fields = qobject_cast<QGridLayout*>(customerNumber_->parentWidget()->layout())) {
        // The new rows go below the last row in use and span every column.
        const int row = fields->rowCount();
        fields->addWidget(orderedToday_, row, 0, 1, fields->columnCount());
        fields->addWidget(recording_, row + 1, 0, 1, fields->columnCount());
    }

    // A call starts as an existing customer until the lookup decides.
    oldCustomer_->setChecked(true);
    customerNumber_->setText(QString::fromUtf8(kNoCustomer));
    fitSmallScreen();
    phone_->setFocus();
}

void CallOrderForm::openFor(const QString& number, const QString& captionPrefix, const QString& orderKind,
                            const QDateTime& at, bool takeFocus)
{
    number_ = number;
    orderKind_ = orderKind;
    phone_->setText(number);
    setWindowTitle(captionPrefix + number);
    recording_->clear();
    if (at.isValid())
        openedAt_->setText(dates::isoDateTime(at));
    // Only the minimized bit is cleared, so a maximized or full-screen state is kept.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (takeFocus) {
        show();
        raise();
        activateWindow();
    } else {
        // Some platforms activate every window they show: the keyboard goes back where it was.
        keyboardWasIn_ = QApplication::focusWidget();
        // The saved widget counts only during the grace period: after kActivationGraceMs (500 ms),
        // a later activation, such as the clerk clicking here, keeps the keyboard in this window.
        QTimer::singleShot(kActivationGraceMs, this, [this] { keyboardWasIn_ = nullptr; });
        // The attribute is set only around this show(), so later shows, as in bringForward,
        // activate normally.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        // The clerk goes on seeing the text being typed; this window flashes behind it.
        if (keyboardWasIn_)
            keyboardWasIn_->window()->raise();
        QApplication::alert(this);
    }
    // Focus inside this window is set in both cases; without activation it takes effect when the
    // window later becomes active.
    phone_->setFocus();

    Prompter& prompter = Prompter::instance();
    // The held prompter is installed only for the lookup and the previous one is put back right
    // after, so the lookup's inform and warn calls land in held.held instead of opening boxes.
    HeldPrompter held(prompter);
    Prompter::install(&held);
    lookupByPhone();
    Prompter::install(&prompter);
    // The caller's number stays as it came: the cursor waits at its end, nothing selected
    // that a first key would overwrite.
    const auto unselect = [phone = QPointer<QLineEdit>(phone_)] {
        if (phone) {
            phone->deselect();
            phone->end(false);
        }
    };
    unselect();
    // Run once now and once on the next pass of the event loop, so a selection made after this
    // returns is also undone.
    QTimer::singleShot(0, phone_, unselect);
    for (const auto& [warning, message] : held.held)
        notices_ << Notice{warning, message.first, message.second};
    // Without takeFocus the notices wait for changeEvent, which shows them when the clerk
    // activates the window.
    if (!notices_.isEmpty() && takeFocus)
        QTimer::singleShot(0, this, &CallOrderForm::showNotices);
}

void CallOrderForm::changeEvent(QEvent* event)
{
    OrderEntryForm::changeEvent(event);
    // Only the moment this window becomes active matters here.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // exchange clears keyboardWasIn_, so the keyboard is sent back only once; the notices are not
    // shown on that activation and wait for the next one.
    if (QPointer<QWidget> back = std::exchange(keyboardWasIn_, nullptr)) {
        back->activateWindow();
        back->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    if (!notices_.isEmpty())
        QTimer::singleShot(0, this, &CallOrderForm::showNotices);
}

void CallOrderForm::bringForward()
{
    keyboardWasIn_ = nullptr;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void CallOrderForm::showNotices()
{
    // The list is taken out first: each notice is shown once, and notices added while a box is
    // open are kept for a later call.
    const QList<Notice> notices = std::exchange(notices_, {});
    Prompter& p = Prompter::instance();
    for (const Notice& n : notices) {
        // Over this window, whichever window is active: the message is about this caller.
        if (dynamic_cast<MessageBoxPrompter*>(&p)) {
            // An empty caption becomes "提示".
            const QString caption = n.caption.isEmpty() ? u"提示"_s : n.caption;
            if (n.warning)
                QMessageBox::warning(this, caption, n.text);
            else
                QMessageBox::information(this, caption, n.text);
        } else if (n.warning) {
            p.warn(n.text, n.caption);
        } else {
            p.inform(n.text, n.caption);
        }
    }
}

QString CallOrderForm::openedAt() const { return openedAt_->text(); }
QString CallOrderForm::recordingFile() const { return recording_->text(); }
void CallOrderForm::setRecordingFile(const QString& path)
{
    recording_->setText(path);
    recording_->setToolTip(path);
}
QString CallOrderForm::customerName() const { return name_->currentText(); }
QString CallOrderForm::customerNumberText() const { return customerNumber_->text(); }
QString CallOrderForm::address() const { return address_->currentText(); }

OrderInput CallOrderForm::gatherInput() const
{
    OrderInput in = OrderEntryForm::gatherInput();
    // The recording path shown in Label31 goes with the order.
    in.recordingFile = recording_->text();
    return in;
}

void CallOrderForm::listAddresses(const QList<QSqlRecord>& customers)
{
    // found_ keeps the records, so chooseAddress can load the one whose row was double-clicked.
    found_ = customers;
    addresses_->setRowCount(int(customers.size()));
    for (int i = 0; i < customers.size(); ++i)
        addresses_->setItem(i, 0, new QTableWidgetItem(customers.at(i).value(u"联系地址"_s).toString()));
}

void CallOrderForm::runPhoneLookup(const QString& phone)
{
    // An empty phone opens the customer picker instead of searching.
    if (phone.trimmed().isEmpty()) {
        openPicker();
        return;
    }
    guarded([&] {
        // The device's number is taken whole and comes with the caller's facts; a typed number is
        // searched as contained text.
        CallerFound found;
        // The whole-number lookup applies only while the field still holds the number the call
        // came with; once the clerk edits it, the contained-text search is used.
        if (wholeNumber_ && phone == number_) {
            found = entry().loadCaller(phone);
        } else {
            found.customers = entry().customersByPhone(phone);
            // Facts are loaded only for a single match; with several matches the clerk chooses on
            // the addresses page.
            if (found.customers.size() == 1)
                found.facts = entry().load(found.customers.first());
        }
        listAddresses(found.customers);
        // The ordered-today label shows only when facts were loaded and report an order today;
        // with no match or several matches it is hidden.
        orderedToday_->setVisible(found.facts && found.facts->orderedToday);
        if (found.customers.isEmpty()) {
            goNewCustomer();
        } else if (found.facts) {
            applyFacts(*found.facts);
        } else {
            Prompter::instance().inform(u"该电话对应多个联系地址，请在右方手工选择一个地址"_s);
            panelPages_->setCurrentWidget(addresses_);
        }
    });
}

void CallOrderForm::chooseAddress(int row)
{
    if (row < 0 || row >= found_.size())
        return;
    loadFound(found_.at(row), false);
}

void CallOrderForm::runNameLookup(const QString& name)
{
    if (name.trimmed().isEmpty()) {
        openPicker();
        return;
    }
    guarded([&] {
        const QList<QSqlRecord> rows = entry().customersExact(LookupField::Name, name);
        // Unlike the code lookup, a name with no match first empties the customer fields, so
        // nothing of the previous customer stays with the new one.
        if (rows.isEmpty()) {
            type_->setEditText(QString());
            region_->setEditText(QString());
            name_->setEditText(QString());
            company_->clear();
            address_->setEditText(QString());
            remark_->clear();
            goNewCustomer();
            Prompter::instance().inform(kNotFound);
        } else if (rows.size() == 1) {
            loadFound(rows.first());
        } else {
            Prompter::instance().inform(u"找到的客户数量不唯一！！"_s);
            // Several matches open the picker filtered on the trimmed name in the 姓名 field.
            openPicker(name.trimmed(), u"姓名"_s);
        }
    });
}

void CallOrderForm::runCodeLookup(const QString& code)
{
    if (code.trimmed().isEmpty()) {
        openPicker();
        return;
    }
    guarded([&] {
        const QList<QSqlRecord> rows = entry().customersExact(LookupField::Code, code);
        if (rows.isEmpty()) {
            goNewCustomer();
            Prompter::instance().inform(kNotFound);
        } else {
            // With several customers sharing a code, the first record returned is loaded without
            // asking.
            loadFound(rows.first());
        }
    });
}

void CallOrderForm::afterSave(const SaveResult& result)
{
    // Only a stored order makes the call an order in the history.
    ordered_ = true;
    // The number stays readable through orderNumber() for the call history; it is recorded before
    // the base class handles the save.
    orderNumber_ = result.orderNumber;
    OrderEntryForm::afterSave(result);
}

void CallOrderForm::clearCustomerFields()
{
    phone_->clear();
    name_->setEditText(QString());
    code_->clear();
    company_->clear();
    address_->setEditText(QString());
    remark_->clear();
    customerNumber_->setText(QString::fromUtf8(kNoCustomer));
}

void CallOrderForm::done(int result)
{
    // closed_ makes the closing signal and the clearing happen only once, even if done is called
    // again; the base done runs every time.
    if (!closed_) {
        closed_ = true;
        emit closing(this);
        // The fields are cleared after closing is emitted, so a directly connected receiver still
        // reads the caller's name, number and address.
        clearCustomerFields();
    }
    OrderEntryForm::done(result);
}

}  // namespace wd::orders
