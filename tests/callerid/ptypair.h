#pragma once
// A pseudo-terminal pair: the program opens the slave as its serial port, the test plays the
// device on the master; a scripted modem on it, and one that can be pulled away and plugged back.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTest>
#include <QThread>
#include <memory>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace wd::test {

class PtyPair {
public:
    PtyPair()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            slave_ = QString::fromLocal8Bit(::ptsname(master_));
    }
    ~PtyPair()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return !slave_.isEmpty(); }
    int master() const { return master_; }
    QString slavePath() const { return slave_; }

    bool write(const QByteArray& bytes) const
    {
        return ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    QByteArray readAvailable() const
    {
        QByteArray all;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            all.append(buf, n);
        }
        return all;
    }

private:
    int master_ = -1;
    QString slave_;
};

// A modem on the master side of a pty: answers each AT command from its script (echoing the
// command first when asked), and writes call reports when told.
class FakeModem : public QObject {
public:
    FakeModem(PtyPair& pty, QList<QByteArray> answers, bool echo)
        : pty_(pty), answers_(std::move(answers)), echo_(echo),
          notifier_(new QSocketNotifier(pty.master(), QSocketNotifier::Read, this))
    {
        connect(notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    }
    QList<QByteArray> commands;

private:
    void read()
    {
        pending_ += pty_.readAvailable();
        qsizetype cr;
        while ((cr = pending_.indexOf('\r')) >= 0) {
            const QByteArray cmd = pending_.left(cr);
            pending_.remove(0, cr + 1);
            commands << cmd;
            QByteArray reply = echo_ ? cmd + "\r" : QByteArray();
            reply += answers_.isEmpty() ? QByteArray() : answers_.takeFirst();
            if (!reply.isEmpty())
                pty_.write(reply);
        }
    }
    PtyPair& pty_;
    QList<QByteArray> answers_;
    bool echo_;
    QSocketNotifier* notifier_;
    QByteArray pending_;
};

// A modem behind a fixed path (as /dev/ttyUSB0 is) that can be pulled away and plugged back.
struct PluggableModem {
    explicit PluggableModem(QString path) : link(std::move(path)) { plug(); }
    void plug()
    {
        pty = std::make_unique<PtyPair>();
        QFile::link(pty->slavePath(), link);
        modem = std::make_unique<FakeModem>(*pty, QList<QByteArray>{"\r\nOK\r\n"}, false);
    }
    void pull()
    {
        modem.reset();
        pty.reset();
        QFile::remove(link);
    }
    // As a 9600-baud line delivers it: one byte at a time, a millisecond apart.
    bool writeSlowly(const QByteArray& bytes)
    {
        for (char c : bytes) {
            if (!pty->write(QByteArray(1, c)))
                return false;
            QTest::qWait(1);
        }
        return true;
    }
    QString link;
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<FakeModem> modem;
};

}  // namespace wd::test
