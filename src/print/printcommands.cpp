#include "print/printcommands.h"

#include "print/deliverynotes.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace wd {

void registerPrintCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(u"单张打印"_s, [](QWidget* parent, const NavContext& ctx) {
        print::printOrderNote(QSqlDatabase::database(), ctx.style, ctx.orderNumber, ctx.lineId, parent);
    });
    nav.registerCommand(u"成批打印"_s, [](QWidget* parent, const NavContext& ctx) {
        print::printBatch(QSqlDatabase::database(), ctx.style, ctx.lineIds, {ctx.periodFrom, ctx.periodTo}, parent);
    });
}

}  // namespace wd
