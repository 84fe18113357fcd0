#pragma once
// The water-card, prepaid-money and points windows: the card top-up, the prepaid deposit, the
// points redemption, and the layouts of their ledgers (shown in the shared ledger window).

#include "containers/bucketforms.h"
#include "prepaid/ticketforms.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace wd::prepaid {

// 水卡续费
class CardTopUpForm : public QDialog {
    Q_OBJECT
public:
    CardTopUpForm(qint64 customerId, QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());
    void save();

private:
    void amountsChanged();
    void showCredit();
    QSqlDatabase db_;
    TicketCustomerBox* customer_;
    QComboBox* product_;
    QLineEdit *price_, *quantity_, *due_, *paid_;
    QLabel* credit_;
};

// 预收货款: money paid in advance onto a customer's prepaid balance.
class PrepaidDepositForm : public QDialog {
    Q_OBJECT
public:
    PrepaidDepositForm(qint64 customerId, QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());
    void save();

private:
    QSqlDatabase db_;
    qint64 customerId_ = 0;
    QLabel* balance_;
    QLineEdit* amount_;
};

// 积分兑换
class PointsRedemptionForm : public QDialog {
    Q_OBJECT
public:
    PointsRedemptionForm(qint64 customerId, QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());
    void findByCode();
    void load(qint64 customerId);
    void redeem();

private:
    void pick(const QString& code);
    QSqlDatabase db_;
    qint64 customerId_ = 0;
    QLineEdit *code_, *name_, *company_, *level_, *phone_, *address_, *points_, *spend_, *remark_;
    QLabel* number_;
    QDateEdit* day_;
    QComboBox* gift_;
};

containers::LedgerLayout topUpLedger();
containers::LedgerLayout cardBalanceList();
containers::LedgerLayout prepaidLedger();
containers::LedgerLayout redemptionLedger();

}  // namespace wd::prepaid
