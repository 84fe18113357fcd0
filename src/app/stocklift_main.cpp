// stocklift: replaces the station's stock rows at head office every two minutes.

#include "data/packing.h"
#include "data/station.h"
#include "upload/uploaders.h"
#include "upload/uploadwindows.h"

#include <QApplication>
#include <QCommandLineParser>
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

int main(int argc, char** argv)
{
    // Without a window no display is needed: a server or a test runs it as a plain process.
    const bool windowless = wantsNoWindow(argc, argv);
    std::unique_ptr<QCoreApplication> application(windowless ? new QCoreApplication(argc, argv)
                                                               : new QApplication(argc, argv));
    QCoreApplication& app = *application;
    QCommandLineParser p;
    p.setApplicationDescription(u"Uploads the station's stock to head office."_s);
    p.addHelpOption();
    p.addOption({u"station"_s, u"the station folder (default: $WATERDESK_HOME, else the working folder)"_s, u"dir"_s});
    p.addOption({u"headless"_s, u"run without a window, status on the error stream"_s});
    p.addOption({u"once"_s, u"upload once and end: 0 when head office took it"_s});
    p.addOption({u"pack"_s, u"print a password packed as kf.ini keeps it, and end"_s, u"text"_s});
    p.process(app);
    if (p.isSet(u"pack"_s)) {
        std::printf("%s\n", qPrintable(wd::packText(p.value(u"pack"_s))));
        return 0;
    }

    const QString folder = wd::upload::stationFolderFor(p.value(u"station"_s));
    const auto lock = wd::upload::lockInstance(folder, QString::fromLatin1(wd::station::kStockUploader));
    if (!lock) {
        std::fprintf(stderr, "stocklift is already running for %s\n", qPrintable(folder));
        return 3;
    }
    wd::upload::StockUploader uploader(folder);
    if (p.isSet(u"once"_s)) {
        const bool ok = uploader.uploadNow();
        std::fprintf(stderr, "%s\n", qPrintable(uploader.status()));
        return ok ? 0 : 1;
    }
    std::unique_ptr<wd::upload::StockUploadWindow> window;
    if (p.isSet(u"headless"_s)) {
        QObject::connect(&uploader, &wd::upload::StockUploader::changed, [&uploader] {
            std::fprintf(stderr, "%s\n", qPrintable(uploader.status()));
        });
    } else {
        window = std::make_unique<wd::upload::StockUploadWindow>(&uploader);
        window->showMinimized();
    }
    QTimer::singleShot(0, &uploader, &wd::upload::StockUploader::start);
    return app.exec();
}
