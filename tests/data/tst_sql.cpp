/*
 * Qt Test cases for the SQL layer. rewriteSql turns named ":name" parameters into positional "?"
 * and lists the names in order, and moves "top n" to a trailing limit. For the QPSQL driver it
 * also makes like case-blind, appends returning "id" to plain inserts and expands "*" of a known
 * table. The cases that need a database each build a fresh test::TempStation, so nothing carries
 * between them. They run statements through sqlRun, sqlScalar, sqlColumn and Sql, and check
 * binding, error reporting, transactions, the write lock and the RowSet reader. The locking cases
 * open a second connection with a short lock wait, so a refused lock fails fast instead of
 * hanging.
 */
#include "data/schema.h"
#include "data/sql.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <latch>

#include <QSqlField>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;

class TestSql : public QObject {
    Q_OBJECT
private slots:
    // Each occurrence of a name gets its own "?" and its own entry in names, so "数量" is listed
    // twice in the second row. A colon inside quotes and a "::" cast are left untouched.
    void rewrite_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("chinese names") << "select * from 登陆 where 用户=:nm and 密码=:ps" << "select * from 登陆 where 用户=? and 密码=?"
                                       << QStringList{"nm", "ps"};
        QTest::newRow("repeated name") << "update 客户水票总表 set 还剩数量=还剩数量-:数量 where 客户编号=:客户编号 and :数量>0"
                                       << "update 客户水票总表 set 还剩数量=还剩数量-? where 客户编号=? and ?>0"
                                       << QStringList{"数量", "客户编号", "数量"};
        QTest::newRow("colon in quotes") << "select '08:30' as t, :时间 from x" << "select '08:30' as t, ? from x"
                                         << QStringList{"时间"};
        // The count leaves the select list and becomes a trailing limit, placed after any order
        // by, as the next row expects.
        QTest::newRow("top n") << "select top 1 * from fasongneirong" << "select * from fasongneirong limit 1" << QStringList{};
        QTest::newRow("top n with order") << "SELECT TOP 10 id from 产品销售开票 where 客户编号=:客户编号 order by id desc"
                                          << "SELECT id from 产品销售开票 where 客户编号=? order by id desc limit 10"
                                          << QStringList{"客户编号"};
        QTest::newRow("cast stays") << "select x::text from t" << "select x::text from t" << QStringList{};
    }
    // No driver name is given, so only the rewrite shared by both engines applies. Both the text
    // and the ordered name list must match.
    void rewrite()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QStringList, names);
        const RewrittenSql r = rewriteSql(in);
        QCOMPARE(r.text, out);
        QCOMPARE(r.names, names);
    }

    // Rows for the server dialect. returnsId is true only when the rewrite appended returning "id"
    // itself. That happens for the insert into 客户资料 without its own returning, whose trailing
    // semicolon is dropped first. It does not happen for 区域, for an upsert, or where returning is
    // already written.
    void rewriteForAServer_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<bool>("returnsId");
        QTest::newRow("like ignores case") << "select id from 客户资料 where 手工编码 like :x or 客户姓名 LIKE :y"
                                           << "select id from 客户资料 where 手工编码 ilike ? or 客户姓名 ilike ?" << false;
        QTest::newRow("like inside a name or text stays") << "select likely, 'like' from t_like"
                                                         << "select likely, 'like' from t_like" << false;
        QTest::newRow("top n") << "select top 3 id from 客户资料 order by id desc"
                               << "select id from 客户资料 order by id desc limit 3" << false;
        QTest::newRow("insert returns its id") << "insert into 客户资料 (客户姓名) values (:n);"
                                               << "insert into 客户资料 (客户姓名) values (?) returning \"id\"" << true;
        QTest::newRow("own returning kept") << "insert into 客户资料 (客户姓名) values (:n) returning id"
                                            << "insert into 客户资料 (客户姓名) values (?) returning id" << false;
        QTest::newRow("table without ids") << "insert into 区域 (区域) values (:r)" << "insert into 区域 (区域) values (?)" << false;
        QTest::newRow("upsert") << "insert into 编号计数 (类型,日期,值) values (:k,:d,1) on conflict (类型,日期) do update set 值=编号计数.值+1"
                                << "insert into 编号计数 (类型,日期,值) values (?,?,1) on conflict (类型,日期) do update set 值=编号计数.值+1"
                                << false;
        // Only the single colon starts a parameter; the "::" that follows stays as the cast.
        QTest::newRow("cast stays") << "select :x::text" << "select ?::text" << false;
        // The server keeps the file's hidden rowid as a column: "*" of one table names the others.
        QTest::newRow("star of a table") << "select * from 区域 where 区域=:r order by 区域"
                                         << "select \"区域\" from 区域 where 区域=? order by 区域" << false;
        // A star after other items expands in place, and the rowid item before it is kept as
        // written.
        QTest::newRow("star after rowid") << "select rowid as 行号,* from \"区域\""
                                          << "select rowid as 行号,\"区域\" from \"区域\"" << false;
        // A derived table or an unknown table has no known column list to put in place of the
        // star, so it stays. count(*) is not a column star either.
        QTest::newRow("star of a derived table stays") << "select * from (select 区域 from 区域) t"
                                                       << "select * from (select 区域 from 区域) t" << false;
        QTest::newRow("star of an unknown table stays") << "select top 1 * from t_other"
                                                        << "select * from t_other limit 1" << false;
        QTest::newRow("count stays") << "select count(*) from 区域" << "select count(*) from 区域" << false;
    }
    void rewriteForAServer()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(bool, returnsId);
        // Passing "QPSQL" selects the server dialect on top of the shared rewrite.
        const RewrittenSql r = rewriteSql(in, u"QPSQL"_s);
        QCOMPARE(r.text, out);
        QCOMPARE(r.returnsId, returnsId);
    }

    // Runs on whichever engine TempStation uses, so the same assertions hold on the file and on a
    // server.
    void theDialectAnswersAlikeOnEitherEngine()
    {
        // The same statements on the file and on a server: limit, case-blind like, upsert, the
        // new row's id, dates as text.
        test::TempStation st;
        // All three rows share one date, which is why the half-open date range below counts 3.
        for (const char* code : {"ab01", "AB02", "cd03"})
            sqlRun(st.db(), u"insert into 客户资料 (手工编码, 最后订水时间) values (:c, :d)"_s,
                   {{u"c"_s, code}, {u"d"_s, QDate(2026, 3, 4)}});
        // Ordered by id descending, the top 2 are the last two inserted: cd03, then AB02.
        QCOMPARE(sqlColumn(st.db(), u"select top 2 手工编码 from 客户资料 order by id desc"_s),
                 (QStringList{u"cd03"_s, u"AB02"_s}));
        // 'Ab%' matches ab01 and AB02 whatever their case, but not cd03, giving 2.
        QCOMPARE(sqlScalar(st.db(), u"select count(*) from 客户资料 where 手工编码 like :x"_s, {{u"x"_s, u"Ab%"_s}}).toInt(), 2);
        const QString upsert = u"insert into 编号计数 (类型,日期,值) values (:k,:d,1) "
                               "on conflict (类型,日期) do update set 值=编号计数.值+1"_s;
        // The first run inserts 值=1. The next two hit the conflict on (类型,日期) and add one each, so
        // 值 reaches 3.
        for (int i = 0; i < 3; ++i)
            sqlRun(st.db(), upsert, {{u"k"_s, u"发货"_s}, {u"d"_s, QDate(2026, 12, 12)}});
        // The date is bound here as plain text "2026-12-12" and still finds the row written from a
        // QDate, so dates must be stored as that ISO text.
        QCOMPARE(sqlScalar(st.db(), u"select 值 from 编号计数 where 日期=:d"_s, {{u"d"_s, u"2026-12-12"_s}}).toInt(), 3);
        Sql add(st.db(), u"insert into 客户资料 (手工编码) values (:c)"_s, {{u"c"_s, u"ef04"_s}});
        add.run();
        // ef04 is the newest row, so lastInsertId must equal max(id) on either engine.
        QCOMPARE(add.lastInsertId().toLongLong(), sqlScalar(st.db(), u"select max(id) from 客户资料"_s).toLongLong());
        // Dates bound as dates compare with the stored text, day ranges half-open.
        QCOMPARE(sqlScalar(st.db(), u"select count(*) from 客户资料 where 最后订水时间>=:a and 最后订水时间<:b"_s,
                           {{u"a"_s, QDate(2026, 3, 4)}, {u"b"_s, QDate(2026, 3, 5)}})
                     .toInt(),
                 3);
        QCOMPARE(sqlScalar(st.db(), u"select 最后订水时间 from 客户资料 where 手工编码='ab01'"_s).toString(), u"2026-03-04"_s);
    }

    // Parameter names are Chinese, and the value types are text, date, Money and bool. The address
    // holds a quote and a comment marker. Matching exactly one row on it shows the address
    // travelled as a bound value, not as statement text.
    void bindsByChineseNameAndTypes()
    {
        test::TempStation st;
        // The dereference assumes "12.34" parses as Money.
        sqlRun(st.db(), u"insert into 客户资料 (客户姓名, 联系地址, 最后订水时间, 预付款剩余) values (:客户姓名, :地址, :日期, :余额)"_s,
               {{u"客户姓名"_s, u"王小明"_s},
                {u"地址"_s, u"东街1号' or 1=1 --"_s},
                {u"日期"_s, QDate(2026, 3, 4)},
                {u"余额"_s, *Money::parse(u"12.34"_s)}});
        Sql q(st.db(), u"select 客户姓名, 联系地址, 最后订水时间, 预付款剩余 from 客户资料 where 联系地址=:地址"_s,
              {{u"地址"_s, u"东街1号' or 1=1 --"_s}});
        const auto rows = q.all();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(0).toString(), u"王小明"_s);
        QCOMPARE(rows[0].value(2).toString(), u"2026-03-04"_s);
        // Read back through Money::fromDb, the stored balance prints as the same 12.34.
        QCOMPARE(Money::fromDb(rows[0].value(3)).toString(), u"12.34"_s);
        // yes/no bound as bool is stored 0/1, never NULL
        sqlRun(st.db(), u"insert into 产品销售开票 (单据编号, 发货完毕) values ('x', :f)"_s, {{u"f"_s, true}});
        QCOMPARE(st.scalar(u"select 发货完毕 from 产品销售开票"_s).toInt(), 1);
        // 交款完毕 was never set in the insert, yet its type must be integer on either engine.
        // SQLite's typeof would give "null" for NULL.
        QCOMPARE(st.scalar(test::TempStation::onPostgres() ? u"select pg_typeof(交款完毕)::text from 产品销售开票"_s
                                                           : u"select typeof(交款完毕) from 产品销售开票"_s)
                     .toString(),
                 u"integer"_s);
    }

    // There are two failure paths. exec returns false and leaves the text in error(), while sqlRun
    // throws SqlError.
    void failuresAreReported()
    {
        test::TempStation st;
        Sql bad(st.db(), u"select * from 不存在的表"_s);
        QVERIFY(!bad.exec());
        QVERIFY(!bad.error().isEmpty());
        QVERIFY_THROWS_EXCEPTION(SqlError, sqlRun(st.db(), u"insert into 没有 values (1)"_s));
    }

    void unknownParameterNameIsRefused()
    {
        // A misspelt name would otherwise leave the real parameter NULL and write it.
        test::TempStation st;
        // "区" is not a parameter of the statement, so construction throws instead of leaving :区域
        // unbound.
        QVERIFY_THROWS_EXCEPTION(SqlError, Sql(st.db(), u"insert into 区域 (区域) values (:区域)"_s,
                                               {{u"区"_s, u"东区"_s}}));
        Sql q(st.db(), u"insert into 区域 (区域) values (:区域)"_s);
        // A later bind with an unknown name is refused the same way. The name given with its
        // leading colon is accepted, and bind returns the Sql, so run can follow it.
        QVERIFY_THROWS_EXCEPTION(SqlError, q.bind(u"区域名"_s, u"东区"_s));
        q.bind(u":区域"_s, u"东区"_s).run();
        QCOMPARE(st.scalar(u"select count(*) from 区域 where 区域 is null"_s).toInt(), 0);
        QCOMPARE(st.scalar(u"select count(*) from 区域"_s).toInt(), 1);
    }

    // inTransaction never lets the failure escape as an exception. It returns a Status whose
    // message comes from a thrown Refusal, and the insert made before the throw is rolled back.
    void transactionRollsBackUnlessCommitted()
    {
        test::TempStation st;
        const Status failed = inTransaction(st.db(), [&] {
            sqlRun(st.db(), u"insert into 区域 (区域) values ('东区')"_s);
            throw Refusal(u"请选择区域！！"_s);
        });
        QVERIFY(!failed.ok);
        QCOMPARE(failed.message, u"请选择区域！！"_s);
        QCOMPARE(st.scalar(u"select count(*) from 区域"_s).toInt(), 0);

        // Here a failing second statement also undoes the first one, leaving 0 rows.
        const Status dbError = inTransaction(st.db(), [&] {
            sqlRun(st.db(), u"insert into 区域 (区域) values ('东区')"_s);
            sqlRun(st.db(), u"insert into 区域 (没有的列) values ('西区')"_s);
        });
        QVERIFY(!dbError.ok);
        QCOMPARE(st.scalar(u"select count(*) from 区域"_s).toInt(), 0);

        // A body that returns normally is committed.
        QVERIFY(inTransaction(st.db(), [&] { sqlRun(st.db(), u"insert into 区域 (区域) values ('东区')"_s); }).ok);
        QCOMPARE(st.scalar(u"select count(*) from 区域"_s).toInt(), 1);
    }

    void transactionHoldsTheWriteLock()
    {
        // A second desk cannot start writing while the first holds its transaction: numbering by
        // "max + 1" inside the transaction therefore never hands out one number twice.
        test::TempStation st;
        QSqlDatabase other = st.openSecondConnection();
        // The 50 ms wait makes the refused second transaction fail quickly instead of blocking the
        // test.
        test::TempStation::setLockWait(other, 50);
        Transaction first(st.db());
        QVERIFY(Transaction::isOpen(st.db()));
        QVERIFY(!Transaction::isOpen(other));
        // Constructing a Transaction begins it. On the second connection that must throw SqlError
        // while the first holds the lock, and it must leave no transaction open there.
        QVERIFY_THROWS_EXCEPTION(SqlError, Transaction second(other));
        QVERIFY(!Transaction::isOpen(other));
        // Committing releases the lock, so the third Transaction on the other connection then
        // starts.
        first.commit();
        QVERIFY(!Transaction::isOpen(st.db()));
        Transaction third(other);
        third.commit();
    }

    void starReadsTheColumnsTheFileReads()
    {
        // A grid that shows every column of "select *" shows no rowid on a server.
        test::TempStation st;
        sqlRun(st.db(), u"insert into 水票销售明细 (客户名称) values ('张三')"_s);
        Sql q(st.db(), u"select * from 水票销售明细 where 客户名称=:n"_s, {{u"n"_s, u"张三"_s}});
        // Expected names are the schema's declared columns of 水票销售明细, in declaration order.
        // findTable's result is dereferenced, so the table must be known to the schema.
        const RowSet rows = q.rowSet();
        QCOMPARE(rows.count(), 1);
        QStringList station;
        for (const schema::Column& c : schema::findTable(u"水票销售明细"_s)->columns)
            station << c.name;
        QCOMPARE(rows.columnNames(), station);
    }

    void aWaitingDeskGetsItsTurnWhileAnotherSavesBackToBack()
    {
        // Another desk saves without pause: its lock is free only for a moment between its
        // transactions. A desk that waits for the lock gets in within its wait all the same,
        // instead of being told the database is locked.
        test::TempStation st;
        // stop ends the busy loop. saved counts the other desk's commits for the failure message.
        // The latch lets this thread wait until the other desk holds the lock once.
        std::atomic<bool> stop = false;
        std::atomic<int> saved = 0;
        std::latch holding(1);
        test::DeskThread other(st, u"busy"_s, [&](QSqlDatabase db) {
            // first is true only on the first pass, so the latch is counted down exactly once.
            for (bool first = true; !stop; first = false) {
                test::TempStation::holdWriteLock(db);
                if (first)
                    holding.count_down();
                // The lock is held 60 ms per save and left free only 0.5 ms between saves.
                QThread::msleep(60);
                QSqlQuery(db).exec(u"COMMIT"_s);
                ++saved;
                QThread::usleep(500);
            }
        });
        // Waiting here guarantees the lock is already taken when the transaction below starts.
        holding.wait();
        // 4000 ms is far longer than one 60 ms hold, so a fair turn must come within it.
        test::TempStation::setLockWait(st.db(), 4000);
        QElapsedTimer waited;
        waited.start();
        const Status s = inTransaction(st.db(), [&] { sqlRun(st.db(), u"insert into 区域 (区域) values ('东区')"_s); });
        const qint64 ms = waited.elapsed();
        // stop must be set before join, or the busy loop never ends and join never returns.
        stop = true;
        other.join();
        // On failure the message carries the error, the time waited and how many saves the other
        // desk made meanwhile.
        QVERIFY2(s.ok, qPrintable(u"%1 after %2 ms, the other desk saved %3 times"_s.arg(s.message).arg(ms).arg(saved.load())));
        QCOMPARE(st.scalar(u"select count(*) from 区域"_s).toInt(), 1);
    }

    // Outer and inner use the identical statement text while the outer is still being read. The
    // outer sees all three regions because x is "". Each inner sees the other two, so the pairs
    // add to 3 × 2 = 6, and only if every inner leaves the outer's rows in place.
    void sameStatementNestedUsesItsOwnQuery()
    {
        test::TempStation st;
        for (const char* r : {"东区", "西区", "南区"})
            sqlRun(st.db(), u"insert into 区域 (区域) values (:r)"_s, {{u"r"_s, r}});
        const QString text = u"select 区域 from 区域 where 区域<>:x order by 区域"_s;
        Sql outer(st.db(), text, {{u"x"_s, u""_s}});
        outer.run();
        int pairs = 0;
        while (outer.next()) {
            Sql inner(st.db(), text, {{u"x"_s, outer.value(0)}});
            pairs += int(inner.all().size());
        }
        QCOMPARE(pairs, 6);
    }

    // Ordering by 区域, then 小区域 with nulls first, gives (东区, NULL), (东区, 一街), (西区, ""). The
    // constant columns 12.5 and 3 repeat in every row.
    void rowSetKeepsValuesByColumn()
    {
        test::TempStation st;
        st.exec(u"insert into 小区域 (区域, 小区域) values ('东区', '一街')"_s);
        st.exec(u"insert into 小区域 (区域, 小区域) values ('东区', null)"_s);
        st.exec(u"insert into 小区域 (区域, 小区域) values ('西区', '')"_s);
        // The blob literal differs per engine: bytea on a server, an x'' literal on the file.
        const QString text = u"select 区域, 小区域, 12.5 as 单价, 3 as 数量, %1 as 块 from 小区域 "
                                            "where 区域<>:x order by 区域, 小区域 nulls first"_s
                                 .arg(test::TempStation::onPostgres() ? u"'\\x00ff'::bytea"_s : u"x'00ff'"_s);
        Sql q(st.db(), text, {{u"x"_s, u""_s}});
        const RowSet rows = q.rowSet();
        QCOMPARE(rows.count(), 3);
        QCOMPARE(rows.columnCount(), 5);
        QCOMPARE(rows.columnNames(), (QStringList{u"区域"_s, u"小区域"_s, u"单价"_s,
                                                   u"数量"_s, u"块"_s}));
        QCOMPARE(rows.indexOf(u"小区域"_s), 1);
        QCOMPARE(rows.indexOf(u"没有"_s), -1);
        QVERIFY(rows.value(0, 1).isNull());  // NULL stays NULL, and "" stays ""
        QCOMPARE(rows.value(1, u"小区域"_s).toString(), u"一街"_s);
        QVERIFY(!rows.value(2, 1).isNull());
        QCOMPARE(rows.value(2, 0).toString(), u"西区"_s);
        QCOMPARE(rows.value(2, u"单价"_s).toDouble(), 12.5);
        QCOMPARE(rows.value(2, u"块"_s).toByteArray(), QByteArray("\x00\xff", 2));
        // An unknown column name yields an invalid QVariant, which is distinct from the NULL value
        // in row 0.
        QVERIFY(!rows.value(0, u"没有"_s).isValid());

        // Each value, and the record built from a row, is what the driver's own reader gives.
        Sql again(st.db(), text, {{u"x"_s, u""_s}});
        // all() returns the driver's own records. Each rebuilt record must agree with them in
        // field name, meta type, table name, value type, null-ness and value.
        const QList<QSqlRecord> records = again.all();
        QCOMPARE(records.size(), rows.count());
        for (int r = 0; r < rows.count(); ++r) {
            const QSqlRecord built = rows.record(r);
            QCOMPARE(built.count(), records.at(r).count());
            for (int c = 0; c < built.count(); ++c) {
                const QSqlField mine = built.field(c);
                const QSqlField theirs = records.at(r).field(c);
                QCOMPARE(mine.name(), theirs.name());
                QCOMPARE(mine.metaType(), theirs.metaType());
                QCOMPARE(mine.tableName(), theirs.tableName());
                QCOMPARE(rows.value(r, c).typeId(), theirs.value().typeId());
                QCOMPARE(rows.value(r, c).isNull(), theirs.value().isNull());
                QCOMPARE(rows.value(r, c), theirs.value());
                QCOMPARE(mine.value(), theirs.value());
            }
        }

        // Records made by hand convert back, read by name when their fields lie in another order.
        QSqlRecord swapped;
        swapped.append(QSqlField(u"单价"_s, QMetaType(QMetaType::Double)));
        swapped.append(QSqlField(u"区域"_s, QMetaType(QMetaType::QString)));
        swapped.setValue(0, 3.0);
        swapped.setValue(1, u"北区"_s);
        // The hand-made record lacks 小区域 and has its fields in another order. Its values are still
        // found by name, and the missing column reads as invalid.
        const RowSet converted = RowSet::fromRecords(QList<QSqlRecord>(records) << swapped);
        QCOMPARE(converted.count(), 4);
        QCOMPARE(converted.value(3, u"区域"_s).toString(), u"北区"_s);
        QCOMPARE(converted.value(3, u"单价"_s).toDouble(), 3.0);
        QVERIFY(!converted.value(3, u"小区域"_s).isValid());
        // Index 1 still means 小区域 here, so the first records fix the column order of the converted
        // set.
        QCOMPARE(converted.value(1, 1).toString(), u"一街"_s);
        QCOMPARE(converted.value(0, u"数量"_s).toInt(), 3);
        // An empty list converts to an empty set.
        QVERIFY(RowSet::fromRecords({}).isEmpty());
    }

    // A query that finds no rows still reports its columns. Reading it does not block the other
    // connection.
    void rowSetOfNoRowsKnowsItsColumnsAndHoldsNoLock()
    {
        test::TempStation st;
        st.exec(u"insert into 区域 (区域) values ('东区')"_s);
        QSqlDatabase other = st.openSecondConnection();
        test::TempStation::setLockWait(other, 50);
        Sql none(st.db(), u"select 1 as Flag, 区域 from 区域 where 区域=:x"_s, {{u"x"_s, u"西区"_s}});
        const RowSet empty = none.rowSet();
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.indexOf(u"区域"_s), 1);
        // The result names the column "Flag", yet "FLAG" finds index 0.
        QCOMPARE(empty.indexOf(u"FLAG"_s), 0);  // names ignore case, as a record's do

        // The read ran to the end, so another desk can write at once.
        Sql some(st.db(), u"select * from 区域"_s);
        QCOMPARE(some.rowSet().count(), 1);
        // With only 50 ms of wait, this write on the other connection succeeds only if the
        // finished read released its lock.
        QVERIFY(inTransaction(other, [&] { sqlRun(other, u"insert into 区域 (区域) values ('西区')"_s); }).ok);
        QCOMPARE(st.scalar(u"select count(*) from 区域"_s).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSql)
#include "tst_sql.moc"
