/*
 * Finds this user's processes by executable file name through /proc, stops them with TERM and then
 * KILL, and starts programs detached. stopAll gets its list from findByExecutableName and polls
 * each process with hasEnded, so a zombie counts as stopped.
 */
#include "data/processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wd::processes {

QList<qint64> findByExecutableName(const QString& exeName)
{
    QList<qint64> pids;
    const uid_t me = getuid();
    const qint64 self = qint64(getpid());
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        const QString procDir = u"/proc/"_s + e;
        struct stat st {};
        // The owner of /proc/<pid> is the process's user, so processes of other users are skipped.
        if (stat(procDir.toLocal8Bit().constData(), &st) != 0 || st.st_uid != me)
            continue;
        QString exe = QFileInfo(procDir + u"/exe"_s).symLinkTarget();
        // A running program whose file was replaced or deleted links to "<path> (deleted)"; the
        // 10-character suffix is dropped so that it still matches.
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (QFileInfo(exe).fileName() == exeName)
            pids << pid;
    }
    return pids;
}

namespace {
// Gone, or a zombie waiting for a parent that may never reap it.
bool hasEnded(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // The state letter follows ") " after the last ')', because the command name in parentheses
    // may itself contain ')' or spaces.
    return close < 0 || line.mid(close + 2, 1) == "Z";
}
}  // namespace

int stopAll(const QString& exeName)
{
    const QList<qint64> pids = findByExecutableName(exeName);
    for (qint64 pid : pids)
        ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer t;
    t.start();
    QList<qint64> left = pids;
    // Polls every 20 ms for up to 3 seconds; whatever is left afterwards gets SIGKILL.
    while (!left.isEmpty() && t.elapsed() < 3000) {
        left.removeIf(hasEnded);
        if (!left.isEmpty())
            QThread::msleep(20);
    }
    for (qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
    // Counts every process found, whether it ended on TERM or was killed.
    return int(pids.size());
}

bool startDetached(const QString& program, const QString& workingFolder, const QStringList& args)
{
    if (!QFileInfo(program).isExecutable())
        return false;
    return QProcess::startDetached(program, args, workingFolder);
}

}  // namespace wd::processes
