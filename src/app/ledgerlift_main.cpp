// ledgerlift: sends the order lines of the settled days to head office, then ends.

#include "data/station.h"
#include "upload/uploaders.h"
#include "upload/uploadprogram.h"
#include "upload/uploadwindows.h"

#include <QMessageBox>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

using wd::upload::LedgerUploader;

int main(int argc, char** argv)
{
    wd::upload::UploaderProgram program(argc, argv, QString::fromLatin1(wd::station::kLedgerUploader),
                                        u"Uploads the settled days' order lines to head office."_s);
    QCommandLineParser& p = program.options();
    p.addOption({u"retry-seconds"_s, u"seconds before a failed upload is tried again"_s, u"n"_s, u"10"_s});
    // A second start ends here: the running copy takes the newly settled day along when it has
    // sent the others.
    if (!program.begin())
        return 3;

    LedgerUploader uploader(program.folder());
    uploader.setRetryMs(std::max(1, p.value(u"retry-seconds"_s).toInt()) * 1000);
    const bool headless = program.headless();
    std::unique_ptr<wd::upload::LedgerUploadWindow> window;
    if (headless) {
        QObject::connect(&uploader, &LedgerUploader::changed, [&uploader] {
            std::fprintf(stderr, "%s (%d/%d)\n", qPrintable(uploader.status()), uploader.uploaded(), uploader.total());
            // Without a window nobody can correct the login: end instead of idling.
            if (uploader.loginRefused() && uploader.state() == LedgerUploader::State::Idle)
                QCoreApplication::exit(2);
        });
        QObject::connect(&uploader, &LedgerUploader::finished, &program.app(), [](int code) { QCoreApplication::exit(code); });
    } else {
        window = std::make_unique<wd::upload::LedgerUploadWindow>(&uploader);
        window->show();
        // Queued: the box opens after the upload's tick has returned, never inside it.
        QObject::connect(
            &uploader, &LedgerUploader::finished, window.get(),
            [&](int) {
                QMessageBox::information(window.get(), window->windowTitle(), uploader.status());
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    }
    QTimer::singleShot(0, &uploader, &LedgerUploader::start);
    return program.app().exec();
}
