// The .xlsx reader: the first sheet, unpacked from the zip as it is read.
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

#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wd {

using namespace Qt::StringLiterals;
using namespace sheetkit;

namespace {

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
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Text in .xlsx may hold _xHHHH_ escapes for characters XML cannot carry (and _x005F_ for a "_"
// that would otherwise start one).
QString unescapeXlsx(const QString& s)
{
    if (!s.contains(u"_x"_s))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (xlsxEscapeAt(s, i)) {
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
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh"_s)
                ++phonetic;
            else if (xml.name() == u"t"_s && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh"_s)
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return unescapeXlsx(text);
}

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
            if (err == ZIP_ER_OPEN || err == ZIP_ER_READ || err == ZIP_ER_NOENT)
                return readFailure(u"文件无法打开"_s);
            return readFailure(kCorrupt);
        }

        const QString workbook = officeDocument();
        QString sheetPath;
        QString stringsPath;
        findParts(workbook, &sheetPath, &stringsPath);
        if (locate(sheetPath) < 0)
            return readFailure(locate(workbook) < 0 ? kCorrupt : u"文件中没有工作表"_s);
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
    QList<QXmlStreamAttributes> elements(const QString& part, QStringView element) const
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

    QString officeDocument() const
    {
        for (const auto& rel : elements(u"_rels/.rels"_s, u"Relationship"_s)) {
            if (rel.value(u"Type"_s).endsWith(u"/officeDocument"_s))
                return resolve(QString(), rel.value(u"Target"_s).toString());
        }
        return u"xl/workbook.xml"_s;
    }

    void findParts(const QString& workbook, QString* sheet, QString* strings) const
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

    bool readSharedStrings(const QString& part)
    {
        ZipEntryDevice dev(zip_.get(), locate(part));
        if (dev.failed())
            return false;
        QXmlStreamReader xml(&dev);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si"_s)
                strings_ << readRichText(xml);
        }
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
            if (token == QXmlStreamReader::EndElement && xml.name() == u"sheetData"_s)
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == u"sheetData"_s) {
                inData = true;
            } else if (inData && name == u"row"_s) {
                bool ok = false;
                const int r = xml.attributes().value(u"r"_s).toInt(&ok);
                row = ok ? r - 1 : row + 1;
                column = -1;
                if (row < 0 || row >= kMaxRows)
                    return outOfRange();
            } else if (inData && name == u"c"_s) {
                const QXmlStreamAttributes attrs = xml.attributes();
                const QStringView ref = attrs.value(u"r"_s);
                if (!ref.isEmpty()) {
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
                if (row < 0)
                    row = 0;
                if (column < 0 || column >= kMaxColumns || row >= kMaxRows)
                    return outOfRange();
                const QString type = attrs.value(u"t"_s).toString();
                putCell(*rows, row, column, cellText(xml, type));
            }
        }
        // A sheet cut short inside its data is damaged too.
        return !dev.failed() && !xml.hasError();
    }

    bool outOfRange()
    {
        error_ = u"文件内容有误（单元格位置超出范围）"_s;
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
                if (xml.name() == u"v"_s)
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (xml.name() == u"is"_s)
                    inline_ = readRichText(xml);
                else
                    xml.skipCurrentElement();
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"c"_s) {
                break;
            }
        }
        if (type == u"s"_s) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            return ok && i >= 0 && i < strings_.size() ? strings_[i] : QString();
        }
        if (type == u"inlineStr"_s)
            return inline_;
        if (type == u"b"_s)
            return value.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
        if (type == u"str"_s || type == u"e"_s || type == u"d"_s)
            return unescapeXlsx(value);
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        return ok ? sheetNumberText(d) : value;
    }

    QString path_;
    std::unique_ptr<zip_t, ZipCloser> zip_;
    QStringList strings_;
    QString error_;
};

}  // namespace

SheetData readXlsx(const QString& path) { return XlsxReader(path).read(); }

}  // namespace wd
