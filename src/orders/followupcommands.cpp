#include "orders/followupcommands.h"

#include "orders/ordereditform.h"
#include "orders/shippingforms.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

namespace wd {

void registerFollowUpCommands()
{
    Navigator& nav = Navigator::instance();
    const auto shipOne = [](QWidget* parent, const NavContext& ctx) {
        orders::ShippingForm::openFor(QSqlDatabase::database(), ctx.orderNumber, ctx.lineId, parent);
    };
    nav.registerCommand(QStringLiteral("发货"), shipOne);
    nav.registerCommand(QStringLiteral("单一发货"), shipOne);
    nav.registerCommand(QStringLiteral("成批发货"), [](QWidget* parent, const NavContext&) {
        orders::BatchShippingForm form(QSqlDatabase::database(), parent);
        form.exec();
    });
    nav.registerCommand(QStringLiteral("订单修改"), [](QWidget* parent, const NavContext& ctx) {
        orders::OrderEditForm::openFor(QSqlDatabase::database(), ctx.orderNumber, parent);
    });
}

}  // namespace wd
