#include "shell/mainwindow.h"

#include "data/session.h"
#include "data/sql.h"
#include "shell/board.h"
#include "shell/exitservice.h"
#include "shell/operatorservice.h"
#include "ui/baskets.h"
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

namespace wd::shell {

namespace {

const QString kQDebug = QStringLiteral("Q型来电接收盒调试");
const QString kQRestart = QStringLiteral("重启Q型来电接收盒");
const QString kQMode = QStringLiteral("录音登陆Q型");
const QString kManualOrderF1 = QStringLiteral("手工订水F1");
const QString kQuickOrder = QStringLiteral("快速开单");
const QString kTracking = QStringLiteral("客户追踪");
const QString kVersion = QStringLiteral("2013.02.27.18.00");
const QString kSinglePrint = QStringLiteral("单张打印");
const QString kBatchPrint = QStringLiteral("成批打印");
const QString kShowFilter = QStringLiteral("显示查询条件");
const QString kHideFilter = QStringLiteral("隐藏查询条件");

// The board's own buttons: they need no form and no right.
bool isBoardCommand(const CommandEntry& e)
{
    static const QStringList captions{QStringLiteral("查询"), QStringLiteral("查询未发货"), QStringLiteral("查询未收款"),
                                      kShowFilter, QStringLiteral("导出到EXCEL")};
    return e.place == Place::Button && captions.contains(e.caption);
}

bool sameEntry(const CommandEntry& a, const CommandEntry& b)
{
    return a.place == b.place && a.menu == b.menu && a.caption == b.caption;
}

}  // namespace

Tmain::ExitHooks& Tmain::exitHooks()
{
    static ExitHooks hooks;
    return hooks;
}

Tmain::StartHooks& Tmain::startHooks()
{
    static StartHooks hooks;
    return hooks;
}

QString Tmain::captionFor(const QString& programTitle)
{
    return programTitle + QStringLiteral("---推荐在1024*768分辨率下运行") + QStringLiteral("  版本号：") + kVersion;
}

Tmain::Tmain(QSqlDatabase db, QWidget* parent) : QMainWindow(parent), db_(std::move(db))
{
    setObjectName(QStringLiteral("Tmain"));
    setWindowTitle(captionFor(Session::current().station.programName));
    buildMenus();
    buildToolBar();
    buildCentre();
    buildStatusBar();
    applyBrandAndDevice();

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, &Tmain::runF1);

    applyRights();
    refreshStatus();
    // Leave room for the window manager's frame, so a 1024×768 desk shows the whole window.
    const QRect avail = screen()->availableGeometry();
    resize(qMin(1024, avail.width() - 16), qMin(700, avail.height() - 48));
}

void Tmain::bind(QAction* action, const CommandEntry& e)
{
    action->setObjectName(commandObjectName(e));
    commands_.append({e, action, nullptr});
    connect(action, &QAction::triggered, this, [this, e] { runCommand(e); });
}

void Tmain::bind(QAbstractButton* button, const CommandEntry& e)
{
    button->setObjectName(commandObjectName(e));
    commands_.append({e, nullptr, button});
    connect(button, &QAbstractButton::clicked, this, [this, e] { runCommand(e); });
}

void Tmain::buildMenus()
{
    for (const QString& title : menuTitles()) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(QStringLiteral("menu:") + title);
        if (title == QString::fromUtf8(kSmsMenu))
            smsMenu_ = menu;
        if (title == QStringLiteral("帮助.."))
            helpMenu_ = menu;
        for (const CommandEntry& e : commandTable()) {
            if (e.place != Place::Menu || e.menu != title)
                continue;
            if (e.separatorBefore && !menu->isEmpty())
                menu->addSeparator();
            bind(menu->addAction(e.caption), e);
        }
    }
}

void Tmain::buildToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("mainToolBar"));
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

void Tmain::buildCentre()
{
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("centre"));
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(4, 4, 4, 4);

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
    top->addWidget(new QLabel(QStringLiteral("快速手工开单："), centre));
    quickOrder_ = new QLineEdit(centre);
    quickOrder_->setObjectName(QStringLiteral("quickOrderEdit"));
    quickOrder_->setMaximumWidth(160);
    top->addWidget(quickOrder_);
    QPushButton* quick = buttonFor(kQuickOrder);
    top->addWidget(quick);
    connect(quickOrder_, &QLineEdit::returnPressed, quick, &QPushButton::click);
    top->addSpacing(12);

    top->addWidget(buttonFor(QStringLiteral("单张打印")));
    singlePrintStyle_ = new QComboBox(centre);
    singlePrintStyle_->setObjectName(QStringLiteral("singlePrintStyle"));
    singlePrintStyle_->addItems({QStringLiteral("POS76"), QStringLiteral("word2003"), QStringLiteral("自定义报表")});
    top->addWidget(singlePrintStyle_);
    top->addWidget(buttonFor(QStringLiteral("成批打印")));
    batchPrintStyle_ = new QComboBox(centre);
    batchPrintStyle_->setObjectName(QStringLiteral("batchPrintStyle"));
    batchPrintStyle_->setEditable(true);
    batchPrintStyle_->addItems({QStringLiteral("POS58打印"), QStringLiteral("自定义")});
    batchPrintStyle_->setEditText(QStringLiteral("A4"));
    top->addWidget(batchPrintStyle_);
    top->addSpacing(12);
    for (const char* c : {"历史来电记录", "今日结账", "今日收支明细单"})
        top->addWidget(buttonFor(QString::fromUtf8(c)));
    top->addStretch();
    layout->addLayout(top);

    auto* second = new QHBoxLayout;
    QHash<QString, QPushButton*> boardButtons;
    for (const char* c : {"查询", "查询未发货", "查询未收款", "显示查询条件", "导出到EXCEL"}) {
        QPushButton* b = buttonFor(QString::fromUtf8(c));
        boardButtons.insert(b->text(), b);
        second->addWidget(b);
    }
    filterButton_ = boardButtons.value(kShowFilter);
    second->addSpacing(12);
    for (const char* c : {"录音重放", "停止播放录音", "重启Q型来电接收盒"})
        second->addWidget(buttonFor(QString::fromUtf8(c)));
    second->addStretch();
    layout->addLayout(second);

    auto* board = new QFrame(centre);
    board->setObjectName(QStringLiteral("boardArea"));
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
    boardMenu_->setObjectName(QStringLiteral("boardMenu"));
    for (const CommandEntry& e : commandTable()) {
        if (e.place != Place::Popup)
            continue;
        if (e.separatorBefore && !boardMenu_->isEmpty())
            boardMenu_->addSeparator();
        bind(boardMenu_->addAction(e.caption), e);
    }
    connect(board, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { boardMenu_->popup(boardArea_->mapToGlobal(at)); });
    connect(board_, &OrderBoard::contextMenuAt, this, [this](const QPoint& at) { boardMenu_->popup(at); });

    setCentralWidget(centre);
    // The single-print style starts at the station's setting.
    const QString method = Session::current().station.singlePrintMethod;
    singlePrintStyle_->setCurrentText(method.isEmpty() ? QStringLiteral("POS76") : method);
}

void Tmain::buildStatusBar()
{
    statusOperator_ = new QLabel(this);
    statusOperator_->setObjectName(QStringLiteral("statusOperator"));
    statusDisk_ = new QLabel(this);
    statusDisk_->setObjectName(QStringLiteral("statusDisk"));
    statusBackup_ = new QLabel(this);
    statusBackup_->setObjectName(QStringLiteral("statusBackup"));
    for (QLabel* l : {statusOperator_, statusDisk_, statusBackup_}) {
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
    }
    statusBar()->addWidget(statusOperator_);
    statusBar()->addWidget(statusDisk_);
    statusBar()->addWidget(statusBackup_, 1);
}

void Tmain::applyBrandAndDevice()
{
    const Session& s = Session::current();
    const bool qBox = s.callerIdMode == kQMode;
    for (Slot& slot : commands_) {
        const QString& c = slot.entry.caption;
        bool visible = true;
        if (c == kQDebug || c == kQRestart)
            visible = qBox;
        else if (slot.entry.menu == QStringLiteral("帮助..") && c == QStringLiteral("帮助"))
            visible = !s.station.companySite.isEmpty();
        else if (c == QStringLiteral("网络视频教程"))
            visible = s.brandWord == QStringLiteral("禾沐");
        if (slot.action)
            slot.action->setVisible(visible);
        if (slot.button)
            slot.button->setVisible(visible);
    }
    if (helpMenu_)
        helpMenu_->menuAction()->setVisible(!s.brandWord.isEmpty() && s.brandWord != QStringLiteral("石渡"));
}

bool Tmain::rightAllows(const CommandEntry& e) const
{
    const Session& s = Session::current();
    if (e.group > 0 && !s.hasRight(e.group, e.position))
        return false;
    return true;
}

void Tmain::applyRights()
{
    const Navigator& nav = Navigator::instance();
    for (Slot& slot : commands_) {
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

bool Tmain::isCommandEnabled(const CommandEntry& entry) const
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

QObject* Tmain::commandObject(const CommandEntry& entry) const
{
    for (const Slot& slot : commands_)
        if (sameEntry(slot.entry, entry))
            return slot.action ? static_cast<QObject*>(slot.action) : static_cast<QObject*>(slot.button);
    return nullptr;
}

void Tmain::runCommand(const CommandEntry& e)
{
    if (!isCommandEnabled(e) || e.rightsOnly)
        return;
    if (isBoardCommand(e) && runBoardCommand(e.caption))
        return;
    NavContext context;
    if (e.selectedLine)
        context = selectedLine();
    if (e.place == Place::Button && (e.caption == kSinglePrint || e.caption == kBatchPrint)) {
        // Print forms get the board's lines and the style chosen beside their button; the
        // single-print style becomes the running style of the whole program.
        context = selectedLine();
        if (e.caption == kSinglePrint) {
            context.style = singlePrintStyle_->currentText();
            Session::current().station.singlePrintMethod = context.style;
        } else {
            context.style = batchPrintStyle_->currentText();
        }
    }
    if (e.place == Place::Popup && e.caption == kTracking && context.customerId.isEmpty()) {
        Prompter::instance().warn(QStringLiteral("没有选择任何客户！！"));
        return;
    }
    if (e.caption == kQDebug && Session::current().callerIdMode != kQMode) {
        Prompter::instance().warn(QStringLiteral("您没有选择Q型来电接收盒！！"));
        return;
    }
    if (e.caption == kQuickOrder) {
        // The call order form opened for the typed number, as a call would open it.
        context.mode = QStringLiteral("手工快速开单");
        context.searchText = quickOrder_->text();
        context.searchField = QStringLiteral("电话");
    }
    Navigator::instance().open(e.caption, this, context);
}

bool Tmain::runBoardCommand(const QString& caption)
{
    if (!board_)
        return false;
    if (caption == QStringLiteral("查询"))
        board_->query();
    else if (caption == QStringLiteral("查询未发货"))
        board_->queryUnshipped();
    else if (caption == QStringLiteral("查询未收款"))
        board_->queryUnpaid();
    else if (caption == kShowFilter)
        board_->toggleFilterPanel();
    else if (caption == QStringLiteral("导出到EXCEL"))
        board_->exportLines();
    else
        return false;
    return true;
}

void Tmain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!started_)
        startUp();
}

void Tmain::startUp()
{
    if (started_)
        return;
    started_ = true;
    StartHooks& hooks = startHooks();
    auto report = [](const SqlError& err) { Prompter::instance().warn(err.text()); };
    // An SMS account with a user name starts the sending timer.
    try {
        const QString user = sqlScalar(db_, QStringLiteral("select 用户名 from 短信帐户")).toString();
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
    try {
        Sql q(db_, QStringLiteral("select * from 预约设置"));
        const QList<QSqlRecord> rows = q.all();
        const int ahead = rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("提前分钟")).toInt();
        const int repeat = rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("间隔分钟")).toInt();
        if (ahead != 0 && hooks.startBookingReminders)
            hooks.startBookingReminders(this, repeat);
    } catch (const SqlError& err) {
        report(err);
    }
}

void Tmain::runF1()
{
    for (const CommandEntry& e : commandTable())
        if (e.place == Place::Tool && e.caption == kManualOrderF1) {
            runCommand(e);  // does nothing while the tool button is disabled
            return;
        }
}

void Tmain::setDiskWarning(const QString& text) { statusDisk_->setText(text); }

void Tmain::refreshStatus()
{
    const Session& s = Session::current();
    statusOperator_->setText(QStringLiteral("操作员：") + s.operatorName);
    statusBackup_->setText(s.backupAgeText);
}

void Tmain::reloadOperator()
{
    Session& s = Session::current();
    try {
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

void Tmain::closeEvent(QCloseEvent* e)
{
    if (exiting_) {
        e->accept();
        return;
    }
    if (!Prompter::instance().confirm(QStringLiteral("确实要退出吗？"), Session::current().confirmCaption())) {
        e->ignore();
        return;
    }
    exiting_ = true;
    for (QTimer* t : findChildren<QTimer*>())
        t->stop();
    ExitHooks& hooks = exitHooks();
    if (hooks.saveDeviceLog) {
        try {
            hooks.saveDeviceLog();
        } catch (...) {
        }
    }
    // Only this desk's baskets: other desks sharing the database keep theirs.
    Baskets& baskets = Baskets::instance();
    const QStringList keys = baskets.keys();
    if (deleteBaskets(db_, keys))
        for (const QString& k : keys)
            baskets.release(k);
    if (hooks.automaticBackup && Session::current().station.autoBackup == QStringLiteral("是"))
        hooks.automaticBackup(this);
    e->accept();
    emit exited();
}

}  // namespace wd::shell
