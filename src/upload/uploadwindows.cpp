/*
 * Builds the show-only windows of the two uploaders. ServerFields displays the head-office
 * settings and offers the test button; each window wires its buttons straight to its uploader. On
 * every changed() signal a window redraws itself entirely from the uploader's getters, so it keeps
 * no upload state of its own. The stock window hides into the system tray when minimised and
 * returns on a double click; the ledger window closes on Esc.
 */
#include "upload/uploadwindows.h"

#include "data/dates.h"
#include "upload/uploaders.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::upload {

namespace {

constexpr const char* kCaption = "总部数据库连接设置";
constexpr const char* kVersion = "版本号：2011.06.30.00.00";

// Every settings field is read-only; masked fields (the two passwords) hold the text but show it
// in password echo.
QLineEdit* shownOnly(bool masked = false)
{
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// A long error text wraps inside the window instead of widening it.
QLabel* statusLabel()
{
    auto* l = new QLabel;
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(300);
    // An ignored horizontal policy lets the label be narrower than its longest line, so the text
    // wraps at the window's width; the 300 minimum keeps it from shrinking to nothing.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// An invalid time shows as an empty field instead of a formatted text.
QString stamp(const QDateTime& t) { return t.isValid() ? dates::isoDateTime(t) : QString(); }

}  // namespace

ServerFields::ServerFields(QWidget* parent) : QWidget(parent)
{
    user_ = shownOnly();
    password_ = shownOnly(true);
    branch_ = new QLabel;
    server_ = shownOnly();
    serverUser_ = shownOnly();
    serverPassword_ = shownOnly(true);
    database_ = shownOnly();
    test_ = new QPushButton(u"测试"_s);
    auto* save = new QPushButton(u"保存"_s);  // the settings are kept in waterdesk's settings form
    save->setEnabled(false);

    auto* branchForm = new QFormLayout;
    branchForm->addRow(u"用户名："_s, user_);
    branchForm->addRow(u"密码："_s, password_);
    branchForm->addRow(u"门店："_s, branch_);

    auto* group = new QGroupBox(u"总部服务器设置"_s);
    // The form is installed on the group box, so the server rows and buttons draw inside its
    // frame.
    auto* serverForm = new QFormLayout(group);
    serverForm->addRow(u"服务器计算机或IP地址："_s, server_);
    serverForm->addRow(u"sqlserver2000用户名："_s, serverUser_);
    serverForm->addRow(u"sqlserver2000密码："_s, serverPassword_);
    serverForm->addRow(u"数据库名："_s, database_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(test_);
    buttons->addWidget(save);
    // A row given only a layout spans both columns, putting the buttons under the fields.
    serverForm->addRow(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(branchForm);
    layout->addWidget(group);
}

void ServerFields::show(const ServerSettings& s, const QString& branch)
{
    user_->setText(s.branchUser);
    password_->setText(s.branchPassword);
    branch_->setText(branch);
    // The port is appended only when positive: host "hq" with port 1433 shows "hq:1433", and port
    // 0 shows "hq" alone.
    server_->setText(s.port > 0 ? s.host + u":"_s + QString::number(s.port) : s.host);
    serverUser_->setText(s.user);
    serverPassword_->setText(s.password);
    database_->setText(s.database);
}

// ---------------------------------------------------------------------------------------------

StockUploadWindow::StockUploadWindow(StockUploader* uploader, QWidget* parent)
    : QWidget(parent), uploader_(uploader)
{
    setWindowTitle(u"库存数据上传"_s);
    setObjectName(u"StockUploadWindow"_s);
    fields_ = new ServerFields;
    count_ = new QLabel;
    last_ = new QLabel;
    next_ = new QLabel;
    status_ = statusLabel();

    auto* caption = new QLabel(QString::fromUtf8(kCaption));
    auto* counters = new QFormLayout;
    counters->addRow(u"上传次数："_s, count_);
    counters->addRow(u"最后上传时间："_s, last_);
    counters->addRow(u"下次上传时间："_s, next_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(fields_);
    layout->addLayout(counters);
    layout->addWidget(status_);
    layout->addWidget(new QLabel(QString::fromUtf8(kVersion)));

    // The login result is not used here; the window shows the outcome only through refresh() when
    // the uploader signals a change.
    connect(fields_->testButton(), &QPushButton::clicked, this, [this] {
        uploader_->connectAndLogin();
    });
    connect(uploader_, &StockUploader::changed, this, &StockUploadWindow::refresh);
    // Esc minimises rather than closes; with a tray, changeEvent then hides the minimised window.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { showMinimized(); });

    // Without a system tray, tray_ stays null and changeEvent leaves the minimised window as it
    // is.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(windowIcon(), this);
        tray_->setToolTip(u"桶装水库存实时上传"_s);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            // Only a double click restores: showNormal() undoes the hidden, minimised state, and
            // raise() with activateWindow() bring the window to the front.
            if (r == QSystemTrayIcon::DoubleClick) {
                showNormal();
                raise();
                activateWindow();
            }
        });
        tray_->show();
    }
    // Fills the fields once before the uploader has sent any changed() signal.
    refresh();
}

void StockUploadWindow::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Minimised it lives in the tray; without a tray it stays an ordinary minimised window.
    if (e->type() == QEvent::WindowStateChange && tray_ && isMinimized())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void StockUploadWindow::refresh()
{
    // Every field is reread on each change, so the order of signals never leaves a stale value.
    fields_->show(uploader_->server(), uploader_->branch());
    count_->setText(QString::number(uploader_->uploads()));
    last_->setText(stamp(uploader_->lastUpload()));
    next_->setText(stamp(uploader_->nextUpload()));
    status_->setText(uploader_->status());
}

// ---------------------------------------------------------------------------------------------

LedgerUploadWindow::LedgerUploadWindow(LedgerUploader* uploader, QWidget* parent)
    : QWidget(parent), uploader_(uploader)
{
    setWindowTitle(u"结账信息上传"_s);
    setObjectName(u"LedgerUploadWindow"_s);
    fields_ = new ServerFields;
    total_ = new QLabel;
    // The object names let these counters be found by name with findChild.
    total_->setObjectName(u"total"_s);
    done_ = new QLabel;
    done_->setObjectName(u"uploaded"_s);
    left_ = new QLabel;
    left_->setObjectName(u"left"_s);
    status_ = statusLabel();
    progress_ = new QProgressBar;
    login_ = new QPushButton(u"登陆"_s);
    upload_ = new QPushButton(u"结账订单上传"_s);

    auto* counters = new QFormLayout;
    counters->addRow(u"需上传条数："_s, total_);
    counters->addRow(u"已上传条数："_s, done_);
    counters->addRow(u"剩余条数："_s, left_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(login_);
    buttons->addWidget(upload_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kCaption)));
    layout->addWidget(fields_);
    layout->addLayout(counters);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    layout->addWidget(new QLabel(QString::fromUtf8(kVersion)));

    // All three buttons run the same reconnect(): it logs in again and, on success, starts the
    // upload.
    connect(fields_->testButton(), &QPushButton::clicked, uploader_, &LedgerUploader::reconnect);
    connect(login_, &QPushButton::clicked, uploader_, &LedgerUploader::reconnect);
    connect(upload_, &QPushButton::clicked, uploader_, &LedgerUploader::reconnect);
    connect(uploader_, &LedgerUploader::changed, this, &LedgerUploadWindow::refresh);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
    refresh();
}

void LedgerUploadWindow::refresh()
{
    using State = LedgerUploader::State;
    fields_->show(uploader_->server(), uploader_->branch());
    total_->setText(QString::number(uploader_->total()));
    done_->setText(QString::number(uploader_->uploaded()));
    left_->setText(QString::number(uploader_->left()));
    // Lines added after the count can take the uploaded past the total.
    progress_->setMaximum(std::max(1, std::max(uploader_->total(), uploader_->uploaded())));
    progress_->setValue(std::min(progress_->maximum(), uploader_->uploaded()));
    // The buttons are off while an upload runs or after it has finished; Idle and Reconnecting
    // leave them on so a new login can be tried.
    const bool busy = uploader_->state() == State::Uploading || uploader_->state() == State::Finished;
    login_->setEnabled(!busy);
    upload_->setEnabled(!busy);
    status_->setText(uploader_->status());
}

}  // namespace wd::upload
