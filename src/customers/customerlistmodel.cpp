/*
 * Serves the customer grid from a list of found customer numbers. `search` runs the query and
 * keeps the first page that comes with it. After that, `page` reads any other 200-row slice of
 * numbers on demand. `keepPage` lines each slice up with its numbers and drops the least recently
 * used pages. `data` and `record` both go through `page`, so any cell or record request may read
 * from the database.
 */
#include "customers/customerlistmodel.h"

#include "customers/customerservice.h"

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

// At most 64 pages of 200 rows are held, so 12,800 rows at a time.
constexpr int kPagesKept = 64;

bool isMoneyColumn(const QString& field)
{
    static const QStringList money = {u"提成"_s, u"订水总金额"_s, u"预付款剩余"_s, u"积分"_s};
    return money.contains(field);
}

bool isNumberColumn(const QString& field)
{
    static const QStringList numbers = {u"洗机频率"_s, u"订水总数量"_s, u"订水总次数"_s, u"订水周期"_s, u"id"_s};
    // Money columns count as numbers too, so they are right-aligned as well.
    return numbers.contains(field) || isMoneyColumn(field);
}

}  // namespace

CustomerListModel::CustomerListModel(QSqlDatabase db, QObject* parent) : QAbstractTableModel(parent), db_(db) {}

void CustomerListModel::search(const CustomerFilter& filter)
{
    // With no title sort (-1), an empty field leaves the order to the search itself.
    const QString field = sortColumn_ >= 0 ? listColumns().value(sortColumn_) : QString();
    // The first screen comes with the search: one trip to a server instead of two.
    CustomerSearch found = searchCustomers(db_, filter, kPageRows, field, sortOrder_);
    // The reset starts only after `searchCustomers` has returned, so a throw leaves the old rows
    // and filter untouched.
    beginResetModel();
    filter_ = filter;
    ids_ = std::move(found.ids);
    pages_.clear();
    recent_.clear();
    readError_.clear();
    if (!ids_.isEmpty())
        keepPage(0, found.firstRows);
    endResetModel();
}

void CustomerListModel::sortBy(int column, Qt::SortOrder order)
{
    const int oldColumn = sortColumn_;
    const Qt::SortOrder oldOrder = sortOrder_;
    // Any column outside `listColumns()` falls back to -1, the search's own order.
    sortColumn_ = column >= 0 && column < listColumns().size() ? column : -1;
    sortOrder_ = order;
    try {
        search(filter_);
    } catch (...) {
        sortColumn_ = oldColumn;
        sortOrder_ = oldOrder;
        throw;
    }
}

const QList<QSqlRecord>& CustomerListModel::page(int pageIndex) const
{
    auto it = pages_.find(pageIndex);
    if (it != pages_.end()) {
        // The page is moved to the end of `recent_` unless it is already there.
        if (recent_.isEmpty() || recent_.last() != pageIndex) {
            recent_.removeOne(pageIndex);
            recent_.append(pageIndex);
        }
        return *it;
    }
    QList<QSqlRecord> found;
    try {
        found = customerListRows(db_, ids_.mid(pageIndex * kPageRows, kPageRows));
    } catch (const SqlError& e) {
        // On a failed read the error is kept and the page is stored as empty rows, so it is not
        // read again until it is evicted or a new search runs.
        readError_ = e.text();
    }
    return keepPage(pageIndex, found);
}

const QList<QSqlRecord>& CustomerListModel::keepPage(int pageIndex, const QList<QSqlRecord>& found) const
{
    const QList<qint64> ids = ids_.mid(pageIndex * kPageRows, kPageRows);
    QList<QSqlRecord> rows;
    // A customer deleted since the search keeps its place as an empty row.
    qsizetype at = 0;
    const int idColumn = columnOf(u"id"_s);
    for (qint64 id : ids) {
        // This expects the rows found to be in the same order as the numbers. For numbers 5,7,9
        // with rows found for 5 and 9, the page becomes 5, an empty row, 9.
        if (at < found.size() && found.at(at).value(idColumn).toLongLong() == id)
            rows.append(found.at(at++));
        else
            rows.append(QSqlRecord());
    }
    while (recent_.size() >= kPagesKept)
        pages_.remove(recent_.takeFirst());
    recent_.append(pageIndex);
    return *pages_.insert(pageIndex, rows);
}

QSqlRecord CustomerListModel::record(int row) const
{
    if (row < 0 || row >= ids_.size())
        return {};
    // Row 450 is read from page 2, at index 50.
    return page(row / kPageRows).value(row % kPageRows);
}

int CustomerListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(ids_.size()); }

int CustomerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(listColumns().size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= ids_.size())
        return {};
    const QString& field = listColumns().at(index.column());
    if (role == Qt::TextAlignmentRole)
        return isNumberColumn(field) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QSqlRecord& r = page(index.row() / kPageRows).at(index.row() % kPageRows);
    // A missing customer's row still shows its number in the id column.
    if (r.isEmpty())
        return field == u"id"_s ? QVariant(ids_.at(index.row())) : QVariant();
    const QVariant v = r.value(index.column());
    // A NULL value shows as "" but is edited as a null.
    if (v.isNull())
        return role == Qt::EditRole ? QVariant() : QVariant(QString());
    if (role == Qt::EditRole)
        return v;
    if (isMoneyColumn(field))
        return displayNumber(v);
    return v.toString();
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Rows are numbered from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    const QString field = listColumns().value(section);
    // The record number is the customer's number to the clerk.
    return field == u"id"_s ? u"客户编号"_s : field;
}

}  // namespace wd::customers
