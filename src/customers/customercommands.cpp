#include "customers/customercommands.h"

#include "customers/customerform.h"
#include "customers/regionforms.h"
#include "ui/navigator.h"

namespace wd {

void registerCustomerCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(QStringLiteral("客户区域设置"), [](QWidget* parent, const NavContext&) {
        customers::Tqvyu_shezhi form(parent);
        form.exec();
    });
    nav.registerCommand(QStringLiteral("客户类型设置"), [](QWidget* parent, const NavContext&) {
        customers::TFkehu_leixing form(parent);
        form.exec();
    });
    nav.registerCommand(QStringLiteral("客户资料新增"), [](QWidget* parent, const NavContext&) {
        customers::openCustomerForm(parent, 0);
    });
}

}  // namespace wd
