// The part of the sheets library every format shares: cell values, the checks of reading and
// writing, and the public functions that choose a format.

#include "sheets/sheetkit.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTime>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace wd {

using namespace Qt::StringLiterals;

namespace sheetkit {

const QString kReadFailed = u"无法读取文件："_s;
const QString kWriteFailed = u"无法写入文件："_s;
const QString kCorrupt = u"文件已损坏或不是有效的电子表格文件"_s;
const QString kDamaged = u"文件已损坏或格式不对"_s;
// The limits are built into the messages once, when the program starts. kTooManyCells and
// kTooMuchText state their limits in units of 万 (10,000), here 200 and 1600.
const QString kTooManyRows = u"行数太多（超过%1行）"_s.arg(kMaxRows);
const QString kTooManyColumns = u"列数太多（超过%1列）"_s.arg(kMaxColumns);
const QString kCellTooLong = u"单元格文字太长（超过%1个字符）"_s.arg(kMaxCellChars);
const QString kTooManyCells = u"单元格太多（超过%1万个），请分成几个文件导入"_s.arg(kMaxCells / 10000);
const QString kTooMuchText = u"文件中的文字太多（超过%1万个字符），请分成几个文件导入"_s.arg(kMaxTextChars / 10000);
const QString kCancelled = u"读取已取消"_s;

namespace {

// Returns empty for any other type; cellOf only calls it for the three date and time types.
QString dateText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    case QMetaType::QTime:
        return v.toTime().toString(u"hh:mm:ss"_s);
    default:
        return {};
    }
}

bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int type) { return type == QMetaType::Double || type == QMetaType::Float; }

bool isHex(QChar ch)
{
    const ushort u = ch.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

}  // namespace

Cell textCell(QString s)
{
    Cell c;
    if (!s.isEmpty()) {
        c.kind = Cell::Text;
        c.text = std::move(s);
    }
    return c;
}

Cell cellOf(const QVariant& v, bool textColumn)
{
    // Invalid and null values become empty cells, and so write nothing.
    if (!v.isValid() || v.isNull())
        return {};
    const int type = v.typeId();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime)
        return textCell(dateText(v));
    if (isIntegerType(type)) {
        // Unsigned 64-bit values are read with toULongLong, because values above the signed range
        // would wrap with toLongLong.
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            const qulonglong u = v.toULongLong();
            if (textColumn || double(u) >= kExactLimit)
                return textCell(QString::number(u));
            return Cell{Cell::Number, double(u), {}};
        }
        const qlonglong n = v.toLongLong();
        // Integers of 1e15 or more are written as text so that no digit is lost, for example
        // 1234567890123456 stays exact.
        if (textColumn || std::fabs(double(n)) >= kExactLimit)
            return textCell(QString::number(n));
        return Cell{Cell::Number, double(n), {}};
    }
    if (isFloatType(type)) {
        const double d = v.toDouble();
        // Infinities, NaN and whole numbers of 1e15 or more become text. A fractional value is
        // always a number cell unless its column is a text column.
        if (textColumn || !std::isfinite(d) || (d == std::floor(d) && std::fabs(d) >= kExactLimit))
            return textCell(sheetNumberText(d));
        return Cell{Cell::Number, d, {}};
    }
    if (type == QMetaType::Bool) {
        // In a text column a boolean becomes "1" or "0"; elsewhere it becomes the number 1 or 0.
        if (textColumn)
            return textCell(v.toBool() ? u"1"_s : u"0"_s);
        return Cell{Cell::Number, v.toBool() ? 1.0 : 0.0, {}};
    }
    // Byte arrays are taken as UTF-8 text.
    if (type == QMetaType::QByteArray)
        return textCell(QString::fromUtf8(v.toByteArray()));
    return textCell(v.toString());
}

// Width of a text in spreadsheet character units: East Asian characters take two.
int displayWidth(const QString& s)
{
    int best = 0;
    int cur = 0;
    for (const QChar ch : s) {
        // The result is the widest line. For "ab\n中文" the lines measure 2 and 4, so the width is
        // 4.
        if (ch == QLatin1Char('\n')) {
            best = qMax(best, cur);
            cur = 0;
            continue;
        }
        // A surrogate pair counts once: the high half is at least 0x1100 and takes two, and the
        // low half is skipped.
        if (ch.isLowSurrogate())
            continue;
        cur += (ch.unicode() >= 0x1100 && !ch.isSpace()) ? 2 : 1;
    }
    return qMax(best, cur);
}

bool writableFolder(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    const QFileInfo dir(info.absolutePath());
    if (path.isEmpty()) {
        *reason = u"没有给出文件名"_s;
        return false;
    }
    if (!dir.isDir()) {
        *reason = u"文件夹不存在（%1）"_s.arg(QDir::toNativeSeparators(dir.absoluteFilePath()));
        return false;
    }
    if (!dir.isWritable()) {
        *reason = u"没有写入该文件夹的权限（%1）"_s.arg(QDir::toNativeSeparators(dir.absoluteFilePath()));
        return false;
    }
    // Checked after the folder, so a path naming an existing folder gets its own reason.
    if (info.isDir()) {
        *reason = u"该名称是一个文件夹"_s;
        return false;
    }
    if (info.exists() && !info.isWritable()) {
        *reason = u"文件是只读的，或正被其他程序使用"_s;
        return false;
    }
    return true;
}

// Whether s holds an escape "_xHHHH_" at i.
bool xlsxEscapeAt(QStringView s, qsizetype i)
{
    // Needs seven characters from i, underscore, x, four hex digits and an underscore, as in
    // "_x000D_". Any shorter tail returns false.
    if (i + 6 >= s.size() || s[i] != QLatin1Char('_') || s[i + 1] != QLatin1Char('x') || s[i + 6] != QLatin1Char('_'))
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHex(s[k]))
            return false;
    return true;
}

bool writeTable(SheetWriter& w, const SheetTable& table, QString* error, SheetProgress progress)
{
    w.setProgress(std::move(progress));
    // Each step runs only while the one before succeeded. A failed begin or row aborts the writer
    // instead of finishing it.
    bool ok = w.begin(table.title, table.columns, table.textColumns, table.rows.size());
    for (int r = 0; ok && r < table.rows.size(); ++r)
        ok = w.addRow(table.rows[r]);
    if (ok)
        ok = w.finish();
    else
        w.abort();
    // The error is copied either way, so a success normally leaves error empty.
    if (error)
        *error = w.error();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Reading helpers

SheetData readFailure(const QString& reason)
{
    SheetData d;
    // Every read error begins with kReadFailed; readCancelled builds on this and adds the
    // cancelled flag.
    d.error = kReadFailed + reason;
    return d;
}

// A row ends at its last non-empty cell; the sheet at its last non-empty row.
void tidy(QList<QStringList>& rows)
{
    // Trailing empty cells go first, so rows that were only empty cells become empty and are then
    // dropped from the end of the sheet.
    for (QStringList& row : rows)
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
}

SheetData readCancelled()
{
    SheetData d = readFailure(kCancelled);
    d.cancelled = true;
    return d;
}

bool SheetCells::fail(const QString& why)
{
    error = why;
    // Any limit drops all rows gathered so far, so a failed read never hands over a partial sheet.
    rows_.clear();
    return false;
}

bool SheetCells::put(int row, int column, const QString& text)
{
    // The limits are checked before anything changes, so a refused cell leaves the counters as
    // they were.
    if (row < 0 || row >= kMaxRows)
        return fail(kTooManyRows);
    if (column < 0 || column >= kMaxColumns)
        return fail(kTooManyColumns);
    if (text.size() > kMaxCellChars)
        return fail(kCellTooLong);
    // An empty text is accepted but stored nowhere, so it neither widens a row nor counts as a
    // place.
    if (text.isEmpty())
        return true;
    // Rows are only as wide as their last cell, and every place counts: a cell far to the right
    // must not widen thousands of rows unnoticed.
    qint64 grow = row >= rows_.size() ? row + 1 - rows_.size() : 0;
    const qsizetype width = row < rows_.size() ? rows_[row].size() : 0;
    if (column >= width)
        grow += column + 1 - width;
    // Example: with two rows held, a put at row 4, column 3 grows by 3 rows plus 4 places, 7 in
    // all. Each new row, even an empty one, counts as one place.
    if (places_ + grow > kMaxCells)
        return fail(kTooManyCells);
    // Replacing a cell counts only the difference in length, which may be negative.
    const qsizetype before = column < width ? rows_[row][column].size() : 0;
    if (!count(text.size() - before))
        return false;
    places_ += grow;
    if (rows_.size() <= row)
        rows_.resize(row + 1);
    QStringList& r = rows_[row];
    if (r.size() <= column)
        r.resize(column + 1);
    r[column] = text;
    return true;
}

bool SheetCells::count(qsizetype chars)
{
    // Also called directly for characters kept outside the cells. The total is cumulative and is
    // only reset by take().
    chars_ += chars;
    if (chars_ > kMaxTextChars)
        return fail(kTooMuchText);
    return true;
}

QList<QStringList> SheetCells::take()
{
    // The counters are reset and the rows moved out, so the object can gather a new sheet. The
    // error is kept as it is.
    tidy(rows_);
    places_ = chars_ = 0;
    return std::exchange(rows_, {});
}

// Checks that path is a readable file; the reason otherwise.
bool readableFile(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        *reason = u"文件不存在"_s;
        return false;
    }
    if (info.isDir()) {
        *reason = u"这是一个文件夹，不是文件"_s;
        return false;
    }
    if (!info.isReadable()) {
        *reason = u"没有读取该文件的权限"_s;
        return false;
    }
    return true;
}

}  // namespace sheetkit

using namespace sheetkit;

// ---------------------------------------------------------------------------------------------
// Public functions

bool SheetWriter::fail(const QString& reason)
{
    // Once the export is cancelled, later failures keep the cancel message instead of replacing
    // it.
    if (cancelled_)
        return false;
    // The prefix is added only once, even when a reason is passed through fail twice.
    error_ = reason.startsWith(kWriteFailed) ? reason : kWriteFailed + reason;
    return false;
}

bool SheetWriter::countRow()
{
    ++rows_;
    // The callback is asked every 256 rows. Returning false cancels the export, and abort leaves
    // the target file untouched.
    if (progress_ && rows_ % kProgressEvery == 0 && !progress_(rows_, expected_)) {
        cancelled_ = true;
        error_ = u"导出已取消"_s;
        abort();
        return false;
    }
    return true;
}

SheetFormat SheetWriter::formatFor(const QString& path)
{
    // Only a .csv suffix, in any case, picks CSV. Every other name, including no suffix, is
    // written as .xlsx.
    return QFileInfo(path).suffix().compare(u"csv"_s, Qt::CaseInsensitive) == 0 ? SheetFormat::Csv
                                                                                             : SheetFormat::Xlsx;
}

std::unique_ptr<SheetWriter> SheetWriter::create(const QString& path) { return create(path, formatFor(path)); }

std::unique_ptr<SheetWriter> SheetWriter::create(const QString& path, SheetFormat format)
{
    if (format == SheetFormat::Csv)
        return makeCsvWriter(path);
    return makeXlsxWriter(path);
}

bool writeSheet(const QString& path, const SheetTable& table, QString* error, SheetProgress progress)
{
    auto w = SheetWriter::create(path);
    return writeTable(*w, table, error, std::move(progress));
}

QString SheetData::cell(int row, int column) const
{
    // A column past the end of the row gives an empty string through value(), as do a negative
    // column and a row outside the sheet.
    if (row < 0 || row >= rows.size() || column < 0)
        return {};
    return rows[row].value(column);
}

// Reads the leading letters of a cell reference as a zero-based column. "A1" gives 0, "Z" gives 25
// and "AB12" gives 1×26+2−1 = 27.
int sheetColumnOf(QStringView ref)
{
    int column = 0;
    int letters = 0;
    for (const QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        // Letters count from 1 (A=1 … Z=26) in base 26, which is why the result is lowered by one
        // at the end.
        column = column * 26 + (u - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    // A reference with no leading letter, or with more than three letters, gives −1.
    return letters ? column - 1 : -1;
}

QString sheetNumberText(double value)
{
    // NaN and infinities keep the text of QString::number.
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers below 1e15 print as integers without decimals, and −0.0 prints as "0" here.
    if (value == std::floor(value) && std::fabs(value) < kExactLimit)
        return QString::number(qint64(value));
    const double magnitude = std::fabs(value);
    // Very large and very small magnitudes use 15 significant digits in 'g' form.
    if (magnitude >= kExactLimit || magnitude < 1e-9)
        return QString::number(value, 'g', 15);
    // Keeps 15 significant digits in fixed form. For 3.25, floor(log10) is 0, so 14 decimals are
    // printed and the trailing zeros are cut, giving "3.25".
    const int decimals = qBound(0, 15 - int(std::floor(std::log10(magnitude))) - 1, 30);
    QString s = QString::number(value, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A value that rounds to "-0" is shown as "0".
    if (s == u"-0"_s)
        s = u"0"_s;
    return s;
}

SheetData readSheet(const QString& path, const SheetProgress& progress)
{
    QString reason;
    if (!readableFile(path, &reason))
        return readFailure(reason);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return readFailure(u"文件无法打开（%1）"_s.arg(file.errorString()));
    // Only the first eight bytes are read: enough for either signature below, and the file is
    // closed before the reader for the format opens it again.
    const QByteArray head = file.read(8);
    file.close();
    // The content decides: files are often renamed between .xls and .xlsx.
    if (head.startsWith("PK\x03\x04"))
        return readXlsx(path, progress);
    // This eight-byte header sends the file to readXls, whatever its suffix.
    if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return readXls(path, progress);
    // Only a file with neither signature falls back to its suffix, so a .csv or .txt is read as
    // text.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv"_s || suffix == u"txt"_s)
        return readCsv(path, progress);
    // A spreadsheet suffix without a matching signature is reported as a damaged file rather than
    // an unsupported type.
    if (suffix == u"xlsx"_s || suffix == u"xlsm"_s || suffix == u"xls"_s)
        return readFailure(kCorrupt);
    return readFailure(u"不支持的文件类型（请用 .xlsx、.xls 或 .csv 文件）"_s);
}

}  // namespace wd
