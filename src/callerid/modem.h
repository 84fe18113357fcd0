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

    // The step's answer time ran out. An echo of the command without ERROR counts as accepted;
    // otherwise the step failed. Returns true when accepted.
    bool timedOut();
    // Moves to the next step after a failure; false when all five failed.
    bool nextStep();

    // The number of a call report line ("NMBR = 13812345678"): after the keyword,
    // without "=", ":" and spaces, cut at an "R". Empty when the line is no number report.
    static std::optional<QString> numberOfLine(const QString& line);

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

    void setIntervals(int commandDelayMs, int watchdogMs);
    bool start() override;
    const ModemDialogue& dialogue() const { return dialogue_; }
    bool isOpen() const;

private:
    void sendCommand();
    void received();
    void watchdog();
    void failStep();
    void accepted();

    QString path_;
    QSerialPort* port_;
    ModemDialogue dialogue_;
    QTimer commandTimer_;
    QTimer watchdog_;
};

}  // namespace wd::callerid
