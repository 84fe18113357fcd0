// Damaged and random files: every reader answers with rows or with its error text, and never
// crashes or hangs.

#include "sheets/sheets.h"

#include "sheettestutil.h"
#include "xlsfixture.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::test;

namespace {

// Names hold a quote, a comma and a line break, so a writer must quote and escape them. Phones
// keep a leading zero, and amounts are i × 1.25.
SheetTable sample()
{
    SheetTable t{u"客户资料"_s, {u"客户姓名"_s, u"联系电话"_s, u"金额"_s}, {1}, {}};
    // 60 rows plus the title row gives the 61 rows checked after reading the good file.
    for (int i = 0; i < 60; ++i)
        t.rows << QVariantList{u"客户\"%1\",\n楼"_s.arg(i), u"0%1"_s.arg(i), i * 1.25};
    return t;
}

QByteArray truncated(QRandomGenerator& rng, const QByteArray& b)
{
    // bounded(n) returns 0 to n−1, so the copy is always at least one byte shorter. A 100-byte
    // file keeps 0–99 bytes, and an empty one stays empty because of the qMax floor.
    return b.left(rng.bounded(qMax<qsizetype>(1, b.size())));
}

QByteArray flipped(QRandomGenerator& rng, QByteArray b)
{
    // Sets 1 to 20 random positions to random bytes. A position may be hit twice and a byte may
    // get its old value back, so a copy can come out unchanged.
    const int flips = 1 + rng.bounded(20);
    for (int i = 0; i < flips && !b.isEmpty(); ++i)
        b[rng.bounded(b.size())] = char(rng.bounded(256));
    return b;
}

// The prefix followed by 0 to 4095 random bytes.
QByteArray noise(QRandomGenerator& rng, const QByteArray& prefix)
{
    QByteArray b = prefix;
    const int n = rng.bounded(4096);
    for (int i = 0; i < n; ++i)
        b.append(char(rng.bounded(256)));
    return b;
}

// A damaged copy: cut short, bytes changed, or noise after the right signature.
QByteArray mutate(QRandomGenerator& rng, const QByteArray& good, int i)
{
    // i % 3 rotates the three kinds, so 300 cases give each kind 100 files.
    switch (i % 3) {
    case 0:
        return truncated(rng, good);
    case 1:
        return flipped(rng, good);
    default:
        // Keeps only the good file's first 8 bytes, where a format's signature sits, before the
        // noise.
        return noise(rng, good.left(8));
    }
}

}  // namespace

class TestSheetFuzz : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void damagedFiles_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("cases");
        QTest::newRow("xlsx") << "xlsx" << 300;
        QTest::newRow("xls") << "xls" << 300;
        QTest::newRow("csv") << "csv" << 300;
    }
    void damagedFiles()
    {
        QFETCH(QString, suffix);
        QFETCH(int, cases);
        const QString goodPath = dir_.filePath(u"good."_s + suffix);
        // The .xls is built with makeXls and carries an extra date column derived from the amount.
        // The other formats go through writeSheet.
        if (suffix == QLatin1String("xls")) {
            QList<QVariantList> cells{{u"客户姓名"_s, u"联系电话"_s, u"金额"_s,
                                       u"日期"_s}};
            for (const QVariantList& row : sample().rows)
                cells << QVariantList{row[0], row[1], row[2], QDate(2026, 1, 1).addDays(row[2].toInt())};
            QVERIFY(writeFile(goodPath, makeXls(u"客户"_s, cells)));
        } else {
            QVERIFY(writeSheet(goodPath, sample()));
        }
        // The undamaged file must read back whole first. Later refusals are then due to the damage
        // and not to the writer.
        const SheetData good = readSheet(goodPath);
        QVERIFY2(good.ok(), qPrintable(good.error));
        QCOMPARE(good.rows.size(), 61);

        const QByteArray bytes = readFile(goodPath);
        // A fixed seed makes every run produce the same damaged files, so a failure can be
        // repeated.
        QRandomGenerator rng(20261212);
        const QString path = dir_.filePath(u"bad."_s + suffix);
        int refused = 0;
        for (int i = 0; i < cases; ++i) {
            QVERIFY(writeFile(path, mutate(rng, bytes, i)));
            // Each damaged file is read twice: by readSheet and by the reader of the format its
            // suffix names.
            for (const SheetData& d : {readSheet(path), suffix == QLatin1String("xlsx") ? readXlsx(path)
                                                        : suffix == QLatin1String("xls") ? readXls(path)
                                                                                         : readCsv(path)}) {
                // Every answer is either rows or an error starting with "无法读取文件：". A refusal must
                // carry no rows.
                QVERIFY2(d.ok() || d.error.startsWith(u"无法读取文件："_s), qPrintable(d.error));
                QVERIFY(d.ok() || d.rows.isEmpty());
                refused += d.ok() ? 0 : 1;
            }
        }
        // Only .xlsx and .xls are required to refuse at least one damaged copy; damaged .csv bytes
        // may still read as rows.
        if (suffix != QLatin1String("csv"))
            QVERIFY(refused > 0);
    }

    // A sound zip around damaged XML: the parts themselves are cut short or garbled.
    void damagedXmlInsideSoundZip()
    {
        const QString goodPath = dir_.filePath(u"parts.xlsx"_s);
        SheetTable small = sample();
        QVERIFY(writeXlsx(goodPath, small));
        // More than five parts are required, and the five targets below are among them.
        const auto members = zipMembers(goodPath);
        QVERIFY(members.size() > 5);
        QRandomGenerator rng(7);
        const QString path = dir_.filePath(u"parts-bad.xlsx"_s);
        const QList<QByteArray> targets{"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels", "_rels/.rels"};
        // 250 rounds cycle through the 5 targets, 50 each. Because 5 is odd, i % 2 alternates per
        // target, giving each target 25 truncations and 25 byte changes.
        for (int i = 0; i < 250; ++i) {
            const QByteArray target = targets[i % targets.size()];
            // Copied each round, so the damage never piles up across rounds.
            auto changed = members;
            for (auto& [name, data] : changed) {
                if (name != target)
                    continue;
                if (i % 2)
                    data = truncated(rng, data);
                else
                    data = flipped(rng, data);
            }
            // The zip is rebuilt whole; only the contents of one part change.
            QVERIFY(makeZip(path, changed));
            const SheetData d = readXlsx(path);
            QVERIFY2(d.ok() || d.error.startsWith(u"无法读取文件："_s), qPrintable(d.error));
        }
        // Cells far out of a sheet's range are refused, not allocated.
        auto far = members;
        for (auto& [name, data] : far) {
            if (name == "xl/worksheets/sheet1.xml")
                data = R"(<worksheet><sheetData><row r="99999999"><c r="A99999999"><v>1</v></c></row></sheetData></worksheet>)";
        }
        QVERIFY(makeZip(path, far));
        QCOMPARE(readXlsx(path).error, u"无法读取文件：文件内容有误（单元格位置超出范围）"_s);
    }

    // Sheets built from the pieces that brought readers down before: cell references of every
    // shape, rows far apart, shared-string indexes in and out of range, escapes of any code,
    // nesting, entities and DTDs. Every one is read or refused with a reason; none grows large.
    void structuredXlsx()
    {
        QRandomGenerator rng(2929);
        const QString path = dir_.filePath(u"structured.xlsx"_s);
        auto pick = [&](const QList<QByteArray>& from) { return from[rng.bounded(int(from.size()))]; };
        auto number = [&] {
            // Includes values on either side of 1048576, xlsx's last row, the 32-bit int extremes,
            // a value too large for int, an empty value, signs, spaces, exponent and hex forms,
            // plus random values below 2000000.
            return pick({"0", "1", "-1", "7", "1048576", "1048577", "2147483647", "-2147483648", "99999999999", "",
                         "+3", " 5", "1e3", "0x10", QByteArray::number(rng.bounded(2000000))});
        };
        auto reference = [&] {
            // "XFD" is the last xlsx column and "XFE" one past it. Lowercase, empty and symbol
            // letters are mixed in too.
            return pick({"A", "Z", "AA", "XFD", "XFE", "AAAA", "a", "", "-", "_"}) + number();
        };
        auto text = [&] {
            QByteArray t;
            const int n = rng.bounded(6);
            for (int i = 0; i < n; ++i)
                t += pick({"水", "x", "_x0041_", "_x0000_", "_xD800_", "_xDC00_", "_xD83D__xDCA7_", "_x005F_", "&amp;",
                           "&#0;", "&#xD800;", "&e;", "&lt;", "<![CDATA[<]]>", "_x", "\t"});
            return t;
        };
        int refused = 0;
        for (int round = 0; round < 400; ++round) {
            QByteArray strings;
            // A quarter of the rounds have no shared strings at all, and the rest have 0 to 29. A
            // fifth of those are empty <si/>, so "s" cells often point past the end.
            const int stringCount = rng.bounded(4) == 0 ? 0 : rng.bounded(30);
            for (int i = 0; i < stringCount; ++i)
                strings += rng.bounded(5) == 0 ? QByteArray("<si/>") : "<si><t>" + text() + "</t></si>";
            QByteArray sheet;
            const int rows = rng.bounded(20);
            for (int r = 0; r < rows; ++r) {
                // A third of the rows have no r attribute, and two thirds of the cells carry one.
                sheet += rng.bounded(3) == 0 ? QByteArray("<row>") : "<row r=\"" + number() + "\">";
                const int cells = rng.bounded(8);
                for (int c = 0; c < cells; ++c) {
                    QByteArray cell = "<c";
                    if (rng.bounded(3))
                        cell += " r=\"" + reference() + "\"";
                    const QByteArray type = pick({"", "s", "inlineStr", "str", "b", "e", "n", "d"});
                    if (!type.isEmpty())
                        cell += " t=\"" + type + "\"";
                    cell += ">";
                    if (type == "inlineStr")
                        cell += "<is><t>" + text() + "</t></is>";
                    else if (type == "s")
                        cell += "<v>" + number() + "</v>";
                    else
                        cell += "<v>" + (rng.bounded(2) ? number() : text()) + "</v>";
                    // One cell in eight gets 0 to 199 levels of nested <x> elements.
                    const int depth = rng.bounded(8) == 0 ? rng.bounded(200) : 0;
                    cell += QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth) + "</c>";
                    sheet += cell;
                }
                sheet += "</row>";
            }
            QByteArray head = "<?xml version=\"1.0\"?>";
            if (rng.bounded(10) == 0)
                head += "<!DOCTYPE worksheet [<!ENTITY e \"" + QByteArray(4000, 'e') + "\">]>";
            // Only three parts, without content types or relationship parts, so the reader meets a
            // package missing most of its pieces.
            QVERIFY(makeZip(path, {{"xl/worksheets/sheet1.xml", head + "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>"},
                                   {"xl/sharedStrings.xml", "<sst>" + strings + "</sst>"},
                                   {"xl/workbook.xml", "<workbook/>"}}));
            const SheetData d = readXlsx(path);
            QVERIFY2(d.ok() || d.error.startsWith(u"无法读取文件："_s), qPrintable(d.error));
            QVERIFY(d.ok() || d.rows.isEmpty());
            qint64 places = 0;
            for (const QStringList& row : d.rows) {
                // These caps are the "none grows large" check. Each row has at most 16384 columns,
                // cells hold no NUL and at most 32767 characters, and the sheet has at most
                // 1048576 rows and 2000000 cells in all.
                QVERIFY(row.size() <= 16384);
                places += row.size();
                for (const QString& cell : row) {
                    QVERIFY(!cell.contains(QChar(0)));
                    QVERIFY(cell.size() <= 32767);
                }
            }
            QVERIFY(d.rows.size() <= 1048576 && places <= 2000000);
            refused += d.ok() ? 0 : 1;
        }
        // Between 51 and 399 refusals out of 400 rounds shows the inputs are neither all read nor
        // all refused.
        QVERIFY(refused > 50 && refused < 400);  // the inputs reach both sides
    }

    // .csv from its own pieces: quotes opened and never closed, separators of both kinds, line
    // breaks of every kind, long runs of columns.
    void structuredCsv()
    {
        QRandomGenerator rng(2930);
        const QString path = dir_.filePath(u"structured.csv"_s);
        // Runs of 300 and 20000 commas are included. The longer run alone would make a row of more
        // than 16384 columns, so the column cap below is reached.
        const QList<QByteArray> pieces{"\"", "\"\"", ",", "\t", "\r", "\n", "\r\n", "'", "'=", "水", "a", " ",
                                       QByteArray(300, ','), QByteArray(20000, ','), "\xEF\xBB\xBF", "\xFF"};
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes;
            const int n = rng.bounded(60);
            for (int i = 0; i < n; ++i)
                bytes += pieces[rng.bounded(int(pieces.size()))];
            QVERIFY(writeFile(path, bytes));
            const SheetData d = readCsv(path);
            QVERIFY2(d.ok() || d.error.startsWith(u"无法读取文件："_s), qPrintable(d.error));
            for (const QStringList& row : d.rows)
                QVERIFY(row.size() <= 16384);
        }
    }

private:
    QTemporaryDir dir_;
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSheetFuzz)
#include "tst_sheetfuzz.moc"
