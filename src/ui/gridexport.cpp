/*
 * Exports a table model to an .xlsx or .csv file. exportGrid builds a suggested name in the last
 * used folder, gets a path from the installed SaveFileChooser or a save dialog, forces a known
 * suffix and calls exportModelTo. exportModelTo resolves the columns and opens a SheetWriter
 * chosen by suffix. It then feeds the writer row by row, fetching more rows from the model
 * whenever the loaded ones run out. A progress dialog can stop the writer, which turns the result
 * into Cancelled. Written and Failed results are reported through the Prompter, and Cancelled is
 * reported silently.
 */
#include "ui/gridexport.h"

#include "ui/prompter.h"
#include "sheets/sheets.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

// dialogChoice compares the selected filter against this exact text to learn the chosen type, so
// the filter list and this constant must stay identical.
const QString kXlsxFilter = u"Excel 工作簿 (*.xlsx)"_s;
const QString kCsvFilter = u"CSV 文件，逗号分隔 (*.csv)"_s;
// Models longer than this get a progress dialog.
constexpr int kProgressFrom = 2000;

SaveFileChooser& chooser()
{
    // An empty function, which is the state until setSaveFileChooser is called, means the real
    // save dialog is used.
    static SaveFileChooser c;
    return c;
}

QString& lastFolder()
{
    // This value is kept for the process only. It starts as the documents folder, and each path
    // chosen in exportGrid replaces it.
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString dialogChoice(QWidget* parent, const QString& caption, const QString& suggested)
{
    // getSaveFileName writes the filter the user selected back into this variable.
    QString filter = kXlsxFilter;
    QString path = QFileDialog::getSaveFileName(parent, caption, suggested, kXlsxFilter + u";;"_s + kCsvFilter,
                                                &filter);
    if (path.isEmpty())
        return path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A name typed without a known suffix gets the suffix of the selected filter. For example,
    // "report" with the CSV filter becomes "report.csv", and "a.txt" becomes "a.txt.xlsx".
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        path += filter == kCsvFilter ? u".csv"_s : u".xlsx"_s;
    return path;
}

// File names may not hold / or characters that other systems refuse.
QString safeFileName(QString name)
{
    for (QChar& ch : name) {
        // Each forbidden character or control character is replaced in place, so "A/B:1" becomes
        // "A_B_1".
        if (u"/\\:*?\"<>|"_s.contains(ch) || ch.unicode() < 0x20)
            ch = QLatin1Char('_');
    }
    name = name.trimmed();
    return name.isEmpty() ? u"导出"_s : name;
}

QVariant cellValue(const QAbstractItemModel* model, int row, int column)
{
    const QModelIndex index = model->index(row, column);
    // The edit role is preferred because it carries the raw value, so numbers reach the writer as
    // numbers. The display text is only a fallback.
    QVariant v = model->data(index, Qt::EditRole);
    if (!v.isValid())
        v = model->data(index, Qt::DisplayRole);
    return v;
}

}  // namespace

QList<ExportColumn> ExportOptions::resolve(const QAbstractItemModel* model) const
{
    QList<ExportColumn> out;
    if (!model)
        return out;
    if (columns.isEmpty()) {
        // With no explicit columns, all columns except the last dropLast ones are taken in model
        // order. For example, 5 columns with dropLast 2 gives columns 0 to 2, and a negative
        // dropLast counts as 0.
        const int count = qMax(0, model->columnCount() - qMax(0, dropLast));
        for (int c = 0; c < count; ++c)
            out << ExportColumn{c, {}, textColumns.contains(c)};
    } else {
        for (const ExportColumn& col : columns) {
            // Explicit columns keep their order and text flag. Any column outside the model's
            // current range is dropped without an error.
            if (col.column >= 0 && col.column < model->columnCount())
                out << col;
        }
    }
    for (ExportColumn& col : out) {
        if (col.title.isEmpty())
            col.title = model->headerData(col.column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return out;
}

void setSaveFileChooser(SaveFileChooser c) { chooser() = std::move(c); }

ExportResult exportModelTo(const QString& path, const QAbstractItemModel* model, const ExportOptions& layout,
                           const std::function<bool(qint64, qint64)>& progress)
{
    ExportResult result;
    result.path = path;
    auto fail = [&](const QString& error, bool cancelled) {
        result.outcome = cancelled ? ExportOutcome::Cancelled : ExportOutcome::Failed;
        result.error = error;
        return result;
    };
    if (!model)
        return fail(u"无法写入文件：没有可导出的数据"_s, false);

    // textPositions holds positions in the written row, not model column numbers, because the
    // writer only sees the resolved columns.
    const QList<ExportColumn> columns = layout.resolve(model);
    QStringList titles;
    QSet<int> textPositions;
    for (int i = 0; i < columns.size(); ++i) {
        titles << columns[i].title;
        if (columns[i].text)
            textPositions.insert(i);
    }

    // Fetching more rows does not change what the model shows, only how much of it is loaded.
    QPointer<QAbstractItemModel> live(const_cast<QAbstractItemModel*>(model));
    auto writer = SheetWriter::create(path);
    writer->setProgress(progress);
    // A model that can still fetch more does not know its length yet, so 0 is passed to mean
    // unknown.
    const qint64 expected = model->canFetchMore({}) ? 0 : model->rowCount();
    if (!writer->begin(layout.title, titles, textPositions, expected))
        return fail(writer->error(), false);

    QVariantList values;
    values.reserve(columns.size());
    int row = 0;
    for (;;) {
        if (!live) {
            writer->abort();
            return fail(u"无法写入文件：表格在导出时被关闭了"_s, false);
        }
        // At the end of the loaded rows, one fetchMore is tried. If it adds no rows the loop ends,
        // even if canFetchMore still returns true, so a model that never grows cannot loop
        // forever.
        if (row >= live->rowCount()) {
            if (!live->canFetchMore({}))
                break;
            live->fetchMore({});
            if (row >= live->rowCount())
                break;
            continue;
        }
        values.clear();
        for (const ExportColumn& col : columns)
            values << cellValue(live, row, col.column);
        if (!writer->addRow(values))
            return fail(writer->error(), writer->cancelled());
        ++row;
    }
    if (!writer->finish())
        return fail(writer->error(), writer->cancelled());
    result.outcome = ExportOutcome::Written;
    return result;
}

ExportResult exportGrid(QWidget* parent, const QAbstractItemModel* model, const ExportOptions& layout)
{
    const QString name = safeFileName(layout.fileName.isEmpty() ? layout.title : layout.fileName);
    const QString suggested = QDir(lastFolder()).filePath(name + u".xlsx"_s);
    const QString caption = u"导出到excel文件"_s;
    QString path = chooser() ? chooser()(parent, caption, suggested) : dialogChoice(parent, caption, suggested);
    if (path.isEmpty())
        return {};
    // The suffix is checked again because a custom chooser may return any path.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        path += u".xlsx"_s;
    // The folder is remembered even if the export then fails or is cancelled.
    lastFolder() = QFileInfo(path).absolutePath();

    std::unique_ptr<QProgressDialog> dialog;
    // Models that can still fetch rows get a dialog too, because their final length is unknown.
    if (model && (model->canFetchMore({}) || model->rowCount() > kProgressFrom)) {
        dialog = std::make_unique<QProgressDialog>(u"正在导出，请稍候……"_s, u"取消"_s, 0,
                                                   qMax(1, model->rowCount()), parent);
        dialog->setWindowTitle(caption);
        // Application-modal: nothing may close the grid while its rows are being written.
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(300);
        // Auto close and auto reset are off, so reaching a maximum that later grows does not hide
        // or reset the dialog partway through.
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
    }
    QPointer<QAbstractItemModel> live(const_cast<QAbstractItemModel*>(model));
    // The writer calls this on every 256th row. The maximum follows the live row count as fetching
    // loads more rows, and the value is clipped to it. Returning false stops the writer.
    auto progress = [&](qint64 done, qint64) {
        if (!dialog || !live)
            return true;
        const int total = live->rowCount();
        if (dialog->maximum() < total)
            dialog->setMaximum(total);
        dialog->setValue(int(qMin<qint64>(done, dialog->maximum())));
        return !dialog->wasCanceled();
    };

    ExportResult result = exportModelTo(path, model, layout, dialog ? std::function<bool(qint64, qint64)>(progress)
                                                                  : std::function<bool(qint64, qint64)>());
    // The dialog is closed before the result message is shown.
    dialog.reset();
    if (result.outcome == ExportOutcome::Written)
        Prompter::instance().inform(u"导出成功！！"_s);
    else if (result.outcome == ExportOutcome::Failed)
        Prompter::instance().warn(result.error);
    return result;
}

}  // namespace wd
