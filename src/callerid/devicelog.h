#pragma once
// The desk's caller-ID log: what the devices and the call windows report (a call window's close
// line, a broken number, a device that went away). Each line is appended to the log file of the
// station folder as it comes, so that a crash loses nothing, and kept in memory for the exit.

#include <QString>
#include <QStringList>

namespace wd::callerid {

class DeviceLog {
public:
    static constexpr const char* kFile = "H型录音日志.txt";
    static constexpr const char* kQFolder = "Q型来电接收盒日志";
    static constexpr qsizetype kMaxLines = 10000;

    // folder: where the log file lies; empty keeps the lines in memory only.
    explicit DeviceLog(QString folder = {}) : folder_(std::move(folder)) {}

    // One line, as its writer wrote it (the time first).
    void append(const QString& line);
    QStringList lines() const { return lines_; }

    // At exit: lines the file refused when they came are written now; in mode "录音登陆Q型" the
    // session's lines also go to a file of their own in the folder of the Q-type box's logs.
    void save(const QString& callerIdMode);

private:
    bool write(const QStringList& lines);

    QString folder_;
    QStringList lines_;
    QStringList unwritten_;
};

}  // namespace wd::callerid
