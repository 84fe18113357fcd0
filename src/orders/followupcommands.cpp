/*
 * Binds board captions to the order module's windows through the Navigator, each handler opening
 * its window on the default database connection. Single-order commands pass the context's order
 * number (and line id) to the form's openFor, which runs its own checks before showing anything.
 * The batch commands ignore the context and run a modal dialog built on the stack. Several
 * captions share one handler: the two ship captions, and pairs of collection captions that map to
 * the same CollectCommand.
 */
#include "orders/followupcommands.h"

#include "orders/collectionforms.h"
#include "orders/ordereditform.h"
#include "orders/returnsforms.h"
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
    // Each caption gets its own handler holding command by value; nav is captured by reference,
    // which holds because collect is only called inside this function.
    const auto collect = [&nav](const QString& caption, orders::CollectCommand command) {
        nav.registerCommand(caption, [command](QWidget* parent, const NavContext& ctx) {
            orders::CollectionForm::openFor(QSqlDatabase::database(), ctx.orderNumber, ctx.lineId, command, parent);
        });
    };
    collect(captions::kCollectOne, orders::CollectCommand::Cash);
    collect(captions::kCollectTickets, orders::CollectCommand::Tickets);
    collect(captions::kCollectOneTickets, orders::CollectCommand::Tickets);
    collect(captions::kCollectSigned, orders::CollectCommand::Signed);
    collect(captions::kCollectOneSigned, orders::CollectCommand::Signed);
    collect(captions::kCardPayment, orders::CollectCommand::Card);
    collect(captions::kPrepaidReceipt, orders::CollectCommand::PrepaidReceipt);
    // Same pattern for TakeBackForm, with kind choosing return, refund or delete of the context's
    // order.
    const auto takeBack = [&nav](const QString& caption, orders::TakeBackForm::Kind kind) {
        nav.registerCommand(caption, [kind](QWidget* parent, const NavContext& ctx) {
            orders::TakeBackForm::openFor(QSqlDatabase::database(), kind, ctx.orderNumber, ctx.lineId, parent);
        });
    };
    takeBack(captions::kReturnGoods, orders::TakeBackForm::Kind::Return);
    takeBack(captions::kRefund, orders::TakeBackForm::Kind::Refund);
    takeBack(captions::kDeleteOrder, orders::TakeBackForm::Kind::Delete);
    nav.registerCommand(captions::kCollectBatch, [](QWidget* parent, const NavContext&) {
        orders::BatchCollectionForm form(QSqlDatabase::database(), parent);
        form.exec();
    });
}

}  // namespace wd
