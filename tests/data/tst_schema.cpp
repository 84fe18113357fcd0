/*
 * Checks that a newly started station database, on the SQLite file or on a PostgreSQL server as
 * TempStation chooses, has every table and column of the schema description with the type its
 * engine reports, along with the expected constraints and seed rows, and that schema::ensureSchema
 * brings older layouts up to date. The helpers in the anonymous namespace read column types from
 * the engine's catalog and map each schema::ColType to the name that catalog reports, so one
 * comparison serves both engines. The station-startup slots call station::startDataModule on
 * temporary folders and close each successful start with station::closeDatabase on the same
 * connection name before opening again or hashing the file. Slots that depend on the station file
 * are skipped on PostgreSQL.
 */
#include "data/passwords.h"
#include "data/schema.h"
#include "data/sql.h"
#include "data/station.h"
#include "support/tempstation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;

namespace {
// Each column's type as the engine reports it: the declared name on the file, the server's own
// type name ("numeric(19,4)", "bigint") on a server.
QMap<QString, QString> columnTypes(QSqlDatabase db, const QString& table)
{
    QMap<QString, QString> cols;
    QSqlQuery q(db);
    // to_regclass(quote_ident(?)) yields null for an unknown table, so the query returns no rows
    // and the map stays empty; attnum > 0 leaves out system columns, and dropped columns are
    // excluded.
    if (isPostgres(db)) {
        q.prepare(u"select a.attname, format_type(a.atttypid, a.atttypmod) from pg_attribute a "
                  "where a.attrelid = to_regclass(quote_ident(?)) and a.attnum > 0 and not a.attisdropped"_s);
        q.addBindValue(table);
        q.exec();
    } else {
        q.exec(u"PRAGMA table_info(\"%1\")"_s.arg(table));
    }
    const bool server = isPostgres(db);
    // The name and type sit in different fields depending on which of the two queries ran.
    while (q.next())
        cols.insert(q.value(server ? 0 : 1).toString(), q.value(server ? 1 : 2).toString());
    return cols;
}

// The type name a column of this kind reports on the station's engine.
QString reportedType(QSqlDatabase db, schema::ColType type)
{
    if (!isPostgres(db))
        return schema::declaredType(type);
    // Anything from " NOT NULL" or " PRIMARY" onward is cut off, leaving only the type; PostgreSQL
    // stores a bigserial column as bigint, which is what format_type reports.
    QString t = schema::serverColumnDeclaration(type).section(u" NOT NULL"_s, 0, 0).section(u" PRIMARY"_s, 0, 0);
    return t == u"bigserial"_s ? u"bigint"_s : t;
}

QByteArray fileHash(const QString& path)
{
    // A SHA-256 of the whole file, so a change to any byte between two opens gives a different
    // hash.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
}  // namespace

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void newStationHasEveryTableAndColumn()
    {
        test::TempStation st;
        for (const schema::Table& t : schema::tables()) {
            const auto cols = columnTypes(st.db(), t.name);
            // The failure message names the table, and below the table and column, so a failure
            // points at what is missing.
            QVERIFY2(!cols.isEmpty(), qPrintable(t.name));
            for (const schema::Column& c : t.columns) {
                QVERIFY2(cols.contains(c.name), qPrintable(t.name + QLatin1Char('.') + c.name));
                QCOMPARE(cols.value(c.name), reportedType(st.db(), c.type));
            }
        }
    }

    void keyTablesAndColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("serverType");
        QTest::newRow("order number") << "产品销售开票" << "单据编号" << "TEXT" << "text";
        // A date column is declared DATETIME on the file but is plain text on the server.
        QTest::newRow("order date") << "产品销售开票" << "购物日期" << "DATETIME" << "text";
        QTest::newRow("paid flag") << "产品销售开票" << "交款完毕" << "INTEGER" << "integer";
        QTest::newRow("uploaded flag") << "产品销售开票" << "上传完毕" << "INTEGER" << "integer";
        // Amount and quantity columns are REAL on the file and numeric(19,4) on the server.
        QTest::newRow("price") << "产品销售开票" << "销售单价" << "REAL" << "numeric(19,4)";
        QTest::newRow("phone") << "客户资料" << "联系电话" << "TEXT" << "text";
        QTest::newRow("prepaid") << "客户资料" << "预付款剩余" << "REAL" << "numeric(19,4)";
        QTest::newRow("stock") << "库存总表" << "数量" << "REAL" << "numeric(19,4)";
        QTest::newRow("money row") << "费用登记表" << "开票id" << "INTEGER" << "bigint";
        QTest::newRow("ticket tracking") << "水票跟踪" << "消费时间" << "TEXT" << "text";
        QTest::newRow("sms outbox") << "fasongneirong" << "fasongwanbi" << "INTEGER" << "integer";
        QTest::newRow("basket") << "销售临时表" << "电话号码" << "TEXT" << "text";
        QTest::newRow("patches") << "命令表" << "sql语句" << "TEXT" << "text";
        QTest::newRow("rights") << "登陆" << "right9" << "TEXT" << "text";
        QTest::newRow("booking") << "预约设置" << "间隔分钟" << "INTEGER" << "bigint";
        QTest::newRow("business switches") << "提成方式" << "发货功能" << "TEXT" << "text";
        QTest::newRow("bucket loan") << "欠桶" << "库房名称" << "TEXT" << "text";
        QTest::newRow("settlement") << "结帐总表" << "收支余额" << "REAL" << "numeric(19,4)";
    }
    void keyTablesAndColumns()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, type);
        QFETCH(QString, serverType);
        test::TempStation st;
        // Each row checks one column against the type expected for the engine in use.
        QCOMPARE(columnTypes(st.db(), table).value(column), test::TempStation::onPostgres() ? serverType : type);
    }

    void constraintsOfANewStation()
    {
        // The customer-number index, named sy, must exist exactly once with UNIQUE in its
        // definition.
        test::TempStation st;
        // the unique index on the customer number
        QCOMPARE(st.scalar(test::TempStation::onPostgres()
                               ? u"select count(*) from pg_indexes where indexname='sy' and indexdef like '%UNIQUE%'"_s
                               : u"select count(*) from sqlite_master where type='index' and name='sy' and sql like '%UNIQUE%'"_s)
                     .toInt(),
                 1);
        // yes/no flags and repaired totals are never NULL
        st.exec(u"insert into 产品销售开票 (单据编号) values ('202612120001')"_s);
        // Only the order number is given, so the four flags must come from their defaults of 0.
        QCOMPARE(st.scalar(u"select 发货完毕 + 交款完毕 + 是否预约 + 上传完毕 from 产品销售开票"_s).toInt(), 0);
        st.exec(u"insert into 客户资料 (客户姓名) values ('张三')"_s);
        QCOMPARE(st.scalar(u"select 订水总数量 + 订水总金额 + 订水总次数 + 预付款剩余 + 积分 from 客户资料"_s).toInt(), 0);
        // ids are not reused after a delete
        st.exec(u"delete from 产品销售开票"_s);
        st.exec(u"insert into 产品销售开票 (单据编号) values ('202612120001')"_s);
        // After the only row is deleted, the next insert gets id 2, not 1, because ids keep
        // counting past deleted rows.
        QCOMPARE(st.scalar(u"select id from 产品销售开票"_s).toInt(), 2);
    }

    void newStationIsSeeded()
    {
        test::TempStation st;
        // Each of these nine tables is seeded with exactly one row; the table name doubles as the
        // failure message.
        for (const char* table : {"颜色显示", "串口编号", "来电路数", "录音设备", "预约设置", "未订水提醒天数", "饮水机清洗提醒", "提成方式", "版本号"})
            QVERIFY2(st.scalar(u"select count(*) from "_s + QString::fromUtf8(table)).toInt() == 1, table);
        QCOMPARE(st.scalar(u"select count(*) from 短信帐户"_s).toInt(), 0);
        // The four seeded switches are checked together by concatenating them with ||.
        QCOMPARE(st.scalar(u"select 方式 || 水票循环使用 || 允许多返空桶 || 发货功能 from 提成方式"_s).toString(),
                 u"产品否否需要"_s);
        QCOMPARE(st.scalar(u"select 编号 from 串口编号"_s).toInt(), 0);
        // The product types must come in their seeding order.
        QCOMPARE(st.scalar(u"select group_concat(类型, ',') from 商品类型"_s).toString(),
                 u"桶装水,饮水机,杯,其他,空桶"_s);
        QCOMPARE(st.scalar(u"select 库房名称 from 库房名称 order by id"_s).toString(), QString::fromUtf8(schema::kDefaultWarehouse));

        Sql op(st.db(), u"select 用户, 密码, right1, right9 from 登陆"_s);
        const auto rows = op.all();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(0).toString(), QString::fromUtf8(schema::kInitialOperator));
        const QString stored = rows[0].value(1).toString();
        // The initial password is not stored as written, yet passwords::verify accepts it and
        // rejects a neighbouring one.
        QVERIFY(!stored.contains(QString::fromUtf8(schema::kInitialPassword)));
        QVERIFY(passwords::verify(QString::fromUtf8(schema::kInitialPassword), stored));
        QVERIFY(!passwords::verify(u"888889"_s, stored));
        // right1 holds nine '1' characters and right9 holds two.
        QCOMPARE(rows[0].value(2).toString(), QString(9, QLatin1Char('1')));
        QCOMPARE(rows[0].value(3).toString(), QString(2, QLatin1Char('1')));
    }

    void openingAgainChangesNothing()
    {
        if (test::TempStation::onPostgres())
            QSKIP("compares the station file's bytes");
        QTemporaryDir dir;
        const QString conn = u"again"_s;
        auto started = station::startDataModule(dir.path(), dir.path(), conn);
        QVERIFY2(started.ok, qPrintable(started.message));
        // Deleting a seeded row means a second start that seeded it again, or that rewrote
        // anything at all, would change the file's hash.
        sqlRun(QSqlDatabase::database(conn), u"delete from 商品类型 where 类型='杯'"_s);
        station::closeDatabase(conn);
        const QByteArray before = fileHash(started.databasePath);

        started = station::startDataModule(dir.path(), dir.path(), conn);
        QVERIFY(started.ok);
        station::closeDatabase(conn);
        QCOMPARE(fileHash(started.databasePath), before);
    }

    void missingColumnsOfAnOlderFileAreAdded()
    {
        test::TempStation st;
        st.exec(u"create table 旧表 (a text)"_s);
        // The full table is renamed aside and recreated with only two columns and one row, so
        // ensureSchema has columns to add to a table that still holds data.
        st.exec(u"alter table 饮水机清洗记录表 rename to 清洗旧"_s);
        st.exec(u"create table 饮水机清洗记录表 (客户编号 INTEGER, 客户名称 TEXT)"_s);
        st.exec(u"insert into 饮水机清洗记录表 values (7, '李四')"_s);
        QString error;
        // ensureSchema adds the missing columns, here 提成, and keeps the row already there.
        QVERIFY2(schema::ensureSchema(st.db(), &error), qPrintable(error));
        QVERIFY(columnTypes(st.db(), u"饮水机清洗记录表"_s).contains(u"提成"_s));
        QCOMPARE(st.scalar(u"select 客户名称 from 饮水机清洗记录表 where 客户编号=7"_s).toString(), u"李四"_s);
    }

    void unopenableDatabaseGivesTheConnectionMessage()
    {
        if (test::TempStation::onPostgres())
            QSKIP("a damaged station file");
        QTemporaryDir dir;
        QFile junk(dir.filePath(u"cjs.db"_s));
        junk.open(QIODevice::WriteOnly);
        // 4096 bytes of 'x' are not a database file, so opening it fails.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        const auto started = station::startDataModule(dir.path(), dir.path(), u"junk"_s);
        QVERIFY(!started.ok);
        // The message ends with the work mode, here the server mode, because no moshi.ini was
        // written.
        QVERIFY2(started.message.startsWith(u"连接失败，请您先进行数据库设置！！当前工作模式：服务器,当前错误提示："_s),
                 qPrintable(started.message));
    }

    void workstationModeNeverCreatesADatabase()
    {
        if (test::TempStation::onPostgres())
            QSKIP("the station file through a shared folder");
        QTemporaryDir dir;
        QFile ini(dir.filePath(u"moshi.ini"_s));
        ini.open(QIODevice::WriteOnly);
        // moshi.ini sets the workstation mode and a shared folder at dir/share, which does not
        // exist yet.
        ini.write(u"[工作模式]\n值=工作站\n[目录]\n值=%1/share\n"_s.arg(dir.path()).toUtf8());
        ini.close();
        const auto started = station::startDataModule(dir.path(), dir.path(), u"ws"_s);
        QVERIFY(!started.ok);
        QVERIFY(started.message.contains(u"当前工作模式：工作站"_s));
        // In workstation mode a missing database is reported as an error and never created.
        QVERIFY(!QFile::exists(dir.filePath(u"share/cjs.db"_s)));

        // the server's database, reached through the shared folder
        QTemporaryDir server;
        QVERIFY(station::startDataModule(server.path(), server.path(), u"server"_s).ok);
        station::closeDatabase(u"server"_s);
        QDir(dir.path()).mkpath(u"share"_s);
        // A database made in server mode is copied into the shared folder, and the workstation
        // then opens it from there.
        QVERIFY(QFile::copy(server.filePath(u"cjs.db"_s), dir.filePath(u"share/cjs.db"_s)));
        const auto opened = station::startDataModule(dir.path(), dir.path(), u"ws"_s);
        QVERIFY2(opened.ok, qPrintable(opened.message));
        QCOMPARE(opened.databasePath, dir.filePath(u"share/cjs.db"_s));
        station::closeDatabase(u"ws"_s);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
