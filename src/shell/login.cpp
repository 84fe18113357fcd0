/*
 * A login dialog that picks an operator, takes a password and records the caller-ID device choice.
 * The constructor builds the widgets and loads the operator names. prepare runs on the first show
 * to apply the saved hardware choice and environment notices. The serial and USB boxes exclude
 * each other, and the USB model decides whether the last combo lists line counts or X-type ports.
 * tryLogin hands everything to login(), shows its warnings, and accepts only once any initial
 * password has been replaced.
 */
#include "shell/login.h"

#include "data/schema.h"
#include "data/serialports.h"
#include "data/session.h"
#include "shell/operatorforms.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

// Six characters of minimum content width keep the short combos from collapsing.
QComboBox* combo(QWidget* parent, const char* objectName, const QStringList& items, bool editable)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(objectName));
    c->setEditable(editable);
    c->addItems(items);
    c->setMinimumContentsLength(6);
    return c;
}

// The bounds are inclusive: numbers(1, 20) gives "1" through "20".
QStringList numbers(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QString::number(i);
    return l;
}

const QString kLinesCaption = u"路数"_s;
const QString kPortCaption = u"编号"_s;
const QString kXModel = u"X型"_s;

}  // namespace

QString LoginDialog::hintText()
{
    return u"新数据库的初始用户为“"_s + QString::fromUtf8(schema::kInitialOperator) +
           u"”，初始密码为“"_s + QString::fromUtf8(schema::kInitialPassword) + u"”"_s;
}

LoginDialog::LoginDialog(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(std::move(db))
{
    setObjectName(u"Tlogin"_s);
    setWindowTitle(u"用户登陆"_s);

    user_ = combo(this, "userCombo", {}, false);
    password_ = new QLineEdit(this);
    password_->setObjectName(u"passwordEdit"_s);
    password_->setEchoMode(QLineEdit::Password);
    hint_ = new QLabel(hintText(), this);
    hint_->setObjectName(u"hintLabel"_s);
    hint_->setStyleSheet(u"color: #1f4e8c;"_s);

    auto* account = new QGridLayout;
    account->addWidget(new QLabel(u"用户名"_s, this), 0, 0);
    account->addWidget(user_, 0, 1);
    account->addWidget(new QLabel(u"密码"_s, this), 1, 0);
    account->addWidget(password_, 1, 1);
    account->addWidget(hint_, 2, 0, 1, 2);
    account->setColumnStretch(1, 1);

    serial_ = new QCheckBox(u"串口来电"_s, this);
    serial_->setObjectName(u"serialCheck"_s);
    portLabel_ = new QLabel(u"串口"_s, this);
    port_ = combo(this, "serialPortCombo", numbers(1, 20), true);
    kindLabel_ = new QLabel(u"类型"_s, this);
    kind_ = combo(this, "serialKindCombo",
                  {u"MODEM"_s, u"一路"_s, u"二路"_s, u"四路"_s}, true);

    usb_ = new QCheckBox(u"USB来电录音"_s, this);
    usb_->setObjectName(u"usbCheck"_s);
    modelLabel_ = new QLabel(u"型号"_s, this);
    model_ = combo(this, "usbModelCombo",
                   {u"H型"_s, kXModel, u"Q型"_s, u"H型无录音"_s}, false);
    linesLabel_ = new QLabel(kLinesCaption, this);
    linesLabel_->setObjectName(u"usbLinesLabel"_s);
    lines_ = combo(this, "usbLinesCombo", {}, false);
    // This must match the list modelChanged refills for non-X models.
    lines_->addItems({u"1"_s, u"2"_s, u"4"_s, u"8"_s,
                      u"16"_s});

    auto* device = new QGroupBox(u"来电设备"_s, this);
    auto* grid = new QGridLayout(device);
    grid->addWidget(serial_, 0, 0, 1, 4);
    grid->addWidget(portLabel_, 1, 0);
    grid->addWidget(port_, 1, 1);
    grid->addWidget(kindLabel_, 1, 2);
    grid->addWidget(kind_, 1, 3);
    grid->addWidget(usb_, 2, 0, 1, 4);
    grid->addWidget(modelLabel_, 3, 0);
    grid->addWidget(model_, 3, 1);
    grid->addWidget(linesLabel_, 3, 2);
    grid->addWidget(lines_, 3, 3);

    login_ = new QPushButton(u"登陆"_s, this);
    login_->setObjectName(u"loginButton"_s);
    // Not auto-default, so Enter does not press whichever button has focus; the password field's
    // returnPressed drives login instead.
    login_->setAutoDefault(false);
    exit_ = new QPushButton(u"退出"_s, this);
    exit_->setObjectName(u"exitButton"_s);
    exit_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(login_);
    buttons->addWidget(exit_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(account);
    layout->addWidget(device);
    layout->addLayout(buttons);

    // Choosing a user moves straight on to the password.
    connect(user_, &QComboBox::activated, this, [this] { password_->setFocus(); });
    connect(password_, &QLineEdit::returnPressed, login_, &QPushButton::click);
    connect(serial_, &QCheckBox::toggled, this, &LoginDialog::serialToggled);
    connect(usb_, &QCheckBox::toggled, this, &LoginDialog::usbToggled);
    connect(model_, &QComboBox::currentTextChanged, this, &LoginDialog::modelChanged);
    connect(login_, &QPushButton::clicked, this, &LoginDialog::tryLogin);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);

    // A failed read only warns; the dialog still opens with an empty user list.
    try {
        user_->addItems(operatorNames(db_));
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
    if (user_->count() > 0)
        user_->setCurrentIndex(0);
    // The boxes start unchecked, so toggled never fires for that state; these calls hide the
    // device fields explicitly.
    serialToggled(false);
    usbToggled(false);
    setMinimumWidth(380);
}

void LoginDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // prepared_ keeps prepare to the first show, even if the dialog is hidden and shown again.
    if (!prepared_) {
        prepared_ = true;
        prepare();
    }
}

void LoginDialog::prepare()
{
    Session& s = Session::current();
    s.dateSeparator = systemDateSeparator(s.dateSeparator);
    // Any brand word other than 禾沐 changes the title and the application display name.
    if (s.brandWord != u"禾沐"_s) {
        setWindowTitle(u"用户登录"_s);
        QApplication::setApplicationDisplayName(s.brandWord + u"vavidor2011"_s);
    }
    try {
        applyHardware(loadHardware(db_));
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
    password_->setFocus();
    // Only a screen exactly 800 pixels wide gets the resolution notice.
    if (const QScreen* screen = this->screen(); screen && screen->geometry().width() == 800)
        Prompter::instance().inform(u"本软件推荐在1024*768或者更高分辨率下运行，否则可能会出现显示问题"_s);
}

void LoginDialog::applyHardware(const HardwareChoice& c)
{
    // Checking one box unchecks the other through the toggled handlers, so when both are saved as
    // on, the USB block runs last and USB wins.
    if (c.serial) {
        serial_->setChecked(true);
        port_->setCurrentText(c.port);
        kind_->setCurrentText(c.kind);
    } else {
        serial_->setChecked(false);
    }
    if (c.usb) {
        usb_->setChecked(true);
        model_->setCurrentText(c.model);
        // This is called directly because setCurrentText emits nothing when the model is already
        // current, and the lines list must still match the model.
        modelChanged(model_->currentText());
        // The X type's list names each port by number and device.
        const int at = model_->currentText() == kXModel ? lines_->findData(c.lines) : lines_->findText(c.lines);
        if (at >= 0)
            lines_->setCurrentIndex(at);
    } else {
        usb_->setChecked(false);
    }
}

HardwareChoice LoginDialog::hardwareChoice() const
{
    HardwareChoice c;
    c.serial = serial_->isChecked();
    c.port = port_->currentText().trimmed();
    c.kind = kind_->currentText().trimmed();
    c.usb = usb_->isChecked();
    c.model = model_->currentText();
    // Data is present only for X ports, so this mirrors the lookup in applyHardware.
    c.lines = lines_->currentData().isValid() ? lines_->currentData().toString() : lines_->currentText();
    return c;
}

void LoginDialog::serialToggled(bool on)
{
    // Unchecking the USB box runs usbToggled, which hides its fields.
    if (on && usb_->isChecked())
        usb_->setChecked(false);
    for (QWidget* w : {static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(port_),
                       static_cast<QWidget*>(kindLabel_), static_cast<QWidget*>(kind_)})
        w->setVisible(on);
}

void LoginDialog::usbToggled(bool on)
{
    if (on && serial_->isChecked())
        serial_->setChecked(false);
    for (QWidget* w : {static_cast<QWidget*>(modelLabel_), static_cast<QWidget*>(model_),
                       static_cast<QWidget*>(linesLabel_), static_cast<QWidget*>(lines_)})
        w->setVisible(on);
}

void LoginDialog::modelChanged(const QString& model)
{
    const bool x = model == kXModel;
    const QString wanted = x ? kPortCaption : kLinesCaption;
    // Moving between non-X models keeps the fixed list; X always refills, so the port list is read
    // again.
    if (linesLabel_->text() == wanted && !x)
        return;
    linesLabel_->setText(wanted);
    lines_->clear();
    if (x) {
        fillXPorts();
    } else {
        lines_->addItems({u"1"_s, u"2"_s, u"4"_s, u"8"_s,
                          u"16"_s});
    }
}

void LoginDialog::fillXPorts()
{
    // Each port shows as "number  path" and carries its number as data.
    for (const serialports::Port& p : serialports::availablePorts(Session::current().stationFolder))
        lines_->addItem(QString::number(p.number) + u"  "_s + p.path, QString::number(p.number));
    if (lines_->count() > 0)
        lines_->setCurrentIndex(0);
}

void LoginDialog::tryLogin()
{
    // Disabled during the attempt so a second click cannot start another; it is re-enabled on both
    // the refusal and the success path.
    login_->setEnabled(false);
    LoginRequest request{user_->currentText(), password_->text(), hardwareChoice()};
    Session& session = Session::current();
    outcome_ = login(db_, request, session);
    Prompter& p = Prompter::instance();
    // An upgrade error is shown whether or not the login succeeds.
    if (!outcome_.upgradeError.isEmpty())
        p.warn(outcome_.upgradeError);
    if (!outcome_.ok) {
        p.warn(outcome_.refusal);
        login_->setEnabled(true);
        return;
    }
    if (!outcome_.hardwareError.isEmpty())
        p.warn(outcome_.hardwareError);
    if (!outcome_.afterLoginErrors.isEmpty())
        p.warn(outcome_.afterLoginErrors.join(QLatin1Char('\n')));
    // Cleared on each attempt so a previous attempt's disk text does not remain.
    diskStatus_.clear();
    if (outcome_.disk.onSystemDisk) {
        p.warn(QString::fromUtf8(kSystemDiskMessage));
        diskStatus_ = systemDiskStatusText(outcome_.disk.mountPoint);
    }
    login_->setEnabled(true);
    // The main window opens only once the initial password has given way to another.
    if (outcome_.initialPassword && !askForNewPassword())
        return;
    accept();
}

bool LoginDialog::askForNewPassword()
{
    Prompter::instance().inform(QString::fromUtf8(kChangeInitialPassword));
    PasswordChangeDialog form(db_, Session::current().operatorId, this);
    // The typed password is preset as the old one, so the operator only enters the new one.
    form.presetOldPassword(password_->text());
    // When set, passwordRunner_ replaces the modal exec.
    if (passwordRunner_)
        passwordRunner_(form);
    else
        form.exec();
    // Cancelled, closed with Esc, or changed to the initial password again: still the initial one.
    try {
        // The database is asked rather than the form's result, so every way of leaving the form is
        // judged the same.
        if (!usesInitialPassword(db_, Session::current().operatorId))
            return true;
        Prompter::instance().warn(QString::fromUtf8(kInitialPasswordKept));
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
    // The dialog stays open with an empty password, ready for another attempt.
    password_->clear();
    password_->setFocus();
    return false;
}

}  // namespace wd::shell
