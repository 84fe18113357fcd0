// The .xls reader: the first sheet of an old binary workbook, read by the separate program
// xlsread (the library it uses is not safe against damaged files) under memory and time limits.
// Its output is checked as closely as a file's: a crash, a timeout or anything unexpected fails
// the whole file, so nothing half-read is ever imported.
#include "sheets/sheetkit.h"
#include "sheets/xlsprotocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStringDecoder>
#include <QtEndian>

#include <sys/resource.h>

#include <cmath>
#include <cstring>

namespace wd {

using namespace Qt::StringLiterals;
using namespace sheetkit;

namespace {

// Files larger than this are refused by their size on disk before any program is started.
constexpr qint64 kMaxXlsBytes = 100 * 1000 * 1000;
// Used whenever setXlsReaderProgram left the timeout at 0 or below.
constexpr int kDefaultTimeoutMs = 30000;
// The reading program's own limits: address space (the library maps the whole file and
// every cell) and processor time.
constexpr rlim_t kChildMemory = rlim_t(768) * 1024 * 1024;
// The soft and hard limits are the same, so a child that reaches them cannot raise them; one
// stopped by the system ends abnormally, and the file then reads as damaged.
constexpr rlim_t kChildCpuSeconds = 30;

// Shared by setXlsReaderProgram and readerProgram, which may run on different threads, so every
// access holds lock; an empty program means the search beside the running program and in the build
// folder.
struct ProgramChoice {
    QMutex lock;
    QString program;
    int timeoutMs = 0;
};
// A function-local static is built on first use, so no static initialization order can see it half
// made.
ProgramChoice& choice()
{
    static ProgramChoice c;
    return c;
}

// Always sets *timeoutMs, even when no program is found; an empty result makes readXls fail with
// an installation message.
QString readerProgram(int* timeoutMs)
{
    {
        QMutexLocker locker(&choice().lock);
        *timeoutMs = choice().timeoutMs > 0 ? choice().timeoutMs : kDefaultTimeoutMs;
        if (!choice().program.isEmpty())
            return choice().program;
    }
    // Beside the running program (installed), else where the build put it.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(u"xlsread"_s);
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef WD_XLSREAD_BUILT
    const QString built = QString::fromUtf8(WD_XLSREAD_BUILT);
    if (QFileInfo(built).isExecutable())
        return built;
#endif
    return {};
}

// Any byte outside the four named reasons, Corrupt included, reads as a damaged file.
QString reasonText(quint8 reason)
{
    switch (xlsprotocol::Reason(reason)) {
    case xlsprotocol::Reason::Password:
        return u"文件设置了密码，请先在电子表格程序中去掉密码"_s;
    case xlsprotocol::Reason::NoSheet:
        return u"文件中没有工作表"_s;
    case xlsprotocol::Reason::Charset:
        return u"文件中的文字编码无法识别"_s;
    case xlsprotocol::Reason::Memory:
        return u"文件太大，内存不足"_s;
    default:
        return kCorrupt;
    }
}

// Reads the records of xlsread's output as they come; anything that does not fit the format
// marks the output as garbage.
class RecordParser {
public:
    // More waits for bytes, Done means the end record matched the cell count, Refused means
    // xlsread declined the file (refusal holds why), Limit means SheetCells refused a cell
    // (cells.error holds why), and Garbage means anything else.
    enum State { More, Done, Garbage, Refused, Limit };

    // Parses every whole record already buffered, then drops the consumed bytes; a record split
    // across reads stays buffered until the rest arrives.
    State feed(const QByteArray& bytes)
    {
        buffer_ += bytes;
        qsizetype at = 0;
        State state = More;
        while (state == More) {
            const qsizetype before = at;
            state = next(&at);
            if (state == More && at == before)
                break;  // a record not complete yet
        }
        buffer_.remove(0, at);
        // The longest valid record is a text record: 13 bytes of header plus at most 3 UTF-8 bytes
        // per UTF-16 unit, so more unconsumed bytes than that cannot be a record.
        if (state == More && buffer_.size() > 16 + 3 * kMaxCellChars)
            return Garbage;  // no record is that long
        return state;
    }

    bool pending() const { return !buffer_.isEmpty(); }
    quint32 received() const { return received_; }

    SheetCells cells;
    QString refusal;

private:
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(buffer_.constData() + at); }

    // Advances *at only past a whole, valid record, so an incomplete one is parsed again from its
    // start at the next feed.
    State next(qsizetype* at)
    {
        const qsizetype left = buffer_.size() - *at;
        const char* p = buffer_.constData() + *at;
        if (!headerSeen_) {
            if (left < 4)
                return More;
            if (std::memcmp(p, xlsprotocol::kMagic, 4) != 0)
                return Garbage;
            headerSeen_ = true;
            *at += 4;
            return More;
        }
        if (left < 1)
            return More;
        switch (p[0]) {
        case xlsprotocol::kText: {
            if (left < 13)
                return More;
            const quint32 row = u32(*at + 1), column = u32(*at + 5), length = u32(*at + 9);
            // xlsread never sends an empty text, so a zero length, like an oversized one, means
            // the output is not its own.
            if (length == 0 || length > 3 * quint32(kMaxCellChars))
                return Garbage;
            if (left < 13 + qsizetype(length))
                return More;
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            const QString text = utf8.decode(QByteArrayView(p + 13, length));
            // Invalid UTF-8 or an embedded U+0000 is refused rather than imported.
            if (utf8.hasError() || text.contains(QChar(0)))
                return Garbage;
            *at += 13 + length;
            return store(row, column, text);
        }
        case xlsprotocol::kNumber: {
            if (left < 17)
                return More;
            const quint32 row = u32(*at + 1), column = u32(*at + 5);
            const quint64 bits = qFromLittleEndian<quint64>(p + 9);
            double value;
            std::memcpy(&value, &bits, 8);
            // NaN and infinity are refused; sheetNumberText only gets finite values.
            if (!std::isfinite(value))
                return Garbage;
            *at += 17;
            return store(row, column, sheetNumberText(value));
        }
        case xlsprotocol::kRefused:
            if (left < 2)
                return More;
            refusal = reasonText(quint8(p[1]));
            *at += 2;
            // A refusal must be the last bytes of the output; bytes that arrive later are caught
            // by the final feed in readXls.
            return left == 2 ? Refused : Garbage;
        case xlsprotocol::kEnd:
            if (left < 5)
                return More;
            *at += 5;
            // *at has already moved past the record, so the count sits at *at - 4; it must equal
            // the cells received and end the output.
            return left == 5 && u32(*at - 4) == received_ ? Done : Garbage;
        default:
            return Garbage;
        }
    }

    // xlsread reads positions from the file, so a position beyond the sheet is garbage, while a
    // cell refused by SheetCells is a limit with its own message.
    State store(quint32 row, quint32 column, const QString& text)
    {
        if (row >= quint32(kMaxRows) || column >= quint32(kMaxColumns))
            return Garbage;
        ++received_;
        return cells.put(int(row), int(column), text) ? More : Limit;
    }

    QByteArray buffer_;
    bool headerSeen_ = false;
    quint32 received_ = 0;
};

}  // namespace

// A timeout of 0 restores kDefaultTimeoutMs.
void setXlsReaderProgram(const QString& program, int timeoutMs)
{
    QMutexLocker locker(&choice().lock);
    choice().program = program;
    choice().timeoutMs = timeoutMs;
}

SheetData readXls(const QString& path, const SheetProgress& progress)
{
    QString reason;
    if (!readableFile(path, &reason))
        return readFailure(reason);
    if (QFileInfo(path).size() > kMaxXlsBytes)
        return readFailure(u"文件太大（超过100 MB）"_s);
    int timeoutMs = 0;
    const QString program = readerProgram(&timeoutMs);
    if (program.isEmpty())
        return readFailure(u"找不到读取 .xls 文件的程序 xlsread，请重新安装本程序，或把文件另存为 .xlsx 再导入"_s);

    QProcess child;
    child.setProgram(program);
    child.setArguments({QFileInfo(path).absoluteFilePath()});
    // Only standard output is read, so input and error output go to the null device.
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child after fork and before the program starts: address space and processor time
    // are capped, no core file is written and no file can grow.
    child.setChildProcessModifier([] {
        // In the child, before it starts: only calls that are safe after fork.
        const rlimit memory{kChildMemory, kChildMemory};
        setrlimit(RLIMIT_AS, &memory);
        const rlimit cpu{kChildCpuSeconds, kChildCpuSeconds};
        setrlimit(RLIMIT_CPU, &cpu);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &none);
    });
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(10000))
        return readFailure(u"无法启动读取 .xls 文件的程序（%1）"_s.arg(child.errorString()));

    // Waits after the kill so the ended child is collected before readXls returns.
    auto stop = [&child] {
        child.kill();
        child.waitForFinished(5000);
    };
    RecordParser parser;
    RecordParser::State state = RecordParser::More;
    // One deadline covers the whole run, the final wait for the child's exit included.
    const QDeadlineTimer deadline(timeoutMs);
    bool finished = false;
    while (state == RecordParser::More && !finished) {
        // The total is 0 because the number of cells is known only from the end record.
        if (progress && !progress(parser.received(), 0)) {
            stop();
            return readCancelled();
        }
        if (deadline.hasExpired()) {
            stop();
            return readFailure(kDamaged);
        }
        // Waiting in 50 ms steps keeps progress and the deadline checked; whatever the child sent
        // before it ended is still fed once more below.
        if (!child.waitForReadyRead(50))
            finished = child.state() == QProcess::NotRunning;
        state = parser.feed(child.readAllStandardOutput());
    }
    // Waits for the child's own exit within the time left, at least 1 ms, so an expired deadline
    // still checks once.
    if (state == RecordParser::More || state == RecordParser::Done || state == RecordParser::Refused) {
        // The answer counts only when the program ended by itself, well, with nothing after it.
        if (!child.waitForFinished(qMax<qint64>(1, deadline.remainingTime()))) {
            stop();
            return readFailure(kDamaged);
        }
        // Output that ended without a record keeps the last feed's state; after Done or Refused,
        // any further whole record turns the answer into garbage.
        const RecordParser::State last = parser.feed(child.readAllStandardOutput());
        if (state == RecordParser::More)
            state = last;
        else if (last != RecordParser::More)
            state = RecordParser::Garbage;
        // Leftover partial bytes, a crash or a non-zero exit code make the output garbage, but
        // Limit keeps its more precise message.
        if (parser.pending() || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            state = state == RecordParser::Limit ? state : RecordParser::Garbage;
    } else {
        // Garbage or Limit: the child is stopped without waiting for the rest of its output.
        stop();
    }
    // Only a matched end record gives rows; More here means the output stopped without one, which
    // reads as a damaged file.
    switch (state) {
    case RecordParser::Done: {
        SheetData data;
        data.rows = parser.cells.take();
        return data;
    }
    case RecordParser::Refused:
        return readFailure(parser.refusal);
    case RecordParser::Limit:
        return readFailure(parser.cells.error);
    default:
        return readFailure(kDamaged);
    }
}

}  // namespace wd
