#pragma once
// A data modem with caller-ID support on a serial port: five AT dialects are tried in turn
// until the modem accepts one, then its call reports are read line by line.

#include "callerid/device.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

class QSerialPort;

namespace wd::callerid {

// The dialogue without the port: what to write, and what the text read from the modem means.
class ModemDialogue {
public:
    enum class Phase { Probing, Waiting };
    static constexpr int kSteps = 5;
    static constexpr qsizetype kBufferCap = 4096;

    // The AT command of a probe step (1..5), with its carriage return.
    static QByteArray command(int step);

    int step() const { return step_; }
    Phase phase() const { return phase_; }

    // A probe command is about to be written: the reply buffer starts afresh.
    void commandSent();

    struct Outcome {
        bool accepted = false;  // the modem took this step's command
        bool refused = false;   // it answered ERROR: the step failed without waiting
        QList<IncomingCall> calls;
    };
    Outcome feed(const QByteArray& bytes);

    // The port came back after a loss: the dialect found before is asked for again.
    void restart();

    // The step's answer time ran out. An echo of the command without ERROR counts as accepted;
    // otherwise the step failed. Returns true when accepted.
    bool timedOut();
    // Moves to the next step after a failure; false when all five failed.
    bool nextStep();

    // The call of a report line ("NMBR = 13812345678"): the text after the keyword without
    // "=" and ":", cut at an "R", read as readReportedNumber() reads it. None when the line is
    // no number report.
    static std::optional<IncomingCall> callOfLine(const QString& line);

private:
    QStringList takeLines();

    int step_ = 1;
    Phase phase_ = Phase::Probing;
    bool awaiting_ = false;  // a probe command is out and not yet answered
    QString replies_;
    QString calls_;
};

class ModemDevice : public CallerIdDevice {
    Q_OBJECT
public:
    // devicePath: the port's device; intervals shortened by the tests.
    explicit ModemDevice(QString devicePath, QObject* parent = nullptr);
    ~ModemDevice() override;

    // reconnectMs: the first wait before the port is opened again after a loss; it doubles
    // up to kMaxReconnectMs while the port stays away.
    void setIntervals(int commandDelayMs, int watchdogMs, int reconnectMs = 1000);
    static constexpr int kMaxReconnectMs = 10000;
    bool start() override;
    const ModemDialogue& dialogue() const { return dialogue_; }
    bool isOpen() const;

private:
    void sendCommand();
    void received();
    void watchdog();
    void failStep();
    bool openPort();
    void portError();
    void lost();
    void reconnect();

    QString path_;
    QSerialPort* port_;
    ModemDialogue dialogue_;
    QTimer commandTimer_;
    QTimer watchdog_;
    QTimer reconnect_;
    int firstReconnectMs_ = 1000;
    bool losing_ = false;
};

}  // namespace wd::callerid
