#pragma once
// The X-type box: a serial line at 1200 baud on which each call arrives as a frame of one
// leading byte, the caller's digits packed two to a byte, a filler nibble F after the last
// digit, and one closing byte. The reading of frames is XFrameReader, without the port.

#include "callerid/device.h"
#include "callerid/simulatedbox.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

class QSerialPort;

namespace wd::callerid {

class XFrameReader {
public:
    // Hex characters kept at most: far beyond any number a line reports.
    static constexpr qsizetype kCap = 48;

    // Reads bytes one at a time; the numbers of the frames they complete.
    QStringList feed(const QByteArray& bytes);
    // A pause on the line ends whatever part of a frame came before it.
    void reset() { hex_.clear(); }
    QString pending() const { return hex_; }

private:
    QString hex_;
};

// The frame a box sends for a number of decimal digits (the simulated box rings with it).
QByteArray xFrame(const QString& number);

class XBoxDevice : public CallerIdDevice {
    Q_OBJECT
public:
    explicit XBoxDevice(QString devicePath, QObject* parent = nullptr);
    ~XBoxDevice() override;

    bool start() override;
    bool isOpen() const;
    // Bytes as the port delivers them (the simulated box hands its frames in here too).
    void receive(const QByteArray& bytes);

    // A gap longer than this between bytes starts a new frame.
    static constexpr int kGapMs = 300;

private:
    QString path_;
    QSerialPort* port_;
    XFrameReader reader_;
    QElapsedTimer lastByte_;
};

// The simulated X box: a ring sends the number's frame into the device, as the line would.
class SimulatedXBox final : public SimulatedBox {
public:
    explicit SimulatedXBox(XBoxDevice* device) : device_(device) {}
    bool ring(int line, const QString& number) override;
    int lineCount() const override { return 1; }

private:
    QPointer<XBoxDevice> device_;
};

}  // namespace wd::callerid
