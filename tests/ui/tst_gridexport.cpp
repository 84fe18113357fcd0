/*
 * Tests exportGrid end to end. Each case installs a save-file chooser through setSaveFileChooser
 * that returns a path in the shared temporary folder, or an empty string to stand for the clerk
 * cancelling. It then fills ExportOptions, runs the export while a RecordingPrompter captures
 * every message shown, and reads the written file back with readSheet, readXlsx or readCsv to
 * compare the rows as text. cleanup clears the chooser after each case, so no later export calls a
 * lambda whose captured locals are already gone.
 */
#include "ui/gridexport.h"
#include "sheets/sheets.h"

#include "support/recordingprompter.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using wd::test::RecordingPrompter;

namespace {

// A customer grid as the list shows it: the id last, the phone second.
std::unique_ptr<QStandardItemModel> customerModel()
{
    // Starts with no rows and five columns; the rows are appended below, one QStandardItem per
    // value.
    auto model = std::make_unique<QStandardItemModel>(0, 5);
    model->setHorizontalHeaderLabels({u"客户姓名"_s, u"联系电话"_s, u"订水总数量"_s,
                                      u"预付款剩余"_s, u"id"_s});
    // The value types are mixed on purpose: the phone is a string with a leading zero, the count
    // an int, and the balance a double, one of them a negative fraction. The exported text then
    // shows how each type is written.
    const QList<QVariantList> rows{
        {u"张三"_s, u"07558888"_s, 12, 50.5, 1},
        {u"李四"_s, u"13800001111"_s, 0, -3.25, 2},
    };
    for (const auto& row : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : row) {
            auto* item = new QStandardItem;
            // The typed QVariant is kept as it is, not formatted into text. QStandardItem answers
            // DisplayRole from the same data, so the export reads the number whichever role it
            // asks for.
            item->setData(v, Qt::EditRole);
            items << item;
        }
        model->appendRow(items);
    }
    return model;
}

// A long grid whose reading presses the progress dialog's "取消" when it reaches a given row, as
// a clerk would while the export runs.
class CancellingModel : public QAbstractTableModel {
public:
    // The test relies on 20000 rows being long enough for the export to put up its progress dialog
    // before row 5000 is read.
    int rowCount(const QModelIndex& = {}) const override { return 20000; }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::EditRole && role != Qt::DisplayRole)
            return {};
        // The cancel fires only when the first column of row 5000 is read. The dialog is found
        // among the top-level widgets because the test has no handle to it. sawDialog lets the
        // test tell a real cancel apart from an export that finished without ever showing the
        // dialog.
        if (index.row() == 5000 && index.column() == 0) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QProgressDialog*>(w)) {
                    sawDialog = true;
                    dialog->cancel();
                }
            }
        }
        return index.column() == 0 ? QVariant(index.row()) : QVariant(u"客户"_s);
    }
    // Mutable because data() is const, yet it must record that the dialog was seen.
    mutable bool sawDialog = false;
};

}  // namespace

class TestGridExport : public QObject {
    Q_OBJECT
private slots:
    // Every case writes into this folder, so a folder that failed to be created would fail them
    // all.
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void cleanup() { setSaveFileChooser({}); }

    // The customer list's export: every column but the last, the phone as text.
    void exportsColumnsAndTextColumns_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("written");
        // Each row gives the name the chooser returns and the path expected to be written. A name
        // without a suffix gets ".xlsx" added, as in "客户" → "客户.xlsx".
        QTest::newRow("xlsx") << "客户.xlsx" << "客户.xlsx";
        QTest::newRow("csv") << "客户.csv" << "客户.csv";
        QTest::newRow("no suffix gets .xlsx") << "客户" << "客户.xlsx";
    }
    void exportsColumnsAndTextColumns()
    {
        QFETCH(QString, file);
        QFETCH(QString, written);
        RecordingPrompter prompter;
        auto model = customerModel();
        QString offered;
        // Records the suggested name so the test can check it is built from layout.title plus
        // ".xlsx".
        setSaveFileChooser([&](QWidget*, const QString&, const QString& suggested) {
            offered = suggested;
            return dir_.filePath(file);
        });
        ExportOptions layout;
        layout.title = u"客户资料"_s;
        // dropLast = 1 leaves out the trailing id column. Column 1 is written as text, so the
        // phone's leading zero ("07558888") survives in both .xlsx and .csv.
        layout.dropLast = 1;
        layout.textColumns = {1};
        const ExportResult result = exportGrid(nullptr, model.get(), layout);

        QVERIFY2(result.written(), qPrintable(result.error));
        QCOMPARE(result.path, dir_.filePath(written));
        QCOMPARE(QFileInfo(offered).fileName(), u"客户资料.xlsx"_s);
        QCOMPARE(prompter.texts(), QStringList{u"导出成功！！"_s});
        const SheetData data = readSheet(result.path);
        QVERIFY2(data.ok(), qPrintable(data.error));
        // Numbers come back as their value, 12 → "12", 50.5 → "50.5", -3.25 → "-3.25", and the
        // titles come from the horizontal header labels.
        QCOMPARE(data.rows, (QList<QStringList>{
                                {u"客户姓名"_s, u"联系电话"_s, u"订水总数量"_s,
                                 u"预付款剩余"_s},
                                {u"张三"_s, u"07558888"_s, u"12"_s, u"50.5"_s},
                                {u"李四"_s, u"13800001111"_s, u"0"_s, u"-3.25"_s},
                            }));
    }

    // A caller may choose, order and retitle the columns; an empty model still gives the titles.
    void explicitColumnsAndEmptyModel()
    {
        RecordingPrompter prompter;
        auto model = customerModel();
        const QString path = dir_.filePath(u"选列.xlsx"_s);
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
        ExportOptions layout;
        layout.title = u"欠桶记录"_s;
        // The listed order wins over the model's. Column 4 comes first, retitled "编号". Column 0,
        // given an empty title, keeps its header label. Column 9 does not exist among the five,
        // and the expected rows show it is left out.
        layout.columns = {{4, u"编号"_s, true}, {0, {}, false}, {9, u"不存在"_s, false}};
        QVERIFY(exportGrid(nullptr, model.get(), layout).written());
        QCOMPARE(readXlsx(path).rows, (QList<QStringList>{{u"编号"_s, u"客户姓名"_s},
                                                           {u"1"_s, u"张三"_s},
                                                           {u"2"_s, u"李四"_s}}));

        // With every row removed, exporting again to the same path must still write the single
        // title row.
        model->removeRows(0, model->rowCount());
        QVERIFY(exportGrid(nullptr, model.get(), layout).written());
        QCOMPARE(readXlsx(path).rows, (QList<QStringList>{{u"编号"_s, u"客户姓名"_s}}));
    }

    // A query model that loads its rows in batches is exported whole, in its order.
    void fetchesEveryRowOfAQueryModel()
    {
        RecordingPrompter prompter;
        {
            // The block scope destroys the connection handle and the query model before
            // removeDatabase. Qt warns when a connection is removed while still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"export"_s);
            db.setDatabaseName(u":memory:"_s);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"create table 客户资料 (id integer primary key, 客户姓名 text, 联系电话 text, 积分 real)"_s));
            // The 3000 inserts go in as one transaction instead of one commit per row.
            QVERIFY(db.transaction());
            QVERIFY(q.prepare(u"insert into 客户资料 (客户姓名, 联系电话, 积分) values (?, ?, ?)"_s));
            for (int i = 1; i <= 3000; ++i) {
                q.addBindValue(u"客户%1"_s.arg(i));
                // The phone is "0" followed by i padded to six digits: i = 3000 gives "0003000", i
                // = 1 gives "0000001".
                q.addBindValue(u"0%1"_s.arg(i, 6, 10, QLatin1Char('0')));
                // Multiplying by 1.5 gives 3000 → 4500, written "4500", and 1 → "1.5".
                q.addBindValue(i * 1.5);
                QVERIFY(q.exec());
            }
            QVERIFY(db.commit());

            QSqlQueryModel model;
            model.setQuery(u"select 客户姓名, 联系电话, 积分, id from 客户资料 order by id desc"_s, db);
            // The model still holds unfetched rows after setQuery. A complete file therefore shows
            // that the export fetched the rest itself.
            QVERIFY(model.canFetchMore());
            const QString path = dir_.filePath(u"查询.csv"_s);
            setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
            ExportOptions layout;
            layout.title = u"客户资料"_s;
            layout.dropLast = 1;
            layout.textColumns = {1};
            const ExportResult result = exportGrid(nullptr, &model, layout);
            QVERIFY2(result.written(), qPrintable(result.error));
            QCOMPARE(prompter.last(), u"导出成功！！"_s);

            const SheetData data = readCsv(path);
            // That is 1 title row plus 3000 data rows. Because of "order by id desc", rows[1] is
            // id 3000 and rows[3000] is id 1.
            QCOMPARE(data.rows.size(), 3001);
            QCOMPARE(data.rows[0], (QStringList{u"客户姓名"_s, u"联系电话"_s, u"积分"_s}));
            QCOMPARE(data.rows[1], (QStringList{u"客户3000"_s, u"0003000"_s, u"4500"_s}));
            QCOMPARE(data.rows[3000], (QStringList{u"客户1"_s, u"0000001"_s, u"1.5"_s}));
        }
        QSqlDatabase::removeDatabase(u"export"_s);
    }

    // Cancelling the file choice does nothing; a file that cannot be written is explained.
    void cancelAndFailure()
    {
        RecordingPrompter prompter;
        auto model = customerModel();
        ExportOptions layout;
        layout.title = u"客户资料"_s;

        // An empty path from the chooser is how a cancelled choice reaches exportGrid.
        setSaveFileChooser([](QWidget*, const QString&, const QString&) { return QString(); });
        const ExportResult cancelled = exportGrid(nullptr, model.get(), layout);
        QCOMPARE(cancelled.outcome, ExportOutcome::Cancelled);
        QVERIFY(prompter.messages().isEmpty());

        // This folder does not exist inside dir_, so writing the file there has to fail.
        const QString bad = dir_.filePath(u"没有此文件夹/客户.xlsx"_s);
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return bad; });
        const ExportResult failed = exportGrid(nullptr, model.get(), layout);
        QCOMPARE(failed.outcome, ExportOutcome::Failed);
        // A failure shows exactly one message: a warning whose text is result.error itself.
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.messages().first().kind, u"warn"_s);
        QCOMPARE(prompter.last(), failed.error);
        QVERIFY2(failed.error.startsWith(u"无法写入文件：文件夹不存在"_s), qPrintable(failed.error));
    }

    // A long export shows a progress dialog; its cancel stops the writing and leaves no file.
    void progressDialogCancels()
    {
        RecordingPrompter prompter;
        CancellingModel model;
        // A folder of its own, so the listing below sees only what this export left behind, hidden
        // files included.
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(u"长表.xlsx"_s);
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
        ExportOptions layout;
        layout.title = u"租借桶流水账"_s;
        const ExportResult result = exportGrid(nullptr, &model, layout);
        QVERIFY(model.sawDialog);
        QCOMPARE(result.outcome, ExportOutcome::Cancelled);
        QVERIFY(prompter.messages().isEmpty());
        // Neither the target file nor any leftover, hidden or not, may remain after the cancel.
        QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
