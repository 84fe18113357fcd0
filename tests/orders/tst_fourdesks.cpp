// Four desks saving, shipping and collecting at once, each on a connection and a thread of its
// own, for a minute (WATERDESK_FOURDESKS_SECONDS shortens or lengthens it). Afterwards no number
// was handed out twice, every balance equals what was booked, and no lock or database error
// reached a clerk.

#include "booksfixture.h"
#include "orders/shipping.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <latch>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace wd;
using namespace wd::orders;
using namespace wd::test;

class TestFourDesks : public QObject {
    Q_OBJECT

    struct Desk {
        QStringList orderNumbers, shippingNumbers;
        QMap<qint64, int> ordersOf;  // customer id → orders saved
        int batchesShipped = 0, linesShipped = 0, linesCollected = 0, skipped = 0;
        QStringList refusals;  // messages a clerk would have seen
        qint64 firstStartNs = 0, lastEndNs = 0;
    };

    static double seconds()
    {
        bool ok = false;
        const double s = qEnvironmentVariable("WATERDESK_FOURDESKS_SECONDS").toDouble(&ok);
        return ok && s > 0 ? s : 60.0;
    }

    // A 3-line order for the customer, paid by kind; its number, or the refusal in desk.
    static void saveOrder(QSqlDatabase db, Desk& desk, qint64 customer, const QString& kind, int rep)
    {
        std::unique_ptr<OrderEntry> e;
        {
            const std::lock_guard turn(entryTurns());
            e = std::make_unique<OrderEntry>(db);
        }
        const auto record = e->customerById(customer);
        const CustomerFacts f = e->load(*record);
        e->setPaymentKind(kind);
        for (const qint64 product : {kPure, kMineral, kBucket})
            e->addProduct(product, f.type);
        e->setQuantity(e->lines().first().row, QString::number(1 + rep % 3));
        OrderInput in;
        in.name = f.name;
        in.phone = f.phone;
        in.code = f.code;
        in.type = f.type;
        in.company = f.company;
        in.region = f.region;
        in.subRegion = f.subRegion;
        in.address = f.address;
        in.remark = f.remark;
        in.warehouse = u"主库房"_s;
        in.worker = u"张三"_s;
        in.lastOrderTime = f.lastOrderTime;
        in.prepaidShown = f.prepaidBalance;
        in.owedShown = Money::fromUnits(f.owedBuckets * Money::kScale);
        in.signedShown = f.signedCount;
        const SaveResult r = e->save(in);
        if (r.status) {
            desk.orderNumbers << r.orderNumber;
            ++desk.ordersOf[customer];
        } else {
            desk.refusals << r.status.message;
        }
        const std::lock_guard turn(entryTurns());
        e.reset();
    }

    static QList<qint64> idsOf(const QList<BatchLine>& lines)
    {
        QList<qint64> ids;
        for (const BatchLine& l : lines)
            ids << l.id;
        return ids;
    }

private slots:
    void fourDesksSavingShippingAndCollectingKeepTheBooks()
    {
        BooksStation books;
        TempStation& st = books.st;
        // Enough stock and tickets for a minute of orders; the books open again at these balances.
        st.exec(u"delete from 账簿变动"_s);
        st.exec(u"delete from 账簿事件"_s);
        st.exec(u"update 库存总表 set 数量=100000"_s);
        st.exec(u"insert into 库存总表 (库房名称,产品名称,数量) values ('主库房','空桶',100000)"_s);
        st.exec(u"update 空桶库存表 set 数量=1000"_s);
        st.exec(u"update 客户水票总表 set 还剩数量=100000"_s);
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'李四','纯净水',100000)"_s.arg(books.li));
        {
            Transaction tx(st.db());
            upgrade::openBookMoves(st.db());
            tx.commit();
        }
        QVERIFY2(books.findings().isEmpty(), qPrintable(books.findings().join(u'\n')));
        const qint64 visitsBefore = st.scalar(u"select sum(订水总次数) from 客户资料"_s).toLongLong();
        const Money amountBefore = Money::fromDb(st.scalar(u"select sum(订水总金额) from 客户资料"_s));

        constexpr int kDesks = 4;
        const double runFor = seconds();
        Desk desks[kDesks];
        std::latch ready(kDesks);
        QElapsedTimer clock;
        clock.start();
        const qint64 until = qint64(runFor * 1e9);
        const auto work = [&](int d, QSqlDatabase db) {
            Desk& desk = desks[d];
            const QStringList kinds{u"现金"_s, u"水票"_s, u"签单"_s};
            const ShippingService shipping(db);
            const CollectionService collection(db);
            ready.arrive_and_wait();
            desk.firstStartNs = clock.nsecsElapsed();
            for (int rep = 0; clock.nsecsElapsed() < until; ++rep) {
                // Every desk ships and collects whatever is open, its own and the others' orders:
                // lines another desk took meanwhile are skipped, never booked twice.
                try {
                    saveOrder(db, desk, rep % 2 ? books.li : books.wang, kinds.at((rep + d) % kinds.size()), rep);
                    const QList<qint64> open = idsOf(openLines(db, OpenLines::Unshipped, {}));
                    if (!open.isEmpty()) {
                        const BatchResult r = shipping.shipBatch(open, {});
                        if (!r.status) {
                            desk.refusals << r.status.message;
                        } else if (r.skipped < open.size()) {
                            ++desk.batchesShipped;
                            desk.linesShipped += int(open.size()) - r.skipped;
                            desk.shippingNumbers << r.shippingNumber;
                        }
                        desk.skipped += r.skipped;
                    }
                    const QList<qint64> unpaid = idsOf(openLines(db, OpenLines::Unpaid, {}));
                    if (!unpaid.isEmpty() && rep % 2) {
                        const BatchCollectionResult r = collection.collectBatch(unpaid, std::nullopt, u"主库房"_s);
                        if (!r.status)
                            desk.refusals << r.status.message;
                        desk.linesCollected += r.collected;
                        desk.skipped += r.skipped;
                    }
                } catch (const SqlError& e) {
                    desk.refusals << e.text();
                }
                desk.lastEndNs = clock.nsecsElapsed();
            }
        };
        {
            std::vector<std::unique_ptr<DeskThread>> threads;
            for (int d = 0; d < kDesks; ++d)
                threads.push_back(std::make_unique<DeskThread>(st, u"desk-%1"_s.arg(d),
                                                               [&, d](QSqlDatabase db) { work(d, db); }));
        }

        QStringList orderNumbers, shippingNumbers, refusals;
        QMap<qint64, int> ordersOf;
        int linesShipped = 0, linesCollected = 0;
        for (const Desk& desk : desks) {
            orderNumbers << desk.orderNumbers;
            shippingNumbers << desk.shippingNumbers;
            refusals << desk.refusals;
            for (auto it = desk.ordersOf.begin(); it != desk.ordersOf.end(); ++it)
                ordersOf[it.key()] += it.value();
            linesShipped += desk.linesShipped;
            linesCollected += desk.linesCollected;
        }
        // They really ran at the same time: each desk began before every other one was done.
        for (const Desk& a : desks)
            for (const Desk& b : desks)
                QVERIFY(a.firstStartNs < b.lastEndNs);
        qInfo("%s: %lld orders (%.1f/s), %lld shipping batches, %d lines shipped, %d collected, %d skipped, %lld refusals",
              TempStation::onPostgres() ? "PostgreSQL" : "SQLite", qlonglong(orderNumbers.size()),
              orderNumbers.size() / runFor, qlonglong(shippingNumbers.size()), linesShipped, linesCollected,
              desks[0].skipped + desks[1].skipped + desks[2].skipped + desks[3].skipped, qlonglong(refusals.size()));

        // No lock wait that ran out, no deadlock, no database error reached a clerk.
        const QSet<QString> distinct(refusals.begin(), refusals.end());
        for (const QString& r : distinct)
            qInfo("refused %lld times: %s", qlonglong(refusals.count(r)), qPrintable(r));
        QCOMPARE(refusals, QStringList());
        for (const Desk& desk : desks)
            QVERIFY2(!desk.orderNumbers.isEmpty(), "every desk saved");

        // No number handed out twice, and the station holds exactly the orders the desks saved.
        QCOMPARE(QSet<QString>(orderNumbers.begin(), orderNumbers.end()).size(), orderNumbers.size());
        QCOMPARE(QSet<QString>(shippingNumbers.begin(), shippingNumbers.end()).size(), shippingNumbers.size());
        QCOMPARE(st.scalar(u"select count(distinct 单据编号) from 产品销售开票"_s).toLongLong(), qlonglong(orderNumbers.size()));
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票"_s).toLongLong(), 3 * qlonglong(orderNumbers.size()));
        QCOMPARE(st.scalar(u"select count(distinct 发货单号) from 产品销售开票 where 发货单号 is not null"_s).toLongLong(),
                 qlonglong(shippingNumbers.size()));
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票 where 发货完毕=1"_s).toLongLong(), qlonglong(linesShipped));
        QCOMPARE(st.scalar(u"select count(*) from 产品销售开票 where 交款完毕=1"_s).toLongLong(), qlonglong(linesCollected));

        // No lost update: the customers' totals moved by exactly the orders saved, and every
        // balance equals the sum of its moves.
        QCOMPARE(st.scalar(u"select sum(订水总次数) from 客户资料"_s).toLongLong(), visitsBefore + qlonglong(orderNumbers.size()));
        const Money booked = Money::fromDb(st.scalar(u"select sum(应付货款) from 产品销售开票"_s));
        QCOMPARE(Money::fromDb(st.scalar(u"select sum(订水总金额) from 客户资料"_s)).units(),
                 (amountBefore + booked).units());
        for (auto it = ordersOf.begin(); it != ordersOf.end(); ++it)
            QCOMPARE(st.scalar(u"select count(distinct 单据编号) from 产品销售开票 where 客户编号=%1"_s.arg(it.key())).toInt(),
                     it.value());
        QCOMPARE(books.findings(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFourDesks)
#include "tst_fourdesks.moc"
