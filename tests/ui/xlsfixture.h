/*
 * Builds a complete .xls file as a byte array: makeXls turns a grid of QVariants into one BIFF8
 * record stream, and compoundFile wraps that stream in a compound-file container. The stream holds
 * a globals part (BOF, code page, XF table, sheet entry, shared strings, EOF) followed by one
 * worksheet part (BOF, dimensions, one record per non-null cell, EOF). The helpers in xls append
 * little-endian values and length-prefixed records to a QByteArray. The sheet entry's stream
 * offset is only known once the globals are complete, so makeXls writes a zero and patches it
 * after joining the two parts.
 */
#pragma once
// Builds a small BIFF8 workbook (.xls) in memory, so the .xls reader is tested without any
// spreadsheet program: one sheet, strings in the shared string table, numbers, and dates.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtEndian>

#include <cstring>

namespace wd::test {

using namespace Qt::StringLiterals;

namespace xls {

inline void put16(QByteArray& b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}
inline void put32(QByteArray& b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}
// Copies the double's bits into an integer with memcpy and then writes that integer little-endian,
// so all eight bytes land in file order on any host.
inline void putDouble(QByteArray& b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char d[8];
    qToLittleEndian(bits, d);
    b.append(d, 8);
}
// Each record is a 16-bit type, a 16-bit byte length, then the payload. A payload longer than
// 65535 bytes would not fit the length field.
inline void record(QByteArray& out, quint16 type, const QByteArray& data)
{
    put16(out, type);
    put16(out, quint16(data.size()));
    out += data;
}
// Copies the string's raw code units, two bytes per character, with no length prefix and no
// terminator.
inline QByteArray utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}
// The kind argument marks which part follows: makeXls passes 0x0005 for the globals and 0x0010 for
// the worksheet.
inline QByteArray bof(quint16 kind)
{
    QByteArray d;
    put16(d, 0x0600);
    put16(d, kind);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x06);
    return d;
}

// The compound-file wrapper: header, one FAT sector, one directory sector, then the stream.
inline QByteArray compoundFile(QByteArray stream)
{
    // The header sets the cutoff at 0x1000, so padding to 4096 bytes keeps the Workbook stream in
    // ordinary 512-byte sectors. The second pad makes the stream a whole number of sectors.
    if (stream.size() < 4096)  // smaller streams would go to the mini stream
        stream.append(4096 - stream.size(), '\0');
    if (stream.size() % 512)
        stream.append(512 - stream.size() % 512, '\0');
    const quint32 streamSectors = quint32(stream.size() / 512);
    const quint32 end = 0xFFFFFFFE, free = 0xFFFFFFFF, fatSect = 0xFFFFFFFD, none = 0xFFFFFFFF;

    QByteArray header;
    header += QByteArray::fromHex("D0CF11E0A1B11AE1");
    header.append(16, '\0');
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    // The shift values give the sector sizes: 2^9 = 512 bytes and 2^6 = 64 bytes.
    put16(header, 0x0009);
    put16(header, 0x0006);
    header.append(6, '\0');
    put32(header, 0);        // directory sectors (v3: 0)
    put32(header, 1);        // FAT sectors
    put32(header, 1);        // first directory sector
    put32(header, 0);
    put32(header, 0x1000);   // mini stream cutoff
    put32(header, end);      // first mini FAT sector
    put32(header, 0);
    put32(header, end);      // first DIFAT sector
    put32(header, 0);
    put32(header, 0);        // DIFAT[0]: the FAT is sector 0
    // The header already holds 80 bytes, and 108 more DIFAT slots fill it to exactly 512 bytes,
    // which is one sector.
    for (int i = 1; i < 109; ++i)
        put32(header, free);

    QByteArray fat;
    put32(fat, fatSect);
    put32(fat, end);  // directory
    // Sector 0 is the FAT and sector 1 the directory, so the stream begins at sector 2 and each
    // sector chains to the next. A 4096-byte stream uses 8 sectors: sector 2 points to 3, and so
    // on, until sector 9 ends the chain. One FAT sector holds 128 entries, so at most 126 stream
    // sectors fit.
    for (quint32 s = 0; s < streamSectors; ++s)
        put32(fat, s + 1 == streamSectors ? end : 2 + s + 1);
    while (fat.size() < 512)
        put32(fat, free);

    auto entry = [&](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = utf16(name);
        e.append(2, '\0');
        // The stored name length counts the UTF-16 terminator: "Workbook" gives 8*2 + 2 = 18. An
        // empty name stores 0.
        const quint16 nameBytes = name.isEmpty() ? 0 : quint16(e.size());
        e.append(64 - e.size(), '\0');
        put16(e, nameBytes);
        e.append(char(type));
        e.append(char(1));  // black
        put32(e, none);
        put32(e, none);
        put32(e, child);
        e.append(16 + 4 + 16, '\0');
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray dir;
    // The root has no mini stream, so its start is the end marker and its size is 0. Its child is
    // entry 1, the Workbook stream, which starts at sector 2. The two empty entries fill the
    // directory to 4 * 128 = 512 bytes, one sector.
    dir += entry(u"Root Entry"_s, 5, 1, end, 0);
    dir += entry(u"Workbook"_s, 2, none, 2, quint32(stream.size()));
    dir += entry(QString(), 0, none, 0, 0);
    dir += entry(QString(), 0, none, 0, 0);
    return header + fat + dir + stream;
}

}  // namespace xls

// cells[row][column]: QString (shared string), int (RK integer), double (number), QDate (date
// number), null (no cell).
inline QByteArray makeXls(const QString& sheetName, const QList<QVariantList>& cells)
{
    using namespace xls;
    // Distinct strings are kept in first-seen order, and a string cell stores its position in this
    // list as its index into the shared-string table.
    QStringList strings;
    for (const auto& row : cells)
        for (const QVariant& v : row)
            if (v.typeId() == QMetaType::QString && !strings.contains(v.toString()))
                strings << v.toString();

    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    QByteArray cp;
    put16(cp, 0x04B0);
    record(globals, 0x0042, cp);
    QByteArray dm;
    put16(dm, 0);
    record(globals, 0x0022, dm);
    // 16 default XF records (format 0), then one cell XF with the built-in date format 14.
    for (int i = 0; i <= 16; ++i) {
        QByteArray xf;
        put16(xf, 0);                   // font
        put16(xf, i == 16 ? 14 : 0);    // number format
        put16(xf, i < 15 ? 0xFFF5 : 0x0001);
        xf.append(14, '\0');
        record(globals, 0x00E0, xf);
    }
    // Remembered so the sheet's stream offset can be patched later, 4 bytes past the record start,
    // just after the type and length.
    const int boundSheetAt = globals.size();
    QByteArray sheetRec;
    put32(sheetRec, 0);  // patched below
    sheetRec.append(char(0));
    sheetRec.append(char(0));
    // The name length is a single byte of characters, followed by the flag byte 1 and the UTF-16
    // characters written by utf16.
    sheetRec.append(char(sheetName.size()));
    sheetRec.append(char(1));
    sheetRec += utf16(sheetName);
    record(globals, 0x0085, sheetRec);
    QByteArray sst;
    // Both counts are set to the number of distinct strings.
    put32(sst, quint32(strings.size()));
    put32(sst, quint32(strings.size()));
    for (const QString& s : strings) {
        put16(sst, quint16(s.size()));
        sst.append(char(1));
        sst += utf16(s);
    }
    record(globals, 0x00FC, sst);
    record(globals, 0x000A, {});

    QByteArray sheet;
    record(sheet, 0x0809, bof(0x0010));
    int columns = 0;
    for (const auto& row : cells)
        columns = qMax(columns, int(row.size()));
    QByteArray dim;
    put32(dim, 0);
    // The row and column bounds end one past the last: 3 rows and 2 columns give 0..3 and 0..2. A
    // null cell still widens the column count.
    put32(dim, quint32(cells.size()));
    put16(dim, 0);
    put16(dim, quint16(columns));
    put16(dim, 0);
    record(sheet, 0x0200, dim);
    for (int r = 0; r < cells.size(); ++r) {
        for (int c = 0; c < cells[r].size(); ++c) {
            const QVariant& v = cells[r][c];
            if (v.isNull())
                continue;
            QByteArray d;
            put16(d, quint16(r));
            put16(d, quint16(c));
            switch (v.typeId()) {
            case QMetaType::QString:
                put16(d, 15);
                put32(d, quint32(strings.indexOf(v.toString())));
                record(sheet, 0x00FD, d);
                break;
            case QMetaType::Int:
                put16(d, 15);
                // The integer sits above two flag bits: 5 becomes 5<<2 | 2 = 22.
                put32(d, quint32(v.toInt()) << 2 | 0x02);
                record(sheet, 0x027E, d);
                break;
            case QMetaType::QDate:
                put16(d, 16);
                // The date is stored as days since 1899-12-30, so 1900-01-01 is written as 2.0.
                putDouble(d, double(QDate(1899, 12, 30).daysTo(v.toDate())));
                record(sheet, 0x0203, d);
                break;
            default:
                put16(d, 15);
                putDouble(d, v.toDouble());
                record(sheet, 0x0203, d);
                break;
            }
        }
    }
    record(sheet, 0x000A, {});

    QByteArray stream = globals + sheet;
    const quint32 sheetOffset = quint32(globals.size());
    // The sheet part begins right after the globals, so its offset is globals.size(). It is
    // written over the zero placeholder inside the joined stream.
    qToLittleEndian(sheetOffset, stream.data() + boundSheetAt + 4);
    return compoundFile(stream);
}

}  // namespace wd::test
