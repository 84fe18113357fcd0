/*
 * Builds the main window from commandTable. Each entry placed as Menu, Tool, Button or Popup
 * becomes an action or button, and bind records it in commands_, so that applyBrandAndDevice
 * (visibility) and applyRights (enabling) can be recomputed over all of them. Every trigger goes
 * through runCommand, which re-checks enablement and then routes to the order board, to a line
 * entry, or to Navigator with a context built from the selected board line and the print-style
 * boxes. Start-up work runs once on first show through the static StartHooks. Closing asks for
 * confirmation, stops every child timer, runs the ExitHooks and releases this desk's baskets
 * before emitting exited.
 */
#include "shell/mainwindow.h"

#include "data/session.h"
#include "data/sql.h"
#include "shell/board.h"
#include "shell/exitservice.h"
#include "shell/operatorservice.h"
#include "ui/baskets.h"
#include "ui/captions.h"
#include "ui/prompter.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

// Compared with Session::callerIdMode, which holds this text when USB is on with model "Q型".
const QString kQMode = u"录音登陆Q型"_s;
const QString kVersion = u"2013.02.27.18.00"_s;
// kShowFilter stays the entry's caption even while the button shows kHideFilter, so runCommand
// still matches the entry after the label changes.
const QString kShowFilter = u"显示查询条件"_s;
const QString kHideFilter = u"隐藏查询条件"_s;

// The board's own buttons: they need no form and no right.
bool isBoardCommand(const CommandEntry& e)
{
    static const QStringList captions{u"查询"_s, u"查询未发货"_s, u"查询未收款"_s,
                                      kShowFilter, u"导出到EXCEL"_s};
    // These buttons bypass both the rights check and the Navigator check in applyRights.
    return e.place == Place::Button && captions.contains(e.caption);
}

// The sub-menus of a menu: the caption of each one's first entry and its title; none for most
// menus.
QList<QPair<QString, QString>> subMenus(const QString& menu)
{
    // Each listed caption starts a new sub-menu. The entries that follow it go into that sub-menu
    // until the next listed caption.
    if (menu == u"水票、桶、饮水机管理"_s)
        return {{captions::kTicketRegistration, u"水票"_s},
                {captions::kBucketIssue, u"桶"_s},
                {captions::kDispenserSale, u"饮水机"_s}};
    return {};
}

bool sameEntry(const CommandEntry& a, const CommandEntry& b)
{
    // Entries are identified by place, menu and caption only; the first slot that matches is used.
    return a.place == b.place && a.menu == b.menu && a.caption == b.caption;
}

}  // namespace

// Function-local statics shared by every MainWindow, so hooks set before the window shows apply to
// it.
MainWindow::ExitHooks& MainWindow::exitHooks()
{
    static ExitHooks hooks;
    return hooks;
}

MainWindow::StartHooks& MainWindow::startHooks()
{
    static StartHooks hooks;
    return hooks;
}

QString MainWindow::captionFor(const QString& programTitle)
{
    return programTitle + u"---推荐在1024*768分辨率下运行"_s + u"  版本号："_s + kVersion;
}

// The menus, tool bar and centre fill commands_ before applyBrandAndDevice and applyRights walk
// it. The status labels must exist before refreshStatus sets them.
MainWindow::MainWindow(QSqlDatabase db, QWidget* parent) : QMainWindow(parent), db_(std::move(db))
{
    setObjectName(u"Tmain"_s);
    setWindowTitle(captionFor(Session::current().station.programName));
    buildMenus();
    buildToolBar();
    buildCentre();
    buildStatusBar();
    applyBrandAndDevice();

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, &MainWindow::runF1);

    // A form registered later enables its entries, as far as the rights allow.
    connect(&Navigator::instance(), &Navigator::commandsChanged, this, &MainWindow::applyRights);
    applyRights();
    refreshStatus();
    // Leave room for the window manager's frame, so a 1024×768 desk shows the whole window.
    const QRect avail = screen()->availableGeometry();
    // For example, 1024×740 available gives resize(1008, 692).
    resize(qMin(1024, avail.width() - 16), qMin(700, avail.height() - 48));
}

// The entry is captured by value, so the lambda does not depend on the table's lifetime. Each slot
// holds either an action or a button.
void MainWindow::bind(QAction* action, const CommandEntry& e)
{
    action->setObjectName(commandObjectName(e));
    commands_.append({e, action, nullptr});
    connect(action, &QAction::triggered, this, [this, e] { runCommand(e); });
}

void MainWindow::bind(QAbstractButton* button, const CommandEntry& e)
{
    button->setObjectName(commandObjectName(e));
    commands_.append({e, nullptr, button});
    connect(button, &QAbstractButton::clicked, this, [this, e] { runCommand(e); });
}

void MainWindow::buildMenus()
{
    for (const QString& title : menuTitles()) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(u"menu:"_s + title);
        if (title == QString::fromUtf8(kSmsMenu))
            smsMenu_ = menu;
        if (title == u"帮助.."_s)
            helpMenu_ = menu;
        // A long menu is split into sub-menus, so that it never wraps into a second column over
        // the menu bar at 1024×768.
        const QList<QPair<QString, QString>> parts = subMenus(title);
        // into persists across entries: once a sub-menu opens, every later entry of this menu goes
        // into it.
        QMenu* into = menu;
        for (const CommandEntry& e : commandTable()) {
            if (e.place != Place::Menu || e.menu != title)
                continue;
            bool opened = false;
            for (const auto& [first, part] : parts)
                if (e.caption == first) {
                    into = menu->addMenu(part);
                    into->setObjectName(u"menu:"_s + title + u"/"_s + part);
                    opened = true;
                }
            // No separator is added at the head of a freshly opened sub-menu or of an empty menu.
            if (e.separatorBefore && !opened && !into->isEmpty())
                into->addSeparator();
            bind(into->addAction(e.caption), e);
        }
    }
}

void MainWindow::buildToolBar()
{
    QToolBar* bar = addToolBar(u"工具栏"_s);
    bar->setObjectName(u"mainToolBar"_s);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const CommandEntry& e : commandTable()) {
        if (e.place != Place::Tool)
            continue;
        if (e.separatorBefore)
            bar->addSeparator();
        bind(bar->addAction(e.caption), e);
    }
}

void MainWindow::buildCentre()
{
    auto* centre = new QWidget(this);
    centre->setObjectName(u"centre"_s);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(4, 4, 4, 4);

    // Returns nullptr when no Button entry has the caption; callers pass the result straight on.
    auto buttonFor = [this, centre](const QString& caption) -> QPushButton* {
        for (const CommandEntry& e : commandTable()) {
            if (e.place == Place::Button && e.caption == caption) {
                auto* b = new QPushButton(caption, centre);
                b->setAutoDefault(false);
                bind(b, e);
                return b;
            }
        }
        return nullptr;
    };

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"快速手工开单："_s, centre));
    quickOrder_ = new QLineEdit(centre);
    quickOrder_->setObjectName(u"quickOrderEdit"_s);
    quickOrder_->setMaximumWidth(160);
    top->addWidget(quickOrder_);
    QPushButton* quick = buttonFor(captions::kQuickOrder);
    top->addWidget(quick);
    // Enter in the quick-order box clicks the button, so it still passes through runCommand's
    // enabled check.
    connect(quickOrder_, &QLineEdit::returnPressed, quick, &QPushButton::click);
    top->addSpacing(12);

    top->addWidget(buttonFor(captions::kSinglePrint));
    singlePrintStyle_ = new QComboBox(centre);
    singlePrintStyle_->setObjectName(u"singlePrintStyle"_s);
    singlePrintStyle_->addItems({u"POS76"_s, u"word2003"_s, u"自定义报表"_s});
    top->addWidget(singlePrintStyle_);
    top->addWidget(buttonFor(captions::kBatchPrint));
    batchPrintStyle_ = new QComboBox(centre);
    batchPrintStyle_->setObjectName(u"batchPrintStyle"_s);
    batchPrintStyle_->setEditable(true);
    batchPrintStyle_->addItems({u"POS58打印"_s, u"自定义"_s});
    // The full-page note of the station's own template, a style that prints.
    batchPrintStyle_->setCurrentIndex(1);
    top->addWidget(batchPrintStyle_);
    top->addSpacing(12);
    for (const QString& c : {captions::kCallHistory, captions::kDailySettlementButton, captions::kTodayLedger})
        top->addWidget(buttonFor(c));
    top->addStretch();
    layout->addLayout(top);

    auto* second = new QHBoxLayout;
    QHash<QString, QPushButton*> boardButtons;
    for (const char* c : {"查询", "查询未发货", "查询未收款", "显示查询条件", "导出到EXCEL"}) {
        QPushButton* b = buttonFor(QString::fromUtf8(c));
        // Keyed by button text, which is the entry's caption.
        boardButtons.insert(b->text(), b);
        second->addWidget(b);
    }
    filterButton_ = boardButtons.value(kShowFilter);
    second->addSpacing(12);
    for (const QString& c : {captions::kReplayRecording, captions::kStopPlayback, captions::kQBoxRestart})
        second->addWidget(buttonFor(c));
    second->addStretch();
    layout->addLayout(second);

    auto* board = new QFrame(centre);
    board->setObjectName(u"boardArea"_s);
    board->setFrameShape(QFrame::StyledPanel);
    board->setMinimumHeight(300);
    board->setContextMenuPolicy(Qt::CustomContextMenu);
    boardArea_ = board;
    layout->addWidget(board, 1);
    auto* boardLayout = new QVBoxLayout(board);
    boardLayout->setContentsMargins(2, 2, 2, 2);
    board_ = new OrderBoard(db_, board);
    boardLayout->addWidget(board_);
    // The query buttons sit in the filter panel; showing and exporting stay in the row.
    for (const char* c : {"查询", "查询未发货", "查询未收款"})
        board_->placeButton(QString::fromUtf8(c), boardButtons.value(QString::fromUtf8(c)));
    connect(board_, &OrderBoard::filterPanelToggled, this,
            [this](bool shown) { filterButton_->setText(shown ? kHideFilter : kShowFilter); });
    lineProvider_ = [this] { return board_->selectedLine(); };

    boardMenu_ = new QMenu(this);
    boardMenu_->setObjectName(u"boardMenu"_s);
    for (const CommandEntry& e : commandTable()) {
        if (e.place != Place::Popup)
            continue;
        if (e.separatorBefore && !boardMenu_->isEmpty())
            boardMenu_->addSeparator();
        bind(boardMenu_->addAction(e.caption), e);
    }
    // The frame reports a local point and is mapped to global coordinates. The board's own signal
    // already gives the point passed straight to popup.
    connect(board, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { boardMenu_->popup(boardArea_->mapToGlobal(at)); });
    connect(board_, &OrderBoard::contextMenuAt, this, [this](const QPoint& at) { boardMenu_->popup(at); });

    setCentralWidget(centre);
    // The single-print style starts at the station's setting.
    const QString method = Session::current().station.singlePrintMethod;
    // An empty station setting falls back to POS76.
    singlePrintStyle_->setCurrentText(method.isEmpty() ? u"POS76"_s : method);
}

void MainWindow::buildStatusBar()
{
    statusOperator_ = new QLabel(this);
    statusOperator_->setObjectName(u"statusOperator"_s);
    statusDisk_ = new QLabel(this);
    statusDisk_->setObjectName(u"statusDisk"_s);
    statusBackup_ = new QLabel(this);
    statusBackup_->setObjectName(u"statusBackup"_s);
    for (QLabel* l : {statusOperator_, statusDisk_, statusBackup_}) {
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
    }
    statusBar()->addWidget(statusOperator_);
    statusBar()->addWidget(statusDisk_);
    // The backup label takes the spare width; the notice sits at the right as a permanent widget.
    statusBar()->addWidget(statusBackup_, 1);
    statusNotice_ = new QLabel(this);
    statusNotice_->setObjectName(u"statusNotice"_s);
    statusNotice_->setStyleSheet(u"color: red; font-weight: bold"_s);
    statusBar()->addPermanentWidget(statusNotice_);
}

void MainWindow::setNotice(const QString& text) { statusNotice_->setText(text); }

void MainWindow::acknowledgeRestore(const QString& mark)
{
    // Stores the mark and clears the notice.
    restoreMark_ = mark;
    setNotice({});
}

void MainWindow::applyBrandAndDevice()
{
    const Session& s = Session::current();
    const bool qBox = s.callerIdMode == kQMode;
    for (Slot& slot : commands_) {
        const QString& c = slot.entry.caption;
        bool visible = true;
        // The Q-box entries show only in Q mode. The help entry shows only with a company site,
        // and the video tutorials only for one brand word.
        if (c == captions::kQBoxLog || c == captions::kQBoxRestart)
            visible = qBox;
        else if (slot.entry.menu == u"帮助.."_s && c == captions::kHelp)
            visible = !s.station.companySite.isEmpty();
        else if (c == captions::kVideoTutorials)
            visible = s.brandWord == u"禾沐"_s;
        if (slot.action)
            slot.action->setVisible(visible);
        if (slot.button)
            slot.button->setVisible(visible);
    }
    if (helpMenu_)
        helpMenu_->menuAction()->setVisible(!s.brandWord.isEmpty() && s.brandWord != u"石渡"_s);
}

bool MainWindow::rightAllows(const CommandEntry& e) const
{
    const Session& s = Session::current();
    // Group 0 means no right is needed.
    if (e.group > 0 && !s.hasRight(e.group, e.position))
        return false;
    return true;
}

void MainWindow::applyRights()
{
    const Navigator& nav = Navigator::instance();
    for (Slot& slot : commands_) {
        // Board buttons are always on. Any other entry needs its right, plus either rightsOnly or
        // a form registered with Navigator for its caption.
        const bool on = isBoardCommand(slot.entry) ||
                        (rightAllows(slot.entry) && (slot.entry.rightsOnly || nav.has(slot.entry.caption)));
        if (slot.action)
            slot.action->setEnabled(on);
        if (slot.button)
            slot.button->setEnabled(on);
    }
    if (smsMenu_)
        smsMenu_->menuAction()->setEnabled(Session::current().hasRight(kSmsGroup, kSmsPosition));
    if (board_)
        board_->updateMoreButtons();
}

// An entry with no slot reports false, so runCommand ignores it.
bool MainWindow::isCommandEnabled(const CommandEntry& entry) const
{
    for (const Slot& slot : commands_) {
        if (!sameEntry(slot.entry, entry))
            continue;
        if (slot.action)
            return slot.action->isEnabled();
        if (slot.button)
            return slot.button->isEnabled();
    }
    return false;
}

QObject* MainWindow::commandObject(const CommandEntry& entry) const
{
    for (const Slot& slot : commands_)
        if (sameEntry(slot.entry, entry))
            return slot.action ? static_cast<QObject*>(slot.action) : static_cast<QObject*>(slot.button);
    return nullptr;
}

void MainWindow::runCommand(const CommandEntry& e)
{
    // F1 and the quick-order box's Enter reach here without a widget click, so enablement is
    // checked again.
    if (!isCommandEnabled(e))
        return;
    if (e.rightsOnly) {
        runLineEntry(e);
        return;
    }
    if (isBoardCommand(e) && runBoardCommand(e.caption))
        return;
    NavContext context;
    if (e.selectedLine)
        context = selectedLine();
    if (e.place == Place::Button && (e.caption == captions::kSinglePrint || e.caption == captions::kBatchPrint)) {
        // Print forms get the board's lines and the style chosen beside their button; the
        // single-print style becomes the running style of the whole program.
        context = selectedLine();
        if (e.caption == captions::kSinglePrint) {
            context.style = singlePrintStyle_->currentText();
            // Written into the session's station settings, so the chosen style becomes the running
            // one for later prints.
            Session::current().station.singlePrintMethod = context.style;
        } else {
            context.style = batchPrintStyle_->currentText();
            // A typed text the box does not offer prints nothing: say so.
            if (batchPrintStyle_->findText(context.style) < 0) {
                Prompter::instance().warn(u"请先选择成批打印的样式！！"_s);
                return;
            }
        }
    }
    if (e.place == Place::Popup && e.caption == captions::kCustomerTracking && context.customerId.isEmpty()) {
        Prompter::instance().warn(u"没有选择任何客户！！"_s);
        return;
    }
    if (e.caption == captions::kQBoxLog && Session::current().callerIdMode != kQMode) {
        Prompter::instance().warn(u"您没有选择Q型来电接收盒！！"_s);
        return;
    }
    if (e.caption == captions::kQuickOrder) {
        // The call order form opened for the typed number, as a call would open it.
        context.mode = u"手工快速开单"_s;
        context.searchText = quickOrder_->text();
        context.searchField = u"电话"_s;
    }
    // The result is ignored here, unlike in runLineEntry, which warns when no form opens.
    Navigator::instance().open(e.caption, this, context);
}

QString MainWindow::lineCommandOf(const QString& menuCaption)
{
    // Maps "收款" to kCollectOne; every other caption passes through unchanged.
    return menuCaption == u"收款"_s ? captions::kCollectOne : menuCaption;
}

void MainWindow::runLineEntry(const CommandEntry& e)
{
    const QString target = lineCommandOf(e.caption);
    const NavContext context = selectedLine();
    Prompter& p = Prompter::instance();
    // Customer tracking needs a selected customer; every other line command needs an order number.
    if (target == captions::kCustomerTracking) {
        if (context.customerId.isEmpty()) {
            p.warn(u"没有选择任何客户！！"_s);
            return;
        }
    } else if (context.orderNumber.isEmpty()) {
        p.warn(u"请先选择订水单据！！"_s);
        return;
    }
    if (!Navigator::instance().open(target, this, context))
        p.warn(missingWindowText(e.caption));
}

QString MainWindow::missingWindowText(const QString& caption) { return u"“"_s + caption + u"”功能尚未开通！！"_s; }

// A single-shot timer re-armed after each tick, so an intervalMs of 0 or less ticks only once. For
// example, firstMs 0 with intervalMs 60000 ticks once the event loop runs, then a minute after
// each tick ends. Once exiting_ is set, it stops re-arming.
QTimer* MainWindow::startTicking(const QString& name, int firstMs, int intervalMs, std::function<void()> tick)
{
    auto* timer = new QTimer(this);
    timer->setObjectName(name);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer, intervalMs, tick = std::move(tick)] {
        tick();
        // Re-armed only now, so a tick that waits (a box, a slow server) is never entered twice.
        if (intervalMs > 0 && !exiting_)
            timer->start(intervalMs);
    });
    timer->start(firstMs);
    return timer;
}

bool MainWindow::runBoardCommand(const QString& caption)
{
    // Returns false when there is no board or the caption is not a board command, which lets
    // runCommand go on to Navigator.
    if (!board_)
        return false;
    if (caption == u"查询"_s)
        board_->query();
    else if (caption == u"查询未发货"_s)
        board_->queryUnshipped();
    else if (caption == u"查询未收款"_s)
        board_->queryUnpaid();
    else if (caption == kShowFilter)
        board_->toggleFilterPanel();
    else if (caption == u"导出到EXCEL"_s)
        board_->exportLines();
    else
        return false;
    return true;
}

void MainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Only the first show starts up; startUp guards itself as well.
    if (!started_)
        startUp();
}

void MainWindow::startUp()
{
    if (started_)
        return;
    started_ = true;
    StartHooks& hooks = startHooks();
    // SQL errors are shown and the remaining start steps still run.
    auto report = [](const SqlError& err) { Prompter::instance().warn(err.text()); };
    // An SMS account with a user name starts the sending timer.
    try {
        const QString user = sqlScalar(db_, u"select 用户名 from 短信帐户"_s).toString();
        if (!user.isEmpty() && hooks.startSmsTimer)
            hooks.startSmsTimer(this);
    } catch (const SqlError& err) {
        report(err);
    }
    if (hooks.startCallerIdDevice)
        hooks.startCallerIdDevice(this);
    // Date pickers, special display mode, colour flag and the first refresh.
    board_->start();
    if (hooks.startOverdueReminder)
        hooks.startOverdueReminder(this);
    if (hooks.startRestoreWatch)
        hooks.startRestoreWatch(this);
    try {
        Sql q(db_, u"select * from 预约设置"_s);
        const QList<QSqlRecord> rows = q.all();
        // With no row, or 0 minutes ahead, no booking reminders start; repeat is passed as read,
        // and may be 0.
        const int ahead = rows.isEmpty() ? 0 : rows.first().value(u"提前分钟"_s).toInt();
        const int repeat = rows.isEmpty() ? 0 : rows.first().value(u"间隔分钟"_s).toInt();
        if (ahead != 0 && hooks.startBookingReminders)
            hooks.startBookingReminders(this, repeat);
    } catch (const SqlError& err) {
        report(err);
    }
}

void MainWindow::runF1()
{
    // Searches the table for the tool entry, so F1 obeys the same rights and enabling as its tool
    // button.
    for (const CommandEntry& e : commandTable())
        if (e.place == Place::Tool && e.caption == captions::kManualOrderBeside) {
            runCommand(e);  // does nothing while the tool button is disabled
            return;
        }
}

void MainWindow::setDiskWarning(const QString& text) { statusDisk_->setText(text); }

void MainWindow::refreshStatus()
{
    const Session& s = Session::current();
    statusOperator_->setText(u"操作员："_s + s.operatorName);
    statusBackup_->setText(s.backupAgeText);
}

void MainWindow::reloadOperator()
{
    Session& s = Session::current();
    try {
        // An id of 0 means no row was found, and the session keeps its operator.
        const OperatorRow row = OperatorService(db_).find(s.operatorId);
        if (row.id != 0) {
            s.operatorName = row.name;
            s.rights = row.rights;
        }
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
    applyRights();
    refreshStatus();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // Once exiting_ is set, a further close passes without asking again.
    if (exiting_) {
        e->accept();
        return;
    }
    if (!Prompter::instance().confirm(u"确实要退出吗？"_s, Session::current().confirmCaption())) {
        e->ignore();
        return;
    }
    exiting_ = true;
    // Stops every child timer, including those from startTicking, so none fires during exit.
    for (QTimer* t : findChildren<QTimer*>())
        t->stop();
    ExitHooks& hooks = exitHooks();
    if (hooks.saveDeviceLog) {
        try {
            // Any exception is swallowed so the exit steps go on.
            hooks.saveDeviceLog();
        } catch (...) {
        }
    }
    // Only this desk's baskets: other desks sharing the database keep theirs.
    Baskets& baskets = Baskets::instance();
    const QStringList keys = baskets.keys();
    // Keys are released only when the delete succeeded; otherwise the baskets stay held.
    if (deleteBaskets(db_, keys))
        for (const QString& k : keys)
            baskets.release(k);
    // The automatic backup runs only when the station's setting is "是".
    if (hooks.automaticBackup && Session::current().station.autoBackup == u"是"_s)
        hooks.automaticBackup(this);
    e->accept();
    emit exited();
}

}  // namespace wd::shell
