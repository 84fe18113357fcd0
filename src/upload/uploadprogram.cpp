/*
 * Builds the start shared by both uploader programs. The constructor chooses a windowless or a
 * widget application from the raw arguments and adds the common options. begin() then reads them,
 * resolves the station folder and takes the one-copy locks: first the local lock file, then, on a
 * server station, the server's lock too.
 */
#include "upload/uploadprogram.h"

#include "data/station.h"
#include "upload/uploaders.h"

#include <QApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace wd::upload {

UploaderProgram::UploaderProgram(int& argc, char** argv, const QString& name, const QString& description)
    : name_(name)
{
    // Decided from the raw arguments because the parser can only run once an application object
    // exists.
    if (runsWithoutWindow(argc, argv))
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    else
        app_ = std::make_unique<QApplication>(argc, argv);
    parser_.setApplicationDescription(description);
    parser_.addHelpOption();
    parser_.addOption({u"station"_s, u"the station folder (default: $WATERDESK_HOME, else the working folder)"_s, u"dir"_s});
    parser_.addOption({u"headless"_s, u"run without a window, status on the error stream"_s});
}

bool UploaderProgram::begin()
{
    parser_.process(*app_);
    folder_ = stationFolderFor(parser_.value(u"station"_s));
    lock_ = lockInstance(folder_, name_);
    if (!lock_) {
        std::fprintf(stderr, "%s is already running for %s\n", qPrintable(name_), qPrintable(folder_));
        return false;
    }
    if (station::usesServer(folder_)) {
        // A server that cannot be asked now is the uploader's own failure to report and retry.
        serverLock_ = std::make_unique<station::ProgramOnServer>(folder_, name_);
        // Not held and no error means another copy holds the server lock. Not held with an error
        // means the server could not be asked, and the start goes on.
        if (!serverLock_->held() && serverLock_->error().isEmpty()) {
            std::fprintf(stderr, "%s is already running for the station's server\n", qPrintable(name_));
            return false;
        }
    }
    return true;
}

}  // namespace wd::upload
