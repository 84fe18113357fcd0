#pragma once
// The H-type USB box, which reports callers and records each call on the handset. The box
// maker's library is reached through Swind2Library, which has exactly the calls the program
// makes; SimulatedSwind2 stands in for the box where there is none (rung and lifted through the
// control channel, it writes a wave file for each recording).

#include "callerid/device.h"
#include "callerid/simulatedbox.h"

#include <QElapsedTimer>
#include <QList>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <memory>

namespace wd::callerid {

class Swind2Library {
public:
    static constexpr int kBufferSize = 17;
    static constexpr int kRecordArgument = 6553600;
    virtual ~Swind2Library() = default;
    virtual int SW_Init() = 0;                // 0: failure
    virtual int SW_SetType(int lineCount) = 0;
    virtual int SW_GetCount() = 0;
    virtual int SW_CheckOffHook(int line) = 0;   // -1 error, 0 on hook, 1 off hook
    // -1 error, 0 nothing new, otherwise a number (or keyed digits) in buffer, up to its first zero byte
    virtual int SW_ReceiveCID(int line, char* buffer) = 0;
    virtual int SW_ReceiveDTMF(int line, char* buffer) = 0;
    virtual int SW_StartFileRecord(int line, const char* path, int argument) = 0;  // -1 failure
    virtual int SW_CheckFileRecordEnd(int line) = 0;  // -1 error, 0 the recording ended
    virtual int SW_StopFileRecord(int line) = 0;      // -1 error
};

class SimulatedSwind2 final : public Swind2Library, public SimulatedBox {
public:
    int SW_Init() override { return initWorks_ ? 1 : 0; }
    int SW_SetType(int lineCount) override;
    int SW_GetCount() override { return int(lines_.size()); }
    int SW_CheckOffHook(int line) override;
    int SW_ReceiveCID(int line, char* buffer) override;
    int SW_ReceiveDTMF(int line, char* buffer) override;
    int SW_StartFileRecord(int line, const char* path, int argument) override;
    int SW_CheckFileRecordEnd(int line) override;
    int SW_StopFileRecord(int line) override;

    bool ring(int line, const QString& number) override;
    int lineCount() const override { return int(lines_.size()); }
    bool lift(int line) override;
    bool hangUp(int line) override;

    void setInitWorks(bool works) { initWorks_ = works; }
    void failLine(int line) { failing_ = line; }  // that line answers -1 until failLine(-1)
    void failRecording(bool fail) { recordFails_ = fail; }
    QString recordingOf(int line) const;  // the file being recorded, empty when none

private:
    struct Line {
        QQueue<QByteArray> numbers;
        bool offHook = false;
        QString recording;
        QElapsedTimer since;
    };
    bool valid(int line) const { return line >= 0 && line < lines_.size() && line != failing_; }

    bool initWorks_ = true;
    bool recordFails_ = false;
    int failing_ = -1;
    QList<Line> lines_;
};

class HBoxDevice : public CallerIdDevice {
    Q_OBJECT
public:
    // lineCount: the login's choice; record: "H型" (true) or "H型无录音"; stationFolder holds the
    // recordings.
    HBoxDevice(std::shared_ptr<Swind2Library> library, int lineCount, bool record, QString stationFolder,
               QObject* parent = nullptr);

    void setPollInterval(int ms) { poll_.setInterval(ms); }
    bool start() override;
    // One poll of every line, as the timer runs it.
    void poll();
    int lineCount() const { return lines_; }
    bool isRecording(int line) const { return line >= 0 && line < state_.size() && state_[line].recording; }

signals:
    // A line of the recording log, its time first.
    void logLine(const QString& line);
    // A recording started on a line; number is the caller last received on it (lines 1 to 4
    // only, empty otherwise), path as stored ("录音文件\name.wav").
    void recordingStarted(int line, const QString& number, const QString& path);

private:
    struct LineState {
        bool recording = false;
        QString lastNumber;
    };
    bool pollLine(int line);
    void log(const QString& text, bool fault = false);

    std::shared_ptr<Swind2Library> lib_;
    int wanted_;
    bool record_;
    QString folder_;
    int lines_ = 0;
    QList<LineState> state_;
    QTimer poll_;
    QString lastFault_;
};

}  // namespace wd::callerid
