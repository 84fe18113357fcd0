/*
 * Shows database records in a read-only table. RowsModel copies each record's chosen fields into
 * non-editable items and also keeps the records themselves. setUpGrid fixes how the view selects
 * and edits, and currentRow turns the view's current index into a record position for
 * RowsModel::row.
 */
#include "customers/grid.h"

#include "customers/customerservice.h"

#include <QHeaderView>
#include <QTableView>

namespace wd::customers {

RowsModel::RowsModel(QStringList columns, QStringList titles, QObject* parent)
    : QStandardItemModel(parent), columns_(std::move(columns))
{
    setColumnCount(int(columns_.size()));
    setHorizontalHeaderLabels(titles.isEmpty() ? columns_ : titles);
}

void RowsModel::setRows(const QList<QSqlRecord>& rows)
{
    rows_ = rows;
    // Clearing first makes each call replace the grid. Rows are appended in rows_ order, so grid
    // row i always shows rows_[i].
    setRowCount(0);
    for (const QSqlRecord& r : rows_) {
        QList<QStandardItem*> items;
        for (const QString& c : columns_) {
            const QVariant v = r.value(c);
            const bool number = v.typeId() == QMetaType::Double;
            auto* item = new QStandardItem(number ? displayNumber(v) : v.toString());
            item->setEditable(false);
            items << item;
        }
        appendRow(items);
    }
}

void setUpGrid(QTableView* view, RowsModel* model)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setVisible(false);
}

int currentRow(const QTableView* view)
{
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

}  // namespace wd::customers
