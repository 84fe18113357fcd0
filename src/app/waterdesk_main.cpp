// waterdesk: the front desk of the water station.

#include "data/station.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("waterdesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("vavidor"));

    const QString folder = wd::station::resolveFolder(QCoreApplication::applicationDirPath());
    const wd::station::Started started = wd::station::startDataModule(folder, QCoreApplication::applicationDirPath());
    if (!started.ok) {
        wd::Prompter::instance().warn(started.message);
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("vavidor"));
    window.setCentralWidget(new QLabel(QStringLiteral("水站数据库已就绪：") + started.databasePath));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
