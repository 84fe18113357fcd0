#pragma once
// The window "客户订水情况统计": the quantities customers ordered in a date range, with its
// print "客户购买汇总" and its export "客户订水统计".
//
// Controls (objectName): dateFrom, dateTo, nameCheck/nameEdit ("按姓名"), typeCheck/typeBox
// ("客户类型"), productCheck/productBox ("按产品"), codeCheck/codeEdit ("手工编号"),
// idCheck/idEdit ("自动编号"), searchButton, printButton, exportButton, the grid DBGridEh1 and
// footerLabel under it.

#include "customers/customerstats.h"

#include <QSqlDatabase>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QTextDocument;

namespace wd {
class HeaderSortCycle;
}

namespace wd::customers {

class CustomerPurchaseQueryWindow : public QWidget {
    Q_OBJECT
public:
    explicit CustomerPurchaseQueryWindow(QSqlDatabase db = QSqlDatabase::database(), QWidget* parent = nullptr);

    // What every showing does: both dates today, the drop-downs refilled, the grid empty.
    void prepare();
    // "查询"; false when refused (the message was shown).
    bool search();
    QStandardItemModel* model() const { return model_; }
    QTableView* grid() const { return grid_; }
    // The report "客户购买汇总" of the rows as the grid shows them.
    void fillReport(QTextDocument* document) const;

private:
    PurchaseFilter currentFilter() const;
    void titleClicked(int column);
    void print();
    void exportGrid();

    QSqlDatabase db_;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QCheckBox* byName_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* byType_ = nullptr;
    QComboBox* type_ = nullptr;
    QCheckBox* byProduct_ = nullptr;
    QComboBox* product_ = nullptr;
    QCheckBox* byCode_ = nullptr;
    QLineEdit* code_ = nullptr;
    QCheckBox* byNumber_ = nullptr;
    QLineEdit* number_ = nullptr;
    QTableView* grid_ = nullptr;  // DBGridEh1
    QLabel* footer_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    HeaderSortCycle* sort_ = nullptr;
    QDate shownFrom_, shownTo_;
};

// The window for its Navigator command: one, beside the main window, brought forward.
CustomerPurchaseQueryWindow* openPurchaseStatistics(QWidget* parent, QSqlDatabase db = QSqlDatabase::database());

}  // namespace wd::customers
