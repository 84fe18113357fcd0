#pragma once
// The customer list's grid model. A search reads only the numbers of the customers found; their
// rows are read a page at a time as the grid (or an export) reaches them, each read to its end,
// so a list of 100,000 customers neither fills memory nor keeps a read open on the station
// database. Clicking a title re-orders the numbers by that column in the database.

#include "customers/customersearch.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>

namespace wd::customers {

class CustomerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 200;

    explicit CustomerListModel(QSqlDatabase db, QObject* parent = nullptr);

    // Runs the search with this filter and the current title sort. Throws SqlError; the model
    // keeps its rows then.
    void search(const CustomerFilter& filter);
    // Runs the last search again (after a change to the customers).
    void refresh() { search(filter_); }
    // Orders by a column of the model (-1: the search's own order) and runs the search again.
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    const CustomerFilter& filter() const { return filter_; }

    int count() const { return int(ids_.size()); }
    qint64 customerId(int row) const { return row >= 0 && row < ids_.size() ? ids_.at(row) : 0; }
    int rowOf(qint64 customerId) const { return int(ids_.indexOf(customerId)); }
    // The row's record (columns of listColumns()); empty when the customer has gone meanwhile.
    QSqlRecord record(int row) const;
    // The model column of a field of listColumns().
    static int columnOf(const QString& field) { return int(listColumns().indexOf(field)); }
    // The last error met while reading a page, "" when none.
    QString readError() const { return readError_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QList<QSqlRecord>& page(int pageIndex) const;
    // Keeps a page of rows read (in the page's order; missing customers become empty rows).
    const QList<QSqlRecord>& keepPage(int pageIndex, const QList<QSqlRecord>& found) const;

    QSqlDatabase db_;
    CustomerFilter filter_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QList<qint64> ids_;
    // Pages read so far, the most recently used last; a few dozen are kept.
    mutable QHash<int, QList<QSqlRecord>> pages_;
    mutable QList<int> recent_;
    mutable QString readError_;
};

}  // namespace wd::customers
