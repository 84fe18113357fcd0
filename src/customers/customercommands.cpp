#include "customers/customercommands.h"

#include "customers/customerform.h"
#include "customers/customerlist.h"
#include "customers/customerstatsform.h"
#include "customers/regionforms.h"
#include "ui/navigator.h"

using namespace Qt::StringLiterals;

namespace wd {

void registerCustomerCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(u"客户区域设置"_s, [](QWidget* parent, const NavContext&) {
        customers::Tqvyu_shezhi form(parent);
        form.exec();
    });
    nav.registerCommand(u"客户类型设置"_s, [](QWidget* parent, const NavContext&) {
        customers::TFkehu_leixing form(parent);
        form.exec();
    });
    nav.registerCommand(u"客户资料新增"_s, [](QWidget* parent, const NavContext&) {
        customers::openCustomerForm(parent, 0);
    });
    // The customer list: beside the main window, or a picker of the form that asks for a customer.
    for (const char* caption : {"客户资料管理", "最后订水时间查询", "客户资料"})
        nav.registerCommand(QString::fromUtf8(caption), [](QWidget* parent, const NavContext& ctx) {
            customers::openCustomerList(parent, ctx);
        });
    nav.registerCommand(u"客户订水情况统计"_s, [](QWidget* parent, const NavContext&) {
        customers::openPurchaseStatistics(parent);
    });
}

}  // namespace wd
