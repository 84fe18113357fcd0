#pragma once
// Other desks on the same station, for tests of what two desks do at once.

#include "data/station.h"
#include "support/tempstation.h"

#include <QSqlQuery>
#include <QString>
#include <functional>
#include <thread>

namespace wd::test {

using namespace Qt::StringLiterals;

// Another desk holding the write lock (reads still run) or, exclusive, every lock (reads wait
// too) until it goes; meanwhile this desk waits only briefly for a lock.
class LockingDesk {
public:
    LockingDesk(TempStation& st, bool exclusive) : main_(st.db())
    {
        TempStation::setLockWait(main_, 50);
        db_ = st.openSecondConnection(u"lock"_s);
        if (!exclusive) {
            TempStation::holdWriteLock(db_);
            return;
        }
        if (TempStation::onPostgres())
            qFatal("a server has no lock that makes reads wait");
        QSqlQuery q(db_);
        if (!q.exec(u"BEGIN EXCLUSIVE"_s))
            qFatal("the other desk cannot take the lock");
    }
    ~LockingDesk() { release(); }
    void release()
    {
        QSqlQuery(db_).exec(u"ROLLBACK"_s);
        TempStation::setLockWait(main_, 8000);
    }

private:
    QSqlDatabase main_;
    QSqlDatabase db_;
};

// A second desk: its own connection to the station, opened and used on a thread of its own, so
// that its work really overlaps with this desk's.
class DeskThread {
public:
    DeskThread(TempStation& st, const QString& name, std::function<void(QSqlDatabase)> work)
        : thread_([folder = st.folder(), name, work = std::move(work)] {
              const auto opened = station::openDatabase(folder, name, false);
              if (!opened.ok)
                  qFatal("the second desk cannot open the station");
              work(QSqlDatabase::database(name));
              station::closeDatabase(name);
          })
    {
    }
    ~DeskThread() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace wd::test
