#pragma once
// "配送提成查询" and its detail "提成明细".

#include "stock/commission.h"
#include "ui/formkit.h"

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class QDateEdit;
class QLabel;

namespace wd {

class WorkerSalesQueryWindow : public QDialog {
    Q_OBJECT
public:
    explicit WorkerSalesQueryWindow(QSqlDatabase db, QWidget* parent = nullptr);

    void query();
    void print();
    // Opens the lines of the worker on the given grid row.
    void openDetail(int gridRow);
    const QList<commission::WorkerTotal>& totals() const { return totals_; }

    // The printed report of a result: title, period, one line per worker and the total.
    static QString reportHtml(const QList<commission::WorkerTotal>& totals, const QDate& first, const QDate& last);

private:
    QSqlDatabase db_;
    QDateEdit* start_;
    QDateEdit* end_;
    Grid grid_;
    QLabel* sum_;
    QList<commission::WorkerTotal> totals_;
    QDate first_;
    QDate last_;
};

class CommissionDetailWindow : public QDialog {
    Q_OBJECT
public:
    CommissionDetailWindow(QSqlDatabase db, const QDate& first, const QDate& last, const QString& worker,
                    QWidget* parent = nullptr);
    int lineCount() const { return grid_.model->rowCount(); }

private:
    Grid grid_;
};

}  // namespace wd
