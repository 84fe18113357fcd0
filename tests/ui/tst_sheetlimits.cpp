// Files built to crash, freeze or exhaust the desk: each is refused with a message that says
// why, within a memory budget, and the .xls reading program's crash, hang or garbage never
// reaches the desk.

#include "sheets/sheets.h"

#include "sheettestutil.h"
#include "xlsfixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::test;

namespace {

// Peak resident memory allowed for reading one file, in kilobytes, which is the unit Linux uses
// for ru_maxrss: 200 × 1024 KB is 200 MB. The customer-list test holds itself to half of it.
constexpr long kBudgetKb = 200 * 1024;

// Smallest package parts shared by makeXlsx and makeXlsxFromFile: the root relationships point at
// xl/workbook.xml, and the workbook names one sheet "S" under rId1.
const QByteArray kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
const QByteArray kRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const QByteArray kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// Maps rId1 to the sheet part and rId2 to sharedStrings.xml; makeXlsx adds that part only when it
// is given strings.
const QByteArray kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";

// Absolute path of a checked-in hostile file; hostileFilesAreRefused uses QFileInfo::isAbsolute to
// tell these apart from the files it builds in its temporary folder.
QString hostile(const char* name) { return QStringLiteral(HOSTILE_DIR "/") + QLatin1String(name); }

// An .xlsx around the given sheet data (and shared strings, when not empty).
bool makeXlsx(const QString& path, const QByteArray& sheetData, const QByteArray& strings = {})
{
    // Part names paired with their contents, in the order handed to makeZip. The sheet part wraps
    // sheetData in worksheet and sheetData elements, so callers pass only row elements.
    QList<QPair<QByteArray, QByteArray>> parts{{"[Content_Types].xml", kContentTypes},
                                               {"_rels/.rels", kRels},
                                               {"xl/workbook.xml", kWorkbook},
                                               {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                               {"xl/worksheets/sheet1.xml",
                                                "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}};
    // An empty strings argument leaves the package without a shared-strings part.
    if (!strings.isEmpty())
        parts.append({"xl/sharedStrings.xml", "<sst>" + strings + "</sst>"});
    return makeZip(path, parts);
}

// An .xlsx whose sheet part is taken from a file, stored as it is or compressed, so that large
// parts never have to be held in memory by the test.
bool makeXlsxFromFile(const QString& path, const QString& sheetFile, bool compress)
{
    // Writes the archive with libzip directly, so the sheet part can be a file source that libzip
    // reads only when it writes the archive at zip_close. ZIP_TRUNCATE replaces any older archive
    // at path.
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    // Buffer sources over the file-scope constants, with freep 0: libzip neither copies nor frees
    // them, and the constants outlive zip_close.
    for (const auto& [name, data] : QList<QPair<QByteArray, QByteArray>>{{"_rels/.rels", kRels},
                                                                         {"xl/workbook.xml", kWorkbook},
                                                                         {"xl/_rels/workbook.xml.rels", kWorkbookRels}})
        zip_file_add(z, name.constData(), zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0), 0);
    // Start 0 and length -1 take the whole file.
    zip_source_t* src = zip_source_file(z, QFile::encodeName(sheetFile).constData(), 0, -1);
    const zip_int64_t at = zip_file_add(z, "xl/worksheets/sheet1.xml", src, 0);
    // Compression is set on the index of the added entry; level 9 matters only for deflate. On any
    // failure zip_discard closes the archive without writing it.
    if (at < 0 || zip_set_file_compression(z, zip_uint64_t(at), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9) < 0) {
        zip_discard(z);
        return false;
    }
    // zip_close is where every source is read and the archive is written, so a sheet file that
    // cannot be read shows up as a failure here.
    return zip_close(z) == 0;
}

// A file of `repeat` copies of `piece` between head and tail, written in blocks.
bool writeRepeated(const QString& path, const QByteArray& head, const QByteArray& piece, qint64 repeat,
                   const QByteArray& tail)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size())
        return false;
    // Copies per block keep each write near 1 MiB. For "<si/>" (5 bytes) that is 1,048,576 / 5 =
    // 209,715 copies. The qMax guards keep an empty piece from dividing by zero and keep at least
    // one copy per block when a piece is longer than 1 MiB.
    const qint64 perBlock = qMax<qint64>(1, (1 << 20) / qMax<qsizetype>(1, piece.size()));
    const QByteArray block = piece.repeated(perBlock);
    for (qint64 done = 0; done < repeat; done += perBlock) {
        // Full blocks are reused, and the last block holds only what remains, so exactly repeat
        // copies are written. For 2,100,000 copies of "<si/>" that is ten blocks of 209,715 and a
        // final block of 2,850.
        const QByteArray b = done + perBlock <= repeat ? block : piece.repeated(repeat - done);
        if (f.write(b) != b.size())
            return false;
    }
    // Every write's byte count is checked, so a full disk gives false instead of a short file.
    return f.write(tail) == tail.size();
}

// Result of one isolated run: what body returned, the child's peak resident memory in kilobytes,
// and whether the child exited normally with status 0.
struct Outcome {
    QString answer;
    long peakKb = 0;
    // Stays false when the pipe cannot be made. It also stays false when the child dies by a
    // signal (the 20-second alarm, an abort, a crash) or exits with status 3 after a failed write.
    bool finished = false;
};

// Runs body in a process of its own, so that its peak memory is measured alone; a run past 20
// seconds or past 1.5 GB of address space ends in failure instead of taking the machine.
Outcome isolated(const std::function<QString()>& body)
{
    // The pipe carries the child's answer back to the parent.
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // The child runs body in a copy of the test process and leaves with _exit, so the copy never
    // runs exit-time cleanup and never returns into the test framework.
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        // 1536 << 20 bytes is 1.5 GiB, used as both the soft and the hard limit. Allocations past
        // it fail inside the child instead of growing without bound.
        const rlimit as{rlim_t(1536) << 20, rlim_t(1536) << 20};
        setrlimit(RLIMIT_AS, &as);
        // The default action of SIGALRM ends the child after 20 seconds, which the parent sees as
        // a death by signal.
        alarm(20);
        const QByteArray out = body().toUtf8();
        qsizetype at = 0;
        // Loops because write may take fewer bytes than asked. A pipe that stops accepting data
        // ends the child with status 3.
        while (at < out.size()) {
            const ssize_t n = ::write(fds[1], out.constData() + at, size_t(out.size() - at));
            if (n <= 0)
                _exit(3);
            at += n;
        }
        _exit(0);
    }
    ::close(fds[1]);
    Outcome o;
    QByteArray answer;
    char buf[4096];
    ssize_t n;
    // Reads to end of file before waiting, because a child with a large answer blocks on a full
    // pipe until it is drained, so waiting first could deadlock. End of file comes when the
    // child's write end closes at exit.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        answer.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    rusage ru{};
    // wait4 reaps the child and returns the child's own resource usage, so ru_maxrss measures that
    // child alone.
    wait4(pid, &status, 0, &ru);
    o.answer = QString::fromUtf8(answer);
    o.peakKb = ru.ru_maxrss;
    // Only a normal exit with status 0 counts, and the child reaches it only after writing its
    // whole answer.
    o.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return o;
}

// A stand-in for the .xls reading program: a shell script that does what the test asks.
QString fakeReader(const QString& folder, const QByteArray& script)
{
    // Every call uses the same file name in the folder, so a new script replaces the one before.
    const QString path = QDir(folder).filePath(u"fake-xlsread"_s);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The #!/bin/sh line makes the file runnable as a program; the script text follows as given.
    f.write("#!/bin/sh\n" + script + "\n");
    f.close();
    // The owner execute bit is what lets the reader program be started from this path.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The one message expected from every failed run of the .xls reading program, whatever the
// failure; only the password case differs.
const QString kDamaged = u"无法读取文件：文件已损坏或格式不对"_s;

}  // namespace

// Each hostile file is read in a child process through isolated, so a crash or a runaway
// allocation fails one row instead of the whole test binary.
class TestSheetLimits : public QObject {
    Q_OBJECT
private slots:
    // Every file is made inside dir_, so an invalid temporary folder is caught before any test
    // runs.
    void initTestCase() { QVERIFY(dir_.isValid()); }
    // Runs after every test function and every data row, so a fake reader set by one row never
    // carries into the next.
    void cleanup() { setXlsReaderProgram({}); }

    // The files that brought the readers down, small ones kept as files, big ones made here:
    // each is refused with its reason, within the memory budget.
    void hostileFilesAreRefused_data()
    {
        QTest::addColumn<QString>("file");  // a file of the test data, or the name of one made below
        QTest::addColumn<QString>("error");
        QTest::newRow("cells far right widen every row") << hostile("wide-columns.xlsx")
                                                         << "无法读取文件：单元格太多（超过200万个），请分成几个文件导入";
        QTest::newRow("entity used many times") << hostile("entity.xlsx")
                                                << "无法读取文件：文件格式不对（含有文档类型定义）";
        QTest::newRow("elements nested deep") << hostile("deep.xlsx") << "无法读取文件：文件格式不对（元素嵌套过深）";
        // Rows named by a bare file name are built in hostileFilesAreRefused. For example, 20 MiB
        // of newlines is 20,971,520 lines against a limit of 1,048,576. Likewise, 20,000 "a,"
        // pieces plus a line break give 20,001 fields against 16,384.
        QTest::newRow("part of 200 MB") << "bomb.xlsx" << "无法读取文件：文件中的表格太大（解压后超过100 MB）";
        QTest::newRow("part packed 1000 to 1") << "ratio.xlsx"
                                               << "无法读取文件：文件的压缩比异常，可能是恶意构造的文件，没有读取";
        QTest::newRow("millions of empty shared strings") << "strings.xlsx"
                                                          << "无法读取文件：文件中的共享文字太多（超过200万条）";
        QTest::newRow("one text of 50 MB") << "token.xlsx" << "无法读取文件：单元格文字太长（超过32767个字符）";
        QTest::newRow("5 M nested elements, stored") << "nested.xlsx" << "无法读取文件：文件格式不对（元素嵌套过深）";
        QTest::newRow("csv: 20 MB of line breaks") << "lines.csv" << "无法读取文件：行数太多（超过1048576行）";
        QTest::newRow("csv: 20,000 columns") << "columns.csv" << "无法读取文件：列数太多（超过16384列）";
        QTest::newRow("csv: one field of 40,000 characters") << "field.csv"
                                                             << "无法读取文件：单元格文字太长（超过32767个字符）";
        // 25 << 20 copies of the 5-byte "a,b\r\n" make 131,072,000 bytes, well over the 32 MB size
        // limit.
        QTest::newRow("csv: 100 MB") << "big.csv" << "无法读取文件：文件太大（超过32 MB），请分成几个文件导入";
    }
    void hostileFilesAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        // Hostile files from the test data are read in place; the others are built at dir_/file
        // and removed after reading.
        const QString path = QFileInfo(file).isAbsolute() ? file : dir_.filePath(file);
        // scratch holds a large part while it is packed and is removed before reading starts.
        const QString scratch = dir_.filePath(u"part.xml"_s);
        if (file == u"bomb.xlsx"_s || file == u"ratio.xlsx"_s) {
            // A file of zeros takes no room on disk and packs about 1000 to 1.
            QFile zeros(scratch);
            // resize fills the empty file with zeros without writing them. That is 200 MiB for the
            // bomb, past the 100 MB unpacked limit, and 20 MiB for the ratio case, which stays
            // under that size limit.
            QVERIFY(zeros.open(QIODevice::WriteOnly) && zeros.resize(file == u"bomb.xlsx"_s ? (200 << 20) : (20 << 20)));
            zeros.close();
            QVERIFY(makeXlsxFromFile(path, scratch, true));
        } else if (file == u"strings.xlsx"_s) {
            // The scratch file is a whole shared-strings part of 2,100,000 empty entries, above
            // the limit of 2 million. makeXlsx first builds a package with a one-entry part, and
            // that entry is then replaced by this file.
            QVERIFY(writeRepeated(scratch, "<sst>", "<si/>", 2100000, "</sst>"));
            QVERIFY(makeXlsx(path, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "<si><t>x</t></si>"));
            int err = 0;
            zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
            const zip_int64_t at = zip_name_locate(z, "xl/sharedStrings.xml", 0);
            QVERIFY(zip_file_replace(z, zip_uint64_t(at), zip_source_file(z, QFile::encodeName(scratch).constData(), 0, -1), 0) == 0);
            // The replacement is stored uncompressed, so its size in the archive equals its
            // unpacked size.
            QVERIFY(zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_STORE, 1) == 0);
            QVERIFY(zip_close(z) == 0);
        } else if (file == u"token.xlsx"_s) {
            // One text cell of 50 << 20 = 52,428,800 x characters inside a complete worksheet,
            // stored uncompressed, far above the 32,767-character cell limit.
            QVERIFY(writeRepeated(scratch, "<worksheet><sheetData><row><c t=\"str\"><v>", "x", 50 << 20,
                                  "</v></c></row></sheetData></worksheet>"));
            QVERIFY(makeXlsxFromFile(path, scratch, false));
        } else if (file == u"nested.xlsx"_s) {
            // Five million opening a tags with no closing tags and no tail. The expected message
            // is the nesting one, not a complaint about the unclosed elements.
            QVERIFY(writeRepeated(scratch, "<worksheet>", "<a>", 5000000, ""));
            QVERIFY(makeXlsxFromFile(path, scratch, false));
        } else if (file == u"lines.csv"_s) {
            QVERIFY(writeRepeated(path, "", "\n", 20 << 20, ""));
        } else if (file == u"columns.csv"_s) {
            QVERIFY(writeRepeated(path, "", "a,", 20000, "\n"));
        } else if (file == u"field.csv"_s) {
            // In this UTF-8 source each 长 is three bytes, so the quoted field holds 40,000
            // characters in 120,000 bytes.
            QVERIFY(writeRepeated(path, "a,\"", "长", 40000, "\"\n"));
        } else if (file == u"big.csv"_s) {
            QVERIFY(writeRepeated(path, "", "a,b\r\n", 25 << 20, ""));
        }
        // Runs whether or not this row made a scratch file; removing a missing file only returns
        // false.
        QFile::remove(scratch);

        // fork gives the child its own copy of path, which the lambda captures by reference. A
        // successful read answers with a row count, which never equals an expected error message.
        const Outcome o = isolated([&] {
            const SheetData d = readSheet(path);
            return d.ok() ? u"read %1 rows"_s.arg(d.rows.size()) : d.error;
        });
        if (!QFileInfo(file).isAbsolute())
            QFile::remove(path);
        // Printed before the checks, so the peak shows in the log even when a check fails.
        qInfo("peak %ld MB", o.peakKb / 1024);
        QVERIFY2(o.finished, "the reading crashed, ran out of memory or did not end");
        QCOMPARE(o.answer, error);
        QVERIFY2(o.peakKb < kBudgetKb, qPrintable(u"peak %1 MB"_s.arg(o.peakKb / 1024)));
    }

    // A large customer list (40,000 rows of 13 columns) is read whole, well within the budget.
    void aStationOfCustomersFits()
    {
        const QString path = dir_.filePath(u"全部客户.xlsx"_s);
        auto w = SheetWriter::create(path);
        QStringList titles;
        for (int c = 0; c < 13; ++c)
            titles << u"列%1"_s.arg(c);
        // Column 1, the phone column, is a text column; the last argument, 40000, matches the
        // number of rows that follow.
        QVERIFY(w->begin(u"客户"_s, titles, {1}, 40000));
        for (int i = 0; i < 40000; ++i)
            QVERIFY(w->addRow({u"客户%1"_s.arg(i), u"138%1"_s.arg(i, 8, 10, QLatin1Char('0')), u"东区"_s, u"一街"_s,
                               u"东区一街%1号楼%2室"_s.arg(i / 100).arg(i % 100), u"禾沐科技"_s, QVariant(), u"居民"_s,
                               u"5月3日"_s, u"K%1"_s.arg(i), QDate(2026, 1, 1).addDays(i % 300), QVariant(), u"每周一送"_s}));
        QVERIFY2(w->finish(), qPrintable(w->error()));
        const Outcome o = isolated([&] {
            const SheetData d = readSheet(path);
            // The answer joins the row count with column 4 of the last row, so both the count and
            // the far end of the data are checked.
            return d.ok() ? u"%1 %2"_s.arg(d.rows.size()).arg(d.rows.last().value(4)) : d.error;
        });
        qInfo("peak %ld MB", o.peakKb / 1024);
        QVERIFY(o.finished);
        // 40,000 rows plus the title row give 40001. The last row has i = 39999, so i / 100 = 399
        // and i % 100 = 99.
        QCOMPARE(o.answer, u"40001 东区一街399号楼99室"_s);
        // Half the budget, that is 100 MB.
        QVERIFY2(o.peakKb < kBudgetKb / 2, qPrintable(u"peak %1 MB"_s.arg(o.peakKb / 1024)));
    }

    // Cell places, rows, string indexes and escapes are taken exactly as the format writes them.
    void strictCellsOfXlsx_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QString>("result");  // the error, or the first row's cells joined by "|"
        const QString range = u"无法读取文件：文件内容有误（单元格位置超出范围）"_s;
        const QString wrong = u"无法读取文件：文件内容有误（单元格位置有误）"_s;
        // Rows that expect range name a place that parses but lies outside the sheet: row 0, row
        // 1,048,577, column XFE, or a row number past int. Rows that expect wrong cannot be parsed
        // as a place at all: a minus sign, no letters, or a row attribute of -2^31.
        QTest::newRow("row beyond the sheet") << QByteArray(R"(<row r="1"><c r="A99999999999"><v>1</v></c></row>)") << range;
        QTest::newRow("row 0") << QByteArray(R"(<row r="1"><c r="A0"><v>1</v></c></row>)") << range;
        QTest::newRow("row 1,048,577") << QByteArray(R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)") << range;
        QTest::newRow("column past XFD") << QByteArray(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)") << range;
        QTest::newRow("negative row") << QByteArray(R"(<row r="1"><c r="B-5"><v>1</v></c></row>)") << wrong;
        QTest::newRow("row number -2^31") << QByteArray(R"(<row r="-2147483648"><c><v>1</v></c></row>)") << wrong;
        QTest::newRow("row number 2^31") << QByteArray(R"(<row r="2147483648"><c><v>1</v></c></row>)") << range;
        QTest::newRow("digits only") << QByteArray(R"(<row r="1"><c r="12"><v>1</v></c></row>)") << wrong;
        QTest::newRow("last cell of the sheet") << QByteArray(R"(<row r="1"><c r="A1"><v>1</v></c></row>)") << u"1"_s;
        // The shared strings given by strictCellsOfXlsx hold one entry, 水, so only index 0 is
        // valid; 5 and -1 both fail.
        QTest::newRow("string index out of range")
            << QByteArray(R"(<row r="1"><c r="A1" t="s"><v>5</v></c></row>)")
            << u"无法读取文件：文件内容有误（共享文字的编号不对）"_s;
        QTest::newRow("negative string index")
            << QByteArray(R"(<row r="1"><c r="A1" t="s"><v>-1</v></c></row>)")
            << u"无法读取文件：文件内容有误（共享文字的编号不对）"_s;
        const QString badChar = u"无法读取文件：文件内容有误（含有无效字符）"_s;
        QTest::newRow("escape of U+0000") << QByteArray(R"(<row r="1"><c t="inlineStr"><is><t>a_x0000_</t></is></c></row>)") << badChar;
        QTest::newRow("escape of a lone surrogate") << QByteArray(R"(<row r="1"><c t="str"><v>_xD800_b</v></c></row>)") << badChar;
        // The two escaped halves combine into U+1F4A7. The second cell reads shared string 0, so 水
        // follows the separator.
        QTest::newRow("escapes of a surrogate pair")
            << QByteArray(R"(<row r="1"><c t="str"><v>_xD83D__xDCA7_</v></c><c t="s"><v>0</v></c></row>)")
            << u"\U0001F4A7|水"_s;
        QTest::newRow("cell of 32,768 characters")
            << QByteArray(R"(<row r="1"><c t="inlineStr"><is><t>)" + QByteArray(32768, 'x') + "</t></is></c></row>")
            << u"无法读取文件：单元格文字太长（超过32767个字符）"_s;
        // 32,767 escapes take 7 × 32,767 = 229,369 bytes of XML but decode to 32,767 characters,
        // exactly the limit. The read succeeds, so the length is counted after decoding.
        QTest::newRow("cell of 32,767 escaped characters")
            << QByteArray(R"(<row r="1"><c t="inlineStr"><is><t>)" + QByteArray("_x0001_").repeated(32767) +
                          "</t></is></c></row>")
            << QString(32767, QChar(1));
    }
    void strictCellsOfXlsx()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QString, result);
        const QString path = dir_.filePath(u"strict.xlsx"_s);
        // Every row gets the same one-entry shared-strings part.
        QVERIFY(makeXlsx(path, sheetData, "<si><t>水</t></si>"));
        // Calls readXlsx directly, in this process, with no child process around it.
        const SheetData d = readXlsx(path);
        QCOMPARE(d.ok() ? d.rows.value(0).join(u'|') : d.error, result);
        // A refusal must leave no partial rows behind.
        QVERIFY(d.ok() || d.rows.isEmpty());
    }

    // The .xls reading program's crash, hang, garbage or death half-way gives one message and
    // no rows; what it reports it cannot read comes through in its own words.
    void xlsReaderFailures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        QTest::newRow("crash") << QByteArray("kill -SEGV $$") << kDamaged;
        QTest::newRow("runs out of memory") << QByteArray("kill -ABRT $$") << kDamaged;
        QTest::newRow("hangs") << QByteArray("exec sleep 30") << kDamaged;
        QTest::newRow("garbage") << QByteArray("head -c 5000 /dev/urandom") << kDamaged;
        QTest::newRow("nothing") << QByteArray("exit 0") << kDamaged;
        QTest::newRow("killed after some cells")
            << QByteArray(R"(printf 'WDX1T\000\000\000\000\000\000\000\000\003\000\000\000abc'; kill -KILL $$)") << kDamaged;
        QTest::newRow("ends without its end record")
            << QByteArray(R"(printf 'WDX1T\000\000\000\000\000\000\000\000\003\000\000\000abc')") << kDamaged;
        QTest::newRow("count that does not match")
            << QByteArray(R"(printf 'WDX1T\000\000\000\000\000\000\000\000\003\000\000\000abcZ\002\000\000\000')") << kDamaged;
        QTest::newRow("cell beyond the sheet")
            << QByteArray(R"(printf 'WDX1T\377\377\377\377\000\000\000\000\003\000\000\000abcZ\001\000\000\000')") << kDamaged;
        QTest::newRow("text that is not UTF-8")
            << QByteArray(R"(printf 'WDX1T\000\000\000\000\000\000\000\000\002\000\000\000\377\376Z\001\000\000\000')") << kDamaged;
        QTest::newRow("exits with an error after its end")
            << QByteArray(R"(printf 'WDX1T\000\000\000\000\000\000\000\000\003\000\000\000abcZ\001\000\000\000'; exit 1)") << kDamaged;
        QTest::newRow("password") << QByteArray(R"(printf 'WDX1X\002')")
                                  << u"无法读取文件：文件设置了密码，请先在电子表格程序中去掉密码"_s;
        QTest::newRow("one cell") << QByteArray(R"(printf 'WDX1T\000\000\000\000\001\000\000\000\003\000\000\000abcZ\001\000\000\000')")
                                  << u"|abc"_s;
    }
    void xlsReaderFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        // Installs the script as the .xls reading program, with 1500 as the second argument;
        // cleanup clears it after each row.
        setXlsReaderProgram(fakeReader(dir_.path(), script), 1500);
        const QString path = dir_.filePath(u"any.xls"_s);
        // A real .xls body is written, so content detection sends the file to the .xls reading
        // program.
        QVERIFY(writeFile(path, makeXls(u"S"_s, {{u"甲"_s}})));
        QElapsedTimer clock;
        clock.start();
        const SheetData d = readSheet(path);
        QCOMPARE(d.ok() ? d.rows.value(0).join(u'|') : d.error, error);
        QVERIFY(d.ok() || d.rows.isEmpty());
        // Ten seconds bounds every row, including the script that sleeps 30 seconds, so the reader
        // must stop waiting on a program that hangs.
        QVERIFY(clock.elapsed() < 10000);
    }

    // Every reader stops when the clerk cancels, and says so.
    void readingCanBeCancelled_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xlsx") << "xlsx";
        QTest::newRow("csv") << "csv";
        QTest::newRow("xls") << "xls";
    }
    void readingCanBeCancelled()
    {
        QFETCH(QString, suffix);
        const QString path = dir_.filePath(u"long."_s + suffix);
        if (suffix == u"xls"_s) {
            // The script sleeps 30 seconds and the second argument is 20000, so a read that ends
            // within the 5 seconds checked below did not wait out the script.
            setXlsReaderProgram(fakeReader(dir_.path(), "exec sleep 30"), 20000);
            QVERIFY(writeFile(path, makeXls(u"S"_s, {{u"甲"_s}})));
        } else {
            // One text column of 100,000 rows, written in whichever format the suffix names.
            SheetTable t{u"S"_s, {u"a"_s}, {}, {}};
            for (int i = 0; i < 100000; ++i)
                t.rows << QVariantList{u"客户%1"_s.arg(i)};
            QVERIFY(writeSheet(path, t));
        }
        int calls = 0;
        QElapsedTimer clock;
        clock.start();
        // The callback allows the first two reports and refuses the third. The reader must stop at
        // that refusal, so calls stays exactly 3.
        const SheetData d = readSheet(path, [&](qint64, qint64) { return ++calls < 3; });
        QVERIFY(d.cancelled);
        QVERIFY(!d.ok());
        QVERIFY(d.rows.isEmpty());
        QCOMPARE(calls, 3);
        QVERIFY(clock.elapsed() < 5000);
    }

private:
    // One temporary folder for the whole test object, removed along with it; rows reuse file names
    // inside it.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestSheetLimits)
#include "tst_sheetlimits.moc"
