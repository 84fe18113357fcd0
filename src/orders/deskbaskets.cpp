#include "orders/deskbaskets.h"

#include <QFile>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wd::orders {

namespace {

// Locks of the open file itself (not of the process), so two desks in one process exclude each
// other as two programs do; released when the file closes, also by the system at a crash.
bool lockFile(int fd, short type, bool wait)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

DeskPresence::DeskPresence(const QString& databasePath)
{
    const QByteArray path = QFile::encodeName(databasePath + u"-desks"_s);
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return;
    if (lockFile(fd_, F_WRLCK, false)) {
        first_ = true;
        return;
    }
    if (!lockFile(fd_, F_RDLCK, true)) {
        ::close(fd_);
        fd_ = -1;
    }
}

DeskPresence::~DeskPresence()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void DeskPresence::settle()
{
    if (fd_ >= 0 && first_)
        lockFile(fd_, F_RDLCK, true);
}

Status clearOrphanBaskets(QSqlDatabase db, DeskPresence& presence)
{
    Status s;
    if (presence.held() && presence.first())
        s = inTransaction(db, [&] {
            sqlRun(db, u"delete from 销售临时表"_s);
            sqlRun(db, u"delete from 收款临时表"_s);  // the rows of collection windows, likewise
        });
    presence.settle();
    return s;
}

Status joinStationDesks(QSqlDatabase db)
{
    static std::unique_ptr<DeskPresence> presence;
    if (presence)
        return Status::success();
    presence = std::make_unique<DeskPresence>(db.databaseName());
    return clearOrphanBaskets(db, *presence);
}

}  // namespace wd::orders
