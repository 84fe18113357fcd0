/*
 * Three windows over the SMS data. The account dialog stores an account only after the gateway
 * accepts it, then starts or stops the shared sender. The send window builds a numbers list from
 * customer searches and queues it as outbox rows. The outbox view lists, filters and deletes those
 * rows and reloads on each rowDone. None of them sends anything itself: the sender picks queued
 * rows up on its own ticks.
 */
#include "sms/smsforms.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "sms/outbox.h"
#include "sms/sender.h"
#include "ui/deskkeys.h"
#include "ui/prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFormLayout>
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
#include <QTableView>
#include <QVBoxLayout>

namespace wd::sms {

namespace {
// One outbox row carries at most this many numbers, so a long list never makes an address the
// gateway refuses.
constexpr int kNumbersPerRow = 100;
// Shared by both delete buttons of the outbox view.
const QString kNothingToDelete = u"没有符合条件的数据，无法删除！！"_s;
}  // namespace

// ---------------------------------------------------------------- account

SmsAccountForm::SmsAccountForm(QSqlDatabase db, SmsSender& sender, QWidget* parent)
    : QDialog(parent), db_(std::move(db)), sender_(sender)
{
    setObjectName(u"TFduanxin_zhanghu"_s);
    setWindowTitle(u"短信帐户设置"_s);

    user_ = new QLineEdit(this);
    user_->setObjectName(u"Edit1"_s);
    password_ = new QLineEdit(this);
    password_->setObjectName(u"Edit2"_s);
    password_->setEchoMode(QLineEdit::Password);
    signature_ = new QLineEdit(this);
    signature_->setObjectName(u"Edit3"_s);
    address_ = new QLineEdit(this);
    address_->setObjectName(u"gatewayAddress"_s);
    address_->setPlaceholderText(u"http://主机:端口"_s);

    auto* kinds = new QGroupBox(u"短信网关"_s, this);
    auto* kindsLayout = new QVBoxLayout(kinds);
    auto* group = new QButtonGroup(this);
    // The order of these buttons is the GatewayKind order: button i is kind i, which kindIndex,
    // the load step and every GatewayKind(kindIndex()) cast rely on.
    const QStringList texts{u"短信网关1"_s, u"短信网关2"_s, u"中亿传媒0739"_s,
                            u"中亿传媒106(支持回复，但回复要二次开发)"_s};
    for (int i = 0; i < texts.size(); ++i) {
        auto* r = new QRadioButton(texts.at(i), kinds);
        r->setObjectName(u"RadioButton%1"_s.arg(i + 1));
        group->addButton(r, i);
        kindsLayout->addWidget(r);
        kinds_ << r;
    }
    // With no stored account, the last kind, Zy106, is preselected; this happens before the toggle
    // connection, so it triggers no address load.
    kinds_.last()->setChecked(true);
    // Switching the kind replaces the address field with that kind's saved station address,
    // dropping whatever was typed there.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            showAddress();
    });

    detail_ = new QLabel(this);
    detail_->setObjectName(u"balanceLabel"_s);

    auto* form = new QFormLayout;
    form->addRow(u"帐户名"_s, user_);
    form->addRow(u"密码"_s, password_);
    form->addRow(u"自动发短信尾部文字："_s, signature_);
    form->addRow(kinds);
    form->addRow(u"网关地址"_s, address_);
    form->addRow(detail_);

    ok_ = makeButton(u"确定"_s, u"btnOk"_s, this);
    delete_ = makeButton(u"删除帐户"_s, u"btnDelete"_s, this);
    balance_ = makeButton(u"查询余额"_s, u"btnBalance"_s, this);
    auto* close = makeButton(u"关闭"_s, u"btnClose"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(delete_);
    buttons->addWidget(balance_);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &SmsAccountForm::confirm);
    connect(delete_, &QPushButton::clicked, this, &SmsAccountForm::removeAccount);
    connect(balance_, &QPushButton::clicked, this, &SmsAccountForm::queryBalance);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Only 确定 is the default button, so Enter in a field confirms rather than deleting or
    // querying.
    for (QPushButton* b : {delete_, balance_, close})
        b->setAutoDefault(false);
    ok_->setDefault(true);

    readOrReport([&] {
        const StoredAccount s = loadAccount(db_);
        if (!s.exists)
            return;
        user_->setText(s.account.user);
        password_->setText(s.account.password);
        // The stored signature is shown, so that saving the account again keeps it.
        signature_->setText(s.signature);
        // The stored kind's enum value is used directly as the button index.
        kinds_.at(int(s.account.kind))->setChecked(true);
    });
    // Called explicitly because no toggle fires when the stored kind is the already checked Zy106,
    // and the field must match the checked kind before check compares it.
    showAddress();
    resize(460, sizeHint().height());
    askBeforeDiscarding(this);
}

// Falls back to 0, kind One, if no button is checked.
int SmsAccountForm::kindIndex() const
{
    for (int i = 0; i < kinds_.size(); ++i)
        if (kinds_.at(i)->isChecked())
            return i;
    return 0;
}

// The address comes from the current session's station folder, the same folder check writes to.
void SmsAccountForm::showAddress()
{
    address_->setText(baseAddress(Session::current().stationFolder, GatewayKind(kindIndex())));
}

void SmsAccountForm::confirm() { check(true); }

// Kind One opens its check address in the desktop browser instead of asking in the background; the
// other kinds run the same check as 确定, which also saves the account when it is valid.
void SmsAccountForm::queryBalance()
{
    const Account a{user_->text().trimmed(), password_->text(), GatewayKind(kindIndex())};
    if (a.kind == GatewayKind::One) {
        QDesktopServices::openUrl(sender_.accountCheckUrl(a));
        return;
    }
    check(true);
}

// An edited address is written to the station settings first, because the sender builds the check
// address from the stored setting; a refused address stops here with its error. The three action
// buttons stay disabled until the answer, so this form never has two checks out.
void SmsAccountForm::check(bool store)
{
    const QString folder = Session::current().stationFolder;
    const GatewayKind kind = GatewayKind(kindIndex());
    if (address_->text().trimmed() != baseAddress(folder, kind)) {
        QString error;
        if (!setBaseAddress(folder, kind, address_->text(), &error)) {
            Prompter::instance().warn(error);
            return;
        }
    }
    const Account a{user_->text().trimmed(), password_->text(), kind};
    const QString signature = signature_->text();
    for (QPushButton* b : {ok_, delete_, balance_})
        b->setEnabled(false);
    // The dialog may be closed before the answer arrives; self is then null and the callback does
    // nothing.
    QPointer<SmsAccountForm> self(this);
    // a and signature are captured by value, so anything typed during the check does not change
    // what gets saved.
    sender_.checkAccount(a, [self, a, signature, store](AccountVerdict v, QString error) {
        if (!self)
            return;
        for (QPushButton* b : {self->ok_, self->delete_, self->balance_})
            b->setEnabled(true);
        self->detail_->setText(v.detail);
        Prompter& p = Prompter::instance();
        if (!error.isEmpty()) {
            p.warn(u"无法连接短信网关："_s + error);
        } else if (!v.valid) {
            p.warn(u"短信帐户和密码错误！！"_s);
        } else if (store) {
            // Saving needs a valid answer and store set. The sender is started afterwards, which
            // resumes it if a tick had stopped it for lack of an account.
            if (reportStatus(saveAccount(self->db_, a, signature))) {
                markSaved(self);
                p.inform(u"短信帐户设置完毕！！"_s);
                self->sender_.start();
            }
        }
        // Emitted on every outcome: a network error, a refused account or a save.
        emit self->checked();
    });
}

// The signature and address fields keep their text; after stop, queued rows stay unsent until an
// account is saved again.
void SmsAccountForm::removeAccount()
{
    if (!reportStatus(deleteAccount(db_)))
        return;
    user_->clear();
    password_->clear();
    markSaved(this);
    sender_.stop();
}

// ---------------------------------------------------------------- sending

SmsSendForm::SmsSendForm(QSqlDatabase db, QWidget* parent) : QWidget(parent, Qt::Window), db_(std::move(db))
{
    setObjectName(u"TFduanxin_fasong"_s);
    setWindowTitle(u"短信发送"_s);
    // Deletion on close is what lets the send command's QPointer notice the window is gone.
    setAttribute(Qt::WA_DeleteOnClose);

    field_ = new QComboBox(this);
    field_->setObjectName(u"ComboBox1"_s);
    field_->addItems({u"手工编号"_s, u"客户姓名"_s, u"联系地址"_s});
    text_ = new QLineEdit(this);
    text_->setObjectName(u"Edit1"_s);
    auto* searchButton = makeButton(u"查询"_s, u"btnSearch"_s, this);
    // The second text of each pair names the smsCustomers column, so the 手工编号 heading reads the
    // 手工编码 column.
    grid_ = Grid(this,
                 {{u"客户姓名"_s, u"客户姓名"_s},
                  {u"联系电话"_s, u"联系电话"_s},
                  {u"联系地址"_s, u"联系地址"_s},
                  {u"手工编号"_s, u"手工编码"_s}},
                 u"DBGridEh1"_s);
    grid_.view->horizontalHeader()->setStretchLastSection(true);
    grid_.view->setColumnWidth(0, 90);
    grid_.view->setColumnWidth(1, 110);
    grid_.view->setColumnWidth(2, 200);

    auto* pick = new QGroupBox(u"客户选择"_s, this);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(field_);
    searchRow->addWidget(text_, 1);
    searchRow->addWidget(searchButton);
    auto* pickLayout = new QVBoxLayout(pick);
    pickLayout->addLayout(searchRow);
    pickLayout->addWidget(grid_.view, 1);

    auto* one = makeButton(u">"_s, u"btnAdd"_s, this);
    auto* all = makeButton(u">>"_s, u"btnAddAll"_s, this);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(one);
    middle->addWidget(all);
    middle->addStretch();

    numbers_ = new QLineEdit(this);
    numbers_->setObjectName(u"Edit2"_s);
    numbers_->setPlaceholderText(u"手机号以逗号分开"_s);
    message_ = new QPlainTextEdit(this);
    message_->setObjectName(u"Memo1"_s);
    // The length limits are only a hint: send does not check them.
    message_->setPlaceholderText(u"汉字不允许超过55个，英文不允许超过110个"_s);
    message_->setTabChangesFocus(true);
    now_ = new QRadioButton(u"立即发送"_s, this);
    now_->setObjectName(u"RadioButton1"_s);
    now_->setChecked(true);
    later_ = new QRadioButton(u"定时发送"_s, this);
    later_->setObjectName(u"RadioButton2"_s);
    at_ = new QDateTimeEdit(Clock::instance().now(), this);
    at_->setObjectName(u"DateTimePicker1"_s);
    at_->setDisplayFormat(u"yyyy-MM-dd hh:mm:ss"_s);
    at_->setCalendarPopup(true);
    at_->setEnabled(false);
    // The time picker is enabled only while 定时发送 is checked, and send reads its time only then.
    connect(later_, &QRadioButton::toggled, at_, &QWidget::setEnabled);

    auto* when = new QHBoxLayout;
    when->addWidget(now_);
    when->addWidget(later_);
    when->addWidget(at_);
    when->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(u"手机号"_s, this));
    right->addWidget(numbers_);
    right->addWidget(new QLabel(u"短信内容"_s, this));
    right->addWidget(message_, 1);
    right->addLayout(when);

    auto* sendButton = makeButton(u"发送"_s, u"btnSend"_s, this);
    auto* clearButton = makeButton(u"清空"_s, u"btnClear"_s, this);
    auto* closeButton = makeButton(u"关闭"_s, u"btnClose"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sendButton);
    buttons->addWidget(clearButton);
    buttons->addWidget(closeButton);
    right->addLayout(buttons);

    auto* body = new QHBoxLayout;
    body->addWidget(pick, 3);
    body->addLayout(middle);
    body->addLayout(right, 2);
    auto* root = new QVBoxLayout(this);
    root->addLayout(body);

    connect(searchButton, &QPushButton::clicked, this, &SmsSendForm::search);
    connect(text_, &QLineEdit::returnPressed, this, &SmsSendForm::search);
    connect(one, &QPushButton::clicked, this, &SmsSendForm::addCurrent);
    connect(all, &QPushButton::clicked, this, &SmsSendForm::addAll);
    connect(grid_.view, &QTableView::doubleClicked, this, &SmsSendForm::addCurrent);
    connect(sendButton, &QPushButton::clicked, this, &SmsSendForm::send);
    connect(clearButton, &QPushButton::clicked, this, &SmsSendForm::clearFields);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    // Opens with every customer listed, as smsCustomers does with no field.
    readOrReport([&] { grid_.setRows(smsCustomers(db_)); });
    resize(900, 520);
    askBeforeDiscarding(this, {text_, field_});
}

// Escape goes through close(), so the window is deleted exactly as with the 关闭 button.
void SmsSendForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SmsSendForm::search()
{
    readOrReport([&] { grid_.setRows(smsCustomers(db_, field_->currentText(), text_->text())); });
}

void SmsSendForm::appendNumber(const QString& phone)
{
    // Both sides pass through splitNumbers, so numbers are trimmed and deduplicated with the
    // earlier ones first: "138,139" plus the phone "139，150" gives "138,139,150". A phone cell
    // with several numbers adds each of them.
    QStringList numbers = splitNumbers(numbers_->text());
    for (const QString& n : splitNumbers(phone))
        if (!numbers.contains(n))
            numbers << n;
    numbers_->setText(numbers.join(u','));
    markUnsaved(this);
}

void SmsSendForm::addCurrent()
{
    // A negative row means the grid has no current row, and nothing is added.
    const int row = grid_.currentRow();
    if (row >= 0)
        appendNumber(grid_.model->value(row, u"联系电话"_s).toString());
}

void SmsSendForm::addAll()
{
    // Uses the rows the grid holds now, i.e. the last search result, not every customer. Without a
    // 联系电话 column the loop does not run and an empty text is appended, which adds no number.
    const RowSet& rows = grid_.model->rows();
    QStringList phones;
    const int col = rows.indexOf(u"联系电话"_s);
    for (int r = 0; r < rows.count() && col >= 0; ++r)
        phones << rows.value(r, col).toString();
    appendNumber(phones.join(u','));
}

void SmsSendForm::send()
{
    Prompter& p = Prompter::instance();
    // Split again here, so hand-typed text with either comma width, blanks or repeats is
    // normalised before queueing.
    const QStringList numbers = splitNumbers(numbers_->text());
    const QString text = message_->toPlainText().trimmed();
    if (numbers.isEmpty()) {
        p.warn(u"请输入手机号！！"_s);
        return;
    }
    if (text.isEmpty()) {
        p.warn(u"请输入短信内容！！"_s);
        return;
    }
    // An immediate send stores an empty time, due at once; a scheduled one uses the isoDateTime
    // format that claimNext compares against.
    const QString at = later_->isChecked() ? dates::isoDateTime(at_->dateTime()) : QString();
    // One transaction for all rows of at most kNumbersPerRow numbers: 250 numbers make rows of
    // 100, 100 and 50, each with the same text. On failure the fields stay as typed, for another
    // try.
    const Status s = inTransaction(db_, [&] {
        for (qsizetype i = 0; i < numbers.size(); i += kNumbersPerRow)
            queueMessage(db_, numbers.mid(i, kNumbersPerRow).join(u','), text, {}, at);
    });
    if (!reportStatus(s))
        return;
    p.inform(u"录入完毕！！"_s);
    // The fields are cleared only after a successful queue, and clearFields marks the form saved.
    clearFields();
}

void SmsSendForm::clearFields()
{
    numbers_->clear();
    message_->clear();
    markSaved(this);
}

// ---------------------------------------------------------------- outbox

SmsOutboxView::SmsOutboxView(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(std::move(db))
{
    setObjectName(u"TFduanxin_fasong_xiangxi"_s);
    setWindowTitle(u"短信平台发送详细情况"_s);

    filter_ = new QComboBox(this);
    filter_->setObjectName(u"filterCombo"_s);
    filter_->addItems({u"全部短信"_s, u"已发送"_s, u"未发送或发送失败"_s});
    grid_ = Grid(this,
                 {{u"编号"_s, u"zdid"_s, RecordModel::Kind::Number},
                  {u"手机"_s, u"shouji"_s},
                  {u"员工编号"_s, u"ygid"_s},
                  {u"接收人姓名"_s, u"xingming"_s},
                  {u"发送内容"_s, u"neirong"_s},
                  {u"是否发送完毕"_s, u"fasongwanbi"_s},
                  {u"发送完毕"_s, u"zt"_s},
                  {u"发送时间"_s, u"fssj"_s}},
                 u"DBGridEh1"_s);
    int column = 0;
    // The widths follow the order of the eight columns above.
    for (int width : {50, 110, 60, 80, 260, 80, 120, 140})
        grid_.view->setColumnWidth(column++, width);

    auto* refresh = makeButton(u"刷新"_s, u"btnRefresh"_s, this);
    auto* del = makeButton(u"删除"_s, u"btnDelete"_s, this);
    auto* delAll = makeButton(u"全部删除"_s, u"btnDeleteAll"_s, this);
    auto* close = makeButton(u"关闭"_s, u"btnClose"_s, this);
    auto* top = new QHBoxLayout;
    top->addWidget(filter_);
    top->addWidget(refresh);
    top->addStretch();
    top->addWidget(del);
    top->addWidget(delAll);
    top->addWidget(close);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(grid_.view, 1);

    // The combo index is cast to OutboxFilter, so the items must stay in the order All, Sent,
    // Unsent.
    connect(filter_, &QComboBox::currentIndexChanged, this, &SmsOutboxView::reload);
    connect(refresh, &QPushButton::clicked, this, &SmsOutboxView::reload);
    connect(del, &QPushButton::clicked, this, &SmsOutboxView::deleteCurrent);
    connect(delAll, &QPushButton::clicked, this, &SmsOutboxView::deleteAll);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton* b : {refresh, del, delAll, close})
        b->setAutoDefault(false);
    // Answers arriving while the list is open show at once.
    connect(&SmsSender::instance(), &SmsSender::rowDone, this, &SmsOutboxView::reload);
    reload();
    resize(980, 560);
}

void SmsOutboxView::reload()
{
    readOrReport([&] { grid_.setRows(outboxRows(db_, OutboxFilter(filter_->currentIndex()))); });
}

void SmsOutboxView::deleteCurrent()
{
    const int row = grid_.currentRow();
    if (row < 0) {
        Prompter::instance().warn(kNothingToDelete);
        return;
    }
    // The row is deleted by the zdid shown in the grid, without a confirmation; on a database
    // error the list is not reloaded.
    if (!readOrReport([&] { deleteOutboxRow(db_, grid_.model->value(row, u"zdid"_s).toLongLong()); }))
        return;
    reload();
    Prompter::instance().inform(u"删除完毕！！"_s);
}

void SmsOutboxView::deleteAll()
{
    // Only the shown list is checked for rows, but clearOutbox deletes every outbox row, including
    // those the filter hides.
    if (grid_.model->rowCount() == 0) {
        Prompter::instance().warn(kNothingToDelete);
        return;
    }
    if (!readOrReport([&] { clearOutbox(db_); }))
        return;
    reload();
    Prompter::instance().inform(u"清空完毕！！"_s);
}

}  // namespace wd::sms
