// stocklift: replaces the station's stock rows at head office every two minutes.

#include "data/packing.h"
#include "data/station.h"
#include "upload/uploaders.h"
#include "upload/uploadprogram.h"
#include "upload/uploadwindows.h"

#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    wd::upload::UploaderProgram program(argc, argv, QString::fromLatin1(wd::station::kStockUploader),
                                        u"Uploads the station's stock to head office."_s);
    QCommandLineParser& p = program.options();
    p.addOption({u"once"_s, u"upload once and end: 0 when head office took it"_s});
    p.addOption({u"pack"_s, u"print a password packed as kf.ini keeps it, and end"_s, u"text"_s});
    // Options are parsed before begin(), so --pack prints its packed text and ends with 0 without
    // begin() ever running.
    p.parse(program.app().arguments());
    if (p.isSet(u"pack"_s)) {
        std::printf("%s\n", qPrintable(wd::packText(p.value(u"pack"_s))));
        return 0;
    }
    // A failed begin() ends the program with 3, apart from the 1 that --once returns when head
    // office does not take the upload.
    if (!program.begin())
        return 3;

    wd::upload::StockUploader uploader(program.folder());
    if (p.isSet(u"once"_s)) {
        const bool ok = uploader.uploadNow();
        // The status line goes to the error stream whether the upload was taken or not; only the
        // exit code tells the two apart.
        std::fprintf(stderr, "%s\n", qPrintable(uploader.status()));
        return ok ? 0 : 1;
    }
    std::unique_ptr<wd::upload::StockUploadWindow> window;
    // Headless, each changed signal prints the status to the error stream; otherwise a minimized
    // window shows it, held here until main returns.
    if (program.headless()) {
        QObject::connect(&uploader, &wd::upload::StockUploader::changed, [&uploader] {
            std::fprintf(stderr, "%s\n", qPrintable(uploader.status()));
        });
    } else {
        window = std::make_unique<wd::upload::StockUploadWindow>(&uploader);
        window->showMinimized();
    }
    // A zero-delay shot, so start runs on the first turn of the event loop that exec begins, after
    // the window or the printing hook is in place.
    QTimer::singleShot(0, &uploader, &wd::upload::StockUploader::start);
    return program.app().exec();
}
