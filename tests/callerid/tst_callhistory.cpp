// The call-history form and the service under it: newest first, search, delete by right, clear
// all, and where a recording is found for playback.

#include "callerid/calleridcommands.h"
#include "callerid/callhistory.h"
#include "callerid/historyform.h"
#include "callerid/playback.h"
#include "data/session.h"
#include "data/station.h"
#include "support/recordingprompter.h"
#include "support/tempstation.h"
#include "ui/navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::callerid;

namespace {

// Inserts three calls ten minutes apart, so newest first they read 13900000000, 1381_9,
// 13812345678; only the 08:00 call carries an order number and only the 08:20 call a recording.
void seed(test::TempStation& st)
{
    // The doubled backslash stores one backslash in the recording path, and "1381_9" holds a
    // literal underscore so the search can show that "_" is matched as itself.
    st.exec(u"insert into 来电历史记录表 (电话号码,来电时间,客户编号,处理结果,录音文件,订单编号) values "
              "('13812345678','2026-12-12 08:00:00','1','订水','','202612120001'),"
              "('1381_9','2026-12-12 08:10:00','无','未接电话','',''),"
              "('13900000000','2026-12-12 08:20:00','无','直接关闭','录音文件\\b.wav','')"_s);
}

// Reads column 1 of every row of the grid found by its object name, keeping display order, so each
// comparison checks both the filter and the sort.
QStringList phones(CallHistoryForm& form)
{
    auto* view = form.findChild<QTableView*>(u"DBGridEh1"_s);
    QStringList l;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        l << view->model()->index(r, 1).data().toString();
    return l;
}

// Nine groups of forty zeros, then the eighth group replaced by the given string; the rows of
// deleteNeedsTheRight show that delete and clear follow its seventh character only.
void setRights(const QString& group8)
{
    // Resetting every group to zeros keeps rights set by an earlier test function out of this one,
    // since Session::current() hands back the same object each time.
    Session::current().rights = QStringList(9, QString(40, u'0'));
    Session::current().rights[7] = group8;
}

}  // namespace

class TestCallHistory : public QObject {
    Q_OBJECT
private slots:
    void listAndSearch();
    void deleteNeedsTheRight_data();
    void deleteNeedsTheRight();
    void deleteAndClear();
    void recordingForPlayback();
    void resolvePaths_data();
    void resolvePaths();
    void orderEditMarksItsCall();
};

void TestCallHistory::listAndSearch()
{
    test::TempStation st;
    seed(st);
    setRights(u"0000001"_s);
    test::RecordingPrompter prompter;
    CallHistoryForm form(st.db());
    QCOMPARE(form.objectName(), u"Tlaidian_jilu"_s);
    QCOMPARE(form.windowTitle(), u"历史来电记录"_s);
    // Newest first: 08:20, 08:10, 08:00.
    QCOMPARE(phones(form), (QStringList{"13900000000", "1381_9", "13812345678"}));
    auto* field = form.findChild<QLineEdit*>(u"Edit1"_s);
    field->setText(u"1381"_s);
    form.search();
    // "1381" is found inside two numbers; 13900000000 drops out.
    QCOMPARE(phones(form), (QStringList{"1381_9", "13812345678"}));
    // "_" typed is the character itself, not any character.
    field->setText(u"1381_"_s);
    form.search();
    QCOMPARE(phones(form), QStringList{"1381_9"});
    // The one row left has an empty recording file, so playing it only brings up a message.
    form.playCurrent();
    QCOMPARE(prompter.last(), u"该通话没有被录音"_s);
}

void TestCallHistory::deleteNeedsTheRight_data()
{
    QTest::addColumn<QString>("group8");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("right held") << "0000001" << true;
    // Holding every right but the seventh still leaves both buttons disabled.
    QTest::newRow("every other right") << "1111110" << false;
    // Six characters never reach the seventh position, which counts as not holding the right.
    QTest::newRow("position missing") << "111111" << false;
}

void TestCallHistory::deleteNeedsTheRight()
{
    QFETCH(QString, group8);
    QFETCH(bool, enabled);
    test::TempStation st;
    setRights(group8);
    CallHistoryForm form(st.db());
    QCOMPARE(form.findChild<QPushButton*>(u"btnDelete"_s)->isEnabled(), enabled);
    QCOMPARE(form.findChild<QPushButton*>(u"btnClear"_s)->isEnabled(), enabled);
}

void TestCallHistory::deleteAndClear()
{
    test::TempStation st;
    seed(st);
    setRights(u"0000001"_s);
    Session::current().brandWord = u"禾沐"_s;
    test::RecordingPrompter prompter;
    CallHistoryForm form(st.db());
    auto* view = form.findChild<QTableView*>(u"DBGridEh1"_s);
    // Row 1 is 1381_9, the middle row in newest-first order.
    view->setCurrentIndex(view->model()->index(1, 1));
    // The next question is answered "no", so the first delete removes nothing; the second call is
    // not refused and goes through.
    prompter.answer(false);
    form.deleteCurrent();
    QCOMPARE(phones(form).size(), 3);
    form.deleteCurrent();
    QCOMPARE(prompter.messages().last().text, u"确实要删除此来电记录吗？"_s);
    // The caption is the session's brand word followed by "vavidor".
    QCOMPARE(prompter.messages().last().caption, u"禾沐vavidor"_s);
    QCOMPARE(phones(form), (QStringList{"13900000000", "13812345678"}));

    // Clear all follows the same pattern: refused once, then done, leaving the table and the grid
    // empty.
    prompter.answer(false);
    form.clearAll();
    QCOMPARE(st.scalar(u"select count(*) from 来电历史记录表"_s).toInt(), 2);
    form.clearAll();
    QCOMPARE(st.scalar(u"select count(*) from 来电历史记录表"_s).toInt(), 0);
    QVERIFY(phones(form).isEmpty());
    QCOMPARE(prompter.last(), u"所有来电数据清除完毕！！"_s);
    prompter.clear();
    form.deleteCurrent();  // an empty grid asks nothing
    QVERIFY(prompter.messages().isEmpty());
}

void TestCallHistory::recordingForPlayback()
{
    test::TempStation st;
    seed(st);
    st.exec(u"insert into 产品销售开票 (单据编号,产品名称,录音文件) values ('202612120001','纯净水',''),"
              "('202612120002','纯净水','录音文件\\c.wav'),('202612120003','纯净水','')"_s);
    const auto lineOf = [&](const char* order) {
        return st.scalar(u"select id from 产品销售开票 where 单据编号='%1'"_s.arg(QString::fromUtf8(order))).toLongLong();
    };
    // The line's own recording first.
    OrderRecording r = recordingOfLine(st.db(), lineOf("202612120002"));
    QCOMPARE(r.file, u"录音文件\\c.wav"_s);
    QVERIFY(!r.fromHistory);
    // None on the line, the order's call found (here without a recording).
    r = recordingOfLine(st.db(), lineOf("202612120001"));
    // No recording on the line, so the call is looked up by the order number in 订单编号; it is found
    // but has an empty recording.
    QVERIFY(r.callFound && r.fromHistory);
    QCOMPARE(r.file, QString());
    st.exec(u"update 来电历史记录表 set 录音文件='录音文件\\a.wav' where 订单编号='202612120001'"_s);
    // Once that call gets a recording, the same line resolves to it.
    QCOMPARE(recordingOfLine(st.db(), lineOf("202612120001")).file, u"录音文件\\a.wav"_s);
    // Neither.
    r = recordingOfLine(st.db(), lineOf("202612120003"));
    QVERIFY(!r.callFound);
    QCOMPARE(r.file, QString());
}

void TestCallHistory::resolvePaths_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("resolved");
    // A relative path with backslashes gets slashes and is placed under the station folder; an
    // absolute path and an empty one come back unchanged.
    QTest::newRow("relative, backslash") << "录音文件\\a.wav" << "/station/录音文件/a.wav";
    QTest::newRow("relative, slash") << "录音文件/a.wav" << "/station/录音文件/a.wav";
    QTest::newRow("absolute") << "/var/rec/q/a.wav" << "/var/rec/q/a.wav";
    QTest::newRow("none") << "" << "";
}

void TestCallHistory::resolvePaths()
{
    QFETCH(QString, stored);
    QFETCH(QString, resolved);
    QCOMPARE(resolveRecording(u"/station"_s, stored), resolved);
}

// Closing the order editing form after a save was tried marks the call of that phone and time,
// and no other call.
void TestCallHistory::orderEditMarksItsCall()
{
    test::TempStation st;
    seed(st);
    // The program's own connection to the station, as the desk opens it.
    QVERIFY(station::openDatabase(st.folder(), QString::fromLatin1(QSqlDatabase::defaultConnection), false).ok);
    registerCallerIdCommands();
    registerCallerIdCommands();  // one mark however often the commands are registered
    // Only this notice matches a seeded call exactly (1381_9 at 08:10:00); the next two miss by
    // number and by one second, so their rows keep their outcomes.
    Navigator::instance().notifyOrderEditClosed(u"1381_9"_s, u"2026-12-12 08:10:00"_s);
    Navigator::instance().notifyOrderEditClosed(u"13900000000"_s, u"2026-12-12 08:10:00"_s);
    Navigator::instance().notifyOrderEditClosed(u"13900000000"_s, u"2026-12-12 08:20:01"_s);
    station::closeDatabase(QString::fromLatin1(QSqlDatabase::defaultConnection));
    // Ordering by 编号 lists the rows as seeded, so only the middle outcome may change to 订水.
    QCOMPARE(st.scalar(u"select group_concat(电话号码 || ':' || 处理结果, ',') from (select * from 来电历史记录表 order by 编号) t"_s).toString(),
             u"13812345678:订水,1381_9:订水,13900000000:直接关闭"_s);
}

// QTEST_MAIN builds the application and runs each private slot, feeding the rows of each _data
// slot to the test of the same name.
QTEST_MAIN(TestCallHistory)
#include "tst_callhistory.moc"
