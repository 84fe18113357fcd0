// The .xlsx reader: the first sheet, unpacked from the zip as it is read. A file from anywhere
// may be built to exhaust the desk, so every part is read within limits: unpacked size and
// compression ratio, XML depth, token and cell length, no DTD, shared strings and cells.
#include "sheets/sheetkit.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

namespace wd {

using namespace Qt::StringLiterals;
using namespace sheetkit;

namespace {

// A run of bytes without a '<' this long is a text or tag no sheet writes (a cell of 32,767
// characters as character references stays well below it); the XML reader would hold it whole.
constexpr qint64 kMaxTokenBytes = 1024 * 1024;
// Deflate reaches about 1000:1 on its most repetitive input; sheets come in far below this.
constexpr qint64 kMaxRatio = 250;
constexpr qint64 kRatioFrom = 1024 * 1024;  // small parts may compress as they like
constexpr int kMaxDepth = 64;
// A cell's text as the XML holds it: every character may be written as a 7-character escape.
constexpr qsizetype kMaxRawChars = 7 * qsizetype(kMaxCellChars);
constexpr int kMaxListed = 10000;  // relationships or sheets of the small parts

const QString kPartTooBig = u"文件中的表格太大（解压后超过100 MB）"_s;
const QString kRatio = u"文件的压缩比异常，可能是恶意构造的文件，没有读取"_s;
const QString kNoDtd = u"文件格式不对（含有文档类型定义）"_s;
const QString kTooDeep = u"文件格式不对（元素嵌套过深）"_s;
const QString kOutOfRange = u"文件内容有误（单元格位置超出范围）"_s;
const QString kBadReference = u"文件内容有误（单元格位置有误）"_s;
const QString kBadIndex = u"文件内容有误（共享文字的编号不对）"_s;
const QString kBadCharacter = u"文件内容有误（含有无效字符）"_s;
const QString kTooManyStrings = u"文件中的共享文字太多（超过%1万条）"_s.arg(kMaxCells / 10000);

// Progress over the parts read, in unpacked bytes.
struct ReadProgress {
    const SheetProgress* callback = nullptr;
    qint64 before = 0;  // bytes of the parts read earlier
    qint64 total = 0;
};

// One member of the zip, read as it is unpacked, that stops at the first sign of a hostile part.
class ZipEntryDevice final : public QIODevice {
public:
    ZipEntryDevice(zip_t* zip, zip_int64_t index, ReadProgress progress = {}) : progress_(progress)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0) {
            fail(kCorrupt);
            return;
        }
        if (st.valid & ZIP_STAT_COMP_SIZE)
            compressed_ = qint64(st.comp_size);
        // The sizes the archive declares are checked first; the bytes that come out are counted
        // as well, as declarations may lie.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxEntryBytes)) {
            fail(kPartTooBig);
            return;
        }
        if ((st.valid & ZIP_STAT_SIZE) && tooCompressed(qint64(st.size))) {
            fail(kRatio);
            return;
        }
        file_ = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (file_)
            open(QIODevice::ReadOnly);
        else
            fail(kCorrupt);
    }
    ~ZipEntryDevice() override
    {
        if (file_)
            zip_fclose(file_);
    }
    bool isSequential() const override { return true; }
    bool failed() const { return !error_.isEmpty(); }
    bool cancelled() const { return cancelled_; }
    const QString& error() const { return error_; }
    qint64 total() const { return total_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!file_ || failed())
            return -1;
        const zip_int64_t n = zip_fread(file_, data, zip_uint64_t(maxSize));
        if (n < 0)
            return fail(kCorrupt);
        if (total_ == 0 && n >= 2) {
            // UTF-16 parts would let a long text hide from the byte checks below.
            const uchar a = uchar(data[0]), b = uchar(data[1]);
            if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF) || a == 0 || b == 0)
                return fail(kCorrupt);
        }
        total_ += n;
        if (total_ > kMaxEntryBytes)
            return fail(kPartTooBig);
        if (tooCompressed(total_))
            return fail(kRatio);
        for (zip_int64_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (markup_ == 2 && (c == 'D' || c == 'E'))
                return fail(kNoDtd);  // "<!DOCTYPE", "<!ENTITY": refused before the parser sees them
            markup_ = c == '<' ? 1 : (markup_ == 1 && c == '!') ? 2 : 0;
            gap_ = c == '<' ? 0 : gap_ + 1;
            if (gap_ > kMaxTokenBytes)
                return fail(kCellTooLong);
        }
        if (progress_.callback && *progress_.callback &&
            !(*progress_.callback)(progress_.before + total_, progress_.total)) {
            cancelled_ = true;
            return fail(kCancelled);
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool tooCompressed(qint64 size) const { return size > kRatioFrom && size > kMaxRatio * qMax<qint64>(compressed_, 1); }
    qint64 fail(const QString& why)
    {
        if (error_.isEmpty())
            error_ = why;
        return -1;
    }

    zip_file_t* file_ = nullptr;
    ReadProgress progress_;
    QString error_;
    bool cancelled_ = false;
    qint64 total_ = 0;
    qint64 compressed_ = 0;
    qint64 gap_ = 0;
    int markup_ = 0;  // 1 after '<', 2 after "<!"
};

// Tokens of one part, with the depth and length limits checked at every step. Everything reads
// through next(), never through the XML reader's own loops, so no limit is passed unseen.
class XmlWalk {
public:
    explicit XmlWalk(ZipEntryDevice* dev) : dev_(dev), done_(dev->failed()), xml(dev) {}

    // The next token; false at the end of the part, on an error or at a limit.
    bool next()
    {
        if (done_)
            return false;
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            return ++depth > kMaxDepth ? stop(kTooDeep) : true;
        case QXmlStreamReader::EndElement:
            --depth;
            return true;
        case QXmlStreamReader::Characters:
            return xml.text().size() > kMaxRawChars ? stop(kCellTooLong) : true;
        case QXmlStreamReader::DTD:
            return stop(kNoDtd);
        case QXmlStreamReader::EntityReference:
            return stop(kCorrupt);
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid:
            done_ = true;
            return false;
        default:
            return true;
        }
    }
    bool isStart(QStringView name) const
    {
        return xml.tokenType() == QXmlStreamReader::StartElement && xml.name() == name;
    }
    bool isEnd(QStringView name) const { return xml.tokenType() == QXmlStreamReader::EndElement && xml.name() == name; }

    // The text inside the current element, children included, up to its end.
    bool text(QString* out)
    {
        const int start = depth;
        while (next()) {
            if (xml.tokenType() == QXmlStreamReader::Characters) {
                if (out->size() + xml.text().size() > kMaxRawChars)
                    return stop(kCellTooLong);
                out->append(xml.text());
            } else if (xml.tokenType() == QXmlStreamReader::EndElement && depth < start) {
                return true;
            }
        }
        return false;
    }
    // Past the end of the current element.
    bool skip()
    {
        const int start = depth;
        while (next())
            if (xml.tokenType() == QXmlStreamReader::EndElement && depth < start)
                return true;
        return false;
    }
    bool stop(const QString& why)
    {
        if (error_.isEmpty())
            error_ = why;
        done_ = true;
        return false;
    }
    // "" when the part was read to its end without fault.
    QString error() const
    {
        if (!error_.isEmpty())
            return error_;
        if (dev_->failed())
            return dev_->error();
        if (xml.hasError())
            return kCorrupt;
        return {};
    }

private:
    ZipEntryDevice* dev_;
    QString error_;
    bool done_ = false;

public:
    QXmlStreamReader xml;
    int depth = 0;
};

// Text in .xlsx may hold _xHHHH_ escapes for characters XML cannot carry (and _x005F_ for a "_"
// that would otherwise start one). False when one gives U+0000 or half of a surrogate pair.
bool unescapeXlsx(const QString& s, QString* out)
{
    if (!s.contains(u"_x"_s)) {
        *out = s;
        return true;
    }
    out->clear();
    out->reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (xlsxEscapeAt(s, i)) {
            *out += QChar(char16_t(QStringView(s).mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
            continue;
        }
        *out += s[i];
    }
    for (qsizetype i = 0; i < out->size(); ++i) {
        const QChar ch = out->at(i);
        if (ch.unicode() == 0)
            return false;
        if (ch.isHighSurrogate() && i + 1 < out->size() && out->at(i + 1).isLowSurrogate())
            ++i;
        else if (ch.isSurrogate())
            return false;
    }
    return true;
}

// Row number of a "r" attribute: 1 to 7 digits, 1 to 1,048,576; -1 when it is not a number at
// all, -2 when it is one beyond the sheet.
int parseRow(QStringView digits)
{
    if (digits.isEmpty())
        return -1;
    qint64 n = 0;
    for (const QChar ch : digits) {
        if (ch < u'0' || ch > u'9')
            return -1;
        if (n <= kMaxRows)
            n = n * 10 + (ch.unicode() - '0');
    }
    return n >= 1 && n <= kMaxRows && digits.size() <= 7 ? int(n) : -2;
}

// A shared string's index: digits only; -1 otherwise.
qint64 parseIndex(QStringView s)
{
    if (s.isEmpty() || s.size() > 9)
        return -1;
    qint64 n = 0;
    for (const QChar ch : s) {
        if (ch < u'0' || ch > u'9')
            return -1;
        n = n * 10 + (ch.unicode() - '0');
    }
    return n;
}

// A cell reference such as "B7": letters, then the row's digits. Errors as parseRow.
int parseReference(QStringView ref, int* column)
{
    qsizetype letters = 0;
    int c = 0;
    while (letters < ref.size()) {
        const char16_t u = ref[letters].toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        if (c <= kMaxColumns)
            c = c * 26 + (u - 'A' + 1);
        ++letters;
    }
    if (letters == 0)
        return -1;
    const int row = parseRow(ref.mid(letters));
    if (row == -1)
        return -1;
    if (row < 0 || letters > 3 || c > kMaxColumns)
        return -2;
    *column = c - 1;
    return row;
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

class XlsxReader {
public:
    XlsxReader(const QString& path, const SheetProgress& progress) : path_(path), progress_(progress) {}

    SheetData read()
    {
        QString reason;
        if (!readableFile(path_, &reason))
            return readFailure(reason);
        int err = 0;
        zip_.reset(zip_open(QFile::encodeName(path_).constData(), ZIP_RDONLY, &err));
        if (!zip_) {
            if (err == ZIP_ER_OPEN || err == ZIP_ER_READ || err == ZIP_ER_NOENT)
                return readFailure(u"文件无法打开"_s);
            return readFailure(kCorrupt);
        }

        const QString workbook = officeDocument();
        QString sheetPath;
        QString stringsPath;
        findParts(workbook, &sheetPath, &stringsPath);
        if (!error_.isEmpty())
            return failure();
        if (locate(sheetPath) < 0)
            return readFailure(locate(workbook) < 0 ? kCorrupt : u"文件中没有工作表"_s);
        progress_total_ = declaredSize(sheetPath) + (locate(stringsPath) >= 0 ? declaredSize(stringsPath) : 0);
        if (!stringsPath.isEmpty() && locate(stringsPath) >= 0 && !readSharedStrings(stringsPath))
            return failure();
        if (!readSheet(sheetPath))
            return failure();
        SheetData data;
        data.rows = cells_.take();
        return data;
    }

private:
    SheetData failure() const
    {
        if (cancelled_)
            return readCancelled();
        return readFailure(error_.isEmpty() ? kCorrupt : error_);
    }
    bool fail(const QString& why)
    {
        if (error_.isEmpty())
            error_ = why;
        return false;
    }
    // Ends the reading of a part: its error, if any, becomes the reader's.
    bool finish(const XmlWalk& walk, const ZipEntryDevice& dev)
    {
        cancelled_ = cancelled_ || dev.cancelled();
        const QString why = walk.error();
        return why.isEmpty() ? true : fail(why);
    }

    zip_int64_t locate(const QString& name) const
    {
        if (name.isEmpty())
            return -1;
        return zip_name_locate(zip_.get(), name.toUtf8().constData(), 0);
    }
    qint64 declaredSize(const QString& name) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        const zip_int64_t index = locate(name);
        if (index < 0 || zip_stat_index(zip_.get(), zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return 0;
        return qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(kMaxEntryBytes)));
    }
    ReadProgress progressFrom(qint64 before) const
    {
        return ReadProgress{progress_ ? &progress_ : nullptr, before, progress_total_};
    }

    // Attributes of every element called `element` in a small XML part.
    QList<QXmlStreamAttributes> elements(const QString& part, QStringView element)
    {
        QList<QXmlStreamAttributes> out;
        const zip_int64_t index = locate(part);
        if (index < 0)
            return out;
        ZipEntryDevice dev(zip_.get(), index);
        XmlWalk walk(&dev);
        while (walk.next()) {
            if (walk.isStart(element)) {
                if (out.size() >= kMaxListed) {
                    fail(kCorrupt);
                    return {};
                }
                out << walk.xml.attributes();
            }
        }
        // A damaged small part is read as far as it goes; only a refusal stops the file.
        if (dev.failed() && dev.error() != kCorrupt)
            fail(dev.error());
        else if (const QString why = walk.error(); !why.isEmpty() && why != kCorrupt)
            fail(why);
        return out;
    }

    static QString resolve(const QString& base, const QString& target)
    {
        if (target.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(target.mid(1));
        const int slash = base.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash >= 0 ? base.left(slash + 1) : QString();
        return QDir::cleanPath(folder + target);
    }

    static QString relsOf(const QString& part)
    {
        const int slash = part.lastIndexOf(QLatin1Char('/'));
        return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
    }

    QString officeDocument()
    {
        for (const auto& rel : elements(u"_rels/.rels"_s, u"Relationship"_s)) {
            if (rel.value(u"Type"_s).endsWith(u"/officeDocument"_s))
                return resolve(QString(), rel.value(u"Target"_s).toString());
        }
        return u"xl/workbook.xml"_s;
    }

    void findParts(const QString& workbook, QString* sheet, QString* strings)
    {
        QString firstSheetId;
        const auto sheets = elements(workbook, u"sheet"_s);
        if (!sheets.isEmpty()) {
            for (const auto& a : sheets.first()) {
                if (a.name() == u"id"_s)
                    firstSheetId = a.value().toString();
            }
        }
        QString firstWorksheet;
        for (const auto& rel : elements(relsOf(workbook), u"Relationship"_s)) {
            const QStringView type = rel.value(u"Type"_s);
            const QString target = resolve(workbook, rel.value(u"Target"_s).toString());
            if (type.endsWith(u"/sharedStrings"_s))
                *strings = target;
            else if (type.endsWith(u"/worksheet"_s)) {
                if (rel.value(u"Id"_s) == firstSheetId)
                    *sheet = target;
                if (firstWorksheet.isEmpty())
                    firstWorksheet = target;
            }
        }
        if (sheet->isEmpty())
            *sheet = !firstWorksheet.isEmpty() ? firstWorksheet : u"xl/worksheets/sheet1.xml"_s;
        if (strings->isEmpty())
            *strings = u"xl/sharedStrings.xml"_s;
    }

    // Strings of an <si> or <is>: the <t> texts of its runs, without phonetic guides.
    bool richText(XmlWalk& walk, QString* out)
    {
        const int start = walk.depth;
        QString text;
        int phonetic = 0;
        while (walk.next()) {
            if (walk.xml.tokenType() == QXmlStreamReader::StartElement) {
                if (walk.xml.name() == u"rPh"_s)
                    ++phonetic;
                else if (walk.xml.name() == u"t"_s && phonetic == 0 && !walk.text(&text))
                    return false;
            } else if (walk.xml.tokenType() == QXmlStreamReader::EndElement) {
                if (walk.depth < start)
                    break;
                if (walk.xml.name() == u"rPh"_s)
                    --phonetic;
            }
        }
        if (walk.depth >= start)
            return false;
        if (!unescapeXlsx(text, out))
            return walk.stop(kBadCharacter);
        return out->size() <= kMaxCellChars ? true : walk.stop(kCellTooLong);
    }

    bool readSharedStrings(const QString& part)
    {
        ZipEntryDevice dev(zip_.get(), locate(part), progressFrom(0));
        XmlWalk walk(&dev);
        while (walk.next()) {
            if (!walk.isStart(u"si"_s))
                continue;
            if (strings_.size() >= kMaxCells)
                return fail(kTooManyStrings);
            QString s;
            if (!richText(walk, &s))
                break;
            if (!cells_.count(s.size()))
                return fail(cells_.error);
            strings_ << s;
        }
        stringsBytes_ = dev.total();
        return finish(walk, dev);
    }

    bool readSheet(const QString& part)
    {
        ZipEntryDevice dev(zip_.get(), locate(part), progressFrom(stringsBytes_));
        XmlWalk walk(&dev);
        int row = -1;
        int column = -1;
        bool inData = false;
        while (walk.next()) {
            if (walk.isEnd(u"sheetData"_s))
                break;
            if (walk.xml.tokenType() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = walk.xml.name();
            if (name == u"sheetData"_s) {
                inData = true;
            } else if (inData && name == u"row"_s) {
                const QStringView r = walk.xml.attributes().value(u"r"_s);
                if (r.isEmpty()) {
                    ++row;
                } else {
                    const int n = parseRow(r);
                    if (n < 0)
                        return fail(n == -1 ? kBadReference : kOutOfRange);
                    row = n - 1;
                }
                if (row >= kMaxRows)
                    return fail(kOutOfRange);
                column = -1;
            } else if (inData && name == u"c"_s) {
                const QXmlStreamAttributes attrs = walk.xml.attributes();
                const QStringView ref = attrs.value(u"r"_s);
                if (!ref.isEmpty()) {
                    const int n = parseReference(ref, &column);
                    if (n < 0)
                        return fail(n == -1 ? kBadReference : kOutOfRange);
                    row = n - 1;
                } else {
                    ++column;
                }
                row = qMax(row, 0);
                if (column >= kMaxColumns)
                    return fail(kOutOfRange);
                const QString type = attrs.value(u"t"_s).toString();
                QString text;
                if (!cellText(walk, type, &text))
                    break;
                if (!cells_.put(row, column, text))
                    return fail(cells_.error);
            }
        }
        // A sheet cut short inside its data is damaged too.
        return finish(walk, dev);
    }

    // Reads one <c> element to its end and gives the text the cell shows.
    bool cellText(XmlWalk& walk, const QString& type, QString* out)
    {
        const int start = walk.depth;
        QString value;
        QString inline_;
        while (walk.next()) {
            if (walk.xml.tokenType() == QXmlStreamReader::StartElement) {
                if (walk.xml.name() == u"v"_s) {
                    value.clear();
                    if (!walk.text(&value))
                        return false;
                } else if (walk.xml.name() == u"is"_s) {
                    if (!richText(walk, &inline_))
                        return false;
                } else if (!walk.skip()) {
                    return false;
                }
            } else if (walk.xml.tokenType() == QXmlStreamReader::EndElement && walk.depth < start) {
                break;
            }
        }
        if (walk.depth >= start)
            return false;
        if (type == u"s"_s) {
            const QString index = value.trimmed();
            if (index.isEmpty())
                return true;
            const qint64 i = parseIndex(index);
            if (i < 0 || i >= strings_.size())
                return walk.stop(kBadIndex);
            *out = strings_[i];
            return true;
        }
        if (type == u"inlineStr"_s) {
            *out = inline_;
            return true;
        }
        if (type == u"b"_s) {
            *out = value.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
            return true;
        }
        if (type == u"str"_s || type == u"e"_s || type == u"d"_s)
            return unescapeXlsx(value, out) ? true : walk.stop(kBadCharacter);
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        *out = ok ? sheetNumberText(d) : value;
        return true;
    }

    QString path_;
    const SheetProgress& progress_;
    std::unique_ptr<zip_t, ZipCloser> zip_;
    QStringList strings_;
    SheetCells cells_;
    QString error_;
    bool cancelled_ = false;
    qint64 progress_total_ = 0;
    qint64 stringsBytes_ = 0;
};

}  // namespace

SheetData readXlsx(const QString& path, const SheetProgress& progress) { return XlsxReader(path, progress).read(); }

}  // namespace wd
