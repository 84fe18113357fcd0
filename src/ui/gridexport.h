#pragma once
// The export every grid with an export button uses: the clerk picks a file (.xlsx or .csv), the
// model's rows are streamed into it, and the result is told through the Prompter.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QWidget;

namespace wd {

struct ExportColumn {
    int column = 0;    // model column (0-based)
    QString title;     // column title in the file; the model's header title when empty
    bool text = false; // written as text, so "0012" and phone numbers keep every digit
};

struct ExportOptions {
    QString title;  // sheet name and document title, e.g. "客户资料"
    // The columns to write, in this order. When empty: every model column except the last
    // `dropLast`, titled as the model's header, with `textColumns` (model columns, 0-based:
    // the second column is 1) written as text.
    QList<ExportColumn> columns;
    int dropLast = 0;
    QSet<int> textColumns;
    QString fileName;  // suggested file name (without folder); the title when empty

    // The columns that will be written for this model.
    QList<ExportColumn> resolve(const QAbstractItemModel* model) const;
};

enum class ExportOutcome { Written, Cancelled, Failed };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Cancelled;
    QString path;   // the file written
    QString error;  // the text shown on failure
    bool written() const { return outcome == ExportOutcome::Written; }
};

// Asks where to save: gets the suggested path (folder, name and ".xlsx") and returns the chosen
// path, "" when the clerk cancelled. A path without .xlsx or .csv gets .xlsx.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& suggestedPath)>;
// Replaces the file dialog (tests give a fixed path); an empty function restores the dialog.
void setSaveFileChooser(SaveFileChooser chooser);

// Success shows "导出成功！！"; failure shows the error text. Rows still to be fetched are fetched
// as the writing reaches them; a long export shows a progress dialog that can cancel it.
ExportResult exportGrid(QWidget* parent, const QAbstractItemModel* model, const ExportOptions& layout);

// Streams the model into path without asking or telling anything (for callers with a path of
// their own, such as a template file). progress may be empty.
ExportResult exportModelTo(const QString& path, const QAbstractItemModel* model, const ExportOptions& layout,
                           const std::function<bool(qint64 done, qint64 total)>& progress = {});

}  // namespace wd
