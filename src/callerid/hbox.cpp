/*
 * Provides a simulated Swind2 box, whose lines hold queued numbers, a hook state and a recording
 * path, and HBoxDevice, which polls a Swind2Library every 100 ms. Per line a poll checks the hook,
 * starts a recording file on a lift when recording is on, reads a reported number and emits
 * callReported, and while recording watches for the end and a hang-up. A failing call leaves the
 * remaining lines to the next tick, and repeated faults are logged once.
 */
#include "callerid/hbox.h"

#include "callerid/recordings.h"
#include "data/clock.h"
#include "data/dates.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {

// The box fills at most its 17 bytes and need not end them with a zero.
QString bufferText(const char* buffer)
{
    // qstrnlen stops at kBufferSize, so a buffer with no zero is read to its end, and Latin-1 maps
    // each byte to one character.
    return QString::fromLatin1(buffer, qstrnlen(buffer, Swind2Library::kBufferSize)).trimmed();
}

}  // namespace

// ---------------------------------------------------------------- the simulated box

int SimulatedSwind2::SW_SetType(int lineCount)
{
    // Counts outside 1..16 are clamped, e.g. 0 gives one line and 20 gives 16; lines already
    // present keep their queued numbers.
    lines_.resize(qBound(1, lineCount, 16));
    return 1;
}

int SimulatedSwind2::SW_CheckOffHook(int line)
{
    return valid(line) ? (lines_[line].offHook ? 1 : 0) : -1;
}

int SimulatedSwind2::SW_ReceiveCID(int line, char* buffer)
{
    if (!valid(line))
        return -1;
    if (lines_[line].numbers.isEmpty())
        return 0;
    const QByteArray number = lines_[line].numbers.dequeue();
    std::memset(buffer, 0, kBufferSize);
    // The number is cut to kBufferSize bytes; the buffer pollLine passes has one byte more, which
    // stays zero.
    std::memcpy(buffer, number.constData(), std::min<qsizetype>(number.size(), kBufferSize));
    return 1;
}

int SimulatedSwind2::SW_ReceiveDTMF(int line, char*) { return valid(line) ? 0 : -1; }

int SimulatedSwind2::SW_StartFileRecord(int line, const char* path, int)
{
    if (!valid(line) || recordFails_ || !path)
        return -1;
    Line& l = lines_[line];
    l.recording = QString::fromLocal8Bit(path);
    l.since.start();
    // The file is there from the start of the call, as the box's own would be.
    return writeToneWave(l.recording, 0.1) ? 1 : -1;
}

int SimulatedSwind2::SW_CheckFileRecordEnd(int line)
{
    if (!valid(line))
        return -1;
    // 1 while a recording is active; the device layer takes 0 as the recording having ended and
    // stops it.
    return lines_[line].recording.isEmpty() ? 0 : 1;
}

int SimulatedSwind2::SW_StopFileRecord(int line)
{
    if (!valid(line))
        return -1;
    Line& l = lines_[line];
    if (!l.recording.isEmpty()) {
        // A conversation of at least a second, however quickly the tester hung up.
        writeToneWave(l.recording, qMax(1.0, l.since.elapsed() / 1000.0));
        l.recording.clear();
    }
    return 1;
}

bool SimulatedSwind2::ring(int line, const QString& number)
{
    if (line < 0 || line >= lines_.size())
        return false;
    lines_[line].numbers.enqueue(number.toLatin1());
    return true;
}

bool SimulatedSwind2::lift(int line)
{
    if (line < 0 || line >= lines_.size())
        return false;
    lines_[line].offHook = true;
    return true;
}

bool SimulatedSwind2::hangUp(int line)
{
    if (line < 0 || line >= lines_.size())
        return false;
    lines_[line].offHook = false;
    return true;
}

QString SimulatedSwind2::recordingOf(int line) const
{
    return line >= 0 && line < lines_.size() ? lines_[line].recording : QString();
}

// ---------------------------------------------------------------- the device layer

HBoxDevice::HBoxDevice(std::shared_ptr<Swind2Library> library, int lineCount, bool record, QString stationFolder,
                       QObject* parent)
    : CallerIdDevice(parent), lib_(std::move(library)), wanted_(lineCount), record_(record),
      folder_(std::move(stationFolder))
{
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &HBoxDevice::poll);
}

bool HBoxDevice::start()
{
    // A box that does not answer is reported, and polled all the same: its faults go to the log.
    if (lib_->SW_Init() == 0)
        emit problem(u"发生错误，检查USB电话录音盒是否安装!"_s);
    lib_->SW_SetType(wanted_);
    lines_ = lib_->SW_GetCount();
    // One state per line the library reports; a negative count gives none.
    state_ = QList<LineState>(qMax(0, lines_));
    poll_.start();
    return true;
}

void HBoxDevice::log(const QString& text, bool fault)
{
    // A box that stays unplugged would write the same fault every poll: it is written once,
    // until the box answers again.
    if (fault && text == lastFault_)
        return;
    lastFault_ = fault ? text : QString();
    emit logLine(dates::isoDateTime(Clock::instance().now()) + u"："_s + text);
}

void HBoxDevice::poll()
{
    lines_ = lib_->SW_GetCount();
    // State grows but never shrinks, so a line keeps its recording flag and last number if the
    // count dips and comes back.
    if (state_.size() < lines_)
        state_.resize(lines_);
    for (int line = 0; line < lines_; ++line)
        if (!pollLine(line))
            return;  // the other lines wait for the next poll
    // Reached only when every line polled cleanly, so the next fault is logged even if it repeats
    // the last.
    lastFault_.clear();
}

bool HBoxDevice::pollLine(int line)
{
    LineState& st = state_[line];
    const QString lineText = u"线"_s + QString::number(line) + u":"_s;
    if (!st.recording) {
        const int hook = lib_->SW_CheckOffHook(line);
        if (hook == -1) {
            log(u"检查USB电话录音盒是否安装001!"_s, true);
            return false;
        }
        if (hook == 1 && record_) {
            log(lineText + u"电话摘机!"_s);
            const RecordingName name = newRecording(folder_);
            if (lib_->SW_StartFileRecord(line, name.file.toLocal8Bit().constData(), Swind2Library::kRecordArgument)
                == -1) {
                log(u"文件录音出错!"_s);
                return false;
            }
            emit recordingStarted(line, line < 4 ? st.lastNumber : QString(), name.relative);
            log(lineText + u"正在录音..."_s + u"录音文件："_s + name.relative);
            st.recording = true;
        }
        char buffer[Swind2Library::kBufferSize + 1] = {};
        const int got = lib_->SW_ReceiveCID(line, buffer);
        if (got == -1)
            return false;
        if (got != 0) {
            IncomingCall call = readReportedNumber(bufferText(buffer));
            // A leading 0 is dropped and withholding judged again on the rest, e.g. "013800"
            // becomes "13800"; a lone "0" becomes empty and is not reported.
            if (!call.broken && call.number.startsWith(u'0')) {
                call.number.remove(0, 1);
                call.withheld = !isDialableNumber(call.number);
            }
            if (!call.number.isEmpty()) {
                if (line < 4 && !call.broken && !call.withheld)
                    st.lastNumber = call.number;
                // The box's calls never raise a form already open for the number.
                call.raiseOpenForm = false;
                call.orderKind = u"来电开单"_s;
                emit callReported(call);
            }
        }
    }
    if (record_ && st.recording) {
        char digits[Swind2Library::kBufferSize + 1] = {};
        if (lib_->SW_ReceiveDTMF(line, digits) == -1)
            return false;
        const int ended = lib_->SW_CheckFileRecordEnd(line);
        if (ended == -1) {
            log(u"检查USB电话录音盒是否安装002!"_s, true);
            return false;
        }
        // When the box says the recording ended, it is stopped at once; the hook is still checked
        // afterwards, so a line still off hook keeps st.recording set.
        if (ended == 0)
            lib_->SW_StopFileRecord(line);
        const int hook = lib_->SW_CheckOffHook(line);
        if (hook == -1) {
            log(u"检查USB电话录音盒是否安装003!"_s, true);
            return false;
        }
        if (hook == 0) {
            if (lib_->SW_StopFileRecord(line) == -1) {
                log(u"检查USB电话录音盒是否安装004!"_s, true);
                return false;
            }
            log(lineText + u" 电话挂机,停止录音!"_s);
            st.recording = false;
            // The caller's call is over: a later lift on this line (a call out) is no longer theirs.
            st.lastNumber.clear();
        }
    }
    return true;
}

}  // namespace wd::callerid
