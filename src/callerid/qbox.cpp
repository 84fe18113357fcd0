/*
 * Drives the Q-type box through QnvLibrary, and also provides SimulatedQnv, which answers those
 * library calls from per-channel state it keeps itself. The simulation delivers events to each
 * channel's registered sink later, on the event loop. QBoxDevice::open() opens the library,
 * registers itself as the sink of each channel and checks the identity it reads back; a failed
 * check retries through two timers until kMaxAttempts is reached. After that, qnvEvent() is where
 * the work happens. A lift starts a file recording and emits recordingStarted, a hang-up stops it,
 * and number events emit callReported. The test controls act on the selected channel.
 */
#include "callerid/qbox.h"

#include "callerid/recordings.h"
#include "data/clock.h"
#include "data/dates.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {
// Event data is cut to its first 600 characters before it is logged or read as a number.
constexpr int kDataLimit = 600;
}

// ---------------------------------------------------------------- the simulated box

SimulatedQnv::Identity SimulatedQnv::identity() const
{
    if (identities_.isEmpty())
        return {};
    // Picks an identity by how many times the device has been opened: the first opening uses entry
    // 0, the second entry 1, and later openings keep the last entry. With three entries, the fifth
    // opening gets min(4, 2) = 2. Before any opening the index is -1, and value() returns a
    // default Identity.
    return identities_.value(qMin<qsizetype>(openings_ - 1, identities_.size() - 1));
}

int SimulatedQnv::QNV_OpenDevice(int, int, int)
{
    if (!plugged_)
        return 0;
    opened_ = true;
    ++openings_;
    // Each opening starts every channel from a fresh Channel; nothing carries over from before.
    state_ = QList<Channel>(channels_);
    return 1;
}

int SimulatedQnv::QNV_CloseDevice(int, int)
{
    opened_ = false;
    // Recordings still running are forgotten, so their files keep the 0.1-second tone written when
    // they started.
    sinks_.clear();
    recordings_.clear();
    return 1;
}

int SimulatedQnv::QNV_DevInfo(int channel, int what)
{
    if (!open())
        return -1;
    // Answered before the channel check, so any channel number gives the channel count.
    if (what == 7)
        return channels_;
    if (channel < 0 || channel >= channels_)
        return -1;
    const Identity id = identity();
    switch (what) {
    case 8: return 100 + channel;
    case 6: return id.serial;
    case 3: return id.deviceType;
    case 1: return id.chip;
    case 4: return id.modules;
    default: return 0;
    }
}

int SimulatedQnv::QNV_SetDevCtrl(int channel, int control, int value)
{
    if (!valid(channel))
        return -1;
    // Only control 2 is stored. Every other control is accepted with 1 and has no effect.
    if (control == 2)
        state_[channel].softHook = value;
    return 1;
}

int SimulatedQnv::QNV_GetDevCtrl(int channel, int control)
{
    if (!valid(channel))
        return -1;
    const Channel& c = state_.at(channel);
    switch (control) {
    case 30: return c.offHook ? 1 : 0;
    case 32: return c.ringing ? 1 : 0;
    case 2: return c.softHook;
    default: return 0;
    }
}

int SimulatedQnv::QNV_GetParam(int channel, int param)
{
    if (!valid(channel))
        return -1;
    // Param 50 reads the mic value; any other param reads the ear value.
    return param == 50 ? state_.at(channel).mic : state_.at(channel).ear;
}

int SimulatedQnv::QNV_SetParam(int channel, int param, int value)
{
    // Handled before the channel check: one value for the whole box, whatever channel is passed.
    // open() and applyLineGain() pass channel 0.
    if (param == 52) {
        lineGain_ = value;
        return 1;
    }
    if (!valid(channel))
        return -1;
    (param == 50 ? state_[channel].mic : state_[channel].ear) = value;
    return 1;
}

int SimulatedQnv::QNV_Event(int channel, int, QnvEventSink* sink, int, int, int)
{
    if (!valid(channel))
        return -1;
    // One sink per channel; registering again replaces the earlier sink.
    sinks_[channel] = sink;
    return 1;
}

int SimulatedQnv::QNV_General(int channel, int what, int, const char*)
{
    if (!valid(channel))
        return -1;
    // What 30 does here is clear ringing, and refuseCall() sends 30.
    if (what == 30)
        state_[channel].ringing = false;
    // 5: whether the channel may stay off hook with the handset lifted; this box lets it.
    return 1;
}

int SimulatedQnv::QNV_RecordFile(int channel, int what, int value, int, const char* path)
{
    if (!valid(channel))
        return -1;
    if (what == 1) {
        const QString file = QString::fromLocal8Bit(path ? path : "");
        // The file is written at once as a 0.1-second tone. An empty path or a failed write
        // returns -1 and no handle is created.
        if (file.isEmpty() || !writeToneWave(file, 0.1))
            return -1;
        const int handle = nextHandle_++;
        recordings_[handle].path = file;
        recordings_[handle].since.start();
        return handle;
    }
    if (what == 9) {
        auto it = recordings_.find(value);
        if (it == recordings_.end())
            return -1;
        // On stop the file is rewritten with a tone as long as the recording ran, at least one
        // second: 2.5 s gives 2.5, and 300 ms gives 1.0.
        writeToneWave(it->path, qMax(1.0, it->since.elapsed() / 1000.0));
        recordings_.erase(it);
        return 1;
    }
    return -1;
}

int SimulatedQnv::QNV_PlayFile(int channel, int what, int, int, const char* path)
{
    if (!valid(channel))
        return -1;
    // Only checks that the file exists. Any other request, including 22 from stopPlaying(),
    // returns 1.
    if (what == 1)
        return path && QFile::exists(QString::fromLocal8Bit(path)) ? 1 : -1;
    return 1;
}

void SimulatedQnv::post(int channel, int type, const QString& data, int result)
{
    QnvEventSink* sink = sinks_.value(channel);
    // A sink that is not also a QObject gets no events. Because the sink is the timer's context,
    // Qt drops the event if the sink is destroyed before it runs.
    auto* context = dynamic_cast<QObject*>(sink);
    if (!sink || !context)
        return;
    // As window messages: handled after the caller's own work, one at a time.
    const QnvEvent e{channel, type, result, data};
    QTimer::singleShot(0, context, [sink, e] { sink->qnvEvent(e); });
}

bool SimulatedQnv::ring(int line, const QString& number)
{
    if (!valid(line))
        return false;
    state_[line].ringing = true;
    // The data "0" makes QBoxDevice log a start of ringing; then the number follows as a type 4
    // event.
    post(line, 3, u"0"_s);
    post(line, 4, number);
    return true;
}

bool SimulatedQnv::lift(int line)
{
    if (!valid(line))
        return false;
    state_[line].offHook = true;
    state_[line].ringing = false;
    // Types 1 and 2 are what QBoxDevice::qnvEvent handles as the handset lifted and put down.
    post(line, 1);
    return true;
}

bool SimulatedQnv::hangUp(int line)
{
    if (!valid(line))
        return false;
    state_[line].offHook = false;
    post(line, 2);
    return true;
}

// ---------------------------------------------------------------- the device layer

QBoxDevice::QBoxDevice(std::shared_ptr<QnvLibrary> library, QString stationFolder, int lineGain, QObject* parent)
    : CallerIdDevice(parent), lib_(std::move(library)), folder_(std::move(stationFolder)), lineGain_(lineGain)
{
}

// These delays are used by the retry in open(): closeMs before closing, then openMs before opening
// again.
void QBoxDevice::setRetryDelays(int closeMs, int openMs)
{
    closeDelay_ = closeMs;
    openDelay_ = openMs;
}

bool QBoxDevice::start()
{
    // Always returns true. A failed opening shows up through problem(), the log and the status
    // instead.
    open();
    return true;
}

void QBoxDevice::addLog(const QString& line)
{
    log_ << line;
    // Only the newest kLogCap lines are kept, but logAdded still reports every line.
    if (log_.size() > kLogCap)
        log_.remove(0, log_.size() - kLogCap);
    emit logAdded(line);
}

void QBoxDevice::setStatus(const QString& text)
{
    status_ = text;
    emit statusChanged(text);
}

QString QBoxDevice::modules(int flags)
{
    // Bits are turned into names in table order, and bits not in the table are skipped. For
    // example, flags 3 give "有喇叭/有来电显示/".
    static const QList<QPair<int, const char*>> names{
        {1, "有喇叭/"},        {2, "有来电显示/"},     {4, "话机拨号/"},      {8, "断开电话机/"},
        {16, "播放语音到电话机/"}, {32, "软摘机/"},      {64, "有耳机/MIC/"},   {128, "模拟话机震铃/"},
        {256, "收发传真/"},     {2048, "反级检测/"}};
    QString out;
    for (const auto& [bit, name] : names)
        if (flags & bit)
            out += QString::fromUtf8(name);
    return out;
}

QStringList QBoxDevice::channelNames() const
{
    QStringList names;
    // Channel names are numbered from 1, while channel indexes start at 0.
    for (int i = 0; i < channels_.size(); ++i)
        names << u"通道"_s + QString::number(i + 1);
    return names;
}

void QBoxDevice::select(int channel)
{
    // A channel out of range keeps the previous selection.
    if (channel >= 0 && channel < channels_.size())
        selected_ = channel;
}

void QBoxDevice::close()
{
    lib_->QNV_CloseDevice(255, 0);
    channels_.clear();
    emit channelsChanged();
    addLog(u"设备已关闭"_s);
}

void QBoxDevice::open()
{
    // Closing first means a retry, or a second start(), always begins from a closed device. Views
    // are told the channels are gone before the opening is tried.
    lib_->QNV_CloseDevice(255, 0);
    ++attempts_;
    channels_.clear();
    emit channelsChanged();
    if (lib_->QNV_OpenDevice(0, 0, 0) < 1) {
        addLog(u"打开设备失败,请检查设备是否已经插入并安装了驱动,并且没有其它程序已经打开设备"_s);
        emit problem(u"打开Q型来电接收盒失败,请检查设备是否已经插入并安装了驱动,如果设备已连接，请重新安装驱动程序"_s);
        // A library that cannot be opened at all reports problem() and is not retried by the
        // timers below.
        return;
    }
    // A negative answer counts as zero channels.
    const int count = qMax(0, lib_->QNV_DevInfo(0, 7));
    addLog(u"初始化设备成功,总共通道："_s + QString::number(count));
    int serial = 0;
    int type = 0;
    for (int ch = 0; ch < count; ++ch) {
        lib_->QNV_SetDevCtrl(ch, 12, 0);
        channels_.append(Channel{});
        // Makes this device the event sink of every channel, so box events arrive in qnvEvent().
        lib_->QNV_Event(ch, 30, this, 0, 0, 0);
        const int id = lib_->QNV_DevInfo(ch, 8);
        // serial and type are overwritten for each channel, so the check below uses the values of
        // the last channel.
        serial = lib_->QNV_DevInfo(ch, 6);
        type = lib_->QNV_DevInfo(ch, 3);
        addLog(u"通道ID="_s + QString::number(ch + 1) + u" 设备ID="_s + QString::number(id) + u" 序列号="_s
               + QString::number(serial) + u" 设备类型="_s + QString::number(type) + u" 芯片类型="_s
               + QString::number(lib_->QNV_DevInfo(ch, 1)) + u" 模块="_s + modules(lib_->QNV_DevInfo(ch, 4)));
    }
    emit channelsChanged();
    // For example, two channels with serial 123456 and type 5 count as up; a serial of 0 or -1
    // does not.
    const bool up = count > 0 && serial > 10 && serial <= 2000000 && type > 0 && type < 99999;
    if (up) {
        setStatus(u"录音模块打开成功"_s);
    } else if (attempts_ <= kMaxAttempts) {
        setStatus(u"录音模块打开失败"_s);
        QTimer::singleShot(closeDelay_, this, [this] {
            lib_->QNV_CloseDevice(255, 0);
            QTimer::singleShot(openDelay_, this, &QBoxDevice::open);
        });
    } else {
        setStatus(u"录音模块打开失败，请重启软件"_s);
    }
    // The start log holds all kept log lines. It is written on every opening, good or bad, through
    // QSaveFile, so the file is either replaced whole or left untouched.
    startLog_ = log_.join(u'\n');
    QSaveFile f(QDir(folder_).filePath(QString::fromUtf8(kStartLogFile)));
    if (f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        f.write(startLog_.toUtf8() + '\n');
        f.commit();  // a log that cannot be written changes nothing
    }
    // Resets the selection to channel 0 even with no channels; each test control checks channels_
    // for emptiness first.
    selected_ = 0;
    addLog(u"初始化通道参数完成"_s);
    // The line gain is applied again on every opening, after the channels are set up.
    lib_->QNV_SetParam(0, 52, lineGain_);
}

void QBoxDevice::startRecordingOn(int channel)
{
    // The caller must pass a channel in range; qnvEvent() and selected_ keep to that. Stopping
    // first leaves at most one recording handle per channel.
    stopRecordingOn(channel);
    const RecordingName name = newRecording(folder_);
    // Set before the library call, so it names the new file even when starting fails.
    // recordingStarted is emitted only when a handle came back.
    recordingPath_ = name.file;
    const int handle = lib_->QNV_RecordFile(channel, 1, format_, flags_, name.file.toLocal8Bit().constData());
    if (handle > 0) {
        channels_[channel].record = handle;
        addLog(u"通道"_s + QString::number(channel) + u"开始文件录音"_s);
    } else {
        addLog(u"通道"_s + QString::number(channel) + u"文件录音出错"_s);
    }
}

void QBoxDevice::stopRecordingOn(int channel)
{
    Channel& c = channels_[channel];
    if (c.record < 1)
        return;
    lib_->QNV_RecordFile(channel, 9, c.record, 0, nullptr);
    // -1 marks that no recording is running; the check above treats anything below 1 that way.
    c.record = -1;
    addLog(u"停止"_s);
}

void QBoxDevice::qnvEvent(const QnvEvent& event)
{
    const int ch = event.channel;
    const QString data = event.data.left(kDataLimit);
    // Handled before the channel check, so it is logged whatever channel it names. result picks
    // one of the five messages, and any other value gives "未知错误".
    if (event.type == 199) {
        static const QStringList errors{u"读取数据错误"_s, u"写入数据错误"_s, u"数据帧ID丢失,可能是CPU太忙"_s,
                                        u"设备已经被拔掉"_s, u"序列号冲突"_s};
        addLog(errors.value(event.result, u"未知错误"_s));
        return;
    }
    if (ch < 0 || ch >= channels_.size())
        return;  // an event of a channel this opening does not have
    const QString prefix = u"通道"_s + QString::number(ch + 1) + u": "_s;
    Channel& c = channels_[ch];
    switch (event.type) {
    case 1: {
        addLog(prefix + u"本地话机摘机"_s);
        // When the box answers 0 for 5, the soft hook is released at once through control 2.
        if (lib_->QNV_General(ch, 5, 0, nullptr) == 0) {
            lib_->QNV_SetDevCtrl(ch, 2, 0);
            addLog(prefix + u"自动软挂机，禁止带耳麦的设备进行3方通话"_s);
        }
        select(ch);
        startRecordingOn(ch);
        // Channels 0 to 3 pass the caller last received on that channel; higher channels pass an
        // empty number. Nothing is emitted when the recording did not start.
        if (c.record > 0)
            emit recordingStarted(ch, ch < 4 ? c.lastNumber : QString(), recordingPath_);
        break;
    }
    case 2:
        addLog(prefix + u"本地话机挂机"_s);
        select(ch);
        stopRecordingOn(ch);
        // The caller's call is over: a later lift on this channel (a call out) is no longer theirs.
        c.lastNumber.clear();
        break;
    case 3:
        // Data beginning with '0' is logged as ringing starting, and anything else as ringing
        // muted.
        addLog(prefix + (data.startsWith(u'0') ? u"来电响铃开始"_s : u"来电响铃静音"_s));
        break;
    case 4: {
        addLog(prefix + u"获取到来电号码 "_s + data);
        emit numberShown(data);
        // Data shorter than four characters, such as "123", is only logged and shown. It reports
        // no call and leaves lastNumber unchanged.
        if (data.size() < 4)
            break;
        IncomingCall call = readReportedNumber(data);
        // Broken or withheld numbers keep the previous lastNumber, so a recording that starts
        // later still names the caller received before.
        if (ch < 4 && !call.broken && !call.withheld)
            c.lastNumber = call.number;
        call.raiseOpenForm = false;
        emit callReported(call);
        break;
    }
    case 5: addLog(prefix + u"对方停止呼入产生一个未接电话 "_s); break;
    case 6:
        addLog(prefix + u"拨号结束"_s);
        // Control 30 is the handset's off-hook state (that is how the simulated box answers it).
        // If the handset is still up after dialling, the soft hook is released.
        if (lib_->QNV_GetDevCtrl(ch, 30) >= 1) {
            lib_->QNV_SetDevCtrl(ch, 2, 0);
            addLog(prefix + u"检测到电话机已摘着,自动软挂机，禁止带耳麦的设备进行3方通话"_s);
        }
        break;
    case 7: addLog(prefix + u"播放文件结束"_s); break;
    case 8: addLog(prefix + u"多文件连播结束"_s); break;
    case 15: addLog(prefix + u"检测到DTMF按键:"_s + data); break;
    case 16: addLog(prefix + u"检测到对方摘机"_s); break;
    case 17: addLog(prefix + u"检测到对方挂机"_s); break;
    case 18: addLog(prefix + u"检测到忙音信号/可能未通或者通话已结束"_s); break;
    case 19: addLog(prefix + u"检测到拨号音"_s); break;
    case 20: addLog(prefix + u"本地话机拨号:"_s + data); break;
    case 21: addLog(prefix + u"检测到回铃音"_s); break;
    case 24: addLog(prefix + u"拍插簧完成"_s); break;
    case 25: addLog(prefix + u"拒接完成"_s); break;
    default:
        addLog(prefix + u"其它事件 id="_s + QString::number(event.type) + u" result="_s
               + QString::number(event.result));
    }
}

// ---------------------------------------------------------------- test controls

bool QBoxDevice::dial(const QString& number)
{
    if (channels_.isEmpty())
        return false;
    // Dials on the selected channel, sending the number as Latin-1. Only a positive answer counts
    // as success.
    return lib_->QNV_General(selected_, 1, 0, number.toLatin1().constData()) > 0;
}

bool QBoxDevice::playFile(const QString& path)
{
    if (channels_.isEmpty())
        return false;
    const int h = lib_->QNV_PlayFile(selected_, 1, 0, 1, path.toLocal8Bit().constData());
    if (h > 0) {
        // The handle is kept so that stopPlaying() can stop this playback.
        channels_[selected_].play = h;
        addLog(u"开始播放文件"_s);
        return true;
    }
    addLog(u"播放文件出错"_s);
    return false;
}

void QBoxDevice::stopPlaying()
{
    if (channels_.isEmpty())
        return;
    Channel& c = channels_[selected_];
    // Logs and resets the handle even when nothing was playing.
    if (c.play >= 1)
        lib_->QNV_PlayFile(selected_, 22, c.play, 0, nullptr);
    c.play = -1;
    addLog(u"停止播放"_s);
}

void QBoxDevice::startRecording()
{
    if (!channels_.isEmpty())
        startRecordingOn(selected_);
}

void QBoxDevice::stopRecording()
{
    if (!channels_.isEmpty())
        stopRecordingOn(selected_);
}

void QBoxDevice::setControl(int control, int value)
{
    if (!channels_.isEmpty())
        lib_->QNV_SetDevCtrl(selected_, control, value);
}

int QBoxDevice::control(int control) const
{
    return channels_.isEmpty() ? -1 : lib_->QNV_GetDevCtrl(selected_, control);
}

bool QBoxDevice::refuseCall()
{
    return !channels_.isEmpty() && lib_->QNV_General(selected_, 30, 0, nullptr) > 0;
}

bool QBoxDevice::flash()
{
    return !channels_.isEmpty() && lib_->QNV_General(selected_, 20, 3, "") > 0;
}

int QBoxDevice::gain(int param) const { return channels_.isEmpty() ? -1 : lib_->QNV_GetParam(selected_, param); }

void QBoxDevice::setGain(int param, int value)
{
    if (!channels_.isEmpty())
        lib_->QNV_SetParam(selected_, param, value);
}

// Uses channel 0, as open() does.
void QBoxDevice::applyLineGain() { lib_->QNV_SetParam(0, 52, lineGain_); }

void QBoxDevice::setRecordFormat(int format, bool echoCancel, bool autoGain)
{
    format_ = format;
    // Echo cancelling sets bit 1 and automatic gain sets bit 2, so both together give 3. The
    // values apply from the next recording that starts.
    flags_ = (echoCancel ? 1 : 0) | (autoGain ? 2 : 0);
}

}  // namespace wd::callerid
