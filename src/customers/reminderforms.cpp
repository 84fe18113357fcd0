/*
 * Shows and schedules the station's reminders for overdue customers, coming bookings and dispenser
 * cleaning. ReminderSettingsDialog edits the stored settings, where 0 days or minutes means off,
 * and on save retimes the booking timer of the current ReminderScheduler. That scheduler is a
 * child of the main window, and its two single-shot timers run the checks. Each check reads the
 * settings, queries the rows and passes them to show, which keeps at most one ReminderListWindow
 * per kind and refreshes it in place. BookingsWindow queries booked lines by time and releases a
 * chosen booking.
 */
#include "customers/reminderforms.h"

#include "data/clock.h"
#include "data/session.h"
#include "ui/captions.h"
#include "ui/deskkeys.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

using K = RecordModel::Kind;

QSpinBox* spin(const char* name, int max, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // Every spin box starts at 0, which is the stored value for a switched-off reminder.
    s->setRange(0, max);
    return s;
}

QCheckBox* check(const QString& text, const char* name, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

const QList<RecordModel::Column>& customerColumns()
{
    static const QList<RecordModel::Column> c = {
        {u"客户姓名"_s, u"客户姓名"_s},         {u"联系电话"_s, u"联系电话"_s},       {u"客户地区"_s, u"客户地区"_s},
        {u"小区域"_s, u"小区域"_s},             {u"联系地址"_s, u"联系地址"_s},       {u"手工编码"_s, u"手工编码"_s},
        {u"最后订水时间"_s, u"最后订水时间"_s}, {u"订水周期"_s, u"订水周期"_s, K::Number},
        {u"洗机频率"_s, u"洗机频率"_s, K::Number}, {u"最后洗机时间"_s, u"最后洗机时间"_s},
        {u"下次洗机时间"_s, u"下次洗机时间"_s}, {u"订水总次数"_s, u"订水总次数"_s, K::Number},
        {u"客户编号"_s, u"id"_s}};
    return c;
}

const QList<RecordModel::Column>& lineColumns()
{
    static const QList<RecordModel::Column> c = {
        {u"单据编号"_s, u"单据编号"_s}, {u"预约时间"_s, u"预约时间"_s}, {u"客户姓名"_s, u"客户姓名"_s},
        {u"电话"_s, u"电话"_s},         {u"地址"_s, u"地址"_s},         {u"产品名称"_s, u"产品名称"_s},
        {u"数量"_s, u"数量"_s, K::Number}, {u"应付货款"_s, u"应付货款"_s, K::Money}, {u"配送工"_s, u"配送工"_s},
        {u"时间"_s, u"时间"_s}};
    return c;
}

// For example, overdueTitle(30) ends in 未订水超过30天以上的客户.
QString overdueTitle(int days) { return u"未订水超时客户查看---未订水超过"_s + QString::number(days) + u"天以上的客户"_s; }
QString bookingTitle(int ahead)
{
    return u"预约提醒,默认显示预约时间大于现在时间，并且小于"_s + QString::number(ahead) + u"分钟之内的预约数据。"_s;
}

}  // namespace

// ---------------------------------------------------------------- 提醒设置

ReminderSettingsDialog::ReminderSettingsDialog(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"TFtixing_shezhi"_s);
    setWindowTitle(u"提醒设置"_s);
    overdueOn_ = check(u"登陆提醒"_s, "overdueCheck", this);
    overdueDays_ = spin("overdueDays", 3650, this);
    includeNever_ = check(u"包含从未订水的客户"_s, "neverCheck", this);
    bookingOn_ = check(u"启用提醒"_s, "bookingCheck", this);
    bookingAhead_ = spin("bookingAhead", 10080, this);
    bookingInterval_ = spin("bookingInterval", 1440, this);
    cleaningOn_ = check(u"登陆提醒"_s, "cleaningCheck", this);
    cleaningDays_ = spin("cleaningDays", 365, this);

    // Puts the switch and the rows of widgets into one group box and reparents each widget to the
    // box. It collects all but the switch into parts, so showGroups can hide them while the switch
    // itself stays reachable.
    auto group = [this](const QString& title, QCheckBox* on, QList<QWidget*>& parts,
                        const QList<QList<QWidget*>>& rows) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(box);
        l->addWidget(on);
        for (const QList<QWidget*>& row : rows) {
            auto* line = new QHBoxLayout;
            for (QWidget* w : row) {
                w->setParent(box);
                line->addWidget(w);
                if (w != on)
                    parts << w;
            }
            // The trailing stretch keeps each row's widgets packed to the left.
            line->addStretch();
            l->addLayout(line);
        }
        return box;
    };
    auto label = [this](const QString& t) { return static_cast<QWidget*>(new QLabel(t, this)); };
    QGroupBox* overdue = group(u"订水超时提醒"_s, overdueOn_, overdueParts_,
                               {{label(u"超过"_s), overdueDays_, label(u"天后提醒"_s)}, {includeNever_}});
    QGroupBox* booking = group(u"预约提醒"_s, bookingOn_, bookingParts_,
                               {{label(u"提前"_s), bookingAhead_, label(u"分钟提醒"_s)},
                                {label(u"间隔"_s), bookingInterval_, label(u"分钟提醒"_s)}});
    QGroupBox* cleaning = group(u"饮水机清洗提醒"_s, cleaningOn_, cleaningParts_,
                                {{label(u"提前"_s), cleaningDays_, label(u"天提醒"_s)}});
    // The notes label is not in cleaningParts_, so it stays visible when cleaning reminders are
    // off.
    auto* notes = new QLabel(u"1：必须设置客户清洗饮水机的频率\n2：必须存在客户最后一次清洗饮水机的时间"_s, cleaning);
    cleaning->layout()->addWidget(notes);

    QPushButton* saveButton = makeButton(u"设置"_s, u"saveButton"_s, this);
    QPushButton* exitButton = makeButton(u"退出"_s, u"exitButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(overdue);
    layout->addWidget(booking);
    layout->addWidget(cleaning);
    layout->addLayout(buttons);

    reminders::Settings s;
    // If the read fails, s keeps its default-constructed values and those are shown.
    readOrReport([&] { s = reminders::settings(db_); });
    // A reminder counts as on when its stored value is not 0; the spin box still shows that value.
    overdueOn_->setChecked(s.overdueDays != 0);
    overdueDays_->setValue(s.overdueDays);
    includeNever_->setChecked(s.includeNever);
    bookingOn_->setChecked(s.bookingAhead != 0);
    bookingAhead_->setValue(s.bookingAhead);
    bookingInterval_->setValue(s.bookingInterval);
    cleaningOn_->setChecked(s.cleaningDays != 0);
    cleaningDays_->setValue(s.cleaningDays);
    // Applied once before the toggles are connected, so the loaded states set the initial
    // visibility.
    showGroups();
    for (QCheckBox* c : {overdueOn_, bookingOn_, cleaningOn_})
        connect(c, &QCheckBox::toggled, this, &ReminderSettingsDialog::showGroups);
    connect(saveButton, &QPushButton::clicked, this, &ReminderSettingsDialog::save);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    askBeforeDiscarding(this);
}

void ReminderSettingsDialog::showGroups()
{
    for (QWidget* w : overdueParts_)
        w->setVisible(overdueOn_->isChecked());
    for (QWidget* w : bookingParts_)
        w->setVisible(bookingOn_->isChecked());
    for (QWidget* w : cleaningParts_)
        w->setVisible(cleaningOn_->isChecked());
}

bool ReminderSettingsDialog::save()
{
    reminders::SettingsInput in;
    in.overdueOn = overdueOn_->isChecked();
    in.overdueDays = overdueDays_->value();
    in.includeNever = includeNever_->isChecked();
    in.bookingOn = bookingOn_->isChecked();
    in.bookingAhead = bookingAhead_->value();
    in.bookingInterval = bookingInterval_->value();
    in.cleaningOn = cleaningOn_->isChecked();
    in.cleaningDays = cleaningDays_->value();
    const Status s = reminders::saveSettings(db_, in);
    // A refused save leaves the dialog unsaved and the scheduler untouched.
    if (!reportStatus(s))
        return false;
    markSaved(this);
    // The main window's booking checks follow the new settings at once.
    if (ReminderScheduler* scheduler = ReminderScheduler::current()) {
        // The first tick comes one interval after saving, and each later one comes an interval
        // after the previous check ends. For example, an interval of 5 gives a delay of 300000 ms.
        // An interval of 0 starts a single tick at once with no repeat.
        if (in.bookingOn && in.bookingAhead != 0)
            scheduler->startBookings(in.bookingInterval, in.bookingInterval * 60000);
        else
            scheduler->stopBookings();
    }
    Prompter::instance().inform(u"设置完毕！！"_s);
    return true;
}

// ---------------------------------------------------------------- the reminder lists

ReminderListWindow::ReminderListWindow(QSqlDatabase db, Kind kind, QWidget* parent)
    : QDialog(parent), db_(db), kind_(kind), grid_(this, kind == Kind::Bookings ? lineColumns() : customerColumns())
{
    // Indexed by Kind's integer value, so the entries must stay in the order of Kind's values.
    static const char* names[] = {"TFweidingshi_chaoshi_kehu", "TFyuyue_tixing", "TFyinshuiji_qingxi_tixing"};
    setObjectName(QString::fromLatin1(names[int(kind)]));
    setWindowTitle(kind == Kind::Overdue ? u"未订水超时客户查看"_s
                   : kind == Kind::Bookings ? u"预约提醒"_s
                                            : u"需要清洗饮水机的客户"_s);
    count_ = new QLabel(this);
    count_->setObjectName(u"countLabel"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(count_);
    buttons->addStretch();
    if (kind == Kind::Overdue) {
        QPushButton* settings = makeButton(u"提醒设置"_s, u"settingsButton"_s, this);
        QPushButton* exportButton = makeButton(u"导出到EXCEL"_s, u"exportButton"_s, this);
        buttons->addWidget(settings);
        buttons->addWidget(exportButton);
        connect(settings, &QPushButton::clicked, this,
                [this] { Navigator::instance().open(captions::kReminderSettings, this); });
        connect(exportButton, &QPushButton::clicked, this, [this] {
            ExportOptions sheet;
            sheet.title = u"未订水客户资料"_s;
            sheet.dropLast = 1;
            sheet.textColumns = {1, 5};  // telephone and code keep every digit
            exportGrid(this, grid_.sort->proxy(), sheet);
        });
    }
    if (kind == Kind::Bookings) {
        QPushButton* refresh = makeButton(u"刷新预约提醒"_s, u"refreshButton"_s, this);
        buttons->addWidget(refresh);
        connect(refresh, &QPushButton::clicked, this, &ReminderListWindow::refreshAsked);
    }
    QPushButton* exitButton = makeButton(u"退出"_s, u"exitButton"_s, this);
    buttons->addWidget(exitButton);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_.view, 1);
    layout->addLayout(buttons);
    resize(900, 520);
}

void ReminderListWindow::setRows(RowSet rows, const QString& title)
{
    // The count is read before rows is moved into the grid.
    count_->setText(u"共%1条"_s.arg(rows.count()));
    grid_.setRows(std::move(rows));
    setWindowTitle(title);
}

// ---------------------------------------------------------------- 预约信息查看及管理

BookingsWindow::BookingsWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent), db_(db), grid_(this, lineColumns())
{
    setObjectName(u"TFyuyue_xinxi"_s);
    setWindowTitle(u"预约信息查看及管理"_s);
    byTime_ = check(QString(), "byTimeCheck", this);
    from_ = makeDateEdit(u"dateFrom"_s, this);
    to_ = makeDateEdit(u"dateTo"_s, this);
    QPushButton* queryButton = makeButton(u"查询"_s, u"queryButton"_s, this);
    queryButton->setDefault(true);  // Enter in a field runs the query
    QPushButton* releaseButton = makeButton(u"解除预约"_s, u"releaseButton"_s, this);
    auto* top = new QHBoxLayout;
    top->addWidget(byTime_);
    top->addWidget(from_);
    top->addWidget(new QLabel(u"到"_s, this));
    top->addWidget(to_);
    top->addWidget(queryButton);
    top->addStretch();
    top->addWidget(releaseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_.view, 1);
    resize(900, 520);
    connect(queryButton, &QPushButton::clicked, this, &BookingsWindow::query);
    connect(releaseButton, &QPushButton::clicked, this, &BookingsWindow::release);
}

void BookingsWindow::query()
{
    RowSet r;
    // The grid is replaced only when the read succeeded; after a failure it keeps the previous
    // rows.
    if (readOrReport([&] { r = reminders::bookedLines(db_, byTime_->isChecked(), from_->date(), to_->date()); }))
        grid_.setRows(std::move(r));
}

void BookingsWindow::release()
{
    const int row = grid_.currentRow();
    // With no current row nothing happens, not even a prompt.
    if (row < 0)
        return;
    const qint64 id = grid_.model->value(row, u"id"_s).toLongLong();
    if (!Prompter::instance().confirm(QString::fromUtf8(reminders::kReleaseConfirm), Session::current().confirmCaption()))
        return;
    if (!reportStatus(reminders::releaseBooking(db_, id)))
        return;
    // Only after a successful release are other windows notified and this list queried again with
    // the same filter.
    Navigator::instance().notifyOrdersChanged();
    query();
}

// ---------------------------------------------------------------- the timers

ReminderScheduler::ReminderScheduler(QSqlDatabase db, QWidget* window)
    : QObject(window), db_(db), window_(window), overdueTimer_(new QTimer(this)), bookingTimer_(new QTimer(this))
{
    // This object name is what of looks for among the window's direct children.
    setObjectName(u"reminderScheduler"_s);
    overdueTimer_->setObjectName(u"overdueTimer"_s);
    bookingTimer_->setObjectName(u"bookingTimer"_s);
    // Both timers fire once per start. The overdue timer fires again only when startOverdue is
    // called again; the booking timer is re-armed by its own handler while repeatMinutes_ is above
    // 0.
    overdueTimer_->setSingleShot(true);
    bookingTimer_->setSingleShot(true);
    connect(overdueTimer_, &QTimer::timeout, this, [this] {
        // The overdue and cleaning checks share one timer and run one after the other; each takes
        // and releases the inTick_ guard itself.
        checkOverdue(false);
        checkCleaning(false);
    });
    connect(bookingTimer_, &QTimer::timeout, this, [this] {
        checkBookings(false);
        // Re-armed only now that the tick is done: a slow check never stacks ticks.
        if (repeatMinutes_ > 0)
            bookingTimer_->start(repeatMinutes_ * 60000);
    });
}

namespace {
QPointer<ReminderScheduler>& currentScheduler()
{
    // Tracks the scheduler most recently created by of. QPointer turns null when that scheduler is
    // deleted with its window, so current then returns null.
    static QPointer<ReminderScheduler> one;
    return one;
}
}  // namespace

ReminderScheduler* ReminderScheduler::of(QWidget* window, QSqlDatabase db)
{
    // An existing direct child is returned as is: the db argument is ignored and the current
    // pointer is left unchanged.
    if (auto* existing = window->findChild<ReminderScheduler*>(u"reminderScheduler"_s, Qt::FindDirectChildrenOnly))
        return existing;
    // A newly created scheduler becomes the one that current returns.
    auto* s = new ReminderScheduler(db, window);
    currentScheduler() = s;
    return s;
}

ReminderScheduler* ReminderScheduler::current() { return currentScheduler().data(); }

void ReminderScheduler::startOverdue(int delayMs) { overdueTimer_->start(delayMs); }

void ReminderScheduler::startBookings(int repeatMinutes, int delayMs)
{
    repeatMinutes_ = repeatMinutes;
    bookingTimer_->start(delayMs);  // a running timer is re-timed, never doubled
}

void ReminderScheduler::stopBookings()
{
    // Zeroing repeatMinutes_ as well keeps the timeout handler from re-arming the timer.
    repeatMinutes_ = 0;
    bookingTimer_->stop();
}

// Null when that kind's list was never opened or has been closed, since each list deletes itself
// on close.
ReminderListWindow* ReminderScheduler::list(ReminderListWindow::Kind kind) const { return lists_[int(kind)].data(); }

ReminderListWindow* ReminderScheduler::show(ReminderListWindow::Kind kind, RowSet rows, const QString& title, bool raise)
{
    QPointer<ReminderListWindow>& w = lists_[int(kind)];
    // A missing list is created with the main window as parent and deletes itself when closed.
    // Only the bookings list gets its refresh button wired, to a menu-style check.
    if (!w) {
        w = new ReminderListWindow(db_, kind, window_);
        w->setAttribute(Qt::WA_DeleteOnClose);
        if (kind == ReminderListWindow::Kind::Bookings)
            connect(w, &ReminderListWindow::refreshAsked, this, [this] { checkBookings(true); });
    }
    w->setRows(std::move(rows), title);
    // A visible list is updated without taking focus unless raise is set; a hidden one is always
    // shown and brought forward.
    if (!w->isVisible() || raise) {
        w->show();
        w->raise();
        w->activateWindow();
    }
    return w;
}

void ReminderScheduler::checkOverdue(bool fromMenu)
{
    // The guard makes a check that begins while another is still running return at once. The
    // rollback clears it on every exit, including early returns and exceptions.
    if (inTick_)
        return;
    const QScopedValueRollback<bool> busy(inTick_, true);
    try {
        const reminders::Settings s = reminders::settings(db_);
        if (s.overdueDays == 0) {
            // Only a menu request explains why nothing is shown; a timer tick returns silently.
            if (fromMenu)
                Prompter::instance().warn(u"请先进行未订水超时设置！！"_s);
            return;
        }
        RowSet rows = reminders::overdueCustomers(db_, Clock::instance().today(), s.overdueDays, s.includeNever);
        if (rows.isEmpty()) {
            if (fromMenu)
                Prompter::instance().inform(u"未发现超时未订水客户！！"_s);
            return;
        }
        // fromMenu is passed as raise, so a menu request brings the list forward while a tick only
        // refreshes a visible one.
        show(ReminderListWindow::Kind::Overdue, std::move(rows), overdueTitle(s.overdueDays), fromMenu);
    } catch (const SqlError& e) {
        // A tick stays silent: the next start or the menu tells.
        if (fromMenu)
            reportError(e.text());
    }
}

void ReminderScheduler::checkBookings(bool fromMenu)
{
    if (inTick_)
        return;
    const QScopedValueRollback<bool> busy(inTick_, true);
    try {
        const reminders::Settings s = reminders::settings(db_);
        RowSet rows = reminders::comingBookings(db_, Clock::instance().now(), s.bookingAhead);
        // From a tick only what was found opens the list; an open list is kept up to date.
        if (rows.isEmpty() && !fromMenu && !list(ReminderListWindow::Kind::Bookings))
            return;
        // Passing fromMenu as raise means the refresh button and the menu bring the list forward.
        show(ReminderListWindow::Kind::Bookings, std::move(rows), bookingTitle(s.bookingAhead), fromMenu);
    } catch (const SqlError& e) {
        if (fromMenu)
            reportError(e.text());
    }
}

void ReminderScheduler::checkCleaning(bool fromMenu)
{
    if (inTick_)
        return;
    const QScopedValueRollback<bool> busy(inTick_, true);
    try {
        // From the menu the list is checked even with cleaning reminders off, and shown even when
        // it is empty.
        if (reminders::settings(db_).cleaningDays == 0 && !fromMenu)
            return;
        // cleaningDue takes only today's date; the stored day count is not passed to it here.
        RowSet rows = reminders::cleaningDue(db_, Clock::instance().today());
        if (rows.isEmpty() && !fromMenu)
            return;
        show(ReminderListWindow::Kind::Cleaning, std::move(rows), u"需要清洗饮水机的客户"_s, fromMenu);
    } catch (const SqlError& e) {
        if (fromMenu)
            reportError(e.text());
    }
}

}  // namespace wd::customers
