/*
 * Keeps the last kMaxLines log lines in memory and appends each new line to the station folder's
 * log file at once. Lines the file refused are retried as one batch by save, which in the Q-type
 * mode also writes the whole in-memory session to a file named by the current time.
 */
#include "callerid/devicelog.h"

#include "data/clock.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace wd::callerid {

void DeviceLog::append(const QString& line)
{
    lines_ << line;
    // With 10000 kept, the 10001st line drops the oldest one.
    if (lines_.size() > kMaxLines)
        lines_.remove(0, lines_.size() - kMaxLines);
    if (!write({line}))
        unwritten_ << line;
}

bool DeviceLog::write(const QStringList& lines)
{
    if (folder_.isEmpty())
        return true;
    QFile f(QDir(folder_).filePath(QString::fromUtf8(kFile)));
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return false;
    QByteArray bytes;
    for (const QString& l : lines)
        bytes += l.toUtf8() + '\n';
    return f.write(bytes) == bytes.size() && f.flush();
}

void DeviceLog::save(const QString& callerIdMode)
{
    if (!unwritten_.isEmpty() && write(unwritten_))
        unwritten_.clear();
    if (callerIdMode != u"录音登陆Q型"_s || folder_.isEmpty())
        return;
    QDir dir(folder_);
    const QString sub = QString::fromUtf8(kQFolder);
    if (!dir.mkpath(sub))
        return;
    QFile f(dir.filePath(sub + u"/运行日志"_s + Clock::instance().now().toString(u"yyyyMMdd hhmmss"_s) + u".txt"_s));
    if (f.open(QIODevice::WriteOnly | QIODevice::Text))
        f.write(lines_.join(u'\n').toUtf8() + '\n');
}

}  // namespace wd::callerid
