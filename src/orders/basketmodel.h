#pragma once

#include "orders/orderentry.h"

#include <QAbstractTableModel>

namespace wd::orders {

// The basket grid's model: the entry's lines, quantity and price editable.
class BasketModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Product, Quantity, Price, Amount, Commission, ColumnCount };

    explicit BasketModel(OrderEntry& entry, QObject* parent = nullptr);
    void reload();
    const QList<BasketLine>& lines() const { return lines_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Hands the typed value to the entry; a refusal is shown and the line stays as it was.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    OrderEntry& entry_;
    QList<BasketLine> lines_;
};

}  // namespace wd::orders
