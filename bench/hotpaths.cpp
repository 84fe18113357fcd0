#include "hotpaths.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/sql.h"
#include "callerid/dispatch.h"
#include "callerid/modem.h"
#include "callerid/serialbox.h"
#include "orders/callorderform.h"
#include "ui/prompter.h"
#include "customers/customersearch.h"
#include "customers/tracking.h"
#include "finance/performance.h"
#include "orders/orderedit.h"
#include "orders/orderentry.h"
#include "orders/shipping.h"
#include "shell/boardservice.h"
#include "finance/monthly.h"
#include "finance/settlement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wd::bench {

namespace {
// Under measurement no box may wait for a click (a number shared by several customers asks).
class QuietPrompter final : public Prompter {
public:
    void inform(const QString&, const QString&) override {}
    void warn(const QString&, const QString&) override {}
    bool confirm(const QString&, const QString&) override { return true; }
};
// A desk ringing through a real device layer: the simulated box, or a modem on a pty. A run
// rings and waits until the caller's window is up, filled and painted.
// The call windows a dispatcher holds open, closed and gone.
void closeForms(callerid::CallDispatcher& dispatcher)
{
    for (orders::CallOrderForm* form : dispatcher.openForms())
        form->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What a path sets up once per database: timed on the file and then on the server, it is made
// again for the server's connection.
template <typename T>
struct ForConnection {
    std::unique_ptr<T> rig;
    QString connection;
    T& on(QSqlDatabase db, const std::function<std::unique_ptr<T>(QSqlDatabase)>& make)
    {
        if (!rig || connection != db.connectionName()) {
            rig.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            rig = make(db);
            connection = db.connectionName();
        }
        return *rig;
    }
};

class RingRig : public QObject {
public:
    explicit RingRig(QSqlDatabase db) : dispatcher_(db, nullptr, QString())
    {
        connect(&dispatcher_, &callerid::CallDispatcher::formOpened, this,
                [this](orders::CallOrderForm* form) { form->installEventFilter(this); });
    }
    ~RingRig() override
    {
        device_.reset();
        if (master_ >= 0)
            ::close(master_);
    }
    bool startBox()
    {
        box_ = std::make_shared<callerid::SimulatedSwind>();
        auto* device = new callerid::SerialBoxDevice(box_, u"四路"_s, 1);
        device_.reset(device);
        connect(device, &callerid::CallerIdDevice::callReported, &dispatcher_, &callerid::CallDispatcher::enqueue);
        return device->start();
    }
    bool startModem()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return false;
        auto* modem = new callerid::ModemDevice(QString::fromLocal8Bit(::ptsname(master_)));
        device_.reset(modem);
        modem->setIntervals(1, 5000);
        connect(modem, &callerid::CallerIdDevice::callReported, &dispatcher_, &callerid::CallDispatcher::enqueue);
        if (!modem->start())
            return false;
        // The modem takes the first dialect.
        QByteArray got;
        char c = 0;
        while (!got.endsWith('\r')) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (::read(master_, &c, 1) == 1)
                got += c;
        }
        ::write(master_, "\r\nOK\r\n", 6);
        QElapsedTimer t;
        t.start();
        while (modem->dialogue().phase() != callerid::ModemDialogue::Phase::Waiting && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return modem->dialogue().phase() == callerid::ModemDialogue::Phase::Waiting;
    }
    void ring(int rep, const QString& number)
    {
        painted_ = nullptr;
        if (box_) {
            box_->ring(rep % box_->lineCount(), u"0"_s + number);  // the box drops a leading 0
        } else {
            const QByteArray report = "RING\r\n\r\nDATE = 1212\r\nTIME = 0930\r\nNMBR = " + number.toLatin1() + "\r\n\r\n";
            ::write(master_, report.constData(), size_t(report.size()));
        }
        QElapsedTimer t;
        t.start();
        while (!shown(number) && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!shown(number))
            qFatal("no call window for %s", qPrintable(number));
    }
    void closeWindows() { closeForms(dispatcher_); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted_ = watched;
        return false;
    }

private:
    bool shown(const QString& number) const
    {
        orders::CallOrderForm* form = dispatcher_.formFor(number);
        // The lookup runs before the window returns to the event loop: painted is filled.
        return form && form->isVisible() && painted_ == form;
    }
    callerid::CallDispatcher dispatcher_;
    std::unique_ptr<callerid::CallerIdDevice> device_;
    std::shared_ptr<callerid::SimulatedSwind> box_;
    int master_ = -1;
    QObject* painted_ = nullptr;
};

}  // namespace

Samples takeSamples(QSqlDatabase db, int count)
{
    Samples s;
    QRandomGenerator rng(42);
    const qint64 maxId = sqlScalar(db, u"select max(id) from 客户资料"_s).toLongLong();
    for (int i = 0; i < count && maxId > 0; ++i) {
        const qint64 id = 1 + qint64(rng.bounded(quint64(maxId)));
        Sql q(db, u"select 联系电话, 客户姓名 from 客户资料 where id=:id"_s, {{u"id"_s, id}});
        const auto rows = q.all();
        if (rows.isEmpty())
            continue;
        // a caller-ID box reports the whole first number
        s.phones << rows.first().value(0).toString().section(QLatin1Char(','), 0, 0);
        s.customers << id;
        const QString name = rows.first().value(1).toString();
        if (name.size() >= 3)
            s.nameParts << name.left(3);
    }
    Sql p(db, u"select id from 产品列表 where 产品类型='桶装水' order by id limit 3"_s);
    for (const auto& r : p.all())
        s.products << r.value(0).toLongLong();
    s.warehouse = sqlScalar(db, u"select 库房名称 from 库房名称 order by id limit 1"_s).toString();
    return s;
}

namespace {

// A trace whose contains-search (its first like) is replaced by the bare question to the
// trigram table: the typed text anywhere in the column, no escaping needed for these samples.
QList<TracedStatement> withIndexFloorLookup(QList<TracedStatement> trace, const QString& text, const QString& typed)
{
    for (TracedStatement& t : trace) {
        if (t.text.contains(QLatin1String(" like "))) {
            t = TracedStatement{text, {QVariant(QLatin1Char('%') + typed + QLatin1Char('%'))}};
            break;
        }
    }
    return trace;
}

}  // namespace

void threeLineOrder(orders::OrderEntry& entry, orders::OrderInput& input, const Samples& samples, int rep)
{
    const qint64 id = samples.customers.at(rep % samples.customers.size());
    const auto record = entry.customerById(id);
    const orders::CustomerFacts f = entry.load(*record);
    entry.setPaymentKind(QString::fromUtf8(orders::kCash));
    for (qint64 p : samples.products)
        entry.addProduct(p, f.type);
    input = {};
    input.name = f.name;
    input.phone = f.phone;
    input.code = f.code;
    input.type = f.type;
    input.company = f.company;
    input.region = f.region;
    input.subRegion = f.subRegion;
    input.address = f.address;
    input.remark = f.remark;
    input.warehouse = samples.warehouse;
    input.worker = QString::fromUtf8(orders::kNoWorker);
    input.lastOrderTime = f.lastOrderTime;
    input.prepaidShown = f.prepaidBalance;
}

QList<HotPath> hotPaths(const Samples& samples)
{
    // The board comes before the paths that add order lines: it is to be timed on the day as the
    // station holds it.
    QList<HotPath> paths;

    // A call comes in: the number is looked up and the order form is loaded with every fact.
    {
        auto entry = std::make_shared<std::unique_ptr<orders::OrderEntry>>();
        HotPath h;
        h.name = u"来电→订水单就绪"_s;
        h.onServer = true;
        h.target = u"< 1.5 ms, ≤ 1.5× floor, < 100 pages"_s;
        h.targetMs = 1.5;
        h.targetRatio = 1.5;
        h.targetPages = 100;
        h.prepare = [entry](QSqlDatabase, int) { entry->reset(); };
        // The number straight through the trigram table's own like, then the loading steps as run.
        h.indexFloor = [samples](const QList<TracedStatement>& trace, int rep) {
            return withIndexFloorLookup(trace, u"select * from 客户资料 where id in (select rowid from "
                                                              "客户资料检索 where 联系电话 like ?)"_s,
                                        samples.phones.at(rep % samples.phones.size()));
        };
        h.run = [entry, samples](QSqlDatabase db, int rep) {
            *entry = std::make_unique<orders::OrderEntry>(db);
            (*entry)->loadCaller(samples.phones.at(rep % samples.phones.size()));
        };
        paths << h;
    }

    // A number reaches the dispatch: the call form opens filled with the caller's facts and the
    // call's history row is written. The forms of the previous repetition close untimed.
    {
        auto dispatcher = std::make_shared<ForConnection<callerid::CallDispatcher>>();
        HotPath h;
        h.name = u"来电分派→来电订水窗"_s;
        h.onServer = true;
        h.target = u"< 60 ms"_s;
        h.targetMs = 60;
        h.readOnly = false;
        h.prepare = [dispatcher](QSqlDatabase, int) {
            if (dispatcher->rig)
                closeForms(*dispatcher->rig);
        };
        h.run = [dispatcher, samples](QSqlDatabase db, int rep) {
            callerid::CallDispatcher& d = dispatcher->on(db, [](QSqlDatabase db) {
                static QuietPrompter quiet;
                Prompter::install(&quiet);
                return std::make_unique<callerid::CallDispatcher>(db, nullptr, QString());
            });
            callerid::IncomingCall call;
            call.number = samples.phones.at(rep % samples.phones.size());
            d.dispatch(call);
            // The whole dispatch: the window up and painted, then the call's history row written.
            while (d.recordPending())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        paths << h;
    }

    // A caller rings: through the device layer, the dispatch, the lookup and the window, until
    // the window is painted with the caller loaded (its history row is written after that, and
    // before the next ring). The simulated box is polled as a real one is (a ring waits for the
    // next poll, not woken by the simulation); the modem's report arrives whole.
    for (const bool box : {true, false}) {
        auto rig = std::make_shared<ForConnection<RingRig>>();
        HotPath h;
        h.name = box ? u"盒响铃→来电窗显示并填好"_s : u"猫响铃→来电窗显示并填好"_s;
        h.onServer = true;
        h.target = u"p95 < 100 ms"_s;
        h.targetP95Ms = 100;
        h.readOnly = false;
        h.prepare = [rig](QSqlDatabase, int) {
            if (rig->rig)
                rig->rig->closeWindows();
        };
        h.run = [rig, samples, box](QSqlDatabase db, int rep) {
            RingRig& r = rig->on(db, [box](QSqlDatabase db) {
                static QuietPrompter quiet;
                Prompter::install(&quiet);
                auto made = std::make_unique<RingRig>(db);
                if (!(box ? made->startBox() : made->startModem()))
                    qFatal("the ringing device does not start");
                return made;
            });
            r.ring(rep, samples.phones.at(rep % samples.phones.size()));
        };
        paths << h;
    }

    // The order board's refresh: today's lines and the sixteen figures.
    {
        HotPath h;
        h.name = u"订单看板刷新"_s;
        h.onServer = true;
        h.target = u"< 8 ms, ≤ 1.5× floor"_s;
        h.targetMs = 8;
        h.targetRatio = 1.5;
        // On the station's last day of orders, not on the calendar's today: a station generated
        // earlier has no lines today.
        auto day = std::make_shared<QDate>();
        h.prepare = [day](QSqlDatabase db, int) {
            // Bound as text: a literal such as '2031' would be compared as a number on the file.
            if (!day->isValid())
                *day = dates::parseDate(sqlScalar(db, u"select max(购物日期) from 产品销售开票 where 购物日期<:d"_s,
                                                  {{u"d"_s, dates::isoDate(QDate::currentDate().addDays(1))}})
                                            .toString());
        };
        h.run = [day](QSqlDatabase db, int) {
            FixedClock clock(QDateTime(day->isValid() ? *day : QDate::currentDate(), QTime(12, 0)));
            const ClockGuard at(&clock);
            shell::BoardService board(db);
            const auto r = board.refresh(shell::BoardFilter{});
            (void)r;
        };
        paths << h;
    }

    // The customer list's contains-search, with the first screen of rows.
    {
        HotPath h;
        h.name = u"客户模糊查询"_s;
        h.onServer = true;
        h.target = u"< 2 ms"_s;
        h.targetMs = 2;
        h.indexFloor = [samples](const QList<TracedStatement>& trace, int rep) {
            return withIndexFloorLookup(trace, u"select id from 客户资料 where id in (select rowid from "
                                                              "客户资料检索 where 客户姓名 like ?) order by id"_s,
                                        samples.nameParts.at(rep % samples.nameParts.size()));
        };
        h.run = [samples](QSqlDatabase db, int rep) {
            customers::CustomerFilter f;
            f.name = samples.nameParts.at(rep % samples.nameParts.size());
            (void)customers::searchCustomers(db, f, 200);
        };
        paths << h;
    }

    // The tracking window of a customer who has ordered for ten years: the header, every list
    // of every page (as the clerk leafs through them) and the chart of the months.
    {
        auto customer = std::make_shared<qint64>(0);
        HotPath h;
        h.name = u"十年老客户追踪"_s;
        h.onServer = true;
        h.target = u"< 30 ms"_s;
        h.targetMs = 30;
        h.prepare = [customer, samples](QSqlDatabase db, int) {
            if (*customer != 0)
                return;
            // Of the sampled customers, the one whose first order is the oldest.
            QString oldest;
            for (qint64 id : samples.customers) {
                const QString first = sqlScalar(db, u"select min(购物日期) from 产品销售开票 where 客户编号=:c"_s,
                                                {{u"c"_s, id}})
                                          .toString();
                if (!first.isEmpty() && (oldest.isEmpty() || first < oldest)) {
                    oldest = first;
                    *customer = id;
                }
            }
        };
        h.run = [customer](QSqlDatabase db, int) {
            namespace tracking = customers::tracking;
            (void)tracking::header(db, *customer);
            for (const QList<tracking::List>& page : tracking::pages())
                (void)tracking::rows(db, *customer, page, {});
            (void)tracking::rows(db, *customer, tracking::List::OrderSummary, {});
            (void)tracking::quantityByMonth(db, *customer);
        };
        paths << h;
    }

    // Product statistics over the station's last year: the quantity per product and per worker.
    {
        auto last = std::make_shared<QDate>();
        HotPath h;
        h.name = u"一年产品销售统计"_s;
        h.onServer = true;
        h.target = u"< 300 ms"_s;
        h.targetMs = 300;
        // The generated orders run up to today; a text bound like '2031' would be compared
        // as a number against this column, so the last day is not looked up that way.
        h.prepare = [last](QSqlDatabase, int) { *last = QDate::currentDate(); };
        h.run = [last](QSqlDatabase db, int) {
            const QDate from = last->addYears(-1).addDays(1);
            (void)performance::productSales(db, from, *last);
            (void)performance::workerSales(db, from, *last);
        };
        paths << h;
    }

    // Saving an order of three lines.
    {
        auto entry = std::make_shared<std::unique_ptr<orders::OrderEntry>>();
        auto input = std::make_shared<orders::OrderInput>();
        HotPath h;
        h.name = u"保存3行订单"_s;
        h.onServer = true;
        h.target = u"< 20 ms, ≤ 1.5× floor"_s;
        h.targetMs = 20;
        h.targetRatio = 1.5;
        h.readOnly = false;
        h.prepare = [entry, input, samples](QSqlDatabase db, int rep) {
            *entry = std::make_unique<orders::OrderEntry>(db);
            threeLineOrder(**entry, *input, samples, rep);
        };
        h.run = [entry, input](QSqlDatabase, int) {
            const orders::SaveResult r = (*entry)->save(*input);
            if (!r.status.ok)
                qFatal("save failed: %s", qPrintable(r.status.message));
        };
        paths << h;
    }

    // Shipping a batch of 50 ticked lines: one transaction, the batch note's rows.
    {
        auto ids = std::make_shared<QList<qint64>>();
        HotPath h;
        h.name = u"成批发货50单"_s;
        h.onServer = true;
        h.target = u"< 60 ms"_s;
        h.targetMs = 60;
        h.readOnly = false;
        h.prepare = [ids](QSqlDatabase db, int rep) {
            ids->clear();
            Transaction tx(db);
            for (int i = 0; i < 50; ++i) {
                Sql q(db, u"insert into 产品销售开票 (单据编号,购物日期,产品名称,数量,应付货款,收款方式,发货完毕,交款完毕) "
                                         "values (:bh,:day,'纯净水',2,25,'现金',0,0)"_s,
                      {{u"bh"_s, u"B%1-%2"_s.arg(rep).arg(i)},
                       {u"day"_s, QDate::currentDate().toString(Qt::ISODate)}});
                q.run();
                *ids << q.lastInsertId().toLongLong();
            }
            tx.commit();
        };
        h.run = [ids](QSqlDatabase db, int) {
            if (!orders::ShippingService(db).shipBatch(*ids, {}).status)
                qFatal("batch shipping failed");
        };
        paths << h;
    }

    // Opening an order for editing: its lines, its customer with every fact, its basket.
    {
        auto number = std::make_shared<QString>();
        auto entry = std::make_shared<std::unique_ptr<orders::OrderEntry>>();
        HotPath h;
        h.name = u"打开订单修改"_s;
        h.onServer = true;
        h.target = u"< 30 ms"_s;
        h.targetMs = 30;
        h.readOnly = false;
        h.prepare = [number, entry, samples](QSqlDatabase db, int rep) {
            entry->reset();
            *number = sqlScalar(db, u"select 单据编号 from 产品销售开票 where 客户编号=:c order by id desc limit 1"_s,
                                {{u"c"_s, samples.customers.at(rep % samples.customers.size())}})
                          .toString();
        };
        h.run = [number, entry](QSqlDatabase db, int) {
            orders::OrderEditService service(db);
            const auto order = service.read(*number);
            if (!order)
                return;
            *entry = std::make_unique<orders::OrderEntry>(db);
            if (const auto customer = (*entry)->customerById(order->customerId))
                (*entry)->load(*customer);
            (*entry)->setPaymentKind(order->paymentKind);
            service.fillBasket((*entry)->basketKey(), *order);
        };
        paths << h;
    }

    // Settling a busy day: 500 orders of every payment kind with their money rows, the day's
    // figures computed inside one transaction, the stored day replaced, the stock snapshotted.
    {
        HotPath h;
        h.name = u"日结500单"_s;
        h.onServer = true;
        h.target = u"< 60 ms"_s;
        h.targetMs = 60;
        h.readOnly = false;
        static const QDate busyDay(kBusyYear, kBusyMonth, kBusyDayOfMonth);
        h.prepare = [](QSqlDatabase db, int) {
            const dates::DayRange range = dates::dayRange(busyDay);
            if (sqlScalar(db, u"select count(*) from 产品销售开票 where 购物日期>=:a and 购物日期<:b"_s,
                          {{u"a"_s, range.from}, {u"b"_s, range.to}})
                    .toInt() > 0)
                return;
            static const char* const payments[] = {"现金", "现金", "现金", "水票", "签单", "水卡", "预付款", "免费"};
            Transaction tx(db);
            for (int i = 0; i < 500; ++i) {
                const QString number = dates::compactDate(busyDay) + u"%1"_s.arg(i + 1, 4, 10, QLatin1Char('0'));
                const QString at = dates::isoDate(busyDay) + u" %1:%2:00"_s.arg(7 + i / 50, 2, 10, QLatin1Char('0'))
                                                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
                const QString payment = QString::fromUtf8(payments[i % 8]);
                const bool cash = payment == u"现金"_s;
                for (int l = 0; l < 1 + i % 2; ++l)
                    sqlRun(db,
                           u"insert into 产品销售开票 (单据编号,购物日期,结算日期,签单日期,产品类型,产品名称,数量,已发数量,回桶数量,"
                           "应付货款,实付货款,实付票数,签单数,收款方式,配送工,发货完毕,交款完毕) values (:bh,:t,:t,:qd,'桶装水',"
                           "'纯净水',2,2,2,24,:paid,:tickets,:signed,:pay,:worker,1,1)"_s,
                           {{u"bh"_s, number},
                            {u"t"_s, at},
                            {u"qd"_s, payment == u"签单"_s ? at : QString()},
                            {u"paid"_s, cash ? 24.0 * (1 + i % 2) : 0.0},
                            {u"tickets"_s, payment == u"水票"_s ? 2 : 0},
                            {u"signed"_s, payment == u"签单"_s ? 2 : 0},
                            {u"pay"_s, payment},
                            {u"worker"_s, u"配送员%1"_s.arg(i % 6)}});
                if (cash)
                    sqlRun(db,
                           u"insert into 费用登记表 (资金名称,金额,经手人,时间,资金类型,录入类型,单据编号) "
                           "values ('送水收款',:je,'管理员',:t,'收入','业务生成',:bh)"_s,
                           {{u"je"_s, 24.0 * (1 + i % 2)}, {u"t"_s, at}, {u"bh"_s, number}});
            }
            tx.commit();
        };
        h.run = [](QSqlDatabase db, int) {
            if (!settlement::settle(db, busyDay, true).status)
                qFatal("settlement failed");
        };
        paths << h;
    }

    // The monthly settlement of the month before the generated station's last day: every
    // product's receipts, issues and sales of the month computed, and the month saved.
    {
        auto month = std::make_shared<std::pair<int, int>>();
        HotPath h;
        h.name = u"月结"_s;
        h.onServer = true;
        h.target = u"< 200 ms"_s;
        h.targetMs = 200;
        h.readOnly = false;
        h.prepare = [month](QSqlDatabase db, int) {
            if (month->first != 0)
                return;
            const QDate last = dates::parseDate(sqlScalar(db, u"select max(购物日期) from 产品销售开票 where 购物日期<'2031'"_s).toString());
            const QDate in = (last.isValid() ? last : QDate::currentDate()).addMonths(-1);
            *month = {in.year(), in.month()};
        };
        h.run = [month](QSqlDatabase db, int) {
            if (!monthly::save(db, monthly::compute(db, month->first, month->second)))
                qFatal("monthly settlement failed");
        };
        paths << h;
    }
    return paths;
}

}  // namespace wd::bench
