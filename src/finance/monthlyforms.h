#pragma once
// "月结" and "月结查询": computing, saving and looking up the monthly stock reconciliation.

#include "finance/monthly.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>

class QSpinBox;

namespace wd {

class MonthlySettlementForm : public QDialog {
    Q_OBJECT
public:
    explicit MonthlySettlementForm(QSqlDatabase db, QWidget* parent = nullptr);
    void compute();
    void settle();
    const monthly::Month& computed() const { return computed_; }

private:
    QSqlDatabase db_;
    QSpinBox* year_;
    QSpinBox* month_;
    Grid grid_;
    monthly::Month computed_;  // what the grid shows; saving writes this month, whatever the spinners say now
};

class MonthlyQueryForm : public QDialog {
    Q_OBJECT
public:
    explicit MonthlyQueryForm(QSqlDatabase db, QWidget* parent = nullptr);
    void query();
    void exportRows();

private:
    QSqlDatabase db_;
    QSpinBox* year_;
    QSpinBox* month_;
    Grid grid_;
};

}  // namespace wd
