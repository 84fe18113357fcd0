#pragma once
// The dispenser windows: sale or gift, lending, return and cleaning, and their ledgers (through
// the ledger window the bucket ledgers use). Each gathers what the clerk typed, calls the
// dispenser services and shows their answer.

#include "containers/bucketforms.h"
#include "containers/dispenser.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wd::containers {

// The chosen customer's name, telephone and address, and the button that picks one.
class DispenserCustomerRow : public QObject {
public:
    DispenserCustomerRow(QSqlDatabase db, const QString& pickerMode, QWidget* form, QGridLayout* g, int row);
    void load(qint64 id);
    void clear();
    qint64 id() const { return id_; }

private:
    QSqlDatabase db_;
    qint64 id_ = 0;
    QLineEdit *name_, *phone_, *address_;
};

// 饮水机销售
class DispenserSaleForm : public QDialog {
    Q_OBJECT
public:
    explicit DispenserSaleForm(QSqlDatabase db, QWidget* parent = nullptr);
    void save();

private:
    void productChosen();
    void updateTotal();
    QSqlDatabase db_;
    DispenserCustomerRow* customer_;
    QComboBox* product_;
    QLineEdit *price_, *quantity_, *total_, *remark_;
    QRadioButton *sale_, *gift_;
    QComboBox* warehouse_;
};

// 饮水机借用
class DispenserLendingForm : public QDialog {
    Q_OBJECT
public:
    DispenserLendingForm(QSqlDatabase db, qint64 customerId, QWidget* parent = nullptr);
    void save();

private:
    QSqlDatabase db_;
    DispenserCustomerRow* customer_;
    QComboBox* product_;
    QLineEdit *quantity_, *deposit_, *remark_;
    QComboBox* warehouse_;
    QDateEdit* day_;
};

// 饮水机归还
class DispenserReturnForm : public QDialog {
    Q_OBJECT
public:
    DispenserReturnForm(QSqlDatabase db, qint64 customerId, QWidget* parent = nullptr);
    void search();
    void rowChosen();
    void giveBack();

private:
    void updateRefund();
    QSqlDatabase db_;
    QDateEdit *from_, *to_;
    QLineEdit *name_, *customerId_;
    Grid grid_;
    qint64 lendingId_ = 0;
    Money held_;
    qint64 outstandingCount_ = 0;
    QComboBox* warehouse_;
    QLineEdit *rent_, *refund_, *count_, *outstanding_;
};

// 饮水机清洗
class DispenserCleaningForm : public QDialog {
    Q_OBJECT
public:
    DispenserCleaningForm(QSqlDatabase db, qint64 customerId, QWidget* parent = nullptr);
    void load(qint64 customerId);
    void save();

private:
    QSqlDatabase db_;
    qint64 customerId_ = 0;
    QLineEdit *count_, *fee_, *commission_;
    QComboBox* worker_;
    QDateEdit* day_;
    QLineEdit *phone_, *name_, *code_, *company_, *type_, *region_, *subRegion_, *address_, *remark_, *lastOrder_;
    QLabel* number_;
};

LedgerLayout dispenserLendingLedger();
LedgerLayout dispenserReturnLedger();
LedgerLayout dispenserCleaningLedger();
LedgerLayout dispenserSalesLedger();

}  // namespace wd::containers
