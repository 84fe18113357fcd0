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

namespace wd {

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }

QDateEdit* dateEdit(QWidget* parent, const char* objectName)
{
    auto* e = new QDateEdit(Clock::instance().today(), parent);
    e->setObjectName(QString::fromLatin1(objectName));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

QSqlRecord totalRecord(const commission::WorkerTotal& t)
{
    QSqlRecord r;
    r.append(QSqlField(s("配送工"), QMetaType(QMetaType::QString)));
    r.append(QSqlField(s("数量"), QMetaType(QMetaType::Double)));
    r.append(QSqlField(s("金额"), QMetaType(QMetaType::Double)));
    r.append(QSqlField(s("提成"), QMetaType(QMetaType::Double)));
    r.setValue(0, t.worker);
    r.setValue(1, t.quantity.toDouble());
    r.setValue(2, t.amount.toDouble());
    r.setValue(3, t.commission.toDouble());
    return r;
}

QString sumText(Money m) { return s("提成合计：") + m.toString(2); }
}  // namespace

Tchaxun::Tchaxun(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this, {{s("配送工"), s("配送工")},
                   {s("数量"), s("数量"), RecordModel::Kind::Number},
                   {s("金额"), s("金额"), RecordModel::Kind::Money},
                   {s("提成"), s("提成"), RecordModel::Kind::Money}})
{
    setObjectName(s("Tchaxun"));
    setWindowTitle(s("配送提成查询"));
    resize(560, 460);
    start_ = dateEdit(this, "startDate");
    end_ = dateEdit(this, "endDate");
    QPushButton* query = makeButton(s("查询"), s("queryButton"), this);
    QPushButton* print = makeButton(s("打印"), s("printButton"), this);
    sum_ = new QLabel(sumText({}), this);
    sum_->setObjectName(s("sumLabel"));
    sum_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(s("开始日期"), this));
    top->addWidget(start_);
    top->addWidget(new QLabel(s("结束日期"), this));
    top->addWidget(end_);
    top->addWidget(query);
    top->addWidget(print);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(s("双击配送工可进入详细资料"), this));
    layout->addWidget(grid_.view, 1);
    layout->addWidget(sum_);

    connect(query, &QPushButton::clicked, this, &Tchaxun::query);
    connect(print, &QPushButton::clicked, this, &Tchaxun::print);
    connect(grid_.view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        openDetail(grid_.sort->proxy()->mapToSource(index).row());
    });
}

void Tchaxun::query()
{
    first_ = start_->date();
    last_ = end_->date();
    try {
        totals_ = commission::workerTotals(db_, first_, last_);
    } catch (const SqlError& e) {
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

void Tchaxun::openDetail(int gridRow)
{
    if (gridRow < 0 || gridRow >= totals_.size())
        return;
    Tticheng_mingxi detail(db_, first_, last_, totals_.at(gridRow).worker, this);
    detail.exec();
}

QString Tchaxun::reportHtml(const QList<commission::WorkerTotal>& totals, const QDate& first, const QDate& last)
{
    QString html = s("<html><body><h2 align=\"center\">配送提成查询</h2><p align=\"center\">") +
                   dates::isoDate(first) + s(" 至 ") + dates::isoDate(last) +
                   s("</p><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
                     "<tr><th>配送工</th><th>桶数</th><th>金额</th><th>提成 </th></tr>");
    Money quantity, amount, commissionSum;
    for (const auto& t : totals) {
        html += s("<tr><td>") + t.worker.toHtmlEscaped() + s("</td><td align=\"right\">") + t.quantity.toString() +
                s("</td><td align=\"right\">") + t.amount.toString(2) + s("</td><td align=\"right\">") +
                t.commission.toString(2) + s("</td></tr>");
        quantity += t.quantity;
        amount += t.amount;
        commissionSum += t.commission;
    }
    html += s("<tr><td>合计</td><td align=\"right\">") + quantity.toString() + s("</td><td align=\"right\">") +
            amount.toString(2) + s("</td><td align=\"right\">") + commissionSum.toString(2) +
            s("</td></tr></table></body></html>");
    return html;
}

void Tchaxun::print()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(s("AR PL UMing CN"), 10));
    doc.setHtml(reportHtml(totals_, first_.isValid() ? first_ : start_->date(), last_.isValid() ? last_ : end_->date()));
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(s("配送提成查询"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(s("配送提成查询"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&doc](QPrinter* p) { doc.print(p); });
    preview.exec();
}

Tticheng_mingxi::Tticheng_mingxi(QSqlDatabase db, const QDate& first, const QDate& last, const QString& worker,
                                 QWidget* parent)
    : QDialog(parent),
      grid_(this, {{s("单据编号"), s("单据编号")},
                   {s("购物日期"), s("购物日期")},
                   {s("产品名称"), s("产品名称")},
                   {s("数量"), s("数量"), RecordModel::Kind::Number},
                   {s("客户编号"), s("客户编号")},
                   {s("客户姓名"), s("客户姓名")},
                   {s("提成"), s("提成"), RecordModel::Kind::Money}})
{
    setObjectName(s("Tticheng_mingxi"));
    setWindowTitle(s("提成明细"));
    resize(760, 460);
    auto* workerLabel = new QLabel(s("配送员：") + worker, this);
    workerLabel->setObjectName(s("workerLabel"));
    auto* sum = new QLabel(this);
    sum->setObjectName(s("sumLabel"));
    sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(workerLabel);
    layout->addWidget(grid_.view, 1);
    layout->addWidget(sum);

    Money total;
    try {
        const auto lines = commission::workerLines(db, first, last, worker);
        for (const QSqlRecord& r : lines)
            total += Money::fromDb(r.value(s("提成")));
        grid_.setRecords(lines);
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    sum->setText(sumText(total));
}

}  // namespace wd
