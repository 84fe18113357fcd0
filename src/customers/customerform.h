#pragma once
// The customer record form "客户管理": a new customer (with a ticket sale on the spot) or an
// existing one, its special prices and extra addresses. The customer list opens it for "新建"
// (customer number 0) and for "修改" (the current customer's number).

#include <QDateTime>
#include <QDialog>
#include <QSqlDatabase>
#include <QHash>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace wd {
class RecordModel;
}

namespace wd::customers {

class CustomerRecordDialog : public QDialog {
    Q_OBJECT
public:
    // customerId 0 opens a new customer.
    explicit CustomerRecordDialog(qint64 customerId = 0, QWidget* parent = nullptr,
                       QSqlDatabase db = QSqlDatabase::database());

    bool isNewRecord() const { return customerId_ == 0; }
    // The customer last saved in this form, 0 when none was.
    qint64 lastSavedId() const { return lastSaved_; }

signals:
    void customerSaved(qint64 customerId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBasicPage(QWidget* page);
    void buildPricePage(QWidget* page);
    void buildTicketPage(QWidget* page);
    void buildAddressPage(QWidget* page);
    void setUpEnterOrder();

    void fillLists();
    void loadRecord();
    void clearRecord();
    void clearFigures();
    void refillSubRegions();
    void applyRights();

    void save(bool andNew);
    void pageChanged(int index);
    void reloadPrices();
    void reloadAddresses();
    void addPrice();
    void removePrice();
    void addAddress();
    void removeAddress();
    void addTicketNumbers();
    void ticketProductChosen();

    static void setComboText(QComboBox* box, const QString& text);

    QSqlDatabase db_;
    qint64 customerId_ = 0;
    qint64 lastSaved_ = 0;
    bool openedForNew_ = true;
    QString loadedPoints_;
    QDateTime loadedLastOrder_;

    QTabWidget* pages_ = nullptr;
    QWidget* basicPage_ = nullptr;
    QWidget* pricePage_ = nullptr;
    QWidget* ticketPage_ = nullptr;
    QWidget* addressPage_ = nullptr;

    // 基本信息
    QComboBox* type_ = nullptr;
    QComboBox* region_ = nullptr;
    QComboBox* subRegion_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* points_ = nullptr;
    QDateTimeEdit* lastOrder_ = nullptr;
    QLineEdit* company_ = nullptr;
    QLineEdit* idCard_ = nullptr;
    QLineEdit* birthday_ = nullptr;
    QLineEdit* remark_ = nullptr;
    QLineEdit* cleaning_ = nullptr;
    QComboBox* salesman_ = nullptr;
    QLineEdit* commission_ = nullptr;
    QLineEdit* cycle_ = nullptr;
    QComboBox* product_ = nullptr;
    QLineEdit* loadedName_ = nullptr;  // the name as it stood when the record was opened
    QHash<QString, QLineEdit*> figures_;

    // 特价信息
    QTableView* productGrid_ = nullptr;
    RecordModel* productModel_ = nullptr;
    QLineEdit* priceProduct_ = nullptr;
    QLineEdit* priceValue_ = nullptr;
    QTableView* priceGrid_ = nullptr;
    RecordModel* priceModel_ = nullptr;

    // 水票销售
    QCheckBox* ticketSale_ = nullptr;
    QWidget* ticketFields_ = nullptr;
    QComboBox* ticketProduct_ = nullptr;
    QLineEdit* ticketPrice_ = nullptr;
    QLineEdit* ticketQuantity_ = nullptr;
    QLineEdit* ticketDue_ = nullptr;
    QLineEdit* ticketPaid_ = nullptr;
    QLineEdit* ticketRemark_ = nullptr;
    QCheckBox* tracking_ = nullptr;
    QWidget* trackPanel_ = nullptr;
    QLineEdit* trackPrefix_ = nullptr;
    QLineEdit* trackFrom_ = nullptr;
    QLineEdit* trackTo_ = nullptr;
    QListWidget* trackNumbers_ = nullptr;

    // 其他地址
    QLineEdit* newAddress_ = nullptr;
    QTableView* addressGrid_ = nullptr;
    RecordModel* addressModel_ = nullptr;

    QPushButton* ok_ = nullptr;
    QPushButton* okNew_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLineEdit* idField_ = nullptr;

    QHash<QObject*, QWidget*> enterNext_;
};

// Opens the record form modal for a new customer (0) or an existing one; returns the number of
// the customer last saved, 0 when nothing was saved.
qint64 openCustomerForm(QWidget* parent, qint64 customerId);

// The list's "删除": asks, then deletes the customer; messages go through the prompter.
// Returns true when the customer was deleted.
bool confirmAndDeleteCustomer(qint64 customerId, QSqlDatabase db = QSqlDatabase::database());

}  // namespace wd::customers
