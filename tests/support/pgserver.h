#pragma once
// A throwaway PostgreSQL cluster for tests: initdb and pg_ctl in a temporary folder, listening
// on a free port of 127.0.0.1 and on a unix socket in that folder. Run as root it runs the
// server as the user postgres (the server refuses root). Stopped and removed on destruction, and
// by a watchdog process when the test program dies without destructors.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace wd::test {

class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Creates the cluster on first use and starts the server; false with errorString().
    bool start();
    // Before start(): the server waits for the disk at each commit as a station's server does
    // (for timings); by default throwaway data is not flushed.
    void setDurable(bool on) { durable_ = on; }
    // Before start(): keep the cluster in this folder instead of a temporary one, made there on
    // first use and reused by later runs (a long copy is made once); never removed.
    void keepIn(const QString& folder) { kept_ = folder; }
    // After start(): the kept folder already held a cluster.
    bool reused() const { return reused_; }
    // Stops the server (fast: open connections are cut); start() brings it back with its data.
    bool stop();
    bool running() const { return running_; }
    const QString& errorString() const { return error_; }

    QString host() const;  // the socket folder; "127.0.0.1" reaches the same server over TCP
    int port() const { return port_; }
    QString database() const { return QStringLiteral("postgres"); }
    QString user() const { return QStringLiteral("postgres"); }

    // Runs one statement as the superuser through psql; false with errorString().
    bool psql(const QString& sql, const QString& database = QStringLiteral("postgres"));

    // The folder of initdb and pg_ctl, empty when PostgreSQL is not installed.
    static QString binDir();
    static QString missingMessage();

private:
    void startWatchdog();
    bool run(const QString& program, const QStringList& args, int timeoutMs, QString* output = nullptr);

    std::unique_ptr<QTemporaryDir> dir_;
    QString error_;
    int port_ = 0;
    bool created_ = false;
    bool running_ = false;
    bool watchdog_ = false;
    bool durable_ = false;
    QString kept_;
    bool reused_ = false;
};

}  // namespace wd::test
