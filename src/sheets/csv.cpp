// .csv files: the writer with its guard against formulas, and the reader that takes UTF-8 or GBK.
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

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wd {

using namespace Qt::StringLiterals;
using namespace sheetkit;

namespace {

// ---------------------------------------------------------------------------------------------
// .csv writer

// Text that a spreadsheet program would run as a formula starts with = + - @, a tab or a carriage
// return; the writer puts a ' before it, and the reader takes that ' off. So that the reader can
// tell the guard from text that itself starts with ' and then one of those, such text is guarded too
// (text from `from` on: any number of ' followed by a formula start).
bool csvGuarded(QStringView s, qsizetype from)
{
    // These are the first characters that make a spreadsheet treat text as a formula.
    static const QString formulaStart = u"=+-@\t\r"_s;
    qsizetype i = from;
    // Leading quotes are skipped so that "'=x" counts as guarded too. The writer then stores
    // "''=x" and the reader takes exactly one quote off, giving back "'=x". Text like "'abc" is
    // not guarded and is read back unchanged.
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
        // Numbers go through sheetNumberText and are never guarded, so "-5" from a number cell
        // stays "-5".
        s = sheetNumberText(cell.number);
    } else {
        s = cell.text;
        if (csvGuarded(s, 0))
            s.prepend(QLatin1Char('\''));
    }
    // A tab is quoted too: a reader may take an unquoted one as the separator.
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\t')) || s.startsWith(QLatin1Char(' ')) ||
        s.endsWith(QLatin1Char(' '))) {
        // Doubled quotes inside a quoted field follow the CSV convention: a"b becomes "a""b".
        // Leading or trailing spaces are quoted so that a reader does not trim them.
        s.replace(QLatin1Char('"'), u"\"\""_s);
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

class CsvWriter final : public SheetWriter {
public:
    explicit CsvWriter(QString path) : path_(std::move(path)) {}
    ~CsvWriter() override { abort(); }

    // begin must run before addRow and finish, since it creates file_. A failure here goes through
    // fail() and leaves no file open, so a later addRow reports that the file is not open.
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
            return fail(u"文件无法创建（%1）"_s.arg(why));
        }
        // The UTF-8 byte-order mark starts the buffer, so the first write puts it at the head of
        // the file.
        buffer_ = QByteArrayLiteral("\xEF\xBB\xBF");
        QVariantList titles;
        for (const QString& t : columns)
            titles << t;
        // Titles go through textCell, so a column title such as "2024" is written as text and
        // never as a number.
        appendLine(titles, true);
        return true;
    }

    bool addRow(const QVariantList& row) override
    {
        if (!file_)
            return fail(u"文件没有打开"_s);
        appendLine(row, false);
        // Rows gather in memory and are written once the buffer passes 64 KiB. countRow runs only
        // after a successful flush, so it may cancel the export through the progress callback.
        if (buffer_.size() > (1 << 16) && !flush())
            return false;
        return countRow();
    }

    bool finish() override
    {
        // With no open file, the earlier reason from begin or a failed flush is reported again
        // rather than a generic one.
        if (!file_)
            return fail(error_.isEmpty() ? u"文件没有打开"_s : error_);
        if (!flush())
            return false;
        if (!file_->commit()) {
            const QString why = file_->errorString();
            file_.reset();
            return fail(u"文件无法保存（%1）"_s.arg(why));
        }
        file_.reset();
        // The last report uses qMax so that the total is never below the rows written, even when
        // fewer were expected than arrived.
        if (progress_)
            progress_(rows_, qMax(expected_, rows_));
        error_.clear();
        return true;
    }

    void abort() override
    {
        if (file_) {
            file_->cancelWriting();
            // Also runs from the destructor and from countRow on cancel, so an unfinished export
            // never replaces the target file.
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
            // A value's column index decides whether it is forced to text, following the
            // textColumns passed to begin.
            line += csvField(titles ? textCell(values[c].toString()) : cellOf(values[c], textColumns_.contains(c)));
        }
        line += u"\r\n"_s;
        buffer_ += line.toUtf8();
    }
    bool flush()
    {
        // A short write aborts the whole file. The target stays as it was and addRow or finish
        // returns false with the reason.
        if (file_->write(buffer_) != buffer_.size()) {
            const QString why = file_->errorString();
            abort();
            return fail(u"写入出错（%1）"_s.arg(why));
        }
        buffer_.clear();
        return true;
    }

    QString path_;
    QSet<int> textColumns_;
    std::unique_ptr<QSaveFile> file_;
    QByteArray buffer_;
};

// ---------------------------------------------------------------------------------------------
// .csv reading

// GB18030 (a superset of GBK and GB2312) to Unicode; false when the bytes are not GB18030.
bool fromGb18030(const QByteArray& in, QString* out)
{
    // Converts the whole buffer in one iconv session; any failure to open the converter makes the
    // text unreadable.
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return false;
    // Starts at twice the input size plus a margin. On E2BIG the buffer doubles and conversion
    // resumes where it stopped, because the output already written is kept by its offset.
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
            // An invalid or cut-off byte sequence rejects the whole text, so the caller reports an
            // unknown encoding instead of guessing.
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok)
        return false;
    // Cut to what iconv wrote, dropping the unused tail of the buffer.
    buf.truncate(dst - buf.data());
    *out = QString::fromUtf8(buf);
    return true;
}

// The checks run in this order: UTF-8 mark, UTF-16 marks, NUL bytes, strict UTF-8 and then
// GB18030. A file that is valid UTF-8 is therefore never read as GBK.
bool decodeText(const QByteArray& bytes, QString* text)
{
    // Past the byte-order mark, a U+FEFF that starts the first cell is text like any other.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        *text = dec.decode(QByteArrayView(bytes).sliced(3));
        return true;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::ConvertInitialBom);
        *text = dec.decode(QByteArrayView(bytes).sliced(2));
        return !dec.hasError();
    }
    // A NUL byte without a UTF-16 mark means a binary file or unmarked UTF-16, and both are
    // refused.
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

// Tab separates when the first record has tabs and no commas outside quotes.
QChar separatorOf(QStringView text)
{
    bool quoted = false;
    bool tab = false;
    // Only the first record decides, and quoted parts are skipped. For "a\tb,c" the comma wins,
    // and for "a\tb" followed by a line break the separator is a tab.
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (ch == QLatin1Char(','))
            return QLatin1Char(',');
        else if (ch == QLatin1Char('\t'))
            tab = true;
        else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            break;
    }
    return tab ? QLatin1Char('\t') : QLatin1Char(',');
}

// The rows of a .csv text, within the limits of a sheet; false with cells.error at a limit or
// when progress cancelled.
bool parseCsv(const QString& text, SheetCells& cells, const SheetProgress& progress, bool* cancelled)
{
    const QChar sep = separatorOf(text);
    int row = 0;
    int column = 0;
    QString field;
    bool quoted = false;     // inside a quoted part
    bool fieldStart = true;  // nothing read yet for this field
    const qsizetype n = text.size();
    // The guard quote is taken off only when the rest is itself guarded, reversing csvField. Every
    // field, empty ones included, moves the column on, so ",x" puts x in column 1.
    auto endField = [&] {
        if (field.startsWith(QLatin1Char('\'')) && csvGuarded(field, 1))
            field.remove(0, 1);
        const bool ok = cells.put(row, column, field);
        ++column;
        field.clear();
        fieldStart = true;
        return ok;
    };
    auto endRow = [&] {
        if (!endField())
            return false;
        ++row;
        column = 0;
        return true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        // Progress is asked at the first character and every 65536 characters after it, with
        // positions counted in characters of the decoded text.
        if (progress && i % 65536 == 0 && !progress(i, n)) {
            *cancelled = true;
            return false;
        }
        const QChar ch = text[i];
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one literal quote, and a single quote closes
                // the quoted part. Text after the closing quote is added to the same field, so
                // "ab"c reads as abc.
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == QLatin1Char('"') && fieldStart) {
            // A quote opens a quoted part only at the start of a field; anywhere else it is kept
            // as ordinary text. Clearing fieldStart here makes "" count as a real, empty field.
            quoted = true;
            fieldStart = false;
        } else if (ch == sep) {
            if (!endField())
                return false;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // "\r\n", a lone "\r" and a lone "\n" each end one row.
            if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            if (!endRow())
                return false;
        } else {
            field += ch;
            fieldStart = false;
        }
        // The field is checked as it grows, so an overlong cell stops the read at once. put() sees
        // the size, sets kCellTooLong and returns false.
        if (field.size() > kMaxCellChars)
            return cells.put(row, column, field);  // fails with the cell's limit
    }
    // Text without a final line break still ends its last row. A trailing line break leaves
    // nothing pending, so it adds no empty row.
    if (!field.isEmpty() || column > 0 || !fieldStart)
        return endRow();
    return true;
}

}  // namespace

std::unique_ptr<SheetWriter> sheetkit::makeCsvWriter(const QString& path) { return std::make_unique<CsvWriter>(path); }

bool writeCsv(const QString& path, const SheetTable& table, QString* error, SheetProgress progress)
{
    CsvWriter w(path);
    // Runs begin, every addRow and then finish, or abort on failure, through the shared
    // writeTable.
    return writeTable(w, table, error, std::move(progress));
}

SheetData readCsv(const QString& path, const SheetProgress& progress)
{
    QString reason;
    if (!readableFile(path, &reason))
        return readFailure(reason);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return readFailure(u"文件无法打开（%1）"_s.arg(file.errorString()));
    // The size is checked before reading to refuse large files early. The read of one byte past
    // the limit checks again, in case the file grew after the size was taken.
    if (file.size() > kMaxCsvBytes)
        return readFailure(u"文件太大（超过%1 MB），请分成几个文件导入"_s.arg(kMaxCsvBytes / (1024 * 1024)));
    QString text;
    {
        const QByteArray bytes = file.read(kMaxCsvBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return readFailure(u"读取出错（%1）"_s.arg(file.errorString()));
        if (bytes.size() > kMaxCsvBytes)
            return readFailure(u"文件太大（超过%1 MB），请分成几个文件导入"_s.arg(kMaxCsvBytes / (1024 * 1024)));
        if (!decodeText(bytes, &text))
            return readFailure(u"不是文本文件，或文字编码无法识别（请存为 UTF-8 或 GBK 编码的 CSV 文件）"_s);
    }
    SheetCells cells;
    bool cancelled = false;
    // A cancel returns readCancelled; any limit error comes from cells.error, set by SheetCells.
    if (!parseCsv(text, cells, progress, &cancelled))
        return cancelled ? readCancelled() : readFailure(cells.error);
    SheetData data;
    data.rows = cells.take();
    return data;
}

}  // namespace wd
