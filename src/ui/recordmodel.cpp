/*
 * Shows a RowSet through a fixed list of display columns, each naming a field and a Kind. setRows
 * resets the model and resolves each column's field name to a position once, so data only does
 * positional lookups. Display text comes from format. The edit role gives a string for Text
 * columns and a double for the other kinds, and those other kinds are right-aligned.
 */
#include "ui/recordmodel.h"

#include "data/money.h"

namespace wd {

RecordModel::RecordModel(QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

void RecordModel::setRows(RowSet rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // Each shown column is looked up by name once, not on every paint.
    fieldIndex_.clear();
    fieldIndex_.reserve(columns_.size());
    for (const Column& c : columns_)
        fieldIndex_ << rows_.indexOf(c.field);
    endResetModel();
}

void RecordModel::setRecords(const QList<QSqlRecord>& records) { setRows(RowSet::fromRecords(records)); }

int RecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.count(); }

int RecordModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QString RecordModel::format(const QVariant& value, Kind kind)
{
    // NULL and invalid values both show as empty text, whatever the kind.
    if (value.isNull() || !value.isValid())
        return {};
    switch (kind) {
    case Kind::Money:
        return Money::fromDb(value).toString(2);
    case Kind::Number:
        return Money::fromDb(value).toString();
    case Kind::Text:
        break;
    }
    return value.toString();
}

QVariant RecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.count() || index.column() >= columns_.size())
        return {};
    const Column& c = columns_.at(index.column());
    const int field = fieldIndex_.at(index.column());
    // A column whose field is missing yields an invalid value, which displays as empty and edits
    // as an empty string.
    const QVariant v = field < 0 ? QVariant() : rows_.value(index.row(), field);
    switch (role) {
    case Qt::DisplayRole:
        return format(v, c.kind);
    case Qt::EditRole:
        // NULL gives an empty string in every kind, never zero.
        if (c.kind == Kind::Text || v.isNull())
            return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
        return Money::fromDb(v).toDouble();
    case Qt::TextAlignmentRole:
        if (c.kind != Kind::Text)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace wd
