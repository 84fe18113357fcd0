// The settings, work-mode, backup and initialisation windows as the clerk uses them.

#include "data/ini.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/station.h"
#include "finance/financecommands.h"
#include "maintenance/backup.h"
#include "maintenance/backupforms.h"
#include "maintenance/initforms.h"
#include "maintenance/maintenancecommands.h"
#include "maintenance/settingsforms.h"
#include "shell/mainwindow.h"
#include "support/pgserver.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::maintenance;

namespace {

// Finds a control by its object name. qFatal stops the whole run when the name is missing, so a
// renamed control fails at once instead of crashing later on a null pointer.
template <class T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromUtf8(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// QPushButton::click emits clicked straight away, so the form's slot has run before the next line
// of the test.
void click(QWidget& w, const char* button) { child<QPushButton>(w, button)->click(); }

// The forms read and update Session::current(), so each test starts from a fresh session. The
// session is pointed at the temporary station, given nine rights strings of 31 '1' characters
// each, and loaded with that station's settings.
void logIn(const test::TempStation& ts)
{
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    Session::current().rights = QStringList(9, QString(31, QLatin1Char('1')));
    Session::current().station = settings::StationSettings::load(ts.folder());
}

// Reads a key from a section of an ini file in the station folder. The key defaults to 值. The
// checks below take "default" as the value of a key the form has not written.
QString ini(const test::TempStation& ts, const char* file, const char* section, const char* key = "值")
{
    return IniFile::read(QDir(ts.folder()).filePath(QString::fromUtf8(file)), QString::fromUtf8(section),
                         QString::fromUtf8(key));
}

}  // namespace

class TestMaintenanceForms : public QObject {
    Q_OBJECT
private slots:
    void settingsPagesSaveTheirGroups();
    void refusedSettingsChangeNothing();
    void batchCommissionOpensItsForm();
    void workMode();
    void headOfficeTestAndBranchLogin();
    void automaticBackupSettings();
    void backupAndRestoreByHand();
    void backupAtExit();
    void initialisationAsksAndBacksUpFirst();
};

// Each settings page has its own OK button and saves only its own group. It writes to the single
// 提成方式 row or to shezhi.ini, and it updates the running session too.
void TestMaintenanceForms::settingsPagesSaveTheirGroups()
{
    test::TempStation ts;
    logIn(ts);
    test::RecordingPrompter prompter;
    StationSettingsForm form(ts.db());
    form.load();
    child<QRadioButton>(form, "byRegion")->setChecked(true);
    child<QLineEdit>(form, "salesmanRate")->setText(u"0.5"_s);
    child<QRadioButton>(form, "extraYes")->setChecked(true);
    child<QRadioButton>(form, "recycleYes")->setChecked(true);
    click(form, "basicOkButton");
    // The prompter records messages instead of showing dialogs. Exactly one message, the done
    // notice, must appear.
    QCOMPARE(prompter.texts(), QStringList{u"设置完毕"_s});
    {
        QSqlQuery q(ts.db());
        // The region choice is stored as 客户地区. The extra-bucket and recycling choices are both
        // stored as 是.
        QVERIFY(q.exec(u"select 方式, 业务员提成单价, 水票循环使用, 允许多返空桶 from 提成方式"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"客户地区"_s);
        QCOMPARE(q.value(1).toDouble(), 0.5);
        QCOMPARE(q.value(2).toString() + q.value(3).toString(), u"是是"_s);
    }
    QCOMPARE(Session::current().business.extraBuckets, u"是"_s);
    QCOMPARE(Session::current().business.commissionMode, u"客户地区"_s);

    // The station's name, set here, is what the notes print from now on.
    child<QLineEdit>(form, "shopName")->setText(u"清泉水站"_s);
    // The recorded messages are cleared so the next check sees only what the company save says.
    // That save says nothing.
    prompter.clear();
    click(form, "saveCompanyButton");
    QVERIFY(prompter.texts().isEmpty());
    QCOMPARE(Session::current().station.shopName, u"清泉水站"_s);
    QCOMPARE(ini(ts, "shezhi.ini", "水店名称"), u"清泉水站"_s);

    // The gain already in use writes nothing and says nothing; another one asks for a restart.
    child<QComboBox>(form, "qGain")->setCurrentText(u"2"_s);
    click(form, "gainOkButton");
    QVERIFY(prompter.texts().isEmpty());
    // No gain value was written, because 2 is the gain already in use.
    QCOMPARE(ini(ts, "shezhi.ini", "Q型line增益", "类型"), u"default"_s);
    child<QComboBox>(form, "qGain")->setCurrentText(u"5"_s);
    click(form, "gainOkButton");
    QCOMPARE(prompter.last(), u"修改Q型来电接收盒线路增益，重新启动软件后生效"_s);
    QCOMPARE(Session::current().station.qLineGain, u"5"_s);

    child<QRadioButton>(form, "shippingNotNeeded")->setChecked(true);
    click(form, "otherOkButton");
    // The shipping choice is written to the table and to the session's business settings.
    QCOMPARE(ts.scalar(u"select 发货功能 from 提成方式"_s).toString(), u"不需要"_s);
    QCOMPARE(Session::current().business.shippingStep, u"不需要"_s);

    // Recordings older than the days typed go; younger ones and other folders stay.
    const QString recordings = QDir(ts.folder()).filePath(u"录音文件"_s);
    QDir().mkpath(recordings + u"/子目录"_s);
    // The files are 91, 200 and 89 days old by the test station's clock. The two older ones go,
    // the hidden one included, and the count message says 2. Listing with QDir::Hidden proves the
    // hidden file is gone. The subfolder is not a file, so it is not counted.
    for (const auto& [name, age] : {std::pair{"old.wav", 91}, std::pair{".hidden.wav", 200}, std::pair{"new.wav", 89}}) {
        QFile f(recordings + u"/"_s + QString::fromUtf8(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.setFileTime(ts.clock().now().addDays(-age), QFileDevice::FileModificationTime);
    }
    click(form, "cleanButton");
    QCOMPARE(prompter.last(), u"共删除2条记录"_s);
    QCOMPARE(QDir(recordings).entryList(QDir::Files | QDir::Hidden), QStringList{u"new.wav"_s});

    // Shown again: every control from the running values.
    StationSettingsForm again(ts.db());
    again.load();
    QVERIFY(child<QRadioButton>(again, "extraYes")->isChecked());
    QVERIFY(child<QRadioButton>(again, "byRegion")->isChecked());
    QCOMPARE(child<QLineEdit>(again, "shopName")->text(), u"清泉水站"_s);
}

// The finance commands are registered, and the program's default connection is opened because the
// command reads it. The scope guard closes and removes that connection when the test ends.
void TestMaintenanceForms::batchCommissionOpensItsForm()
{
    test::TempStation ts;
    logIn(ts);
    test::RecordingPrompter prompter;
    registerFinanceCommands();
    // The desk's commands read the program's own connection.
    QVERIFY(station::openDatabase(ts.folder(), QLatin1String(QSqlDatabase::defaultConnection), false).ok);
    QVERIFY(QSqlDatabase::database().isOpen());
    const auto closeDefault = qScopeGuard([] {
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    });
    StationSettingsForm form(ts.db());
    form.load();
    QString opened;
    QWidget* over = nullptr;
    // The zero timer fires once the modal dialog's own event loop is running. It records the
    // dialog's object name and parent, then closes the dialog so that click() can return.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = w->objectName();
            over = w->parentWidget();
            w->close();
        }
    });
    click(form, "batchCommissionButton");
    QCOMPARE(opened, u"TFchengpi_xiugai_ticheng"_s);
    // The commission dialog must be parented to the settings form. No message may have been shown.
    QCOMPARE(over, &form);
    QVERIFY(prompter.messages().isEmpty());
}

// A salesman rate that is not a number refuses the whole basic page. The stored 方式 and the
// session's commission mode stay as they were, even though the radio button changed.
void TestMaintenanceForms::refusedSettingsChangeNothing()
{
    test::TempStation ts;
    logIn(ts);
    test::RecordingPrompter prompter;
    const QString stored = ts.scalar(u"select 方式 from 提成方式"_s).toString();
    StationSettingsForm form(ts.db());
    form.load();
    child<QRadioButton>(form, "byCustomerType")->setChecked(true);
    child<QLineEdit>(form, "salesmanRate")->setText(u"五毛"_s);
    click(form, "basicOkButton");
    QCOMPARE(prompter.texts(), QStringList{u"业务员提成单价必须是数字！！"_s});
    QCOMPARE(ts.scalar(u"select 方式 from 提成方式"_s).toString(), stored);
    QVERIFY(Session::current().business.commissionMode != u"客户类型"_s);

    // A station file without the settings row still keeps what is saved.
    ts.exec(u"delete from 提成方式"_s);
    // With a valid rate, saving over the empty table inserts the one row. The 客户类型 choice made
    // earlier is still checked, so that row carries it.
    child<QLineEdit>(form, "salesmanRate")->setText(u"1"_s);
    click(form, "basicOkButton");
    QCOMPARE(ts.scalar(u"select count(*) from 提成方式"_s).toInt(), 1);
    QCOMPARE(ts.scalar(u"select 方式 from 提成方式"_s).toString(), u"客户类型"_s);
}

// The station starts in server mode with the folder box disabled. Choosing workstation mode
// enables the box, and saving writes the mode and the folder to moshi.ini.
void TestMaintenanceForms::workMode()
{
    test::TempStation ts;
    logIn(ts);
    test::RecordingPrompter prompter;
    WorkModeForm form(ts.folder());
    form.load();
    QVERIFY(child<QRadioButton>(form, "serverMode")->isChecked());
    QVERIFY(!child<QLineEdit>(form, "folderEdit")->isEnabled());
    child<QRadioButton>(form, "workstationMode")->setChecked(true);
    QVERIFY(child<QLineEdit>(form, "folderEdit")->isEnabled());
    child<QLineEdit>(form, "folderEdit")->setText(u"/mnt/水站"_s);
    click(form, "saveButton");
    QCOMPARE(prompter.texts(), QStringList{u"更改成功！！"_s});
    QCOMPARE(ini(ts, "moshi.ini", "工作模式"), u"工作站"_s);
    QCOMPARE(ini(ts, "moshi.ini", "目录"), u"/mnt/水站"_s);
    child<QRadioButton>(form, "serverMode")->setChecked(true);
    click(form, "saveButton");
    QCOMPARE(ini(ts, "moshi.ini", "工作模式"), u"服务器"_s);
    QCOMPARE(ini(ts, "moshi.ini", "目录"), u"/mnt/水站"_s);  // the folder stays for the next time
}

// Skipped when no PostgreSQL binaries are found. The branch password holds ';' and '=', and the
// test checks that it is saved and read back whole.
void TestMaintenanceForms::headOfficeTestAndBranchLogin()
{
    test::PgServer pg;
    if (test::PgServer::binDir().isEmpty())
        QSKIP(qPrintable(test::PgServer::missingMessage()));
    QVERIFY2(pg.start(), qPrintable(pg.errorString()));
    QVERIFY(pg.psql(u"create table 登陆 (用户 text, 密码 text, 部门 text)"_s));
    QVERIFY(pg.psql(u"insert into 登陆 values ('东门店', 'p;w=1', '东门分店')"_s));
    test::TempStation ts;
    logIn(ts);
    test::RecordingPrompter prompter;
    StationSettingsForm form(ts.db());
    form.load();
    // The port is 2 when the server's port is 1, and 1 otherwise. It never equals the real port,
    // so the first test connection must fail.
    child<QLineEdit>(form, "serverEdit")->setText(u"127.0.0.1:%1"_s.arg(pg.port() == 1 ? 2 : 1));
    child<QLineEdit>(form, "serverUserEdit")->setText(pg.user());
    child<QLineEdit>(form, "databaseEdit")->setText(pg.database());
    click(form, "testButton");
    QCOMPARE(prompter.texts(), QStringList{u"连接失败"_s});
    // The test uses the values as typed and stores nothing.
    child<QLineEdit>(form, "serverEdit")->setText(u"127.0.0.1:%1"_s.arg(pg.port()));
    click(form, "testButton");
    QCOMPARE(prompter.last(), u"连接成功！！"_s);
    // A successful test connection still writes nothing to kf.ini.
    QCOMPARE(ini(ts, "kf.ini", "网站服务器"), u"default"_s);

    child<QLineEdit>(form, "branchUserEdit")->setText(u"东门店"_s);
    child<QLineEdit>(form, "branchPasswordEdit")->setText(u"错的"_s);
    // A wrong branch password shows its message and stores no user name.
    click(form, "branchLoginButton");
    QCOMPARE(prompter.last(), u"登陆密码错误"_s);
    QCOMPARE(ini(ts, "kf.ini", "上传总部用户名"), u"default"_s);
    child<QLineEdit>(form, "branchPasswordEdit")->setText(u"p;w=1"_s);
    prompter.clear();
    click(form, "branchLoginButton");
    // The right password gives two messages in order. The label shows the department from the 登陆
    // row. The user name goes to kf.ini, and the password is read back through
    // settings::getPacked.
    QCOMPARE(prompter.texts(), (QStringList{u"连接成功！！"_s, u"登陆成功！！"_s}));
    QCOMPARE(child<QLabel>(form, "branchLabel")->text(), u"东门分店"_s);
    QCOMPARE(ini(ts, "kf.ini", "上传总部用户名"), u"东门店"_s);
    QCOMPARE(settings::getPacked(ts.folder(), settings::BranchPassword), u"p;w=1"_s);

    // Only the save button writes the server address to kf.ini.
    click(form, "saveServerButton");
    QCOMPARE(prompter.last(), u"数据库保存成功！！"_s);
    QCOMPARE(ini(ts, "kf.ini", "网站服务器"), u"127.0.0.1:%1"_s.arg(pg.port()));
}

// A backup folder that does not exist is refused, and nothing goes to shezhi.ini. A folder that
// exists saves the flag, the path and the 7 days to keep, both to the ini file and to the session.
// Unticking saves 否.
void TestMaintenanceForms::automaticBackupSettings()
{
    test::TempStation ts;
    logIn(ts);
    test::RecordingPrompter prompter;
    QTemporaryDir backups;
    AutoBackupForm form;
    form.load();
    QVERIFY(!child<QCheckBox>(form, "autoBackupCheck")->isChecked());
    child<QCheckBox>(form, "autoBackupCheck")->setChecked(true);
    child<QLineEdit>(form, "backupPathEdit")->setText(backups.filePath(u"没有"_s));
    form.confirm();
    QCOMPARE(prompter.texts(), QStringList{u"目录不存在"_s});
    QCOMPARE(ini(ts, "shezhi.ini", "是否自动备份", "类型"), u"default"_s);

    child<QLineEdit>(form, "backupPathEdit")->setText(backups.path());
    child<QSpinBox>(form, "keepDays")->setValue(7);
    form.confirm();
    QCOMPARE(prompter.last(), u"已经设置为自动备份"_s);
    QCOMPARE(Session::current().station.autoBackup, u"是"_s);
    QCOMPARE(Session::current().station.autoBackupPath, backups.path());
    QCOMPARE(ini(ts, "shezhi.ini", "自动备份保留天数"), u"7"_s);

    // Switched off: the very next close backs up no more.
    child<QCheckBox>(form, "autoBackupCheck")->setChecked(false);
    form.confirm();
    QCOMPARE(prompter.last(), u"取消自动备份"_s);
    QCOMPARE(ini(ts, "shezhi.ini", "是否自动备份", "类型"), u"否"_s);
    QCOMPARE(Session::current().station.autoBackup, u"否"_s);
}

void TestMaintenanceForms::backupAndRestoreByHand()
{
    test::TempStation ts;
    logIn(ts);
    test::RecordingPrompter prompter;
    QTemporaryDir dir;
    // FileChooser is a shared instance. It is copied here and put back at the end, and in between
    // its dialogs are replaced by lambdas.
    FileChooser& chooser = FileChooser::instance();
    const FileChooser saved = chooser;
    QString asked;
    // Records the dialog title and the suggested file name, then returns a path without an
    // extension. The backup adds .db, as the check on 周一.db shows. The suggested name is 桶装水
    // followed by the test clock's time, with '-' in place of ':'.
    chooser.saveFile = [&](QWidget*, const QString& title, const QString& start) {
        asked = title + u"|"_s + QFileInfo(start).fileName();
        return dir.filePath(u"周一"_s);
    };
    DataManagementForm form(ts.db(), DataManagementForm::Mode::BackupOnly);
    // BackupOnly mode opens with the restore button disabled. restore() is still called directly
    // below, and after a successful restore the button is enabled.
    QVERIFY(!child<QPushButton>(form, "restoreButton")->isEnabled());
    form.backup();
    QCOMPARE(asked, u"选择备份路径和文件名|桶装水2026-12-12 09-30-00.db"_s);
    QCOMPARE(prompter.messages().last().text, u"数据文件备份成功！"_s);
    QCOMPARE(prompter.messages().last().caption, u"成功"_s);
    QVERIFY(checkStationFile(dir.filePath(u"周一.db"_s)));
    // A backup records its date in shezhi.ini and its full time in the session's backupAgeText.
    QCOMPARE(ini(ts, "shezhi.ini", "最后备份时间"), u"2026-12-12"_s);
    QCOMPARE(Session::current().backupAgeText, u"最后备份时间：2026-12-12 09:30:00"_s);

    // A file that is no station database is refused; nothing changes.
    QFile junk(dir.filePath(u"坏.db"_s));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all, just text");
    junk.close();
    chooser.openFile = [&](QWidget*, const QString&, const QString&) { return junk.fileName(); };
    // A customer is added after the backup, so each restore shows its effect. The junk file leaves
    // 1 customer, and the good backup leaves 0.
    ts.exec(u"insert into 客户资料 (客户姓名) values ('备份后的客户')"_s);
    form.restore();
    QVERIFY(prompter.last().startsWith(u"数据文件恢复失败："_s));
    QCOMPARE(ts.scalar(u"select count(*) from 客户资料"_s).toInt(), 1);

    // The good backup restores: the customer added after it is gone.
    chooser.openFile = [&](QWidget*, const QString&, const QString&) { return dir.filePath(u"周一.db"_s); };
    form.restore();
    QCOMPARE(prompter.last(), u"数据文件恢复成功"_s);
    QCOMPARE(ts.scalar(u"select count(*) from 客户资料"_s).toInt(), 0);
    QVERIFY(child<QPushButton>(form, "restoreButton")->isEnabled());
    chooser = saved;
}

// Automatic backup is switched on in the session. Closing the main window, with the prompter
// answering yes, writes one backup named from the test clock and records the date.
void TestMaintenanceForms::backupAtExit()
{
    test::TempStation ts;
    logIn(ts);
    registerMaintenanceCommands();
    test::RecordingPrompter prompter;
    QTemporaryDir backups;
    Session::current().station.autoBackup = u"是"_s;
    Session::current().station.autoBackupPath = backups.path();
    {
        shell::MainWindow w(ts.db());
        w.show();
        prompter.answer(true);
        QVERIFY(w.close());
    }
    const QStringList made = QDir(backups.path()).entryList(QDir::Files);
    QCOMPARE(made, QStringList{u"桶装水2026-12-12 09-30-00.db"_s});
    QVERIFY(checkStationFile(backups.filePath(made.first())));
    QCOMPARE(ini(ts, "shezhi.ini", "最后备份时间"), u"2026-12-12"_s);

    // A backup folder that went away: the failure is told and the last date stays.
    ts.clock().advanceSecs(86400);
    Session::current().station.autoBackupPath = backups.filePath(u"拔掉的U盘"_s);
    {
        shell::MainWindow w(ts.db());
        w.show();
        prompter.answer(true);
        QVERIFY(w.close());
    }
    QCOMPARE(prompter.messages().last().caption, u"错误"_s);
    QVERIFY(prompter.last().startsWith(u"数据文件备份失败！"_s));
    QCOMPARE(ini(ts, "shezhi.ini", "最后备份时间"), u"2026-12-12"_s);
}

// Without the typed phrase, clearData refuses with a message. With the phrase, a no answer clears
// nothing. A yes answer clears the orders and leaves exactly one checked backup in the station's
// 数据备份 folder. It also empties the phrase box.
void TestMaintenanceForms::initialisationAsksAndBacksUpFirst()
{
    test::TempStation ts;
    logIn(ts);
    test::RecordingPrompter prompter;
    ts.exec(u"insert into 产品销售开票 (单据编号, 购物日期) values ('1', '2026-12-01')"_s);
    DataInitialisationForm form(ts.db());
    form.show();
    form.clearData();
    QCOMPARE(prompter.texts(), QStringList{u"请先输入“确认清除”！！"_s});
    QCOMPARE(ts.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 1);

    child<QLineEdit>(form, "clearConfirmEdit")->setText(u"确认清除"_s);
    prompter.answer(false);
    form.clearData();
    QCOMPARE(ts.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 1);
    prompter.answer(true);
    form.clearData();
    QCOMPARE(prompter.last(), u"数据初始化完毕,请关闭程序再打开程序！！"_s);
    QCOMPARE(ts.scalar(u"select count(*) from 产品销售开票"_s).toInt(), 0);
    // The station as it was lies in the backup folder, checked.
    const QDir kept(QDir(ts.folder()).filePath(u"数据备份"_s));
    const QStringList files = kept.entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(checkStationFile(kept.filePath(files.first())));
    QVERIFY(child<QLineEdit>(form, "clearConfirmEdit")->text().isEmpty());
}

QTEST_MAIN(TestMaintenanceForms)
#include "tst_maintenanceforms.moc"
