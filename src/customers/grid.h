#pragma once
// Read-only grids over rows read to the end, so that no open read holds a lock on the station
// database while a form is shown.

#include <QList>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QStringList>

class QTableView;

namespace wd::customers {

class RowsModel : public QStandardItemModel {
public:
    // columns: the record fields shown, titles: their column titles (the field names when empty).
    RowsModel(QStringList columns, QStringList titles, QObject* parent = nullptr);
    void setRows(const QList<QSqlRecord>& rows);
    const QSqlRecord& row(int index) const { return rows_.at(index); }
    int count() const { return int(rows_.size()); }

private:
    QStringList columns_;
    QList<QSqlRecord> rows_;
};

// A grid that selects whole rows, one at a time, and cannot be edited in place.
void setUpGrid(QTableView* view, RowsModel* model);
// The row under the grid's current index, -1 for none.
int currentRow(const QTableView* view);

}  // namespace wd::customers
