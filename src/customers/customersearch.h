#pragma once
// Searching the customers for the customer list: the search conditions as the clerk filled them,
// the statement they make (every typed value bound), and the small read-only lists beside the
// main grid. No widgets.

#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace wd::customers {

// The search group as the clerk filled it. Empty texts add no condition.
struct CustomerFilter {
    QString name;       // 客户姓名, contains
    QString phone;      // 联系电话, contains
    QString code;       // 手工编码, contains
    QString region;     // 客户地区, equal
    QString subRegion;  // 小区域, equal
    QString type;       // 客户类型, equal
    QString address;    // 联系地址, contains
    QString company;    // 客户单位, contains
    QString product;    // 产品名称, equal
    bool lastOrderRange = false;  // "最后订水时间区间从" ticked: from..to, both days included
    QDate from;
    QDate to;
    bool withoutCommission = false;  // "按客户提成无送水提成的客户"
    bool overdue = false;            // "超订水周期的客户": last order + cycle before today
    bool orderByLastOrder = false;   // "按最后订水时间排序"
};

// The columns of the list's query, in query order (the order the export writes); `id` is last.
const QStringList& listColumns();
// The grid's own column order (field names as in listColumns()).
const QStringList& gridColumnOrder();
// The columns the special display mode "晴川未晚" hides.
const QStringList& specialModeHiddenColumns();
inline constexpr const char* kSpecialDisplayMode = "晴川未晚";

// A typed text as a "contains" pattern for `like ... escape '\'`: % and _ (and the escape
// character itself) match only themselves.
QString containsPattern(const QString& typed);

// Customers (every column of 客户资料) whose `column` contains the typed text, oldest first, at
// most limit of them (0: no limit). column is one of the contains-searched columns (联系电话,
// 客户姓名, 手工编码, 联系地址, 客户单位). The text is trimmed; an empty text finds nobody; "%", "_"
// and quotes match only themselves; every letter matches in either case, full-width ones too, on
// either engine.
// Texts of three or more characters are found through the contains-index (a fraction of a
// millisecond on a big station), shorter ones by a scan of the column's narrow index; both give
// exactly the rows `column like '%text%'` gives. Throws SqlError.
QList<QSqlRecord> customersContaining(QSqlDatabase db, const QString& column, const QString& typed, int limit = 0);

// The customers a caller's number belongs to: every customer whose 联系电话 contains the number
// (a customer may keep several numbers in the field), oldest first. This is the rule of the
// order forms' phone lookup (customersContaining on 联系电话): one customer found is the caller,
// several make the clerk choose, none is a new customer. A whole number (three or more
// characters) is answered through the contains-index. Throws SqlError.
QList<QSqlRecord> customersByPhone(QSqlDatabase db, const QString& number);

// The customers a caller-ID device's number belongs to, the number taken whole: a customer one of
// whose numbers in 联系电话 (several are kept apart by commas, spaces, "/" or ";") is the number,
// or, for a number of at least kWholeNumberMinDigits digits, ends in it (the station keeps the area code, the line reports the local number). A fragment
// inside another customer's number never matches. Oldest first. Throws SqlError.
inline constexpr int kWholeNumberMinDigits = 7;
QList<QSqlRecord> customersByCallerNumber(QSqlDatabase db, const QString& number);

// The where/order part of the search, with its values, ready to follow "select ... from 客户资料".
struct SearchStatement {
    QString where;    // " where 1=1 and ..."
    QString orderBy;  // " order by ..."
    QList<QPair<QString, QVariant>> values;  // parameter name (without ':') and value
};
// today is the day "超订水周期" compares with. sortField, when not empty, orders by that list column
// first (ascending or descending), then as the search orders.
// postgres: written for a station database on a PostgreSQL server.
SearchStatement searchStatement(const CustomerFilter& filter, const QDate& today, const QString& sortField = {},
                                Qt::SortOrder sortOrder = Qt::AscendingOrder, bool postgres = false);

// The numbers of the customers found, in the list's order. Throws SqlError.
QList<qint64> searchCustomerIds(QSqlDatabase db, const CustomerFilter& filter, const QString& sortField = {},
                                Qt::SortOrder sortOrder = Qt::AscendingOrder);
// The list's rows of these customers (columns of listColumns()), read to the end; customers
// deleted meanwhile are missing. Throws SqlError.
QList<QSqlRecord> customerListRows(QSqlDatabase db, const QList<qint64>& ids);

// A search with the rows of its first screen: every number found in the list's order, and the
// list's rows (columns of listColumns()) of the first firstRows of them. Exactly what
// searchCustomerIds and then customerListRows give; on a server a search for a contains text is
// one statement, as each statement there is a round trip to the server. Throws SqlError.
struct CustomerSearch {
    QList<qint64> ids;
    QList<QSqlRecord> firstRows;
};
CustomerSearch searchCustomers(QSqlDatabase db, const CustomerFilter& filter, int firstRows, const QString& sortField = {},
                               Qt::SortOrder sortOrder = Qt::AscendingOrder);

// Every customer matches a "contains" search on the manual code once it holds text, not NULL.
void fillEmptyCodes(QSqlDatabase db);

// "各区域汇总": 客户地区, cc.
QList<QSqlRecord> regionSummary(QSqlDatabase db);
// "客户剩余水票情况" of one customer: 产品名称, 还剩数量 (and the other columns of the row).
QList<QSqlRecord> ticketBalances(QSqlDatabase db, qint64 customerId);

}  // namespace wd::customers
