#include "data/desks.h"

#include "data/clock.h"
#include "data/sql.h"
#include "data/station.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wd::station {

namespace {

// The server's session locks of the desks: (kDeskSpace, 0) is the station's gate, shared by every
// desk signed in and held alone by a desk that tidies up or restores; (kDeskSpace, row) is a desk's own.
constexpr int kDeskSpace = 0x5744;
// The session locks of the programs that run once per station: (kProgramSpace, n).
constexpr int kProgramSpace = 0x5745;

// Desks of a server station, one row per desk; a row whose lock nobody holds is a desk gone.
// Not a table of the station's data: backups, restores and copies leave it alone.
const QString kCreateTable = u"create table if not exists 在线工作站 (编号 serial primary key, 计算机 text, "
                             "进程号 integer, 开始时间 text)"_s;
const QString kLockHeld = u"exists (select 1 from pg_locks l where l.locktype='advisory' and l.granted and "
                          "l.database=(select oid from pg_database where datname=current_database()) and "
                          "l.classid=%1 and l.objid=w.编号::oid and l.objsubid=2)"_s.arg(kDeskSpace);

std::unique_ptr<DeskPresence>& current()
{
    static std::unique_ptr<DeskPresence> desk;
    return desk;
}

bool run(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        return false;
    q.next();
    return true;
}

bool yes(QSqlQuery& q, const QString& sql) { return run(q, sql) && q.value(0).toBool(); }

}  // namespace

DeskPresence* currentDesk() { return current().get(); }
void setCurrentDesk(std::unique_ptr<DeskPresence> desk) { current() = std::move(desk); }

// Locks of the open file itself (not of the process), so two desks in one process exclude each
// other as two programs do; released when the file closes, also by the system at a crash.
bool DeskPresence::lockFile(short type, bool wait)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;
    while (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

DeskPresence::DeskPresence(const QString& databasePath) { joinFile(databasePath); }

void DeskPresence::joinFile(const QString& databasePath)
{
    const QByteArray path = QFile::encodeName(databasePath + u"-desks"_s);
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return;
    if (lockFile(F_WRLCK, false)) {
        first_ = true;
        return;
    }
    if (!lockFile(F_RDLCK, true)) {
        ::close(fd_);
        fd_ = -1;
    }
}

DeskPresence::DeskPresence(QSqlDatabase db)
{
    if (!isPostgres(db)) {
        joinFile(db.databaseName());
        return;
    }
    static QAtomicInteger<int> counter;
    connection_ = u"desk-presence-%1"_s.arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase own = QSqlDatabase::cloneDatabase(db, connection_);
    if (!own.open() || !serverJoin()) {
        own.close();
        connection_.clear();
        QSqlDatabase::removeDatabase(own.connectionName());
    }
}

DeskPresence::~DeskPresence()
{
    if (fd_ >= 0)
        ::close(fd_);
    // At the program's very end the system closes the connection, and the server drops its locks.
    if (!connection_.isEmpty() && QCoreApplication::instance()) {
        // Closing the connection drops its locks: the row left behind counts as a desk gone.
        server().close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

QSqlDatabase DeskPresence::server() const { return QSqlDatabase::database(connection_, false); }

bool DeskPresence::serverJoin()
{
    QSqlQuery q(server());
    // Wait as long as the first desk tidies up, however long the station's lock waits are.
    if (!q.exec(u"set lock_timeout = 0"_s) || !q.exec(u"set client_min_messages = warning"_s))
        return false;
    first_ = yes(q, u"select pg_try_advisory_lock(%1, 0)"_s.arg(kDeskSpace));
    if (!first_ && !run(q, u"select pg_advisory_lock_shared(%1, 0)"_s.arg(kDeskSpace)))
        return false;
    // Made by the first desk ever; a desk that meets it half made finds it there.
    if (!q.exec(kCreateTable) && first_)
        return false;
    // The desk's lock is taken before its row is there, so that no desk tidying up meanwhile
    // takes the new row for one gone.
    if (!run(q, u"select nextval(pg_get_serial_sequence('在线工作站', '编号'))"_s))
        return false;
    id_ = q.value(0).toLongLong();
    if (!run(q, u"select pg_advisory_lock(%1, %2)"_s.arg(kDeskSpace).arg(id_)) ||
        !q.exec(u"delete from 在线工作站 w where not "_s + kLockHeld))
        return false;
    q.prepare(u"insert into 在线工作站 (编号, 计算机, 进程号, 开始时间) values (?, ?, ?, ?)"_s);
    q.addBindValue(id_);
    q.addBindValue(QSysInfo::machineHostName());
    q.addBindValue(QCoreApplication::applicationPid());
    q.addBindValue(Clock::instance().now().toString(u"yyyy-MM-dd hh:mm:ss"_s));
    return q.exec();
}

bool DeskPresence::held() const { return fd_ >= 0 || !connection_.isEmpty(); }

void DeskPresence::settle()
{
    if (!first_ || alone_)
        return;
    if (fd_ >= 0)
        lockFile(F_RDLCK, true);
    if (!connection_.isEmpty()) {
        // Shared first, then the sole hold let go: the station is never without this desk's hold.
        QSqlQuery q(server());
        run(q, u"select pg_advisory_lock_shared(%1, 0)"_s.arg(kDeskSpace));
        run(q, u"select pg_advisory_unlock(%1, 0)"_s.arg(kDeskSpace));
    }
    first_ = false;
}

bool DeskPresence::takeAlone()
{
    if (!held())
        return false;
    if (fd_ >= 0) {
        // The desk's own shared lock becomes the sole one, when no other desk holds one.
        alone_ = lockFile(F_WRLCK, false);
        return alone_;
    }
    QSqlQuery q(server());
    alone_ = yes(q, u"select pg_try_advisory_lock(%1, 0)"_s.arg(kDeskSpace));
    return alone_;
}

void DeskPresence::releaseAlone()
{
    if (!alone_)
        return;
    alone_ = false;
    if (first_)
        return;  // still tidying up: settle() shares the station
    if (fd_ >= 0) {
        lockFile(F_RDLCK, true);
        return;
    }
    QSqlQuery q(server());
    run(q, u"select pg_advisory_unlock(%1, 0)"_s.arg(kDeskSpace));
}

QStringList DeskPresence::others()
{
    QStringList out;
    if (fd_ >= 0) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK)
            out << u"其他工作站"_s;
        return out;
    }
    if (connection_.isEmpty())
        return out;
    QSqlQuery q(server());
    q.prepare(u"select 计算机, 进程号 from 在线工作站 w where 编号<>? and "_s + kLockHeld + u" order by 编号"_s);
    q.addBindValue(id_);
    if (q.exec())
        while (q.next())
            out << u"%1（进程 %2）"_s.arg(q.value(0).toString(), q.value(1).toString());
    return out;
}

QString AloneOnStation::refusal(const QString& what) const
{
    const QStringList names = desk_ ? desk_->others() : QStringList();
    const bool named = !names.isEmpty() && names != QStringList{u"其他工作站"_s};
    return u"其他工作站正在使用本水站%1，请先在其他工作站退出程序后再%2！！"_s.arg(
        named ? u"（"_s + names.join(u"、"_s) + u"）"_s : QString(), what);
}

ProgramOnServer::ProgramOnServer(const QString& stationFolder, const QString& program)
{
    connection_ = u"program-on-server-"_s + program;
    error_ = openServer(serverSettings(stationFolder), connection_);
    if (!error_.isEmpty())
        return;
    const int key = program == QLatin1String(kStockUploader) ? 1 : program == QLatin1String(kLedgerUploader) ? 2 : 3;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(u"select pg_try_advisory_lock(%1, %2)"_s.arg(kProgramSpace).arg(key)) || !q.next())
        error_ = q.lastError().databaseText();
    else
        held_ = q.value(0).toBool();
}

ProgramOnServer::~ProgramOnServer() { closeDatabase(connection_); }

}  // namespace wd::station
