/*
 * Connects the SMS forms to the program: three Navigator commands open the send window, the
 * account dialog and the outbox view, and startSmsTimer links the shared sender's status signal to
 * a status-bar label and starts sending.
 */
#include "sms/smscommands.h"

#include "sms/sender.h"
#include "sms/smsforms.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace wd::sms {

void registerSmsCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kSendSms, [](QWidget* parent, const NavContext&) {
        // A window of its own beside the main window; one at a time.
        static QPointer<SmsSendForm> open;
        // The send form deletes itself on close, which nulls this QPointer, so the next command
        // builds a new window; while one is open it is only brought forward.
        if (!open) {
            open = new SmsSendForm(QSqlDatabase::database(), parent ? parent->window() : nullptr);
            open->setWindowFlag(Qt::Window);
        }
        open->show();
        open->raise();
        open->activateWindow();
    });
    nav.registerCommand(captions::kSmsAccount, [](QWidget* parent, const NavContext&) {
        // Modal and on the stack; it gets the shared sender, so a confirmed account starts the
        // same object that startSmsTimer runs.
        SmsAccountForm form(QSqlDatabase::database(), SmsSender::instance(), parent);
        form.exec();
    });
    nav.registerCommand(captions::kSmsSent, [](QWidget* parent, const NavContext&) {
        SmsOutboxView view(QSqlDatabase::database(), parent);
        view.exec();
    });
}

void startSmsTimer(QWidget* mainWindow)
{
    SmsSender& sender = SmsSender::instance();
    // Any widget that is not a QMainWindow still starts sending, only with no label to show the
    // status text.
    if (auto* w = qobject_cast<QMainWindow*>(mainWindow)) {
        auto* label = new QLabel(w);
        label->setObjectName(u"statusSms"_s);
        w->statusBar()->addPermanentWidget(label);
        QObject::connect(&sender, &SmsSender::status, label, &QLabel::setText);
    }
    sender.start();
}

}  // namespace wd::sms
