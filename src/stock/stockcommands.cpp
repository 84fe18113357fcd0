#include "stock/stockcommands.h"

#include "stock/commissionforms.h"
#include "stock/productforms.h"
#include "stock/staffforms.h"
#include "ui/navigator.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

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
    nav.registerCommand(u"商品资料设定"_s, modal<Tshangpin_list>());
    nav.registerCommand(u"配送员工管理"_s, modal<Tpeisongyuan_list>());
    nav.registerCommand(u"业务员管理"_s, modal<TFyewuyuan_guanli>());
    nav.registerCommand(u"供货商资料"_s, modal<TFgonghuoshang_list>());
    nav.registerCommand(u"配送员销售情况"_s, modal<Tchaxun>());
}

}  // namespace wd
