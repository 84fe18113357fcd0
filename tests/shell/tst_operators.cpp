// Operators and rights: the operator form's refusals, edits, deletion and rights by id, and
// the own-password form.

#include "data/passwords.h"
#include "data/schema.h"
#include "data/session.h"
#include "shell/loginservice.h"
#include "shell/operatorforms.h"
#include "shell/operatorservice.h"
#include "shell/rights.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::shell;

namespace {

// The initial operator's name from the schema, as a QString; it is the login user in
// logInInitialOperator and the session name in logInAs.
const QString kAdmin = QString::fromUtf8(schema::kInitialOperator);

// Finds a descendant widget by its object name. A missing control stops the whole run through
// qFatal rather than failing one test, so a renamed control in a form shows up at once.
template <class T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Presses the named push button with a simulated left click, so the button's real clicked handling
// runs.
void click(QWidget& w, const char* name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }

// Sets all three line edits before pressing OK, so the form checks exactly these texts. An empty
// argument leaves its field empty, which is how the edit steps keep the stored password.
void fill(OperatorForm& form, const QString& name, const QString& password, const QString& repeat)
{
    child<QLineEdit>(form, "nameEdit")->setText(name);
    child<QLineEdit>(form, "passwordEdit")->setText(password);
    child<QLineEdit>(form, "repeatPasswordEdit")->setText(repeat);
    click(form, "okButton");
}

// Looks up the seeded operator's row id by its stored name. In deleteOperator it is read before
// the rename, because a lookup by name would fail afterwards.
qint64 adminId(const test::TempStation& ts)
{
    return ts.scalar(u"select id from 登陆 where 用户='管理员'"_s).toLongLong();
}

// Resets the session to its defaults and sets only the folder, id and name, without going through
// login. The rights stay whatever a default Session holds.
void logInAs(const test::TempStation& ts, qint64 id, const QString& name)
{
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    Session::current().operatorId = id;
    Session::current().operatorName = name;
}

// Scans only top-level items and compares the id kept in column 0's UserRole data. Group nodes are
// children, so they never match. It returns null when no operator has that id, which the deletion
// check relies on.
QTreeWidgetItem* operatorNode(QTreeWidget* tree, qint64 id)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == id)
            return tree->topLevelItem(i);
    return nullptr;
}

}  // namespace

// Each slot builds its own TempStation, so every test starts from a freshly seeded station and
// state passes between slots only through Session::current().
class TestOperators : public QObject {
    Q_OBJECT
private slots:
    void newOperator_data();
    void newOperator();
    void editOperator();
    void treeAndRights();
    void deleteOperator();
    void ownPassword_data();
    void ownPassword();
    void initialOperatorHasEveryRight();
    void olderSeedIsFilledAtLogin();
};

namespace {
// Unlike logInAs, this goes through the real login with the initial password, so the session's
// rights come from the login. QVERIFY in this helper only returns from the helper, so the calling
// test keeps running after a failed login.
void logInInitialOperator(test::TempStation& ts)
{
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    LoginRequest request;
    request.user = kAdmin;
    request.password = QString::fromUtf8(schema::kInitialPassword);
    QVERIFY(login(ts.db(), request, Session::current()).ok);
}
}  // namespace

void TestOperators::initialOperatorHasEveryRight()
{
    test::TempStation ts;
    // A new station: every group as long as its list of rights, all granted.
    logInInitialOperator(ts);
    // Group g (from 0) must hold exactly as many '1's as the group has rights. Group 3, for
    // example, must be 32 long, not a shorter seed.
    const QList<RightsGroup>& groups = rightsGroups();
    for (int g = 0; g < groups.size(); ++g)
        QCOMPARE(Session::current().rights.at(g), QString(groups.at(g).rights.size(), QLatin1Char('1')));
    QVERIFY(Session::current().hasRight(3, 32));  // 客户剩余水票修改
}

// Three seeds are set up. Group 1 (9 rights) gets 31 '1's, longer than the group. Group 3 (32
// rights) gets 31, one short. Group 4 gets "10", which differs from the seed.
void TestOperators::olderSeedIsFilledAtLogin()
{
    if (test::TempStation::onPostgres())
        QSKIP("the login-time repairs of an older station file run on the file alone");
    test::TempStation ts;
    // A station seeded with 31 "1"s in every group: the login fills the initial operator's
    // missing positions, and only where the group is still that seed.
    const QString old(31, QLatin1Char('1'));
    sqlRun(ts.db(), u"update 登陆 set right1=:old, right3=:old, right4=:edited where id=:id"_s,
           {{u"old"_s, old}, {u"edited"_s, u"10"_s}, {u"id"_s, adminId(ts)}});
    qint64 other = 0;
    // A second operator with the same short seed in group 3 checks that the login repairs the
    // initial operator only.
    QVERIFY(OperatorService(ts.db()).create(u"小王"_s, u"w1"_s, u"w1"_s, &other));
    sqlRun(ts.db(), u"update 登陆 set right3=:old where id=:id"_s,
           {{u"old"_s, old}, {u"id"_s, other}});
    logInInitialOperator(ts);
    // hasRight takes the group and position counted from 1, so this is the last of group 3's 32
    // positions that the login filled.
    QVERIFY(Session::current().hasRight(3, 32));
    QCOMPARE(Session::current().rights.at(2), QString(32, QLatin1Char('1')));
    QCOMPARE(Session::current().rights.at(0), old);  // longer than its group: left alone
    QCOMPARE(Session::current().rights.at(3), u"10"_s);  // set by an operator: left alone
    // The other operator's group 3 is still the 31-character seed after the initial operator logs
    // in.
    QCOMPARE(ts.scalar(u"select right3 from 登陆 where id=%1"_s.arg(other)).toString(), old);
}

// Each row's message must be the only prompt shown. An empty message means the form accepted the
// new operator.
void TestOperators::newOperator_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << "" << "1" << "1" << "请输入用户名";
    QTest::newRow("no password") << "小王" << "" << "" << "请输入密码";
    QTest::newRow("passwords differ") << "小王" << "123" << "124" << "两次密码输入的不一致！！";
    QTest::newRow("name taken") << "管理员" << "123" << "123" << "此用户名已经存在！！";
    QTest::newRow("accepted") << "小王" << "123" << "123" << "";
}

void TestOperators::newOperator()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    test::TempStation ts;
    logInAs(ts, adminId(ts), kAdmin);
    test::RecordingPrompter prompter;
    OperatorListWindow list(ts.db());
    // The window hands the operator form it builds to this callback. Here the form's title is
    // checked and it is filled and confirmed at once.
    list.setFormRunner([&](OperatorForm& form) {
        form.show();
        QCOMPARE(form.windowTitle(), u"操作员添加"_s);
        fill(form, name, password, repeat);
    });
    list.show();
    click(list, "newButton");
    auto* tree = child<QTreeWidget>(list, "operatorTree");
    // Every refusal leaves only the seeded operator in the table.
    if (!message.isEmpty()) {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(ts.scalar(u"select count(*) from 登陆"_s).toInt(), 1);
        return;
    }
    QCOMPARE(prompter.texts(), QStringList{});
    // The accepted operator is added as the second top-level node, after the seeded one.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->text(0), name);
    const QString stored = ts.scalar(u"select 密码 from 登陆 where 用户='小王'"_s).toString();
    QVERIFY(passwords::isHashed(stored));
    QVERIFY(passwords::verify(password, stored));
    // Each of the nine rights columns starts as 31 '0's, whatever the group's length. Group 1 has
    // only 9 rights, and group 3 has 32.
    for (int g = 1; g <= 9; ++g)
        QCOMPARE(ts.scalar(u"select right%1 from 登陆 where 用户='小王'"_s.arg(g)).toString(),
                 QString(31, QLatin1Char('0')));
}

void TestOperators::editOperator()
{
    test::TempStation ts;
    const qint64 admin = adminId(ts);
    logInAs(ts, admin, kAdmin);
    OperatorService service(ts.db());
    qint64 wang = 0, li = 0;
    QVERIFY(service.create(u"小王"_s, u"w1"_s, u"w1"_s, &wang));
    QVERIFY(service.create(u"小李"_s, u"l1"_s, u"l1"_s, &li));
    // Group 2, counted from 1, has 16 rights. Its value is read back from rights.at(1) after the
    // rename.
    QVERIFY(service.setGroupRights(wang, 2, u"1100000000000000"_s));
    test::RecordingPrompter prompter;
    OperatorListWindow list(ts.db());
    list.show();
    auto* tree = child<QTreeWidget>(list, "operatorTree");

    // A group node is not an operator.
    tree->setCurrentItem(operatorNode(tree, wang)->child(0));
    click(list, "editButton");
    QCOMPARE(prompter.last(), u"请选择低一层节点"_s);

    // The first three steps are refused and leave the record unchanged, so each form opens on the
    // old name. Only the last step renames.
    struct Step {
        QString name, password, repeat, message;
    };
    const QList<Step> steps = {
        {u"小李"_s, {}, {}, u"此用户名已经存在！！"_s},
        {QString(), {}, {}, u"请输入用户名"_s},
        {u"王师傅"_s, u"a"_s, u"b"_s, u"两次密码输入的不一致！！"_s},
        {u"王师傅"_s, {}, {}, u"修改完毕"_s},
    };
    for (const Step& step : steps) {
        // Clearing per step makes the compared list hold just that step's prompt.
        prompter.clear();
        tree->setCurrentItem(operatorNode(tree, wang));
        // The callback is set again each round because it captures `step`, which names a different
        // list element in each iteration.
        list.setFormRunner([&](OperatorForm& form) {
            form.show();
            // Stored passwords are hashes: the form shows the name and empty password fields.
            QCOMPARE(child<QLineEdit>(form, "nameEdit")->text(), operatorNode(tree, wang)->text(0));
            QVERIFY(child<QLineEdit>(form, "passwordEdit")->text().isEmpty());
            fill(form, step.name, step.password, step.repeat);
        });
        click(list, "editButton");
        QCOMPARE(prompter.texts(), QStringList{step.message});
    }
    // Renamed in place: same row, same rights, the password kept because its fields stayed empty.
    const OperatorRow row = service.find(wang);
    QCOMPARE(row.name, u"王师傅"_s);
    QCOMPARE(row.rights.at(1), u"1100000000000000"_s);
    QVERIFY(passwords::verify(u"w1"_s,
                              ts.scalar(u"select 密码 from 登陆 where id=%1"_s.arg(wang)).toString()));
    QCOMPARE(operatorNode(tree, wang)->text(0), u"王师傅"_s);
    QCOMPARE(service.find(li).name, u"小李"_s);

    // A typed password replaces it.
    QVERIFY(service.update(wang, u"王师傅"_s, u"w2"_s, u"w2"_s));
    const QString stored = ts.scalar(u"select 密码 from 登陆 where id=%1"_s.arg(wang)).toString();
    QVERIFY(passwords::verify(u"w2"_s, stored));
    QVERIFY(!passwords::verify(u"w1"_s, stored));
}

void TestOperators::treeAndRights()
{
    test::TempStation ts;
    const qint64 admin = adminId(ts);
    logInAs(ts, admin, kAdmin);
    // An older file may hold two operators of one name: rights are written by id.
    ts.exec(u"insert into 登陆 (用户, 密码, right1, right2) values ('老张', 'x', '000000000', '0')"_s);
    ts.exec(u"insert into 登陆 (用户, 密码, right1, right2) values ('老张', 'y', '000000000', '0')"_s);
    const qint64 first = ts.scalar(u"select min(id) from 登陆 where 用户='老张'"_s).toLongLong();
    const qint64 second = ts.scalar(u"select max(id) from 登陆 where 用户='老张'"_s).toLongLong();
    test::RecordingPrompter prompter;
    OperatorListWindow list(ts.db());
    QCOMPARE(list.windowTitle(), u"操作员列表"_s);
    list.show();
    auto* tree = child<QTreeWidget>(list, "operatorTree");
    auto* rights = child<QListWidget>(list, "rightsList");
    // The seeded operator plus the two inserted rows.
    QCOMPARE(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* node = operatorNode(tree, first);
    QCOMPARE(node->childCount(), 9);
    QStringList titles;
    for (int g = 0; g < 9; ++g)
        titles << node->child(g)->text(0);
    QCOMPARE(titles, (QStringList{"1. 基础数据", "2. 日常业务", "3. 水票、桶、饮水机", "4. 提醒设置", "5. 收支管理",
                                  "6. 库存管理", "7. 查询统计", "8. 系统管理", "9. 帮助"}));

    // Group lengths and the right names of two groups as the check list shows them.
    const QList<int> lengths = {9, 16, 32, 4, 8, 5, 12, 8, 2};
    for (int g = 0; g < 9; ++g)
        QCOMPARE(int(rightsGroups().at(g).rights.size()), lengths.at(g));
    // child(8) is the ninth group, whose list has two rights.
    tree->setCurrentItem(node->child(8));
    QCOMPARE(rights->count(), 2);
    QCOMPARE(rights->item(0)->text(), u"帮助文件"_s);
    QCOMPARE(rights->item(1)->text(), u"关于"_s);

    // Group 1 of the first 老张: ticks follow the string; ticking writes the whole group.
    tree->setCurrentItem(node->child(0));
    QCOMPARE(rights->count(), 9);
    QCOMPARE(rights->item(4)->text(), u"客户资料查看"_s);
    QCOMPARE(rights->item(4)->checkState(), Qt::Unchecked);
    // Ticking item 4 sets position 5 of the first row's group 1: "000010000". The second row with
    // the same name stays all '0'.
    rights->item(4)->setCheckState(Qt::Checked);
    QCOMPARE(ts.scalar(u"select right1 from 登陆 where id=%1"_s.arg(first)).toString(),
             u"000010000"_s);
    QCOMPARE(ts.scalar(u"select right1 from 登陆 where id=%1"_s.arg(second)).toString(),
             u"000000000"_s);

    // A short stored string: the missing positions show unticked and the group is written whole.
    tree->setCurrentItem(node->child(1));
    QCOMPARE(rights->count(), 16);
    QCOMPARE(rights->item(15)->text(), u"积分兑换"_s);
    rights->item(15)->setCheckState(Qt::Checked);
    QCOMPARE(ts.scalar(u"select right2 from 登陆 where id=%1"_s.arg(first)).toString(),
             u"0000000000000001"_s);

    // Group 3 is written with its 32 characters.
    tree->setCurrentItem(node->child(2));
    QCOMPARE(rights->count(), 32);
    // right3 was not given in the insert, yet ticking the last item writes all 32 characters.
    rights->item(31)->setCheckState(Qt::Checked);
    QCOMPARE(ts.scalar(u"select right3 from 登陆 where id=%1"_s.arg(first)).toString(),
             QString(31, QLatin1Char('0')) + QLatin1Char('1'));
    // None of these rights edits raises a prompt.
    QVERIFY(prompter.texts().isEmpty());
}

void TestOperators::deleteOperator()
{
    test::TempStation ts;
    const qint64 admin = adminId(ts);
    OperatorService service(ts.db());
    qint64 wang = 0;
    // Created before any login, through the service alone.
    QVERIFY(service.create(u"小王"_s, u"1"_s, u"1"_s, &wang));
    logInAs(ts, admin, kAdmin);
    // The confirm caption is expected to begin with this brand word.
    Session::current().brandWord = u"禾沐"_s;
    // The logged-in operator renamed himself: still himself, found by id.
    QVERIFY(service.update(admin, u"站长"_s, QString(), QString()));
    test::RecordingPrompter prompter;
    OperatorListWindow list(ts.db());
    list.show();
    auto* tree = child<QTreeWidget>(list, "operatorTree");

    tree->setCurrentItem(operatorNode(tree, admin));
    click(list, "deleteButton");
    QCOMPARE(prompter.texts(), QStringList{u"不能删除自己"_s});
    // The service refuses the same removal when called directly.
    QVERIFY(!service.remove(admin, admin));

    prompter.clear();
    // child(3) is a group node, so deletion is refused before any confirm.
    tree->setCurrentItem(operatorNode(tree, wang)->child(3));
    click(list, "deleteButton");
    QCOMPARE(prompter.texts(), QStringList{u"请选择低一层节点"_s});

    prompter.clear();
    // The confirm is answered no: one confirm prompt and still two rows.
    prompter.answer(false);
    tree->setCurrentItem(operatorNode(tree, wang));
    click(list, "deleteButton");
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().kind, u"confirm"_s);
    QCOMPARE(prompter.messages().first().text, u"确实要删除吗？"_s);
    QCOMPARE(prompter.messages().first().caption, u"禾沐桶装水配送管理"_s);
    QCOMPARE(ts.scalar(u"select count(*) from 登陆"_s).toInt(), 2);

    // A legacy second row under the same name survives the deletion of the first.
    ts.exec(u"insert into 登陆 (用户, 密码) values ('小王', 'x')"_s);
    prompter.answer(true);
    tree->setCurrentItem(operatorNode(tree, wang));
    click(list, "deleteButton");
    QCOMPARE(ts.scalar(u"select count(*) from 登陆 where id=%1"_s.arg(wang)).toInt(), 0);
    QCOMPARE(ts.scalar(u"select count(*) from 登陆 where 用户='小王'"_s).toInt(), 1);
    // The deleted operator's node is gone, so the lookup returns null.
    QVERIFY(!operatorNode(tree, wang));
}

// Rows assume the seeded password is "888888". The wrong-old row differs from it by one digit.
void TestOperators::ownPassword_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty new password") << "888888" << "" << "" << "新密码不能为空！！";
    QTest::newRow("repetition differs") << "888888" << "abc" << "abd" << "两次输入的密码不相同！！";
    QTest::newRow("wrong old password") << "888889" << "abc" << "abc" << "原密码错误！！";
    QTest::newRow("changed") << "888888" << "abc" << "abc" << "密码修改成功！！";
}

void TestOperators::ownPassword()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    test::TempStation ts;
    const qint64 admin = adminId(ts);
    logInAs(ts, admin, kAdmin);
    test::RecordingPrompter prompter;
    PasswordChangeDialog form(ts.db(), admin);
    form.show();
    QCOMPARE(form.windowTitle(), u"修改密码"_s);
    child<QLineEdit>(form, "oldPasswordEdit")->setText(oldPassword);
    child<QLineEdit>(form, "newPasswordEdit")->setText(newPassword);
    child<QLineEdit>(form, "repeatPasswordEdit")->setText(repeat);
    click(form, "okButton");
    QCOMPARE(prompter.texts(), QStringList{message});
    // Only the success message counts as a change. The dialog must then be accepted, and the hash
    // must verify the new password instead of the old one.
    const bool changed = message == u"密码修改成功！！"_s;
    QCOMPARE(form.result() == QDialog::Accepted, changed);
    // With no where clause this reads the only row, the seeded operator, since no other row is
    // added here.
    const QString stored = ts.scalar(u"select 密码 from 登陆"_s).toString();
    QCOMPARE(passwords::verify(newPassword, stored), changed);
    QCOMPARE(passwords::verify(u"888888"_s, stored), !changed);

    // The fields are empty each time the form opens.
    form.hide();
    form.show();
    QVERIFY(child<QLineEdit>(form, "oldPasswordEdit")->text().isEmpty());
    QVERIFY(child<QLineEdit>(form, "newPasswordEdit")->text().isEmpty());
}

// QTEST_MAIN makes the application and runs each private slot. A slot's _data function supplies
// its rows, and the slot runs once per row.
QTEST_MAIN(TestOperators)
#include "tst_operators.moc"
