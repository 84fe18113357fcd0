#pragma once
// Water cards and prepaid money at the desk: topping a card up and deleting a top-up, the card
// balances, depositing prepaid money and undoing a deposit, and the lists their queries show.
// No widgets. Each booking checks what the clerk typed before anything is written, runs in one
// transaction as an event of the books, and is undone by reversing exactly that event.

#include "data/money.h"
#include "data/sql.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace wd::prepaid {

// ---- Water cards

struct TopUpInput {
    qint64 customerId = 0;
    QString customerName, code, address;  // as the form shows them
    QString product, unitPrice, quantity, amountDue, amountPaid;
};
// The first refusal of the top-up's checks, empty when it may go on to the confirmation.
QString topUpRefusal(const TopUpInput& in);
struct TopUpDone {
    Status status;
    QString number;  // the top-up's 时间编号
};
TopUpDone topUpCard(QSqlDatabase db, const TopUpInput& in, const QString& operatorName);
// Deletes the top-up (a row of 水卡销售明细, by rowid) by undoing its event.
Status deleteTopUp(QSqlDatabase db, qint64 rowid);

// 水卡销售明细 with its rowid as 行号; a customer of 0 with byCustomer lists nothing. A name
// narrows the list to customers whose 客户名称 contains it.
RowSet topUps(QSqlDatabase db, bool byCustomer, qint64 customerId, bool byTime, const QDate& from, const QDate& to,
              const QString& name = {});
// 客户水卡总表, all or one customer's, or those whose 客户名称 contains name.
RowSet cardBalances(QSqlDatabase db, bool byCustomer, qint64 customerId, const QString& name = {});

// ---- Prepaid money

struct DepositDone {
    Status status;
    Money balance;  // 预付款剩余 after the deposit
};
DepositDone depositPrepaid(QSqlDatabase db, qint64 customerId, const QString& amount, const QString& operatorName);
// Undoes a deposit (a row of 预付款流水帐, by rowid); refused when the customer's balance no
// longer holds the amount (orders were paid from it since).
Status undoDeposit(QSqlDatabase db, qint64 rowid);
// 预付款流水帐 with its rowid as 行号; the name is a contains-search.
RowSet deposits(QSqlDatabase db, bool byName, const QString& name, bool byTime, const QDate& from, const QDate& to);
// The stored 预付款剩余 of a customer.
Money prepaidBalance(QSqlDatabase db, qint64 customerId);

}  // namespace wd::prepaid
