/*
 * Fills a station database with generated products, regions, workers, customers, years of order
 * lines and the ledgers around them. Every value comes from one QRandomGenerator seeded with
 * o.seed, so the same options give the same station. generateStation drops the ix_ indexes and the
 * customer search triggers, then writes everything in one transaction through Inserter, which
 * prepares one insert per table and reuses it for each row. Customers stay in memory until their
 * orders are written, so their stored totals agree with their lines. After the commit it calls
 * schema::ensureSchema and ANALYZE, and any SqlError becomes the result's error text.
 */
#include "stationgen.h"

#include "data/dates.h"
#include "data/money.h"
#include "data/schema.h"
#include "data/schema_search.h"
#include "data/sql.h"
#include "data/upgrade.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

using namespace Qt::StringLiterals;

namespace wd::bench {

namespace {

// Prices, costs and commissions are in yuan; ticketPrice is 0 for products that are not water.
struct Product {
    const char* name;
    const char* type;
    const char* unit;
    double price, cost, ticketPrice, commission;
};

// Order matters: the first kWaterProducts entries are the water products, and order lines reach
// the remaining four with 5 + pick(4).
const Product kProducts[] = {
    {"清泉桶装水", "桶装水", "桶", 12, 6, 11, 1},      {"山泉桶装水", "桶装水", "桶", 15, 8, 14, 1.5},
    {"矿泉桶装水", "桶装水", "桶", 18, 9, 16, 1.5},    {"纯净小桶水", "桶装水", "桶", 8, 4, 7, 0.5},
    {"富锶天然水", "桶装水", "桶", 25, 12, 23, 2},      {"立式饮水机", "饮水机", "台", 380, 210, 0, 10},
    {"台式饮水机", "饮水机", "台", 260, 150, 0, 8},     {"一次性纸杯", "杯", "包", 10, 5, 0, 0},
    {"手动压水器", "其他", "个", 15, 6, 0, 0},
};
// pick(kWaterProducts) lands only on the leading water entries of kProducts.
constexpr int kWaterProducts = 5;

// Each table's length must match the literal bound passed to pick: 30 here and for kGiven, 8 for
// kRegions, 12 for kCommunities, 10 for kWorkers, 3 for kTypes and 6 for kCompanies.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴", "徐", "孙", "胡", "朱", "高",
                                 "林", "何", "郭", "马", "罗", "梁", "宋", "郑", "谢", "韩", "唐", "冯", "于", "董", "萧"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
                              "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "兰", "建", "国", "志", "海"};
const char* const kRegions[] = {"东城区", "西城区", "南湖区", "北苑区", "新华区", "开发区", "高新区", "城郊"};
const char* const kCommunities[] = {"幸福小区", "阳光花园", "锦绣家园", "翠湖苑",   "金色港湾", "和平里",
                                    "长安公寓", "丽水湾",   "紫荆园",   "书香门第", "御景华庭", "东方明珠"};
const char* const kWorkers[] = {"王师傅", "李师傅", "张师傅", "刘师傅", "陈师傅", "杨师傅", "赵师傅", "黄师傅", "周师傅", "吴师傅"};
const char* const kTypes[] = {"家庭用户", "单位用户", "商铺"};
const char* const kCompanies[] = {"华信科技", "宏达贸易", "新世纪广告", "明德律所", "众诚物流", "博雅书店"};

// Totals and lastOrder build up order by order; lastOrder stays invalid for a customer who never
// ordered, and specialProduct -1 means no special price.
struct Customer {
    QString name, phone, address, region, subRegion, type, company, code, product;
    Money commission;
    qint64 totalQty = 0, totalCount = 0;
    Money totalAmount;
    QDate lastOrder;
    int specialProduct = -1;
    Money specialPrice;
    bool ticketBuyer = false;
};

// Each row binds its values by position into the one prepared statement, and any failed prepare or
// exec throws SqlError.
class Inserter {
public:
    Inserter(QSqlDatabase db, const QString& table, const QStringList& cols) : q_(db)
    {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << u"?"_s;
        if (!q_.prepare(u"insert into %1 (%2) values (%3)"_s.arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
            throw SqlError(q_.lastError().text());
    }
    void row(const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            q_.bindValue(i, values.at(i));
        if (!q_.exec())
            throw SqlError(q_.lastError().text());
    }

private:
    QSqlQuery q_;
};

// The failing statement is appended to the error text.
void exec(QSqlDatabase db, const QString& s)
{
    QSqlQuery q(db);
    if (!q.exec(s))
        throw SqlError(q.lastError().text() + u": "_s + s);
}

}  // namespace

GenResult generateStation(QSqlDatabase db, const GenOptions& o)
{
    GenResult r;
    // Every draw advances this one generator, so adding, removing or reordering a draw anywhere
    // changes every later value of the station.
    QRandomGenerator rng(o.seed);
    // pick(n) yields 0 to n-1; chance(p) is true with probability p.
    auto pick = [&](int n) { return int(rng.bounded(n)); };
    auto chance = [&](double p) { return rng.generateDouble() < p; };
    auto say = [&](const QString& s) {
        if (o.progress)
            o.progress(s);
    };

    // Any SqlError thrown below ends the run here, with r.ok left false.
    try {
        // Bulk loading is much faster without the secondary indexes; they are rebuilt at the end.
        QStringList dropped;
        {
            QSqlQuery q(db);
            // Only indexes whose names start with ix_ are dropped; other indexes stay.
            q.exec(u"select name from sqlite_master where type='index' and name like 'ix_%'"_s);
            while (q.next())
                dropped << q.value(0).toString();
        }
        // The drops and every insert share this transaction, which commits just before the schema
        // is ensured.
        Transaction tx(db);
        for (const QString& ix : dropped)
            exec(db, u"drop index \"%1\""_s.arg(ix));
        // The customers' contains-index too: without its triggers it is filled once at the end.
        for (const QString& t : schema::customerSearchTriggers())
            exec(db, u"drop trigger if exists \"%1\""_s.arg(t));

        // Master data
        say(u"产品、区域、员工"_s);
        Inserter products(db, u"产品列表"_s, {u"产品编号"_s, u"产品类型"_s, u"产品名称"_s, u"产品单位"_s, u"单价"_s, u"进货价"_s,
                                             u"水票优惠单价"_s, u"业务员提成"_s, u"空桶名称"_s});
        int code = 1;
        // Codes run P001, P002 and so on, padded to three digits.
        for (const Product& p : kProducts)
            products.row({u"P%1"_s.arg(code++, 3, 10, QLatin1Char('0')), QString::fromUtf8(p.type), QString::fromUtf8(p.name), QString::fromUtf8(p.unit), p.price,
                          p.cost, p.ticketPrice, p.commission,
                          QString::fromUtf8(p.type) == u"桶装水"_s ? QVariant(QString::fromUtf8(p.name)) : QVariant()});
        Inserter regions(db, u"区域"_s, {u"区域"_s});
        Inserter subRegions(db, u"小区域"_s, {u"区域"_s, u"小区域"_s});
        // Community (i*3+reg)%12 gives each region four distinct communities, e.g. reg 2 takes 2,
        // 5, 8 and 11, and pick(4) later picks one of the names inserted here.
        auto subRegionName = [](int reg, int i) { return QString::fromUtf8(kRegions[reg]) + QString::fromUtf8(kCommunities[(i * 3 + reg) % 12]); };
        for (int reg = 0; reg < 8; ++reg) {
            regions.row({QString::fromUtf8(kRegions[reg])});
            for (int i = 0; i < 4; ++i)
                subRegions.row({QString::fromUtf8(kRegions[reg]), subRegionName(reg, i)});
        }
        Inserter types(db, u"客户类型"_s, {u"客户类型"_s, u"提成"_s});
        // The second customer type gets commission 1.5, the others 1.0.
        for (int i = 0; i < 3; ++i)
            types.row({QString::fromUtf8(kTypes[i]), i == 1 ? 1.5 : 1.0});
        Inserter workers(db, u"员工列表"_s, {u"姓名"_s, u"电话"_s, u"所用车辆"_s, u"配送提成"_s, u"一级区域"_s});
        // The first eight workers each cover one region; the last two cover all of them.
        for (int i = 0; i < 10; ++i)
            workers.row({QString::fromUtf8(kWorkers[i]), u"1390000%1"_s.arg(1000 + i), i % 2 ? u"三轮车"_s : u"电动车"_s, u"是"_s,
                         i < 8 ? QString::fromUtf8(kRegions[i]) : u"全部"_s});
        exec(db, u"insert into 业务员表 (姓名) values ('孙经理'), ('周经理')"_s);
        exec(db, u"insert into 库房名称 (库房名称) values ('二号库房')"_s);

        // Customers, in memory first so that their totals follow from their orders.
        say(u"客户"_s);
        // Customer i is written later with id i + 1.
        QVector<Customer> customers(o.customers);
        for (int i = 0; i < o.customers; ++i) {
            Customer& c = customers[i];
            const int reg = pick(8);
            c.region = QString::fromUtf8(kRegions[reg]);
            c.subRegion = subRegionName(reg, pick(4));
            // The first type takes 80%, the second 12% (0.6 of the rest) and the third 8%.
            c.type = QString::fromUtf8(kTypes[chance(0.8) ? 0 : (chance(0.6) ? 1 : 2)]);
            c.name = QString::fromUtf8(kSurnames[pick(30)]) + QString::fromUtf8(kGiven[pick(30)]) + (chance(0.6) ? QString::fromUtf8(kGiven[pick(30)]) : QString());
            // The phone is "1", a digit from 3 to 8 and nine zero-padded digits: eleven digits.
            // One customer in five gets a second number after a comma, and order lines keep only
            // the first.
            c.phone = u"1%1%2"_s.arg(3 + pick(6)).arg(qulonglong(rng.bounded(1000000000u)), 9, 10, QLatin1Char('0'));
            if (chance(0.2))
                c.phone += u",0311%1"_s.arg(qulonglong(rng.bounded(10000000u)), 7, 10, QLatin1Char('0'));
            // Building, unit and room follow from i: i = 1234 gives building 3, unit 1 (12 % 6 +
            // 1) and room 135.
            c.address = c.subRegion + u"%1栋%2单元%3室"_s.arg(1 + i / 600).arg(1 + (i / 100) % 6).arg(101 + i % 100);
            if (c.type == u"单位用户"_s)
                c.company = QString::fromUtf8(kCompanies[pick(6)]);
            c.code = u"K%1"_s.arg(i + 1, 6, 10, QLatin1Char('0'));
            c.commission = c.type == u"单位用户"_s ? *Money::parse(u"1.5"_s) : Money::fromYuan(1);
            // One customer in twenty pays one yuan below list for one water product.
            if (chance(0.05)) {
                c.specialProduct = pick(kWaterProducts);
                c.specialPrice = Money::fromDouble(kProducts[c.specialProduct].price - 1);
            }
            c.ticketBuyer = chance(0.15);
        }

        // Order lines, day by day up to today.
        say(u"订单"_s);
        const QStringList lineCols{u"单据编号"_s, u"购物日期"_s, u"时间"_s, u"订水时间"_s, u"客户编号"_s, u"客户姓名"_s, u"电话"_s, u"地址"_s,
                                   u"单位"_s, u"区域"_s, u"小区域"_s, u"客户类型"_s, u"手工编号"_s, u"产品名称"_s, u"产品类型"_s,
                                   u"库房名称"_s, u"数量"_s, u"销售单价"_s, u"原价"_s, u"应付货款"_s, u"欠款"_s, u"实付货款"_s,
                                   u"收款方式"_s, u"交款完毕"_s, u"结算日期"_s, u"实付票数"_s, u"签单数"_s, u"签单日期"_s,
                                   u"配送工"_s, u"已发数量"_s, u"发货完毕"_s, u"发货时间"_s, u"回单登记"_s, u"提成"_s, u"利润"_s,
                                   u"回桶数量"_s, u"回桶名称"_s, u"操作员"_s, u"是否预约"_s, u"上传完毕"_s};
        Inserter lines(db, u"产品销售开票"_s, lineCols);
        Inserter money(db, u"费用登记表"_s, {u"资金名称"_s, u"资金类型"_s, u"金额"_s, u"经手人"_s, u"时间"_s, u"录入类型"_s, u"单据编号"_s});
        // first is chosen so that the last day generated is o.today: with 2 years, days = 730 and
        // first is 729 days back.
        const int days = std::max(1, o.years * 365);
        const QDate first = o.today.addDays(-(days - 1));
        // a little above the true mean of 1.3 so that the last day, today, is reached
        const double linesPerOrder = 1.32;
        // With 1,000,000 lines over 730 days this gives 1,000,000 / 1.32 / 730, about 1038 orders
        // a day.
        const double ordersPerDay = double(o.lines) / linesPerOrder / days;
        // The first 30% of customers receive 70% of the orders.
        const int hot = std::max(1, o.customers * 3 / 10);
        const QString op = QString::fromUtf8(schema::kInitialOperator);
        const QString warehouse = QString::fromUtf8(schema::kDefaultWarehouse);
        qint64 written = 0;
        // Writing stops 5% past the requested lines; the cap is checked per order, so the last
        // order may pass it by up to two lines.
        const qint64 cap = o.lines + o.lines / 20;
        for (int d = 0; d < days && written < cap; ++d) {
            const QDate day = first.addDays(d);
            const bool isToday = day == o.today;
            const QString dayText = dates::isoDate(day);
            // Each day's count varies by ±20% around the mean and is rounded to the nearest whole
            // order.
            int ordersToday = int(ordersPerDay * (0.8 + 0.4 * rng.generateDouble()) + 0.5);
            // The order number keeps four digits for n, so at most 9999 orders are written a day.
            for (int n = 1; n <= std::min(ordersToday, 9999) && written < cap; ++n) {
                const int ci = chance(0.7) ? pick(hot) : pick(o.customers);
                Customer& c = customers[ci];
                const QString number = dates::compactDate(day) + u"%1"_s.arg(n, 4, 10, QLatin1Char('0'));
                // Order times fall between 07:00:00 and 19:59:59.
                const QTime t(7 + pick(13), pick(60), pick(60));
                const QString time = dayText + QLatin1Char(' ') + dates::timeOfDay(t);
                const int k = pick(100);
                // k below 70 is cash; ticket buyers take 70 to 89 as tickets and so never sign,
                // while others take 70 to 74 as tickets and 75 to 89 as signed. 90 and 91 are
                // free, 92 to 94 card, 95 to 99 prepaid.
                const QString kind = k < 70 ? u"现金"_s : k < 70 + (c.ticketBuyer ? 20 : 5) ? u"水票"_s : k < 90 ? u"签单"_s : k < 92 ? u"免费"_s : k < 95 ? u"水卡"_s : u"预付款"_s;
                // One line in 75% of orders, two in 20%, three in 5%.
                const int nLines = chance(0.75) ? 1 : (chance(0.8) ? 2 : 3);
                const QString worker = chance(0.05) ? QString() : QString::fromUtf8(kWorkers[pick(10)]);
                // state: old orders are done; today's are spread over the four states
                bool shipped = true, paid = true;
                // Only today's and yesterday's orders vary: s 0–3 is neither shipped nor paid, 4–5
                // shipped and unpaid, 6 paid and unshipped, 7–9 both.
                if (isToday || day == o.today.addDays(-1)) {
                    const int s = pick(10);
                    shipped = s >= 4 && s != 6;
                    paid = s >= 6;
                }
                // A prepaid order counts as paid whatever the state draw gave.
                if (kind == u"预付款"_s)
                    paid = true;
                struct L {
                    int p;
                    Money qty, price, amount;
                };
                QVector<L> ls;
                Money total;
                for (int li = 0; li < nLines; ++li) {
                    // A first line is product 0 or 1 nine times in ten; each later line is water
                    // or non-water with equal odds.
                    const int p = li == 0 ? (chance(0.9) ? pick(2) : pick(kWaterProducts)) : (chance(0.5) ? pick(kWaterProducts) : 5 + pick(4));
                    // Dispensers are ordered one at a time; other products take 1, or with 40%
                    // odds 1 to 4.
                    const Money qty = Money::fromYuan(kProducts[p].type == std::string("饮水机") ? 1 : 1 + (chance(0.6) ? 0 : pick(4)));
                    Money price = kind == u"免费"_s ? Money() : Money::fromDouble(kProducts[p].price);
                    // A free order keeps price zero even for a customer's special product.
                    if (c.specialProduct == p && kind != u"免费"_s)
                        price = c.specialPrice;
                    const Money amount = price.times(qty);
                    ls.push_back({p, qty, price, amount});
                    total += amount;
                }
                const bool cash = kind == u"现金"_s;
                for (const L& l : ls) {
                    const Product& pr = kProducts[l.p];
                    const bool water = QString::fromUtf8(pr.type) == u"桶装水"_s;
                    const QString state = paid ? dayText : QString();
                    // A signed order paid today stays open with its count; an older paid one is
                    // stored as repaid.
                    const bool signedOpen = kind == u"签单"_s && paid && isToday;
                    const QString finalKind = kind == u"签单"_s && paid && !signedOpen ? u"签单还款"_s : kind;
                    // The paid column carries the whole order's total on each line of a paid cash
                    // order; the debt column carries the line's own amount while unpaid.
                    lines.row({number, dayText, time, dates::timeOfDay(t), ci + 1, c.name, c.phone.section(QLatin1Char(','), 0, 0),
                               c.address, c.company, c.region, c.subRegion, c.type, c.code, QString::fromUtf8(pr.name), QString::fromUtf8(pr.type), warehouse,
                               l.qty.toDb(), l.price.toDb(), l.price.toDb(), l.amount.toDb(), paid ? 0.0 : l.amount.toDouble(),
                               cash && paid ? total.toDb() : QVariant(0.0), finalKind, paid ? 1 : 0,
                               paid ? QVariant(state) : QVariant(), kind == u"水票"_s && paid ? l.qty.toDb() : QVariant(0.0),
                               signedOpen ? l.qty.toDb() : QVariant(0.0), kind == u"签单"_s ? QVariant(dayText) : QVariant(),
                               worker, shipped ? l.qty.toDb() : QVariant(0.0), shipped ? 1 : 0,
                               shipped ? QVariant(time) : QVariant(QString()),
                               kind == u"预付款"_s ? QVariant(isToday ? u"否"_s : u"是"_s) : QVariant(),
                               Money::fromDouble(pr.commission).times(l.qty).toDb(),
                               cash && paid ? (l.price - Money::fromDouble(pr.cost)).times(l.qty).toDb() : QVariant(0.0),
                               water && shipped ? l.qty.toDb() : QVariant(0.0), water ? QVariant(QString::fromUtf8(pr.name)) : QVariant(), op, 0,
                               isToday ? 0 : 1});
                    ++written;
                    if (isToday)
                        ++r.todayLines;
                    // The quantity is a whole number of units, so dividing by kScale gives the
                    // count added to the customer's total.
                    c.totalQty += l.qty.units() / Money::kScale;
                }
                // Each paid cash order gets one income row for its total.
                if (cash && paid)
                    money.row({u"送水收款"_s, u"收入"_s, total.toDb(), op, dayText, u"业务生成"_s, number});
                c.totalAmount += total;
                c.totalCount += 1;
                c.lastOrder = day;
                // The customer's product becomes the first product of the latest order, since days
                // run forward.
                c.product = QString::fromUtf8(kProducts[ls.first().p].name);
                ++r.orders;
            }
            // Progress is reported at d = 0 and then every 365 days.
            if (d % 365 == 0)
                say(u"订单 %1 行"_s.arg(written));
        }
        r.lines = written;

        say(u"客户与账本"_s);
        Inserter cust(db, u"客户资料"_s, {u"id"_s, u"客户类型"_s, u"客户地区"_s, u"联系电话"_s, u"客户姓名"_s, u"客户单位"_s, u"联系地址"_s,
                                          u"小区域"_s, u"最后订水时间"_s, u"手工编码"_s, u"订水总数量"_s, u"订水总金额"_s, u"订水总次数"_s,
                                          u"提成"_s, u"预付款剩余"_s, u"积分"_s, u"订水周期"_s, u"产品名称"_s, u"业务员"_s});
        Inserter special(db, u"特价表"_s, {u"客户编号"_s, u"客户名称"_s, u"产品名称"_s, u"特价"_s});
        Inserter extra(db, u"多个地址"_s, {u"客户编号"_s, u"客户地址"_s});
        Inserter tickets(db, u"客户水票总表"_s, {u"客户编号"_s, u"客户名称"_s, u"产品名称"_s, u"还剩数量"_s});
        Inserter ticketSales(db, u"水票销售明细"_s, {u"客户编号"_s, u"客户名称"_s, u"联系地址"_s, u"商品名称"_s, u"购买数量"_s, u"单价"_s,
                                                    u"应付货款"_s, u"实付货款"_s, u"时间"_s, u"时间编号"_s});
        Inserter owed(db, u"欠桶"_s, {u"客户编号"_s, u"客户姓名"_s, u"联系电话"_s, u"联系地址"_s, u"客户地区"_s, u"产品名称"_s, u"桶数"_s,
                                      u"未还数量"_s, u"时间"_s});
        Inserter rented(db, u"出租桶"_s, {u"客户编号"_s, u"客户姓名"_s, u"联系电话"_s, u"联系地址"_s, u"客户地区"_s, u"产品名称"_s, u"桶数"_s,
                                          u"收取押金"_s, u"未还数量"_s, u"时间"_s, u"库房名称"_s});
        Inserter dispensers(db, u"饮水机租借表"_s, {u"客户编号"_s, u"客户姓名"_s, u"联系电话"_s, u"联系地址"_s, u"品牌"_s, u"数量"_s,
                                                    u"未还数量"_s, u"押金"_s, u"租金"_s, u"日期"_s});
        // Ticket sales take consecutive event numbers starting from the first day's 08:00 in
        // milliseconds; the matching money row reuses the same number.
        qint64 eventNumber = QDateTime(first, QTime(8, 0)).toMSecsSinceEpoch();
        for (int i = 0; i < o.customers; ++i) {
            const Customer& c = customers[i];
            const qint64 id = i + 1;
            const bool prepaid = chance(0.05);
            // The draws inside this row and after it run once per customer in id order, so
            // changing any of them reshapes every later customer's ledgers.
            cust.row({id, c.type, c.region, c.phone, c.name, c.company, c.address, c.subRegion,
                      c.lastOrder.isValid() ? QVariant(dates::isoDate(c.lastOrder)) : QVariant(), c.code, c.totalQty,
                      c.totalAmount.toDb(), c.totalCount, c.commission.toDb(), prepaid ? 200.0 : 0.0, 0.0, 7 + pick(8),
                      c.product.isEmpty() ? QVariant() : QVariant(c.product), chance(0.5) ? u"孙经理"_s : u"周经理"_s});
            if (c.specialProduct >= 0)
                special.row({id, c.name, QString::fromUtf8(kProducts[c.specialProduct].name), c.specialPrice.toDb()});
            if (chance(0.03))
                for (int a = 0; a < 1 + pick(2); ++a)
                    extra.row({id, c.region + QString::fromUtf8(kCommunities[pick(12)]) + u"商铺%1号"_s.arg(1 + pick(80))});
            // since is drawn for every customer, even one who gets no ledger rows, which keeps the
            // draw sequence fixed.
            const QString since = dates::isoDate(first.addDays(pick(days)));
            if (c.ticketBuyer) {
                const QString product = QString::fromUtf8(kProducts[pick(2)].name);
                tickets.row({id, c.name, product, 5 + pick(40)});
                ticketSales.row({id, c.name, c.address, product, 50, 11.0, 550.0, 550.0, since, QString::number(eventNumber++)});
                money.row({u"水票销售"_s, u"收入"_s, 550.0, op, since, u"业务生成"_s, QString::number(eventNumber - 1)});
            }
            if (chance(0.05))
                owed.row({id, c.name, c.phone, c.address, c.region, QString::fromUtf8(kProducts[0].name), 1 + pick(3), 1 + pick(2), since});
            if (chance(0.08)) {
                const int n = 1 + pick(2);
                rented.row({id, c.name, c.phone, c.address, c.region, QString::fromUtf8(kProducts[pick(2)].name), n, 30.0 * n, n, since, warehouse});
                money.row({u"租桶押金"_s, u"收入"_s, 30.0 * n, op, since, u"业务生成"_s, QString()});
            }
            if (chance(0.05))
                dispensers.row({id, c.name, c.phone, c.address, u"立式饮水机"_s, 1, 1, 100.0, chance(0.3) ? 10.0 : 0.0, since});
        }
        r.customers = o.customers;

        Inserter stock(db, u"库存总表"_s, {u"库房名称"_s, u"产品编号"_s, u"产品名称"_s, u"数量"_s});
        Inserter buckets(db, u"空桶库存表"_s, {u"库房名称"_s, u"产品名称"_s, u"数量"_s});
        // pid counts from 1 in kProducts order, the same order the product codes were written in.
        int pid = 1;
        for (const Product& p : kProducts) {
            stock.row({warehouse, pid, QString::fromUtf8(p.name), 500.0 + pick(1000)});
            stock.row({u"二号库房"_s, pid, QString::fromUtf8(p.name), 100.0 + pick(200)});
            if (QString::fromUtf8(p.type) == u"桶装水"_s)
                buckets.row({warehouse, QString::fromUtf8(p.name), 200 + pick(300)});
            ++pid;
        }

        // The balances written above are the station's books as it opens them, as an older
        // station's are: the audit then starts from what the station holds.
        upgrade::openBookMoves(db);
        say(u"索引"_s);
        // The commit comes before ensureSchema, so the indexes and triggers are rebuilt over the
        // finished data rather than kept up row by row.
        tx.commit();
        QString error;
        if (!schema::ensureSchema(db, &error))
            throw SqlError(error);
        // ANALYZE runs last so the planner's statistics describe the rebuilt indexes and the full
        // tables.
        exec(db, u"ANALYZE"_s);
        r.ok = true;
    } catch (const SqlError& e) {
        // r.ok stays false and the counts already set keep the values they had reached.
        r.error = e.text();
    }
    return r;
}

}  // namespace wd::bench
