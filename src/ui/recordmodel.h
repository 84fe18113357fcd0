#pragma once
// A read-only grid model over rows read to the end, so that no open statement keeps a lock
// while a list is on screen. Display shows formatted text; the edit role holds the raw value,
// which the title-click sort uses.

#include "data/sql.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QString>

namespace wd {

class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Text, Number, Money };
    struct Column {
        QString title;
        QString field;
        Kind kind = Kind::Text;
    };

    explicit RecordModel(QList<Column> columns, QObject* parent = nullptr);

    void setRows(RowSet rows);
    void setRecords(const QList<QSqlRecord>& records);
    const RowSet& rows() const { return rows_; }
    // One row as a record, built on demand.
    QSqlRecord record(int row) const { return rows_.record(row); }
    // One value of a row by field name; invalid when the rows have no such field.
    QVariant value(int row, const QString& field) const { return rows_.value(row, field); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text a cell shows for a value of a kind ("" for NULL; money with two decimals).
    static QString format(const QVariant& value, Kind kind);

private:
    QList<Column> columns_;
    RowSet rows_;
    QList<int> fieldIndex_;  // by display column: the column of rows_, -1 when absent
};

}  // namespace wd
