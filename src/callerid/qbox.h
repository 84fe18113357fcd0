#pragma once
// The Q-type USB box: several channels that report ringing, caller numbers and hook changes as
// events, and record to files. The box maker's library is reached through QnvLibrary, which has
// exactly the calls the program makes; its events come to an event sink in place of window
// messages. SimulatedQnv stands in for the box, driven through the control channel.

#include "callerid/device.h"
#include "callerid/simulatedbox.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace wd::callerid {

struct QnvEvent {
    int channel = 0;
    int type = 0;
    int result = 0;
    QString data;  // caller number, keyed digits or the ring flag (at most 600 characters)
};

class QnvEventSink {
public:
    virtual ~QnvEventSink() = default;
    virtual void qnvEvent(const QnvEvent& event) = 0;
};

class QnvLibrary {
public:
    virtual ~QnvLibrary() = default;
    virtual int QNV_OpenDevice(int type, int value, int extra) = 0;  // below 1: failure
    virtual int QNV_CloseDevice(int type, int value) = 0;
    virtual int QNV_DevInfo(int channel, int what) = 0;
    virtual int QNV_SetDevCtrl(int channel, int control, int value) = 0;
    virtual int QNV_GetDevCtrl(int channel, int control) = 0;
    virtual int QNV_GetParam(int channel, int param) = 0;
    virtual int QNV_SetParam(int channel, int param, int value) = 0;
    virtual int QNV_Event(int channel, int what, QnvEventSink* sink, int a, int b, int c) = 0;
    virtual int QNV_General(int channel, int what, int value, const char* text) = 0;
    virtual int QNV_RecordFile(int channel, int what, int value, int flags, const char* path) = 0;
    virtual int QNV_PlayFile(int channel, int what, int value, int flags, const char* path) = 0;
};

class SimulatedQnv final : public QnvLibrary, public SimulatedBox {
public:
    struct Identity {
        int serial = 1208;
        int deviceType = 2;
        int chip = 1;
        int modules = 2 | 8 | 32 | 64;
    };
    explicit SimulatedQnv(int channels = 4) : channels_(channels) {}

    int QNV_OpenDevice(int type, int value, int extra) override;
    int QNV_CloseDevice(int type, int value) override;
    int QNV_DevInfo(int channel, int what) override;
    int QNV_SetDevCtrl(int channel, int control, int value) override;
    int QNV_GetDevCtrl(int channel, int control) override;
    int QNV_GetParam(int channel, int param) override;
    int QNV_SetParam(int channel, int param, int value) override;
    int QNV_Event(int channel, int what, QnvEventSink* sink, int a, int b, int c) override;
    int QNV_General(int channel, int what, int value, const char* text) override;
    int QNV_RecordFile(int channel, int what, int value, int flags, const char* path) override;
    int QNV_PlayFile(int channel, int what, int value, int flags, const char* path) override;

    bool ring(int line, const QString& number) override;
    int lineCount() const override { return channels_; }
    bool lift(int line) override;
    bool hangUp(int line) override;

    void setPluggedIn(bool in) { plugged_ = in; }
    // What each opening reports, in order; the last one stays.
    void setIdentities(QList<Identity> ids) { identities_ = std::move(ids); }
    int openings() const { return openings_; }
    int lineGain() const { return lineGain_; }
    int recordingsRunning() const { return int(recordings_.size()); }

private:
    struct Channel {
        bool offHook = false;
        bool ringing = false;
        int softHook = 0;
        int mic = 3;
        int ear = 8;
    };
    bool open() const { return opened_ && plugged_; }
    bool valid(int ch) const { return open() && ch >= 0 && ch < channels_; }
    void post(int channel, int type, const QString& data = {}, int result = 0);
    Identity identity() const;

    int channels_;
    bool plugged_ = true;
    bool opened_ = false;
    int openings_ = 0;
    int lineGain_ = 0;
    QList<Identity> identities_;
    QList<Channel> state_;
    QHash<int, QnvEventSink*> sinks_;
    struct Recording {
        QString path;
        QElapsedTimer since;
    };
    QHash<int, Recording> recordings_;
    int nextHandle_ = 1;
};

class QBoxDevice : public CallerIdDevice, public QnvEventSink {
    Q_OBJECT
public:
    QBoxDevice(std::shared_ptr<QnvLibrary> library, QString stationFolder, int lineGain, QObject* parent = nullptr);

    bool start() override;
    // Opening as at start-up, "打开设备" and the restart: closes first, counts the attempt.
    void open();
    void close();  // "关闭设备"
    void setRetryDelays(int closeMs, int openMs);

    void qnvEvent(const QnvEvent& event) override;

    int channelCount() const { return int(channels_.size()); }
    QStringList channelNames() const;
    int selected() const { return selected_; }
    void select(int channel);
    int attempts() const { return attempts_; }
    QString status() const { return status_; }
    const QStringList& log() const { return log_; }
    QString startLog() const { return startLog_; }
    QString recordingPath() const { return recordingPath_; }

    // The device window's test controls, on the selected channel.
    bool dial(const QString& number);
    bool playFile(const QString& path);
    void stopPlaying();
    void startRecording();
    void stopRecording();
    void setControl(int control, int value);
    int control(int control) const;
    bool refuseCall();
    bool flash();
    int gain(int param) const;
    void setGain(int param, int value);
    void applyLineGain();
    void setRecordFormat(int format, bool echoCancel, bool autoGain);
    QnvLibrary& library() { return *lib_; }

    static constexpr const char* kStartLogFile = "来电接收盒启动日志.txt";
    static constexpr int kMaxAttempts = 4;
    static constexpr int kLogCap = 5000;

signals:
    void logAdded(const QString& line);
    void statusChanged(const QString& text);
    void channelsChanged();
    // Every caller number the box reports, dispatched or not (for the quick-order field).
    void numberShown(const QString& number);
    // A recording started on a channel; number is the caller last received on it (channels 1
    // to 4 only, empty otherwise); path absolute.
    void recordingStarted(int channel, const QString& number, const QString& path);

private:
    struct Channel {
        int record = -1;
        int play = -1;
        QString lastNumber;
    };
    void addLog(const QString& line);
    void setStatus(const QString& text);
    void startRecordingOn(int channel);
    void stopRecordingOn(int channel);
    static QString modules(int flags);

    std::shared_ptr<QnvLibrary> lib_;
    QString folder_;
    int lineGain_;
    QList<Channel> channels_;
    int selected_ = 0;
    int attempts_ = 0;
    int format_ = 0;
    int flags_ = 0;
    int closeDelay_ = 100;
    int openDelay_ = 500;
    QStringList log_;
    QString startLog_;
    QString status_;
    QString recordingPath_;
};

}  // namespace wd::callerid
