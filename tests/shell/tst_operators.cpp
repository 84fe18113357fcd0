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

using namespace wd;
using namespace wd::shell;

namespace {

const QString kAdmin = QString::fromUtf8(schema::kInitialOperator);

template <class T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

void click(QWidget& w, const char* name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }

void fill(Tcaozuoyuan_add& form, const QString& name, const QString& password, const QString& repeat)
{
    child<QLineEdit>(form, "nameEdit")->setText(name);
    child<QLineEdit>(form, "passwordEdit")->setText(password);
    child<QLineEdit>(form, "repeatPasswordEdit")->setText(repeat);
    click(form, "okButton");
}

qint64 adminId(const test::TempStation& ts)
{
    return ts.scalar(QStringLiteral("select id from 登陆 where 用户='管理员'")).toLongLong();
}

void logInAs(const test::TempStation& ts, qint64 id, const QString& name)
{
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    Session::current().operatorId = id;
    Session::current().operatorName = name;
}

QTreeWidgetItem* operatorNode(QTreeWidget* tree, qint64 id)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == id)
            return tree->topLevelItem(i);
    return nullptr;
}

}  // namespace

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
};

void TestOperators::initialOperatorHasEveryRight()
{
    test::TempStation ts;
    auto logIn = [&] {
        Session::current() = Session{};
        Session::current().stationFolder = ts.folder();
        LoginRequest request;
        request.user = kAdmin;
        request.password = QString::fromUtf8(schema::kInitialPassword);
        QVERIFY(login(ts.db(), request, Session::current()).ok);
    };
    // A new station: every group as long as its list of rights, all granted.
    logIn();
    const QList<RightsGroup>& groups = rightsGroups();
    for (int g = 0; g < groups.size(); ++g)
        QCOMPARE(Session::current().rights.at(g), QString(groups.at(g).rights.size(), QLatin1Char('1')));
    QVERIFY(Session::current().hasRight(3, 32));  // 客户剩余水票修改

    // A station seeded with 31 "1"s in every group: the login fills the initial operator's
    // missing positions, and only where the group is still that seed.
    const QString old(31, QLatin1Char('1'));
    sqlRun(ts.db(), QStringLiteral("update 登陆 set right1=:old, right3=:old, right4=:edited where id=:id"),
           {{QStringLiteral("old"), old}, {QStringLiteral("edited"), QStringLiteral("10")}, {QStringLiteral("id"), adminId(ts)}});
    qint64 other = 0;
    QVERIFY(OperatorService(ts.db()).create(QStringLiteral("小王"), QStringLiteral("w1"), QStringLiteral("w1"), &other));
    sqlRun(ts.db(), QStringLiteral("update 登陆 set right3=:old where id=:id"),
           {{QStringLiteral("old"), old}, {QStringLiteral("id"), other}});
    logIn();
    QVERIFY(Session::current().hasRight(3, 32));
    QCOMPARE(Session::current().rights.at(2), QString(32, QLatin1Char('1')));
    QCOMPARE(Session::current().rights.at(0), old);  // longer than its group: left alone
    QCOMPARE(Session::current().rights.at(3), QStringLiteral("10"));  // set by an operator: left alone
    QCOMPARE(ts.scalar(QStringLiteral("select right3 from 登陆 where id=%1").arg(other)).toString(), old);
}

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
    Tcaozuoyuan_list list(ts.db());
    list.setFormRunner([&](Tcaozuoyuan_add& form) {
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("操作员添加"));
        fill(form, name, password, repeat);
    });
    list.show();
    click(list, "newButton");
    auto* tree = child<QTreeWidget>(list, "operatorTree");
    if (!message.isEmpty()) {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(ts.scalar(QStringLiteral("select count(*) from 登陆")).toInt(), 1);
        return;
    }
    QCOMPARE(prompter.texts(), QStringList{});
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->text(0), name);
    const QString stored = ts.scalar(QStringLiteral("select 密码 from 登陆 where 用户='小王'")).toString();
    QVERIFY(passwords::isHashed(stored));
    QVERIFY(passwords::verify(password, stored));
    for (int g = 1; g <= 9; ++g)
        QCOMPARE(ts.scalar(QStringLiteral("select right%1 from 登陆 where 用户='小王'").arg(g)).toString(),
                 QString(31, QLatin1Char('0')));
}

void TestOperators::editOperator()
{
    test::TempStation ts;
    const qint64 admin = adminId(ts);
    logInAs(ts, admin, kAdmin);
    OperatorService service(ts.db());
    qint64 wang = 0, li = 0;
    QVERIFY(service.create(QStringLiteral("小王"), QStringLiteral("w1"), QStringLiteral("w1"), &wang));
    QVERIFY(service.create(QStringLiteral("小李"), QStringLiteral("l1"), QStringLiteral("l1"), &li));
    QVERIFY(service.setGroupRights(wang, 2, QStringLiteral("1100000000000000")));
    test::RecordingPrompter prompter;
    Tcaozuoyuan_list list(ts.db());
    list.show();
    auto* tree = child<QTreeWidget>(list, "operatorTree");

    // A group node is not an operator.
    tree->setCurrentItem(operatorNode(tree, wang)->child(0));
    click(list, "editButton");
    QCOMPARE(prompter.last(), QStringLiteral("请选择低一层节点"));

    struct Step {
        QString name, password, repeat, message;
    };
    const QList<Step> steps = {
        {QStringLiteral("小李"), {}, {}, QStringLiteral("此用户名已经存在！！")},
        {QString(), {}, {}, QStringLiteral("请输入用户名")},
        {QStringLiteral("王师傅"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("两次密码输入的不一致！！")},
        {QStringLiteral("王师傅"), {}, {}, QStringLiteral("修改完毕")},
    };
    for (const Step& step : steps) {
        prompter.clear();
        tree->setCurrentItem(operatorNode(tree, wang));
        list.setFormRunner([&](Tcaozuoyuan_add& form) {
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
    QCOMPARE(row.name, QStringLiteral("王师傅"));
    QCOMPARE(row.rights.at(1), QStringLiteral("1100000000000000"));
    QVERIFY(passwords::verify(QStringLiteral("w1"),
                              ts.scalar(QStringLiteral("select 密码 from 登陆 where id=%1").arg(wang)).toString()));
    QCOMPARE(operatorNode(tree, wang)->text(0), QStringLiteral("王师傅"));
    QCOMPARE(service.find(li).name, QStringLiteral("小李"));

    // A typed password replaces it.
    QVERIFY(service.update(wang, QStringLiteral("王师傅"), QStringLiteral("w2"), QStringLiteral("w2")));
    const QString stored = ts.scalar(QStringLiteral("select 密码 from 登陆 where id=%1").arg(wang)).toString();
    QVERIFY(passwords::verify(QStringLiteral("w2"), stored));
    QVERIFY(!passwords::verify(QStringLiteral("w1"), stored));
}

void TestOperators::treeAndRights()
{
    test::TempStation ts;
    const qint64 admin = adminId(ts);
    logInAs(ts, admin, kAdmin);
    // An older file may hold two operators of one name: rights are written by id.
    ts.exec(QStringLiteral("insert into 登陆 (用户, 密码, right1, right2) values ('老张', 'x', '000000000', '0')"));
    ts.exec(QStringLiteral("insert into 登陆 (用户, 密码, right1, right2) values ('老张', 'y', '000000000', '0')"));
    const qint64 first = ts.scalar(QStringLiteral("select min(id) from 登陆 where 用户='老张'")).toLongLong();
    const qint64 second = ts.scalar(QStringLiteral("select max(id) from 登陆 where 用户='老张'")).toLongLong();
    test::RecordingPrompter prompter;
    Tcaozuoyuan_list list(ts.db());
    QCOMPARE(list.windowTitle(), QStringLiteral("操作员列表"));
    list.show();
    auto* tree = child<QTreeWidget>(list, "operatorTree");
    auto* rights = child<QListWidget>(list, "rightsList");
    QCOMPARE(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* node = operatorNode(tree, first);
    QCOMPARE(node->childCount(), 9);
    QStringList titles;
    for (int g = 0; g < 9; ++g)
        titles << node->child(g)->text(0);
    QCOMPARE(titles, (QStringList{"1. 基础数据", "2. 日常业务", "3. 水票、桶、饮水机", "4. 提醒设置", "5. 收支管理",
                                  "6. 库存管理", "7. 查询统计", "8. 系统管理", "9. 帮助"}));

    // Group lengths and the right names of two groups as the check list shows them.
    const QList<int> lengths = {9, 16, 32, 4, 8, 5, 12, 7, 2};
    for (int g = 0; g < 9; ++g)
        QCOMPARE(int(rightsGroups().at(g).rights.size()), lengths.at(g));
    tree->setCurrentItem(node->child(8));
    QCOMPARE(rights->count(), 2);
    QCOMPARE(rights->item(0)->text(), QStringLiteral("帮助文件"));
    QCOMPARE(rights->item(1)->text(), QStringLiteral("关于"));

    // Group 1 of the first 老张: ticks follow the string; ticking writes the whole group.
    tree->setCurrentItem(node->child(0));
    QCOMPARE(rights->count(), 9);
    QCOMPARE(rights->item(4)->text(), QStringLiteral("客户资料查看"));
    QCOMPARE(rights->item(4)->checkState(), Qt::Unchecked);
    rights->item(4)->setCheckState(Qt::Checked);
    QCOMPARE(ts.scalar(QStringLiteral("select right1 from 登陆 where id=%1").arg(first)).toString(),
             QStringLiteral("000010000"));
    QCOMPARE(ts.scalar(QStringLiteral("select right1 from 登陆 where id=%1").arg(second)).toString(),
             QStringLiteral("000000000"));

    // A short stored string: the missing positions show unticked and the group is written whole.
    tree->setCurrentItem(node->child(1));
    QCOMPARE(rights->count(), 16);
    QCOMPARE(rights->item(15)->text(), QStringLiteral("积分兑换"));
    rights->item(15)->setCheckState(Qt::Checked);
    QCOMPARE(ts.scalar(QStringLiteral("select right2 from 登陆 where id=%1").arg(first)).toString(),
             QStringLiteral("0000000000000001"));

    // Group 3 is written with its 32 characters.
    tree->setCurrentItem(node->child(2));
    QCOMPARE(rights->count(), 32);
    rights->item(31)->setCheckState(Qt::Checked);
    QCOMPARE(ts.scalar(QStringLiteral("select right3 from 登陆 where id=%1").arg(first)).toString(),
             QString(31, QLatin1Char('0')) + QLatin1Char('1'));
    QVERIFY(prompter.texts().isEmpty());
}

void TestOperators::deleteOperator()
{
    test::TempStation ts;
    const qint64 admin = adminId(ts);
    OperatorService service(ts.db());
    qint64 wang = 0;
    QVERIFY(service.create(QStringLiteral("小王"), QStringLiteral("1"), QStringLiteral("1"), &wang));
    logInAs(ts, admin, kAdmin);
    Session::current().brandWord = QStringLiteral("禾沐");
    // The logged-in operator renamed himself: still himself, found by id.
    QVERIFY(service.update(admin, QStringLiteral("站长"), QString(), QString()));
    test::RecordingPrompter prompter;
    Tcaozuoyuan_list list(ts.db());
    list.show();
    auto* tree = child<QTreeWidget>(list, "operatorTree");

    tree->setCurrentItem(operatorNode(tree, admin));
    click(list, "deleteButton");
    QCOMPARE(prompter.texts(), QStringList{QStringLiteral("不能删除自己")});
    QVERIFY(!service.remove(admin, admin));

    prompter.clear();
    tree->setCurrentItem(operatorNode(tree, wang)->child(3));
    click(list, "deleteButton");
    QCOMPARE(prompter.texts(), QStringList{QStringLiteral("请选择低一层节点")});

    prompter.clear();
    prompter.answer(false);
    tree->setCurrentItem(operatorNode(tree, wang));
    click(list, "deleteButton");
    QCOMPARE(prompter.messages().size(), 1);
    QCOMPARE(prompter.messages().first().kind, QStringLiteral("confirm"));
    QCOMPARE(prompter.messages().first().text, QStringLiteral("确实要删除吗？"));
    QCOMPARE(prompter.messages().first().caption, QStringLiteral("禾沐桶装水配送管理"));
    QCOMPARE(ts.scalar(QStringLiteral("select count(*) from 登陆")).toInt(), 2);

    // A legacy second row under the same name survives the deletion of the first.
    ts.exec(QStringLiteral("insert into 登陆 (用户, 密码) values ('小王', 'x')"));
    prompter.answer(true);
    tree->setCurrentItem(operatorNode(tree, wang));
    click(list, "deleteButton");
    QCOMPARE(ts.scalar(QStringLiteral("select count(*) from 登陆 where id=%1").arg(wang)).toInt(), 0);
    QCOMPARE(ts.scalar(QStringLiteral("select count(*) from 登陆 where 用户='小王'")).toInt(), 1);
    QVERIFY(!operatorNode(tree, wang));
}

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
    Txiugai_mima form(ts.db(), admin);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("修改密码"));
    child<QLineEdit>(form, "oldPasswordEdit")->setText(oldPassword);
    child<QLineEdit>(form, "newPasswordEdit")->setText(newPassword);
    child<QLineEdit>(form, "repeatPasswordEdit")->setText(repeat);
    click(form, "okButton");
    QCOMPARE(prompter.texts(), QStringList{message});
    const bool changed = message == QStringLiteral("密码修改成功！！");
    QCOMPARE(form.result() == QDialog::Accepted, changed);
    const QString stored = ts.scalar(QStringLiteral("select 密码 from 登陆")).toString();
    QCOMPARE(passwords::verify(newPassword, stored), changed);
    QCOMPARE(passwords::verify(QStringLiteral("888888"), stored), !changed);

    // The fields are empty each time the form opens.
    form.hide();
    form.show();
    QVERIFY(child<QLineEdit>(form, "oldPasswordEdit")->text().isEmpty());
    QVERIFY(child<QLineEdit>(form, "newPasswordEdit")->text().isEmpty());
}

QTEST_MAIN(TestOperators)
#include "tst_operators.moc"
