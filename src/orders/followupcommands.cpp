#include "orders/followupcommands.h"

#include "orders/collectionforms.h"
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
    const auto collect = [&nav](const QString& caption, orders::CollectCommand command) {
        nav.registerCommand(caption, [command](QWidget* parent, const NavContext& ctx) {
            orders::CollectionForm::openFor(QSqlDatabase::database(), ctx.orderNumber, ctx.lineId, command, parent);
        });
    };
    collect(u"单一收款"_s, orders::CollectCommand::Cash);
    collect(u"收票"_s, orders::CollectCommand::Tickets);
    collect(u"单一收票"_s, orders::CollectCommand::Tickets);
    collect(u"签单"_s, orders::CollectCommand::Signed);
    collect(u"单一签单"_s, orders::CollectCommand::Signed);
    collect(u"卡付款"_s, orders::CollectCommand::Card);
    collect(u"预付款回单登记"_s, orders::CollectCommand::PrepaidReceipt);
    nav.registerCommand(u"成批收款"_s, [](QWidget* parent, const NavContext&) {
        orders::BatchCollectionForm form(QSqlDatabase::database(), parent);
        form.exec();
    });
}

}  // namespace wd
