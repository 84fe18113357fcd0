#include "data/sql.h"
#include "support/tempstation.h"

#include <QSqlField>
#include <QTest>

using namespace wd;

class TestSql : public QObject {
    Q_OBJECT
private slots:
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
        QTest::newRow("top n") << "select top 1 * from fasongneirong" << "select * from fasongneirong limit 1" << QStringList{};
        QTest::newRow("top n with order") << "SELECT TOP 10 id from 产品销售开票 where 客户编号=:客户编号 order by id desc"
                                          << "SELECT id from 产品销售开票 where 客户编号=? order by id desc limit 10"
                                          << QStringList{"客户编号"};
        QTest::newRow("cast stays") << "select x::text from t" << "select x::text from t" << QStringList{};
    }
    void rewrite()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QStringList, names);
        const RewrittenSql r = rewriteSql(in);
        QCOMPARE(r.text, out);
        QCOMPARE(r.names, names);
    }

    void bindsByChineseNameAndTypes()
    {
        test::TempStation st;
        sqlRun(st.db(), QStringLiteral("insert into 客户资料 (客户姓名, 联系地址, 最后订水时间, 预付款剩余) values (:客户姓名, :地址, :日期, :余额)"),
               {{QStringLiteral("客户姓名"), QStringLiteral("王小明")},
                {QStringLiteral("地址"), QStringLiteral("东街1号' or 1=1 --")},
                {QStringLiteral("日期"), QDate(2026, 3, 4)},
                {QStringLiteral("余额"), *Money::parse(QStringLiteral("12.34"))}});
        Sql q(st.db(), QStringLiteral("select 客户姓名, 联系地址, 最后订水时间, 预付款剩余 from 客户资料 where 联系地址=:地址"),
              {{QStringLiteral("地址"), QStringLiteral("东街1号' or 1=1 --")}});
        const auto rows = q.all();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(0).toString(), QStringLiteral("王小明"));
        QCOMPARE(rows[0].value(2).toString(), QStringLiteral("2026-03-04"));
        QCOMPARE(Money::fromDb(rows[0].value(3)).toString(), QStringLiteral("12.34"));
        // yes/no bound as bool is stored 0/1, never NULL
        sqlRun(st.db(), QStringLiteral("insert into 产品销售开票 (单据编号, 发货完毕) values ('x', :f)"), {{QStringLiteral("f"), true}});
        QCOMPARE(st.scalar(QStringLiteral("select 发货完毕 from 产品销售开票")).toInt(), 1);
        QCOMPARE(st.scalar(QStringLiteral("select typeof(交款完毕) from 产品销售开票")).toString(), QStringLiteral("integer"));
    }

    void failuresAreReported()
    {
        test::TempStation st;
        Sql bad(st.db(), QStringLiteral("select * from 不存在的表"));
        QVERIFY(!bad.exec());
        QVERIFY(!bad.error().isEmpty());
        QVERIFY_THROWS_EXCEPTION(SqlError, sqlRun(st.db(), QStringLiteral("insert into 没有 values (1)")));
    }

    void unknownParameterNameIsRefused()
    {
        // A misspelt name would otherwise leave the real parameter NULL and write it.
        test::TempStation st;
        QVERIFY_THROWS_EXCEPTION(SqlError, Sql(st.db(), QStringLiteral("insert into 区域 (区域) values (:区域)"),
                                               {{QStringLiteral("区"), QStringLiteral("东区")}}));
        Sql q(st.db(), QStringLiteral("insert into 区域 (区域) values (:区域)"));
        QVERIFY_THROWS_EXCEPTION(SqlError, q.bind(QStringLiteral("区域名"), QStringLiteral("东区")));
        q.bind(QStringLiteral(":区域"), QStringLiteral("东区")).run();
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 区域 where 区域 is null")).toInt(), 0);
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 区域")).toInt(), 1);
    }

    void transactionRollsBackUnlessCommitted()
    {
        test::TempStation st;
        const Status failed = inTransaction(st.db(), [&] {
            sqlRun(st.db(), QStringLiteral("insert into 区域 (区域) values ('东区')"));
            throw Refusal(QStringLiteral("请选择区域！！"));
        });
        QVERIFY(!failed.ok);
        QCOMPARE(failed.message, QStringLiteral("请选择区域！！"));
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 区域")).toInt(), 0);

        const Status dbError = inTransaction(st.db(), [&] {
            sqlRun(st.db(), QStringLiteral("insert into 区域 (区域) values ('东区')"));
            sqlRun(st.db(), QStringLiteral("insert into 区域 (没有的列) values ('西区')"));
        });
        QVERIFY(!dbError.ok);
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 区域")).toInt(), 0);

        QVERIFY(inTransaction(st.db(), [&] { sqlRun(st.db(), QStringLiteral("insert into 区域 (区域) values ('东区')")); }).ok);
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 区域")).toInt(), 1);
    }

    void transactionHoldsTheWriteLock()
    {
        // A second desk cannot start writing while the first holds its transaction: numbering by
        // "max + 1" inside the transaction therefore never hands out one number twice.
        test::TempStation st;
        QSqlDatabase other = st.openSecondConnection();
        {
            QSqlQuery pragma(other);
            pragma.exec(QStringLiteral("PRAGMA busy_timeout=50"));
        }
        Transaction first(st.db());
        QVERIFY(Transaction::isOpen(st.db()));
        QVERIFY(!Transaction::isOpen(other));
        QVERIFY_THROWS_EXCEPTION(SqlError, Transaction second(other));
        QVERIFY(!Transaction::isOpen(other));
        first.commit();
        QVERIFY(!Transaction::isOpen(st.db()));
        Transaction third(other);
        third.commit();
    }

    void sameStatementNestedUsesItsOwnQuery()
    {
        test::TempStation st;
        for (const char* r : {"东区", "西区", "南区"})
            sqlRun(st.db(), QStringLiteral("insert into 区域 (区域) values (:r)"), {{QStringLiteral("r"), r}});
        const QString text = QStringLiteral("select 区域 from 区域 where 区域<>:x order by 区域");
        Sql outer(st.db(), text, {{QStringLiteral("x"), QStringLiteral("")}});
        outer.run();
        int pairs = 0;
        while (outer.next()) {
            Sql inner(st.db(), text, {{QStringLiteral("x"), outer.value(0)}});
            pairs += int(inner.all().size());
        }
        QCOMPARE(pairs, 6);
    }

    void rowSetKeepsValuesByColumn()
    {
        test::TempStation st;
        st.exec(QStringLiteral("insert into 小区域 (区域, 小区域) values ('东区', '一街')"));
        st.exec(QStringLiteral("insert into 小区域 (区域, 小区域) values ('东区', null)"));
        st.exec(QStringLiteral("insert into 小区域 (区域, 小区域) values ('西区', '')"));
        const QString text = QStringLiteral("select 区域, 小区域, 12.5 as 单价, 3 as 数量, x'00ff' as 块 from 小区域 "
                                            "where 区域<>:x order by 区域, 小区域");
        Sql q(st.db(), text, {{QStringLiteral("x"), QStringLiteral("")}});
        const RowSet rows = q.rowSet();
        QCOMPARE(rows.count(), 3);
        QCOMPARE(rows.columnCount(), 5);
        QCOMPARE(rows.columnNames(), (QStringList{QStringLiteral("区域"), QStringLiteral("小区域"), QStringLiteral("单价"),
                                                   QStringLiteral("数量"), QStringLiteral("块")}));
        QCOMPARE(rows.indexOf(QStringLiteral("小区域")), 1);
        QCOMPARE(rows.indexOf(QStringLiteral("没有")), -1);
        QVERIFY(rows.value(0, 1).isNull());  // NULL stays NULL, and "" stays ""
        QCOMPARE(rows.value(1, QStringLiteral("小区域")).toString(), QStringLiteral("一街"));
        QVERIFY(!rows.value(2, 1).isNull());
        QCOMPARE(rows.value(2, 0).toString(), QStringLiteral("西区"));
        QCOMPARE(rows.value(2, QStringLiteral("单价")).toDouble(), 12.5);
        QCOMPARE(rows.value(2, QStringLiteral("块")).toByteArray(), QByteArray("\x00\xff", 2));
        QVERIFY(!rows.value(0, QStringLiteral("没有")).isValid());

        // Each value, and the record built from a row, is what the driver's own reader gives.
        Sql again(st.db(), text, {{QStringLiteral("x"), QStringLiteral("")}});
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
        swapped.append(QSqlField(QStringLiteral("单价"), QMetaType(QMetaType::Double)));
        swapped.append(QSqlField(QStringLiteral("区域"), QMetaType(QMetaType::QString)));
        swapped.setValue(0, 3.0);
        swapped.setValue(1, QStringLiteral("北区"));
        const RowSet converted = RowSet::fromRecords(QList<QSqlRecord>(records) << swapped);
        QCOMPARE(converted.count(), 4);
        QCOMPARE(converted.value(3, QStringLiteral("区域")).toString(), QStringLiteral("北区"));
        QCOMPARE(converted.value(3, QStringLiteral("单价")).toDouble(), 3.0);
        QVERIFY(!converted.value(3, QStringLiteral("小区域")).isValid());
        QCOMPARE(converted.value(1, 1).toString(), QStringLiteral("一街"));
        QCOMPARE(converted.value(0, QStringLiteral("数量")).toInt(), 3);
        QVERIFY(RowSet::fromRecords({}).isEmpty());
    }

    void rowSetOfNoRowsKnowsItsColumnsAndHoldsNoLock()
    {
        test::TempStation st;
        st.exec(QStringLiteral("insert into 区域 (区域) values ('东区')"));
        QSqlDatabase other = st.openSecondConnection();
        {
            QSqlQuery pragma(other);
            pragma.exec(QStringLiteral("PRAGMA busy_timeout=50"));
        }
        Sql none(st.db(), QStringLiteral("select 1 as Flag, 区域 from 区域 where 区域=:x"), {{QStringLiteral("x"), QStringLiteral("西区")}});
        const RowSet empty = none.rowSet();
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.indexOf(QStringLiteral("区域")), 1);
        QCOMPARE(empty.indexOf(QStringLiteral("FLAG")), 0);  // names ignore case, as a record's do

        // The read ran to the end, so another desk can write at once.
        Sql some(st.db(), QStringLiteral("select * from 区域"));
        QCOMPARE(some.rowSet().count(), 1);
        QVERIFY(inTransaction(other, [&] { sqlRun(other, QStringLiteral("insert into 区域 (区域) values ('西区')")); }).ok);
        QCOMPARE(st.scalar(QStringLiteral("select count(*) from 区域")).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSql)
#include "tst_sql.moc"
