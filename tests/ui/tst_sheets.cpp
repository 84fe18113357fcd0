/*
 * Round-trip and reading tests for the sheet functions: fixture rows full of easily lost values
 * are written as .xlsx or .csv, read back, and compared cell by cell with the text a spreadsheet
 * shows for them. trickyTable and trickyExpected build the input and its expected rows side by
 * side, so a change to one needs the same change in the other. Further tests read .xls files built
 * by hand or by an office suite, .xlsx parts in the style of other writers, and CSV in several
 * encodings and quotings. They also check the messages for files that must be refused and that a
 * cancelled export leaves the earlier file untouched. A last test streams a 100,000-row sheet with
 * progress reports and reads it back whole.
 */
#include "sheets/sheets.h"

#include "sheettestutil.h"
#include "xlsfixture.h"
#include "xlsxforeign.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <iconv.h>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::test;

// Registers the list type so QTest::addColumn and QFETCH can carry expected rows in
// readCsvEncodingsAndQuoting.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

const QString kTitle = u"客户资料"_s;
const QStringList kColumns{u"客户姓名"_s, u"联系电话"_s, u"手工编码"_s,
                           u"订单号"_s,   u"数量"_s,     u"金额"_s,
                           u"最后订水时间"_s, u"备用1"_s};
// Indexes of the columns written as text: phone, hand code and order number, whose leading zeros
// and long digit runs must survive.
const QSet<int> kText{1, 2, 3};

// Rows with the values that get lost most easily, and what a spreadsheet shows for them.
QList<QVariantList> trickyRows()
{
    // Row 1 puts a qlonglong in the text order column; row 2 puts a double in the text phone
    // column. 0.1 + 0.2 and -0.00001 test number text, and "=1+2" and "+86…" test the formula
    // guard. 1234567890123456789 has more digits than a double holds exactly.
    return {
        {u"张三"_s, u"13800001111"_s, u"0012"_s, qlonglong(202612120001LL), 3, 12.5,
         QDate(2026, 12, 12), u"楼下&<门卫>"_s},
        {u"李四"_s, 13912345678.0, u"007"_s, u"202612120002"_s, QVariant(),
         0.1 + 0.2, QDateTime(QDate(2026, 12, 12), QTime(8, 30)), QVariant()},
        {u"王五\n二楼"_s, u"+8613800001111"_s, u"=1+2"_s, QVariant(), 0, -0.00001,
         QString(), u"\"引号\",逗号"_s},
        {u"赵六"_s, u"0755-8888"_s, QString(), QVariant(), qlonglong(1234567890123456789LL),
         -7, QVariant(), u"  前后空格 "_s},
    };
}

QList<QStringList> trickyExpected()
{
    // The title row comes first. Row 2 has seven cells because its last value is empty; its
    // date-time shows with seconds, and its number in the text column has no decimal point.
    return {
        kColumns,
        {u"张三"_s, u"13800001111"_s, u"0012"_s, u"202612120001"_s,
         u"3"_s, u"12.5"_s, u"2026-12-12"_s, u"楼下&<门卫>"_s},
        {u"李四"_s, u"13912345678"_s, u"007"_s, u"202612120002"_s,
         QString(), u"0.3"_s, u"2026-12-12 08:30:00"_s},
        {u"王五\n二楼"_s, u"+8613800001111"_s, u"=1+2"_s, QString(),
         u"0"_s, u"-0.00001"_s, QString(), u"\"引号\",逗号"_s},
        {u"赵六"_s, u"0755-8888"_s, QString(), QString(), u"1234567890123456789"_s,
         u"-7"_s, QString(), u"  前后空格 "_s},
    };
}

SheetTable trickyTable(int extraRows)
{
    SheetTable t{kTitle, kColumns, kText, trickyRows()};
    // Extra rows carry six values, so columns 6 and 7 stay empty. The phone is "0" followed by
    // 13800000000 + i, e.g. "013800000000" for i = 0, and the code is i padded to four digits,
    // e.g. "0000".
    for (int i = 0; i < extraRows; ++i)
        t.rows << QVariantList{u"客户%1"_s.arg(i), u"0%1"_s.arg(13800000000LL + i),
                               u"%1"_s.arg(i, 4, 10, QLatin1Char('0')), QVariant(), i, i * 0.25};
    return t;
}

QList<QStringList> trickyExpected(int extraRows)
{
    QList<QStringList> rows = trickyExpected();
    // Each expected extra row mirrors trickyTable: the empty column 3 becomes an empty string, and
    // the amount goes through sheetNumberText, e.g. sheetNumberText(0.75) for i = 3.
    for (int i = 0; i < extraRows; ++i)
        rows << QStringList{u"客户%1"_s.arg(i), u"0%1"_s.arg(13800000000LL + i),
                            u"%1"_s.arg(i, 4, 10, QLatin1Char('0')), QString(), QString::number(i),
                            sheetNumberText(i * 0.25)};
    // A row ends at its last non-empty cell.
    for (QStringList& r : rows)
        while (!r.isEmpty() && r.last().isEmpty())
            r.removeLast();
    return rows;
}

QByteArray toGbk(const QString& text)
{
    const QByteArray in = text.toUtf8();
    // Converts UTF-8 to GBK, so a CSV in a legacy Chinese encoding can be built.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // Room for twice the UTF-8 length plus 8 bytes; each Chinese character used here takes 3 bytes
    // in UTF-8 and 2 in GBK, so the output fits.
    QByteArray out(in.size() * 2 + 8, '\0');
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // dstLeft is the part of the buffer iconv left unused, so truncating by it keeps only the
    // converted bytes.
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

}  // namespace

class TestSheets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Text columns keep every digit, numbers stay numbers, positions of empty cells are kept; both
    // the compact layout of short sheets and the streamed layout of long ones.
    void xlsxRoundTrip_data()
    {
        QTest::addColumn<int>("extraRows");
        QTest::newRow("short sheet, shared strings") << 0;
        QTest::newRow("long sheet, streamed") << 5000;
    }
    void xlsxRoundTrip()
    {
        QFETCH(int, extraRows);
        // The extra row count goes into the file name, so the two rows never share a file.
        const QString path = dir_.filePath(u"往返%1.xlsx"_s.arg(extraRows));
        QString error;
        QVERIFY2(writeXlsx(path, trickyTable(extraRows), &error), qPrintable(error));
        QVERIFY(error.isEmpty());

        const SheetData data = readXlsx(path);
        QVERIFY2(data.ok(), qPrintable(data.error));
        const QList<QStringList> expected = trickyExpected(extraRows);
        // Row counts are compared first, so a missing or extra row fails clearly before cells are
        // compared one by one.
        QCOMPARE(data.rows.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(data.rows[r], expected[r]);

        // Bold titles, frozen title row, widths set and text columns formatted as text.
        const QByteArray sheet = zipMember(path, "xl/worksheets/sheet1.xml");
        QVERIFY(sheet.contains("<cols>"));
        QVERIFY(sheet.contains("<pane "));
        QVERIFY(zipMember(path, "xl/styles.xml").contains("<b/>"));
        QVERIFY(zipMember(path, "xl/styles.xml").contains("formatCode=\"@\""));
        QVERIFY(zipMember(path, "xl/workbook.xml").contains(kTitle.toUtf8()));
        QVERIFY(zipMember(path, "docProps/core.xml").contains("<dc:title>" + kTitle.toUtf8()));
        // No file, hidden or visible, whose name contains .part may remain in the folder after a
        // write.
        QVERIFY(QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files).filter(u".part"_s).isEmpty());
    }

    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("phone") << 13800001111.0 << "13800001111";
        QTest::newRow("order number") << 202612120001.0 << "202612120001";
        QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
        QTest::newRow("money") << -3.25 << "-3.25";
        QTest::newRow("small") << 0.00001 << "0.00001";
        QTest::newRow("fraction") << 1234567.891 << "1234567.891";
        // Negative zero must print as 0, not -0.
        QTest::newRow("negative zero") << -0.0 << "0";
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(sheetNumberText(value), text);
    }

    // Sheets written by other programs: rich text, phonetic guides, cells without references,
    // skipped rows, booleans, formulas, escapes, prefixed element names.
    void xlsxFromOtherWriters()
    {
        const QString path = dir_.filePath(u"外来.xlsx"_s);
        QVERIFY(makeZip(path, foreignXlsxParts()));
        const SheetData data = readXlsx(path);
        QVERIFY2(data.ok(), qPrintable(data.error));
        // Row 4 has 27 cells so that its last, at index 26, is column AA; the cells between hold
        // empty strings.
        QStringList row4(27);
        // The expected text keeps _x0041_ as it stands.
        row4[1] = u"A\rB_x0041_"_s;
        row4[3] = u"#N/A"_s;
        row4[26] = u"2.5"_s;
        // The empty second row keeps the rows after it at their positions.
        const QList<QStringList> expected{
            {u"客户姓名"_s, QString(), u"联系电话"_s},
            {},
            {u"张三 "_s, u"TRUE"_s, u"13800001111"_s, QString(),
             u"张三 x"_s, u"46368"_s},
            row4,
        };
        QCOMPARE(data.rows, expected);
        // cell counts rows and columns from 0, so (2, 5) is the sixth cell of the third row. A
        // place outside the data, such as (9, 9), gives an empty string.
        QCOMPARE(data.cell(2, 5), u"46368"_s);
        QCOMPARE(data.cell(9, 9), QString());
    }

    // Commas, quotes and line breaks survive; formulas are defused in the file and restored on reading.
    void csvRoundTrip()
    {
        const QString path = dir_.filePath(u"往返.csv"_s);
        QString error;
        QVERIFY2(writeCsv(path, trickyTable(3), &error), qPrintable(error));
        const QByteArray bytes = readFile(path);
        // A UTF-8 byte-order mark comes first, then the title row.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "客户姓名,联系电话,"));
        // Text starting with = or + gets a leading apostrophe in the file; the reader removes it
        // again, which the comparison with trickyExpected(3) below checks.
        QVERIFY(bytes.contains(",'=1+2,"));
        QVERIFY(bytes.contains("\"王五\n二楼\",'+8613800001111,"));
        // Quotes inside a field are doubled and the field is quoted; rows end in CRLF.
        QVERIFY(bytes.contains(",\"\"\"引号\"\",逗号\"\r\n"));
        // Leading and trailing blanks are kept by quoting the field.
        QVERIFY(bytes.contains(",\"  前后空格 \"\r\n"));
        QVERIFY(bytes.contains(",-7,"));  // a number is not a formula

        const SheetData data = readCsv(path);
        QVERIFY2(data.ok(), qPrintable(data.error));
        QCOMPARE(data.rows, trickyExpected(3));
    }

    // Writing and reading are exact inverses for every text: escapes of the .xlsx format and the
    // formula guard of .csv written literally, control characters, leading apostrophes.
    void everyTextReadsBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("xlsx escape written literally") << u"_x0041_"_s;
        QTest::newRow("escape of the underscore itself") << u"a_x005F_b"_s;
        QTest::newRow("escape in lower-case hex") << u"_x00e9__x0041_"_s;
        QTest::newRow("not an escape") << u"_x00G1_ _x41_ _X0041_"_s;
        // Texts that already start with an apostrophe must survive both the guard on writing and
        // its removal on reading, so an apostrophe before = or - has to come back as it was.
        QTest::newRow("guard-like apostrophe and =") << u"'=1+1"_s;
        QTest::newRow("guard-like apostrophe and -") << u"'-5"_s;
        QTest::newRow("two apostrophes and @") << u"''@x"_s;
        QTest::newRow("apostrophe before text") << u"'abc"_s;
        QTest::newRow("lone apostrophe") << u"'"_s;
        QTest::newRow("formula") << u"=1+1"_s;
        QTest::newRow("plus") << u"+8613800001111"_s;
        QTest::newRow("minus") << u"-5"_s;
        QTest::newRow("at") << u"@x"_s;
        QTest::newRow("tab-led") << u"\t东区"_s;
        QTest::newRow("carriage return") << u"\r东区\r\n二楼"_s;
        QTest::newRow("control characters") << u"a\x01b\x1F"_s;
        QTest::newRow("quotes, percent, underscore, backslash") << u"\"王\"%_\\x"_s;
        QTest::newRow("emoji") << u"水\U0001F4A7站"_s;
        QTest::newRow("300 characters") << QString(300, QChar(u'长'));
        QTest::newRow("full-width digits") << u"１３８０００"_s;
        QTest::newRow("surrounding blanks") << u"  人民路17号 \u3000"_s;
        QTest::newRow("escape-like text before a control character") << u"_x0041\r"_s;
        QTest::newRow("tab in a title") << u"客户\t姓名"_s;
        QTest::newRow("byte-order mark first") << u"\uFEFF客户"_s;
    }
    void everyTextReadsBackExactly()
    {
        QFETCH(QString, text);
        for (const char* suffix : {"xlsx", "csv"}) {
            const QString path = dir_.filePath(u"原样."_s + QLatin1String(suffix));
            // In a text column and in a plain one, and as a title.
            const SheetTable table{kTitle, {text, u"b"_s}, {0}, {QVariantList{text, text}}};
            QString error;
            QVERIFY2(writeSheet(path, table, &error), qPrintable(error));
            const SheetData data = readSheet(path);
            QVERIFY2(data.ok(), qPrintable(data.error));
            // Read back, the header row comes first, then the data row.
            QCOMPARE(data.rows, (QList<QStringList>{{text, u"b"_s}, {text, text}}));
        }
    }

    // The same over random texts of the characters that escapes, quoting, separators and the
    // formula guard turn on (seeded, so a failure repeats).
    void randomTextsReadBackExactly()
    {
        // The pieces include whole and partial escapes, guard characters, separators, quotes, line
        // breaks, control characters, a byte-order mark, U+3000, U+FFFE and a character outside
        // the BMP.
        static const QStringList pieces{u"_"_s, u"x"_s, u"0"_s, u"4"_s, u"1"_s, u"A"_s, u"d"_s, u"F"_s, u"'"_s,
                                        u"="_s, u"+"_s, u"-"_s, u"@"_s, u"\t"_s, u"\r"_s, u"\n"_s, u"\""_s, u","_s,
                                        u" "_s, u"\x01"_s, u"\x1F"_s, u"客"_s, u"户"_s, u"\uFEFF"_s, u"\u3000"_s,
                                        u"\uFFFE"_s, u"\U0001F4A7"_s, u"_x0041_"_s, u"_x005F_"_s, u"_x00"_s};
        // The fixed seed 29 makes every run draw the same texts.
        QRandomGenerator rng(29);
        auto text = [&] {
            QString t;
            // 1 to 12 pieces per text, since bounded(12) gives 0 to 11.
            const int n = 1 + rng.bounded(12);
            for (int i = 0; i < n; ++i)
                t += pieces[rng.bounded(int(pieces.size()))];
            return t;
        };
        for (int round = 0; round < 150; ++round) {
            // A braced list evaluates its elements left to right, so the draws happen in the same
            // order on every compiler and the seed rebuilds the same table.
            SheetTable table{kTitle, {text(), text(), text()}, {1}, {}};
            // The expected rows start with the column headers.
            QList<QStringList> expected{table.columns};
            for (int r = 0; r < 3; ++r) {
                const QStringList row{text(), text(), text()};
                table.rows << QVariantList{row[0], row[1], row[2]};
                expected << row;
            }
            for (const char* suffix : {"xlsx", "csv"}) {
                const QString path = dir_.filePath(u"随机."_s + QLatin1String(suffix));
                QString error;
                QVERIFY2(writeSheet(path, table, &error), qPrintable(error));
                const SheetData data = readSheet(path);
                QVERIFY2(data.ok(), qPrintable(data.error));
                // Failures are shown as compact JSON, so control characters and line breaks appear
                // escaped in the message.
                auto shown = [](const QList<QStringList>& rows) {
                    QJsonArray all;
                    for (const QStringList& r : rows)
                        all.append(QJsonArray::fromStringList(r));
                    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
                };
                QVERIFY2(data.rows == expected, qPrintable(u"round %1, %2: %3 came back as %4"_s.arg(round).arg(
                                                    QLatin1String(suffix), shown(expected), shown(data.rows))));
            }
        }
    }

    void readCsvEncodingsAndQuoting_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        const QList<QStringList> names{{u"姓名"_s, u"电话"_s},
                                       {u"张三"_s, u"0012"_s}};
        const QString text = u"姓名,电话\r\n张三,0012\r\n"_s;
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" + text.toUtf8()) << names;
        QTest::newRow("UTF-8 without BOM, LF") << u"姓名,电话\n张三,0012"_s.toUtf8() << names;
        QTest::newRow("GBK") << toGbk(text) << names;
        // Copies the string's code units as they lie in memory after an FF FE mark, which is
        // little-endian only on a little-endian host.
        QByteArray utf16("\xFF\xFE");
        utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16 with BOM") << utf16 << names;
        // Tab separation is recognised from the content alone, under the same .csv name.
        QTest::newRow("tab separated") << u"姓名\t电话\r\n张三\t0012\r\n"_s.toUtf8() << names;
        QTest::newRow("quoted comma, quote, line break")
            << QByteArray("a,\"b,c\"\r\n\"x\r\ny\",\"he said \"\"hi\"\"\",\r\n")
            << QList<QStringList>{{"a", "b,c"}, {"x\r\ny", "he said \"hi\""}};
        // A blank line still counts as a row, while the last line of only commas leaves no row.
        QTest::newRow("empty middle row keeps row numbers")
            << QByteArray("a\n\nb\n,,\n") << QList<QStringList>{{"a"}, {}, {"b"}};
        // Here the apostrophe is removed before =, - and @ but kept before x.
        QTest::newRow("formula guard undone") << QByteArray("'=SUM(A1),'-5,'x,'@a\n")
                                              << QList<QStringList>{{"=SUM(A1)", "-5", "'x", "@a"}};
        // An unclosed quote takes the rest of the file into its field, line break included.
        QTest::newRow("unterminated quote") << QByteArray("a,\"bc\nd") << QList<QStringList>{{"a", "bc\nd"}};
        // An empty file reads successfully and gives no rows.
        QTest::newRow("empty file") << QByteArray() << QList<QStringList>{};
    }
    void readCsvEncodingsAndQuoting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        const QString path = dir_.filePath(u"读入.csv"_s);
        QVERIFY(writeFile(path, bytes));
        const SheetData data = readCsv(path);
        QVERIFY2(data.ok(), qPrintable(data.error));
        QCOMPARE(data.rows, rows);
        // readSheet must reach the same rows through content detection.
        QCOMPARE(readSheet(path).rows, rows);
    }

    void readXlsBuiltByHand()
    {
        const QString path = dir_.filePath(u"手工.xls"_s);
        // The last row has six values under five titles, and its sixth cell is expected back as
        // well.
        QVERIFY(writeFile(path, makeXls(u"客户"_s, {
                                            {u"客户姓名"_s, u"联系电话"_s, u"数量"_s,
                                             u"金额"_s, u"最后订水时间"_s},
                                            {u"张三"_s, u"0012"_s, 3, 12.5, QDate(2026, 12, 12)},
                                            {u"李四"_s, 13800001111.0, QVariant(), -0.25, QVariant(),
                                             u"备注"_s},
                                        })));
        const QList<QStringList> expected{
            {u"客户姓名"_s, u"联系电话"_s, u"数量"_s, u"金额"_s,
             u"最后订水时间"_s},
            {u"张三"_s, u"0012"_s, u"3"_s, u"12.5"_s,
             u"2026-12-12"_s},
            {u"李四"_s, u"13800001111"_s, QString(), u"-0.25"_s, QString(),
             u"备注"_s},
        };
        const SheetData data = readXls(path);
        QVERIFY2(data.ok(), qPrintable(data.error));
        QCOMPARE(data.rows, expected);
        QCOMPARE(readSheet(path).rows, expected);
    }

    // The office suite opens our .xlsx (its CSV of the sheet shows the same cells) and its .xls
    // of it reads back the same.
    void officeSuiteOpensOurFiles()
    {
        // The whole test is skipped where no office suite is installed.
        if (!officeAvailable())
            QSKIP("no office suite (soffice) on this machine");
        const QString path = dir_.filePath(u"suite.xlsx"_s);
        SheetTable table = trickyTable(20);
        QString error;
        QVERIFY2(writeXlsx(path, table, &error), qPrintable(error));
        const QList<QStringList> expected = trickyExpected(20);

        QTemporaryDir out;
        // The office suite converts our file to CSV and readCsv reads that, so the suite's view of
        // the cells is compared with trickyExpected(20).
        const QString csv = officeConvert(path, u"csv:Text - txt - csv (StarCalc):44,34,76"_s, out.path(),
                                          u"csv"_s);
        QVERIFY2(!csv.isEmpty(), "the office suite could not convert the .xlsx");
        const SheetData viaCsv = readCsv(csv);
        QVERIFY2(viaCsv.ok(), qPrintable(viaCsv.error));
        QCOMPARE(viaCsv.rows, expected);

        // The suite then writes an .xls, which is read both by readXls directly and through
        // readSheet's content detection.
        const QString xls = officeConvert(path, u"xls"_s, out.path(), u"xls"_s);
        QVERIFY2(!xls.isEmpty(), "the office suite could not write an .xls");
        const SheetData viaXls = readXls(xls);
        QVERIFY2(viaXls.ok(), qPrintable(viaXls.error));
        QCOMPARE(viaXls.rows, expected);
        QCOMPARE(readSheet(xls).rows, expected);
    }

    void readErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");  // "-" for no file, "/" for a folder
        QTest::addColumn<QString>("error");
        const QString corrupt = u"无法读取文件：文件已损坏或不是有效的电子表格文件"_s;
        QTest::newRow("missing") << "无.xlsx" << QByteArray("-") << "无法读取文件：文件不存在";
        QTest::newRow("folder") << "夹.csv" << QByteArray("/") << "无法读取文件：这是一个文件夹，不是文件";
        QTest::newRow("text named .xlsx") << "假.xlsx" << QByteArray("姓名,电话\n") << corrupt;
        QTest::newRow("text named .xls") << "假.xls" << QByteArray("<html>表格</html>") << corrupt;
        // "zip" makes a real archive holding only a text member: a zip file with no workbook in
        // it.
        QTest::newRow("zip without sheet") << "空.xlsx" << QByteArray("zip") << corrupt;
        // The NUL byte in the middle keeps this content from being taken as text.
        QTest::newRow("binary named .csv") << "二进制.csv" << QByteArray("ab\0cd", 5)
                                          << "无法读取文件：不是文本文件，或文字编码无法识别（请存为 UTF-8 或 GBK 编码的 CSV 文件）";
        QTest::newRow("other type") << "文档.doc" << QByteArray("abc")
                                   << "无法读取文件：不支持的文件类型（请用 .xlsx、.xls 或 .csv 文件）";
    }
    void readErrors()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString path = dir_.filePath(name);
        if (bytes == "/")
            QVERIFY(QDir(dir_.path()).mkpath(name));
        else if (bytes == "zip")
            QVERIFY(makeZip(path, {{"readme.txt", "no workbook"}}));
        else if (bytes != "-")
            QVERIFY(writeFile(path, bytes));
        const SheetData data = readSheet(path);
        QCOMPARE(data.error, error);
        // Every refusal leaves no rows.
        QVERIFY(data.rows.isEmpty());
    }

    // The content decides the reader, whatever the extension says.
    void readSheetSniffsContent()
    {
        const QString xlsxAsXls = dir_.filePath(u"实为xlsx.xls"_s);
        // .xlsx content under an .xls name still reads back as the same fixture rows.
        QVERIFY(writeXlsx(xlsxAsXls, trickyTable(0)));
        QCOMPARE(readSheet(xlsxAsXls).rows, trickyExpected(0));
        const QString xlsAsXlsx = dir_.filePath(u"实为xls.xlsx"_s);
        QVERIFY(writeFile(xlsAsXlsx, makeXls(u"S"_s, {{u"甲"_s, 1}})));
        QCOMPARE(readSheet(xlsAsXlsx).rows, (QList<QStringList>{{u"甲"_s, u"1"_s}}));
    }

    void writeErrorsKeepExistingFile_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xlsx") << "xlsx";
        QTest::newRow("csv") << "csv";
    }
    void writeErrorsKeepExistingFile()
    {
        QFETCH(QString, suffix);
        QString error;
        // The parent folder does not exist, so the write fails and the error text begins by saying
        // so.
        QVERIFY(!writeSheet(dir_.filePath(u"没有/文件夹."_s + suffix), trickyTable(0), &error));
        QVERIFY2(error.startsWith(u"无法写入文件：文件夹不存在"_s), qPrintable(error));

        // A cancelled export leaves the earlier file as it was and no partial file behind.
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(u"旧."_s + suffix);
        QVERIFY(writeFile(path, "old content"));
        auto w = SheetWriter::create(path);
        // The callback lets the export go on only while fewer than 1000 rows are reported done.
        w->setProgress([](qint64 done, qint64) { return done < 1000; });
        // 0 is passed where other calls pass the expected row count.
        QVERIFY(w->begin(kTitle, kColumns, kText, 0));
        bool ok = true;
        for (int i = 0; ok && i < 5000; ++i)
            ok = w->addRow({u"客户"_s, i});
        QVERIFY(!ok);
        QVERIFY(w->cancelled());
        // Exactly 1024 rows are expected at cancelling, although the callback refuses from 1000
        // on; how often the writer reports progress decides this count.
        QCOMPARE(w->rowsWritten(), 1024);
        QCOMPARE(w->error(), u"导出已取消"_s);
        // finish must also fail once the export has been cancelled.
        QVERIFY(!w->finish());
        // The writer is destroyed before the checks, so they see the folder as it will stay.
        w.reset();
        QCOMPARE(readFile(path), QByteArray("old content"));
        // Only the old file remains, with no partial or hidden file beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    }

    // 100,000 rows go through the streaming writer with progress reports and read back whole.
    void streamingLargeSheet()
    {
        const QString path = dir_.filePath(u"大表.xlsx"_s);
        auto w = SheetWriter::create(path);
        QList<qint64> reports;
        // Records every done count. Returning total == 100000 lets the write continue only while
        // the total reported is the row count given to begin.
        w->setProgress([&](qint64 done, qint64 total) {
            reports << done;
            return total == 100000;
        });
        QVERIFY(w->begin(kTitle, {u"编号"_s, u"电话"_s, u"金额"_s}, {1}, 100000));
        // Column 1, the phone, is a text column, so the leading zero of "0" followed by
        // 13800000000 + i is kept.
        for (int i = 0; i < 100000; ++i)
            QVERIFY(w->addRow({i, u"0%1"_s.arg(13800000000LL + i), i / 4.0}));
        QVERIFY2(w->finish(), qPrintable(w->error()));
        QCOMPARE(w->rowsWritten(), 100000);
        // More than 100 reports over 100,000 rows, never going backwards, with the last at the
        // full count.
        QVERIFY(reports.size() > 100);
        QVERIFY(std::is_sorted(reports.begin(), reports.end()));
        QCOMPARE(reports.last(), 100000);

        const SheetData data = readSheet(path);
        QVERIFY2(data.ok(), qPrintable(data.error));
        // 100,000 rows plus the title row.
        QCOMPARE(data.rows.size(), 100001);
        // Index 50001 holds i = 50000: the phone is 13800000000 + 50000 with its leading zero, and
        // 50000 / 4.0 = 12500 shows without decimals. The last row, i = 99999, gives 24999.75.
        QCOMPARE(data.rows[50001], (QStringList{u"50000"_s, u"013800050000"_s, u"12500"_s}));
        QCOMPARE(data.rows.last(), (QStringList{u"99999"_s, u"013800099999"_s, u"24999.75"_s}));
    }

private:
    // One temporary folder for every test, removed with the test object; file names inside it are
    // reused across rows.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestSheets)
#include "tst_sheets.moc"
