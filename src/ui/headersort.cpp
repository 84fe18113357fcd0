/*
 * Puts an in-memory sorting proxy between a table view and its source, and turns header clicks
 * into a three-step sort cycle. clickTitle moves column_ and order_ through none, ascending,
 * descending and back to none. reapply then sorts the proxy and updates the header indicator.
 * restore sets a saved state the same way.
 */
#include "ui/headersort.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

namespace wd {

HeaderSortCycle::HeaderSortCycle(QTableView* view, QAbstractItemModel* source) : QObject(view), view_(view)
{
    proxy_.setSourceModel(source);
    // Sorting uses the edit role, so raw values are compared rather than formatted text.
    proxy_.setSortRole(Qt::EditRole);
    // Rows keep their place as the source changes until reapply is called.
    proxy_.setDynamicSortFilter(false);
    proxy_.sort(-1);
    view_->setModel(&proxy_);
    view_->setSortingEnabled(false);
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &HeaderSortCycle::clickTitle);
}

bool HeaderSortCycle::isSortable(const QAbstractItemModel* model, int column)
{
    if (!model || column < 0 || column >= model->columnCount())
        return false;
    const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (title.contains(QLatin1Char(';')))
        return false;
    // Only the first row's value is checked for binary data.
    if (model->rowCount() > 0 && model->index(0, column).data(Qt::EditRole).typeId() == QMetaType::QByteArray)
        return false;
    return true;
}

void HeaderSortCycle::clickTitle(int column)
{
    if (!isSortable(proxy_.sourceModel(), column))
        return;
    if (column != column_) {
        column_ = column;
        order_ = Qt::AscendingOrder;
    } else if (order_ == Qt::AscendingOrder) {
        order_ = Qt::DescendingOrder;
    } else {
        column_ = -1;
    }
    reapply();
    // This signal is also emitted when the cycle returns to unsorted, with column -1.
    emit sortChanged(column_, order_);
}

void HeaderSortCycle::reapply()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QHeaderView* header = view_->horizontalHeader();
    if (column_ < 0) {
        proxy_.sort(-1);
        proxy_.invalidate();
        header->setSortIndicatorShown(false);
    } else {
        proxy_.sort(column_, order_);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column_, order_);
    }
    QApplication::restoreOverrideCursor();
}

void HeaderSortCycle::restore(int column, Qt::SortOrder order)
{
    // A saved column that is out of range or no longer sortable restores as unsorted. The order is
    // kept in either case.
    column_ = isSortable(proxy_.sourceModel(), column) ? column : -1;
    order_ = order;
    reapply();
}

}  // namespace wd
