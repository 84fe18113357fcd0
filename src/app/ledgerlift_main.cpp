// ledgerlift: sends the order lines of the settled days to head office, then ends.

#include "data/station.h"
#include "upload/uploaders.h"
#include "upload/uploadwindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
bool wantsNoWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* s : {"--headless", "--once", "--pack", "--help", "-h"})
            if (qstrcmp(argv[i], s) == 0 || (qstrcmp(s, "--pack") == 0 && QByteArray(argv[i]).startsWith("--pack=")))
                return true;
    return false;
}
}  // namespace
using wd::upload::LedgerUploader;

int main(int argc, char** argv)
{
    // Without a window no display is needed: a server or a test runs it as a plain process.
    const bool windowless = wantsNoWindow(argc, argv);
    std::unique_ptr<QCoreApplication> application(windowless ? new QCoreApplication(argc, argv)
                                                               : new QApplication(argc, argv));
    QCoreApplication& app = *application;
    QCommandLineParser p;
    p.setApplicationDescription(u"Uploads the settled days' order lines to head office."_s);
    p.addHelpOption();
    p.addOption({u"station"_s, u"the station folder (default: $WATERDESK_HOME, else the working folder)"_s, u"dir"_s});
    p.addOption({u"headless"_s, u"run without a window, status on the error stream"_s});
    p.addOption({u"retry-seconds"_s, u"seconds before a failed upload is tried again"_s, u"n"_s, u"10"_s});
    p.process(app);

    const QString folder = wd::upload::stationFolderFor(p.value(u"station"_s));
    const auto lock = wd::upload::lockInstance(folder, QString::fromLatin1(wd::station::kLedgerUploader));
    if (!lock) {
        // The running copy takes the newly settled day along when it has sent the others.
        std::fprintf(stderr, "ledgerlift is already running for %s\n", qPrintable(folder));
        return 3;
    }
    LedgerUploader uploader(folder);
    uploader.setRetryMs(std::max(1, p.value(u"retry-seconds"_s).toInt()) * 1000);
    const bool headless = p.isSet(u"headless"_s);
    std::unique_ptr<wd::upload::LedgerUploadWindow> window;
    if (headless) {
        QObject::connect(&uploader, &LedgerUploader::changed, [&uploader] {
            std::fprintf(stderr, "%s (%d/%d)\n", qPrintable(uploader.status()), uploader.uploaded(), uploader.total());
            // Without a window nobody can correct the login: end instead of idling.
            if (uploader.loginRefused() && uploader.state() == LedgerUploader::State::Idle)
                QCoreApplication::exit(2);
        });
        QObject::connect(&uploader, &LedgerUploader::finished, &app, [](int code) { QCoreApplication::exit(code); });
    } else {
        window = std::make_unique<wd::upload::LedgerUploadWindow>(&uploader);
        window->show();
        QObject::connect(&uploader, &LedgerUploader::finished, window.get(), [&](int) {
            QMessageBox::information(window.get(), window->windowTitle(), uploader.status());
            QCoreApplication::quit();
        });
    }
    QTimer::singleShot(0, &uploader, &LedgerUploader::start);
    return app.exec();
}
