#pragma once
// "数据初始化": emptying the station by group, the opening figures and deleting old orders. Each
// destructive step asks for a typed confirmation and first takes a checked backup.

#include "maintenance/initialisation.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTabWidget;

namespace wd::maintenance {

class DataInitialisationForm : public QDialog {
    Q_OBJECT
public:
    explicit DataInitialisationForm(QSqlDatabase db, QWidget* parent = nullptr);

    void clearData();
    void deleteOldOrders();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // A checked copy of the station before a destructive step; false (and said why) when none could be made.
    bool backupFirst();

    QSqlDatabase db_;
    QTabWidget* pages_;
    QLineEdit* clearConfirm_;
    QCheckBox* customers_;
    QCheckBox* products_;
    QCheckBox* business_;
    QCheckBox* orders_;
    QDateEdit* from_;
    QDateEdit* to_;
    QCheckBox* withLedger_;
    QLineEdit* deleteConfirm_;
};

// The opening stock of the warehouses ("本店库存产品初始化") or their empty buckets ("空桶数据初始化").
class OpeningStockForm : public QDialog {
    Q_OBJECT
public:
    OpeningStockForm(QSqlDatabase db, OpeningBook book, QWidget* parent = nullptr);
    void reload();
    void addRecord();
    void saveRecord();
    void deleteRecord();

private:
    void showCurrent();

    QSqlDatabase db_;
    OpeningBook book_;
    Grid grid_;
    QComboBox* warehouse_;
    QComboBox* product_;
    QLineEdit* quantity_;
};

// "签单数据初始化": signed credit owed from before the station used the program.
class OpeningCreditForm : public QDialog {
    Q_OBJECT
public:
    explicit OpeningCreditForm(QSqlDatabase db, QWidget* parent = nullptr);
    void reload();
    void addRecord();
    void saveRecord();
    void deleteRecord();
    void lookUpCustomer();

private:
    OpeningCredit typed() const;
    void showCurrent();

    QSqlDatabase db_;
    Grid grid_;
    QLineEdit* date_;
    QComboBox* product_;
    QLineEdit* count_;
    QLineEdit* price_;
    QLineEdit* customer_;
    QLineEdit* name_;
    QLineEdit* phone_;
    QLineEdit* region_;
    QLineEdit* subRegion_;
    QLineEdit* address_;
};

}  // namespace wd::maintenance
