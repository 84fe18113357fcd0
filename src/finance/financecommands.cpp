#include "finance/financecommands.h"

#include "finance/ledgerforms.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

void registerFinanceCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(u"其他收入登记"_s, [](QWidget* parent, const NavContext&) {
        MoneyEntryForm form(QSqlDatabase::database(), ledger::Side::Income, 0, parent);
        form.exec();
    });
    nav.registerCommand(u"其他支出登记"_s, [](QWidget* parent, const NavContext&) {
        MoneyEntryForm form(QSqlDatabase::database(), ledger::Side::Expense, 0, parent);
        form.exec();
    });
    nav.registerCommand(u"收支明细表"_s, [](QWidget* parent, const NavContext&) {
        LedgerQueryWindow form(QSqlDatabase::database(), parent);
        form.exec();
    });
    nav.registerCommand(u"今日收支明细单"_s, [](QWidget* parent, const NavContext&) {
        LedgerQueryWindow form(QSqlDatabase::database(), parent);
        form.showToday();
        form.exec();
    });
}

}  // namespace wd
