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

using namespace wd;
using wd::test::RecordingPrompter;

namespace {

// A customer grid as the list shows it: the id last, the phone second.
std::unique_ptr<QStandardItemModel> customerModel()
{
    auto model = std::make_unique<QStandardItemModel>(0, 5);
    model->setHorizontalHeaderLabels({QStringLiteral("客户姓名"), QStringLiteral("联系电话"), QStringLiteral("订水总数量"),
                                      QStringLiteral("预付款剩余"), QStringLiteral("id")});
    const QList<QVariantList> rows{
        {QStringLiteral("张三"), QStringLiteral("07558888"), 12, 50.5, 1},
        {QStringLiteral("李四"), QStringLiteral("13800001111"), 0, -3.25, 2},
    };
    for (const auto& row : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : row) {
            auto* item = new QStandardItem;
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
    int rowCount(const QModelIndex& = {}) const override { return 20000; }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::EditRole && role != Qt::DisplayRole)
            return {};
        if (index.row() == 5000 && index.column() == 0) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QProgressDialog*>(w)) {
                    sawDialog = true;
                    dialog->cancel();
                }
            }
        }
        return index.column() == 0 ? QVariant(index.row()) : QVariant(QStringLiteral("客户"));
    }
    mutable bool sawDialog = false;
};

}  // namespace

class TestGridExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void cleanup() { setSaveFileChooser({}); }

    // The customer list's export: every column but the last, the phone as text.
    void exportsColumnsAndTextColumns_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("written");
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
        setSaveFileChooser([&](QWidget*, const QString&, const QString& suggested) {
            offered = suggested;
            return dir_.filePath(file);
        });
        ExportSpec layout;
        layout.title = QStringLiteral("客户资料");
        layout.dropLast = 1;
        layout.textColumns = {1};
        const ExportResult result = exportGrid(nullptr, model.get(), layout);

        QVERIFY2(result.written(), qPrintable(result.error));
        QCOMPARE(result.path, dir_.filePath(written));
        QCOMPARE(QFileInfo(offered).fileName(), QStringLiteral("客户资料.xlsx"));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("导出成功！！")});
        const SheetData data = readSheet(result.path);
        QVERIFY2(data.ok(), qPrintable(data.error));
        QCOMPARE(data.rows, (QList<QStringList>{
                                {QStringLiteral("客户姓名"), QStringLiteral("联系电话"), QStringLiteral("订水总数量"),
                                 QStringLiteral("预付款剩余")},
                                {QStringLiteral("张三"), QStringLiteral("07558888"), QStringLiteral("12"), QStringLiteral("50.5")},
                                {QStringLiteral("李四"), QStringLiteral("13800001111"), QStringLiteral("0"), QStringLiteral("-3.25")},
                            }));
    }

    // A caller may choose, order and retitle the columns; an empty model still gives the titles.
    void explicitColumnsAndEmptyModel()
    {
        RecordingPrompter prompter;
        auto model = customerModel();
        const QString path = dir_.filePath(QStringLiteral("选列.xlsx"));
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
        ExportSpec layout;
        layout.title = QStringLiteral("欠桶记录");
        layout.columns = {{4, QStringLiteral("编号"), true}, {0, {}, false}, {9, QStringLiteral("不存在"), false}};
        QVERIFY(exportGrid(nullptr, model.get(), layout).written());
        QCOMPARE(readXlsx(path).rows, (QList<QStringList>{{QStringLiteral("编号"), QStringLiteral("客户姓名")},
                                                           {QStringLiteral("1"), QStringLiteral("张三")},
                                                           {QStringLiteral("2"), QStringLiteral("李四")}}));

        model->removeRows(0, model->rowCount());
        QVERIFY(exportGrid(nullptr, model.get(), layout).written());
        QCOMPARE(readXlsx(path).rows, (QList<QStringList>{{QStringLiteral("编号"), QStringLiteral("客户姓名")}}));
    }

    // A query model that loads its rows in batches is exported whole, in its order.
    void fetchesEveryRowOfAQueryModel()
    {
        RecordingPrompter prompter;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("export"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("create table 客户资料 (id integer primary key, 客户姓名 text, 联系电话 text, 积分 real)")));
            QVERIFY(db.transaction());
            QVERIFY(q.prepare(QStringLiteral("insert into 客户资料 (客户姓名, 联系电话, 积分) values (?, ?, ?)")));
            for (int i = 1; i <= 3000; ++i) {
                q.addBindValue(QStringLiteral("客户%1").arg(i));
                q.addBindValue(QStringLiteral("0%1").arg(i, 6, 10, QLatin1Char('0')));
                q.addBindValue(i * 1.5);
                QVERIFY(q.exec());
            }
            QVERIFY(db.commit());

            QSqlQueryModel model;
            model.setQuery(QStringLiteral("select 客户姓名, 联系电话, 积分, id from 客户资料 order by id desc"), db);
            QVERIFY(model.canFetchMore());
            const QString path = dir_.filePath(QStringLiteral("查询.csv"));
            setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
            ExportSpec layout;
            layout.title = QStringLiteral("客户资料");
            layout.dropLast = 1;
            layout.textColumns = {1};
            const ExportResult result = exportGrid(nullptr, &model, layout);
            QVERIFY2(result.written(), qPrintable(result.error));
            QCOMPARE(prompter.last(), QStringLiteral("导出成功！！"));

            const SheetData data = readCsv(path);
            QCOMPARE(data.rows.size(), 3001);
            QCOMPARE(data.rows[0], (QStringList{QStringLiteral("客户姓名"), QStringLiteral("联系电话"), QStringLiteral("积分")}));
            QCOMPARE(data.rows[1], (QStringList{QStringLiteral("客户3000"), QStringLiteral("0003000"), QStringLiteral("4500")}));
            QCOMPARE(data.rows[3000], (QStringList{QStringLiteral("客户1"), QStringLiteral("0000001"), QStringLiteral("1.5")}));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("export"));
    }

    // Cancelling the file choice does nothing; a file that cannot be written is explained.
    void cancelAndFailure()
    {
        RecordingPrompter prompter;
        auto model = customerModel();
        ExportSpec layout;
        layout.title = QStringLiteral("客户资料");

        setSaveFileChooser([](QWidget*, const QString&, const QString&) { return QString(); });
        const ExportResult cancelled = exportGrid(nullptr, model.get(), layout);
        QCOMPARE(cancelled.outcome, ExportOutcome::Cancelled);
        QVERIFY(prompter.messages().isEmpty());

        const QString bad = dir_.filePath(QStringLiteral("没有此文件夹/客户.xlsx"));
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return bad; });
        const ExportResult failed = exportGrid(nullptr, model.get(), layout);
        QCOMPARE(failed.outcome, ExportOutcome::Failed);
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.messages().first().kind, QStringLiteral("warn"));
        QCOMPARE(prompter.last(), failed.error);
        QVERIFY2(failed.error.startsWith(QStringLiteral("无法写入文件：文件夹不存在")), qPrintable(failed.error));
    }

    // A long export shows a progress dialog; its cancel stops the writing and leaves no file.
    void progressDialogCancels()
    {
        RecordingPrompter prompter;
        CancellingModel model;
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("长表.xlsx"));
        setSaveFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
        ExportSpec layout;
        layout.title = QStringLiteral("租借桶流水账");
        const ExportResult result = exportGrid(nullptr, &model, layout);
        QVERIFY(model.sawDialog);
        QCOMPARE(result.outcome, ExportOutcome::Cancelled);
        QVERIFY(prompter.messages().isEmpty());
        QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
