// Backups taken while another desk writes, and restores that check before they touch anything.

#include "books/accounts.h"
#include "books/audit.h"
#include "data/session.h"
#include "data/sql.h"
#include "maintenance/backup.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::maintenance;

namespace {

// A station of several megabytes, so that a copy takes many steps.
void fillStation(test::TempStation& ts, int rows)
{
    // Every row goes in under one transaction, so the inserts commit once; with 400 characters of
    // 水 per row, 12000 rows make some 14 MB of UTF-8 text.
    QSqlQuery q(ts.db());
    QVERIFY(q.exec(u"BEGIN"_s));
    q.prepare(u"insert into 费用登记表 (时间, 资金名称, 金额, 备注) values ('2026-01-01 08:00:00', '其他', 1, ?)"_s);
    const QString filler(400, QChar(u'水'));
    for (int i = 0; i < rows; ++i) {
        // The single positional value is bound again before each exec.
        q.addBindValue(filler);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QVERIFY(q.exec(u"COMMIT"_s));
}

qint64 count(QSqlDatabase db, const QString& table)
{
    QSqlQuery q(db);
    // The helper fails fatally instead of using QVERIFY, because QVERIFY can only return from a
    // void function.
    if (!q.exec(u"select count(*) from "_s + table) || !q.next())
        qFatal("%s", qPrintable(q.lastError().text()));
    return q.value(0).toLongLong();
}

// Every order line of the writing desk is booked together with its customer and the points and
// prepaid money it moved: a consistent copy holds as many of one as of the other, and its books agree.
void writeOrders(QSqlDatabase db, QAtomicInt& stop, QAtomicInt& written)
{
    // Loops until the test thread sets stop.
    while (!stop.loadRelaxed()) {
        // The customer, the order line and the points and prepaid changes go in one transaction,
        // so a consistent copy holds all of them or none.
        const Status s = inTransaction(db, [&] {
            Sql customer(db, u"insert into 客户资料 (客户姓名, 联系电话) values ('并发', '139')"_s);
            customer.run();
            const qint64 id = customer.lastInsertId().toLongLong();
            // The order number joins a fixed prefix to the current row count, so each committed
            // line gets a new number.
            sqlRun(db, u"insert into 产品销售开票 (单据编号, 客户编号, 客户姓名, 数量, 购物日期) values "
                       "('20261212' || (select count(*) from 产品销售开票), :c, '并发', 1, '2026-12-12')"_s,
                   {{u"c"_s, id}});
            // Each new customer gains 3 in points and 50 in prepaid money.
            books::adjustPoints(db, id, Money::fromYuan(3));
            books::adjustPrepaidBalance(db, id, Money::fromYuan(50));
        });
        // written counts only committed transactions; a failed one is not counted, and the loop
        // simply tries again.
        if (s)
            written.fetchAndAddRelaxed(1);
    }
}

// A backup file opened for reading, by path (one connection per file, kept until the program ends).
QSqlDatabase fileDb(const QString& path)
{
    // Connections are named after the path, so opening a file twice reuses the first read-only
    // connection.
    const QString name = u"file:"_s + path;
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    return QSqlDatabase::database(name);
}

bool consistent(QSqlDatabase db)
{
    QSqlQuery q(db);
    // A torn copy would hold a 并发 customer without its line or the reverse; equal counts show each
    // transaction was copied whole.
    return q.exec(u"select (select count(*) from 客户资料 where 客户姓名='并发'), (select count(*) from 产品销售开票 where 客户姓名='并发')"_s) &&
           q.next() && q.value(0).toLongLong() == q.value(1).toLongLong();
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void backupWhileAnotherDeskWritesRestoresConsistently();
    void badBackupIsRefusedAndChangesNothing_data();
    void badBackupIsRefusedAndChangesNothing();
    void namesAndRetention();
};

void TestBackup::backupWhileAnotherDeskWritesRestoresConsistently()
{
    test::TempStation ts;
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    // 12000 rows make the copy long enough for the writer to commit while it runs.
    fillStation(ts, 12000);
    QTemporaryDir out;
    QAtomicInt stop(0), written(0);
    Copied copy;
    int writtenDuringCopy = 0;
    {
        test::DeskThread other(ts, u"writer"_s, [&](QSqlDatabase db) { writeOrders(db, stop, written); });
        // Waits until the writer has committed once, so the count taken next measures only writes
        // made during the copy.
        QTRY_VERIFY(written.loadRelaxed() > 0);
        const int before = written.loadRelaxed();
        int steps = 0;
        // The progress callback counts steps; more than 3 shows the copy ran in several steps.
        copy = backupStation(ts.folder(), out.filePath(u"station.db"_s), [&](qint64, qint64) { ++steps; });
        writtenDuringCopy = written.loadRelaxed() - before;
        // The writer is stopped and joined before the copy's results are checked.
        stop.storeRelaxed(1);
        other.join();
        QVERIFY(steps > 3);
    }
    QVERIFY2(copy.status, qPrintable(copy.status.message));
    QCOMPARE(copy.path, out.filePath(u"station.db"_s));
    QVERIFY(!QFileInfo::exists(copy.path + u".part"_s));
    // The writer kept committing while the copy ran, so the copy did not hold it off.
    QVERIFY2(writtenDuringCopy > 0, "the other desk could not write while the copy ran");
    QVERIFY(checkStationFile(copy.path));

    // The copy restores into the live station: this desk and another one see the restored rows.
    const qint64 linesInCopy = count(fileDb(copy.path), u"产品销售开票"_s);
    QVERIFY2(consistent(fileDb(copy.path)), "the copy is torn");
    // The live station kept growing after the copy, so it has more lines than the copy.
    QVERIFY(count(ts.db(), u"产品销售开票"_s) > linesInCopy);
    QSqlDatabase otherDesk = ts.openSecondConnection(u"reader"_s);
    QCOMPARE(count(otherDesk, u"产品销售开票"_s), count(ts.db(), u"产品销售开票"_s));

    QTemporaryDir safety;
    // The restore mark and the highest id are taken before the restore so they can be compared
    // after it.
    const QString markBefore = readRestoreMark(ts.databasePath());
    const qint64 lastId = ts.scalar(u"select max(id) from 产品销售开票"_s).toLongLong();
    const Restored r = restoreStation(ts.db(), ts.folder(), copy.path, safety.path(), nullptr);
    QVERIFY2(r.status, qPrintable(r.status.message));
    QCOMPARE(count(ts.db(), u"产品销售开票"_s), linesInCopy);
    // Both this desk and the other connection see the copy's count after the restore, without
    // reopening.
    QCOMPARE(count(otherDesk, u"产品销售开票"_s), linesInCopy);
    QVERIFY(consistent(ts.db()));
    // Ids handed out before the restore are never handed out again: they may have gone to head office.
    ts.exec(u"insert into 产品销售开票 (单据编号, 购物日期) values ('恢复后', '2026-12-12')"_s);
    // A line inserted after the restore gets an id above the old maximum, even though the restored
    // copy has fewer lines.
    QVERIFY(ts.scalar(u"select max(id) from 产品销售开票"_s).toLongLong() > lastId);
    ts.exec(u"delete from 产品销售开票 where 单据编号='恢复后'"_s);
    // Each writer line booked its points and its prepaid change, so there are at least two book
    // changes per line.
    QVERIFY(count(ts.db(), u"账簿变动"_s) >= 2 * linesInCopy);
    const QList<books::AuditFinding> findings = books::auditBooks(ts.db());
    // Findings are printed before the check, so a failure shows what differs.
    for (const books::AuditFinding& f : findings)
        qWarning() << f.book << f.subject << f.stored << f.expected;
    QVERIFY(findings.isEmpty());
    // The station as it was is kept.
    QVERIFY(checkStationFile(r.safetyCopy));
    QVERIFY(QFileInfo(r.safetyCopy).absolutePath() == QDir(safety.path()).absolutePath());
    // The safety copy still holds the lines written after the backup, so it has more than the
    // restored copy.
    QVERIFY(count(fileDb(r.safetyCopy), u"产品销售开票"_s) > linesInCopy);
    // No temporary or half-restored files remain in the station folder.
    QVERIFY(QDir(ts.folder()).entryList({u"*.part"_s, u"*.restore"_s, u"恢复中*"_s}, QDir::Files).isEmpty());
    // The file-level checks apply only when the station is not on Postgres.
    if (!test::TempStation::onPostgres()) {
        // Other desks sharing the file can see that a restore happened.
        QVERIFY(checkStationFile(ts.databasePath()));
        QVERIFY(readRestoreMark(ts.databasePath()) != markBefore);
    }
}

void TestBackup::badBackupIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("pages overwritten") << "corrupt";
    QTest::newRow("not a database") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("a database of something else") << "foreign";
    QTest::newRow("missing") << "missing";
}

void TestBackup::badBackupIsRefusedAndChangesNothing()
{
    QFETCH(QString, kind);
    test::TempStation ts;
    Session::current() = Session{};
    Session::current().stationFolder = ts.folder();
    // 2000 rows of about 1.2 kB each put the overwritten range below well inside the file.
    fillStation(ts, 2000);
    // A known customer whose count must survive a refused restore.
    ts.exec(u"insert into 客户资料 (客户姓名) values ('原来的客户')"_s);
    QTemporaryDir dir;
    const Copied good = backupStation(ts.folder(), dir.filePath(u"good.db"_s));
    QVERIFY(good.status);
    const QString bad = dir.filePath(u"bad.db"_s);
    QByteArray bytes;
    {
        QFile f(good.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    // Truncated keeps the first half; corrupt overwrites four 4096-byte blocks starting 8192 bytes
    // in; text and empty replace the whole content.
    if (kind == u"truncated"_s)
        bytes.truncate(bytes.size() / 2);
    else if (kind == u"corrupt"_s)
        bytes.replace(4096 * 2, 4096 * 4, QByteArray(4096 * 4, '\xAB'));
    else if (kind == u"text"_s)
        bytes = "这不是数据库\n";
    else if (kind == u"empty"_s)
        bytes.clear();
    // Foreign is a valid SQLite database with an unrelated table; missing writes no file at all.
    if (kind == u"foreign"_s) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"foreign"_s);
        db.setDatabaseName(bad);
        QVERIFY(db.open());
        QSqlQuery(db).exec(u"create table 别的表 (a)"_s);
        db.close();
    } else if (kind != u"missing"_s) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The foreign connection's handle went out of scope in its branch, so its name can be removed
    // here.
    QSqlDatabase::removeDatabase(u"foreign"_s);

    // checkStationFile already refuses each kind before the restore is tried.
    QVERIFY(!checkStationFile(bad));
    const qint64 customers = count(ts.db(), u"客户资料"_s);
    QTemporaryDir safety;
    const Restored r = restoreStation(ts.db(), ts.folder(), bad, safety.path(), nullptr);
    QVERIFY(!r.status);
    // The refusal's message starts with kRestoreFailed, the customer count is unchanged and no
    // temporary files are left.
    QVERIFY2(r.status.message.startsWith(QString::fromUtf8(kRestoreFailed)), qPrintable(r.status.message));
    QCOMPARE(count(ts.db(), u"客户资料"_s), customers);
    QVERIFY(QDir(ts.folder()).entryList({u"*.part"_s, u"*.restore"_s, u"恢复中*"_s}, QDir::Files).isEmpty());
    if (!test::TempStation::onPostgres())
        QVERIFY(checkStationFile(ts.databasePath()));
}

void TestBackup::namesAndRetention()
{
    // backupFileName adds .db only once: a name already ending in .db is kept.
    QCOMPARE(backupFileName(u"/b/周一"_s), u"/b/周一.db"_s);
    QCOMPARE(backupFileName(u"/b/周一.db"_s), u"/b/周一.db"_s);
    const QDateTime now(QDate(2026, 12, 12), QTime(18, 5, 9));
    QCOMPARE(datedBackupName(now), u"桶装水2026-12-12 18-05-09.db"_s);

    test::TempStation ts;
    QTemporaryDir dir;
    // Creates an empty file with that name in the backup folder.
    auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    touch(u"桶装水2026-10-01 08-00-00.db"_s);         // older than 30 days: goes
    touch(u"桶装水2026-10-01 08-00-00 (2).db"_s);     // likewise
    touch(u"桶装水2026-12-01 08-00-00.db"_s);         // young: stays
    touch(u"周一.db"_s);                              // a backup taken by hand: never removed

    // Two closes within one second: the second copy takes a free name.
    const Copied first = automaticBackup(ts.folder(), dir.path(), 30, now);
    const Copied second = automaticBackup(ts.folder(), dir.path(), 30, now);
    QVERIFY(first.status && second.status);
    QCOMPARE(QFileInfo(first.path).fileName(), u"桶装水2026-12-12 18-05-09.db"_s);
    QCOMPARE(QFileInfo(second.path).fileName(), u"桶装水2026-12-12 18-05-09 (2).db"_s);
    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // Both dated files older than 30 days are gone, including the (2) variant; the 11-day-old
    // file, the hand-named one and the two new copies remain, listed in name order.
    QCOMPARE(left, (QStringList{u"周一.db"_s, u"桶装水2026-12-01 08-00-00.db"_s, u"桶装水2026-12-12 18-05-09 (2).db"_s,
                                u"桶装水2026-12-12 18-05-09.db"_s}));

    // A folder that is gone fails, and the date of the last backup stays.
    const Copied gone = automaticBackup(ts.folder(), dir.filePath(u"没有"_s), 30, now);
    // A missing backup folder makes the backup fail.
    QVERIFY(!gone.status);
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
