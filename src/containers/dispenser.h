#pragma once
// Dispensers at the desk: sold or given (an order line, shipped and paid), lent or rented out
// against a deposit, returned (whole or in part, the deposit paid back in proportion), cleaned at
// the customer's (with the next cleaning day from the customer's interval), and the ledgers. No
// widgets; each booking checks what the clerk typed first and writes in one transaction as an
// event of the books, undone by reversing exactly that event.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace wd::containers {

QStringList dispenserProducts(QSqlDatabase db);                           // 产品列表 of type "饮水机"
QStringList warehousesHolding(QSqlDatabase db, const QString& product);  // 库存总表 rows of the product
std::optional<Money> listPrice(QSqlDatabase db, const QString& product);

// ---- Sale or gift
struct DispenserSale {
    qint64 customerId = 0;
    QString product, unitPrice, quantity, total, warehouse, remark;
    bool gift = false;  // "赠送": the total is 0 and no money comes in
};
QString dispenserSaleRefusal(const DispenserSale& s);
// "总金额" as the form shows it: 购买数量 × 单价, "0" for a gift, empty when unreadable.
QString dispenserTotal(const QString& quantity, const QString& unitPrice, bool gift);
Status sellDispensers(QSqlDatabase db, const DispenserSale& s, const QString& operatorName, QString* orderNumber = nullptr);

// ---- Lending
struct DispenserLending {
    qint64 customerId = 0;
    QString product, quantity, deposit, warehouse, remark;
    QDate day;  // 租借日期
};
QString lendingRefusal(const DispenserLending& l);
Status lendDispensers(QSqlDatabase db, const DispenserLending& l, const QString& operatorName);
// Undoes a lending (a row of 饮水机租借明细表, by rowid): the dispensers go back to the warehouse
// they came from and the deposit is taken out of the books. Refused once any of them came back.
Status undoLending(QSqlDatabase db, qint64 historyRowid);

// ---- Return
struct DispenserReturn {
    qint64 lendingId = 0;  // 饮水机租借表.id; 0: no row chosen
    QString count;         // 本次归还数量
    QString warehouse;     // 放入库房
    QString rent;          // 收取租金
};
QString returnRefusal(const DispenserReturn& r, const QString& outstanding);
// The deposit paid back for count of the lending's outstanding dispensers: its share of what the
// lending still holds, all of it with the last ones.
Money depositShare(Money held, qint64 outstanding, qint64 count);
Status returnDispensers(QSqlDatabase db, const DispenserReturn& r, const QString& operatorName);
// Undoes a return (a row of 饮水机归还明细表, by rowid).
Status undoReturn(QSqlDatabase db, qint64 returnRowid);

// ---- Cleaning
struct Cleaning {
    qint64 customerId = 0;
    // The customer's fields as the form shows them; they are saved with the cleaning dates.
    QString phone, name, code, company, type, region, subRegion, address, remark;
    QString count, fee, worker, commission;
    QDate day;
};
QString cleaningRefusal(const Cleaning& c);
Status cleanDispensers(QSqlDatabase db, const Cleaning& c, const QString& operatorName);

// ---- Ledgers (each with its rowid as 行号)
RowSet lendingHistory(QSqlDatabase db, bool byCustomer, qint64 customerId, bool byTime, const QDate& from, const QDate& to);
// Lendings not yet fully returned; customerId 0 and an empty name mean any.
RowSet outstandingLendings(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to, const QString& name,
                           qint64 customerId);
RowSet returnHistory(QSqlDatabase db, const QDate& from, const QDate& to);
RowSet cleaningHistory(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to);
// Dispensers sold or given: the order lines of the sale form and the rows of the old sales table.
// kind: 0 all, 1 sold, 2 given.
RowSet dispenserSales(QSqlDatabase db, bool byTime, const QDate& from, const QDate& to, const QString& name,
                      qint64 customerId, int kind);

}  // namespace wd::containers
