#pragma once
// The windows of sales and commission: "订单查询", "业务员提成查询", "产品销售统计" and
// "成批修改客户提成".

#include "finance/performance.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;
class QVBoxLayout;

namespace wd {

// Controls (objectName): orderDateCheck, orderFrom, orderTo, settleDateCheck, settleFrom,
// settleTo, freeCheck, cashCheck, ticketCheck, signedCheck, nameCheck/nameEdit,
// addressCheck/addressEdit, regionCheck/regionBox, typeCheck/typeBox, productCheck/productBox,
// workerCheck/workerBox, queryButton, printButton, exportButton; grids ordersGrid and linesGrid
// with ordersFooter and linesFooter; the pages results and charts.
class OrderQueryWindow : public QDialog {
    Q_OBJECT
public:
    explicit OrderQueryWindow(QSqlDatabase db, QWidget* parent = nullptr);

    // What each showing does: the dates today, the first chart page in front, the lists refilled.
    void prepare();
    // From the board's money figure: today's orders paid in money, settled today.
    void showTodayCash();
    bool query();
    void print();
    void exportLines();
    performance::OrderFilter filter() const;
    const RowSet& lines() const { return linesGrid_.model->rows(); }
    const RowSet& orders() const { return ordersGrid_.model->rows(); }

private:
    QSqlDatabase db_;
    QCheckBox* byOrderDate_;
    QDateEdit* orderFrom_;
    QDateEdit* orderTo_;
    QCheckBox* bySettleDate_;
    QDateEdit* settleFrom_;
    QDateEdit* settleTo_;
    QCheckBox* free_;
    QCheckBox* cash_;
    QCheckBox* tickets_;
    QCheckBox* signed_;
    QCheckBox* byName_;
    QLineEdit* name_;
    QCheckBox* byAddress_;
    QLineEdit* address_;
    QCheckBox* byRegion_;
    QComboBox* region_;
    QCheckBox* byType_;
    QComboBox* type_;
    QCheckBox* byProduct_;
    QComboBox* product_;
    QCheckBox* byWorker_;
    QComboBox* worker_;
    QTabWidget* results_;
    QTabWidget* charts_;
    Grid ordersGrid_;
    Grid linesGrid_;
    QLabel* ordersFooter_;
    QLabel* linesFooter_;
    QVBoxLayout* productChart_;
    QVBoxLayout* dateChart_;
    performance::OrderFilter shown_;
};

// Controls: byTimeCheck, dateFrom, dateTo, queryButton, summaryGrid with summaryFooter and
// summaryExport, detailGrid with detailFooter and detailExport.
class SalesmanCommissionWindow : public QDialog {
    Q_OBJECT
public:
    explicit SalesmanCommissionWindow(QSqlDatabase db, QWidget* parent = nullptr);
    bool query();
    // Fills the details for the salesman on the summary's model row.
    void showDetail(int row);
    const RowSet& summary() const { return summary_.model->rows(); }
    const RowSet& detail() const { return detail_.model->rows(); }

private:
    QSqlDatabase db_;
    QCheckBox* byTime_;
    QDateEdit* from_;
    QDateEdit* to_;
    Grid summary_;
    Grid detail_;
    QLabel* summaryFooter_;
    QLabel* detailFooter_;
    bool queriedByTime_ = false;
    QDate queriedFrom_, queriedTo_;
};

// Controls: dateFrom, dateTo, queryButton, printButton, exportButton, the grid with its
// footer, and the charts' pages.
class ProductSalesWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProductSalesWindow(QSqlDatabase db, QWidget* parent = nullptr);
    void prepare();
    bool query();
    void print();
    const RowSet& rows() const { return grid_.model->rows(); }

private:
    QSqlDatabase db_;
    QDateEdit* from_;
    QDateEdit* to_;
    Grid grid_;
    QLabel* footer_;
    QVBoxLayout* productChart_;
    QVBoxLayout* workerChart_;
    QDate shownFrom_, shownTo_;
};

// Controls: regionBox, subRegionBox, regionRate, regionModify, regionCancel; typeBox, typeRate,
// typeModify, typeCancel.
class BatchCommissionDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchCommissionDialog(QSqlDatabase db, QWidget* parent = nullptr);
    void modifyByRegion();
    void modifyByType();

private:
    QSqlDatabase db_;
    QComboBox* region_;
    QComboBox* subRegion_;
    QLineEdit* regionRate_;
    QComboBox* type_;
    QLineEdit* typeRate_;
};

}  // namespace wd
