#pragma once
// A pseudo-terminal pair: the program opens the slave as its serial port, the test plays the
// device on the master.

#include <QByteArray>
#include <QString>
#include <QThread>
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

}  // namespace wd::test
