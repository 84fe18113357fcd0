#pragma once
// The one-, two- and four-line serial caller-ID boxes. The box maker's library is reached
// through SwindLibrary, which has exactly the calls the program makes; SimulatedSwind stands
// in for the box where there is none, and a tester rings its lines (see controlchannel.h).

#include "callerid/device.h"
#include "callerid/simulatedbox.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <memory>

namespace wd::callerid {

class SwindLibrary {
public:
    static constexpr int kCidBufferSize = 17;
    virtual ~SwindLibrary() = default;
    virtual int SW_Init() = 0;                  // 0: failure
    virtual int SW_SetType(int type) = 0;       // the box type code
    virtual int SW_GetCount() = 0;              // lines of the box
    // -1 error, 0 nothing new, otherwise a number in buffer (up to its first zero byte).
    virtual int SW_ReceiveCID(int line, char* buffer) = 0;
};

// The type code of a box kind ("一路", "二路", "四路") on port 1..4; 0 for anything else.
int boxTypeCode(const QString& kind, int port);

// A box in memory: lines by type code, a queue of numbers per line, and failures on demand.
class SimulatedSwind final : public SwindLibrary, public SimulatedBox {
public:
    int SW_Init() override { return initWorks_ ? 1 : 0; }
    int SW_SetType(int type) override;
    int SW_GetCount() override { return lines_; }
    int SW_ReceiveCID(int line, char* buffer) override;

    // A call on a line (from 0); false when the box has no such line.
    bool ring(int line, const QString& number) override;
    int lineCount() const override { return lines_; }
    void setInitWorks(bool works) { initWorks_ = works; }
    void failLine(int line) { failing_ = line; }  // that line answers -1 until failLine(-1)
    int type() const { return type_; }

private:
    bool initWorks_ = true;
    int type_ = 0;
    int lines_ = 0;
    int failing_ = -1;
    QList<QQueue<QByteArray>> queues_;
};

class SerialBoxDevice : public CallerIdDevice {
    Q_OBJECT
public:
    SerialBoxDevice(std::shared_ptr<SwindLibrary> library, QString kind, int port, QObject* parent = nullptr);

    // The box's library only answers when asked: a ring waits at most one interval. Each poll
    // asks every line once and returns, so polling this often costs next to no processor time.
    static constexpr int kPollMs = 20;
    void setPollInterval(int ms) { poll_.setInterval(ms); }
    bool start() override;
    // One poll of every line, as the timer runs it.
    void poll();
    // A box that can tell that a line rang (the simulated one) is asked at once, not at the next tick.
    void pollNow();
    int lineCount() const { return lines_; }

private:
    std::shared_ptr<SwindLibrary> lib_;
    QString kind_;
    int port_;
    int lines_ = 0;
    QTimer poll_;
};

}  // namespace wd::callerid
