#include "fourdesks.h"

#include "orders/orderentry.h"

#include <QElapsedTimer>
#include <QMutex>
#include <latch>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace wd::bench {

DeskLoad fourDesksSaving(const std::function<QString(const QString&)>& open, const std::function<void(const QString&)>& close,
                         const Samples& samples, double seconds)
{
    constexpr int kDesks = 4;
    struct Desk {
        int orders = 0, failures = 0;
        QString firstFailure;
        qint64 endNs = 0;
    };
    Desk desks[kDesks];
    // The program's list of basket keys is one for all windows: desks take turns at it.
    QMutex baskets;
    std::latch ready(kDesks);
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> startNs{0};
    std::vector<std::thread> threads;
    for (int d = 0; d < kDesks; ++d) {
        threads.emplace_back([&, d] {
            Desk& desk = desks[d];
            const QString name = u"bench-desk-%1"_s.arg(d);
            const QString error = open(name);
            if (!error.isEmpty()) {
                desk.failures = 1;
                desk.firstFailure = error;
                ready.count_down();
                return;
            }
            {
                QSqlDatabase db = QSqlDatabase::database(name);
                // Stock enough for every desk's orders: a refusal for want of stock is not what is timed.
                // A refusal here is counted like a refused save; the desks go on.
                if (d == 0) {
                    try {
                        sqlRun(db, u"update 库存总表 set 数量=数量+1000000"_s);
                    } catch (const SqlError& e) {
                        desk.failures = 1;
                        desk.firstFailure = u"库存：%1"_s.arg(e.text());
                    }
                }
                ready.arrive_and_wait();
                qint64 expected = 0;
                startNs.compare_exchange_strong(expected, clock.nsecsElapsed());
                const qint64 until = startNs.load() + qint64(seconds * 1e9);
                for (int rep = d; clock.nsecsElapsed() < until; rep += kDesks) {
                    std::unique_ptr<orders::OrderEntry> entry;
                    orders::OrderInput input;
                    QString failure;
                    try {
                        {
                            const QMutexLocker turn(&baskets);
                            entry = std::make_unique<orders::OrderEntry>(db);
                        }
                        // Loading the customer and filling the basket read and write too: on the
                        // file another desk's commit may refuse them as it may refuse the save.
                        threeLineOrder(*entry, input, samples, rep);
                        const orders::SaveResult r = entry->save(input);
                        if (!r.status.ok)
                            failure = r.status.message;
                    } catch (const SqlError& e) {
                        failure = e.text();
                    } catch (const std::exception& e) {
                        // Whatever a desk meets is a failed save to count, never the end of the run.
                        failure = QString::fromUtf8(e.what());
                    }
                    if (failure.isEmpty())
                        ++desk.orders;
                    else if (desk.failures++ == 0)
                        desk.firstFailure = failure;
                    const QMutexLocker turn(&baskets);
                    entry.reset();
                }
                desk.endNs = clock.nsecsElapsed();
            }
            close(name);
        });
    }
    for (std::thread& t : threads)
        t.join();
    DeskLoad load;
    qint64 end = 0;
    for (const Desk& desk : desks) {
        load.orders += desk.orders;
        load.failures += desk.failures;
        if (load.firstFailure.isEmpty())
            load.firstFailure = desk.firstFailure;
        end = std::max(end, desk.endNs);
    }
    load.seconds = end > startNs ? (end - startNs) / 1e9 : 0;
    return load;
}

}  // namespace wd::bench
