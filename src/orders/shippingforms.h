#pragma once
// The two shipping windows: "发货" ships the board's order with its delivery worker and prints
// its note; "成批发货" lists unshipped lines, ships the ticked ones and previews one batch note.

#include "orders/shipping.h"
#include "ui/formkit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QTableWidget;

namespace wd::orders {

// The filter bar of the batch lists (shipping and collection): the worker, the order days and
// the query button, with the object names the tests find them by.
struct BatchFilterBar {
    QGroupBox* box = nullptr;
    QCheckBox* byWorker = nullptr;  // workerCheck
    QComboBox* worker = nullptr;    // workerBox
    QCheckBox* byDate = nullptr;    // dateCheck
    QDateEdit* from = nullptr;      // fromDate
    QDateEdit* to = nullptr;        // toDate
    QPushButton* query = nullptr;   // queryButton
};
BatchFilterBar makeBatchFilterBar(const QString& queryCaption, QWidget* parent);

class ShippingForm : public QDialog {
    Q_OBJECT
public:
    // order as ShippingService::open loaded it.
    ShippingForm(QSqlDatabase db, ShippingOrder order, QWidget* parent = nullptr);

    // The checks of the board command, then the form, modal; false when a check refused.
    static bool openFor(QSqlDatabase db, const QString& orderNumber, qint64 lineId, QWidget* parent);

    const ShipResult& lastShipment() const { return shipped_; }

public slots:
    void confirm();
    void printNote();
    void showSmsText();

private:
    void showCurrentLine();
    void pickupToggled(bool on);
    void closesOnSaveToggled(bool on);

    QSqlDatabase db_;
    ShippingService service_;
    ShippingOrder order_;
    ShipResult shipped_;

    Grid grid_;
    QLineEdit* name_;
    QLineEdit* region_;
    QLineEdit* code_;
    QLineEdit* company_;
    QLineEdit* remark_;
    QLineEdit* deliveryRemark_;
    QLineEdit* quantity_;
    QLineEdit* customerNumber_;
    QLineEdit* unitPrice_;
    QLineEdit* phone_;
    QLineEdit* address_;
    QLineEdit* orderTime_;
    QLabel* workerLabel_;
    QComboBox* worker_;
    QLineEdit* previousWorkers_;
    QCheckBox* closesOnSave_;
    QCheckBox* pickup_;
    QRadioButton* whole_;
    QRadioButton* perLine_;
    QPushButton* confirm_;
    QPushButton* back_;
    QPushButton* print_;
    QPushButton* sms_;
    QPlainTextEdit* smsMemo_;
};

class BatchShippingForm : public QDialog {
    Q_OBJECT
public:
    explicit BatchShippingForm(QSqlDatabase db, QWidget* parent = nullptr);

    // The list's rows and their ticks.
    int rowCount() const;
    void setTicked(int row, bool on);
    bool isTicked(int row) const;
    const BatchResult& lastBatch() const { return batch_; }

public slots:
    void query();
    void ship();
    void tickAll(bool on);

private:
    BatchFilter filter() const;

    QSqlDatabase db_;
    ShippingService service_;
    QList<BatchLine> lines_;
    BatchResult batch_;

    QCheckBox* byWorker_;
    QComboBox* worker_;
    QCheckBox* byDate_;
    QDateEdit* from_;
    QDateEdit* to_;
    QPushButton* query_;
    QTableWidget* list_;
    QPushButton* ship_;
    QPushButton* quit_;
    QCheckBox* all_;
};

}  // namespace wd::orders
