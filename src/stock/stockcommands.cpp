#include "stock/stockcommands.h"

#include "stock/commissionforms.h"
#include "stock/productforms.h"
#include "stock/staffforms.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

namespace wd {

namespace {
template <class Form>
Navigator::Opener modal()
{
    return [](QWidget* parent, const NavContext&) {
        Form form(QSqlDatabase::database(), parent);
        form.exec();
    };
}
}  // namespace

void registerStockCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(QStringLiteral("商品资料设定"), modal<Tshangpin_list>());
    nav.registerCommand(QStringLiteral("配送员工管理"), modal<Tpeisongyuan_list>());
    nav.registerCommand(QStringLiteral("业务员管理"), modal<TFyewuyuan_guanli>());
    nav.registerCommand(QStringLiteral("供货商资料"), modal<TFgonghuoshang_list>());
    nav.registerCommand(QStringLiteral("配送员销售情况"), modal<Tchaxun>());
}

}  // namespace wd
