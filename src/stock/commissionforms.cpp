/*
 * Builds the commission query dialog and the per-worker detail dialog it opens. query() reads the
 * two dates and keeps them, with the result, in first_, last_ and totals_. It then fills the grid
 * and the sum label. openDetail() and print() work from that stored result rather than from the
 * date edits, so editing the dates changes nothing until the next query. The detail dialog runs
 * its own query once, in its constructor, and is shown modally.
 */
#include "stock/commissionforms.h"

#include "data/clock.h"
#include "data/dates.h"
#include "ui/headersort.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSqlField>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

QDateEdit* dateEdit(QWidget* parent, const char* objectName)
{
    // Both edits start on the clock's today, so an untouched query covers just the current day.
    auto* e = new QDateEdit(Clock::instance().today(), parent);
    e->setObjectName(QString::fromLatin1(objectName));
    e->setDisplayFormat(u"yyyy-MM-dd"_s);
    e->setCalendarPopup(true);
    return e;
}

// The field names match the field names that the grid columns in the constructor ask for, so each
// value lands in its column. Money values go in as double.
QSqlRecord totalRecord(const commission::WorkerTotal& t)
{
    QSqlRecord r;
    r.append(QSqlField(u"配送工"_s, QMetaType(QMetaType::QString)));
    r.append(QSqlField(u"数量"_s, QMetaType(QMetaType::Double)));
    r.append(QSqlField(u"金额"_s, QMetaType(QMetaType::Double)));
    r.append(QSqlField(u"提成"_s, QMetaType(QMetaType::Double)));
    r.setValue(0, t.worker);
    r.setValue(1, t.quantity.toDouble());
    r.setValue(2, t.amount.toDouble());
    r.setValue(3, t.commission.toDouble());
    return r;
}

QString sumText(Money m) { return u"提成合计："_s + m.toString(2); }
}  // namespace

WorkerSalesQueryWindow::WorkerSalesQueryWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this, {{u"配送工"_s, u"配送工"_s},
                   {u"数量"_s, u"数量"_s, RecordModel::Kind::Number},
                   {u"金额"_s, u"金额"_s, RecordModel::Kind::Money},
                   {u"提成"_s, u"提成"_s, RecordModel::Kind::Money}})
{
    setObjectName(u"Tchaxun"_s);
    setWindowTitle(u"配送提成查询"_s);
    resize(560, 460);
    start_ = dateEdit(this, "startDate");
    end_ = dateEdit(this, "endDate");
    QPushButton* query = makeButton(u"查询"_s, u"queryButton"_s, this);
    QPushButton* print = makeButton(u"打印"_s, u"printButton"_s, this);
    sum_ = new QLabel(sumText({}), this);
    sum_->setObjectName(u"sumLabel"_s);
    sum_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"开始日期"_s, this));
    top->addWidget(start_);
    top->addWidget(new QLabel(u"结束日期"_s, this));
    top->addWidget(end_);
    top->addWidget(query);
    top->addWidget(print);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(u"双击配送工可进入详细资料"_s, this));
    layout->addWidget(grid_.view, 1);
    layout->addWidget(sum_);

    connect(query, &QPushButton::clicked, this, &WorkerSalesQueryWindow::query);
    connect(print, &QPushButton::clicked, this, &WorkerSalesQueryWindow::print);
    // The view sorts through a proxy, so the clicked row is mapped back to the model row. That row
    // equals the index into totals_, because query() adds the records in the order of totals_.
    connect(grid_.view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        openDetail(grid_.sort->proxy()->mapToSource(index).row());
    });
}

void WorkerSalesQueryWindow::query()
{
    first_ = start_->date();
    last_ = end_->date();
    try {
        totals_ = commission::workerTotals(db_, first_, last_);
    } catch (const SqlError& e) {
        // A failed query clears the previous result, so the grid, the sum and a later print show
        // no stale rows.
        totals_.clear();
        reportError(e.text());
    }
    QList<QSqlRecord> records;
    Money sum;
    for (const auto& t : totals_) {
        records << totalRecord(t);
        sum += t.commission;
    }
    grid_.setRecords(records);
    sum_->setText(sumText(sum));
}

void WorkerSalesQueryWindow::openDetail(int gridRow)
{
    // An invalid index maps to row -1, and a row past the end of totals_ is ignored as well.
    if (gridRow < 0 || gridRow >= totals_.size())
        return;
    // The detail lists paid and unpaid lines alike, so its sum can differ from the commission
    // shown on this row.
    CommissionDetailWindow detail(db_, first_, last_, totals_.at(gridRow).worker, this);
    detail.exec();
}

QString WorkerSalesQueryWindow::reportHtml(const QList<commission::WorkerTotal>& totals, const QDate& first, const QDate& last)
{
    QString html = u"<html><body><h2 align=\"center\">配送提成查询</h2><p align=\"center\">"_s +
                   dates::isoDate(first) + u" 至 "_s + dates::isoDate(last) +
                   u"</p><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
                     "<tr><th>配送工</th><th>桶数</th><th>金额</th><th>提成 </th></tr>"_s;
    // The totals are summed from the list passed in, so the function works on any result. An empty
    // list still gives the header row and a total row of zeros.
    Money quantity, amount, commissionSum;
    for (const auto& t : totals) {
        // Worker names are HTML-escaped. Quantities use Money's default toString, while amounts
        // and commissions use two decimals.
        html += u"<tr><td>"_s + t.worker.toHtmlEscaped() + u"</td><td align=\"right\">"_s + t.quantity.toString() +
                u"</td><td align=\"right\">"_s + t.amount.toString(2) + u"</td><td align=\"right\">"_s +
                t.commission.toString(2) + u"</td></tr>"_s;
        quantity += t.quantity;
        amount += t.amount;
        commissionSum += t.commission;
    }
    html += u"<tr><td>合计</td><td align=\"right\">"_s + quantity.toString() + u"</td><td align=\"right\">"_s +
            amount.toString(2) + u"</td><td align=\"right\">"_s + commissionSum.toString(2) +
            u"</td></tr></table></body></html>"_s;
    return html;
}

void WorkerSalesQueryWindow::print()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"AR PL UMing CN"_s, 10));
    // Before any query, first_ and last_ are invalid, so the heading falls back to the date edits
    // while the table holds only the zero total row.
    doc.setHtml(reportHtml(totals_, first_.isValid() ? first_ : start_->date(), last_.isValid() ? last_ : end_->date()));
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(u"配送提成查询"_s);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(u"配送提成查询"_s);
    // doc is captured by reference and outlives every paint request, because preview.exec() blocks
    // until the preview closes. Each request prints the whole document again.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&doc](QPrinter* p) { doc.print(p); });
    preview.exec();
}

CommissionDetailWindow::CommissionDetailWindow(QSqlDatabase db, const QDate& first, const QDate& last, const QString& worker,
                                 QWidget* parent)
    : QDialog(parent),
      grid_(this, {{u"单据编号"_s, u"单据编号"_s},
                   {u"购物日期"_s, u"购物日期"_s},
                   {u"产品名称"_s, u"产品名称"_s},
                   {u"数量"_s, u"数量"_s, RecordModel::Kind::Number},
                   {u"客户编号"_s, u"客户编号"_s},
                   {u"客户姓名"_s, u"客户姓名"_s},
                   {u"提成"_s, u"提成"_s, RecordModel::Kind::Money}})
{
    setObjectName(u"Tticheng_mingxi"_s);
    setWindowTitle(u"提成明细"_s);
    resize(760, 460);
    auto* workerLabel = new QLabel(u"配送员："_s + worker, this);
    workerLabel->setObjectName(u"workerLabel"_s);
    auto* sum = new QLabel(this);
    sum->setObjectName(u"sumLabel"_s);
    sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(workerLabel);
    layout->addWidget(grid_.view, 1);
    layout->addWidget(sum);

    Money total;
    // The total is summed from the same lines the grid shows. On a query error the grid stays
    // empty and the label shows a zero sum.
    try {
        const auto lines = commission::workerLines(db, first, last, worker);
        for (const QSqlRecord& r : lines)
            total += Money::fromDb(r.value(u"提成"_s));
        grid_.setRecords(lines);
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    sum->setText(sumText(total));
}

}  // namespace wd
