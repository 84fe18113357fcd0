/*
 * Provides two dialogs over the monthly reconciliation. MonthlySettlementForm reads the year and
 * month spinners, runs monthly::compute into computed_ and shows it with an extra 差额 column. Its
 * 月结 button then saves that same computed_ through monthly::save. Both steps ask for confirmation
 * when the month is already saved. MonthlyQueryForm shows the saved rows of the chosen month and
 * exports them in the grid's sorted order. Both forms share the spinner row from monthPicker and
 * the six columns from monthColumns.
 */
#include "finance/monthlyforms.h"

#include "data/clock.h"
#include "data/session.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/prompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlField>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

// Both compute and settle ask this question before touching a month that is already saved.
const QString kAgain = u"所选月份已经结算完毕，确实要重新计算吗？"_s;

// Each column uses one text as both field name and header. The settlement form appends 差额 on its
// own, because the saved rows carry no difference.
QList<RecordModel::Column> monthColumns()
{
    using K = RecordModel::Kind;
    return {{u"产品名称"_s, u"产品名称"_s},
            {u"上月结存"_s, u"上月结存"_s, K::Number},
            {u"本月入库"_s, u"本月入库"_s, K::Number},
            {u"本月出库"_s, u"本月出库"_s, K::Number},
            {u"本月销售"_s, u"本月销售"_s, K::Number},
            {u"本月结存"_s, u"本月结存"_s, K::Number}};
}

// "结算年" and "结算月" set to the current month, in a row with the form's buttons.
QHBoxLayout* monthPicker(QWidget* parent, QSpinBox** year, QSpinBox** month)
{
    // The month spinner is limited to 1–12, so compute always gets a valid first day.
    const QDate today = Clock::instance().today();
    *year = new QSpinBox(parent);
    (*year)->setObjectName(u"yearSpin"_s);
    (*year)->setRange(2000, 2099);
    (*year)->setValue(today.year());
    *month = new QSpinBox(parent);
    (*month)->setObjectName(u"monthSpin"_s);
    (*month)->setRange(1, 12);
    (*month)->setValue(today.month());
    // The layout is returned without a parent; the caller installs it on a group box or adds it to
    // a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"结算年"_s, parent));
    row->addWidget(*year);
    row->addWidget(new QLabel(u"结算月"_s, parent));
    row->addWidget(*month);
    return row;
}

// Each field takes its type from the value it holds. The Money amounts go in as doubles for
// display. For example, opening 10, received 5, issued 2, sold 3 and closing 9 give a 差额 of 1.
QSqlRecord recordOf(const monthly::Row& r)
{
    QSqlRecord rec;
    const auto add = [&rec](const QString& name, const QVariant& v) {
        QSqlField f(name, v.metaType());
        f.setValue(v);
        rec.append(f);
    };
    add(u"产品名称"_s, r.product);
    add(u"上月结存"_s, r.opening.toDouble());
    add(u"本月入库"_s, r.received.toDouble());
    add(u"本月出库"_s, r.issued.toDouble());
    add(u"本月销售"_s, r.sold.toDouble());
    add(u"本月结存"_s, r.closing.toDouble());
    add(u"差额"_s, r.difference().toDouble());
    return rec;
}

}  // namespace

MonthlySettlementForm::MonthlySettlementForm(QSqlDatabase db, QWidget* parent)
    : QDialog(parent), db_(db), grid_(this, monthColumns() << RecordModel::Column{u"差额"_s, u"差额"_s, RecordModel::Kind::Number})
{
    setObjectName(u"TFyuejie"_s);
    setWindowTitle(u"月结"_s);
    resize(760, 560);
    auto* pick = new QGroupBox(u"选择年月"_s, this);
    // year_ and month_ are assigned through the out-parameters, with the group box as parent.
    QHBoxLayout* row = monthPicker(pick, &year_, &month_);
    QPushButton* compute = makeButton(u"计算"_s, u"computeButton"_s, pick);
    QPushButton* settle = makeButton(u"月结"_s, u"settleButton"_s, pick);
    row->addSpacing(20);
    row->addWidget(compute);
    row->addWidget(settle);
    row->addStretch();
    pick->setLayout(row);
    auto* content = new QGroupBox(u"结算内容"_s, this);
    auto* v = new QVBoxLayout(content);
    v->addWidget(grid_.view);
    QPushButton* close = makeButton(u"退出"_s, u"exitButton"_s, this);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pick);
    layout->addWidget(content, 1);
    layout->addLayout(foot);
    connect(compute, &QPushButton::clicked, this, &MonthlySettlementForm::compute);
    connect(settle, &QPushButton::clicked, this, &MonthlySettlementForm::settle);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    compute->setFocus();
}

void MonthlySettlementForm::compute()
{
    const int year = year_->value();
    const int month = month_->value();
    try {
        // Declining the question, or any SqlError, returns before the assignment below, so
        // computed_ and the grid keep what they showed.
        if (monthly::isSaved(db_, year, month) && !Prompter::instance().confirm(kAgain, Session::current().confirmCaption()))
            return;
        computed_ = monthly::compute(db_, year, month);
    } catch (const SqlError& e) {
        reportError(e.text());
        return;
    }
    // The grid is filled from computed_, which is the same data settle will save.
    QList<QSqlRecord> records;
    for (const monthly::Row& r : computed_.rows)
        records << recordOf(r);
    grid_.setRecords(records);
}

void MonthlySettlementForm::settle()
{
    // The spinners are ignored here; only the computed month is saved.
    if (computed_.isEmpty()) {
        Prompter::instance().inform(u"请先结算计算"_s);
        return;
    }
    try {
        // The saved check is repeated at save time, so confirming in compute does not skip this
        // question.
        if (monthly::isSaved(db_, computed_.year, computed_.month)
            && !Prompter::instance().confirm(kAgain, Session::current().confirmCaption()))
            return;
    } catch (const SqlError& e) {
        reportError(e.text());
        return;
    }
    // The success message appears only when reportStatus accepts the save's Status.
    if (reportStatus(monthly::save(db_, computed_)))
        Prompter::instance().inform(u"月结保存完毕"_s);
}

MonthlyQueryForm::MonthlyQueryForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db), grid_(this, monthColumns())
{
    setObjectName(u"TFyuejie_chaxun"_s);
    setWindowTitle(u"月结查询"_s);
    resize(720, 520);
    QHBoxLayout* row = monthPicker(this, &year_, &month_);
    QPushButton* find = makeButton(u"查询"_s, u"queryButton"_s, this);
    QPushButton* exp = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, this);
    QPushButton* close = makeButton(u"退出"_s, u"exitButton"_s, this);
    row->addSpacing(20);
    row->addWidget(find);
    row->addWidget(exp);
    row->addStretch();
    row->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(grid_.view, 1);
    connect(find, &QPushButton::clicked, this, &MonthlyQueryForm::query);
    connect(exp, &QPushButton::clicked, this, &MonthlyQueryForm::exportRows);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    find->setFocus();
}

void MonthlyQueryForm::query()
{
    try {
        // A month that was never saved leaves the grid with no rows.
        grid_.setRows(monthly::savedMonth(db_, year_->value(), month_->value()));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

void MonthlyQueryForm::exportRows()
{
    ExportOptions options;
    options.title = u"月结查询"_s;
    // For example, year 2024 and month 3 give the file name 月结2024年3月.
    options.fileName = u"月结%1年%2月"_s.arg(year_->value()).arg(month_->value());
    // Exporting through the sort proxy keeps the row order the clerk chose by clicking a header.
    exportGrid(this, grid_.sort->proxy(), options);
}

}  // namespace wd
