#pragma once
// The lists and forms of delivery workers, salesmen and suppliers.

#include "ui/formkit.h"
#include "stock/staff.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;

namespace wd {

// A list dialog over one of the staff tables: new, change, delete and close.
class StaffListBase : public QDialog {
    Q_OBJECT
public:
    void reload();
    // The stored row of the grid's current row; rowid 0 when there is none.
    staff::RowRef currentRef() const;
    void newRow();
    void editRow();
    void deleteRow();

protected:
    StaffListBase(QSqlDatabase db, QString keyColumn, QList<RecordModel::Column> columns, QWidget* parent);
    virtual QList<QSqlRecord> rows() = 0;
    virtual void openForm(const staff::RowRef& ref) = 0;
    virtual Status remove(const staff::RowRef& ref) = 0;
    virtual QString deleteCaption() const;
    // The row of "新建", "修改", "删除", "退出" above the grid, for the worker and salesman lists.
    void layOutWithButtons();

    QSqlDatabase db_;
    QString keyColumn_;
    Grid grid_;
};

// "配送员列表"
class WorkerListWindow : public StaffListBase {
    Q_OBJECT
public:
    explicit WorkerListWindow(QSqlDatabase db, QWidget* parent = nullptr);

protected:
    QList<QSqlRecord> rows() override;
    void openForm(const staff::RowRef& ref) override;
    Status remove(const staff::RowRef& ref) override;
};

// "配送员管理": one delivery worker.
class WorkerForm : public QDialog {
    Q_OBJECT
public:
    WorkerForm(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent = nullptr);
    bool loaded() const { return loaded_; }

private:
    void save();

    QSqlDatabase db_;
    staff::RowRef ref_;
    bool loaded_ = true;
    QLineEdit* name_;
    QLineEdit* phone_;
    QLineEdit* vehicle_;
    QComboBox* commission_;
    QComboBox* region_;
};

// "业务员管理"
class SalesmanListWindow : public StaffListBase {
    Q_OBJECT
public:
    explicit SalesmanListWindow(QSqlDatabase db, QWidget* parent = nullptr);

protected:
    QList<QSqlRecord> rows() override;
    void openForm(const staff::RowRef& ref) override;
    Status remove(const staff::RowRef& ref) override;
};

// "业务员信息添加": one salesman.
class SalesmanForm : public QDialog {
    Q_OBJECT
public:
    SalesmanForm(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent = nullptr);

private:
    void save();

    QSqlDatabase db_;
    staff::RowRef ref_;
    QLineEdit* name_;
};

// "供货商列表"
class SupplierListWindow : public StaffListBase {
    Q_OBJECT
public:
    explicit SupplierListWindow(QSqlDatabase db, QWidget* parent = nullptr);

protected:
    QList<QSqlRecord> rows() override;
    void openForm(const staff::RowRef& ref) override;
    Status remove(const staff::RowRef& ref) override;
    QString deleteCaption() const override;
};

// "增加供货商": one supplier.
class SupplierForm : public QDialog {
    Q_OBJECT
public:
    SupplierForm(QSqlDatabase db, const staff::RowRef& ref, QWidget* parent = nullptr);
    bool loaded() const { return loaded_; }

private:
    void save();

    QSqlDatabase db_;
    staff::RowRef ref_;
    bool loaded_ = true;
    QLineEdit* name_;
    QLineEdit* contact_;
    QLineEdit* phone_;
    QLineEdit* mobile_;
    QLineEdit* address_;
    QLineEdit* owedBuckets_;
    QLineEdit* unpaid_;
};

}  // namespace wd
