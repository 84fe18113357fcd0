// Shows the start-up forms and the main window as the clerk sees them: every control inside its
// window, and the board with its columns, its lines and today's figures. With WD_SCREENSHOT_DIR
// set, the pictures are saved there for a person to look at.

#include "boardfixture.h"
#include "data/schema.h"
#include "data/session.h"
#include "shell/board.h"
#include "shell/login.h"
#include "shell/mainwindow.h"
#include "shell/operatorforms.h"
#include "shell/shellcommands.h"
#include "shell/welcome.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace wd;
using namespace wd::shell;
using namespace Qt::StringLiterals;

class TestShellScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void forms();

private:
    void save(QWidget& w, const QString& name);
};

void TestShellScreens::initTestCase()
{
    const QString face = u"WenQuanYi Micro Hei"_s;
    if (QFontDatabase::families().contains(face)) {
        QFont f = QApplication::font();
        f.setFamily(face);
        QApplication::setFont(f);
    }
    registerShellCommands();
}

void TestShellScreens::save(QWidget& w, const QString& name)
{
    w.show();
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    QVERIFY(!image.isNull());
    // A control the clerk cannot reach lies outside the window; what scrolls inside a scroll
    // area is reached by scrolling and is left out.
    const QRect frame = w.rect();
    const QList<QWidget*> children = w.findChildren<QWidget*>();
    for (QWidget* c : children) {
        if (!c->isVisibleTo(&w) || c->isWindow())
            continue;
        bool scrolled = false;
        for (QWidget* p = c->parentWidget(); p && p != &w; p = p->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
            if (area && area->viewport() == p) {
                scrolled = true;
                break;
            }
        }
        if (scrolled)
            continue;
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(frame.contains(r), qPrintable(name + u": "_s + QString::fromLatin1(c->metaObject()->className()) + u" "_s +
                                               c->objectName() + u" lies outside the window"_s));
    }
    const QString dir = qEnvironmentVariable("WD_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(image.save(QDir(dir).filePath(name + u".png"_s)));
    }
}

void TestShellScreens::forms()
{
    test::TempStation ts;
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    test::RecordingPrompter prompter;

    WelcomeWindow splash(ts.folder(), u"禾沐"_s, u"禾沐纯净水配送管理系统"_s);
    save(splash, u"welcome"_s);

    LoginDialog login(ts.db());
    save(login, u"login"_s);

    Session& s = Session::current();
    s.operatorName = QString::fromUtf8(schema::kInitialOperator);
    s.rights = QStringList(9, QString(31, QLatin1Char('1')));
    s.station.programName = u"revodezov"_s;
    s.backupAgeText = u"您从未进行过数据备份，请及时进行数据备份"_s;
    // The main window with a day of orders on its board.
    test::seedBoardDay(ts);
    MainWindow w(ts.db());
    w.setDiskWarning(u"软件装到了/盘，/盘为系统盘，数据安全性非常低"_s);
    w.resize(1024, 700);  // what the window takes on a 1024×768 desk
    save(w, u"main"_s);
    // The board shows the day's twelve lines with every column headed and at least the first
    // columns in view, and each of today's figures filled in.
    QTableView* grid = w.board()->grid();
    QCOMPARE(grid->model()->rowCount(), 12);
    QVERIFY(grid->model()->columnCount() > 5);
    int shownColumns = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        QVERIFY2(!grid->model()->headerData(c, Qt::Horizontal).toString().isEmpty(), qPrintable(QString::number(c)));
        if (grid->horizontalHeader()->sectionViewportPosition(c) < grid->viewport()->width())
            ++shownColumns;
    }
    QVERIFY(shownColumns >= 5);
    QVERIFY(grid->viewport()->height() >= 5 * grid->verticalHeader()->defaultSectionSize());
    const QList<QLabel*> figures = w.board()->findChildren<QLabel*>();
    int filled = 0;
    for (QLabel* l : figures) {
        if (!l->objectName().startsWith(u"figure"_s))
            continue;
        QVERIFY2(l->isVisibleTo(&w) && !l->text().isEmpty(), qPrintable(l->objectName()));
        ++filled;
    }
    QVERIFY(filled > 0);
    // With the filter panel shown, the colour legend and today's figures keep the room they need
    // beside a side widget like the desk's list of call windows: no figure is drawn over the next.
    auto* calls = new QGroupBox(u"来电窗口"_s);
    auto* list = new QListWidget(calls);
    list->setMinimumHeight(60);
    (new QVBoxLayout(calls))->addWidget(list);
    w.board()->addSideWidget(calls);
    w.resize(1008, 700);  // inside the frame of the window manager on a 1024×768 screen
    QApplication::processEvents();
    w.board()->toggleFilterPanel();
    QApplication::processEvents();
    QVERIFY(w.board()->filterPanelShown());
    for (const char* name : {"colourLegend", "todayFigures"}) {
        auto* box = w.board()->findChild<QGroupBox*>(QString::fromLatin1(name));
        QVERIFY2(box->height() >= box->minimumSizeHint().height(),
                 qPrintable(u"%1: %2 of %3 pixels"_s.arg(QString::fromLatin1(name)).arg(box->height()).arg(box->minimumSizeHint().height())));
    }
    // They are reached by scrolling the column, which scrolls only while the panel takes its room.
    auto* side = w.board()->findChild<QScrollArea*>(u"boardSideScroll"_s);
    QVERIFY(side->verticalScrollBar()->maximum() > 0);
    QVERIFY(side->verticalScrollBar()->isVisibleTo(&w));
    save(w, u"main-filter"_s);
    w.board()->toggleFilterPanel();
    QApplication::processEvents();
    QCOMPARE(side->verticalScrollBar()->maximum(), 0);
    QTRY_VERIFY(!side->verticalScrollBar()->isVisibleTo(&w));
    QCOMPARE(side->width(), side->widget()->width());

    OperatorListWindow rights(ts.db());
    save(rights, u"rights"_s);
}

QTEST_MAIN(TestShellScreens)
#include "tst_shellscreens.moc"
