#pragma once
// The start both uploader programs share: the application (no display needed when no window
// is asked for), the common options, the station folder and its one-copy lock.

#include "data/desks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLockFile>
#include <memory>

namespace wd::upload {

class UploaderProgram {
public:
    UploaderProgram(int& argc, char** argv, const QString& name, const QString& description);

    // Add the program's own options here before begin().
    QCommandLineParser& options() { return parser_; }
    // Reads the command line and takes the station's lock (on a server station the server's too,
    // as its desks run on several computers); false (with a line on the error stream) when
    // another copy runs for that station.
    bool begin();

    QCoreApplication& app() { return *app_; }
    bool headless() const { return parser_.isSet(QStringLiteral("headless")); }
    const QString& folder() const { return folder_; }

private:
    QString name_;
    std::unique_ptr<QCoreApplication> app_;
    QCommandLineParser parser_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<station::ProgramOnServer> serverLock_;
};

}  // namespace wd::upload
