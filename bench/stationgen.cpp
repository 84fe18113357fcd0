#include "stationgen.h"

#include "data/dates.h"
#include "data/money.h"
#include "data/schema.h"
#include "data/schema_search.h"
#include "data/sql.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

namespace wd::bench {

namespace {

struct Product {
    const char* name;
    const char* type;
    const char* unit;
    double price, cost, ticketPrice, commission;
};

const Product kProducts[] = {
    {"清泉桶装水", "桶装水", "桶", 12, 6, 11, 1},      {"山泉桶装水", "桶装水", "桶", 15, 8, 14, 1.5},
    {"矿泉桶装水", "桶装水", "桶", 18, 9, 16, 1.5},    {"纯净小桶水", "桶装水", "桶", 8, 4, 7, 0.5},
    {"富锶天然水", "桶装水", "桶", 25, 12, 23, 2},      {"立式饮水机", "饮水机", "台", 380, 210, 0, 10},
    {"台式饮水机", "饮水机", "台", 260, 150, 0, 8},     {"一次性纸杯", "杯", "包", 10, 5, 0, 0},
    {"手动压水器", "其他", "个", 15, 6, 0, 0},
};
constexpr int kWaterProducts = 5;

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

QString u(const char* s) { return QString::fromUtf8(s); }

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

class Inserter {
public:
    Inserter(QSqlDatabase db, const QString& table, const QStringList& cols) : q_(db)
    {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        if (!q_.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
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

void exec(QSqlDatabase db, const QString& s)
{
    QSqlQuery q(db);
    if (!q.exec(s))
        throw SqlError(q.lastError().text() + QStringLiteral(": ") + s);
}

}  // namespace

GenResult generateStation(QSqlDatabase db, const GenOptions& o)
{
    GenResult r;
    QRandomGenerator rng(o.seed);
    auto pick = [&](int n) { return int(rng.bounded(n)); };
    auto chance = [&](double p) { return rng.generateDouble() < p; };
    auto say = [&](const QString& s) {
        if (o.progress)
            o.progress(s);
    };

    try {
        // Bulk loading is much faster without the secondary indexes; they are rebuilt at the end.
        QStringList dropped;
        {
            QSqlQuery q(db);
            q.exec(QStringLiteral("select name from sqlite_master where type='index' and name like 'ix_%'"));
            while (q.next())
                dropped << q.value(0).toString();
        }
        Transaction tx(db);
        for (const QString& ix : dropped)
            exec(db, QStringLiteral("drop index \"%1\"").arg(ix));
        // The customers' contains-index too: without its triggers it is filled once at the end.
        for (const QString& t : schema::customerSearchTriggers())
            exec(db, QStringLiteral("drop trigger if exists \"%1\"").arg(t));

        // Master data
        say(QStringLiteral("产品、区域、员工"));
        Inserter products(db, u("产品列表"), {u("产品编号"), u("产品类型"), u("产品名称"), u("产品单位"), u("单价"), u("进货价"),
                                             u("水票优惠单价"), u("业务员提成"), u("空桶名称")});
        int code = 1;
        for (const Product& p : kProducts)
            products.row({QStringLiteral("P%1").arg(code++, 3, 10, QLatin1Char('0')), u(p.type), u(p.name), u(p.unit), p.price,
                          p.cost, p.ticketPrice, p.commission,
                          QString::fromUtf8(p.type) == u("桶装水") ? QVariant(u(p.name)) : QVariant()});
        Inserter regions(db, u("区域"), {u("区域")});
        Inserter subRegions(db, u("小区域"), {u("区域"), u("小区域")});
        auto subRegionName = [](int reg, int i) { return u(kRegions[reg]) + u(kCommunities[(i * 3 + reg) % 12]); };
        for (int reg = 0; reg < 8; ++reg) {
            regions.row({u(kRegions[reg])});
            for (int i = 0; i < 4; ++i)
                subRegions.row({u(kRegions[reg]), subRegionName(reg, i)});
        }
        Inserter types(db, u("客户类型"), {u("客户类型"), u("提成")});
        for (int i = 0; i < 3; ++i)
            types.row({u(kTypes[i]), i == 1 ? 1.5 : 1.0});
        Inserter workers(db, u("员工列表"), {u("姓名"), u("电话"), u("所用车辆"), u("配送提成"), u("一级区域")});
        for (int i = 0; i < 10; ++i)
            workers.row({u(kWorkers[i]), QStringLiteral("1390000%1").arg(1000 + i), i % 2 ? u("三轮车") : u("电动车"), u("是"),
                         i < 8 ? u(kRegions[i]) : u("全部")});
        exec(db, QStringLiteral("insert into 业务员表 (姓名) values ('孙经理'), ('周经理')"));
        exec(db, QStringLiteral("insert into 库房名称 (库房名称) values ('二号库房')"));

        // Customers, in memory first so that their totals follow from their orders.
        say(QStringLiteral("客户"));
        QVector<Customer> customers(o.customers);
        for (int i = 0; i < o.customers; ++i) {
            Customer& c = customers[i];
            const int reg = pick(8);
            c.region = u(kRegions[reg]);
            c.subRegion = subRegionName(reg, pick(4));
            c.type = u(kTypes[chance(0.8) ? 0 : (chance(0.6) ? 1 : 2)]);
            c.name = u(kSurnames[pick(30)]) + u(kGiven[pick(30)]) + (chance(0.6) ? u(kGiven[pick(30)]) : QString());
            c.phone = QStringLiteral("1%1%2").arg(3 + pick(6)).arg(qulonglong(rng.bounded(1000000000u)), 9, 10, QLatin1Char('0'));
            if (chance(0.2))
                c.phone += QStringLiteral(",0311%1").arg(qulonglong(rng.bounded(10000000u)), 7, 10, QLatin1Char('0'));
            c.address = c.subRegion + QStringLiteral("%1栋%2单元%3室").arg(1 + i / 600).arg(1 + (i / 100) % 6).arg(101 + i % 100);
            if (c.type == u("单位用户"))
                c.company = u(kCompanies[pick(6)]);
            c.code = QStringLiteral("K%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            c.commission = c.type == u("单位用户") ? *Money::parse(QStringLiteral("1.5")) : Money::fromYuan(1);
            if (chance(0.05)) {
                c.specialProduct = pick(kWaterProducts);
                c.specialPrice = Money::fromDouble(kProducts[c.specialProduct].price - 1);
            }
            c.ticketBuyer = chance(0.15);
        }

        // Order lines, day by day up to today.
        say(QStringLiteral("订单"));
        const QStringList lineCols{u("单据编号"), u("购物日期"), u("时间"), u("订水时间"), u("客户编号"), u("客户姓名"), u("电话"), u("地址"),
                                   u("单位"), u("区域"), u("小区域"), u("客户类型"), u("手工编号"), u("产品名称"), u("产品类型"),
                                   u("库房名称"), u("数量"), u("销售单价"), u("原价"), u("应付货款"), u("欠款"), u("实付货款"),
                                   u("收款方式"), u("交款完毕"), u("结算日期"), u("实付票数"), u("签单数"), u("签单日期"),
                                   u("配送工"), u("已发数量"), u("发货完毕"), u("发货时间"), u("回单登记"), u("提成"), u("利润"),
                                   u("回桶数量"), u("回桶名称"), u("操作员"), u("是否预约"), u("上传完毕")};
        Inserter lines(db, u("产品销售开票"), lineCols);
        Inserter money(db, u("费用登记表"), {u("资金名称"), u("资金类型"), u("金额"), u("经手人"), u("时间"), u("录入类型"), u("单据编号")});
        const int days = std::max(1, o.years * 365);
        const QDate first = o.today.addDays(-(days - 1));
        // a little above the true mean of 1.3 so that the last day, today, is reached
        const double linesPerOrder = 1.32;
        const double ordersPerDay = double(o.lines) / linesPerOrder / days;
        const int hot = std::max(1, o.customers * 3 / 10);
        const QString op = u(schema::kInitialOperator);
        const QString warehouse = u(schema::kDefaultWarehouse);
        qint64 written = 0;
        const qint64 cap = o.lines + o.lines / 20;
        for (int d = 0; d < days && written < cap; ++d) {
            const QDate day = first.addDays(d);
            const bool isToday = day == o.today;
            const QString dayText = dates::isoDate(day);
            int ordersToday = int(ordersPerDay * (0.8 + 0.4 * rng.generateDouble()) + 0.5);
            for (int n = 1; n <= std::min(ordersToday, 9999) && written < cap; ++n) {
                const int ci = chance(0.7) ? pick(hot) : pick(o.customers);
                Customer& c = customers[ci];
                const QString number = dates::compactDate(day) + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
                const QTime t(7 + pick(13), pick(60), pick(60));
                const QString time = dayText + QLatin1Char(' ') + dates::timeOfDay(t);
                const int k = pick(100);
                const QString kind = u(k < 70 ? "现金" : k < 70 + (c.ticketBuyer ? 20 : 5) ? "水票" : k < 90 ? "签单" : k < 92 ? "免费" : k < 95 ? "水卡" : "预付款");
                const int nLines = chance(0.75) ? 1 : (chance(0.8) ? 2 : 3);
                const QString worker = chance(0.05) ? QString() : u(kWorkers[pick(10)]);
                // state: old orders are done; today's are spread over the four states
                bool shipped = true, paid = true;
                if (isToday || day == o.today.addDays(-1)) {
                    const int s = pick(10);
                    shipped = s >= 4 && s != 6;
                    paid = s >= 6;
                }
                if (kind == u("预付款"))
                    paid = true;
                struct L {
                    int p;
                    Money qty, price, amount;
                };
                QVector<L> ls;
                Money total;
                for (int li = 0; li < nLines; ++li) {
                    const int p = li == 0 ? (chance(0.9) ? pick(2) : pick(kWaterProducts)) : (chance(0.5) ? pick(kWaterProducts) : 5 + pick(4));
                    const Money qty = Money::fromYuan(kProducts[p].type == std::string("饮水机") ? 1 : 1 + (chance(0.6) ? 0 : pick(4)));
                    Money price = kind == u("免费") ? Money() : Money::fromDouble(kProducts[p].price);
                    if (c.specialProduct == p && kind != u("免费"))
                        price = c.specialPrice;
                    const Money amount = price.times(qty);
                    ls.push_back({p, qty, price, amount});
                    total += amount;
                }
                const bool cash = kind == u("现金");
                for (const L& l : ls) {
                    const Product& pr = kProducts[l.p];
                    const bool water = QString::fromUtf8(pr.type) == u("桶装水");
                    const QString state = paid ? dayText : QString();
                    const bool signedOpen = kind == u("签单") && paid && isToday;
                    const QString finalKind = kind == u("签单") && paid && !signedOpen ? u("签单还款") : kind;
                    lines.row({number, dayText, time, dates::timeOfDay(t), ci + 1, c.name, c.phone.section(QLatin1Char(','), 0, 0),
                               c.address, c.company, c.region, c.subRegion, c.type, c.code, u(pr.name), u(pr.type), warehouse,
                               l.qty.toDb(), l.price.toDb(), l.price.toDb(), l.amount.toDb(), paid ? 0.0 : l.amount.toDouble(),
                               cash && paid ? total.toDb() : QVariant(0.0), finalKind, paid ? 1 : 0,
                               paid ? QVariant(state) : QVariant(), kind == u("水票") && paid ? l.qty.toDb() : QVariant(0.0),
                               signedOpen ? l.qty.toDb() : QVariant(0.0), kind == u("签单") ? QVariant(dayText) : QVariant(),
                               worker, shipped ? l.qty.toDb() : QVariant(0.0), shipped ? 1 : 0,
                               shipped ? QVariant(time) : QVariant(QString()),
                               kind == u("预付款") ? QVariant(isToday ? u("否") : u("是")) : QVariant(),
                               Money::fromDouble(pr.commission).times(l.qty).toDb(),
                               cash && paid ? (l.price - Money::fromDouble(pr.cost)).times(l.qty).toDb() : QVariant(0.0),
                               water && shipped ? l.qty.toDb() : QVariant(0.0), water ? QVariant(u(pr.name)) : QVariant(), op, 0,
                               isToday ? 0 : 1});
                    ++written;
                    if (isToday)
                        ++r.todayLines;
                    c.totalQty += l.qty.units() / Money::kScale;
                }
                if (cash && paid)
                    money.row({u("送水收款"), u("收入"), total.toDb(), op, dayText, u("业务生成"), number});
                c.totalAmount += total;
                c.totalCount += 1;
                c.lastOrder = day;
                c.product = u(kProducts[ls.first().p].name);
                ++r.orders;
            }
            if (d % 365 == 0)
                say(QStringLiteral("订单 %1 行").arg(written));
        }
        r.lines = written;

        say(QStringLiteral("客户与账本"));
        Inserter cust(db, u("客户资料"), {u("id"), u("客户类型"), u("客户地区"), u("联系电话"), u("客户姓名"), u("客户单位"), u("联系地址"),
                                          u("小区域"), u("最后订水时间"), u("手工编码"), u("订水总数量"), u("订水总金额"), u("订水总次数"),
                                          u("提成"), u("预付款剩余"), u("积分"), u("订水周期"), u("产品名称"), u("业务员")});
        Inserter special(db, u("特价表"), {u("客户编号"), u("客户名称"), u("产品名称"), u("特价")});
        Inserter extra(db, u("多个地址"), {u("客户编号"), u("客户地址")});
        Inserter tickets(db, u("客户水票总表"), {u("客户编号"), u("客户名称"), u("产品名称"), u("还剩数量")});
        Inserter ticketSales(db, u("水票销售明细"), {u("客户编号"), u("客户名称"), u("联系地址"), u("商品名称"), u("购买数量"), u("单价"),
                                                    u("应付货款"), u("实付货款"), u("时间"), u("时间编号")});
        Inserter owed(db, u("欠桶"), {u("客户编号"), u("客户姓名"), u("联系电话"), u("联系地址"), u("客户地区"), u("产品名称"), u("桶数"),
                                      u("未还数量"), u("时间")});
        Inserter rented(db, u("出租桶"), {u("客户编号"), u("客户姓名"), u("联系电话"), u("联系地址"), u("客户地区"), u("产品名称"), u("桶数"),
                                          u("收取押金"), u("未还数量"), u("时间"), u("库房名称")});
        Inserter dispensers(db, u("饮水机租借表"), {u("客户编号"), u("客户姓名"), u("联系电话"), u("联系地址"), u("品牌"), u("数量"),
                                                    u("未还数量"), u("押金"), u("租金"), u("日期")});
        qint64 eventNumber = QDateTime(first, QTime(8, 0)).toMSecsSinceEpoch();
        for (int i = 0; i < o.customers; ++i) {
            const Customer& c = customers[i];
            const qint64 id = i + 1;
            const bool prepaid = chance(0.05);
            cust.row({id, c.type, c.region, c.phone, c.name, c.company, c.address, c.subRegion,
                      c.lastOrder.isValid() ? QVariant(dates::isoDate(c.lastOrder)) : QVariant(), c.code, c.totalQty,
                      c.totalAmount.toDb(), c.totalCount, c.commission.toDb(), prepaid ? 200.0 : 0.0, 0.0, 7 + pick(8),
                      c.product.isEmpty() ? QVariant() : QVariant(c.product), chance(0.5) ? u("孙经理") : u("周经理")});
            if (c.specialProduct >= 0)
                special.row({id, c.name, u(kProducts[c.specialProduct].name), c.specialPrice.toDb()});
            if (chance(0.03))
                for (int a = 0; a < 1 + pick(2); ++a)
                    extra.row({id, c.region + u(kCommunities[pick(12)]) + QStringLiteral("商铺%1号").arg(1 + pick(80))});
            const QString since = dates::isoDate(first.addDays(pick(days)));
            if (c.ticketBuyer) {
                const QString product = u(kProducts[pick(2)].name);
                tickets.row({id, c.name, product, 5 + pick(40)});
                ticketSales.row({id, c.name, c.address, product, 50, 11.0, 550.0, 550.0, since, QString::number(eventNumber++)});
                money.row({u("水票销售"), u("收入"), 550.0, op, since, u("业务生成"), QString::number(eventNumber - 1)});
            }
            if (chance(0.05))
                owed.row({id, c.name, c.phone, c.address, c.region, u(kProducts[0].name), 1 + pick(3), 1 + pick(2), since});
            if (chance(0.08)) {
                const int n = 1 + pick(2);
                rented.row({id, c.name, c.phone, c.address, c.region, u(kProducts[pick(2)].name), n, 30.0 * n, n, since, warehouse});
                money.row({u("租桶押金"), u("收入"), 30.0 * n, op, since, u("业务生成"), QString()});
            }
            if (chance(0.05))
                dispensers.row({id, c.name, c.phone, c.address, u("立式饮水机"), 1, 1, 100.0, chance(0.3) ? 10.0 : 0.0, since});
        }
        r.customers = o.customers;

        Inserter stock(db, u("库存总表"), {u("库房名称"), u("产品编号"), u("产品名称"), u("数量")});
        Inserter buckets(db, u("空桶库存表"), {u("库房名称"), u("产品名称"), u("数量")});
        int pid = 1;
        for (const Product& p : kProducts) {
            stock.row({warehouse, pid, u(p.name), 500.0 + pick(1000)});
            stock.row({u("二号库房"), pid, u(p.name), 100.0 + pick(200)});
            if (QString::fromUtf8(p.type) == u("桶装水"))
                buckets.row({warehouse, u(p.name), 200 + pick(300)});
            ++pid;
        }

        say(QStringLiteral("索引"));
        tx.commit();
        QString error;
        if (!schema::ensureSchema(db, &error))
            throw SqlError(error);
        exec(db, QStringLiteral("ANALYZE"));
        r.ok = true;
    } catch (const SqlError& e) {
        r.error = e.text();
    }
    return r;
}

}  // namespace wd::bench
