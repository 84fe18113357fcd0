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
        QSqlQuery q(db_);
        // A server lets reads pass a writer; locking every table of the station stops them too.
        const bool ok = TempStation::onPostgres()
            ? q.exec(u"BEGIN"_s) && q.exec(u"select string_agg(quote_ident(tablename), ',') from pg_tables "
                                          "where schemaname = current_schema()"_s) && q.next()
                && QSqlQuery(db_).exec(u"lock table "_s + q.value(0).toString() + u" in access exclusive mode"_s)
            : q.exec(u"BEGIN EXCLUSIVE"_s);
        if (!ok)
            qFatal("the other desk cannot take the lock");
    }
    ~LockingDesk() { release(); }
    void release()
    {
        if (released_)
            return;
        released_ = true;
        QSqlQuery(db_).exec(u"ROLLBACK"_s);
        TempStation::setLockWait(main_, 8000);
    }

private:
    QSqlDatabase main_;
    QSqlDatabase db_;
    bool released_ = false;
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
