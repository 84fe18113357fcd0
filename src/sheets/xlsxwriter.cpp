// The .xlsx writer: one sheet, written row by row through the xlsx C library.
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

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wd {

using namespace Qt::StringLiterals;
using namespace sheetkit;

namespace {

// ---------------------------------------------------------------------------------------------
// .xlsx writer

QString lxwReason(lxw_error err)
{
    switch (err) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        return u"文件无法创建，请检查文件夹是否存在、是否有写入权限，或文件是否正被其他程序打开"_s;
    case LXW_ERROR_CREATING_TMPFILE:
        return u"无法创建临时文件"_s;
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return u"内存不足"_s;
    default:
        return u"写入出错（%1）"_s.arg(QString::fromUtf8(lxw_strerror(err)));
    }
}

// Sheet names: at most 31 characters, none of []:*?/\ and no apostrophe at either end.
QString sheetName(const QString& title)
{
    QString name;
    for (const QChar ch : title) {
        if (u"[]:*?/\\"_s.contains(ch) || ch.unicode() < 0x20)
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
        name = u"Sheet1"_s;
    return name;
}

// Text as the sheet's XML carries it: characters XML cannot hold (control characters, a carriage
// return, which XML would read back as a line feed) become "_xHHHH_", and a "_" that would be read as
// the start of such an escape becomes "_x005F_", so every text reads back as it was written. A cell
// holds at most 32767 characters.
QByteArray xlsxText(QString s)
{
    if (s.size() > kMaxCellChars)
        s.truncate(s.at(kMaxCellChars - 1).isHighSurrogate() ? kMaxCellChars - 1 : kMaxCellChars);
    auto needsEscape = [](QChar ch) {
        const ushort u = ch.unicode();
        return (u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF;
    };
    // "_xHHHH" followed by a character written as an escape would take that escape's "_" as its
    // own end, so such a "_" is escaped too.
    auto startsEscape = [&](qsizetype i) {
        return xlsxEscapeAt(s, i) ||
               (i + 6 < s.size() && needsEscape(s[i + 6]) && xlsxEscapeAt(QString(s.mid(i, 6) + u'_'), 0));
    };
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const ushort u = s[i].unicode();
        if (needsEscape(s[i]))
            out += u"_x"_s + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                   QLatin1Char('_');
        else if (u == '_' && startsEscape(i))
            out += u"_x005F_"_s;
        else
            out += s[i];
    }
    return out.toUtf8();
}

class XlsxWriter final : public SheetWriter {
public:
    explicit XlsxWriter(QString path) : path_(std::move(path)) {}
    ~XlsxWriter() override { abort(); }

    bool begin(const QString& title, const QStringList& columns, const QSet<int>& textColumns,
               qint64 expectedRows) override
    {
        QString reason;
        if (!writableFolder(path_, &reason))
            return fail(reason);
        expected_ = expectedRows;
        textColumns_ = textColumns;
        // The workbook is built under a hidden name beside the target and renamed at the end.
        const QFileInfo target(path_);
        do {
            tmpPath_ = target.absolutePath() + u"/."_s + target.fileName() +
                       u".%1.part"_s.arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        } while (QFileInfo::exists(tmpPath_));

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
        format_set_num_format(text_, "@");
        // Cells holding line breaks wrap, so every line shows and the row grows to fit.
        wrap_ = workbook_add_format(workbook_);
        format_set_text_wrap(wrap_);
        textWrap_ = workbook_add_format(workbook_);
        format_set_num_format(textWrap_, "@");
        format_set_text_wrap(textWrap_);

        worksheet_freeze_panes(sheet_, 1, 0);
        for (int c = 0; c < columns.size() && c < kMaxColumns; ++c) {
            const lxw_error err = worksheet_write_string(sheet_, 0, lxw_col_t(c), xlsxText(columns[c]).constData(), bold_);
            if (err != LXW_NO_ERROR)
                return failClose(lxwReason(err));
            noteWidth(c, displayWidth(columns[c]));
        }
        row_ = 1;
        return true;
    }

    bool addRow(const QVariantList& row) override
    {
        if (!sheet_)
            return fail(u"文件没有打开"_s);
        if (row_ >= kMaxRows)
            return failClose(u"行数超过电子表格的上限（%1行）"_s.arg(kMaxRows));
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
                noteWidth(c, sheetNumberText(cell.number).size());
            } else if (cell.kind == Cell::Text) {
                const bool multiline = cell.text.contains(QLatin1Char('\n'));
                lxw_format* format = asText ? (multiline ? textWrap_ : text_) : (multiline ? wrap_ : nullptr);
                err = worksheet_write_string(sheet_, row_, lxw_col_t(c), xlsxText(cell.text).constData(), format);
                noteWidth(c, displayWidth(cell.text));
            }
            if (err != LXW_NO_ERROR)
                return failClose(lxwReason(err));
        }
        ++row_;
        return countRow();
    }

    bool finish() override
    {
        if (!workbook_)
            return fail(error_.isEmpty() ? u"文件没有打开"_s : error_);
        for (int c = 0; c < widths_.size(); ++c) {
            const double width = qBound(8, widths_[c] + 2, 60);
            worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), width, textColumns_.contains(c) ? text_ : nullptr);
        }
        for (int c : textColumns_)
            if (c >= widths_.size() && c < kMaxColumns)
                worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), LXW_DEF_COL_WIDTH, text_);
        const lxw_error err = workbook_close(workbook_);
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
            return fail(u"文件无法保存（%1）"_s.arg(why));
        }
        tmpPath_.clear();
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

}  // namespace

std::unique_ptr<SheetWriter> sheetkit::makeXlsxWriter(const QString& path) { return std::make_unique<XlsxWriter>(path); }

bool writeXlsx(const QString& path, const SheetTable& table, QString* error, SheetProgress progress)
{
    XlsxWriter w(path);
    return writeTable(w, table, error, std::move(progress));
}

}  // namespace wd
