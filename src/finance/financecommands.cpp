#include "finance/financecommands.h"

#include "finance/ledgerforms.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

void registerFinanceCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kOtherIncome, [](QWidget* parent, const NavContext&) {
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
        form.showToday();
        form.exec();
    });
}

}  // namespace wd
