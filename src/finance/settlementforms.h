#pragma once
// The daily settlement form and the query of stored settlements, with the day's and the
// month's sales drawn by product and by worker.

#include "finance/settlement.h"
#include "print/printing.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QHash>
#include <QSqlDatabase>

class QDateEdit;
class QLabel;
class QTabWidget;
class QChartView;

namespace wd {

// A bar chart of sales quantities by name.
QChartView* makeSalesChart(const QString& title, const QList<QPair<QString, Money>>& sales, QWidget* parent);

// The printed settlement: the station's template for the paper of its settings ("A4" or a
// 58 mm roll) filled with the day and its figures. False with the reason in error when the
// template cannot be read.
bool settlementJob(const settlement::DayFigures& figures, const QString& paper, print::PrintJob* job, QString* error);

// The labels of every figure in two groups, "现金情况" and "产品、空桶、水票数量".
class FigurePanel : public QWidget {
    Q_OBJECT
public:
    explicit FigurePanel(QWidget* parent = nullptr);
    void show(const settlement::DayFigures& figures);
    void clear();
    // The text shown for a figure by column of 结帐总表.
    QString text(const QString& column) const;

private:
    QHash<QString, QLabel*> values_;
};

// "今日结帐" (TFjiezhang).
class SettlementForm : public QDialog {
    Q_OBJECT
public:
    explicit SettlementForm(QSqlDatabase db, QWidget* parent = nullptr);
    void setDay(const QDate& day);
    void recompute();
    // "结账": stores the day, asking before it replaces a stored settlement; then hands the
    // day to the uploader and closes.
    void settleDay();
    void printDay();
    const FigurePanel* panel() const { return panel_; }

private:
    void loadStock();
    void drawCharts();

    QSqlDatabase db_;
    QDateEdit* day_;
    FigurePanel* panel_;
    QTabWidget* pages_;
    Grid stock_;
    Grid buckets_;
    QWidget* dayCharts_;
    QWidget* monthCharts_;
    settlement::DayFigures shown_;
};

// "结帐情况查询" (TFjiezhang_chaxun).
class SettlementQueryForm : public QDialog {
    Q_OBJECT
public:
    explicit SettlementQueryForm(QSqlDatabase db, QWidget* parent = nullptr);
    void setDay(const QDate& day);
    void runQuery();
    void deleteDay();
    void printDay();
    const FigurePanel* panel() const { return panel_; }

private:
    QSqlDatabase db_;
    QDateEdit* day_;
    FigurePanel* panel_;
    Grid stock_;
    Grid buckets_;
    Grid delivery_;
    Grid cards_;
    Grid receipts_;
    std::optional<settlement::DayFigures> stored_;
};

}  // namespace wd
