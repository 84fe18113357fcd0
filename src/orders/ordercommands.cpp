/*
 * Registers two ways to open the manual order form: a modal one built per call, and one shown
 * beside the main window. Both preload the customer named by the context's customerId.
 */
#include "orders/ordercommands.h"

#include "orders/manualorderform.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

void preload(orders::ManualOrderForm& form, const NavContext& ctx)
{
    // An id that is missing, not a number, or zero or below leaves the form without a customer.
    bool ok = false;
    const qint64 id = ctx.customerId.toLongLong(&ok);
    if (ok && id > 0)
        form.loadCustomerById(id);
}

}  // namespace

void registerOrderCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kManualOrder, [](QWidget* parent, const NavContext& ctx) {
        orders::ManualOrderForm form(QSqlDatabase::database(), parent);
        preload(form, ctx);
        form.exec();
    });
    nav.registerCommand(captions::kManualOrderBeside, [](QWidget* parent, const NavContext& ctx) {
        // One manual form beside the main window at a time; asking again brings it forward.
        static QPointer<orders::ManualOrderForm> open;
        if (open) {
            preload(*open, ctx);
            open->raise();
            open->activateWindow();
            return;
        }
        auto* form = new orders::ManualOrderForm(QSqlDatabase::database(), parent);
        form->setModal(false);
        // deleteLater on finished frees the form once it closes; the QPointer then reads null, so
        // the next call builds a new form.
        QObject::connect(form, &QDialog::finished, form, &QObject::deleteLater);
        open = form;
        preload(*form, ctx);
        form->show();
    });
}

}  // namespace wd
