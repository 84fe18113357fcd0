#include "stock/stockcommands.h"

#include "stock/commissionforms.h"
#include "stock/productforms.h"
#include "stock/staffforms.h"
#include "stock/stockinoutforms.h"
#include "stock/warehouseforms.h"
#include "ui/captions.h"
#include "ui/navigator.h"

#include <QPointer>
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
// A window kept open beside the main window: one at a time, raised when asked again.
template <class Form>
Navigator::Opener beside()
{
    return [](QWidget* parent, const NavContext&) {
        static QPointer<Form> open;
        if (!open) {
            open = new Form(QSqlDatabase::database(), parent);
            open->setAttribute(Qt::WA_DeleteOnClose);
        }
        open->show();
        open->raise();
        open->activateWindow();
    };
}
}  // namespace

void registerStockCommands()
{
    Navigator& nav = Navigator::instance();
    nav.registerCommand(captions::kProductList, modal<ProductListWindow>());
    nav.registerCommand(captions::kDeliveryStaff, modal<WorkerListWindow>());
    nav.registerCommand(captions::kSalesmen, modal<SalesmanListWindow>());
    nav.registerCommand(captions::kSuppliers, modal<SupplierListWindow>());
    nav.registerCommand(captions::kWorkerCommission, modal<WorkerSalesQueryWindow>());
    // Goods in and out answer to the stock rights wherever they are asked for; the issue and
    // receipt lists that no right names stay open to all.
    nav.registerCommand(captions::kGoodsIn, withRight(6, 1, modal<GoodsReceiptForm>()));
    nav.registerCommand(captions::kGoodsOut, withRight(6, 2, modal<GoodsIssueForm>()));
    nav.registerCommand(captions::kProductStock, withRight(6, 3, beside<StockViewWindow>()));
    nav.registerCommand(captions::kGoodsInRecords, withRight(6, 5, modal<ReceiptListWindow>()));
    nav.registerCommand(captions::kGoodsOutRecords, modal<IssueListWindow>());
    nav.registerCommand(captions::kGoodsInSummary, modal<ReceiptSummaryWindow>());
    nav.registerCommand(captions::kWarehouses, withRight(1, 7, modal<WarehouseListForm>()));
}

}  // namespace wd
