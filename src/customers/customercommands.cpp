/*
 * Registers the customer menu commands with the navigator, each under its caption, as a callback
 * that receives the parent widget and a navigation context. Settings dialogs run modally on the
 * stack and are destroyed once closed. Other commands hand off to open functions, sometimes
 * passing on the context or its customer id. The reminder lists are rerun through a
 * ReminderScheduler instead of opening a window directly. The bookings window is kept to a single
 * instance.
 */
#include "customers/customercommands.h"

#include "customers/customerform.h"
#include "customers/customerlist.h"
#include "customers/customerstatsform.h"
#include "customers/regionforms.h"
#include "customers/reminderforms.h"
#include "customers/trackingform.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

void registerCustomerCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kRegionSettings, [](QWidget* parent, const NavContext&) {
        customers::RegionSettingsDialog form(parent);
        form.exec();
    });
    nav.registerCommand(captions::kCustomerTypeSettings, [](QWidget* parent, const NavContext&) {
        customers::CustomerTypeSettingsDialog form(parent);
        form.exec();
    });
    nav.registerCommand(captions::kNewCustomer, [](QWidget* parent, const NavContext&) {
        // Opens the customer form with customer id 0 under the new-customer caption.
        customers::openCustomerForm(parent, 0);
    });
    // The customer list: beside the main window, or a picker of the form that asks for a customer.
    for (const QString& caption : {captions::kCustomerRecords, captions::kLastOrderQuery, captions::kCustomers})
        nav.registerCommand(caption, [](QWidget* parent, const NavContext& ctx) {
            customers::openCustomerList(parent, ctx);
        });
    nav.registerCommand(captions::kCustomerOrderStatistics, [](QWidget* parent, const NavContext&) {
        customers::openPurchaseStatistics(parent);
    });
    nav.registerCommand(captions::kCustomerTracking, [](QWidget* parent, const NavContext& ctx) {
        customers::openCustomerTracking(parent, ctx.customerId);
    });
    nav.registerCommand(captions::kReminderSettings, [](QWidget* parent, const NavContext&) {
        customers::ReminderSettingsDialog form(QSqlDatabase::database(), parent);
        form.exec();
    });
    // The reminder lists of the menu run their check afresh in the main window's scheduler,
    // so that a list is never open twice.
    auto reminder = [&nav](const QString& caption, void (customers::ReminderScheduler::*check)(bool)) {
        nav.registerCommand(caption, [check](QWidget* parent, const NavContext&) {
            // Finds the scheduler of the parent's top-level window and falls back to current()
            // when there is no parent. If neither yields a scheduler, the command does nothing.
            QWidget* main = parent ? parent->window() : nullptr;
            if (auto* s = main ? customers::ReminderScheduler::of(main) : customers::ReminderScheduler::current())
                (s->*check)(true);
        });
    };
    reminder(captions::kOverdueCustomers, &customers::ReminderScheduler::checkOverdue);
    reminder(captions::kBookingReminders, &customers::ReminderScheduler::checkBookings);
    reminder(captions::kCleaningReminders, &customers::ReminderScheduler::checkCleaning);
    nav.registerCommand(captions::kBookings, [](QWidget* parent, const NavContext&) {
        // With WA_DeleteOnClose the QPointer becomes null once the window is closed, so the next
        // command builds a new one. Until then, the open window is shown and brought to the front.
        static QPointer<customers::BookingsWindow> open;
        if (!open) {
            open = new customers::BookingsWindow(QSqlDatabase::database(), parent);
            open->setAttribute(Qt::WA_DeleteOnClose);
        }
        open->show();
        open->raise();
        open->activateWindow();
    });
}

}  // namespace wd
