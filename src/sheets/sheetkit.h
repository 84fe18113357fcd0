#pragma once
// What the format files of the sheets library share: the limits of a sheet, a row's values as
// cells, and the checks and reasons of reading and writing. Only for the files of src/sheets.

#include "sheets/sheets.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <memory>

namespace wd::sheetkit {

extern const QString kReadFailed;   // "无法读取文件："
extern const QString kWriteFailed;  // "无法写入文件："
extern const QString kCorrupt;
extern const QString kDamaged;         // "文件已损坏或格式不对"
extern const QString kTooManyRows;     // says the limit
extern const QString kTooManyColumns;
extern const QString kCellTooLong;
extern const QString kTooManyCells;
extern const QString kTooMuchText;
extern const QString kCancelled;

constexpr qint64 kProgressEvery = 256;
constexpr int kMaxRows = 1048576;          // rows of one .xlsx sheet
constexpr int kMaxColumns = 16384;         // columns of one .xlsx sheet
constexpr int kMaxCellChars = 32767;       // characters of one .xlsx cell
// What the desk keeps of one sheet: cell places (empty ones inside a row count, as they take
// room too) and characters in all. A station's 100,000 customers in 13 columns fit.
constexpr qint64 kMaxCells = 2000000;
constexpr qint64 kMaxTextChars = 16000000;
constexpr qint64 kMaxEntryBytes = 100 * 1000 * 1000;  // one unpacked part of an .xlsx
constexpr qint64 kMaxCsvBytes = 32 * 1024 * 1024;     // a .csv is held whole while it is read
// Integers of more digits than a spreadsheet keeps exactly are written as text.
constexpr double kExactLimit = 1e15;

struct Cell {
    enum Kind { Empty, Number, Text } kind = Empty;
    double number = 0;
    QString text;
};

// A value as the cell it is written to; the values of a text column are always text.
Cell cellOf(const QVariant& v, bool textColumn);
Cell textCell(QString s);
// Width of a text in spreadsheet character units: East Asian characters take two.
int displayWidth(const QString& s);
// Whether a file can be written at path; the reason otherwise.
bool writableFolder(const QString& path, QString* reason);
// Whether s holds an escape "_xHHHH_" at i.
bool xlsxEscapeAt(QStringView s, qsizetype i);

std::unique_ptr<SheetWriter> makeXlsxWriter(const QString& path);
std::unique_ptr<SheetWriter> makeCsvWriter(const QString& path);
// Writes a whole table through w; the error text is set when it returns false.
bool writeTable(SheetWriter& w, const SheetTable& table, QString* error, SheetProgress progress);

SheetData readFailure(const QString& reason);
SheetData readCancelled();
// A row ends at its last non-empty cell; the sheet at its last non-empty row.
void tidy(QList<QStringList>& rows);

// Gathers the cells of a sheet within the limits above; put() and count() return false, with
// error set to the limit passed, instead of growing further.
class SheetCells {
public:
    bool put(int row, int column, const QString& text);
    // Characters kept elsewhere for the sheet (its shared strings) count against the limit too.
    bool count(qsizetype chars);
    QList<QStringList> take();
    QString error;

private:
    bool fail(const QString& why);
    QList<QStringList> rows_;
    qint64 places_ = 0;
    qint64 chars_ = 0;
};
// Checks that path is a readable file; the reason otherwise.
bool readableFile(const QString& path, QString* reason);

}  // namespace wd::sheetkit
