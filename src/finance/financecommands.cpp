/*
 * Registers each finance caption with the Navigator singleton as a handler that opens its form on
 * the default database connection. Most forms are modal: they are built on the stack, run with
 * exec() and are gone once closed. The signed credit query, order query and product sales windows
 * go through beside instead, which keeps one modeless window per form type and brings it back to
 * the front when asked again. A few handlers read the NavContext, either for a customer to show or
 * for the "今日统计" mode that opens today's figure.
 */
#include "finance/financecommands.h"

#include "finance/businessnote.h"
#include "finance/ledgerforms.h"
#include "finance/signedcreditforms.h"
#include "finance/monthlyforms.h"
#include "finance/performanceforms.h"
#include "finance/settlementforms.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

namespace {
// A query window kept open beside the main window: one at a time, prepared and raised when
// asked again.
template <class Form>
Form* beside(QWidget* parent)
{
    // There is one static pointer per Form type. QPointer turns null when the window is destroyed,
    // and WA_DeleteOnClose makes that happen on close, so the next call builds a fresh window.
    static QPointer<Form> open;
    if (!open) {
        open = new Form(QSqlDatabase::database(), parent);
        open->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // A window that is already open is reused: prepare() is called on it instead of building a
        // second one.
        open->prepare();
    }
    // show, raise and activateWindow together bring a window hidden behind the main window to the
    // front and give it focus.
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}
}  // namespace

void registerFinanceCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kSignedCreditQuery, [](QWidget* parent, const NavContext& ctx) {
        auto* form = beside<finance::SignedCreditQueryForm>(parent);
        // From an order form: that customer's signed credit.
        if (!ctx.customerId.isEmpty())
            form->showCustomer(ctx.customerId.toLongLong(), ctx.searchText);
    });
    // nav is captured by reference, so history is usable only while this function runs. The
    // handler it registers captures mode by value because that handler runs after this function
    // has returned.
    const auto history = [&nav](const QString& caption, finance::RepayMode mode) {
        nav.registerCommand(caption, [mode](QWidget* parent, const NavContext& ctx) {
            finance::RepaymentHistoryForm form(QSqlDatabase::database(), mode, parent);
            // The board's figure of today.
            if (ctx.mode == u"今日统计"_s)
                form.showToday();
            form.exec();
        });
    };
    history(captions::kCreditMoneyRepayments, finance::RepayMode::Money);
    history(captions::kCreditTicketRepayments, finance::RepayMode::Tickets);
    nav.registerCommand(captions::kBusinessSummary, [](QWidget* parent, const NavContext&) {
        finance::BusinessNoteForm form(QSqlDatabase::database(), parent);
        form.exec();
    });
    nav.registerCommand(captions::kOrderQuery, [](QWidget* parent, const NavContext& ctx) {
        OrderQueryWindow* form = beside<OrderQueryWindow>(parent);
        // The board's money figure: today's orders paid in money.
        if (ctx.mode == u"今日统计"_s)
            form->showTodayCash();
    });
    nav.registerCommand(captions::kProductSalesStatistics,
                        [](QWidget* parent, const NavContext&) { beside<ProductSalesWindow>(parent); });
    nav.registerCommand(captions::kSalesmanPerformance, [](QWidget* parent, const NavContext&) {
        SalesmanCommissionWindow form(QSqlDatabase::database(), parent);
        form.exec();
    });
    nav.registerCommand(captions::kBatchCommission, [](QWidget* parent, const NavContext&) {
        BatchCommissionDialog form(QSqlDatabase::database(), parent);
        form.exec();
    });
    nav.registerCommand(captions::kOtherIncome, [](QWidget* parent, const NavContext&) {
        // Id 0 opens an empty form for a new row; the Side chooses between other income and other
        // expense.
        MoneyEntryForm form(QSqlDatabase::database(), ledger::Side::Income, 0, parent);
        form.exec();
    });
    nav.registerCommand(captions::kOtherExpense, [](QWidget* parent, const NavContext&) {
        MoneyEntryForm form(QSqlDatabase::database(), ledger::Side::Expense, 0, parent);
        form.exec();
    });
    nav.registerCommand(captions::kLedger, [](QWidget* parent, const NavContext&) {
        LedgerQueryWindow form(QSqlDatabase::database(), parent);
        form.exec();
    });
    nav.registerCommand(captions::kTodayLedger, [](QWidget* parent, const NavContext&) {
        LedgerQueryWindow form(QSqlDatabase::database(), parent);
        // showToday ticks the period for today and runs the query before the dialog is shown.
        form.showToday();
        form.exec();
    });
    // The menu, the tool bar and the button of the main window open the same settlement.
    for (const QString& caption : {captions::kDailySettlement, captions::kDailySettlementTool, captions::kDailySettlementButton})
        nav.registerCommand(caption, [](QWidget* parent, const NavContext&) {
            SettlementForm form(QSqlDatabase::database(), parent);
            form.exec();
        });
    nav.registerCommand(captions::kSettlementRecords, [](QWidget* parent, const NavContext&) {
        SettlementQueryForm form(QSqlDatabase::database(), parent);
        // The records are queried before exec() so the list is already filled when the dialog
        // first appears.
        form.runQuery();
        form.exec();
    });
    // Only the two monthly commands pass their handler through withRight before registering it.
    nav.registerCommand(captions::kMonthlySettlement, withRight(5, 7, [](QWidget* parent, const NavContext&) {
        MonthlySettlementForm form(QSqlDatabase::database(), parent);
        form.exec();
    }));
    nav.registerCommand(captions::kMonthlySettlementRecords, withRight(5, 8, [](QWidget* parent, const NavContext&) {
        MonthlyQueryForm form(QSqlDatabase::database(), parent);
        form.exec();
    }));
}

}  // namespace wd
