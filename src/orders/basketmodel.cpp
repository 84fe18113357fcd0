/*
 * Presents the order entry's basket lines as a five-column grid and sends edits of quantity and
 * price back to the entry. The model keeps its own copy of the entry's lines, refreshed by reload
 * and after every edit, so the grid shows what the entry computed rather than what was typed.
 */
#include "orders/basketmodel.h"

#include "ui/prompter.h"

namespace wd::orders {

using namespace Qt::StringLiterals;

BasketModel::BasketModel(OrderEntry& entry, QObject* parent) : QAbstractTableModel(parent), entry_(entry) {}

void BasketModel::reload()
{
    // A full reset rather than row inserts: the whole list is replaced, so views drop every index
    // they held.
    beginResetModel();
    lines_ = entry_.lines();
    endResetModel();
}

int BasketModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }
int BasketModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BasketModel::data(const QModelIndex& index, int role) const
{
    // The row check covers a view asking for a row after lines_ became shorter.
    if (!index.isValid() || index.row() >= lines_.size())
        return {};
    const BasketLine& l = lines_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case Product:
            return l.product;
        case Quantity:
            return l.quantity.toString();
        case Price:
            return l.unitPrice.toString();
        case Amount:
            return l.amount.toString();
        case Commission:
            return l.commission;
        }
    }
    if (role == Qt::ToolTipRole && index.column() == Product)
        return l.product;
    // Every column except the product name holds numeric text, so those columns are right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() != Product)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant BasketModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList titles{u"产品名称"_s, u"数量"_s, u"销售单价"_s, u"总金额"_s, u"提成"_s};
    // value gives an empty string for a section outside the five titles.
    return titles.value(section);
}

Qt::ItemFlags BasketModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Quantity || index.column() == Price)
        f |= Qt::ItemIsEditable;
    return f;
}

bool BasketModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= lines_.size())
        return false;
    // The entry addresses a line by its stored row id, not by its position in the grid.
    const qint64 row = lines_.at(index.row()).row;
    QString text = value.toString();
    // A double from a numeric editor is turned into Money text first, so the entry always receives
    // text to parse.
    if (value.typeId() == QMetaType::Double)
        text = Money::fromDouble(value.toDouble()).toString();
    Status s;
    try {
        s = index.column() == Quantity ? entry_.setQuantity(row, text) : entry_.setPrice(row, text);
        // The amounts of the line change with it: show the stored line again.
        lines_ = entry_.lines();
    } catch (const SqlError& e) {
        s = Status::failure(e.text());
    } catch (const MoneyOverflow&) {
        s = Status::failure(amountTooLargeMessage());
    }
    if (!s)
        Prompter::instance().warn(s.message);
    // The whole grid is marked changed even on failure: after a refusal or exception lines_ still
    // holds the stored values, so the refused edit is painted back.
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, ColumnCount - 1));
    // Returning false tells the view that the edit was refused.
    return s.ok;
}

}  // namespace wd::orders
