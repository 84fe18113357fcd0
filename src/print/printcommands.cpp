/*
 * Registers the main window's single and batch print captions with the navigator. Each command
 * prints on the default database connection using the style, order, lines and period from the
 * navigation context, and ignores the result, since the print functions report their own failures.
 */
#include "print/printcommands.h"

#include "print/deliverynotes.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

void registerPrintCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kSinglePrint, [](QWidget* parent, const NavContext& ctx) {
        print::printOrderNote(QSqlDatabase::database(), ctx.style, ctx.orderNumber, ctx.lineId, parent);
    });
    nav.registerCommand(captions::kBatchPrint, [](QWidget* parent, const NavContext& ctx) {
        print::printBatch(QSqlDatabase::database(), ctx.style, ctx.lineIds, {ctx.periodFrom, ctx.periodTo}, parent);
    });
}

}  // namespace wd
