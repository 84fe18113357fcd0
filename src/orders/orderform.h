#pragma once
// The order form the manual order form, the call order form and order editing are built on:
// the customer fields and lookups, the customer panel, the product list, the basket grid with
// numeric editors, and the save. A FormVariant names what a particular form does differently;
// the lookups and the save's before and after steps are virtual for the forms that go further.

#include "orders/basketmodel.h"
#include "orders/numberdelegate.h"
#include "orders/orderentry.h"
#include "print/deliverynotes.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimeEdit;

namespace wd::orders {

using namespace Qt::StringLiterals;

struct FormVariant {
    EntryRules rules;
    QString saveCaption = u"订水(&S)"_s;
    QString basketGridName = u"DBGridEh1"_s;
    bool nameList = true;               // the name field lists every customer; choosing one looks it up
    bool addressLookup = true;          // "查询" beside the address
    bool regionNarrowsWorkers = true;   // choosing a region reloads the worker list
    bool pickersFollowAppointment = true;  // the date and time pickers show only with an appointment
    bool appointmentNotice = true;      // the notice about an appointment on another day
    QString pickerMode = u"销售1"_s;
};

class OrderEntryForm : public QDialog {
    Q_OBJECT
public:
    OrderEntryForm(QSqlDatabase db, FormVariant variant, QWidget* parent = nullptr);
    ~OrderEntryForm() override;

    OrderEntry& entry() { return *entry_; }
    const FormVariant& variant() const { return variant_; }

    // Loads the customer as a successful lookup does; an id that no longer exists leaves a new customer.
    void loadCustomerById(qint64 id);
    // The form's fields as the save takes them.
    virtual OrderInput gatherInput() const;
    // The last successful save of this form (number, total, tickets left), for printing.
    const std::optional<SaveResult>& lastSave() const { return lastSave_; }
    // What the delivery note of this form shows: its fields and basket, and the last save's
    // number and totals once there is one (before a save: no number, the basket's own total).
    print::FormNote deliveryNote() const;

    // How the form prints its delivery note (the print module's note unless replaced); with
    // none the print button stays disabled and nothing is printed after a save.
    using DeliveryNotePrinter = std::function<void(OrderEntryForm& form)>;
    static void setDeliveryNotePrinter(DeliveryNotePrinter printer);
    static bool hasDeliveryNotePrinter();

public slots:
    // With lines in the basket, asks before the form closes without saving (Esc, the close
    // box, "退出").
    void reject() override;
    void lookupByPhone();
    void lookupByName();
    void lookupByCode();
    void lookupByAddress();
    void save();
    void saveCustomerOnly();
    void showSmsText();

protected:
    // The lookups the call form answers its own way.
    virtual void runPhoneLookup(const QString& phone);
    virtual void runNameLookup(const QString& name);
    virtual void runCodeLookup(const QString& code);
    // After a save whose transaction committed: notices, printing, closing.
    virtual void afterSave(const SaveResult& result);

    void runLikeLookup(LookupField field, const QString& text);
    void applyFacts(const CustomerFacts& facts);
    void loadFound(const QSqlRecord& customer, bool narrowWorkers = true);
    void goNewCustomer();
    void clearPanel();
    void openPicker(const QString& searchText = {}, const QString& searchField = {});
    void refreshBasket();
    void refreshTickets(const QList<TicketBalance>& tickets);
    void setPaymentKindShown(const QString& kind);
    void setWarning(QLineEdit* field, bool on);
    // For the forms that sit on a 1024×768 desk: grids and customer panel give up height.
    void fitSmallScreen();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;
    // Runs a step of a slot, showing a database failure instead of ending the program.
    void guarded(const std::function<void()>& step);

    // Controls (objectNames as the clerk's manual names them).
    QLineEdit* phone_;         // Edit9
    QComboBox* name_;          // ComboBox3
    QLineEdit* code_;          // Edit3
    QComboBox* type_;          // ComboBox7
    QLineEdit* company_;       // Edit4
    QComboBox* region_;        // ComboBox5
    QComboBox* subRegion_;     // ComboBox6
    QComboBox* address_;       // Com_dz
    QLineEdit* remark_;        // Edit2
    QLabel* customerNumber_;   // Label14
    QRadioButton* oldCustomer_;  // rb1
    QRadioButton* newCustomer_;  // rb2
    QPushButton* saveCustomerOnly_;  // Button12
    QPushButton* saveOnlyHelp_;
    QComboBox* warehouse_;     // ComboBox4
    QComboBox* paymentKind_;   // ComboBox2
    QLabel* workerLabel_;
    QComboBox* worker_;        // ComboBox1
    QCheckBox* pickup_;        // CheckBox1
    QCheckBox* appointment_;   // CheckBox2
    QDateEdit* date_;          // dp1
    QTimeEdit* time_;          // dp2
    QLineEdit* deliveryRemark_;  // Edit14
    QCheckBox* smsWorker_;     // CheckBox3
    QTableView* products_;     // DBGridEh3
    QStandardItemModel* productModel_;
    QTableView* basket_;       // DBGridEh1
    BasketModel* basketModel_;
    QLabel* basketTotal_;      // the basket's quantity and amount
    QPushButton* deleteLine_;  // Button5
    QCheckBox* loadLast_;      // CheckBox4
    QPushButton* smsButton_;   // Button14
    QPlainTextEdit* smsMemo_;  // Memo1
    QPushButton* print_;       // Button8
    QPushButton* saveButton_;  // Button1
    QPushButton* quit_;        // Button3
    QLabel* basketKey_;        // Label34
    QLabel* openedAt_;         // Label21
    QPushButton* phoneSearch_;
    QPushButton* nameSearch_;
    QPushButton* codeSearch_;
    QPushButton* addressSearch_;

    // The customer panel.
    QLineEdit* owed_;          // Editqt
    QPushButton* owedDetail_;
    QLineEdit* dispensers_;    // Edit6
    QPushButton* dispenserDetail_;
    QLineEdit* lastOrderTime_; // Edit8
    QLineEdit* signed_;        // Editqd
    QPushButton* signedDetail_;
    QLineEdit* cleaningInterval_;  // Edit1
    QLineEdit* lastCleaning_;  // Edit5
    QLineEdit* nextCleaning_;  // Edit7
    QLineEdit* lastProduct_;   // Editsccp
    QPushButton* lastProductAdd_;
    QLineEdit* prepaid_;       // Edityfk
    QLineEdit* deposits_;      // Edit10
    QTabWidget* panelPages_;  // PageControl1
    QTableWidget* tickets_;
    QLabel* ticketTotal_;
    QPushButton* ticketSale_;

private:
    void buildUi();
    void connectUi();
    void prepare();
    void onRegionChosen();
    void onPaymentKindChosen();
    void onProductDoubleClicked(const QModelIndex& index);
    void onLoadLastToggled(bool on);
    void showBasketTotal();
    void addCurrentProduct();
    void onNameChosen(int index);
    void enterPressed(QObject* watched);

    FormVariant variant_;
    std::unique_ptr<OrderEntry> entry_;
    std::optional<SaveResult> lastSave_;
};

}  // namespace wd::orders
