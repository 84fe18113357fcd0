#pragma once
// The water-ticket windows: registration and stock-out, sale, return and balance correction, the
// numbered-ticket entry, and the ticket queries. Each gathers what the clerk typed, calls the
// ticket services and shows their answer.

#include "prepaid/ticketservice.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QGroupBox>
#include <QSqlDatabase>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace wd::prepaid {

// The ticket-number list of the sale and return forms: "前缀", "从", "到", "添加", the list, and
// the removal buttons. The sale's numbers keep the typed length of "从" and are each listed once;
// the return's are padded the same way (so that a ticket sold as A0098 can come back) and may repeat.
class TicketNumberPanel : public QGroupBox {
    Q_OBJECT
public:
    enum class Variant { Sale, Return };
    TicketNumberPanel(Variant variant, QWidget* parent);
    QStringList numbers() const;
    void clear();

private:
    void add();
    Variant variant_;
    QLineEdit* prefix_;
    QLineEdit* from_;
    QLineEdit* to_;
    QListWidget* list_;
};

// The customer's fields of the sale and return forms, with the searches by telephone, address
// and manual code, and the customer list as a picker.
class TicketCustomerBox : public QGroupBox {
    Q_OBJECT
public:
    TicketCustomerBox(QSqlDatabase db, const QString& pickerMode, bool full, QWidget* parent);
    void load(qint64 customerId);
    void clear();
    const std::optional<Customer>& customer() const { return customer_; }
    // The telephone search finds numbers containing the typed text instead of equal to it.
    void matchPhonePart() { phoneKey_ = CustomerKey::PhonePart; }
    // What the shown customer owes on signed credit for product, for the sale to show beside
    // it; empty with no customer shown.
    QString creditNote(const QString& product) const;

signals:
    void customerChanged();

private:
    void search(CustomerKey key);
    void show(const std::optional<Customer>& c);
    QSqlDatabase db_;
    QString pickerMode_;
    CustomerKey phoneKey_ = CustomerKey::Phone;
    std::optional<Customer> customer_;
    QLineEdit* phone_;
    QLineEdit* address_;
    QLineEdit* code_;
    QLineEdit* name_;
    QLabel* number_;
    QLabel* details_ = nullptr;
};

// Puts quantity × price into the amount due and the amount paid as the clerk types either;
// leaves both as they are while one is not a number.
void showAmountDue(const QLineEdit* quantity, const QLineEdit* price, QLineEdit* due, QLineEdit* paid);

// 水票登记
class TicketRegistrationForm : public QDialog {
    Q_OBJECT
public:
    explicit TicketRegistrationForm(QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());
    void registerTickets();

private:
    void productChosen();
    void updateAmount();
    QSqlDatabase db_;
    QComboBox* product_;
    QLineEdit* price_;
    QLineEdit* count_;
    QLineEdit* amount_;
    QLineEdit* prefix_;
    QLineEdit* start_;
    QCheckBox* noPrint_;
};

// 水票出库
class TicketStockOutForm : public QDialog {
    Q_OBJECT
public:
    explicit TicketStockOutForm(QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());

private:
    QSqlDatabase db_;
    QComboBox* product_;
    QLineEdit* count_;
};

// 水票销售
class TicketSaleForm : public QDialog {
    Q_OBJECT
public:
    TicketSaleForm(qint64 customerId, QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());
    void save();

private:
    void productChosen();
    void quantityChanged();
    void showCredit();
    QSqlDatabase db_;
    TicketCustomerBox* customer_;
    QComboBox* product_;
    QLineEdit* price_;
    QLineEdit* quantity_;
    QLineEdit* due_;
    QLineEdit* paid_;
    QLineEdit* remark_;
    QCheckBox* giftTickets_;
    QComboBox* giftProduct_;
    QLineEdit* giftCount_;
    QCheckBox* giftDispenser_;
    QComboBox* dispenser_;
    QLineEdit* dispenserCount_;
    QComboBox* warehouse_;
    QCheckBox* tracking_;
    TicketNumberPanel* numbers_;
    QCheckBox* forgive_;
    QLabel* credit_;
};

// 退水票
class TicketReturnForm : public QDialog {
    Q_OBJECT
public:
    TicketReturnForm(qint64 customerId, QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());
    void save();

private:
    QSqlDatabase db_;
    TicketCustomerBox* customer_;
    QComboBox* product_;
    QLineEdit* count_;
    QLineEdit* cash_;
    QComboBox* receiver_;
    QCheckBox* tracking_;
    TicketNumberPanel* numbers_;
};

// 水票剩余数量更改: for a balance row (balanceId) or for a customer (choosing the product).
class TicketBalanceCorrectionForm : public QDialog {
    Q_OBJECT
public:
    TicketBalanceCorrectionForm(qint64 balanceId, qint64 customerId, QWidget* parent = nullptr,
                                QSqlDatabase db = QSqlDatabase::database());
    void save();

private:
    void productChosen();
    QSqlDatabase db_;
    qint64 customerId_ = 0;
    qint64 shown_ = 0;
    QLineEdit* customerName_;
    QComboBox* product_;
    QLineEdit* before_;
    QLineEdit* after_;
    QPlainTextEdit* reason_;
};

// 水票消费跟踪录入
class TicketUseEntryForm : public QDialog {
    Q_OBJECT
public:
    explicit TicketUseEntryForm(QWidget* parent = nullptr, QSqlDatabase db = QSqlDatabase::database());
    void lookUp();
    void save();

private:
    QSqlDatabase db_;
    QLineEdit* number_;
    QLabel* buyer_;
    QLineEdit* consumer_;
    QLineEdit* address_;
    QComboBox* receiver_;
    QDateEdit* date_;
};

// A query window: conditions on top, a grid, and "查询" running the query.
class TicketQueryForm : public QDialog {
    Q_OBJECT
public:
    TicketQueryForm(const QString& objectName, const QString& title, QList<RecordModel::Column> columns, QWidget* parent,
                    QSqlDatabase db);
    void runQuery();
    Grid& grid() { return grid_; }

    // The form's parts, which each query fills in.
    // Reads the rows; a refusal text in *refusal stops the query with that message.
    std::function<RowSet(QString* refusal)> load;
    QGridLayout* conditions_;
    QHBoxLayout* buttons_;
    QSqlDatabase db_;
    Grid grid_;
    QLabel* total_;

    // A tick box with a date pair, both today.
    struct DayRange {
        QCheckBox* on;
        QDateEdit* from;
        QDateEdit* to;
        std::optional<QPair<QDate, QDate>> value() const;
    };
    DayRange addDayRange(const QString& caption, const QString& name, int row);
    // The customer chosen with "..." through the customer list in a picker mode.
    QPushButton* addPicker(const QString& mode, QLineEdit* shown, qint64* chosen);
};

// The ticket queries, each built on TicketQueryForm.
TicketQueryForm* newSalesQuery(QWidget* parent, bool today, QSqlDatabase db = QSqlDatabase::database());
TicketQueryForm* newReturnsQuery(QWidget* parent, bool today, QSqlDatabase db = QSqlDatabase::database());
TicketQueryForm* newBalanceQuery(QWidget* parent, qint64 customerId, QSqlDatabase db = QSqlDatabase::database());
TicketQueryForm* newStockQuery(QWidget* parent, QSqlDatabase db = QSqlDatabase::database());
QDialog* newStockMovesQuery(QWidget* parent, QSqlDatabase db = QSqlDatabase::database());
TicketQueryForm* newTrackingQuery(QWidget* parent, QSqlDatabase db = QSqlDatabase::database());
TicketQueryForm* newCreditTicketsQuery(QWidget* parent, bool today, QSqlDatabase db = QSqlDatabase::database());

}  // namespace wd::prepaid
