/*
 * Shows the call history in a dialog: a search row sits above two tabs, a grid of calls and the
 * recording box's start-up log. Every grid refresh goes through reload(), which asks calls() for
 * the rows matching a phone filter and reports an SqlError instead of changing the grid. Deleting
 * one call or clearing all first asks for confirmation through Prompter, then runs the SQL, then
 * refreshes. Playing reads the row's stored recording path, resolves it against the session's
 * station folder and hands it to the shared Player. The delete right is read once, in the
 * constructor.
 */
#include "callerid/historyform.h"

#include "callerid/callhistory.h"
#include "callerid/playback.h"
#include "data/session.h"
#include "ui/prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {
// Both buttons that delete calls are enabled only when the session holds this right together with
// kDeleteCalls.
constexpr int kRightsGroup = 8;     // 系统管理
constexpr int kDeleteCalls = 7;     // 来电信息删除
}  // namespace

CallHistoryForm::CallHistoryForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(std::move(db))
{
    setObjectName(u"Tlaidian_jilu"_s);
    setWindowTitle(u"历史来电记录"_s);

    phone_ = new QLineEdit(this);
    phone_->setObjectName(u"Edit1"_s);
    searchButton_ = makeButton(u"查询"_s, u"btnSearch"_s, this);
    delete_ = makeButton(u"逐个删除"_s, u"btnDelete"_s, this);
    clear_ = makeButton(u"全部清空"_s, u"btnClear"_s, this);
    play_ = makeButton(u"播放录音"_s, u"btnPlay"_s, this);
    stop_ = makeButton(u"停止播放"_s, u"btnStop"_s, this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"电话号码"_s, this));
    top->addWidget(phone_);
    top->addWidget(searchButton_);
    top->addSpacing(16);
    top->addWidget(delete_);
    top->addWidget(clear_);
    top->addSpacing(16);
    top->addWidget(play_);
    top->addWidget(stop_);
    top->addStretch();

    // Each column is named in the model by the same string as its title. The model key "编号" is
    // later read as the call's key, and "录音文件" as its stored recording path.
    grid_ = Grid(this,
                 {{u"编号"_s, u"编号"_s, RecordModel::Kind::Number},
                  {u"电话号码"_s, u"电话号码"_s},
                  {u"来电时间"_s, u"来电时间"_s},
                  {u"客户名称"_s, u"客户名称"_s},
                  {u"客户编号"_s, u"客户编号"_s},
                  {u"联系地址"_s, u"联系地址"_s},
                  {u"处理结果"_s, u"处理结果"_s},
                  {u"订单编号"_s, u"订单编号"_s},
                  {u"录音文件"_s, u"录音文件"_s}},
                 u"DBGridEh1"_s);
    grid_.view->horizontalHeader()->setStretchLastSection(true);
    // Only the first eight columns get a fixed width; the ninth, the recording file, takes what is
    // left because the last section stretches.
    int column = 0;
    for (int width : {56, 105, 140, 80, 64, 180, 70, 110})
        grid_.view->setColumnWidth(column++, width);
    deviceLog_ = new QPlainTextEdit(this);
    deviceLog_->setObjectName(u"Memo1"_s);
    deviceLog_->setReadOnly(true);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"PageControl1"_s);
    pages_->addTab(grid_.view, u"历史来电记录"_s);
    pages_->addTab(deviceLog_, u"来电录音盒启动日志"_s);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(pages_, 1);

    connect(searchButton_, &QPushButton::clicked, this, &CallHistoryForm::search);
    connect(phone_, &QLineEdit::returnPressed, this, &CallHistoryForm::search);
    connect(delete_, &QPushButton::clicked, this, &CallHistoryForm::deleteCurrent);
    connect(clear_, &QPushButton::clicked, this, &CallHistoryForm::clearAll);
    connect(play_, &QPushButton::clicked, this, &CallHistoryForm::playCurrent);
    // Stops the program-wide Player, so it also stops playback that another window started.
    connect(stop_, &QPushButton::clicked, this, [] { Player::instance().stop(); });
    // In a QDialog, Enter presses an auto-default button. Turning that off means Enter in the
    // phone field runs search() only once, through returnPressed, and never presses delete or
    // clear by accident.
    for (QPushButton* b : {searchButton_, delete_, clear_, play_, stop_})
        b->setAutoDefault(false);

    // Read once, so a change of rights while the dialog is open does not take effect until it is
    // opened again.
    const bool mayDelete = Session::current().hasRight(kRightsGroup, kDeleteCalls);
    delete_->setEnabled(mayDelete);
    clear_->setEnabled(mayDelete);
    pages_->setCurrentIndex(0);
    reload({});
    resize(980, 600);
}

void CallHistoryForm::setDeviceLog(const QString& text) { deviceLog_->setPlainText(text); }

// On SqlError the grid keeps the rows it had, and only the error is shown.
void CallHistoryForm::reload(const QString& phone)
{
    try {
        grid_.setRows(calls(db_, phone));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

// The text is trimmed, so a field holding only blanks runs the same query as reload({}).
void CallHistoryForm::search() { reload(phone_->text().trimmed()); }

void CallHistoryForm::deleteCurrent()
{
    // With no current row nothing happens, not even the confirmation prompt.
    const int row = grid_.currentRow();
    if (row < 0)
        return;
    Prompter& p = Prompter::instance();
    if (!p.confirm(u"确实要删除此来电记录吗？"_s, Session::current().confirmCaption()))
        return;
    try {
        // The call is identified by its 编号 value, read as a 64-bit integer.
        deleteCall(db_, grid_.model->value(row, u"编号"_s).toLongLong());
    } catch (const SqlError& e) {
        reportError(e.text());
        return;
    }
    // Reruns the current filter so the grid stays narrowed to the searched number. It is skipped
    // when the delete failed.
    search();
}

void CallHistoryForm::clearAll()
{
    Prompter& p = Prompter::instance();
    if (!p.confirm(u"确实要清空所有来电记录吗？"_s, Session::current().confirmCaption()))
        return;
    try {
        clearCalls(db_);
    } catch (const SqlError& e) {
        reportError(e.text());
        return;
    }
    // Reloads with no filter but leaves the phone field's text as it is.
    reload({});
    p.inform(u"所有来电数据清除完毕！！"_s);
}

void CallHistoryForm::playCurrent()
{
    const int row = grid_.currentRow();
    // No current row and an empty stored path both lead to the same "not recorded" message.
    const QString stored = row >= 0 ? grid_.model->value(row, u"录音文件"_s).toString() : QString();
    if (stored.isEmpty()) {
        Prompter::instance().inform(u"该通话没有被录音"_s);
        return;
    }
    const QString path = resolveRecording(Session::current().stationFolder, stored);
    // Player::play fails only when the file does not exist, so the warning shows the resolved path
    // that was looked for.
    if (!Player::instance().play(path))
        Prompter::instance().warn(u"找不到录音文件："_s + path);
}

}  // namespace wd::callerid
