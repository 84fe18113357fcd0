#include "customers/customercommands.h"

#include "customers/customerform.h"
#include "customers/customerlist.h"
#include "customers/customerstatsform.h"
#include "customers/regionforms.h"
#include "ui/captions.h"
#include "ui/navigator.h"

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
}

}  // namespace wd
