// The contains-index must give exactly the rows (and order) of a like scan, whatever the text
// holds and however the customers were written.

#include "customers/customersearch.h"
#include "data/halfwidth.h"
#include "data/schema.h"
#include "data/schema_search.h"
#include "data/sql.h"
#include "data/station.h"
#include "data/upgrade.h"
#include "support/tempstation.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace wd;
using namespace wd::customers;
using namespace Qt::StringLiterals;
using wd::test::TempStation;

namespace {

// 联系电话, 客户姓名, 手工编码, 联系地址, 客户单位
const QList<QStringList> kCustomers = {
    {u"13812345678"_s, u"张三丰"_s, u"A-001"_s, u"幸福小区1栋2单元301室"_s, u"清泉公司"_s},
    {u"13912345678,0311-5550123"_s, u"张三"_s, u"a-001"_s, u"幸福小区1栋2单元302室"_s, u"100%纯净水厂"_s},
    {u"1381234567"_s, u"O'Brien"_s, u"B_01"_s, u"和平路\"东\"口"_s, u"a_b_c公司"_s},
    {u"１３８１２３４５６７８"_s, u"ＡＢＣ全角"_s, u"B%01"_s, u"和平路东口"_s, u"abc公司"_s},
    {u"0311%5550_123"_s, u"abcDEF"_s, u"c\\01"_s, u"1栋2单元"_s, u"ABC公司"_s},
    {QString(), u"王五"_s, QString(), QString(), QString()},
};

void addCustomers(QSqlDatabase db, const QList<QStringList>& rows)
{
    for (const QStringList& r : rows)
        sqlRun(db, u"insert into 客户资料 (联系电话, 客户姓名, 手工编码, 联系地址, 客户单位) values (:a, :b, :c, :d, :e)"_s,
               {{u"a"_s, r.at(0)}, {u"b"_s, r.at(1)}, {u"c"_s, r.at(2)}, {u"d"_s, r.at(3)}, {u"e"_s, r.at(4)}});
}

// What a plain scan finds, the reference: the column inside an expression, so that no index
// can answer for it.
QList<qint64> scan(QSqlDatabase db, const QString& column, const QString& text)
{
    Sql q(db, u"select id from 客户资料 where %1||'' like :v escape '\\' order by id"_s.arg(column),
          {{u"v"_s, containsPattern(text)}});
    QList<qint64> ids;
    for (const QSqlRecord& r : q.all())
        ids << r.value(0).toLongLong();
    return ids;
}

QList<qint64> idsOf(const QList<QSqlRecord>& rows)
{
    QList<qint64> ids;
    for (const QSqlRecord& r : rows)
        ids << r.value(u"id"_s).toLongLong();
    return ids;
}

CustomerFilter filterOn(const QString& column, const QString& text)
{
    CustomerFilter f;
    if (column == u"联系电话"_s)
        f.phone = text;
    else if (column == u"客户姓名"_s)
        f.name = text;
    else if (column == u"手工编码"_s)
        f.code = text;
    else if (column == u"联系地址"_s)
        f.address = text;
    else
        f.company = text;
    return f;
}

// The three ways the desk searches give the scan's rows.
void checkAgainstScan(QSqlDatabase db, const QString& column, const QString& text, const char* when)
{
    const QList<qint64> expected = scan(db, column, text);
    const QList<qint64> found = idsOf(customersContaining(db, column, text));
    if (found != expected)
        qWarning() << when << column << text << "found" << found << "scan" << expected;
    QCOMPARE(found, expected);
    QCOMPARE(searchCustomerIds(db, filterOn(column, text)), expected);
    QCOMPARE(searchCustomers(db, filterOn(column, text), 1).ids, expected);
    // A caller's number is read as its half-width digits.
    if (column == u"联系电话"_s)
        QCOMPARE(idsOf(customersByPhone(db, text)), scan(db, column, halfWidth(text)));
}

// Every value of every row, to compare rows read by different statements.
QStringList valuesOf(const QList<QSqlRecord>& rows)
{
    QStringList out;
    for (const QSqlRecord& r : rows) {
        QStringList values;
        for (int i = 0; i < r.count(); ++i)
            values << r.fieldName(i) + u"="_s + (r.isNull(i) ? u"NULL"_s : r.value(i).toString());
        out << values.join(u"|"_s);
    }
    return out;
}

// A server would scan a handful of rows whatever index it has: told not to, it answers every
// search it can through its trigram index, which is then what the checks compare with a scan.
QSqlDatabase preferIndexes(QSqlDatabase db)
{
    if (isPostgres(db))
        sqlRun(db, u"set enable_seqscan = off"_s);
    return db;
}

// The server's plan for the search's like on that column.
QString serverPlan(QSqlDatabase db, const QString& column, const QString& text)
{
    // A server prepares no explain: the pattern is written as a quoted literal.
    const QString literal = u"'"_s + containsPattern(text).replace(u"'"_s, u"''"_s) + u"'"_s;
    QSqlQuery q(db);
    if (!q.exec(u"explain select id from 客户资料 where %1 ilike %2 escape '\\'"_s.arg(column, literal)))
        return q.lastError().text();
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString();
    return lines.join(u'\n');
}

// The index's own view of a text, without the like that follows it.
QList<qint64> indexCandidates(QSqlDatabase db, const QString& column, const QString& text)
{
    Sql q(db, u"select id from 客户资料 where "_s + schema::customerSearchCondition() + u" order by id"_s,
          {{QString::fromUtf8(schema::kCustomerSearchParam), schema::customerSearchMatch({{column, text}})}});
    QList<qint64> ids;
    for (const QSqlRecord& r : q.all())
        ids << r.value(0).toLongLong();
    return ids;
}

}  // namespace

class TestContainsSearch : public QObject {
    Q_OBJECT
private slots:
    void sameRowsAsAScan_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");  // rows the scan finds on the fixture, to keep the probes honest
        QTest::newRow("whole number") << u"联系电话"_s << u"13812345678"_s << 1;
        QTest::newRow("number inside another") << u"联系电话"_s << u"1381234567"_s << 2;
        QTest::newRow("second number of a field") << u"联系电话"_s << u"0311-5550123"_s << 1;
        QTest::newRow("digits across a comma") << u"联系电话"_s << u"678,031"_s << 1;
        QTest::newRow("whole field") << u"联系电话"_s << u"13912345678,0311-5550123"_s << 1;
        QTest::newRow("its trigrams apart") << u"联系电话"_s << u"123678"_s << 0;
        QTest::newRow("full-width digits") << u"联系电话"_s << u"１３８１２"_s << 1;
        QTest::newRow("percent literal") << u"联系电话"_s << u"1%555"_s << 1;
        QTest::newRow("underscore literal") << u"联系电话"_s << u"0_1"_s << 1;
        QTest::newRow("two characters scan") << u"联系电话"_s << u"03"_s << 2;
        QTest::newRow("CJK name") << u"客户姓名"_s << u"张三丰"_s << 1;
        QTest::newRow("CJK two characters") << u"客户姓名"_s << u"张三"_s << 2;
        QTest::newRow("quote") << u"客户姓名"_s << u"O'B"_s << 1;
        QTest::newRow("ASCII either case") << u"客户姓名"_s << u"ABCdef"_s << 1;
        // every letter matches in either case, full-width ones too, on either engine
        QTest::newRow("full-width letters other case") << u"客户姓名"_s << u"ａｂｃ"_s << 1;
        QTest::newRow("code either case") << u"手工编码"_s << u"A-0"_s << 2;
        QTest::newRow("code with underscore") << u"手工编码"_s << u"B_0"_s << 1;
        QTest::newRow("code with percent") << u"手工编码"_s << u"B%0"_s << 1;
        QTest::newRow("code with backslash") << u"手工编码"_s << u"c\\0"_s << 1;
        QTest::newRow("double quote") << u"联系地址"_s << u"路\"东"_s << 1;
        QTest::newRow("address") << u"联系地址"_s << u"1栋2单元"_s << 3;
        QTest::newRow("long address") << u"联系地址"_s << u"幸福小区1栋2单元30"_s << 2;
        QTest::newRow("company percent") << u"客户单位"_s << u"100%纯"_s << 1;
        QTest::newRow("company underscore") << u"客户单位"_s << u"a_b"_s << 1;
        QTest::newRow("company case") << u"客户单位"_s << u"abc公"_s << 2;
        QTest::newRow("query syntax as text") << u"客户单位"_s << u"AND OR NEAR( *"_s << 0;
        QTest::newRow("nothing") << u"客户姓名"_s << u"不存在的人"_s << 0;
    }
    void sameRowsAsAScan()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(int, expected);
        TempStation st;
        QSqlDatabase db = preferIndexes(st.db());
        addCustomers(db, kCustomers);
        QCOMPARE(scan(db, column, text).size(), expected);
        checkAgainstScan(db, column, text, "fresh");
        if (QTest::currentTestFailed())
            return;
        if (TempStation::onPostgres()) {
            // the server asks the trigram index whatever the text
            const QString plan = serverPlan(db, column, text);
            QVERIFY2(plan.contains(QString::fromUtf8(schema::kCustomerSearchTable)), qPrintable(plan));
        } else if (schema::indexable(text)) {
            // the index does narrow: it offers every row the scan finds and no row without the text
            const QList<qint64> candidates = indexCandidates(db, column, text);
            for (qint64 id : scan(db, column, text))
                QVERIFY(candidates.contains(id));
            QVERIFY(candidates.size() < kCustomers.size() || expected == kCustomers.size());
        }

        // edited, renamed, deleted and added inside a transaction that is then rolled back
        {
            Transaction tx(db);
            sqlRun(db, u"update 客户资料 set 联系电话='13700000000', 客户姓名='张三丰' where id=2"_s);
            sqlRun(db, u"update 客户资料 set 联系电话=联系电话||',13812345678', 联系地址='1栋2单元' where id=3"_s);
            sqlRun(db, u"update 客户资料 set 订水总次数=订水总次数+1 where id=1"_s);
            sqlRun(db, u"delete from 客户资料 where id in (1, 4)"_s);
            addCustomers(db, {{u"13812345678"_s, u"ABC_张三"_s, u"A-0%"_s, u"和平路\"东\"口1栋2单元"_s, u"100%纯a_b"_s}});
            checkAgainstScan(db, column, text, "inside the transaction");
            tx.rollback();
        }
        if (QTest::currentTestFailed())
            return;
        checkAgainstScan(db, column, text, "after the rollback");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(scan(db, column, text).size(), expected);

        // and the same writes committed, seen from a second desk
        {
            Transaction tx(db);
            sqlRun(db, u"update 客户资料 set 客户姓名='张三丰', 客户单位='abc公司' where id=2"_s);
            sqlRun(db, u"delete from 客户资料 where id=1"_s);
            addCustomers(db, {{u"0311%5550_123,13812345678"_s, u"O'Brien张三"_s, u"B_01"_s, u"1栋2单元"_s, u"a_b"_s}});
            tx.commit();
        }
        checkAgainstScan(preferIndexes(st.openSecondConnection()), column, text, "second desk");
    }

    // A server where the station's user may not make pg_trgm, and one whose keeper made it in a
    // schema of its own: the station opens either way and its searches give the scan's rows.
    void serverWithoutTheExtensionAtHand_data()
    {
        QTest::addColumn<bool>("elsewhere");  // pg_trgm made beforehand in another schema
        QTest::newRow("the user may not make it") << false;
        QTest::newRow("made in another schema") << true;
    }
    void serverWithoutTheExtensionAtHand()
    {
        QFETCH(bool, elsewhere);
        if (!TempStation::onPostgres())
            QSKIP("the station file's contains-index needs no extension");
        TempStation st;  // on the server's own superuser
        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        const QString role = u"clerk_"_s + id;
        const QString database = u"nt_"_s + id;
        st.exec(u"create role %1 login"_s.arg(role));
        // owned by the superuser: the clerk may make tables in it but no extension
        st.exec(u"create database %1"_s.arg(database));
        station::ServerSettings settings = station::serverSettings(st.folder());
        settings.database = database;
        const QString admin = u"admin-"_s + id;
        QCOMPARE(station::openServer(settings, admin), QString());
        {
            QSqlQuery q(QSqlDatabase::database(admin));
            QVERIFY(q.exec(u"grant create on schema public to %1"_s.arg(role)));
            if (elsewhere)
                QVERIFY(q.exec(u"create schema helpers"_s) && q.exec(u"create extension pg_trgm schema helpers"_s) &&
                        q.exec(u"grant usage on schema helpers to %1"_s.arg(role)));
        }
        station::closeDatabase(admin);

        QTemporaryDir folder;
        settings.user = role;
        QVERIFY(station::saveServerSettings(folder.path(), settings));
        const QString clerk = u"clerk-"_s + id;
        const auto opened = station::openDatabase(folder.path(), clerk, true);
        QVERIFY2(opened.ok, qPrintable(opened.error));
        {
            QSqlDatabase db = preferIndexes(QSqlDatabase::database(clerk));
            QString error;
            QVERIFY2(schema::ensureSchema(db, &error), qPrintable(error));
            const QString index = QString::fromUtf8(schema::kCustomerSearchTable);
            QCOMPARE(sqlScalar(db, u"select count(*) from pg_indexes where indexname=:n"_s, {{u"n"_s, index}}).toInt(),
                     elsewhere ? 1 : 0);
            // nothing left to make: the next start does not take the write lock for it
            QVERIFY(upgrade::customerSearchIndexComplete(db));
            addCustomers(db, kCustomers);
            if (elsewhere)
                QVERIFY(serverPlan(db, u"客户姓名"_s, u"张三丰"_s).contains(index));
            const QList<QPair<QString, QString>> probes = {
                {u"联系电话"_s, u"1381234567"_s}, {u"联系电话"_s, u"１３８１２"_s}, {u"客户姓名"_s, u"张三丰"_s},
                {u"手工编码"_s, u"B_0"_s},        {u"手工编码"_s, u"c\\0"_s},      {u"客户单位"_s, u"100%纯"_s},
                {u"联系地址"_s, u"1栋2单元"_s}};
            for (const auto& [column, text] : probes) {
                QVERIFY(!scan(db, column, text).isEmpty());
                checkAgainstScan(db, column, text, "without the index at hand");
                if (QTest::currentTestFailed())
                    break;
            }
        }
        station::closeDatabase(clerk);
        st.exec(u"drop database %1 with (force)"_s.arg(database));
        st.exec(u"drop role %1"_s.arg(role));
    }

    // The search that brings its first screen gives the numbers, the order and the rows of the
    // search followed by a read of that screen, whatever the order and wherever the screen ends.
    void firstScreenComesWithTheSearch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sortField");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("byLastOrder");
        QTest::addColumn<int>("firstRows");
        QTest::newRow("everyone, screen inside") << QString() << QString() << false << false << 3;
        QTest::newRow("everyone, screen past the end") << QString() << QString() << false << false << 200;
        QTest::newRow("no screen") << QString() << QString() << false << false << 0;
        QTest::newRow("contains, screen of one") << u"张三"_s << QString() << false << false << 1;
        QTest::newRow("contains via index") << u"张三丰"_s << QString() << false << false << 5;
        QTest::newRow("nobody") << u"不存在的人"_s << QString() << false << false << 5;
        QTest::newRow("by last order, empty ones first") << QString() << QString() << false << true << 4;
        QTest::newRow("title sort up, ties and empties") << QString() << u"手工编码"_s << false << false << 4;
        QTest::newRow("title sort down") << QString() << u"最后订水时间"_s << true << true << 4;
        QTest::newRow("by number down") << QString() << u"id"_s << true << false << 2;
        QTest::newRow("contains, title sort down") << u"张"_s << u"客户姓名"_s << true << false << 3;
        QTest::newRow("contains, by last order") << u"张"_s << QString() << false << true << 2;
    }
    void firstScreenComesWithTheSearch()
    {
        QFETCH(QString, name);
        QFETCH(QString, sortField);
        QFETCH(bool, descending);
        QFETCH(bool, byLastOrder);
        QFETCH(int, firstRows);
        TempStation st;
        QSqlDatabase db = st.db();
        addCustomers(db, kCustomers);
        addCustomers(db, kCustomers);
        // some last orders, equal ones among them, the rest left empty
        sqlRun(db, u"update 客户资料 set 最后订水时间='2026-03-01 10:00:00' where id in (2, 5, 9)"_s);
        sqlRun(db, u"update 客户资料 set 最后订水时间='2025-12-31 08:00:00' where id in (3, 11)"_s);
        CustomerFilter f;
        f.name = name;
        f.orderByLastOrder = byLastOrder;
        const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
        const QList<qint64> ids = searchCustomerIds(db, f, sortField, order);
        const CustomerSearch found = searchCustomers(db, f, firstRows, sortField, order);
        QCOMPARE(found.ids, ids);
        QCOMPARE(valuesOf(found.firstRows), valuesOf(customerListRows(db, ids.mid(0, firstRows))));
        QCOMPARE(found.firstRows.size(), std::min<qsizetype>(firstRows, ids.size()));
        if (!found.firstRows.isEmpty())
            QCOMPARE(found.firstRows.first().count(), listColumns().size());
    }

    void lookupTakesAtMostTheLimit()
    {
        TempStation st;
        addCustomers(st.db(), kCustomers);
        QCOMPARE(idsOf(customersContaining(st.db(), u"联系电话"_s, u"1381234567"_s, 1)), QList<qint64>{1});
        QVERIFY(customersByPhone(st.db(), u"  "_s).isEmpty());
        // a column outside the index is not searched at all
        QVERIFY(customersContaining(st.db(), u"身份证号"_s, u"123"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestContainsSearch)
#include "tst_containssearch.moc"
