#pragma once
// The goods receipt and goods issue with their line forms, the stock view and the document
// lists.

#include "stock/stockinout.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace wd {

// "入库添加": picks a product and types one receipt line.
class ReceiptLineDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReceiptLineDialog(QSqlDatabase db, QWidget* parent = nullptr);
    stockinout::ReceiptLine line() const;
    void pickProduct(int row);
    void confirm();

private:
    void recompute();

    Grid products_;
    QLineEdit* productId_;
    QLineEdit* product_;
    QLineEdit* quantity_;
    QLineEdit* unitPrice_;
    QLineEdit* amount_;
    QLineEdit* commission_;
};

// "产品入库": the goods receipt.
class GoodsReceiptForm : public QDialog {
    Q_OBJECT
public:
    explicit GoodsReceiptForm(QSqlDatabase db, QWidget* parent = nullptr);
    void addLine(const stockinout::ReceiptLine& line);
    void addLine();
    void deleteLine();
    void save();
    const QString& savedNumber() const { return saved_; }

private:
    void showTotals();
    stockinout::Receipt receipt() const;

    QSqlDatabase db_;
    QList<stockinout::ReceiptLine> lines_;
    QString saved_;
    QLineEdit* supplierNumber_;
    QDateEdit* date_;
    QLineEdit* remark_;
    QComboBox* warehouse_;
    QComboBox* supplier_;
    QTableWidget* grid_;
    QLabel* quantity_;
    QLabel* due_;
    QLineEdit* paid_;
};

// "出库物品添加": picks a stock row of the warehouse and types one issue line.
class IssueLineDialog : public QDialog {
    Q_OBJECT
public:
    IssueLineDialog(QSqlDatabase db, const QString& warehouse, QWidget* parent = nullptr);
    stockinout::IssueLine line() const;
    void pickStock(int row);
    void confirm();

private:
    void recompute();

    Grid stock_;
    qint64 productId_ = 0;
    Money inStock_;
    bool picked_ = false;
    QLineEdit* product_;
    QLineEdit* quantity_;
    QLineEdit* unitPrice_;
    QLineEdit* amount_;
};

// "产品出库": the goods issue.
class GoodsIssueForm : public QDialog {
    Q_OBJECT
public:
    explicit GoodsIssueForm(QSqlDatabase db, QWidget* parent = nullptr);
    void addLine(const stockinout::IssueLine& line);
    void addLine();
    void deleteLine();
    void save();
    const QString& savedNumber() const { return saved_; }

private:
    void showTotals();

    QSqlDatabase db_;
    QList<stockinout::IssueLine> lines_;
    QString saved_;
    QLineEdit* supplierNumber_;
    QDateEdit* date_;
    QLineEdit* remark_;
    QComboBox* warehouse_;
    QTableWidget* grid_;
    QLabel* quantity_;
    QLabel* total_;
    QLineEdit* paid_;
};

// "总库存查询": bucket water and the other products, per warehouse; opened beside the main window.
class StockViewWindow : public QDialog {
    Q_OBJECT
public:
    explicit StockViewWindow(QSqlDatabase db, QWidget* parent = nullptr);
    void reload();
    void deleteZero(Grid& grid);

private:
    QSqlDatabase db_;
    Grid water_;
    Grid other_;
};

// "入库明细查询": receipts by day, number or supplier's number; deleting a receipt.
class ReceiptListWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReceiptListWindow(QSqlDatabase db, QWidget* parent = nullptr);
    void query();
    void deleteReceipt();

private:
    QSqlDatabase db_;
    QCheckBox* byTime_;
    QDateEdit* from_;
    QDateEdit* to_;
    QCheckBox* byNumber_;
    QLineEdit* number_;
    QCheckBox* bySupplierNumber_;
    QLineEdit* supplierNumber_;
    Grid grid_;
};

// "出库明细查询": issues by day or by number.
class IssueListWindow : public QDialog {
    Q_OBJECT
public:
    explicit IssueListWindow(QSqlDatabase db, QWidget* parent = nullptr);
    void queryByDate();
    void queryByNumber();

private:
    QSqlDatabase db_;
    QDateEdit* from_;
    QDateEdit* to_;
    QLineEdit* number_;
    Grid grid_;
};

// "入库汇总查询": quantity and amount received per product.
class ReceiptSummaryWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReceiptSummaryWindow(QSqlDatabase db, QWidget* parent = nullptr);
    void query();

private:
    QSqlDatabase db_;
    QCheckBox* byTime_;
    QDateEdit* from_;
    QDateEdit* to_;
    Grid grid_;
};

}  // namespace wd
