#pragma once
// Spreadsheet files without widgets: every grid export writes through SheetWriter (.xlsx or .csv),
// and every import reads rows of plain strings with readSheet (.xlsx, .xls or .csv).

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace wd {

// A whole table in memory, for small exports (templates, short lists).
struct SheetTable {
    QString title;              // sheet name and document title
    QStringList columns;        // column titles, written as the bold first row
    QSet<int> textColumns;      // 0-based columns whose values are always written as text
    QList<QVariantList> rows;
};

// Called every few hundred rows with the rows written so far and the expected total (0 when
// unknown). Returning false cancels the writing.
using SheetProgress = std::function<bool(qint64 done, qint64 total)>;

enum class SheetFormat { Xlsx, Csv };

// Writes one sheet row by row, so a long grid never has to be copied into memory:
//   auto w = SheetWriter::create(path); w->begin(...); for (...) w->addRow(row); w->finish();
// The file appears under its name only when finish() succeeds; on failure or cancel the partial
// file is removed and an existing file of that name is left as it was.
// Values: numbers (int, double, bool) become number cells unless their column is a text column;
// everything else is written as text (dates as yyyy-MM-dd / yyyy-MM-dd hh:mm:ss); null is empty.
class SheetWriter {
public:
    virtual ~SheetWriter() = default;

    // The format follows the file's extension: .csv writes CSV, anything else .xlsx.
    static SheetFormat formatFor(const QString& path);
    static std::unique_ptr<SheetWriter> create(const QString& path);
    static std::unique_ptr<SheetWriter> create(const QString& path, SheetFormat format);

    // expectedRows is a hint for progress (and lets .xlsx keep small sheets compact); 0 if unknown.
    virtual bool begin(const QString& title, const QStringList& columns, const QSet<int>& textColumns,
                       qint64 expectedRows = 0) = 0;
    virtual bool addRow(const QVariantList& row) = 0;
    virtual bool finish() = 0;
    // Stops writing and removes the partial file (also done by the destructor when not finished).
    virtual void abort() = 0;

    void setProgress(SheetProgress progress) { progress_ = std::move(progress); }
    qint64 rowsWritten() const { return rows_; }
    bool cancelled() const { return cancelled_; }
    // The reason of the last failure, ready to show ("无法写入文件：…"); "" after success.
    QString error() const { return error_; }

protected:
    bool fail(const QString& reason);
    // Counts a row and reports progress; false when the callback cancelled.
    bool countRow();

    QString error_;
    qint64 rows_ = 0;
    qint64 expected_ = 0;
    bool cancelled_ = false;
    SheetProgress progress_;
};

// Whole-table writers; the error text is set when they return false.
bool writeXlsx(const QString& path, const SheetTable& table, QString* error = nullptr,
               SheetProgress progress = {});
// UTF-8 with BOM, CRLF rows, RFC 4180 quoting (also of fields holding a tab). A text value starting with = + - @ (or a tab or
// carriage return, also after leading ') gets a leading ' so spreadsheet programs do not run it as
// a formula; readCsv takes exactly that ' off, so every text reads back as written.
bool writeCsv(const QString& path, const SheetTable& table, QString* error = nullptr,
              SheetProgress progress = {});
// By extension, as SheetWriter::create.
bool writeSheet(const QString& path, const SheetTable& table, QString* error = nullptr,
                SheetProgress progress = {});

// What a reader gives back: the rows of the first sheet, first row first, each cell as its text.
// Empty cells keep their places; a row ends at its last non-empty cell, so rows may differ in
// length, and trailing empty rows are dropped. On failure rows is empty and error holds
// "无法读取文件：" and the reason.
struct SheetData {
    QList<QStringList> rows;
    QString error;
    bool cancelled = false;  // the progress callback stopped the reading
    bool ok() const { return error.isEmpty(); }
    // The cell at 0-based (row, column), "" where the row is shorter.
    QString cell(int row, int column) const;
};

// Readers call progress now and then with the work done and the total (0 when they cannot tell);
// when it returns false the reading stops and fails with cancelled set.
// Every reader refuses, with a message that says which limit, a file beyond what a sheet holds
// (1,048,576 rows, 16,384 columns, 32,767 characters in a cell) or beyond what the desk keeps in
// memory (cells and characters in all), so that no file can exhaust the desk.
// .xlsx: shared and inline strings, numbers (whole numbers without ".0", others as the
// spreadsheet shows them to 15 digits), booleans as TRUE/FALSE. Dates are stored as day numbers in
// .xlsx and come back as that number's text: the caller decides which columns are dates.
SheetData readXlsx(const QString& path, const SheetProgress& progress = {});
// .xls (BIFF): numbers as above; cells formatted as dates come back as "yyyy-MM-dd" text
// (with " hh:mm:ss" when they hold a time). Read by the separate program xlsread under memory and
// time limits: its crash, a timeout or output that makes no sense fails the whole file.
SheetData readXls(const QString& path, const SheetProgress& progress = {});
// The xlsread program to run; tests point it elsewhere. Empty restores the search beside the
// running program and in the build folder.
void setXlsReaderProgram(const QString& program, int timeoutMs = 0);
// .csv: UTF-8 with or without BOM (also UTF-16 with BOM), otherwise GB18030 (which covers GBK);
// comma separated (tab when the first record has tabs and no commas outside quotes); quoted
// fields may hold commas, tabs, quotes and line breaks. The ' that writeCsv puts before = + - @
// is taken off again.
SheetData readCsv(const QString& path, const SheetProgress& progress = {});
// Picks the reader by the file's content (zip, BIFF) and else by its extension.
SheetData readSheet(const QString& path, const SheetProgress& progress = {});

// Spreadsheet helper: the 0-based column of a cell reference such as "B7" or "AA12", -1 if bad.
int sheetColumnOf(QStringView cellRef);
// Number text as a spreadsheet shows it: 13800001111 not 1.38e+10, 12 not 12.0, 0.3 not 0.30000000000000004.
QString sheetNumberText(double value);

}  // namespace wd
