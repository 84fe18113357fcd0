#pragma once
// The desks signed in to a station. On a station file every running desk holds a shared lock on
// a file beside it; on a server station, where desks run on different computers, each desk holds
// session locks of the server and a row naming it. Either way the system drops a desk that dies
// (its file closed, its connection cut), so a dead desk never counts as signed in.
//
// A desk that joins while nobody else is signed in is the station's first: it holds the station
// alone until settle(), so a desk starting meanwhile waits until it has tidied up.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

namespace wd::station {

class DeskPresence {
public:
    // A desk of the station file at databasePath.
    explicit DeskPresence(const QString& databasePath);
    // A desk of the station that db is connected to: its file, or its server (through a
    // connection of the presence's own, open as long as the desk runs).
    explicit DeskPresence(QSqlDatabase db);
    ~DeskPresence();
    DeskPresence(const DeskPresence&) = delete;
    DeskPresence& operator=(const DeskPresence&) = delete;

    // Whether the presence could be taken at all (a folder that cannot hold the file cannot, nor
    // a server that cannot be reached).
    bool held() const;
    // Whether no other desk was signed in when this one joined.
    bool first() const { return first_; }
    // Shares the station with the desks that start after this one.
    void settle();

    // Takes the station for this desk alone while no other desk is signed in: true until
    // releaseAlone(), desks starting meanwhile wait. False when others are signed in.
    bool takeAlone();
    void releaseAlone();
    // The other desks signed in now, for a message: "computer (process)" on a server, one
    // unnamed entry per file lock found on a station file.
    QStringList others();

private:
    void joinFile(const QString& databasePath);
    bool lockFile(short type, bool wait);
    QSqlDatabase server() const;
    bool serverJoin();

    int fd_ = -1;
    QString connection_;  // the server connection of the presence, empty on a file
    qint64 id_ = 0;       // this desk's row on the server
    bool first_ = false;
    bool alone_ = false;
};

// The presence of this program's desk, from its start to its end; null in programs that are no
// desk (the uploaders, the audit) and before joining.
DeskPresence* currentDesk();
void setCurrentDesk(std::unique_ptr<DeskPresence> desk);

// Holds the station for this desk alone while it lives, when it could be taken.
class AloneOnStation {
public:
    explicit AloneOnStation(DeskPresence* desk) : desk_(desk) { held_ = !desk_ || desk_->takeAlone(); }
    ~AloneOnStation()
    {
        if (desk_ && held_)
            desk_->releaseAlone();
    }
    AloneOnStation(const AloneOnStation&) = delete;
    AloneOnStation& operator=(const AloneOnStation&) = delete;
    explicit operator bool() const { return held_; }
    // "其他工作站正在使用本水站（…），请先在其他工作站退出程序后再…！！"
    QString refusal(const QString& what) const;

private:
    DeskPresence* desk_;
    bool held_ = false;
};

// One copy of a program (an uploader) per server station, whichever computer starts it: a
// session lock of the server, held as long as the object lives on a connection of its own.
class ProgramOnServer {
public:
    ProgramOnServer(const QString& stationFolder, const QString& program);
    ~ProgramOnServer();
    ProgramOnServer(const ProgramOnServer&) = delete;
    ProgramOnServer& operator=(const ProgramOnServer&) = delete;
    // Whether this copy is the station's one; false when another copy holds the lock, or when the
    // server could not be asked (error() says why).
    bool held() const { return held_; }
    const QString& error() const { return error_; }

private:
    QString connection_;
    QString error_;
    bool held_ = false;
};

}  // namespace wd::station
