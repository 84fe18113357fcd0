#pragma once
// The signed-credit windows: the query "签单查询" (Tqiandan_chaxun) with its two pages, the
// repayment "还款或还票" (TFhuankuan_huanpiao), the ticket-sale repayment "还款"
// (TFchengpi_huankuan), the summary "签单汇总" (TFqiandan_huizong) and the two histories
// "还款查询" (TFhuankuan_chaxun) and "还票查询" (TFhuanpiao_chaxun).

#include "finance/signedcredit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace wd::finance {

class SignedCreditQueryForm : public QDialog {
    Q_OBJECT
public:
    explicit SignedCreditQueryForm(QSqlDatabase db, QWidget* parent = nullptr);
    // One customer's signed credit of the last five years, queried at once.
    void showCustomer(qint64 customerId, const QString& name);
    void prepare();

    QTableWidget* orderTable() const { return orders_; }
    QTableWidget* ticketSaleTable() const { return sales_; }

public slots:
    void query();
    void repay();
    void printList();
    void exportPage();
    void showSummary();

private:
    QSqlDatabase db_;
    SignedCreditService service_;
    qint64 customerId_ = 0;
    RowSet orderRows_, saleRows_;
    QLineEdit* name_;
    QDateEdit* from_;
    QDateEdit* to_;
    QLabel* buckets_;
    QLabel* due_;
    QTabWidget* pages_;
    QTableWidget* orders_;
    QTableWidget* sales_;
};

class RepaymentForm : public QDialog {
    Q_OBJECT
public:
    RepaymentForm(QSqlDatabase db, QList<SignedLine> lines, QWidget* parent = nullptr);

    void chooseMode(RepayMode mode);

public slots:
    void confirm();
    void addTickets();

private:
    QSqlDatabase db_;
    SignedCreditService service_;
    QList<SignedLine> lines_;
    std::optional<RepayMode> mode_;
    QRadioButton* money_;
    QRadioButton* tickets_;
    QTableWidget* summary_;
    QWidget* single_;
    QLineEdit* count_;
    QLabel* amountLabel_;
    QLineEdit* amount_;
    QLabel* amountUnit_;
    QWidget* trackingBox_;
    QCheckBox* tracking_;
    QLineEdit* prefix_;
    QLineEdit* first_;
    QLineEdit* last_;
    QListWidget* numbers_;
};

class TicketSaleRepaymentForm : public QDialog {
    Q_OBJECT
public:
    TicketSaleRepaymentForm(QSqlDatabase db, const QSqlRecord& sale, QWidget* parent = nullptr);

public slots:
    void confirm();

private:
    QSqlDatabase db_;
    qint64 saleId_;
    QLineEdit* amount_;
};

class CreditSummaryForm : public QDialog {
    Q_OBJECT
public:
    CreditSummaryForm(QSqlDatabase db, QWidget* parent = nullptr);
};

// "还款查询" (money) and "还票查询" (tickets).
class RepaymentHistoryForm : public QDialog {
    Q_OBJECT
public:
    RepaymentHistoryForm(QSqlDatabase db, RepayMode mode, QWidget* parent = nullptr);
    // Opened from the board's figure: today's repayments.
    void showToday();
    void prepare();

public slots:
    void query();
    void exportRows();

private:
    QSqlDatabase db_;
    RepayMode mode_;
    QCheckBox* byDate_;
    QDateEdit* from_;
    QDateEdit* to_;
    QCheckBox* byName_;
    QComboBox* name_;
    QTableWidget* table_;
};

}  // namespace wd::finance
