#pragma once
// The forms of the money ledger: other income and other expense, their category lists, and
// the ledger query with its print and export.

#include "finance/ledger.h"
#include "print/printing.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace wd {

// "其他收入登记" (Tfeiyong_dengji) and "其他支出登记" (Tzhichu_dengji): a new manual row, or the
// row of an 编号 handed over by the ledger query.
class MoneyEntryForm : public QDialog {
    Q_OBJECT
public:
    MoneyEntryForm(QSqlDatabase db, ledger::Side side, qint64 id = 0, QWidget* parent = nullptr);
    // Checks and stores the row; a new row empties the fields and the form stays open.
    void save();
    // Opens the category list of the form's side and offers its names again afterwards.
    void editCategories();

private:
    void loadNames();

    QSqlDatabase db_;
    ledger::Side side_;
    qint64 id_;
    QComboBox* name_;      // 资金类型
    QLineEdit* amount_;    // 金额
    QComboBox* handler_;   // 经手人
    QDateEdit* date_;      // 时间
    QLineEdit* remark_;    // 备注
};

// "收入类别设置" (TFshouru_lb) and "支出类别设置" (TFzhichu_lb).
class CategoryListForm : public QDialog {
    Q_OBJECT
public:
    CategoryListForm(QSqlDatabase db, ledger::Side side, QWidget* parent = nullptr);
    void appendRow();   // "新增"
    void saveRow();     // "保存": stores the current row
    void deleteRow();   // "删除"
    QTableWidget* table() const { return table_; }

private:
    void reload(qint64 select = 0);

    QSqlDatabase db_;
    ledger::Side side_;
    QTableWidget* table_;
};

// "收支明细查询" (Tfeiyong_chaxun).
class LedgerQueryWindow : public QDialog {
    Q_OBJECT
public:
    explicit LedgerQueryWindow(QSqlDatabase db, QWidget* parent = nullptr);
    // Ticks "时间从" with both dates on today and runs the query ("今日收支明细单").
    void showToday();
    void runQuery();
    void printList();
    void exportList();
    void newRow();
    void editRow();
    void deleteRow();

    ledger::Filter filter() const;
    const Grid& grid() const { return grid_; }
    // The printed list of rows: title, the period when one was ticked, and the sum.
    static print::PrintJob reportJob(const RowSet& rows, const std::optional<QDate>& from,
                                     const std::optional<QDate>& to, Money total);

private:
    void fillNames();
    void selectId(qint64 id);
    qint64 currentId() const;

    QSqlDatabase db_;
    QRadioButton* allKinds_;
    QRadioButton* expense_;
    QRadioButton* income_;
    QCheckBox* nameOn_;
    QComboBox* name_;
    QCheckBox* handlerOn_;
    QComboBox* handler_;
    QCheckBox* periodOn_;
    QDateEdit* from_;
    QDateEdit* to_;
    QRadioButton* byNumber_;
    QRadioButton* byEntry_;
    QLabel* sum_;
    Grid grid_;
    ledger::Filter queried_;
    Money total_;
};

}  // namespace wd
