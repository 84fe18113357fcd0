/*
 * A window that reads the filter widgets into a PurchaseFilter, runs customerPurchases and fills a
 * QStandardItemModel. The grid shows that model through a HeaderSortCycle proxy. Print and export
 * both read the proxy, so they follow the order the grid currently shows. search records the dates
 * it ran with for the report title. openPurchaseStatistics keeps one window per database
 * connection and resets it with prepare on each opening.
 */
#include "customers/customerstatsform.h"

#include "customers/customerservice.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/referencelists.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

// Grid columns, in order, with their titles.
const QList<QPair<const char*, const char*>>& columns()
{
    // Each pair is the result column and its grid title; only 总数量 is shown under another title.
    static const QList<QPair<const char*, const char*>> c = {
        {"客户编号", "客户编号"}, {"手工编号", "手工编号"}, {"客户姓名", "客户姓名"}, {"电话", "电话"},
        {"地址", "地址"},         {"总数量", "购买数量"},   {"客户类型", "客户类型"},
    };
    return c;
}
// Position of 总数量 in columns(); search aligns it right and fillReport reads it, so it must follow
// the list's order.
constexpr int kQuantityColumn = 5;
// The titles that sort the loaded rows when clicked.
const QList<int> kSortable = {0, 2, 3, 4, 5};

// Quantities are shown through Money's text form, in the grid footer and in the report alike.
QString number(double v) { return Money::fromDouble(v).toString(); }

}  // namespace

CustomerPurchaseQueryWindow::CustomerPurchaseQueryWindow(QSqlDatabase db, QWidget* parent) : QWidget(parent, Qt::Window), db_(db)
{
    setObjectName(u"Tkehu_goumai_chaxun"_s);
    setWindowTitle(u"客户订水情况统计"_s);
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    auto check = [this](const char* text, const char* name) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(110);
        return c;
    };
    from_ = new QDateEdit(this);
    from_->setObjectName(u"dateFrom"_s);
    to_ = new QDateEdit(this);
    to_->setObjectName(u"dateTo"_s);
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
    }
    byName_ = check("按姓名", "nameCheck");
    name_ = edit("nameEdit");
    byType_ = check("客户类型", "typeCheck");
    type_ = combo("typeBox");
    byProduct_ = check("按产品", "productCheck");
    product_ = combo("productBox");
    byCode_ = check("手工编号", "codeCheck");
    code_ = edit("codeEdit");
    byNumber_ = check("自动编号", "idCheck");
    number_ = edit("idEdit");
    g->addWidget(new QLabel(u"时间从"_s, this), 0, 0);
    g->addWidget(from_, 0, 1);
    g->addWidget(new QLabel(u"到"_s, this), 0, 2);
    g->addWidget(to_, 0, 3);
    g->addWidget(byName_, 0, 4);
    g->addWidget(name_, 0, 5);
    g->addWidget(byType_, 0, 6);
    g->addWidget(type_, 0, 7);
    g->addWidget(byProduct_, 1, 0);
    g->addWidget(product_, 1, 1);
    g->addWidget(byCode_, 1, 2);
    g->addWidget(code_, 1, 3);
    g->addWidget(byNumber_, 1, 4);
    g->addWidget(number_, 1, 5);
    auto* buttons = new QHBoxLayout;
    for (const auto& [text, name] : {std::pair{"查询", "searchButton"}, {"打印", "printButton"}, {"导出", "exportButton"}}) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        const QString n = QString::fromLatin1(name);
        // The captured object name picks the slot, so the three buttons share one lambda body.
        connect(b, &QPushButton::clicked, this, [this, n] {
            if (n == QLatin1String("searchButton"))
                search();
            else if (n == QLatin1String("printButton"))
                print();
            else
                exportGrid();
        });
    }
    buttons->addStretch(1);
    g->addLayout(buttons, 1, 6, 1, 2);
    layout->addLayout(g);

    model_ = new QStandardItemModel(0, int(columns().size()), this);
    QStringList titles;
    for (const auto& c : columns())
        titles << QString::fromUtf8(c.second);
    model_->setHorizontalHeaderLabels(titles);
    grid_ = new QTableView(this);
    grid_->setObjectName(u"DBGridEh1"_s);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    sort_ = new HeaderSortCycle(grid_, model_);
    // Only some titles sort: take the clicks over from the cycle and pass those on.
    QHeaderView* header = grid_->horizontalHeader();
    // Clicks no longer reach the cycle directly; titleClicked forwards only the titles in
    // kSortable.
    disconnect(header, &QHeaderView::sectionClicked, sort_, nullptr);
    connect(header, &QHeaderView::sectionClicked, this, &CustomerPurchaseQueryWindow::titleClicked);
    // Section 4 is 地址, the widest text.
    header->resizeSection(4, 240);
    layout->addWidget(grid_, 1);
    footer_ = new QLabel(this);
    footer_->setObjectName(u"footerLabel"_s);
    footer_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(footer_);
    resize(960, 600);
    // prepare fills the dates and the drop-downs, so the window is usable as soon as it is built.
    prepare();
}

// The dates are reset to today on every call. Each drop-down keeps the text it had when that text
// is still in the new list. Otherwise findText gives -1 and qMax falls back to the first item. A
// read failure is only warned about, and the grid is cleared in either case.
void CustomerPurchaseQueryWindow::prepare()
{
    const QDate today = Clock::instance().today();
    from_->setDate(today);
    to_->setDate(today);
    try {
        const QString type = type_->currentText();
        const QString product = product_->currentText();
        type_->clear();
        type_->addItems(customerTypeNames(db_));
        type_->setCurrentIndex(qMax(0, type_->findText(type)));
        product_->clear();
        product_->addItems(productNames(db_));
        product_->setCurrentIndex(qMax(0, product_->findText(product)));
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
    model_->removeRows(0, model_->rowCount());
    footer_->setText(u"购买数量合计：0"_s);
}

PurchaseFilter CustomerPurchaseQueryWindow::currentFilter() const
{
    PurchaseFilter f;
    f.from = from_->date();
    f.to = to_->date();
    f.byName = byName_->isChecked();
    f.name = name_->text();
    f.byType = byType_->isChecked();
    f.type = type_->currentText();
    f.byProduct = byProduct_->isChecked();
    f.product = product_->currentText();
    f.byCode = byCode_->isChecked();
    // Only the code is trimmed here; customerPurchases trims the name and the number itself.
    f.code = code_->text().trimmed();
    f.byNumber = byNumber_->isChecked();
    f.number = number_->text();
    return f;
}

// On a refusal the grid keeps the rows of the last successful search. Values are stored in
// EditRole, so the number columns sort as numbers rather than as text.
bool CustomerPurchaseQueryWindow::search()
{
    const PurchaseFilter f = currentFilter();
    const PurchaseResult r = customerPurchases(db_, f);
    if (!r.status) {
        Prompter::instance().warn(r.status.message);
        return false;
    }
    model_->removeRows(0, model_->rowCount());
    double total = 0;
    for (const PurchaseRow& row : r.rows) {
        QList<QStandardItem*> items;
        auto item = [&](const QVariant& v) {
            auto* i = new QStandardItem;
            i->setData(v, Qt::EditRole);
            return i;
        };
        items << item(row.customerId) << item(row.code) << item(row.name) << item(row.phone) << item(row.address)
              << item(row.quantity) << item(row.type);
        items.at(kQuantityColumn)->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        model_->appendRow(items);
        total += row.quantity;
    }
    // The dates are kept only after a success, so the report title names the range the rows came
    // from even if the date edits change later.
    shownFrom_ = f.from;
    shownTo_ = f.to;
    footer_->setText(u"购买数量合计："_s + number(total));
    // New rows are put in the order of the title sorted last, if any.
    sort_->reapply();
    return true;
}

void CustomerPurchaseQueryWindow::titleClicked(int column)
{
    if (kSortable.contains(column))
        sort_->clickTitle(column);
}

void CustomerPurchaseQueryWindow::fillReport(QTextDocument* document) const
{
    // Reading the proxy makes the report follow the grid's current order; the code and type
    // columns are left out of the report.
    const QAbstractItemModel* m = sort_->proxy();
    QString html = u"<h2 align=\"center\">客户购买汇总</h2><p align=\"center\">时间：%1 至 %2</p>"_s
                       .arg(dates::isoDate(shownFrom_), dates::isoDate(shownTo_));
    html += u"<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr>"
              "<th>客户编号</th><th>客户姓名</th><th>客户电话</th><th>客户地址</th><th>购买数量</th></tr>"_s;
    double total = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        html += u"<tr>"_s;
        for (int c : {0, 2, 3, 4})
            html += u"<td>"_s + m->index(r, c).data().toString().toHtmlEscaped() + u"</td>"_s;
        // The quantity is read as a number from EditRole and the total is summed again from the
        // rows shown.
        const double q = m->index(r, kQuantityColumn).data(Qt::EditRole).toDouble();
        total += q;
        html += u"<td align=\"right\">"_s + number(q) + u"</td></tr>"_s;
    }
    html += u"<tr><td colspan=\"4\" align=\"right\">合计</td><td align=\"right\">"_s + number(total) +
            u"</td></tr></table>"_s;
    document->setHtml(html);
}

void CustomerPurchaseQueryWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(u"客户购买汇总"_s);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(u"客户购买汇总"_s);
    // Each preview repaint builds a fresh document from the grid as it is at that moment.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        QTextDocument doc;
        fillReport(&doc);
        doc.print(p);
    });
    preview.exec();
}

void CustomerPurchaseQueryWindow::exportGrid()
{
    ExportOptions sheetLayout;
    sheetLayout.title = u"客户订水统计"_s;
    wd::exportGrid(this, sort_->proxy(), sheetLayout);
}

CustomerPurchaseQueryWindow* openPurchaseStatistics(QWidget* parent, QSqlDatabase db)
{
    // QPointer becomes null once the window is destroyed. A window made for another connection
    // name is deleted and built anew. An existing window is reset by prepare, so the rows of its
    // last search are cleared.
    static QPointer<CustomerPurchaseQueryWindow> window;
    if (window && window->property("connection").toString() != db.connectionName())
        delete window.data();
    if (!window) {
        window = new CustomerPurchaseQueryWindow(db, parent);
        window->setProperty("connection", db.connectionName());
    } else {
        window->prepare();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace wd::customers
