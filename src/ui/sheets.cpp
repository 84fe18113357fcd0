/*
 * Writes and reads simple one-sheet spreadsheets. SheetWriter::create picks an xlsx or csv writer
 * by suffix. Callers call begin once, addRow for each row, then finish or abort. cellOf decides
 * whether each value becomes a number, text or an empty cell. Both writers build into a temporary
 * file and replace the target only when finishing. readSheet chooses a reader by the file's first
 * bytes before its suffix. Every reader returns rows of display text with trailing empty cells and
 * rows removed. Failures come back as error texts, not exceptions.
 */
#include "ui/sheets.h"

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

#include <freexl.h>
#include <iconv.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wd {

namespace {

const QString kReadFailed = QStringLiteral("无法读取文件：");
const QString kWriteFailed = QStringLiteral("无法写入文件：");

// The progress callback runs on every 256th counted row, not on each row.
constexpr qint64 kProgressEvery = 256;
constexpr int kMaxRows = 1048576;          // rows of one .xlsx sheet
constexpr int kMaxColumns = 16384;         // columns of one .xlsx sheet
constexpr int kMaxCellChars = 32767;       // characters of one .xlsx cell
constexpr qint64 kMaxEntryBytes = qint64(1) << 30;  // one unpacked part of an .xlsx
// A larger CSV file is refused before it is read into memory.
constexpr qint64 kMaxCsvBytes = qint64(1) << 30;
// Integers of more digits than a spreadsheet keeps exactly are written as text.
constexpr double kExactLimit = 1e15;

// ---------------------------------------------------------------------------------------------
// Cell values

struct Cell {
    // An Empty cell is written as nothing in both formats.
    enum Kind { Empty, Number, Text } kind = Empty;
    double number = 0;
    QString text;
};

// Dates and times become fixed text rather than spreadsheet date numbers. For example, a QDate
// gives yyyy-MM-dd text.
QString dateText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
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

Cell textCell(QString s)
{
    Cell c;
    // An empty string becomes an Empty cell, so empty text and NULL are written the same way.
    if (!s.isEmpty()) {
        c.kind = Cell::Text;
        c.text = std::move(s);
    }
    return c;
}

Cell cellOf(const QVariant& v, bool textColumn)
{
    if (!v.isValid() || v.isNull())
        return {};
    const int type = v.typeId();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime)
        return textCell(dateText(v));
    if (isIntegerType(type)) {
        // Unsigned 64-bit values are read as unsigned, so values above the signed range do not
        // turn negative.
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            const qulonglong u = v.toULongLong();
            if (textColumn || double(u) >= kExactLimit)
                return textCell(QString::number(u));
            return Cell{Cell::Number, double(u), {}};
        }
        const qlonglong n = v.toLongLong();
        // In a text column, integers are always written as digits in text, so 12 becomes "12". In
        // other columns they become text only at a magnitude of 1e15 or more.
        if (textColumn || std::fabs(double(n)) >= kExactLimit)
            return textCell(QString::number(n));
        return Cell{Cell::Number, double(n), {}};
    }
    if (isFloatType(type)) {
        const double d = v.toDouble();
        // Infinity, NaN and whole doubles of 1e15 or more become text. All other doubles stay
        // numbers.
        if (textColumn || !std::isfinite(d) || (d == std::floor(d) && std::fabs(d) >= kExactLimit))
            return textCell(sheetNumberText(d));
        return Cell{Cell::Number, d, {}};
    }
    if (type == QMetaType::Bool) {
        if (textColumn)
            return textCell(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        return Cell{Cell::Number, v.toBool() ? 1.0 : 0.0, {}};
    }
    // Byte arrays are read as UTF-8 text.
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
        if (ch == QLatin1Char('\n')) {
            best = qMax(best, cur);
            cur = 0;
            continue;
        }
        if (ch.isLowSurrogate())
            continue;
        cur += (ch.unicode() >= 0x1100 && !ch.isSpace()) ? 2 : 1;
    }
    return qMax(best, cur);
}

// Checks run in this order, and the first failing check sets reason. reason must not be null.
bool writableFolder(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    const QFileInfo dir(info.absolutePath());
    if (path.isEmpty()) {
        *reason = QStringLiteral("没有给出文件名");
        return false;
    }
    if (!dir.isDir()) {
        *reason = QStringLiteral("文件夹不存在（%1）").arg(QDir::toNativeSeparators(dir.absoluteFilePath()));
        return false;
    }
    if (!dir.isWritable()) {
        *reason = QStringLiteral("没有写入该文件夹的权限（%1）").arg(QDir::toNativeSeparators(dir.absoluteFilePath()));
        return false;
    }
    if (info.isDir()) {
        *reason = QStringLiteral("该名称是一个文件夹");
        return false;
    }
    if (info.exists() && !info.isWritable()) {
        *reason = QStringLiteral("文件是只读的，或正被其他程序使用");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// .xlsx writer

QString lxwReason(lxw_error err)
{
    switch (err) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("文件无法创建，请检查文件夹是否存在、是否有写入权限，或文件是否正被其他程序打开");
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("无法创建临时文件");
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("内存不足");
    default:
        return QStringLiteral("写入出错（%1）").arg(QString::fromUtf8(lxw_strerror(err)));
    }
}

// Sheet names: at most 31 characters, none of []:*?/\ and no apostrophe at either end.
QString sheetName(const QString& title)
{
    QString name;
    for (const QChar ch : title) {
        if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 0x20)
            name += QLatin1Char('_');
        else
            name += ch;
    }
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    if (name.size() > 31)
        name.truncate(name.at(30).isHighSurrogate() ? 30 : 31);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Sheet1");
    return name;
}

bool isHex(QChar ch)
{
    const ushort u = ch.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Whether s holds an escape "_xHHHH_" at i.
bool xlsxEscapeAt(QStringView s, qsizetype i)
{
    // An escape needs all seven characters inside s, so a shorter tail is never treated as one.
    if (i + 6 >= s.size() || s[i] != QLatin1Char('_') || s[i + 1] != QLatin1Char('x') || s[i + 6] != QLatin1Char('_'))
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHex(s[k]))
            return false;
    return true;
}

// Text as the sheet's XML carries it: characters XML cannot hold (control characters, a carriage
// return, which XML would read back as a line feed) become "_xHHHH_", and a "_" that would be read as
// the start of such an escape becomes "_x005F_", so every text reads back as it was written. A cell
// holds at most 32767 characters.
QByteArray xlsxText(QString s)
{
    if (s.size() > kMaxCellChars)
        s.truncate(s.at(kMaxCellChars - 1).isHighSurrogate() ? kMaxCellChars - 1 : kMaxCellChars);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const ushort u = s[i].unicode();
        // For example, a carriage return (0x0D) becomes "_x000D_". Tab and line feed pass through
        // unchanged.
        if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF)
            out += QStringLiteral("_x") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                   QLatin1Char('_');
        else if (xlsxEscapeAt(s, i))
            out += QStringLiteral("_x005F_");
        else
            out += s[i];
    }
    return out.toUtf8();
}

// Keeps one workbook and worksheet open between begin and finish. Every error after the workbook
// exists goes through failClose, which frees the workbook and deletes the temporary file. row_ is
// the next sheet row and counts the title row. rows_ in the base class counts data rows only.
class XlsxWriter final : public SheetWriter {
public:
    explicit XlsxWriter(QString path) : path_(std::move(path)) {}
    // Destroying a writer that was not finished discards its work. After a successful finish there
    // is nothing left to free.
    ~XlsxWriter() override { abort(); }

    bool begin(const QString& title, const QStringList& columns, const QSet<int>& textColumns,
               qint64 expectedRows) override
    {
        QString reason;
        // The folder is checked before anything is created, so the error names the folder problem.
        if (!writableFolder(path_, &reason))
            return fail(reason);
        expected_ = expectedRows;
        textColumns_ = textColumns;
        // The workbook is built under a hidden name beside the target and renamed at the end.
        const QFileInfo target(path_);
        // New random names are drawn until one does not exist yet next to the target.
        do {
            tmpPath_ = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                       QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        } while (QFileInfo::exists(tmpPath_));

        // options.tmpdir points into this member, so it must live as long as the workbook.
        tmpDir_ = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options{};
        // Small sheets use shared strings (smaller files); long ones are streamed row by row.
        options.constant_memory = (expectedRows == 0 || expectedRows > 2000) ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = tmpDir_.data();
        workbook_ = workbook_new_opt(QFile::encodeName(tmpPath_).constData(), &options);
        if (!workbook_)
            return fail(lxwReason(LXW_ERROR_MEMORY_MALLOC_FAILED));

        titleUtf8_ = title.toUtf8();
        lxw_doc_properties props{};
        // props.title points into titleUtf8_, which is why that array is a member.
        props.title = titleUtf8_.data();
        workbook_set_properties(workbook_, &props);

        sheet_ = workbook_add_worksheet(workbook_, sheetName(title).toUtf8().constData());
        if (!sheet_)
            sheet_ = workbook_add_worksheet(workbook_, nullptr);
        if (!sheet_)
            return failClose(lxwReason(LXW_ERROR_CREATING_TMPFILE));
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
        text_ = workbook_add_format(workbook_);
        // "@" is the text number format. It keeps cells in text columns as text when they are
        // edited later.
        format_set_num_format(text_, "@");
        // Cells holding line breaks wrap, so every line shows and the row grows to fit.
        wrap_ = workbook_add_format(workbook_);
        format_set_text_wrap(wrap_);
        textWrap_ = workbook_add_format(workbook_);
        format_set_num_format(textWrap_, "@");
        format_set_text_wrap(textWrap_);

        // Freezes the title row so it stays visible while scrolling.
        worksheet_freeze_panes(sheet_, 1, 0);
        // Columns beyond the sheet limit are dropped without an error, both here and in addRow.
        for (int c = 0; c < columns.size() && c < kMaxColumns; ++c) {
            const lxw_error err = worksheet_write_string(sheet_, 0, lxw_col_t(c), xlsxText(columns[c]).constData(), bold_);
            if (err != LXW_NO_ERROR)
                return failClose(lxwReason(err));
            noteWidth(c, displayWidth(columns[c]));
        }
        // Data rows start under the title row.
        row_ = 1;
        return true;
    }

    bool addRow(const QVariantList& row) override
    {
        if (!sheet_)
            return fail(QStringLiteral("文件没有打开"));
        // row_ includes the title row, so a sheet holds at most 1048575 data rows.
        if (row_ >= kMaxRows)
            return failClose(QStringLiteral("行数超过电子表格的上限（%1行）").arg(kMaxRows));
        // Spreadsheet programs do not always grow a row for wrapped lines when they open a file.
        int lines = 1;
        for (const QVariant& v : row) {
            if (v.typeId() == QMetaType::QString)
                lines = qMax(lines, int(v.toString().count(QLatin1Char('\n'))) + 1);
        }
        if (lines > 1)
            worksheet_set_row(sheet_, row_, qMin(15.0 * lines, 409.0), nullptr);
        for (int c = 0; c < row.size() && c < kMaxColumns; ++c) {
            const bool asText = textColumns_.contains(c);
            const Cell cell = cellOf(row[c], asText);
            lxw_error err = LXW_NO_ERROR;
            if (cell.kind == Cell::Number) {
                err = worksheet_write_number(sheet_, row_, lxw_col_t(c), cell.number, nullptr);
                // A number's width is measured from the text the CSV writer would produce for it.
                noteWidth(c, sheetNumberText(cell.number).size());
            } else if (cell.kind == Cell::Text) {
                const bool multiline = cell.text.contains(QLatin1Char('\n'));
                // Cells in text columns get the text format, and cells with line breaks also get
                // wrapping.
                lxw_format* format = asText ? (multiline ? textWrap_ : text_) : (multiline ? wrap_ : nullptr);
                err = worksheet_write_string(sheet_, row_, lxw_col_t(c), xlsxText(cell.text).constData(), format);
                noteWidth(c, displayWidth(cell.text));
            }
            if (err != LXW_NO_ERROR)
                return failClose(lxwReason(err));
        }
        ++row_;
        // countRow may cancel the export, in which case this returns false.
        return countRow();
    }

    bool finish() override
    {
        if (!workbook_)
            return fail(error_.isEmpty() ? QStringLiteral("文件没有打开") : error_);
        for (int c = 0; c < widths_.size(); ++c) {
            // The width is the widest cell plus 2, held between 8 and 60. A widest cell of 10
            // gives 12, and one of 100 gives 60.
            const double width = qBound(8, widths_[c] + 2, 60);
            worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), width, textColumns_.contains(c) ? text_ : nullptr);
        }
        // Text columns that never had a cell written still get the text format, at the default
        // width.
        for (int c : textColumns_)
            if (c >= widths_.size() && c < kMaxColumns)
                worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), LXW_DEF_COL_WIDTH, text_);
        const lxw_error err = workbook_close(workbook_);
        // workbook_close frees the workbook whatever its result, so the pointers are cleared
        // before the result is checked.
        workbook_ = nullptr;
        sheet_ = nullptr;
        if (err != LXW_NO_ERROR) {
            QFile::remove(tmpPath_);
            return fail(lxwReason(err));
        }
        // rename(2) replaces an existing file in one step.
        if (std::rename(QFile::encodeName(tmpPath_).constData(), QFile::encodeName(path_).constData()) != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            QFile::remove(tmpPath_);
            return fail(QStringLiteral("文件无法保存（%1）").arg(why));
        }
        tmpPath_.clear();
        // A final progress call reports all rows. The total is at least the number done, even when
        // the expected count was 0.
        if (progress_)
            progress_(rows_, qMax(expected_, rows_));
        error_.clear();
        return true;
    }

    void abort() override
    {
        if (workbook_) {
            // Frees the workbook and its temporary files without assembling the file.
            lxw_workbook_free(workbook_);
            workbook_ = nullptr;
            sheet_ = nullptr;
        }
        if (!tmpPath_.isEmpty()) {
            QFile::remove(tmpPath_);
            tmpPath_.clear();
        }
    }

private:
    bool failClose(const QString& reason)
    {
        abort();
        return fail(reason);
    }
    void noteWidth(int c, int w)
    {
        // widths_ grows with zeros, so a column first seen in a later row still gets an entry.
        if (c >= widths_.size())
            widths_.resize(c + 1, 0);
        widths_[c] = qMax(widths_[c], w);
    }

    QString path_;
    QString tmpPath_;
    QByteArray tmpDir_;
    QByteArray titleUtf8_;
    QSet<int> textColumns_;
    QList<int> widths_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* text_ = nullptr;
    lxw_format* wrap_ = nullptr;
    lxw_format* textWrap_ = nullptr;
    lxw_row_t row_ = 0;
};

// ---------------------------------------------------------------------------------------------
// .csv writer

// Text that a spreadsheet program would run as a formula starts with = + - @, a tab or a carriage
// return; the writer puts a ' before it, and the reader takes that ' off. So that the reader can
// tell the guard from text that itself starts with ' and then one of those, such text is guarded too
// (text from `from` on: any number of ' followed by a formula start).
bool csvGuarded(QStringView s, qsizetype from)
{
    // For example, "=1" is written as "'=1" and "'=1" as "''=1". "'abc" is not guarded and stays
    // as it is.
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    qsizetype i = from;
    while (i < s.size() && s[i] == QLatin1Char('\''))
        ++i;
    return i < s.size() && formulaStart.contains(s[i]);
}

QString csvField(const Cell& cell)
{
    if (cell.kind == Cell::Empty)
        return {};
    QString s;
    if (cell.kind == Cell::Number) {
        s = sheetNumberText(cell.number);
    } else {
        s = cell.text;
        if (csvGuarded(s, 0))
            s.prepend(QLatin1Char('\''));
    }
    // Such fields are quoted with their quotes doubled, so a"b,c becomes "a""b,c". Edge spaces are
    // quoted too, so that they survive reading.
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r')) || s.startsWith(QLatin1Char(' ')) || s.endsWith(QLatin1Char(' '))) {
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

// Builds UTF-8 lines in a buffer and writes it to a QSaveFile whenever it passes 64 KiB. QSaveFile
// only replaces the target when commit succeeds in finish.
class CsvWriter final : public SheetWriter {
public:
    explicit CsvWriter(QString path) : path_(std::move(path)) {}
    ~CsvWriter() override { abort(); }

    bool begin(const QString&, const QStringList& columns, const QSet<int>& textColumns, qint64 expectedRows) override
    {
        QString reason;
        if (!writableFolder(path_, &reason))
            return fail(reason);
        expected_ = expectedRows;
        textColumns_ = textColumns;
        file_ = std::make_unique<QSaveFile>(path_);
        if (!file_->open(QIODevice::WriteOnly)) {
            const QString why = file_->errorString();
            file_.reset();
            return fail(QStringLiteral("文件无法创建（%1）").arg(why));
        }
        // The buffer starts with the three bytes that decodeText recognises as a UTF-8 mark, so
        // reading the file back takes it as UTF-8.
        buffer_ = QByteArrayLiteral("\xEF\xBB\xBF");
        QVariantList titles;
        for (const QString& t : columns)
            titles << t;
        // Titles always pass through textCell, so a numeric title is written as text and guarded
        // like any other text.
        appendLine(titles, true);
        return true;
    }

    bool addRow(const QVariantList& row) override
    {
        if (!file_)
            return fail(QStringLiteral("文件没有打开"));
        appendLine(row, false);
        if (buffer_.size() > (1 << 16) && !flush())
            return false;
        return countRow();
    }

    bool finish() override
    {
        if (!file_)
            return fail(error_.isEmpty() ? QStringLiteral("文件没有打开") : error_);
        // Anything still buffered must reach the file before commit.
        if (!flush())
            return false;
        if (!file_->commit()) {
            const QString why = file_->errorString();
            file_.reset();
            return fail(QStringLiteral("文件无法保存（%1）").arg(why));
        }
        file_.reset();
        if (progress_)
            progress_(rows_, qMax(expected_, rows_));
        error_.clear();
        return true;
    }

    void abort() override
    {
        if (file_) {
            file_->cancelWriting();
            file_.reset();  // a cancelled QSaveFile leaves the target untouched
        }
    }

private:
    void appendLine(const QVariantList& values, bool titles)
    {
        QString line;
        for (int c = 0; c < values.size(); ++c) {
            if (c)
                line += QLatin1Char(',');
            line += csvField(titles ? textCell(values[c].toString()) : cellOf(values[c], textColumns_.contains(c)));
        }
        // Every line ends in CRLF, including the last one.
        line += QStringLiteral("\r\n");
        buffer_ += line.toUtf8();
    }
    bool flush()
    {
        if (file_->write(buffer_) != buffer_.size()) {
            const QString why = file_->errorString();
            // Aborting after a failed write discards the partial file and leaves the target
            // untouched.
            abort();
            return fail(QStringLiteral("写入出错（%1）").arg(why));
        }
        buffer_.clear();
        return true;
    }

    QString path_;
    QSet<int> textColumns_;
    std::unique_ptr<QSaveFile> file_;
    QByteArray buffer_;
};

// Runs the full begin, addRow and finish sequence over an in-memory table, with the table's row
// count as the expected total. Any failure aborts the writer. The writer's error text, which is
// empty after success, is copied out.
bool writeTable(SheetWriter& w, const SheetTable& table, QString* error, SheetProgress progress)
{
    w.setProgress(std::move(progress));
    bool ok = w.begin(table.title, table.columns, table.textColumns, table.rows.size());
    for (int r = 0; ok && r < table.rows.size(); ++r)
        ok = w.addRow(table.rows[r]);
    if (ok)
        ok = w.finish();
    else
        w.abort();
    if (error)
        *error = w.error();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Reading helpers

SheetData readFailure(const QString& reason)
{
    SheetData d;
    d.error = kReadFailed + reason;
    return d;
}

// A row ends at its last non-empty cell; the sheet at its last non-empty row.
void tidy(QList<QStringList>& rows)
{
    for (QStringList& row : rows)
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
}

// Empty texts are not stored. Rows and columns grow with empty strings only when a non-empty cell
// needs them.
void putCell(QList<QStringList>& rows, int row, int column, const QString& text)
{
    if (text.isEmpty())
        return;
    if (rows.size() <= row)
        rows.resize(row + 1);
    QStringList& r = rows[row];
    if (r.size() <= column)
        r.resize(column + 1);
    r[column] = text;
}

// Checks that path is a readable file; the reason otherwise.
bool readableFile(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        *reason = QStringLiteral("文件不存在");
        return false;
    }
    if (info.isDir()) {
        *reason = QStringLiteral("这是一个文件夹，不是文件");
        return false;
    }
    if (!info.isReadable()) {
        *reason = QStringLiteral("没有读取该文件的权限");
        return false;
    }
    return true;
}

const QString kCorrupt = QStringLiteral("文件已损坏或不是有效的电子表格文件");

// ---------------------------------------------------------------------------------------------
// .xlsx reader

// One member of the zip, read as it is unpacked.
class ZipEntryDevice final : public QIODevice {
public:
    ZipEntryDevice(zip_t* zip, zip_int64_t index)
    {
        file_ = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (file_)
            open(QIODevice::ReadOnly);
        else
            failed_ = true;
    }
    ~ZipEntryDevice() override
    {
        if (file_)
            zip_fclose(file_);
    }
    bool isSequential() const override { return true; }
    bool failed() const { return failed_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!file_ || failed_)
            return -1;
        const zip_int64_t n = zip_fread(file_, data, zip_uint64_t(maxSize));
        if (n < 0) {
            failed_ = true;
            return -1;
        }
        total_ += n;
        if (total_ > kMaxEntryBytes) {
            failed_ = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* file_ = nullptr;
    bool failed_ = false;
    qint64 total_ = 0;
};

struct ZipCloser {
    // zip_discard closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Text in .xlsx may hold _xHHHH_ escapes for characters XML cannot carry (and _x005F_ for a "_"
// that would otherwise start one).
QString unescapeXlsx(const QString& s)
{
    // Text without "_x" cannot hold an escape, so it is returned as it is.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (xlsxEscapeAt(s, i)) {
            // The four hex digits become one UTF-16 unit, and i skips the six characters that
            // follow.
            out += QChar(char16_t(s.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
            continue;
        }
        out += s[i];
    }
    return out;
}

// Strings of an <si> or <is>: the <t> texts of its runs, without phonetic guides.
QString readRichText(QXmlStreamReader& xml)
{
    // The name of the element this was called on is remembered, so the same loop ends both <si>
    // and <is>.
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // A counter rather than a flag keeps nested phonetic runs excluded until their last
            // end.
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return unescapeXlsx(text);
}

// Reads the first sheet of an xlsx package. It follows the package relationships to the workbook
// part, then the workbook's relationships to its first sheet and shared strings. It loads the
// shared strings, then walks the sheet's cells into rows of text. Well-known part names are used
// when relationships are missing.
class XlsxReader {
public:
    explicit XlsxReader(const QString& path) : path_(path) {}

    SheetData read()
    {
        QString reason;
        if (!readableFile(path_, &reason))
            return readFailure(reason);
        int err = 0;
        zip_.reset(zip_open(QFile::encodeName(path_).constData(), ZIP_RDONLY, &err));
        if (!zip_) {
            // Errors in opening or reading the file are reported as such. Any other zip error
            // means the file is damaged.
            if (err == ZIP_ER_OPEN || err == ZIP_ER_READ || err == ZIP_ER_NOENT)
                return readFailure(QStringLiteral("文件无法打开"));
            return readFailure(kCorrupt);
        }

        const QString workbook = officeDocument();
        QString sheetPath;
        QString stringsPath;
        findParts(workbook, &sheetPath, &stringsPath);
        if (locate(sheetPath) < 0)
            return readFailure(locate(workbook) < 0 ? kCorrupt : QStringLiteral("文件中没有工作表"));
        // A missing shared-strings part is allowed, but one that cannot be parsed fails the whole
        // read.
        if (!stringsPath.isEmpty() && locate(stringsPath) >= 0 && !readSharedStrings(stringsPath))
            return readFailure(kCorrupt);
        SheetData data;
        if (!readSheet(sheetPath, &data.rows))
            return readFailure(error_.isEmpty() ? kCorrupt : error_);
        tidy(data.rows);
        return data;
    }

private:
    zip_int64_t locate(const QString& name) const
    {
        if (name.isEmpty())
            return -1;
        return zip_name_locate(zip_.get(), name.toUtf8().constData(), 0);
    }

    // Attributes of every element called `element` in a small XML part.
    QList<QXmlStreamAttributes> elements(const QString& part, QLatin1String element) const
    {
        QList<QXmlStreamAttributes> out;
        const zip_int64_t index = locate(part);
        if (index < 0)
            return out;
        ZipEntryDevice dev(zip_.get(), index);
        if (dev.failed())
            return out;
        QXmlStreamReader xml(&dev);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element)
                out << xml.attributes();
        }
        return out;
    }

    static QString resolve(const QString& base, const QString& target)
    {
        // Relationship targets are relative to the folder of their part unless they start with
        // "/". For example, "worksheets/sheet1.xml" from "xl/workbook.xml" gives
        // "xl/worksheets/sheet1.xml".
        if (target.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(target.mid(1));
        const int slash = base.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash >= 0 ? base.left(slash + 1) : QString();
        return QDir::cleanPath(folder + target);
    }

    static QString relsOf(const QString& part)
    {
        const int slash = part.lastIndexOf(QLatin1Char('/'));
        // For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
        return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
    }

    QString officeDocument() const
    {
        for (const auto& rel : elements(QStringLiteral("_rels/.rels"), QLatin1String("Relationship"))) {
            if (rel.value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument")))
                return resolve(QString(), rel.value(QLatin1String("Target")).toString());
        }
        // The usual workbook part is used when the package relationships do not name one.
        return QStringLiteral("xl/workbook.xml");
    }

    void findParts(const QString& workbook, QString* sheet, QString* strings) const
    {
        QString firstSheetId;
        const auto sheets = elements(workbook, QLatin1String("sheet"));
        if (!sheets.isEmpty()) {
            for (const auto& a : sheets.first()) {
                // The attribute is matched by its local name "id", so its namespace prefix does
                // not matter.
                if (a.name() == QLatin1String("id"))
                    firstSheetId = a.value().toString();
            }
        }
        QString firstWorksheet;
        for (const auto& rel : elements(relsOf(workbook), QLatin1String("Relationship"))) {
            const QStringView type = rel.value(QLatin1String("Type"));
            const QString target = resolve(workbook, rel.value(QLatin1String("Target")).toString());
            if (type.endsWith(QLatin1String("/sharedStrings")))
                *strings = target;
            else if (type.endsWith(QLatin1String("/worksheet"))) {
                // The worksheet relationship whose Id matches the first listed sheet is the first
                // sheet in workbook order. The first worksheet relationship found is kept as a
                // fallback.
                if (rel.value(QLatin1String("Id")) == firstSheetId)
                    *sheet = target;
                if (firstWorksheet.isEmpty())
                    firstWorksheet = target;
            }
        }
        if (sheet->isEmpty())
            *sheet = !firstWorksheet.isEmpty() ? firstWorksheet : QStringLiteral("xl/worksheets/sheet1.xml");
        if (strings->isEmpty())
            *strings = QStringLiteral("xl/sharedStrings.xml");
    }

    bool readSharedStrings(const QString& part)
    {
        ZipEntryDevice dev(zip_.get(), locate(part));
        if (dev.failed())
            return false;
        QXmlStreamReader xml(&dev);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                strings_ << readRichText(xml);
        }
        // A shared-strings part that was cut short or malformed fails the read.
        return !xml.hasError() && !dev.failed();
    }

    bool readSheet(const QString& part, QList<QStringList>* rows)
    {
        ZipEntryDevice dev(zip_.get(), locate(part));
        if (dev.failed())
            return false;
        QXmlStreamReader xml(&dev);
        int row = -1;
        int column = -1;
        bool inData = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("sheetData"))
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == QLatin1String("sheetData")) {
                inData = true;
            } else if (inData && name == QLatin1String("row")) {
                bool ok = false;
                const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
                // A row without a usable r attribute follows the previous row.
                row = ok ? r - 1 : row + 1;
                column = -1;
                if (row < 0 || row >= kMaxRows)
                    return outOfRange();
            } else if (inData && name == QLatin1String("c")) {
                const QXmlStreamAttributes attrs = xml.attributes();
                const QStringView ref = attrs.value(QLatin1String("r"));
                if (!ref.isEmpty()) {
                    // A reference such as "C5" sets both the column (2) and the row (4). A cell
                    // without a reference takes the next column.
                    column = sheetColumnOf(ref);
                    int digits = 0;
                    while (digits < ref.size() && !ref[digits].isDigit())
                        ++digits;
                    bool ok = false;
                    const int r = ref.mid(digits).toInt(&ok);
                    if (ok)
                        row = r - 1;
                } else {
                    ++column;
                }
                // A cell that comes before any row element goes to row 0.
                if (row < 0)
                    row = 0;
                // sheetColumnOf gives -1 for a reference without letters or with more than three.
                if (column < 0 || column >= kMaxColumns || row >= kMaxRows)
                    return outOfRange();
                const QString type = attrs.value(QLatin1String("t")).toString();
                putCell(*rows, row, column, cellText(xml, type));
            }
        }
        // A sheet cut short inside its data is damaged too.
        return !dev.failed() && !xml.hasError();
    }

    bool outOfRange()
    {
        error_ = QStringLiteral("文件内容有误（单元格位置超出范围）");
        return false;
    }

    // Reads one <c> element to its end and gives the text the cell shows.
    QString cellText(QXmlStreamReader& xml, const QString& type)
    {
        QString value;
        QString inline_;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (xml.name() == QLatin1String("is"))
                    inline_ = readRichText(xml);
                else
                    xml.skipCurrentElement();
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            // An index that does not parse or is out of range gives an empty cell.
            return ok && i >= 0 && i < strings_.size() ? strings_[i] : QString();
        }
        if (type == QLatin1String("inlineStr"))
            return inline_;
        if (type == QLatin1String("b"))
            return value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d"))
            return unescapeXlsx(value);
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        // Numbers are rewritten by sheetNumberText, so "1.0" reads as "1". Values that do not
        // parse stay as written.
        return ok ? sheetNumberText(d) : value;
    }

    QString path_;
    std::unique_ptr<zip_t, ZipCloser> zip_;
    QStringList strings_;
    QString error_;
};

// ---------------------------------------------------------------------------------------------
// .csv reading

// GB18030 (a superset of GBK and GB2312) to Unicode; false when the bytes are not GB18030.
bool fromGb18030(const QByteArray& in, QString* out)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return false;
    // The buffer starts at twice the input plus 16 bytes. It doubles each time iconv reports
    // E2BIG, and conversion resumes where it stopped.
    QByteArray buf(in.size() * 2 + 16, Qt::Uninitialized);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = buf.data();
    size_t dstLeft = size_t(buf.size());
    bool ok = true;
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            if (errno == E2BIG) {
                const qsizetype used = dst - buf.data();
                buf.resize(buf.size() * 2);
                dst = buf.data() + used;
                dstLeft = size_t(buf.size() - used);
                continue;
            }
            // Any other iconv error, including an incomplete sequence at the end, means the bytes
            // are not GB18030.
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok)
        return false;
    buf.truncate(dst - buf.data());
    *out = QString::fromUtf8(buf);
    return true;
}

bool decodeText(const QByteArray& bytes, QString* text)
{
    // The order is: UTF-8 mark, the two UTF-16 marks, plain UTF-8 for text without NUL bytes, and
    // finally GB18030.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder dec(QStringDecoder::Utf8);
        *text = dec.decode(QByteArrayView(bytes).sliced(3));
        return true;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        *text = dec.decode(QByteArrayView(bytes).sliced(2));
        return !dec.hasError();
    }
    // Without a UTF-16 mark, a NUL byte means the file is not text.
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *text = std::move(s);
        return true;
    }
    return fromGb18030(bytes, text);
}

QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    const qsizetype firstEnd = text.indexOf(QLatin1Char('\n'));
    const QStringView firstLine = QStringView(text).left(firstEnd < 0 ? text.size() : firstEnd);
    // The separator is chosen from the first line only: a tab when that line has tabs and no
    // commas, otherwise a comma.
    const QChar sep = (firstLine.contains(QLatin1Char('\t')) && !firstLine.contains(QLatin1Char(',')))
                          ? QLatin1Char('\t')
                          : QLatin1Char(',');
    QStringList row;
    QString field;
    bool quoted = false;     // inside a quoted part
    bool fieldStart = true;  // nothing read yet for this field
    const qsizetype n = text.size();
    auto endField = [&] {
        // The guard ' that csvField added is removed. For example, "''=1" reads back as "'=1",
        // while "'abc" keeps its '.
        if (field.startsWith(QLatin1Char('\'')) && csvGuarded(field, 1))
            field.remove(0, 1);
        row << field;
        field.clear();
        fieldStart = true;
    };
    auto endRow = [&] {
        endField();
        rows << row;
        row.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        // A quote opens a quoted part only at the start of a field. Elsewhere it is kept as an
        // ordinary character.
        if (ch == QLatin1Char('"') && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (ch == sep) {
            endField();
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // CRLF, a lone CR and a lone LF each end a row.
            if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            field += ch;
            fieldStart = false;
        }
    }
    // A last line without a line break still becomes a row. Text that ends in a line break adds no
    // extra empty row.
    if (!field.isEmpty() || !row.isEmpty() || !fieldStart)
        endRow();
    return rows;
}

// ---------------------------------------------------------------------------------------------
// .xls reader

QString freexlReason(int rc)
{
    // Library results are mapped to user-facing texts, and every result not listed counts as a
    // damaged file.
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件无法打开");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("文件中的文字编码无法识别");
    default:
        return kCorrupt;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public functions

bool SheetWriter::fail(const QString& reason)
{
    // Once the export is cancelled, later failures keep the cancel message. Otherwise the
    // write-failure prefix is added once, so "X" becomes kWriteFailed + "X".
    if (cancelled_)
        return false;
    error_ = reason.startsWith(kWriteFailed) ? reason : kWriteFailed + reason;
    return false;
}

bool SheetWriter::countRow()
{
    ++rows_;
    // With progress set, the callback runs at rows 256, 512 and so on. A false answer cancels.
    if (progress_ && rows_ % kProgressEvery == 0 && !progress_(rows_, expected_)) {
        cancelled_ = true;
        error_ = QStringLiteral("导出已取消");
        // abort discards the partial file, and cancelled_ stops later fail calls from replacing
        // this message.
        abort();
        return false;
    }
    return true;
}

SheetFormat SheetWriter::formatFor(const QString& path)
{
    // Only a .csv suffix, in any case, selects CSV. Every other path is written as xlsx.
    return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 ? SheetFormat::Csv
                                                                                             : SheetFormat::Xlsx;
}

std::unique_ptr<SheetWriter> SheetWriter::create(const QString& path) { return create(path, formatFor(path)); }

std::unique_ptr<SheetWriter> SheetWriter::create(const QString& path, SheetFormat format)
{
    if (format == SheetFormat::Csv)
        return std::make_unique<CsvWriter>(path);
    return std::make_unique<XlsxWriter>(path);
}

bool writeXlsx(const QString& path, const SheetTable& table, QString* error, SheetProgress progress)
{
    XlsxWriter w(path);
    return writeTable(w, table, error, std::move(progress));
}

bool writeCsv(const QString& path, const SheetTable& table, QString* error, SheetProgress progress)
{
    CsvWriter w(path);
    return writeTable(w, table, error, std::move(progress));
}

bool writeSheet(const QString& path, const SheetTable& table, QString* error, SheetProgress progress)
{
    auto w = SheetWriter::create(path);
    return writeTable(*w, table, error, std::move(progress));
}

QString SheetData::cell(int row, int column) const
{
    if (row < 0 || row >= rows.size() || column < 0)
        return {};
    // A column past the end of its row gives an empty string.
    return rows[row].value(column);
}

int sheetColumnOf(QStringView ref)
{
    // The leading letters are read as base 26 with A as 1. For example, "AB12" gives 1*26+2 = 28,
    // returned 0-based as 27.
    int column = 0;
    int letters = 0;
    for (const QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        column = column * 26 + (u - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters ? column - 1 : -1;
}

QString sheetNumberText(double value)
{
    // Whole numbers below 1e15 print as integers, so 3.0 gives "3". Very large or tiny magnitudes
    // use 15 significant digits. Other values get enough decimals for 15 significant digits with
    // trailing zeros removed: 0.1 gives 15 decimals, trimmed to "0.1".
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == std::floor(value) && std::fabs(value) < kExactLimit)
        return QString::number(qint64(value));
    const double magnitude = std::fabs(value);
    if (magnitude >= kExactLimit || magnitude < 1e-9)
        return QString::number(value, 'g', 15);
    const int decimals = qBound(0, 15 - int(std::floor(std::log10(magnitude))) - 1, 30);
    QString s = QString::number(value, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A negative value that rounds to zero prints as "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

SheetData readXlsx(const QString& path) { return XlsxReader(path).read(); }

SheetData readXls(const QString& path)
{
    QString reason;
    if (!readableFile(path, &reason))
        return readFailure(reason);
    const void* handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    // Closes the handle on every return path once freexl_open has set it.
    struct Closer {
        const void*& h;
        ~Closer()
        {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (rc != FREEXL_OK)
        return readFailure(freexlReason(rc));

    unsigned int info = 0;
    // Files protected with a password are refused with their own message instead of being read as
    // damaged.
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return readFailure(QStringLiteral("文件设置了密码，请先在电子表格程序中去掉密码"));
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        return readFailure(kCorrupt);
    if (sheets == 0)
        return readFailure(QStringLiteral("文件中没有工作表"));
    // Only the first sheet is read.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        return readFailure(kCorrupt);
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_worksheet_dimensions(handle, &rowCount, &columnCount) != FREEXL_OK)
        return readFailure(kCorrupt);

    SheetData data;
    for (unsigned int r = 0; r < rowCount; ++r) {
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue v{};
            // A cell that fails to read is skipped and left empty.
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = sheetNumberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // Date and time cells keep the text form that the library gives.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value)
                    text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            putCell(data.rows, int(r), int(c), text);
        }
    }
    tidy(data.rows);
    return data;
}

SheetData readCsv(const QString& path)
{
    QString reason;
    if (!readableFile(path, &reason))
        return readFailure(reason);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return readFailure(QStringLiteral("文件无法打开（%1）").arg(file.errorString()));
    // The size is checked before readAll, so a huge file is never loaded.
    if (file.size() > kMaxCsvBytes)
        return readFailure(QStringLiteral("文件太大"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return readFailure(QStringLiteral("读取出错（%1）").arg(file.errorString()));
    QString text;
    if (!decodeText(bytes, &text))
        return readFailure(QStringLiteral("不是文本文件，或文字编码无法识别（请存为 UTF-8 或 GBK 编码的 CSV 文件）"));
    SheetData data;
    data.rows = parseCsv(text);
    tidy(data.rows);
    return data;
}

SheetData readSheet(const QString& path)
{
    QString reason;
    if (!readableFile(path, &reason))
        return readFailure(reason);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return readFailure(QStringLiteral("文件无法打开（%1）").arg(file.errorString()));
    // Eight bytes are enough for both signatures checked below.
    const QByteArray head = file.read(8);
    file.close();
    // The content decides: files are often renamed between .xls and .xlsx.
    if (head.startsWith("PK\x03\x04"))
        return readXlsx(path);
    // Only this exact eight-byte head goes to the .xls reader.
    if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return readXls(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return readCsv(path);
    // A spreadsheet suffix whose content matched neither signature is reported as damaged, not as
    // unsupported.
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm") || suffix == QLatin1String("xls"))
        return readFailure(kCorrupt);
    return readFailure(QStringLiteral("不支持的文件类型（请用 .xlsx、.xls 或 .csv 文件）"));
}

}  // namespace wd
