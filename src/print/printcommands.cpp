#include "print/printcommands.h"

#include "print/deliverynotes.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

namespace wd {

void registerPrintCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(QStringLiteral("单张打印"), [](QWidget* parent, const NavContext& ctx) {
        print::printOrderNote(QSqlDatabase::database(), ctx.style, ctx.orderNumber, ctx.lineId, parent);
    });
    nav.registerCommand(QStringLiteral("成批打印"), [](QWidget* parent, const NavContext& ctx) {
        print::printBatch(QSqlDatabase::database(), ctx.style, ctx.lineIds, {ctx.periodFrom, ctx.periodTo}, parent);
    });
}

}  // namespace wd
