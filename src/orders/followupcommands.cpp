#include "orders/followupcommands.h"

#include "orders/ordereditform.h"
#include "orders/shippingforms.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

void registerFollowUpCommands()
{
    Navigator& nav = Navigator::instance();
    const auto shipOne = [](QWidget* parent, const NavContext& ctx) {
        orders::ShippingForm::openFor(QSqlDatabase::database(), ctx.orderNumber, ctx.lineId, parent);
    };
    nav.registerCommand(captions::kShip, shipOne);
    nav.registerCommand(captions::kShipOne, shipOne);
    nav.registerCommand(captions::kShipBatch, [](QWidget* parent, const NavContext&) {
        orders::BatchShippingForm form(QSqlDatabase::database(), parent);
        form.exec();
    });
    nav.registerCommand(captions::kOrderEditing, [](QWidget* parent, const NavContext& ctx) {
        orders::OrderEditForm::openFor(QSqlDatabase::database(), ctx.orderNumber, parent);
    });
}

}  // namespace wd
