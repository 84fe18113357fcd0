#pragma once
// The manual order form "订水": orders that did not come through the caller-ID box.

#include "orders/orderform.h"

namespace wd::orders {

class ManualOrderForm : public OrderEntryForm {
    Q_OBJECT
public:
    explicit ManualOrderForm(QSqlDatabase db, QWidget* parent = nullptr);

    // The rules of this form.
    static FormVariant manualVariant();

protected:
    void done(int result) override;
};

}  // namespace wd::orders
