/*
 * Drives a PostgreSQL cluster through the server's own command-line programs, each launched by
 * run(). run() strips client PG variables, forces the C.UTF-8 locale, switches to the user
 * postgres under root, and turns a failed start, timeout, crash or non-zero exit into error_.
 * start() finds the newest installed binaries, creates the cluster once in a kept or temporary
 * folder, picks a free port, starts the server and launches a detached watchdog. stop() and psql()
 * reuse those binaries and host(), so they rely on start() having created the cluster. host()
 * serves both as every program's working directory and as the unix-socket folder.
 */
#include "pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QVersionNumber>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wd::test {

namespace {

bool asRoot() { return ::geteuid() == 0; }

// A port nobody listens on now: the kernel picks one for a socket bound to port 0.
int freePort()
{
    // Gives 0 when no socket can be made, bound or queried. The socket is closed before returning,
    // so the port is only known to be free at the moment it was picked.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

QString PgServer::binDir()
{
    // An explicit WATERDESK_PG_BIN wins outright: it is used only if it holds pg_ctl, and
    // otherwise the result is empty with no fallback to the search below.
    const QString env = qEnvironmentVariable("WATERDESK_PG_BIN");
    if (!env.isEmpty())
        return QFile::exists(env + u"/pg_ctl"_s) ? env : QString();
    // The newest installed server.
    QDir root(u"/usr/lib/postgresql"_s);
    QString best;
    QVersionNumber bestVersion;
    // Folder names are compared as versions, so 16 beats 9 where a string comparison would not. A
    // folder lacking initdb or pg_ctl is passed over. A name that is not a version parses to a
    // null version, which never exceeds the initial null bestVersion and so is never chosen.
    for (const QString& v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(v + u"/bin"_s);
        const QVersionNumber n = QVersionNumber::fromString(v);
        if (QFile::exists(bin + u"/initdb"_s) && QFile::exists(bin + u"/pg_ctl"_s) && n > bestVersion) {
            best = bin;
            bestVersion = n;
        }
    }
    return best;
}

QString PgServer::missingMessage()
{
    return u"PostgreSQL server programs (initdb, pg_ctl) not found under /usr/lib/postgresql/*/bin: "
           "run scripts/install-deps (Debian package postgresql)"_s;
}

PgServer::PgServer() = default;

PgServer::~PgServer()
{
    if (running_)
        stop();
}

// The kept folder when keepIn() was used, otherwise the temporary folder, and empty before start()
// has made either.
QString PgServer::host() const { return !kept_.isEmpty() ? kept_ : dir_ ? dir_->path() : QString(); }

bool PgServer::run(const QString& program, const QStringList& args, int timeoutMs, QString* output)
{
    QProcess p;
    // Output and error output are merged so that a failure message can quote whatever the program
    // printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The server must not inherit the test's locale or a client's PG settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    for (const char* v : {"PGHOST", "PGPORT", "PGDATA", "PGUSER", "PGDATABASE"})
        env.remove(QString::fromLatin1(v));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(host());
    // Under root every program, psql included, runs as postgres through runuser, matching the
    // owner that start() gives the folder.
    if (asRoot())
        p.start(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + args);
    else
        p.start(program, args);
    if (!p.waitForStarted(10000)) {
        error_ = program + u": "_s + p.errorString();
        return false;
    }
    // On timeout the process is killed and given 2 s to exit. The message states the limit in
    // whole seconds, so 90000 ms reads "90 s" and 1500 ms reads "1 s".
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        error_ = program + u": no answer within "_s + QString::number(timeoutMs / 1000) + u" s"_s;
        return false;
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = out;
    // The output is handed back even when the program fails. The error names only the program's
    // file name, not its full path.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QFileInfo(program).fileName() + u" failed: "_s + out.trimmed();
        return false;
    }
    return true;
}

// After stop(), a later start() skips both creation branches because created_ stays set, and it
// restarts the same data on the port chosen at creation.
bool PgServer::start()
{
    if (running_)
        return true;
    const QString bin = binDir();
    if (bin.isEmpty()) {
        error_ = missingMessage();
        return false;
    }
    // Runs only on the first start and only after keepIn(). A folder already holding
    // data/PG_VERSION skips initdb. In both cases a new free port is picked, so a reused cluster
    // can listen on a different port in each test run.
    if (!created_ && !kept_.isEmpty()) {
        // A kept folder: the folder itself stands in for the temporary one and stays afterwards.
        kept_ = QDir(kept_).absolutePath();
        reused_ = QFile::exists(kept_ + u"/data/PG_VERSION"_s);
        if (!QDir().mkpath(kept_)) {
            error_ = u"cannot make the folder "_s + kept_;
            return false;
        }
        if (asRoot()) {
            const passwd* pg = ::getpwnam("postgres");
            // Only the top folder is handed over; initdb, running as postgres, then creates data
            // inside it.
            if (!pg || ::chown(QFile::encodeName(kept_).constData(), pg->pw_uid, pg->pw_gid) != 0) {
                error_ = u"cannot hand the folder "_s + kept_ + u" to postgres"_s;
                return false;
            }
        }
        // Trust authentication with superuser postgres lets psql and the test connections log in
        // without a password.
        if (!reused_ && !run(bin + u"/initdb"_s,
                             {u"-D"_s, kept_ + u"/data"_s, u"-A"_s, u"trust"_s, u"-U"_s, u"postgres"_s, u"-E"_s,
                              u"UTF8"_s, u"--locale=C.UTF-8"_s, u"--no-sync"_s},
                             120000))
            return false;
        created_ = true;
        port_ = freePort();
    }
    // Reached only when no kept folder was set, since that branch sets created_.
    if (!created_) {
        // QTemporaryDir removes this folder when dir_ is destroyed, which happens after the
        // destructor body has already stopped the server.
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/wd-pg-XXXXXX"_s);
        if (!dir_->isValid()) {
            error_ = u"cannot make a temporary folder: "_s + dir_->errorString();
            return false;
        }
        if (asRoot()) {
            const passwd* pg = ::getpwnam("postgres");
            if (!pg) {
                error_ = u"running as root, but there is no user postgres to run the server: "_s + missingMessage();
                return false;
            }
            if (::chown(QFile::encodeName(dir_->path()).constData(), pg->pw_uid, pg->pw_gid) != 0) {
                error_ = u"cannot hand the temporary folder to postgres"_s;
                return false;
            }
        }
        if (!run(bin + u"/initdb"_s,
                 {u"-D"_s, dir_->filePath(u"data"_s), u"-A"_s, u"trust"_s, u"-U"_s, u"postgres"_s, u"-E"_s, u"UTF8"_s,
                  u"--locale=C.UTF-8"_s, u"--no-sync"_s},
                 120000))
            return false;
        created_ = true;
        port_ = freePort();
    }
    // Throwaway data: no waiting for the disk.
    QString options = u"-k %1 -p %2 -c listen_addresses=127.0.0.1"_s.arg(host()).arg(port_);
    if (!durable_)
        options += u" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"_s;
    // pg_ctl -w waits up to 60 s for the server to accept connections, inside run()'s own 90 s
    // limit. On failure the last 2000 bytes of server.log are appended to the error.
    if (!run(bin + u"/pg_ctl"_s,
             {u"-D"_s, host() + u"/data"_s, u"-l"_s, host() + u"/server.log"_s, u"-o"_s, options, u"-w"_s,
              u"-t"_s, u"60"_s, u"start"_s},
             90000)) {
        QFile log(host() + u"/server.log"_s);
        if (log.open(QIODevice::ReadOnly))
            error_ += u"\n"_s + QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    running_ = true;
    startWatchdog();
    return true;
}

// A test that dies without running destructors (abort, crash, fatal error, killed on timeout)
// must not leave its cluster behind: a detached shell in its own session polls this process and,
// once it is gone, stops the server and removes the folder. After a normal end the folder is
// already gone and the watchdog just exits.
void PgServer::startWatchdog()
{
    // One watchdog per object. A watchdog that failed to start leaves watchdog_ false, so a later
    // start() tries again.
    if (watchdog_)
        return;
    // The argument after the script becomes $0, so the pid is $1, pg_ctl $2, the folder $3 and
    // keep or remove $4. A kept cluster is stopped but its folder stays.
    static const QString script = uR"sh(pid=$1; pgctl=$2; dir=$3
while kill -0 "$pid" 2>/dev/null; do sleep 1; done
[ -d "$dir/data" ] || exit 0
if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$pgctl" -D "$dir/data" -m immediate -w stop
else "$pgctl" -D "$dir/data" -m immediate -w stop; fi
[ "$4" = keep ] || rm -rf "$dir")sh"_s;
    QProcess w;
    w.setProgram(u"setsid"_s);
    w.setArguments({u"sh"_s, u"-c"_s, script, u"wd-pg-watchdog"_s, QString::number(QCoreApplication::applicationPid()),
                    binDir() + u"/pg_ctl"_s, host(), kept_.isEmpty() ? u"remove"_s : u"keep"_s});
    // Not holding the test's output pipes open, or the runner would wait for the watchdog.
    w.setStandardInputFile(QProcess::nullDevice());
    w.setStandardOutputFile(QProcess::nullDevice());
    w.setStandardErrorFile(QProcess::nullDevice());
    watchdog_ = w.startDetached();
}

bool PgServer::stop()
{
    if (!running_)
        return true;
    // Cleared before the stop is tried, so even when pg_ctl fails the destructor does not try
    // again, and start() would attempt a fresh start.
    running_ = false;
    return run(binDir() + u"/pg_ctl"_s, {u"-D"_s, host() + u"/data"_s, u"-m"_s, u"fast"_s, u"-w"_s, u"stop"_s},
               60000);
}

bool PgServer::psql(const QString& sql, const QString& database)
{
    // -X skips any psqlrc. ON_ERROR_STOP=1 makes a failing statement exit non-zero, which run()
    // reports. The connection goes through the unix socket in host().
    return run(binDir() + u"/psql"_s,
               {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-h"_s, host(), u"-p"_s, QString::number(port_),
                u"-U"_s, user(), u"-d"_s, database, u"-c"_s, sql},
               60000);
}

}  // namespace wd::test
