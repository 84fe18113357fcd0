// The login form: hardware checks, operator check, the stored hardware choice, the session
// values and the first login's password change.

#include "data/passwords.h"
#include "data/schema.h"
#include "data/serialports.h"
#include "data/session.h"
#include "data/settings.h"
#include "shell/login.h"
#include "shell/loginservice.h"
#include "shell/operatorforms.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::shell;

namespace {

// The seeded operator and its password, read from the schema constants so every test logs in with
// whatever a new station is created with.
const QString kAdmin = QString::fromUtf8(schema::kInitialOperator);
const QString kAdminPassword = QString::fromUtf8(schema::kInitialPassword);

// Clears every field an earlier test left in the process-wide Session::current() and points it at
// this test's station, because the login form and the checks below read and write that shared
// session.
void resetSession(const test::TempStation& ts)
{
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
}

// Looks a widget up by object name among all descendants of w; a missing name aborts the whole run
// with qFatal, since every later step would use the null pointer.
template <class T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Fills the first login's password form with a new password and presses "确定".
void answerPasswordForm(PasswordChangeDialog& form, const QString& password)
{
    // Both fields get the same text, so whether the form accepts depends only on the password
    // itself and not on a mismatch.
    form.show();
    child<QLineEdit>(form, "newPasswordEdit")->setText(password);
    child<QLineEdit>(form, "repeatPasswordEdit")->setText(password);
    QTest::mouseClick(child<QPushButton>(form, "okButton"), Qt::LeftButton);
}

// A login form shown, with the first login's password form answered by a new password.
struct Form {
    // The runner is installed before the form is shown, so a first login with the seeded password
    // is answered by the lambda rather than by a person; every Form answers with the same new
    // password.
    explicit Form(QSqlDatabase db) : login(db)
    {
        login.setPasswordFormRunner([](PasswordChangeDialog& form) { answerPasswordForm(form, u"水站2027"_s); });
        login.show();
    }
    // The tick and both combo texts are set independently, so a port and kind are filled in even
    // when the box is unticked; the rows use this to check which unticked choices are still
    // validated.
    void setSerial(bool on, const QString& port, const QString& kind)
    {
        child<QCheckBox>(login, "serialCheck")->setChecked(on);
        child<QComboBox>(login, "serialPortCombo")->setCurrentText(port);
        child<QComboBox>(login, "serialKindCombo")->setCurrentText(kind);
    }
    void setUsb(bool on, const QString& model, const QString& lines)
    {
        child<QCheckBox>(login, "usbCheck")->setChecked(on);
        child<QComboBox>(login, "usbModelCombo")->setCurrentText(model);
        auto* box = child<QComboBox>(login, "usbLinesCombo");
        // findData returns -1 when no item carries the number as data, which is the case for the
        // models whose entries are plain line counts; the text itself is then chosen.
        if (const int at = box->findData(lines); at >= 0)
            box->setCurrentIndex(at);  // the X type's ports, by number
        else
            box->setCurrentText(lines);
    }
    // Chooses the operator by text, fills the password and presses the login button; an empty text
    // on an empty combo leaves no operator selected.
    void logIn(const QString& user, const QString& password)
    {
        child<QComboBox>(login, "userCombo")->setCurrentText(user);
        child<QLineEdit>(login, "passwordEdit")->setText(password);
        QTest::mouseClick(child<QPushButton>(login, "loginButton"), Qt::LeftButton);
    }
    // The helpers above all look their children up inside this dialog.
    LoginDialog login;
};

// Keeps only warnings and drops the system-disk notice, whose appearance depends on the disk the
// temporary station lies on, so the comparisons hold on any disk layout.
QStringList warnings(const test::RecordingPrompter& p)
{
    QStringList w;
    for (const auto& m : p.messages())
        if (m.kind == QLatin1String("warn") && m.text != QString::fromUtf8(kSystemDiskMessage))
            w << m.text;
    return w;
}

}  // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    // Restores the real port listing after every test, because some tests replace the global path
    // source with fixed paths.
    void cleanup() { serialports::setPortPathSource({}); }

    void hardwareChecks_data();
    void hardwareChecks();
    void operatorCheck();
    void emptyOperatorTable();
    void hardwareChoiceStored_data();
    void hardwareChoiceStored();
    void checkBoxesExcludeEachOther();
    void xTypeListsExistingPorts();
    void xTypeListsTheSystemsPorts();
    void sessionValues();
    void upgradeFailureDoesNotStopLogin();
    void firstLoginAsksForNewPassword();
    void initialPasswordCannotBeKept_data();
    void initialPasswordCannotBeKept();
    void backupAge_data();
    void backupAge();
    void dateSeparator();
    void systemDisk();
    void systemDiskWithBackupElsewhere_data();
    void systemDiskWithBackupElsewhere();
};

// An empty message means the login must succeed. Boxes of kind 一路, 二路 and 四路 accept ports 1 to 4
// only, so ports 5, 6 and 9 are refused while port 4 passes and MODEM takes 12. The box-port rule
// applies even when the serial tick is off, but an unticked MODEM with no port passes.
void TestLogin::hardwareChecks_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString boxPorts = u"一路和二路和四路的来电显示接收盒有效串口编号为1-4，请重新进行设置！！"_s;
    QTest::newRow("modem on port 12") << true << "12" << "MODEM" << "";
    QTest::newRow("four lines on port 5") << true << "5" << "四路" << boxPorts;
    QTest::newRow("one line on port 5") << true << "5" << "一路" << boxPorts;
    QTest::newRow("two lines on port 9") << true << "9" << "二路" << boxPorts;
    QTest::newRow("four lines on port 4") << true << "4" << "四路" << "";
    QTest::newRow("unknown kind") << true << "9" << "八路" << "接收设备类型选择错误！！";
    QTest::newRow("no port") << true << "" << "MODEM" << "请选择串口编号！！";
    QTest::newRow("no port, box kind") << true << "" << "一路" << "请选择串口编号！！";
    QTest::newRow("port not a number") << true << "abc" << "MODEM" << "串口编号必须是数字！！";
    QTest::newRow("box port refused even unticked") << false << "6" << "二路" << boxPorts;
    QTest::newRow("unticked, no port") << false << "" << "MODEM" << "";
}

// Each row builds its own station and form, so the stored port number starts from the new
// station's value in every row.
void TestLogin::hardwareChecks()
{
    QFETCH(bool, serial);
    QFETCH(QString, port);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    test::TempStation ts;
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    f.setSerial(serial, port, kind);
    f.logIn(kAdmin, kAdminPassword);
    const QStringList w = warnings(prompter);
    if (message.isEmpty()) {
        QVERIFY2(w.isEmpty(), qPrintable(w.join(QLatin1Char('|'))));
        QCOMPARE(f.login.result(), int(QDialog::Accepted));
        // An unticked serial choice stores 0: the row with MODEM on port 12 stores 12, and the
        // unticked row with no port stores 0.
        QCOMPARE(ts.scalar(u"select 编号 from 串口编号"_s).toInt(), serial ? port.toInt() : 0);
    } else {
        QCOMPARE(w, QStringList{message});
        QVERIFY(f.login.result() != QDialog::Accepted);
        // A refused login leaves the form open with its button enabled again, so the operator can
        // correct the choice and retry.
        QVERIFY(child<QPushButton>(f.login, "loginButton")->isEnabled());
        QVERIFY(Session::current().operatorName.isEmpty());
        // A refused login writes nothing, so the port number stays at the new station's 0.
        QCOMPARE(ts.scalar(u"select 编号 from 串口编号"_s).toInt(), 0);
    }
}

void TestLogin::operatorCheck()
{
    test::TempStation ts;
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    // The combo starts on the seeded operator, and the hint spells out the initial name and
    // password.
    QCOMPARE(child<QComboBox>(f.login, "userCombo")->currentText(), kAdmin);
    QCOMPARE(child<QLabel>(f.login, "hintLabel")->text(), u"新数据库的初始用户为“管理员”，初始密码为“888888”"_s);

    // A password one digit off is refused with the same warning as an unknown operator, and
    // nothing enters the session.
    f.logIn(kAdmin, u"888887"_s);
    QCOMPARE(warnings(prompter), QStringList{u"您无权登陆本系统！！"_s});
    QVERIFY(f.login.result() != QDialog::Accepted);
    QVERIFY(child<QPushButton>(f.login, "loginButton")->isEnabled());
    QVERIFY(Session::current().operatorName.isEmpty());

    // Clearing the recorder lets the second attempt on the same form be judged alone.
    prompter.clear();
    f.logIn(kAdmin, kAdminPassword);
    QCOMPARE(warnings(prompter), QStringList{});
    QCOMPARE(f.login.result(), int(QDialog::Accepted));
    const Session& s = Session::current();
    QCOMPARE(s.operatorName, kAdmin);
    // scalar reads the first row of 登陆, whose id the session must carry after login.
    QCOMPARE(s.operatorId, ts.scalar(u"select id from 登陆"_s).toLongLong());
    // Nine rights groups are loaded; hasRight takes a group and a position, both counted from 1.
    QCOMPARE(s.rights.size(), 9);
    QVERIFY(s.hasRight(2, 1));
    QVERIFY(s.hasRight(3, 32));  // every group is seeded at its full length
}

// With 登陆 emptied the user combo has no entries, and an empty name and password get the same
// refusal as a wrong password rather than an accepted login.
void TestLogin::emptyOperatorTable()
{
    test::TempStation ts;
    ts.exec(u"delete from 登陆"_s);
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    QCOMPARE(child<QComboBox>(f.login, "userCombo")->count(), 0);
    f.logIn(QString(), QString());
    QCOMPARE(warnings(prompter), QStringList{u"您无权登陆本系统！！"_s});
}

// mode is the caller-id mode the session must carry: 来电登陆 for any serial box, 录音登陆 plus the model
// for a USB box, and empty when neither is ticked. For X type, lines holds a port number rather
// than a line count.
void TestLogin::hardwareChoiceStored_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usb");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("mode");
    QTest::newRow("modem") << true << "12" << "MODEM" << false << "" << "" << "来电登陆";
    QTest::newRow("two-line box") << true << "3" << "二路" << false << "" << "" << "来电登陆";
    QTest::newRow("H type, 4 lines") << false << "" << "" << true << "H型" << "4" << "录音登陆H型";
    QTest::newRow("X type on port 7") << false << "" << "" << true << "X型" << "7" << "录音登陆X型";
    QTest::newRow("Q type") << false << "" << "" << true << "Q型" << "2" << "录音登陆Q型";
    QTest::newRow("neither") << false << "" << "" << false << "" << "" << "";
}

void TestLogin::hardwareChoiceStored()
{
    QFETCH(bool, serial);
    QFETCH(QString, port);
    QFETCH(QString, kind);
    QFETCH(bool, usb);
    QFETCH(QString, model);
    QFETCH(QString, lines);
    QFETCH(QString, mode);
    // The X-type port list is built from these two fixed paths instead of the machine's ports, so
    // the rows give the same result on every computer.
    serialports::setPortPathSource([] { return QStringList{"/dev/ttyS1", "/dev/ttyS6"}; });
    test::TempStation ts;
    // The last login chose something else: a one-line box on port 1 and an H-type box.
    ts.exec(u"update 串口编号 set 编号=1"_s);
    ts.exec(u"update 来电路数 set 路数='一路'"_s);
    resetSession(ts);
    test::RecordingPrompter prompter;
    {
        Form first(ts.db());
        first.setSerial(serial, port, kind);
        first.setUsb(usb, model, lines);
        first.logIn(kAdmin, kAdminPassword);
        QCOMPARE(first.login.result(), int(QDialog::Accepted));
    }
    QCOMPARE(Session::current().callerIdMode, mode);
    // An unticked serial box stores 0, overwriting the 1 that the previous login left.
    QCOMPARE(ts.scalar(u"select 编号 from 串口编号"_s).toInt(), serial ? port.toInt() : 0);
    if (serial)
        QCOMPARE(ts.scalar(u"select 路数 from 来电路数"_s).toString(), kind);
    // An unticked USB box empties the stored model, erasing the previous login's choice.
    QCOMPARE(ts.scalar(u"select 录音设备 from 录音设备"_s).toString(), usb ? model : QString());
    if (usb)
        QCOMPARE(ts.scalar(u"select 路数 from 录音设备"_s).toString(), lines);

    // A fresh form restores both ticks, shows the port combo only when serial is ticked, and
    // preloads the stored port, kind, model and lines.
    Form second(ts.db());
    QCOMPARE(child<QCheckBox>(second.login, "serialCheck")->isChecked(), serial);
    QCOMPARE(child<QComboBox>(second.login, "serialPortCombo")->isVisibleTo(&second.login), serial);
    QCOMPARE(child<QCheckBox>(second.login, "usbCheck")->isChecked(), usb);
    const HardwareChoice shown = second.login.hardwareChoice();
    if (serial) {
        QCOMPARE(shown.port, port);
        QCOMPARE(shown.kind, kind);
    }
    if (usb) {
        QCOMPARE(shown.model, model);
        QCOMPARE(shown.lines, lines);
        // The label beside the lines combo reads 编号 for X type, whose entries are port numbers,
        // and 路数 for the other models.
        QCOMPARE(child<QLabel>(second.login, "usbLinesLabel")->text(),
                 model == u"X型"_s ? u"编号"_s : u"路数"_s);
    }
}

// Ticking either hardware box unticks the other and swaps which combos show; isVisibleTo judges
// each combo relative to the form itself.
void TestLogin::checkBoxesExcludeEachOther()
{
    test::TempStation ts;
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    auto* serial = child<QCheckBox>(f.login, "serialCheck");
    auto* usb = child<QCheckBox>(f.login, "usbCheck");
    serial->setChecked(true);
    QVERIFY(child<QComboBox>(f.login, "serialPortCombo")->isVisibleTo(&f.login));
    usb->setChecked(true);
    QVERIFY(!serial->isChecked());
    QVERIFY(!child<QComboBox>(f.login, "serialPortCombo")->isVisibleTo(&f.login));
    QVERIFY(child<QComboBox>(f.login, "usbModelCombo")->isVisibleTo(&f.login));
    serial->setChecked(true);
    QVERIFY(!usb->isChecked());
    QVERIFY(!child<QComboBox>(f.login, "usbModelCombo")->isVisibleTo(&f.login));
}

void TestLogin::xTypeListsExistingPorts()
{
    // A desk whose ports are a built-in one, a USB adapter and a USB modem.
    serialports::setPortPathSource(
        [] { return QStringList{"/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyUSB0"}; });
    test::TempStation ts;
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    child<QCheckBox>(f.login, "usbCheck")->setChecked(true);
    auto* model = child<QComboBox>(f.login, "usbModelCombo");
    auto* lines = child<QComboBox>(f.login, "usbLinesCombo");
    auto* label = child<QLabel>(f.login, "usbLinesLabel");
    QCOMPARE(label->text(), u"路数"_s);
    model->setCurrentText(u"X型"_s);
    QCOMPARE(label->text(), u"编号"_s);
    QStringList items;
    for (int i = 0; i < lines->count(); ++i)
        items << lines->itemText(i);
    // The source returned ttyS2 second, yet it is listed last, after both USB devices; the numbers
    // 1 to 3 follow the listed order, and each entry shows its number, two spaces and the path.
    QCOMPARE(items, (QStringList{"1  /dev/ttyACM0", "2  /dev/ttyUSB0", "3  /dev/ttyS2"}));
    // The first port is preselected when X type is chosen.
    QCOMPARE(lines->currentIndex(), 0);
    lines->setCurrentIndex(1);
    // hardwareChoice reports the chosen entry's number, not its text.
    QCOMPARE(f.login.hardwareChoice().lines, u"2"_s);
    // The numbers given to the adapters are the station's from now on.
    QCOMPARE(serialports::devicePath(ts.folder(), 2), u"/dev/ttyUSB0"_s);
    QCOMPARE(serialports::devicePath(ts.folder(), 3), u"/dev/ttyS2"_s);
    model->setCurrentText(u"H型无录音"_s);
    QCOMPARE(label->text(), u"路数"_s);
    // Leaving X type puts back the 路数 label and five entries.
    QCOMPARE(lines->count(), 5);
}

// Uses the real port source that cleanup restored, so the expected list comes from
// QSerialPortInfo. Each entry must carry a positive number that devicePath maps back to the path
// shown at the end of its text. Both lists are sorted because the form orders ports its own way;
// with no ports on the machine both lists are empty.
void TestLogin::xTypeListsTheSystemsPorts()
{
    // The list as the computer gives it, whatever kind of port it has.
    test::TempStation ts;
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    child<QCheckBox>(f.login, "usbCheck")->setChecked(true);
    child<QComboBox>(f.login, "usbModelCombo")->setCurrentText(u"X型"_s);
    auto* lines = child<QComboBox>(f.login, "usbLinesCombo");
    QStringList expected;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        expected << info.systemLocation();
    QStringList listed;
    for (int i = 0; i < lines->count(); ++i) {
        const int n = lines->itemData(i).toInt();
        QVERIFY(n > 0);
        listed << serialports::devicePath(ts.folder(), n);
        QVERIFY(lines->itemText(i).endsWith(listed.last()));
    }
    expected.sort();
    listed.sort();
    QCOMPARE(listed, expected);
}

void TestLogin::sessionValues()
{
    test::TempStation ts;
    // The empty 水票循环使用 and the null 允许多返空桶 both come back as 否, the empty 发货功能 as 需要, and the
    // price 1.5 is shown with two decimals as 1.50.
    ts.exec(u"update 提成方式 set 方式='客户类型', 业务员提成单价=1.5, 水票循环使用='', 允许多返空桶=null, "
                           "发货功能=''"_s);
    QVERIFY(settings::set(ts.folder(), settings::SpecialMode, u"晴川未晚"_s));
    QVERIFY(settings::set(ts.folder(), settings::BrandWord, u"清泉"_s));
    QVERIFY(settings::set(ts.folder(), settings::LastBackupDate, u"2026-12-10"_s));
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    f.logIn(kAdmin, kAdminPassword);
    QCOMPARE(f.login.result(), int(QDialog::Accepted));
    const Session& s = Session::current();
    QCOMPARE(s.business.commissionMode, u"客户类型"_s);
    QCOMPARE(s.business.salesmanCommission.toString(2), u"1.50"_s);
    QCOMPARE(s.business.ticketRecycling, u"否"_s);
    QCOMPARE(s.business.extraBuckets, u"否"_s);
    QCOMPARE(s.business.shippingStep, u"需要"_s);
    QCOMPARE(s.specialMode, u"晴川未晚"_s);
    QCOMPARE(s.brandWord, u"清泉"_s);
    // The confirmation caption is the brand word followed by a fixed suffix.
    QCOMPARE(s.confirmCaption(), u"清泉vavidor"_s);
    QCOMPARE(s.station.programName, u"revodezov"_s);
    // Only the 7-character label and the day count are checked, not the date between them.
    QCOMPARE(s.backupAgeText.left(7), u"最后备份时间："_s);
    QVERIFY(s.backupAgeText.endsWith(u"您已经2天没有进行数据备份了"_s));
}

// Dropping 供货商列表 makes a login-time repair fail; the failure is reported as one warning naming the
// table and the login is still accepted.
void TestLogin::upgradeFailureDoesNotStopLogin()
{
    if (test::TempStation::onPostgres())
        QSKIP("the login-time repairs of an older station file run on the file alone");
    test::TempStation ts;
    ts.exec(u"drop table 供货商列表"_s);
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    f.logIn(kAdmin, kAdminPassword);
    const QStringList w = warnings(prompter);
    QCOMPARE(w.size(), 1);
    QVERIFY2(w.first().contains(u"供货商列表"_s), qPrintable(w.first()));
    QCOMPARE(f.login.result(), int(QDialog::Accepted));
}

void TestLogin::firstLoginAsksForNewPassword()
{
    test::TempStation ts;
    resetSession(ts);
    test::RecordingPrompter prompter;
    // A bare LoginDialog rather than Form, so this runner can record that it was called and
    // inspect the password form.
    LoginDialog login(ts.db());
    bool asked = false;
    login.setPasswordFormRunner([&](PasswordChangeDialog& form) {
        asked = true;
        form.show();
        // The old-password field arrives already filled with the password just typed at login.
        QCOMPARE(child<QLineEdit>(form, "oldPasswordEdit")->text(), kAdminPassword);
        child<QLineEdit>(form, "newPasswordEdit")->setText(u"水站2027"_s);
        child<QLineEdit>(form, "repeatPasswordEdit")->setText(u"水站2027"_s);
        QTest::mouseClick(child<QPushButton>(form, "okButton"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    });
    login.show();
    child<QLineEdit>(login, "passwordEdit")->setText(kAdminPassword);
    QTest::keyClick(child<QLineEdit>(login, "passwordEdit"), Qt::Key_Return);  // Enter presses "登陆"
    QVERIFY(asked);
    // texts() holds every message, not only warnings, so the success notice is found here.
    QVERIFY(prompter.texts().contains(u"密码修改成功！！"_s));
    QCOMPARE(login.result(), int(QDialog::Accepted));
    const QString stored = ts.scalar(u"select 密码 from 登陆"_s).toString();
    // The stored value is a hash: it does not contain the new password, it verifies against the
    // new password and no longer against the seeded one.
    QVERIFY(passwords::isHashed(stored));
    QVERIFY(!stored.contains(u"水站2027"_s));
    QVERIFY(passwords::verify(u"水站2027"_s, stored));
    QVERIFY(!passwords::verify(kAdminPassword, stored));

    // Logging in with the new password asks nothing more.
    resetSession(ts);
    LoginDialog again(ts.db());
    bool askedAgain = false;
    // This runner only records that it was called; a login with a non-initial password must not
    // reach it.
    again.setPasswordFormRunner([&](PasswordChangeDialog&) { askedAgain = true; });
    again.show();
    child<QLineEdit>(again, "passwordEdit")->setText(u"水站2027"_s);
    QTest::mouseClick(child<QPushButton>(again, "loginButton"), Qt::LeftButton);
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QVERIFY(!askedAgain);
}

// The main window does not open while the initial password stands: not when the change is
// cancelled, not when it is closed with Esc, not when the new password is the initial one again.
void TestLogin::initialPasswordCannotBeKept_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("warned");
    const QString kept = QString::fromUtf8(kInitialPasswordKept);
    QTest::newRow("取消") << u"cancel"_s << QStringList{kept};
    QTest::newRow("Esc") << u"escape"_s << QStringList{kept};
    // Reusing the initial password first draws the form's own refusal, then the same kept-password
    // warning as cancelling.
    QTest::newRow("the initial password again")
        << u"same"_s << QStringList{u"新密码不能与原密码相同！！"_s, kept};
}

void TestLogin::initialPasswordCannotBeKept()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, warned);
    test::TempStation ts;
    resetSession(ts);
    test::RecordingPrompter prompter;
    Form f(ts.db());
    // The runner chosen by the row replaces the one Form installed before the login is attempted.
    f.login.setPasswordFormRunner([&](PasswordChangeDialog& form) {
        form.show();
        if (answer == u"cancel"_s)
            QTest::mouseClick(child<QPushButton>(form, "cancelButton"), Qt::LeftButton);
        else if (answer == u"escape"_s)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            answerPasswordForm(form, kAdminPassword);
    });
    f.logIn(kAdmin, kAdminPassword);
    QCOMPARE(warnings(prompter), warned);
    QVERIFY(f.login.result() != QDialog::Accepted);
    // The login form stays visible for another try, and the stored password still verifies as the
    // seeded one.
    QVERIFY(f.login.isVisible());
    QVERIFY(child<QPushButton>(f.login, "loginButton")->isEnabled());
    QVERIFY(passwords::verify(kAdminPassword, ts.scalar(u"select 密码 from 登陆"_s).toString()));

    // Changing it lets the operator in.
    prompter.clear();
    // A second login on the same form with a real new password is accepted without any warning.
    f.login.setPasswordFormRunner([](PasswordChangeDialog& form) { answerPasswordForm(form, u"水站2027"_s); });
    f.logIn(kAdmin, kAdminPassword);
    QCOMPARE(warnings(prompter), QStringList{});
    QCOMPARE(f.login.result(), int(QDialog::Accepted));
}

// backupAge passes a fixed today. A stored date may use dashes or slashes and is shown with the
// separator passed in. The day count is appended only when at least one day has passed, so a
// backup made today shows none. An empty value gives the never-backed-up text, and an unreadable
// one returns the earlier text unchanged.
void TestLogin::backupAge_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::newRow("never") << "" << "-" << "您从未进行过数据备份，请及时进行数据备份";
    QTest::newRow("today") << "2026-12-12" << "-" << "最后备份时间：2026-12-12";
    QTest::newRow("five days") << "2026-12-07" << "-" << "最后备份时间：2026-12-07您已经5天没有进行数据备份了";
    QTest::newRow("slashes shown with dashes") << "2026/12/11" << "-" << "最后备份时间：2026-12-11您已经1天没有进行数据备份了";
    QTest::newRow("dashes shown with slashes") << "2026-11-12" << "/" << "最后备份时间：2026/11/12您已经30天没有进行数据备份了";
    QTest::newRow("unreadable keeps the field") << "next week" << "-" << "earlier text";
}

void TestLogin::backupAge()
{
    QFETCH(QString, stored);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    // The fourth argument is what the field held before; it is returned whenever the stored value
    // cannot be read as a date.
    QCOMPARE(backupAgeText(stored, QDate(2026, 12, 12), separator, u"earlier text"_s), text);
}

void TestLogin::dateSeparator()
{
    // A year-first date with slashes or dashes gives its own separator; a dotted date returns the
    // fallback passed as the second argument.
    QCOMPARE(dateSeparatorFor(u"2026/12/12"_s, u"-"_s), u"/"_s);
    QCOMPARE(dateSeparatorFor(u"2026-12-12"_s, u"/"_s), u"-"_s);
    QCOMPARE(dateSeparatorFor(u"12.12.2026"_s, u"/"_s), u"/"_s);
}

void TestLogin::systemDisk()
{
    // A path is on the system disk when its mount point is the root: /usr resolves to /, /proc has
    // a mount of its own, and a path that does not exist is reported as not on the system disk.
    const DiskCheck root = systemDiskCheck(u"/usr"_s);
    QVERIFY(root.onSystemDisk);
    QCOMPARE(root.mountPoint, u"/"_s);
    // /proc is a filesystem of its own.
    QVERIFY(!systemDiskCheck(u"/proc"_s).onSystemDisk);
    QVERIFY(!systemDiskCheck(u"/no/such/folder"_s).onSystemDisk);
    // The status text names the mount point in parentheses.
    QCOMPARE(systemDiskStatusText(u"/"_s), u"数据在系统盘（/）上，且没有自动备份到其他磁盘，数据安全性非常低"_s);
}

void TestLogin::systemDiskWithBackupElsewhere_data()
{
    QTest::addColumn<QString>("autoBackup");
    QTest::addColumn<QString>("backupFolder");
    QTest::addColumn<bool>("warned");
    // The station of the test lies on the root filesystem (a temporary folder); /dev/shm does not.
    QTest::newRow("no automatic backup") << "否" << "/dev/shm" << true;
    QTest::newRow("backup to another filesystem") << "是" << "/dev/shm" << false;
    QTest::newRow("backup to the same disk") << "是" << "STATION" << true;
    // A backup folder that does not exist counts as no backup on another disk.
    QTest::newRow("backup folder gone") << "是" << "/no/such/folder" << true;
    // The data of a server station is not on this computer: no warning, whatever the backup.
    QTest::newRow("server station") << "否" << "SERVER" << false;
}

void TestLogin::systemDiskWithBackupElsewhere()
{
    QFETCH(QString, autoBackup);
    QFETCH(QString, backupFolder);
    QFETCH(bool, warned);
    test::TempStation ts;
    // The rows only hold when the temporary folder is on the root filesystem and /dev/shm is a
    // separate one, so other layouts skip rather than fail.
    if (!systemDiskCheck(ts.folder()).onSystemDisk || systemDiskCheck(u"/dev/shm"_s).onSystemDisk)
        QSKIP("needs a temporary folder on the root filesystem and /dev/shm beside it");
    settings::StationSettings s;
    s.autoBackup = autoBackup;
    s.autoBackupPath = backupFolder == u"STATION"_s ? ts.folder() : backupFolder;
    // Marking the station as PostgreSQL puts its data on the server, so no warning is expected.
    if (backupFolder == u"SERVER"_s)
        QVERIFY(settings::set(ts.folder(), settings::DatabaseKind, QString::fromUtf8(settings::kPostgresKind)));
    // A test run against PostgreSQL never warns, whatever the row expects.
    if (test::TempStation::onPostgres())
        warned = false;
    QCOMPARE(stationDiskCheck(ts.folder(), s).onSystemDisk, warned);
    // The warning text is empty exactly when the station check finds the data at risk of nothing.
    QCOMPARE(diskWarningStatus(ts.folder(), s).isEmpty(), !warned);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
