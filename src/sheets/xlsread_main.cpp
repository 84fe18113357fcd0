// xlsread: reads the first sheet of an .xls file and writes its cells to standard output.
// The .xls library is not safe against damaged files, so the desk runs it in this small program,
// under memory and time limits, and takes whatever it says with suspicion.
//
// Output, all numbers little-endian:
//   "WDX1"                                      once, first
//   'T' row:u32 column:u32 length:u32 UTF-8     a text cell (dates come as text)
//   'N' row:u32 column:u32 value:f64            a number cell
//   'X' reason:u8                               the file cannot be read (see XlsReadReason)
//   'Z' cells:u32                               the end, with the number of cells written
// Nothing else is ever written to standard output.

#include "sheets/xlsprotocol.h"

#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using namespace wd::xlsprotocol;

void put32(std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, stdout);
}

void putDouble(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    put32(static_cast<std::uint32_t>(bits));
    put32(static_cast<std::uint32_t>(bits >> 32));
}

int refuse(Reason reason)
{
    std::fputc(kRefused, stdout);
    std::fputc(static_cast<int>(reason), stdout);
    std::fflush(stdout);
    return 0;
}

Reason reasonOf(int rc)
{
    switch (rc) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return Reason::Memory;
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return Reason::Charset;
    default:
        return Reason::Corrupt;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::fwrite(kMagic, 1, 4, stdout);

    const void* handle = nullptr;
    const int rc = freexl_open(argv[1], &handle);
    if (rc != FREEXL_OK)
        return refuse(reasonOf(rc));

    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return refuse(Reason::Password);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        return refuse(Reason::Corrupt);
    if (sheets == 0)
        return refuse(Reason::NoSheet);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return refuse(Reason::Corrupt);

    std::uint32_t cells = 0;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v{};
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
            case FREEXL_CELL_DOUBLE:
                std::fputc(kNumber, stdout);
                put32(r);
                put32(c);
                putDouble(v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value);
                ++cells;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value && *v.value.text_value) {
                    const std::size_t n = std::strlen(v.value.text_value);
                    std::fputc(kText, stdout);
                    put32(r);
                    put32(c);
                    put32(static_cast<std::uint32_t>(n));
                    std::fwrite(v.value.text_value, 1, n, stdout);
                    ++cells;
                }
                break;
            default:
                break;
            }
        }
    }
    freexl_close(handle);
    std::fputc(kEnd, stdout);
    put32(cells);
    return std::fflush(stdout) == 0 ? 0 : 3;
}
