/*
 * Builds two dialogs. The settlement dialog recomputes the chosen day's figures live, shows the
 * current stock and draws day and month sales charts. The query dialog shows a stored day with its
 * stock snapshots and the day's summaries. Both share FigurePanel, whose labels are keyed by 结帐总表
 * column, and settlementJob for printing. SettlementForm recomputes on every date change and
 * stores through settlement::settle; SettlementQueryForm reads only when runQuery runs, and its
 * print acts on what runQuery last loaded. SQL errors are reported and leave the figure panel
 * cleared rather than stale.
 */
#include "finance/settlementforms.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "print/templates.h"
#include "ui/prompter.h"

#include <QBarCategoryAxis>
#include <QHorizontalBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// Money as plain decimal text, counts as whole numbers.
QString figureText(const settlement::Figure& f, Money m) { return f.money ? m.toString(2) : m.toString(0); }

// Warehouse, product and quantity columns, used by both bucket grids and by the query form's
// product grid; the settlement form's product grid adds 规格.
QList<RecordModel::Column> stockColumns()
{
    return {{u"库房名称"_s, u"库房名称"_s}, {u"产品名称"_s, u"产品名称"_s}, {u"数量"_s, u"数量"_s, RecordModel::Kind::Number}};
}

// A name column plus its 总数量, matching the aliases of the summary queries.
QList<RecordModel::Column> summaryColumns(const QString& name)
{
    return {{name, name}, {u"总数量"_s, u"总数量"_s, RecordModel::Kind::Number}};
}

// Two charts side by side: the period's sales by product and by delivery worker.
void fillCharts(QWidget* page, QSqlDatabase db, const QDate& from, const QDate& to, const QString& period)
{
    // A QWidget takes a new layout only when it has none, so the old layout is deleted first. Its
    // charts are direct children and are deleted too, so redrawing never stacks charts.
    delete page->layout();
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete w;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // A failed query leaves the page holding whatever chart was added before it.
    try {
        layout->addWidget(makeSalesChart(period + u"各产品销售数量"_s,
                                         settlement::sales(db, from, to, settlement::SalesBy::Product), page));
        layout->addWidget(makeSalesChart(period + u"各配送员送货数量"_s,
                                         settlement::sales(db, from, to, settlement::SalesBy::Worker), page));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

}  // namespace

QChartView* makeSalesChart(const QString& title, const QList<QPair<QString, Money>>& sales, QWidget* parent)
{
    // Horizontal bars, largest on top, so that long product names stay readable.
    auto* set = new QBarSet(u"数量"_s);
    QStringList names;
    double top = 0;
    // Walks the list backwards because a horizontal bar axis draws its first category at the
    // bottom; sales arrive largest first, so the largest bar ends up on top.
    for (auto it = sales.crbegin(); it != sales.crend(); ++it) {
        names << it->first;
        *set << it->second.toDouble();
        top = std::max(top, it->second.toDouble());
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->addSeries(series);
    chart->legend()->hide();
    auto* categories = new QBarCategoryAxis;
    categories->append(names);
    chart->addAxis(categories, Qt::AlignLeft);
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    // Ten percent of headroom beside the longest bar leaves room for its label: a top of 40 gives
    // 0 to 44 before applyNiceNumbers rounds it. An empty or all-zero list gets 0 to 1, so the
    // axis never has an empty range.
    values->setRange(0, top > 0 ? top * 1.1 : 1);
    values->applyNiceNumbers();
    values->setLabelFormat(u"%.0f"_s);
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    // Parenting the view ties its lifetime to the page, which fillCharts clears on each redraw.
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(200, 180);
    return view;
}

bool settlementJob(const settlement::DayFigures& figures, const QString& paper, print::PrintJob* job, QString* error)
{
    // Empty paper or A4 chooses the A4 template; any other value picks the 58 template.
    const bool a4 = paper.isEmpty() || paper == u"A4"_s;
    const QString name = a4 ? u"日结账报表.html"_s : u"日结账报表58.html"_s;
    const print::TemplateFile t = print::loadTemplate(name);
    if (!t.ok) {
        if (error)
            *error = t.message;
        return false;
    }
    print::NoteData data;
    data.values.insert(u"结账日期"_s, dates::isoDate(figures.day));
    data.values.insert(u"水站名称"_s, Session::current().station.shopName);
    for (const settlement::Figure& f : settlement::figures())
        data.values.insert(u8(f.variable), figureText(f, figures.value(u8(f.column))));
    const print::PageSetup page = print::templatePage(t.text);
    job->title = u"日结账报表"_s + dates::isoDate(figures.day);
    job->html = print::fillTemplate(t.text, data);
    job->widthMm = page.widthMm;
    // A template without a page height gets 297 mm on A4 and 100 mm on the roll, and the roll also
    // grows to fit its content.
    job->heightMm = page.heightMm.value_or(a4 ? 297.0 : 100.0);
    job->marginMm = page.marginMm;
    job->growToContent = !a4;
    return true;
}

// ---- Figures

FigurePanel::FigurePanel(QWidget* parent) : QWidget(parent)
{
    auto* money = new QGroupBox(u"现金情况"_s, this);
    auto* counts = new QGroupBox(u"产品、空桶、水票数量"_s, this);
    auto* moneyGrid = new QGridLayout(money);
    auto* countGrid = new QGridLayout(counts);
    moneyGrid->setVerticalSpacing(3);
    countGrid->setVerticalSpacing(3);
    int moneyAt = 0, countAt = 0;
    for (const settlement::Figure& f : settlement::figures()) {
        auto* value = new QLabel(this);
        // The object name and the key are both the column, so callers and text() find a label by
        // its 结帐总表 column.
        value->setObjectName(u8(f.column));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(70);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        values_.insert(u8(f.column), value);
        QGridLayout* grid = f.money ? moneyGrid : countGrid;
        int& at = f.money ? moneyAt : countAt;
        // Money figures fill 9 rows per column block and counts fill 7, and each figure takes
        // three grid columns: caption, value and unit. For example, the money figure at index 10
        // lands in row 1, columns 3 and 4.
        const int rows = f.money ? 9 : 7;
        const int row = at % rows, col = (at / rows) * 3;
        grid->addWidget(new QLabel(u8(f.caption), this), row, col);
        grid->addWidget(value, row, col + 1);
        // Only counts get a unit label; money figures leave the third column empty.
        if (!f.money)
            grid->addWidget(new QLabel(u"("_s + u8(f.unit) + u")"_s, this), row, col + 2);
        ++at;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(money);
    layout->addWidget(counts);
    // The panel starts blank until a day is shown.
    clear();
}

// Looks up each label by column; the constructor made one for every figure, so none is null here.
void FigurePanel::show(const settlement::DayFigures& figures)
{
    for (const settlement::Figure& f : settlement::figures())
        values_.value(u8(f.column))->setText(figureText(f, figures.value(u8(f.column))));
}

void FigurePanel::clear()
{
    for (QLabel* l : std::as_const(values_))
        l->clear();
}

// An unknown column gives an empty string rather than failing.
QString FigurePanel::text(const QString& column) const
{
    QLabel* l = values_.value(column);
    return l ? l->text() : QString();
}

// ---- Settlement

SettlementForm::SettlementForm(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      stock_(this,
             {{u"库房名称"_s, u"库房名称"_s},
              {u"产品名称"_s, u"产品名称"_s},
              {u"规格"_s, u"规格"_s},
              {u"数量"_s, u"数量"_s, RecordModel::Kind::Number}},
             u"stockGrid"_s),
      buckets_(this, stockColumns(), u"bucketGrid"_s)
{
    setObjectName(u"TFjiezhang"_s);
    setWindowTitle(u"今日结帐"_s);
    resize(1000, 660);
    day_ = makeDateEdit(u"dayEdit"_s, this);
    panel_ = new FigurePanel(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"pages"_s);
    pages_->addTab(stock_.view, u"产品库存数量"_s);
    pages_->addTab(buckets_.view, u"空桶库存数量"_s);
    dayCharts_ = new QWidget(this);
    dayCharts_->setObjectName(u"dayCharts"_s);
    monthCharts_ = new QWidget(this);
    monthCharts_->setObjectName(u"monthCharts"_s);
    pages_->addTab(dayCharts_, u"当日销售图"_s);
    pages_->addTab(monthCharts_, u"本月销售图"_s);

    QPushButton* print = makeButton(u"打印(&P)"_s, u"printButton"_s, this);
    QPushButton* settle = makeButton(u"结账(&Q)"_s, u"settleButton"_s, this);
    QPushButton* exit = makeButton(u"退出(&X)"_s, u"exitButton"_s, this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"结帐日期"_s, this));
    top->addWidget(day_);
    top->addStretch();
    top->addWidget(print);
    top->addWidget(settle);
    top->addWidget(exit);
    auto* body = new QHBoxLayout;
    body->addWidget(panel_);
    body->addWidget(pages_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    // Each date change recomputes the figures and charts. The stock grids are loaded once below,
    // because they show present stock whatever the date.
    connect(day_, &QDateEdit::dateChanged, this, &SettlementForm::recompute);
    connect(print, &QPushButton::clicked, this, &SettlementForm::printDay);
    connect(settle, &QPushButton::clicked, this, &SettlementForm::settleDay);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // Loads the stock first, then the figures and charts of the initial date.
    loadStock();
    recompute();
}

// setDate on the date already shown emits no dateChanged, so that date is recomputed directly.
void SettlementForm::setDay(const QDate& day)
{
    if (day_->date() == day)
        recompute();
    else
        day_->setDate(day);
}

void SettlementForm::loadStock()
{
    try {
        stock_.setRows(settlement::currentStock(db_));
        buckets_.setRows(settlement::currentBucketStock(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

// On a failed read shown_ is reset, so printing cannot show the previous date's figures. The
// charts are drawn either way, because fillCharts reports its own errors.
void SettlementForm::recompute()
{
    try {
        shown_ = settlement::compute(db_, day_->date());
        panel_->show(shown_);
    } catch (const SqlError& e) {
        shown_ = {};
        panel_->clear();
        reportError(e.text());
    }
    drawCharts();
}

void SettlementForm::drawCharts()
{
    const QDate day = day_->date();
    fillCharts(dayCharts_, db_, day, day, u"当日"_s);
    // The month chart spans the first to the last day of the chosen day's month.
    fillCharts(monthCharts_, db_, QDate(day.year(), day.month(), 1), QDate(day.year(), day.month(), day.daysInMonth()),
               u"本月"_s);
}

void SettlementForm::settleDay()
{
    const QDate day = day_->date();
    // A day not settled yet is settled only when the clerk says so; a settled one is asked
    // about overwriting below.
    bool settled = false;
    // readOrReport returns false when the read failed and was reported, and nothing is settled
    // then.
    if (!readOrReport([&] { settled = settlement::stored(db_, day).has_value(); }))
        return;
    if (!settled && !Prompter::instance().confirm(u8(settlement::kSettleQuestion), Session::current().confirmCaption()))
        return;
    // For a day already settled, the first call comes back with alreadySettled and stores nothing;
    // only after the clerk agrees is it repeated with overwrite.
    settlement::SettleOutcome out = settlement::settle(db_, day, false);
    if (out.alreadySettled) {
        if (!Prompter::instance().confirm(u8(settlement::kOverwriteQuestion), Session::current().confirmCaption()))
            return;
        out = settlement::settle(db_, day, true);
    }
    // On failure the status has been reported, and the panel keeps its earlier figures.
    if (!reportStatus(out.status))
        return;
    // What was stored is what every desk had committed when it was stored.
    shown_ = out.figures;
    panel_->show(shown_);
    Prompter::instance().inform(u8(settlement::kDone));
    // The upload handover runs only after a successful store. Its failure is only a warning, and
    // the dialog still closes because the settlement stands.
    const Status handed = settlement::handOverToUploader(Session::current().stationFolder, day,
                                                         QCoreApplication::applicationDirPath());
    if (!handed)
        Prompter::instance().warn(handed.message);
    accept();
}

void SettlementForm::printDay()
{
    print::PrintJob job;
    QString error;
    // Prints shown_, the live figures of the chosen day, whether or not that day has been settled.
    if (!settlementJob(shown_, Session::current().station.settlementPaper, &job, &error)) {
        Prompter::instance().warn(error);
        return;
    }
    print::Output::instance().print(job, true, this);
}

// ---- Settlement query

SettlementQueryForm::SettlementQueryForm(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      stock_(this, stockColumns(), u"stockGrid"_s),
      buckets_(this, stockColumns(), u"bucketGrid"_s),
      delivery_(this, summaryColumns(u"产品名称"_s), u"deliveryGrid"_s),
      cards_(this, summaryColumns(u"商品名称"_s), u"cardGrid"_s),
      receipts_(this, summaryColumns(u"产品名称"_s), u"receiptGrid"_s)
{
    setObjectName(u"TFjiezhang_chaxun"_s);
    setWindowTitle(u"结帐情况查询"_s);
    resize(1000, 640);
    day_ = makeDateEdit(u"dayEdit"_s, this);
    QPushButton* query = makeButton(u"查询"_s, u"queryButton"_s, this);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);
    QPushButton* print = makeButton(u"打印"_s, u"printButton"_s, this);
    auto* group = new QGroupBox(u"收入支出情况"_s, this);
    panel_ = new FigurePanel(group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(panel_);

    auto* stockPage = new QWidget(this);
    auto* stockLayout = new QHBoxLayout(stockPage);
    stockLayout->setContentsMargins(0, 0, 0, 0);
    // The two stock snapshots sit side by side in group boxes on one page, with their columns
    // stretched to fill the box.
    for (const auto& [title, grid] : {std::pair{u"产品库存"_s, &stock_}, std::pair{u"空桶库存"_s, &buckets_}}) {
        auto* box = new QGroupBox(title, stockPage);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(2, 2, 2, 2);
        boxLayout->addWidget(grid->view);
        grid->view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        stockLayout->addWidget(box);
    }
    auto* pages = new QTabWidget(this);
    pages->setObjectName(u"pages"_s);
    pages->addTab(stockPage, u"库存查询"_s);
    pages->addTab(delivery_.view, u"送水汇总"_s);
    pages->addTab(cards_.view, u"预存汇总"_s);
    pages->addTab(receipts_.view, u"入库汇总"_s);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"选择日期"_s, this));
    top->addWidget(day_);
    top->addWidget(query);
    top->addWidget(del);
    top->addWidget(print);
    top->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(group);
    body->addWidget(pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    connect(query, &QPushButton::clicked, this, &SettlementQueryForm::runQuery);
    connect(del, &QPushButton::clicked, this, &SettlementQueryForm::deleteDay);
    connect(print, &QPushButton::clicked, this, &SettlementQueryForm::printDay);
}

// Changing the date only sets it; nothing is read until runQuery.
void SettlementQueryForm::setDay(const QDate& day) { day_->setDate(day); }

void SettlementQueryForm::runQuery()
{
    const QDate day = day_->date();
    try {
        // Any failing read resets stored_, so the panel is cleared and printing is off even if the
        // settlement row itself was read.
        stored_ = settlement::stored(db_, day);
        stock_.setRows(settlement::stockSnapshot(db_, day));
        buckets_.setRows(settlement::bucketSnapshot(db_, day));
        delivery_.setRows(settlement::deliverySummary(db_, day));
        cards_.setRows(settlement::cardSummary(db_, day));
        receipts_.setRows(settlement::receiptSummary(db_, day));
    } catch (const SqlError& e) {
        stored_.reset();
        reportError(e.text());
    }
    if (stored_)
        panel_->show(*stored_);
    else
        panel_->clear();
    // An order of the day edited after the day was settled.
    try {
        // This check binds plain date text for the day and the next day instead of
        // dates::dayRange. It runs only when a stored row exists, and a max of 1 means at least
        // one row of the day carries the flag.
        if (stored_ && sqlScalar(db_, u"select max(需要重新结帐) from 结帐总表 where 日期>=:从 and 日期<:到"_s,
                                 {{u"从"_s, dates::isoDate(day)}, {u"到"_s, dates::isoDate(day.addDays(1))}})
                               .toInt() == 1)
            Prompter::instance().inform(u"该日结帐后有订单被修改，需要重新结帐！！"_s);
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

void SettlementQueryForm::deleteDay()
{
    if (!Prompter::instance().confirm(u8(settlement::kDeleteQuestion), Session::current().confirmCaption()))
        return;
    // runQuery follows whatever the outcome, so the panel and grids show what remains of the day.
    reportStatus(settlement::remove(db_, day_->date()));
    runQuery();
}

void SettlementQueryForm::printDay()
{
    // There is nothing to print until runQuery has found a stored settlement.
    if (!stored_)
        return;
    print::PrintJob job;
    QString error;
    if (!settlementJob(*stored_, Session::current().station.settlementPaper, &job, &error)) {
        Prompter::instance().warn(error);
        return;
    }
    print::Output::instance().print(job, true, this);
}

}  // namespace wd
