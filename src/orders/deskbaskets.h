#pragma once
// Baskets of desks that died (power cut, kill) would stay in 销售临时表 for ever: no window is
// left to delete them. Every running desk of a station holds a shared lock on a file beside the
// station database, and the system drops it with the process however that ends. A desk that
// starts while nobody holds the lock is the station's first: no window of any desk holds a
// basket then, so every row left is an orphan.

#include "data/sql.h"

#include <QString>

namespace wd::orders {

class DeskPresence {
public:
    // Joins the desks of the station whose database is at databasePath. The first desk holds the
    // lock alone until settle(), so a desk starting meanwhile waits until the orphans are gone.
    explicit DeskPresence(const QString& databasePath);
    ~DeskPresence();
    DeskPresence(const DeskPresence&) = delete;
    DeskPresence& operator=(const DeskPresence&) = delete;

    // Whether the lock could be taken at all (a folder that cannot hold the file cannot).
    bool held() const { return fd_ >= 0; }
    // Whether no other desk was running when this one joined.
    bool first() const { return first_; }
    // Shares the lock with the desks that start after this one.
    void settle();

private:
    int fd_ = -1;
    bool first_ = false;
};

// The start of a desk: joins the station's desks for the rest of the program and, when this desk
// is the first, deletes the baskets left behind. A failure is reported and changes nothing.
Status joinStationDesks(QSqlDatabase db);

// The same with a presence of the caller's: clears the orphans when it is the first, then settles.
Status clearOrphanBaskets(QSqlDatabase db, DeskPresence& presence);

}  // namespace wd::orders
