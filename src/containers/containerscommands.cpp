/*
 * Registers with the Navigator an opener for each bucket and dispenser window, keyed by its
 * caption. Every opener builds its form on the default database connection and takes the customer,
 * if any, from the navigation context. add wraps an opener with a positive position in the rights
 * check. ledger builds a ledger form from a layout function. showOrExec chooses between a modal
 * run and a window left open beside the caller.
 */
#include "containers/containerscommands.h"

#include "containers/bucketforms.h"
#include "containers/dispenserforms.h"
#include "data/session.h"
#include "ui/captions.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

using namespace containers;

// The day figures' "..." asks for today's rows.
bool todayFigures(const NavContext& ctx) { return ctx.mode == u"今日统计"_s; }

// QString::toLongLong yields 0 for an empty or non-numeric id, and the loan forms below then run
// modally rather than beside the caller.
qint64 customerOf(const NavContext& ctx) { return ctx.customerId.toLongLong(); }

// Every way into a bucket window answers to the right of its function (group 3 of the rights),
// whether it comes from the menu, the board, the customer list or the order form.
void add(const QString& caption, int position, Navigator::Opener open)
{
    // A position of 0 registers the opener bare, with no rights check; the intake and issue logs
    // below use this.
    Navigator::instance().registerCommand(caption, position > 0 ? withRight(3, position, std::move(open)) : std::move(open));
}

void ledger(const QString& caption, int position, LedgerLayout (*layout)())
{
    // The layout function is called at each opening, so every form gets its own fresh layout.
    add(caption, position, [layout](QWidget* parent, const NavContext& ctx) {
        BucketLedgerForm form(QSqlDatabase::database(), layout(), parent);
        // Day figures open on today's rows. Otherwise only the bucket stock list is searched at
        // once, and the other ledgers wait for the clerk's dates.
        if (todayFigures(ctx))
            form.showToday();
        else if (layout == &bucketStockList)
            form.search();
        form.exec();
    });
}

// A form opened for a customer from the customer list or the order form stays beside it.
template <class Form>
void showOrExec(Form* form, bool beside)
{
    if (beside) {
        // show returns at once, so the form must free itself when closed instead of being deleted
        // here.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return;
    }
    // exec blocks until the form closes, after which the heap form is deleted here.
    form->exec();
    delete form;
}

}  // namespace

void registerContainerCommands()
{
    // Handing out and taking back are always modal, even when opened for a customer.
    const auto handOut = [](QWidget* parent, const NavContext& ctx) {
        BucketHandOutForm form(QSqlDatabase::database(), customerOf(ctx), parent);
        form.exec();
    };
    add(captions::kBucketRental, 13, handOut);
    const auto takeBack = [](QWidget* parent, const NavContext& ctx) {
        BucketTakeBackForm form(QSqlDatabase::database(), customerOf(ctx), parent);
        form.exec();
    };
    add(captions::kRentalReturn, 15, takeBack);
    // Both captions share one opener and so the same form.
    add(captions::kBucketTakeBack, 15, takeBack);
    add(captions::kLoanReturn, 16, [](QWidget* parent, const NavContext& ctx) {
        showOrExec(new LoanReturnForm(QSqlDatabase::database(), true, customerOf(ctx), parent), customerOf(ctx) != 0);
    });
    add(captions::kLoanRecords, 22, [](QWidget* parent, const NavContext& ctx) {
        // The same form class as the loan return, built with false for the records caption.
        auto* form = new LoanReturnForm(QSqlDatabase::database(), false, customerOf(ctx), parent);
        if (todayFigures(ctx)) {
            // The time filter is ticked through the checkbox's object name before searching, so
            // the list opens on today's loans.
            form->findChild<QCheckBox*>(u"byTimeCheck"_s)->setChecked(true);
            form->search();
        }
        showOrExec(form, customerOf(ctx) != 0);
    });
    add(captions::kLoanToRental, 17, [](QWidget* parent, const NavContext& ctx) {
        showOrExec(new LoanConversionForm(QSqlDatabase::database(), customerOf(ctx), parent), customerOf(ctx) != 0);
    });
    add(captions::kBucketSale, 14, [](QWidget* parent, const NavContext&) {
        BucketSaleForm form(QSqlDatabase::database(), false, parent);
        form.exec();
    });
    add(captions::kBucketExchange, 18, [](QWidget* parent, const NavContext&) {
        // One sale form serves both captions; the flag is true for the exchange.
        BucketSaleForm form(QSqlDatabase::database(), true, parent);
        form.exec();
    });
    add(captions::kBucketIssue, 11, [](QWidget* parent, const NavContext&) {
        // The issue passes true and the intake false to the same stock move form.
        BucketStockMoveForm form(QSqlDatabase::database(), true, parent);
        form.exec();
    });
    add(captions::kBucketIntake, 12, [](QWidget* parent, const NavContext&) {
        BucketStockMoveForm form(QSqlDatabase::database(), false, parent);
        form.exec();
    });
    ledger(captions::kRentalRecords, 20, &rentalLedger);
    ledger(captions::kRentalReturnRecords, 21, &takeBackLedger);
    ledger(captions::kLoanReturnRecords, 23, &loanReturnsLedger);
    ledger(captions::kBucketStock, 19, &bucketStockList);
    // These two logs are registered with position 0, so they open without a rights check.
    ledger(captions::kBucketIntakeLog, 0, &intakeLedger);
    ledger(captions::kBucketIssueLog, 0, &issueLedger);

    // Dispensers.
    add(captions::kDispenserSale, 24, [](QWidget* parent, const NavContext&) {
        DispenserSaleForm form(QSqlDatabase::database(), parent);
        form.exec();
    });
    add(captions::kDispenserRental, 26, [](QWidget* parent, const NavContext& ctx) {
        DispenserLendingForm form(QSqlDatabase::database(), customerOf(ctx), parent);
        form.exec();
    });
    add(captions::kDispenserReturn, 28, [](QWidget* parent, const NavContext& ctx) {
        DispenserReturnForm form(QSqlDatabase::database(), customerOf(ctx), parent);
        form.exec();
    });
    add(captions::kDispenserCleaning, 30, [](QWidget* parent, const NavContext& ctx) {
        DispenserCleaningForm form(QSqlDatabase::database(), customerOf(ctx), parent);
        form.exec();
    });
    ledger(captions::kDispenserSaleRecords, 25, &dispenserSalesLedger);
    ledger(captions::kDispenserRentalLog, 27, &dispenserLendingLedger);
    ledger(captions::kDispenserReturnLog, 29, &dispenserReturnLedger);
    ledger(captions::kDispenserCleaningLog, 31, &dispenserCleaningLedger);
}

}  // namespace wd
