// Walks the desk as a new clerk would at 1024×768: every command registered with the navigator
// and every enabled entry of the main window is opened; each window that comes up must fit the
// screen with its frame, show only Chinese (or a deliberate Latin name), and close with Esc,
// asking first where it holds what was typed. A command that opens no window must say why.

#include "app/commands.h"
#include "data/session.h"
#include "data/sql.h"
#include "shell/mainwindow.h"
#include "shell/rights.h"
#include "shell/shellcommands.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/captions.h"
#include "ui/deskkeys.h"
#include "ui/formkit.h"
#include "ui/navigator.h"
#include "whenshown.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QAbstractSpinBox>
#include <QPlainTextEdit>

using namespace wd;
using namespace Qt::StringLiterals;
using wd::test::whenShown;

namespace {

// Screen size the checks assume. Visit measures against it less the frame size, and menusFit keeps
// 40 px of its height free, so a menu may be at most 728 px high.
const QSize kScreen(1024, 768);

// Latin words a clerk may meet on purpose: print styles, file kinds, device and brand names.
const QStringList& latinNames()
{
    // Matching is case sensitive, so each spelling a clerk may meet is listed on its own.
    static const QStringList names{u"EXCEL"_s, u"Excel"_s, u"excel"_s, u"POS"_s, u"word"_s, u"Word"_s, u"IC"_s, u"ID"_s,
                                   u"USB"_s,   u"SMS"_s,   u"MODEM"_s, u"vavidor"_s, u"Q"_s, u"H"_s, u"X"_s, u"F"_s,
                                   u"Ctrl"_s,  u"Alt"_s,   u"yyyy"_s,  u"MM"_s, u"dd"_s, u"A"_s, u"B"_s, u"mm"_s,
                                   u"ss"_s,    u"hh"_s,    u"PDF"_s,   u"pdf"_s, u"xls"_s, u"xlsx"_s, u"csv"_s,
                                   u"html"_s,  u"COM"_s,   u"DTMF"_s,  u"FSK"_s, u"ini"_s,
                                   // a stand-in for any name in a hint ("[XX空桶]")
                                   u"XX"_s, u"http"_s, u"https"_s, u"fodt"_s, u"server"_s,
                                   // the database server a station may keep its books on
                                   u"PostgreSQL"_s};
    return names;
}

// The Latin words of a text that are not deliberate names.
QStringList strayLatin(const QString& text)
{
    // Only runs of two or more ASCII letters count as words. Single letters such as a key name,
    // and letters joined to digits across a boundary, never reach the name check.
    static const QRegularExpression words(u"[A-Za-z]{2,}"_s);
    QStringList out;
    for (auto it = words.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        bool named = false;
        // Besides exact matches, any word that starts with "POS" or "word" counts as named. For
        // example, "POSprinter" passes and "Esc" is reported.
        for (const QString& n : latinNames())
            if (w.compare(n, Qt::CaseSensitive) == 0 || w.startsWith(u"POS"_s) || w.startsWith(u"word"_s))
                named = true;
        if (!named)
            out << w;
    }
    return out;
}

// Rich text is reduced to its plain text first. Every '&' is then dropped, so a mnemonic "&Save"
// is checked as "Save".
QString plain(const QString& text)
{
    QString t = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    return t.remove(QLatin1Char('&'));
}

// Every text the window shows: title, labels, buttons, group and tab titles, grid headings,
// menu entries, hints.
QStringList visibleTexts(QWidget* window)
{
    // The title is always taken. Children are taken only while visible within the window, so texts
    // on a hidden page or tab do not count.
    QStringList texts{window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            texts << plain(l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << plain(b->text()) << b->toolTip();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            texts << g->title();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            texts << e->placeholderText();
        else if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                texts << plain(t->tabText(i));
        else if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal && h->model()) {
            // Only horizontal headers with a model are read, and hidden columns are skipped. Row
            // headers and columns the clerk cannot see do not count.
            for (int i = 0; i < h->count(); ++i)
                if (!h->isSectionHidden(i))
                    texts << h->model()->headerData(i, Qt::Horizontal).toString();
        } else if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* a : bar->actions()) {
                // Menu bar entries are read one level deep: each top entry and the direct entries
                // of its menu.
                texts << plain(a->text());
                if (a->menu())
                    for (QAction* sub : a->menu()->actions())
                        texts << plain(sub->text());
            }
    }
    return texts;
}

// One window met during a command, with what was wrong with it.
struct Visit {
    // The objectName comes first and is followed by a space, so check() can take the name back
    // with section(' ', 0, 0).
    QString window;      // objectName and title
    QStringList faults;  // what a clerk would meet
    bool asked = false;  // Esc asked before throwing typed input away
};

// Looks at every window that comes up while a command runs, modal ones from inside their own
// event loop, and closes it with Esc.
class Walker : public QObject {
public:
    // Polling every 20 ms lets look() run from inside the nested event loop of a modal dialog that
    // the command is still blocked in.
    Walker(QWidget* main, test::RecordingPrompter& prompter) : main_(main), prompter_(prompter)
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &Walker::look);
    }

    // Returns the windows opened by command, each visited once. It starts from a snapshot of the
    // windows already showing, so the main window and any leftovers are never judged.
    QList<Visit> run(const std::function<void()>& command)
    {
        visits_.clear();
        before_.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before_.insert(w);
        timer_.start();
        command();
        // A window shown without its own event loop appears only once pending events run. This
        // last look catches it after command() has returned.
        QApplication::processEvents();
        look();
        timer_.stop();
        return visits_;
    }

private:
    // Visits every newly visible top-level window, skipping the main window, menus, popups and
    // tooltips.
    void look()
    {
        // Visiting sends keys and may open a confirmation with its own event loop, where the timer
        // fires again. The flag keeps that nested call from visiting a second window midway.
        if (busy_)
            return;
        busy_ = true;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == main_ || before_.contains(w) || qobject_cast<QMenu*>(w) ||
                w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
                continue;
            // The window is marked before it is visited, so a nested look() never takes it up a
            // second time.
            before_.insert(w);
            visit(w);
        }
        busy_ = false;
    }

    // Checks the size and the texts, then types one character and presses Esc, and records whether
    // the discard question came. A window Esc does not close is closed by force, so that the
    // command's modal loop ends.
    void visit(QWidget* w)
    {
        Visit v;
        v.window = w->objectName() + u" “"_s + w->windowTitle() + u"”"_s;
        // Room is the screen less the frame size. The window fails if its present size exceeds it,
        // and separately if its minimum cannot fit, whichever of minimumSizeHint and minimumSize
        // is larger.
        const QSize room(kScreen.width() - kFrameWidth, kScreen.height() - kFrameHeight);
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (w->width() > room.width() || w->height() > room.height())
            v.faults << u"is %1×%2, more than the screen leaves"_s.arg(w->width()).arg(w->height());
        if (least.width() > room.width() || least.height() > room.height())
            v.faults << u"cannot shrink below %1×%2"_s.arg(least.width()).arg(least.height());
        // Each visible text with at least one stray Latin word is reported whole.
        for (const QString& t : visibleTexts(w))
            if (const QStringList stray = strayLatin(t); !stray.isEmpty())
                v.faults << u"shows “%1”"_s.arg(t);

        // Type into the first field that takes typing, then Esc, as a clerk who changed their mind.
        QLineEdit* typed = nullptr;
        // Only a line edit that is visible, enabled and not read-only is typed into. A window
        // without one gets Esc with nothing typed.
        for (QLineEdit* e : w->findChildren<QLineEdit*>())
            if (e->isVisibleTo(w) && e->isEnabled() && !e->isReadOnly()) {
                typed = e;
                break;
            }
        // Messages recorded before the keys are sent are ignored, so only a question asked by this
        // window counts.
        const qsizetype said = prompter_.messages().size();
        // The window may be destroyed by a key press. QPointer turns null then, and each later
        // step checks it.
        QPointer<QWidget> alive(w);
        if (typed) {
            typed->setFocus();
            QTest::keyClick(typed, Qt::Key_7);
        }
        // Esc goes to the focused widget if it lies inside the window, else to the window itself.
        if (alive && alive->isVisible()) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && alive->isAncestorOf(focus) ? focus : alive.data(), Qt::Key_Escape);
        }
        for (qsizetype i = said; i < prompter_.messages().size(); ++i)
            if (prompter_.messages().at(i).text == QString::fromUtf8(kDiscardQuestion))
                v.asked = true;
        // Still showing after Esc is a fault. For a dialog, reject() ends its exec() so the
        // waiting command can return; other windows are closed.
        if (alive && alive->isVisible()) {
            v.faults << u"stays open on Esc"_s;
            if (auto* d = qobject_cast<QDialog*>(alive.data()))
                d->reject();
            else
                alive->close();
        }
        visits_ << v;
    }

    QWidget* main_;
    test::RecordingPrompter& prompter_;
    QTimer timer_;
    // Windows already present or already visited. Both kinds are skipped by look().
    QSet<QWidget*> before_;
    QList<Visit> visits_;
    bool busy_ = false;
};

// Captions left out of both walks. These act on the board in place, so they may open no window and
// show no message.
const QStringList& boardActions()
{
    // Stopping playback and restarting the Q box are silent when nothing plays or no box is in use.
    static const QStringList captions{u"查询"_s, u"查询未发货"_s, u"查询未收款"_s, u"显示查询条件"_s, captions::kStopPlayback,
                                      captions::kQBoxRestart};
    return captions;
}

// Windows that hold typed input until saved: Esc must ask before throwing it away.
const QStringList& entryForms()
{
    // Object names of windows for which check() requires the discard question after the walker
    // types and presses Esc.
    static const QStringList names{u"Tzhichu_dengji"_s, u"Tfeiyong_dengji"_s, u"Tkehu_add"_s};
    return names;
}

bool named(QWidget* w, const QString& name) { return w->objectName() == name; }

// The field of the form to type into: the named one, or its first open line edit.
QWidget* inputField(QWidget* form, const QString& name)
{
    // A named field is looked up even if hidden or disabled, and is null if absent. Without a
    // name, the first line edit that takes typing is used.
    if (!name.isEmpty())
        return form->findChild<QWidget*>(name);
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        if (e->isVisibleTo(form) && e->isEnabled() && !e->isReadOnly())
            return e;
    return nullptr;
}

// Text of the kinds of field the tests type into. Any other widget gives an empty string.
QString fieldText(QWidget* field)
{
    if (auto* e = qobject_cast<QLineEdit*>(field))
        return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(field))
        return p->toPlainText();
    if (auto* b = qobject_cast<QAbstractSpinBox*>(field))
        return b->text();
    return {};
}

// Like the walker, Esc goes to the focused widget inside the form, else to the form.
void pressEsc(QWidget* form)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && form->isAncestorOf(focus) ? focus : form, Qt::Key_Escape);
}

}  // namespace

// Tests that drive the desk through the navigator and the main window. One main window, prompter
// and station are kept for all tests; each test opens its windows and closes them again.
class TestWalkCommands : public QObject {
    Q_OBJECT

public:
    // A URL the desk hands to the browser ends here instead.
    Q_INVOKABLE void openUrl(const QUrl& url) { urls_ << url; }

private slots:
    // Builds the desk once: commands registered, URL handlers redirected, a session with a
    // temporary station, the prompter, and a shown main window on the default connection.
    void initTestCase()
    {
        // The font is set only when it is installed. Otherwise the application font is kept, and
        // the size checks measure with that.
        const QString face = u"WenQuanYi Micro Hei"_s;
        if (QFontDatabase::families().contains(face)) {
            QFont f = QApplication::font();
            f.setFamily(face);
            QApplication::setFont(f);
        }
        setUpDesk(*qApp);
        registerAllCommands();
        shell::registerShellCommands();
        // setUrlHandler calls openUrl by name, which is why it is Q_INVOKABLE. A command that only
        // opens a link therefore counts as acting in check().
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
        station_ = std::make_unique<test::TempStation>();
        Session& s = Session::current();
        // The current session is reset to defaults before it is filled, so nothing from an earlier
        // setup remains.
        s = Session{};
        s.stationFolder = station_->folder();
        s.operatorName = u"管理员"_s;
        // Every position of every rights string is '1'.
        s.rights = QStringList(9, QString(40, QLatin1Char('1')));
        s.brandWord = u"禾沐"_s;
        s.station.programName = u"清泉水站"_s;
        s.station.companySite = u"http://example.invalid/"_s;
        prompter_ = std::make_unique<test::RecordingPrompter>();
        // The commands open their forms on the program's default connection.
        QSqlDatabase::cloneDatabase(station_->db(), QLatin1String(QSqlDatabase::defaultConnection)).open();
        // The main window is built on the cloned default connection, the same one the commands'
        // forms use.
        main_ = std::make_unique<shell::MainWindow>(QSqlDatabase::database());
        main_->show();
        QApplication::processEvents();
    }

    void cleanupTestCase()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        main_.reset();
        prompter_.reset();
        // Cached statements are cleared while the connection is still open. The connection is then
        // closed and removed before the temporary station that holds its database goes.
        clearStatementCache(QLatin1String(QSqlDatabase::defaultConnection));
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        station_.reset();
    }

    void everyCommand_data()
    {
        QTest::addColumn<QString>("caption");
        QStringList commands = Navigator::instance().commands();
        // Sorted so that row names and order stay the same from run to run.
        commands.sort();
        // Ends the program: the main window closes.
        commands.removeAll(captions::kExit);
        for (const QString& c : boardActions())
            commands.removeAll(c);
        // Each navigator caption becomes a row of its own, named by the caption.
        for (const QString& c : commands)
            QTest::newRow(qPrintable(c)) << c;
    }

    void everyCommand()
    {
        QFETCH(QString, caption);
        // The navigator opens the command with the main window as parent.
        check([&] { Navigator::instance().open(caption, main_.get(), {}); });
    }

    void everyMainWindowEntry_data()
    {
        QTest::addColumn<int>("index");
        const QList<shell::CommandEntry>& table = shell::commandTable();
        for (int i = 0; i < table.size(); ++i) {
            const shell::CommandEntry& e = table.at(i);
            // Entries shown only for rights, the exit entry and board actions are left out.
            if (e.rightsOnly || e.caption == captions::kExit)
                continue;
            // The board's own buttons act on the board in place; stopping playback is silent
            // when nothing plays.
            if (boardActions().contains(e.caption))
                continue;
            // The row stores the index into commandTable(), so the table must keep its order
            // between the data function and the test.
            QTest::newRow(qPrintable(shell::commandObjectName(e))) << i;
        }
    }

    void everyMainWindowEntry()
    {
        QFETCH(int, index);
        const shell::CommandEntry& e = shell::commandTable().at(index);
        // A disabled entry is skipped, not failed.
        if (!main_->isCommandEnabled(e))
            QSKIP("not enabled: no form is registered for it yet");
        // The object is triggered if it is an action or clicked if it is a button. Anything else
        // does nothing, and check() then fails it as opening nothing.
        QObject* o = main_->commandObject(e);
        check([o] {
            if (auto* a = qobject_cast<QAction*>(o))
                a->trigger();
            else if (auto* b = qobject_cast<QAbstractButton*>(o))
                b->click();
        });
    }

    // A count typed in the full-width digits of a Chinese input method is taken as its digits,
    // in line edits, spin boxes and the service that reads them.
    void countsTakeFullWidthDigits_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Each row gives the command, the form's objectName, the field's objectName, the
        // full-width text typed and the text the field must then show.
        const struct {
            const char* command;
            const char* form;
            const char* field;
            const char* typed;
            const char* shown;
        } rows[] = {
            {"客户资料新增", "Tkehu_add", "cleaningInterval", "１２", "12"},
            {"提醒设置", "TFtixing_shezhi", "overdueDays", "１２", "12"},
            {"自动数据备份", "TFzidong_beifen", "keepDays", "１２", "12 天"},
            {"系统设置", "TFshuizhan_xinxi", "cleanDays", "１２", "12"},
            {"月结", "TFyuejie", "monthSpin", "１１", "11"},
            {"水票出库", "TFshuipiao_chuku", "count", "１２", "12"},
            {"水票销售", "Tshuipiao_guanli", "quantity", "１２", "12"},
            {"客户退水票", "Tshuipiao_huishou", "count", "１２", "12"},
            {"空桶出租", "Ttong_chuzu", "countEdit", "１２", "12"},
            {"借桶归还", "TFqiantong_guihuan", "countEdit", "１２", "12"},
            {"空桶销售", "TFkongtong_xiaoshou", "quantityEdit", "１２", "12"},
            {"产品入库", "Truku", "paidEdit", "１２", "12"},
        };
        // Rows are named by form, which is unique in this table.
        for (const auto& r : rows)
            QTest::newRow(r.form) << QString::fromUtf8(r.command) << QString::fromLatin1(r.form)
                                  << QString::fromLatin1(r.field) << QString::fromUtf8(r.typed)
                                  << QString::fromUtf8(r.shown);
    }

    void countsTakeFullWidthDigits()
    {
        QFETCH(QString, command);
        QFETCH(QString, form);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QString seen;
        bool reached = false;
        // Registered before the command opens, so the handler runs inside the form's modal loop
        // once it shows.
        whenShown([form](QWidget* w) { return named(w, form); }, [&](QWidget* w) {
            reached = true;
            QWidget* input = w->findChild<QWidget*>(field);
            if (input) {
                input->setFocus();
                // Selecting everything first makes the typed text replace the field's current
                // value instead of adding to it.
                auto selectAll = [input] {
                    if (auto* spin = qobject_cast<QAbstractSpinBox*>(input))
                        spin->selectAll();
                    else if (auto* edit = qobject_cast<QLineEdit*>(input))
                        edit->selectAll();
                };
                // As an input method commits it, then as single keys.
                selectAll();
                // First the whole text is committed at once, as an input method does, and the
                // field's text is read.
                QInputMethodEvent commit;
                commit.setCommitString(typed);
                QApplication::sendEvent(input, &commit);
                // For a spin box this is its text, suffix included. That is why the backup row
                // expects "12 天" rather than "12".
                seen = fieldText(input);
                selectAll();
                // Then each character is sent as a key press with no key code, only text. If the
                // field ends up different, both results are joined into seen, so the comparison
                // fails showing each.
                for (QChar c : typed) {
                    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(input, &key);
                }
                if (fieldText(input) != seen)
                    seen += u" / by keys "_s + fieldText(input);
            }
            // The form is marked saved, then Esc is pressed, and the form is closed directly if it
            // is still showing.
            markSaved(w);
            pressEsc(w);
            if (w->isVisible())
                w->close();
        });
        // A missing field leaves seen empty, so QCOMPARE fails against the expected text.
        Navigator::instance().open(command, main_.get(), {});
        // Waits up to three seconds for the handler to have run.
        QTRY_VERIFY2_WITH_TIMEOUT(reached, qPrintable(form + u" did not open"_s), 3000);
        QCOMPARE(seen, shown);
    }

    // The main window itself (board grids, buttons, menus) shows Chinese headings only.
    void mainWindowShowsChinese()
    {
        QStringList stray;
        for (const QString& t : visibleTexts(main_.get()))
            if (!strayLatin(t).isEmpty())
                stray << t;
        QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u", "_s)));
    }

    // No menu of the main window is taller than the screen (a long one wraps into a second
    // column over the menu bar).
    void menusFit()
    {
        // Each menu is polished first, so its size hint uses the style and font it will be shown
        // with.
        for (QMenu* m : main_->findChildren<QMenu*>()) {
            m->ensurePolished();
            QVERIFY2(m->sizeHint().height() <= kScreen.height() - 40,
                     qPrintable(m->objectName() + u" is %1 px high"_s.arg(m->sizeHint().height())));
        }
        // The ticket, bucket and dispenser menu must be split into three named sub-menus, with
        // ticket registration first in the ticket one.
        auto* tickets = main_->findChild<QMenu*>(u"menu:水票、桶、饮水机管理/水票"_s);
        QVERIFY(tickets);
        QVERIFY(main_->findChild<QMenu*>(u"menu:水票、桶、饮水机管理/桶"_s));
        QVERIFY(main_->findChild<QMenu*>(u"menu:水票、桶、饮水机管理/饮水机"_s));
        QCOMPARE(tickets->actions().first()->text(), captions::kTicketRegistration);
        // Every entry of the menu is in one of its sub-menus, in the same order.
        QStringList entries;
        // Captions of all menu entries placed under that menu, in table order.
        for (const shell::CommandEntry& e : shell::commandTable())
            if (e.place == shell::Place::Menu && e.menu == u"水票、桶、饮水机管理"_s)
                entries << e.caption;
        QStringList shown;
        // Each entry of the top menu must carry a sub-menu. Their non-separator entries, read in
        // turn, must equal the table list exactly, order included.
        for (QAction* part : main_->findChild<QMenu*>(u"menu:水票、桶、饮水机管理"_s)->actions())
            for (QAction* a : part->menu()->actions())
                if (!a->isSeparator())
                    shown << a->text();
        QCOMPARE(shown, entries);
    }

    // Every form that holds typed, unsaved input: typing and Esc asks; "no" keeps the form and
    // its text; nothing typed closes without a question. Forms reached from a list window are
    // opened with the list's button (opener).
    void asksBeforeDiscarding_data()
    {
        // An empty opener means the command opens the form itself. An empty field means the first
        // editable line edit is typed into.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("field");
        const struct {
            const char* command;
            const char* opener;
            const char* form;
            const char* field;
        } rows[] = {
            {"其他支出登记", "", "Tzhichu_dengji", ""},
            {"其他收入登记", "", "Tfeiyong_dengji", ""},
            {"客户资料新增", "", "Tkehu_add", ""},
            {"水票销售", "", "Tshuipiao_guanli", "quantity"},
            {"产品入库", "", "Truku", "supplierNumberEdit"},
            {"产品入库", "addButton", "Truku_add", "quantityEdit"},
            {"产品出库", "", "Tchuku", "remarkEdit"},
            {"空桶入库", "", "Tkongtong_ruku", "remarkEdit"},
            {"空桶出库", "", "Tkongtong_chuku", "remarkEdit"},
            {"空桶出租", "", "Ttong_chuzu", "countEdit"},
            {"租桶回收", "", "Ttong_huishou", "rentEdit"},
            {"借桶归还", "", "TFqiantong_guihuan", "countEdit"},
            {"借桶转租", "", "Ttong_qiantong", "depositEdit"},
            {"空桶销售", "", "TFkongtong_xiaoshou", "priceEdit"},
            {"空桶对换", "", "TFkongtong_duihuan", "inCountEdit"},
            {"水票登记入库", "", "Tshuipiao_dengji", "prefix"},
            {"水票出库", "", "TFshuipiao_chuku", "count"},
            {"客户退水票", "", "Tshuipiao_huishou", "count"},
            {"水票跟踪录入", "", "TFshuipiao_genzong_luru", "consumer"},
            {"客户区域设置", "", "Tqvyu_shezhi", "regionName"},
            {"客户类型设置", "", "TFkehu_leixing", "typeName"},
            {"提醒设置", "", "TFtixing_shezhi", "overdueDays"},
            {"成批修改客户提成", "", "TFchengpi_xiugai_ticheng", "regionRate"},
            {"发送短信", "", "TFduanxin_fasong", "Memo1"},
            {"短信帐户设置", "", "TFduanxin_zhanghu", "Edit3"},
            {"自动数据备份", "", "TFzidong_beifen", "backupPathEdit"},
            {"系统设置", "", "TFshuizhan_xinxi", "salesmanRate"},
            {"密码管理", "", "Txiugai_mima", "newPasswordEdit"},
            {"库房设置", "newButton", "Tkufang_guanli", "nameEdit"},
            {"商品资料设定", "newButton", "Tshangpin_add", "nameEdit"},
            {"商品资料设定", "typesButton", "TFshangpin_leixing", "typeEdit"},
            {"配送员工管理", "newButton", "Tpeisongyuan_add", "nameEdit"},
            {"业务员管理", "newButton", "TFyewuyuan_add", "nameEdit"},
            {"权限管理", "newButton", "Tcaozuoyuan_add", "nameEdit"},
        };
        // A row with an opener is named by its form, because the same command appears more than
        // once: "产品入库" with no opener is named "产品入库", and with "addButton" it is named
        // "Truku_add".
        for (const auto& r : rows)
            QTest::newRow(r.opener[0] ? r.form : r.command)
                << QString::fromUtf8(r.command) << QString::fromLatin1(r.opener) << QString::fromLatin1(r.form)
                << QString::fromLatin1(r.field);
    }

    // Runs two passes for each row, each opening the command afresh. First a typed pass, then an
    // untouched pass, with faults gathered from both and reported together.
    void asksBeforeDiscarding()
    {
        QFETCH(QString, command);
        QFETCH(QString, opener);
        QFETCH(QString, form);
        QFETCH(QString, field);
        const QString question = QString::fromUtf8(kDiscardQuestion);
        // True if the discard question was recorded at or after index from.
        auto asked = [&](qsizetype from) {
            for (qsizetype i = from; i < prompter_->messages().size(); ++i)
                if (prompter_->messages().at(i).text == question)
                    return true;
            return false;
        };
        QStringList faults;
        bool reached = false;
        // Typed: asked; "no" keeps the form with its text; "yes" lets it go.
        auto typed = [&](QWidget* w) {
            reached = true;
            QPointer<QWidget> alive(w);
            QWidget* input = inputField(w, field);
            if (!input) {
                faults << u"no field to type into"_s;
                w->close();
                return;
            }
            input->setFocus();
            QTest::keyClicks(input, u"7"_s);
            // The prompter is told to answer "no" before Esc, so the question gets that reply when
            // it is asked.
            const qsizetype said = prompter_->messages().size();
            prompter_->answer(false);
            pressEsc(w);
            if (!asked(said))
                faults << u"Esc threw typed input away without asking"_s;
            // On "no" the form must still show, with the typed '7' still in the field.
            if (!alive || !alive->isVisible()) {
                faults << u"closed on “no”"_s;
                return;
            }
            if (!fieldText(input).contains(u'7'))
                faults << u"lost the text on “no”"_s;
            // On "yes" a second Esc must close the form.
            prompter_->answer(true);
            pressEsc(w);
            if (alive && alive->isVisible()) {
                faults << u"stays open on “yes”"_s;
                w->close();
            }
        };
        // Nothing typed: Esc closes without a question.
        auto untouched = [&](QWidget* w) {
            // Nothing typed: a question or a form that stays open is a fault.
            reached = true;
            QPointer<QWidget> alive(w);
            const qsizetype said = prompter_->messages().size();
            pressEsc(w);
            if (asked(said))
                faults << u"asked with nothing typed"_s;
            if (alive && alive->isVisible()) {
                faults << u"stays open on Esc with nothing typed"_s;
                w->close();
            }
        };
        // reached is reset for each pass, so the wait below sees the handler of this pass only.
        for (const auto& act : {std::function<void(QWidget*)>(typed), std::function<void(QWidget*)>(untouched)}) {
            reached = false;
            if (opener.isEmpty()) {
                whenShown([form](QWidget* w) { return named(w, form); }, act);
            } else {
                // The list window is any non-main window holding the opener button. It is acted on
                // from inside its modal loop.
                whenShown([main = main_.get(), opener](QWidget* w) { return w != main && w->findChild<QAbstractButton*>(opener); },
                          [&](QWidget* w) {
                              QPointer<QWidget> list(w);
                              // The form handler is registered before the click, since the click
                              // may open the form modally and block until it closes.
                              if (!named(w, form))
                                  whenShown([form](QWidget* f) { return named(f, form); }, act);
                              w->findChild<QAbstractButton*>(opener)->click();
                              // A list that edits in place is the form itself.
                              if (list && named(list, form)) {
                                  act(list);
                                  return;
                              }
                              // The list is then dismissed. For a dialog, reject() ends its exec
                              // so the navigator call can return.
                              if (auto* d = qobject_cast<QDialog*>(list.data()))
                                  d->reject();
                              else if (list)
                                  list->close();
                          });
            }
            Navigator::instance().open(command, main_.get(), {});
            QTRY_VERIFY2_WITH_TIMEOUT(reached, qPrintable(form + u" did not open "_s + faults.join(u","_s)), 3000);
            // Any window of the form's name still showing is closed, so the next pass or test
            // starts without it.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == form)
                    w->close();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

private:
    // Walks the windows one command opens and fails on any fault. It also fails if the command
    // opened no window, recorded no message and opened no URL, counted from before the call.
    void check(const std::function<void()>& command)
    {
        const qsizetype said = prompter_->messages().size();
        const qsizetype urls = urls_.size();
        Walker walker(main_.get(), *prompter_);
        const QList<Visit> visits = walker.run(command);
        QStringList faults;
        for (const Visit& v : visits) {
            for (const QString& f : v.faults)
                faults << v.window + u": "_s + f;
            // The name is the part of v.window before the first space, i.e. the objectName.
            const QString name = v.window.section(QLatin1Char(' '), 0, 0);
            if (entryForms().contains(name) && !v.asked)
                faults << v.window + u": Esc threw typed input away without asking"_s;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
        QVERIFY2(!visits.isEmpty() || prompter_->messages().size() > said || urls_.size() > urls,
                 "opens nothing and says nothing");
    }

    std::unique_ptr<test::TempStation> station_;
    std::unique_ptr<test::RecordingPrompter> prompter_;
    std::unique_ptr<shell::MainWindow> main_;
    QList<QUrl> urls_;
};

QTEST_MAIN(TestWalkCommands)
#include "tst_walkcommands.moc"
