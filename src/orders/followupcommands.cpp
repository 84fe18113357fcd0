#include "orders/followupcommands.h"

#include "orders/ordereditform.h"
#include "orders/shippingforms.h"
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
    nav.registerCommand(u"发货"_s, shipOne);
    nav.registerCommand(u"单一发货"_s, shipOne);
    nav.registerCommand(u"成批发货"_s, [](QWidget* parent, const NavContext&) {
        orders::BatchShippingForm form(QSqlDatabase::database(), parent);
        form.exec();
    });
    nav.registerCommand(u"订单修改"_s, [](QWidget* parent, const NavContext& ctx) {
        orders::OrderEditForm::openFor(QSqlDatabase::database(), ctx.orderNumber, parent);
    });
}

}  // namespace wd
