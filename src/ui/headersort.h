#pragma once
// Clicking a column title cycles its sort: none, ascending, descending, none. The rows are
// sorted in memory by a proxy model; the grid's own order comes back after the third click.

#include <QObject>
#include <QSortFilterProxyModel>

class QTableView;
class QAbstractItemModel;

namespace wd {

class HeaderSortCycle : public QObject {
    Q_OBJECT
public:
    // Puts a sorting proxy between view and source and takes over the title clicks.
    HeaderSortCycle(QTableView* view, QAbstractItemModel* source);

    QSortFilterProxyModel* proxy() { return &proxy_; }
    int sortColumn() const { return column_; }
    Qt::SortOrder sortOrder() const { return order_; }
    bool sorted() const { return column_ >= 0; }

    // What a click on a title does (also called by the tests).
    void clickTitle(int column);
    // Re-applies the current sort, e.g. after the source was refreshed; restore() sets a saved one.
    void reapply();
    void restore(int column, Qt::SortOrder order);

    // A column whose field name holds ";" or whose data is binary is not sorted.
    static bool isSortable(const QAbstractItemModel* model, int column);

signals:
    void sortChanged(int column, Qt::SortOrder order);

private:
    QTableView* view_;
    QSortFilterProxyModel proxy_;
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

}  // namespace wd
