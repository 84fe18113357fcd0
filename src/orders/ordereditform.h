#pragma once
// "修改订水信息": a saved order reopened in the order form, with the old payment kind and the
// order number shown; saving replaces the order (see OrderEditService).

#include "orders/orderedit.h"
#include "orders/orderform.h"

class QLabel;

namespace wd::orders {

class OrderEditForm : public OrderEntryForm {
    Q_OBJECT
public:
    OrderEditForm(QSqlDatabase db, const QString& orderNumber, QWidget* parent = nullptr);

    // The board's double-click: nothing without an order, a message when it has gone.
    static bool openFor(QSqlDatabase db, const QString& orderNumber, QWidget* parent);

    bool loaded() const { return order_.has_value(); }
    const std::optional<EditedOrder>& order() const { return order_; }

    static FormVariant editVariant();

public slots:
    void saveEdit();
    // "打印(&P)": the shipping form's roll note with this form's values, previewed.
    void printNote();
    // After a save was tried, the call history hears of the order's phone and time.
    void done(int result) override;

private:
    void loadOrder(const QString& orderNumber);

    OrderEditService service_;
    std::optional<EditedOrder> order_;
    QLabel* oldKind_;
    QLabel* orderNumber_;
    bool saveTried_ = false;
};

}  // namespace wd::orders
