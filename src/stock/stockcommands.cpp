#include "stock/stockcommands.h"

#include "stock/commissionforms.h"
#include "stock/productforms.h"
#include "stock/staffforms.h"
#include "ui/captions.h"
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
    nav.registerCommand(captions::kProductList, modal<Tshangpin_list>());
    nav.registerCommand(captions::kDeliveryStaff, modal<Tpeisongyuan_list>());
    nav.registerCommand(captions::kSalesmen, modal<TFyewuyuan_guanli>());
    nav.registerCommand(captions::kSuppliers, modal<TFgonghuoshang_list>());
    nav.registerCommand(captions::kWorkerCommission, modal<Tchaxun>());
}

}  // namespace wd
