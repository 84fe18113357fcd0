/*
 * Shows the result of books::auditBooks in a dialog, and also runs it without a window for
 * scripts. The constructor builds a note, a four-column grid and a summary line, then calls check
 * at once. check turns each finding into a record of four string fields and hands the list to the
 * grid. auditStation opens a station folder under its own connection name and rejects databases
 * that lack the program's tables. It prints the findings separated by tabs and, once the open
 * succeeded, closes the connection after the audit finishes or raises SqlError.
 */
#include "maintenance/auditwindow.h"

#include "books/audit.h"
#include "data/schema.h"
#include "data/sql.h"
#include "data/station.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

// Each heading is passed twice to the grid and is also used as a field name in findingRecords.
// Changing a string here changes the column title and the field the grid reads together.
const QString kBook = u"账目"_s;
const QString kSubject = u"客户或商品"_s;
const QString kStored = u"记录的数"_s;
const QString kExpected = u"按明细应有的数"_s;

// Builds one record per finding, with fields in the grid's column order. An empty list of findings
// gives an empty list of records, so the grid is cleared.
QList<QSqlRecord> findingRecords(const QList<books::AuditFinding>& findings)
{
    QList<QSqlRecord> records;
    for (const books::AuditFinding& f : findings) {
        QSqlRecord r;
        for (const auto& [name, value] : {std::pair{kBook, f.book}, {kSubject, f.subject}, {kStored, f.stored},
                                          {kExpected, f.expected}}) {
            // Every field is declared as a string, whatever the finding's value holds.
            QSqlField field(name, QMetaType(QMetaType::QString));
            field.setValue(value);
            r.append(field);
        }
        records << r;
    }
    return records;
}

// The audit reads tables that only a station of this program has; anything else is no station.
bool isStation(QSqlDatabase db)
{
    const QSet<QString> have = schema::existingTables(db);
    // All three tables must exist; a database missing any one of them counts as no station.
    return have.contains(u"客户资料"_s) && have.contains(u"账簿事件"_s) && have.contains(u"账簿变动"_s);
}

}  // namespace

BooksAuditWindow::BooksAuditWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(std::move(db)),
      grid_(this, {{kBook, kBook}, {kSubject, kSubject}, {kStored, kStored}, {kExpected, kExpected}},
            u"findingsGrid"_s)
{
    setObjectName(u"TFzhangmu_jiancha"_s);
    setWindowTitle(u"账目检查"_s);
    auto* note = new QLabel(u"按每一笔明细重新计算客户累计、积分、预付款、水卡、水票、押金、租桶借桶和库存，"
                            u"列出与记录的数不符之处。本窗口只查看，不修改任何数据。"_s,
                            this);
    note->setWordWrap(true);
    summary_ = new QLabel(this);
    summary_->setObjectName(u"summaryLabel"_s);
    summary_->setWordWrap(true);
    auto* again = makeButton(u"重新检查"_s, u"checkButton"_s, this);
    auto* close = makeButton(u"退出"_s, u"closeButton"_s, this);
    connect(again, &QPushButton::clicked, this, &BooksAuditWindow::check);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The subject takes what room is left; a long name is cut, never widening the window.
    QHeaderView* header = grid_.view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    // Only the subject column stretches. The other three start at fixed widths (110, 120 and 120)
    // that the user may still drag.
    header->resizeSection(0, 110);
    header->resizeSection(2, 120);
    header->resizeSection(3, 120);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summary_, 1);
    buttons->addWidget(again);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(grid_.view, 1);
    layout->addLayout(buttons);
    resizeWithinScreen(this, 760, 480);
    // Checking inside the constructor means the window opens with results already listed.
    check();
}

void BooksAuditWindow::check()
{
    QList<books::AuditFinding> findings;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = readOrReport([&] { findings = books::auditBooks(db_); });
    // The cursor is restored before the result is examined, so the early return for a failed read
    // cannot leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    if (!read) {
        // Only the summary changes on failure; the grid keeps the records of the previous check.
        summary_->setText(u"检查未能完成，请稍后重新检查。"_s);
        return;
    }
    grid_.setRecords(findingRecords(findings));
    summary_->setText(findings.isEmpty() ? u"账目一致，没有发现不符之处。"_s
                                         : u"共发现%1处不符。"_s.arg(findings.size()));
}

int auditStation(const QString& stationFolder, QTextStream& out, QTextStream& err)
{
    // A fixed connection name, closed again at the end, so the script run never touches the
    // program's own connections.
    const QString connection = u"wd-audit"_s;
    const station::Opened opened = station::openDatabase(stationFolder, connection, false);
    if (!opened.ok) {
        err << station::connectionFailedMessage(opened.workMode, opened.error) << Qt::endl;
        return 2;
    }
    // Starts at 2, so a database that is no station and a SqlError both end as 2. Only a completed
    // audit sets 0 or 1.
    int code = 2;
    try {
        QSqlDatabase db = QSqlDatabase::database(connection);
        if (!isStation(db)) {
            err << u"不是水站数据库，或尚未用本程序打开过："_s << opened.path << Qt::endl;
        } else {
            const QList<books::AuditFinding> findings = books::auditBooks(db);
            for (const books::AuditFinding& f : findings)
                out << f.book << '\t' << f.subject << '\t' << f.stored << '\t' << f.expected << Qt::endl;
            code = findings.isEmpty() ? 0 : 1;
        }
    } catch (const SqlError& e) {
        err << u"账目检查失败："_s << e.text() << Qt::endl;
    }
    // Sits after the try, so the success path and both failure paths release the connection before
    // returning.
    station::closeDatabase(connection);
    return code;
}

}  // namespace wd::maintenance
