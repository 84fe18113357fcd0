/*
 * Registers the water-ticket, water-card, prepaid-money and points commands with the Navigator
 * under their captions. Each opener is wrapped by withAnyRight, so it runs only for an operator
 * holding one of the listed rights, or for anyone when the list is empty. An opener receives the
 * parent widget and the NavContext and reads the customer id and the "today" mode from that
 * context. It then runs a dialog it owns modally, or shows a ledger window built from a layout.
 * registerPrepaidCommands has to run before any of these captions is opened through the Navigator.
 */
#include "prepaid/prepaidcommands.h"

#include "data/session.h"
#include "prepaid/cardforms.h"
#include "prepaid/ticketforms.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QPair>
#include <memory>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

// The mode the order board's "..." buttons open a query in: today's rows, already queried.
constexpr const char* kTodayMode = "今日统计";

// A command opens only for an operator who holds one of its rights (none: always), whichever
// window asks for it: the main menu, the board, the customer list or the order form.
void registerGated(const QString& caption, QList<RightRef> rights, Navigator::Opener open)
{
    // Wraps the opener so the rights are checked each time the command is opened, rather than once
    // at registration.
    Navigator::instance().registerCommand(caption, withAnyRight(std::move(rights), std::move(open)));
}

// toLongLong yields 0 when the context carries no usable customer id. The forms treat 0 as having
// no customer chosen.
qint64 customerOf(const NavContext& ctx) { return ctx.customerId.toLongLong(); }
// Query openers pass this on, so a form opened in this mode checks its date condition and queries
// at once.
bool today(const NavContext& ctx) { return ctx.mode == QString::fromUtf8(kTodayMode); }

void runModal(QDialog* form)
{
    // The unique_ptr deletes the form when exec returns, so each opening builds a fresh dialog and
    // none stays behind under its parent.
    std::unique_ptr<QDialog> owned(form);
    owned->exec();
}

void runLedger(QWidget* parent, containers::LedgerLayout layout, bool searchAtOnce = false)
{
    // The ledger window lives on the stack for one exec. searchAtOnce fills it before it is shown;
    // only the card balance list asks for this.
    containers::BucketLedgerForm form(QSqlDatabase::database(), std::move(layout), parent);
    if (searchAtOnce)
        form.search();
    form.exec();
}

}  // namespace

void registerPrepaidCommands()
{
    using namespace prepaid;
    // Each right is a pair of numbers passed to withAnyRight. An empty list, as for the ticket
    // issue below, lets any operator open the command.
    registerGated(captions::kTicketRegistration, {{3, 1}}, [](QWidget* p, const NavContext&) { runModal(new TicketRegistrationForm(p)); });
    registerGated(captions::kTicketIssue, {}, [](QWidget* p, const NavContext&) { runModal(new TicketStockOutForm(p)); });
    registerGated(captions::kTicketStockMoves, {}, [](QWidget* p, const NavContext&) { runModal(newStockMovesQuery(p)); });
    registerGated(captions::kTicketSale, {{3, 2}},
                  [](QWidget* p, const NavContext& c) { runModal(new TicketSaleForm(customerOf(c), p)); });
    registerGated(captions::kTicketSaleRecords, {{3, 3}}, [](QWidget* p, const NavContext& c) { runModal(newSalesQuery(p, today(c))); });
    registerGated(captions::kCustomerTicketBalances, {{3, 4}},
                  [](QWidget* p, const NavContext& c) { runModal(newBalanceQuery(p, customerOf(c))); });
    // Both captions open the same return form under the same right.
    for (const QString& caption : {captions::kTicketReturn, captions::kTicketTakeBack})
        registerGated(caption, {{3, 5}}, [](QWidget* p, const NavContext& c) { runModal(new TicketReturnForm(customerOf(c), p)); });
    registerGated(captions::kTicketReturnRecords, {{3, 6}}, [](QWidget* p, const NavContext& c) { runModal(newReturnsQuery(p, today(c))); });
    // Either of the two rights is enough to open the repayments query.
    registerGated(captions::kCreditTicketRepayments, {{3, 7}, {7, 3}},
                  [](QWidget* p, const NavContext& c) { runModal(newCreditTicketsQuery(p, today(c))); });
    // The stock query is reachable under two captions, each gated by a different right.
    registerGated(captions::kTicketStock, {{3, 8}}, [](QWidget* p, const NavContext&) { runModal(newStockQuery(p)); });
    registerGated(captions::kRemainingTickets, {{7, 9}}, [](QWidget* p, const NavContext&) { runModal(newStockQuery(p)); });
    registerGated(captions::kTicketTracking, {{3, 9}, {7, 10}}, [](QWidget* p, const NavContext&) { runModal(newTrackingQuery(p)); });
    registerGated(captions::kTicketTrackingEntry, {{3, 10}}, [](QWidget* p, const NavContext&) { runModal(new TicketUseEntryForm(p)); });
    // Water cards, prepaid money and points.
    registerGated(captions::kCardTopUp, {{2, 11}}, [](QWidget* p, const NavContext& c) { runModal(new CardTopUpForm(customerOf(c), p)); });
    registerGated(captions::kCardTopUpRecords, {{2, 12}}, [](QWidget* p, const NavContext&) { runLedger(p, topUpLedger()); });
    registerGated(captions::kCardBalances, {{2, 13}}, [](QWidget* p, const NavContext&) { runLedger(p, cardBalanceList(), true); });
    registerGated(captions::kPrepaidLedger, {{2, 14}}, [](QWidget* p, const NavContext&) { runLedger(p, prepaidLedger()); });
    // Both prepaid captions need no right. The missing-customer check below runs before any window
    // is built.
    for (const QString& caption : {captions::kPrepaidPayIn, captions::kPrepaidDeposit})
        registerGated(caption, {}, [](QWidget* p, const NavContext& c) {
            // Money paid in must belong to someone (an empty board has no customer to pay for).
            if (customerOf(c) <= 0) {
                Prompter::instance().warn(u"请先选择客户！！"_s);
                return;
            }
            runModal(new PrepaidDepositForm(customerOf(c), p));
        });
    registerGated(captions::kPointsRedemption, {{2, 16}},
                  [](QWidget* p, const NavContext& c) { runModal(new PointsRedemptionForm(customerOf(c), p)); });
    registerGated(captions::kPointsRedemptionQuery, {}, [](QWidget* p, const NavContext&) { runLedger(p, redemptionLedger()); });
    // Opened with balanceId 0, the correction form starts from the customer and lets the clerk
    // choose the product.
    registerGated(captions::kTicketBalanceCorrection, {{3, 32}}, [](QWidget* p, const NavContext& c) {
        if (customerOf(c) <= 0) {
            Prompter::instance().warn(u"请先选择一个客户"_s);
            return;
        }
        runModal(new TicketBalanceCorrectionForm(0, customerOf(c), p));
    });
}

}  // namespace wd
