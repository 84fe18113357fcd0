// The .xls reader: the first sheet of an old binary workbook.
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

#include <freexl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wd {

using namespace Qt::StringLiterals;
using namespace sheetkit;

namespace {

// ---------------------------------------------------------------------------------------------
// .xls reader

QString freexlReason(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return u"文件无法打开"_s;
    case FREEXL_INSUFFICIENT_MEMORY:
        return u"内存不足"_s;
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return u"文件中的文字编码无法识别"_s;
    default:
        return kCorrupt;
    }
}

}  // namespace

SheetData readXls(const QString& path)
{
    QString reason;
    if (!readableFile(path, &reason))
        return readFailure(reason);
    const void* handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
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
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return readFailure(u"文件设置了密码，请先在电子表格程序中去掉密码"_s);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        return readFailure(kCorrupt);
    if (sheets == 0)
        return readFailure(u"文件中没有工作表"_s);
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

}  // namespace wd
