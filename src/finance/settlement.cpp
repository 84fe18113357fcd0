/*
 * Computes a day's settlement figures from one grouped read of 费用登记表 and one summed query per
 * entry of kTableParts. settle stores them as a 结帐总表 row next to copies of 库存总表 and 空桶库存表; the
 * other functions read, delete and summarize stored days again. Every day-scoped query uses the
 * half-open range of dates::dayRange, bound as :sj1 and :sj2, so rows whose date carries a time
 * still fall into their day. settle runs the check, delete, compute and inserts inside one
 * inTransaction call, while the read helpers open no transaction. handOverToUploader is separate
 * from the database and only touches settings and a detached process.
 */
#include "finance/settlement.h"

#include "books/books.h"
#include "data/clock.h"
#include "data/dates.h"
#include "data/processes.h"
#include "data/settings.h"

#include <QDir>
#include <QFileInfo>

namespace wd::settlement {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// Ledger names summed into a money figure, by type: (column, 资金类型, 资金名称).
struct LedgerPart {
    // column is the figure's key in DayFigures and 结帐总表; kind and name must match the stored 资金类型
    // and 资金名称 exactly, because compute looks them up as the text kind/name.
    const char* column;
    const char* kind;
    const char* name;
};
// Each matched income name becomes its own figure and is taken out of 其他收入, so an income name not
// listed here stays inside 其他收入. A column may read a differently named ledger entry, such as 收桶租金
// from 桶租金收取.
const LedgerPart kIncomeParts[] = {
    {"送水收款", books::kIncome, "送水收款"},
    {"水票销售", books::kIncome, "水票销售"},
    {"空桶销售", books::kIncome, "空桶销售"},
    {"收桶租金", books::kIncome, "桶租金收取"},
    {"收桶押金", books::kIncome, "租桶押金"},
    {"收饮水机租金", books::kIncome, "饮水机租金"},
    {"收饮水机押金", books::kIncome, "收饮水机押金"},
    {"饮水机清洗", books::kIncome, "饮水机清洗"},
    {"水卡销售", books::kIncome, "水卡销售"},
};
// Each name listed here is taken out of 其他支出 in the same way.
const LedgerPart kExpenseParts[] = {
    {"退桶押金", books::kExpense, "桶押金返还"},
    {"退饮水机押金", books::kExpense, "返还饮水机押金"},
    {"水票回收支出", books::kExpense, "水票回收"},
};

// A figure summed from one column of another table over the day (half-open on its date
// column), with an optional fixed condition.
struct TablePart {
    const char* column;
    const char* table;
    const char* sumOf;
    const char* dateColumn;  // nullptr: not dated (current stock)
    const char* condition;   // extra " and ..." text with the parameter :条件, or nullptr
    // Bound to :条件 only when condition is set, and ignored otherwise.
    const char* conditionValue;
};
// Each entry becomes one select sum(...) query in compute. For example, the 今日收票 entry builds
// select sum(实付票数) from 产品销售开票 where 1=1 and 结算日期>=:sj1 and 结算日期<:sj2 and 收款方式=:条件, with :条件 bound
// to 水票.
const TablePart kTableParts[] = {
    {"饮水机销售", "产品销售开票", "应付货款", "购物日期", "产品类型=:条件", "饮水机"},
    // Buckets delivered count bucket water only, whichever day is chosen.
    {"今日送水", "产品销售开票", "已发数量", "购物日期", "产品类型=:条件", "桶装水"},
    {"今日收票", "产品销售开票", "实付票数", "结算日期", "收款方式=:条件", "水票"},
    {"今日签单", "产品销售开票", "签单数", "签单日期", nullptr, nullptr},
    {"送水回桶", "产品销售开票", "回桶数量", "结算日期", nullptr, nullptr},
    {"今日租桶", "出租桶明细", "桶数", "时间", nullptr, nullptr},
    {"今日退桶", "回收桶", "桶数", "回收桶时间", nullptr, nullptr},
    {"今日借桶", "欠桶明细表", "桶数", "时间", nullptr, nullptr},
    {"今日还桶", "还桶", "桶数", "时间", nullptr, nullptr},
    {"水票销售张数", "水票销售明细", "购买数量", "时间", nullptr, nullptr},
    {"水票赠送", "水票销售明细", "赠送水票数量", "时间", nullptr, nullptr},
    {"水票回收", "水票回收表", "回收数量", "日期", nullptr, nullptr},
    {"今日还票", "签单还票明细表", "数量", "日期", nullptr, nullptr},
    {"水票库存", "水票库存表", "数量", nullptr, nullptr, nullptr},
    {"饮水机租借台数", "饮水机租借明细表", "数量", "日期", nullptr, nullptr},
};

// The columns of 结帐总表 in their stored order, 日期 and 操作时间 included.
const char* const kStoredColumns[] = {
    "日期", "总收入", "总支出", "送水收款", "水票销售", "收桶租金", "收桶押金", "收饮水机租金", "收饮水机押金",
    "饮水机销售", "其他收入", "退饮水机押金", "退桶押金", "水票回收支出", "其他支出", "收支余额", "操作时间",
    "今日送水", "今日收票", "今日签单", "今日租桶", "今日退桶", "今日借桶", "今日还桶", "水票销售张数",
    "水票回收", "今日还票", "饮水机清洗", "空桶销售", "水票库存", "水票赠送", "送水回桶", "水卡销售",
    "饮水机租借台数",
};

// The stored 日期 of a day; rows of older files may carry a time, so days are found by range.
const QString kDayRange = u"日期>=:sj1 and 日期<:sj2"_s;

// Binds only the bounds the text holds, so a text without a date range, such as the undated 水票库存
// sum, passes through unbound; q is returned so the call can be chained.
Sql& dayBound(Sql& q, const QDate& day)
{
    const dates::DayRange r = dates::dayRange(day);
    if (q.holds(u"sj1"_s))
        q.bind(u"sj1"_s, r.from);
    if (q.holds(u"sj2"_s))
        q.bind(u"sj2"_s, r.to);
    return q;
}

// Runs a select whose text holds the :sj1/:sj2 range for day and returns all of its rows.
RowSet dayRows(QSqlDatabase db, const QString& text, const QDate& day)
{
    Sql q(db, text);
    return dayBound(q, day).rowSet();
}

// Clears the day's settlement row and both stock snapshots by range, so rows stored with a time of
// day are removed too. settle calls it before rewriting a day, and remove wraps it in its own
// transaction.
void deleteDay(QSqlDatabase db, const QDate& day)
{
    for (const char* table : {"结帐总表", "结帐明细表", "空桶结账明细表"}) {
        Sql q(db, u"delete from "_s + u8(table) + u" where "_s + kDayRange);
        dayBound(q, day).run();
    }
}

// True when at least one 结帐总表 row falls within the day.
bool daySettled(QSqlDatabase db, const QDate& day)
{
    Sql q(db, u"select count(*) from 结帐总表 where "_s + kDayRange);
    return dayBound(q, day).scalar().toInt() > 0;
}

}  // namespace

// Built once on the first call and then shared. Its order fixes the form layout with the money
// figures first, and FigurePanel places its rows by counting along it.
const QList<Figure>& figures()
{
    static const QList<Figure> list = {
        {"总收入：", "总收入", "总收入", true, ""},
        {"总支出：", "总支出", "总支出", true, ""},
        {"收支余额：", "收支余额", "收支余额", true, ""},
        {"开单收款：", "送水收款", "开单收款", true, ""},
        {"水票销售：", "水票销售", "水票销售元", true, ""},
        {"空桶销售：", "空桶销售", "空桶销售", true, ""},
        {"收桶租金：", "收桶租金", "收桶租金", true, ""},
        {"收桶押金：", "收桶押金", "收桶押金", true, ""},
        {"收饮水机租金：", "收饮水机租金", "收饮水机租金", true, ""},
        {"收饮水机押金：", "收饮水机押金", "收饮水机押金", true, ""},
        {"饮水机清洗：", "饮水机清洗", "饮水机清洗", true, ""},
        {"水卡销售：", "水卡销售", "水卡销售元", true, ""},
        {"其他(含还款)：", "其他收入", "其他收入", true, ""},
        {"退桶押金：", "退桶押金", "退桶押金", true, ""},
        {"退饮水机押金：", "退饮水机押金", "退饮水机押金", true, ""},
        {"退水票支出：", "水票回收支出", "退水票支出", true, ""},
        {"其他支出：", "其他支出", "其他支出", true, ""},
        {"饮水机销售：", "饮水机销售", "饮水机销售", true, ""},
        {"今日送水：", "今日送水", "送水桶数", false, "桶"},
        {"送水收票：", "今日收票", "送水收票张数", false, "张"},
        {"送水签单：", "今日签单", "送水签单桶数", false, "桶"},
        {"送水回桶：", "送水回桶", "送水回桶", false, "桶"},
        {"今日租桶：", "今日租桶", "今日租桶桶数", false, "桶"},
        {"租桶回收：", "今日退桶", "租桶回收桶数", false, "桶"},
        {"今日借桶：", "今日借桶", "今日借桶数", false, "桶"},
        {"借桶归还：", "今日还桶", "借桶归还桶数", false, "桶"},
        {"水票销售：", "水票销售张数", "水票销售张数", false, "张"},
        {"水票赠送：", "水票赠送", "水票赠送张数", false, "张"},
        {"退水票：", "水票回收", "退水票张数", false, "张"},
        {"今日还票：", "今日还票", "今日还票张数", false, "张"},
        {"水票库存：", "水票库存", "水票库存张数", false, "张"},
        {"饮水机租借：", "饮水机租借台数", "饮水机租借台数", false, "台"},
    };
    return list;
}

// Every figure starts at zero Money so that a figure with no rows still has a value; then the
// ledger figures and the table sums are filled in. It reads whatever the connection sees, and
// settle calls it inside its transaction.
DayFigures compute(QSqlDatabase db, const QDate& day)
{
    DayFigures f;
    f.day = day;
    for (const Figure& fig : figures())
        f.values.insert(u8(fig.column), Money());
    const dates::DayRange range = dates::dayRange(day);

    // The whole day's ledger in one grouped read: totals by type and sums by name.
    QHash<QString, Money> byName;  // 资金类型 + "/" + 资金名称
    Money income, expense;
    {
        Sql q(db, u"select 资金类型, 资金名称, sum(金额) from 费用登记表 where 时间>=:sj1 and 时间<:sj2 "
                  "group by 资金类型, 资金名称"_s,
              {{u"sj1"_s, range.from}, {u"sj2"_s, range.to}});
        const RowSet rows = q.rowSet();
        for (int i = 0; i < rows.count(); ++i) {
            const QString kind = rows.value(i, 0).toString();
            const Money sum = Money::fromDb(rows.value(i, 2));
            byName[kind + u'/' + rows.value(i, 1).toString()] += sum;
            // Rows of any other 资金类型 still get a byName entry but count toward neither total.
            if (kind == u8(books::kIncome))
                income += sum;
            else if (kind == u8(books::kExpense))
                expense += sum;
        }
    }
    f.values[u"总收入"_s] = income;
    f.values[u"总支出"_s] = expense;
    // The balance adds the two totals exactly as summed, with whatever sign 金额 gives expenses.
    f.values[u"收支余额"_s] = income + expense;
    // Holds the income that no listed name claims: with 总收入 1000, 送水收款 600, 水票销售 300 and no other
    // listed income, 其他收入 is 100.
    Money otherIncome = income;
    for (const LedgerPart& p : kIncomeParts) {
        const Money m = byName.value(u8(p.kind) + u'/' + u8(p.name));
        f.values[u8(p.column)] = m;
        otherIncome -= m;
    }
    f.values[u"其他收入"_s] = otherIncome;
    // The same split for expenses gives 其他支出.
    Money otherExpense = expense;
    for (const LedgerPart& p : kExpenseParts) {
        const Money m = byName.value(u8(p.kind) + u'/' + u8(p.name));
        f.values[u8(p.column)] = m;
        otherExpense -= m;
    }
    f.values[u"其他支出"_s] = otherExpense;

    for (const TablePart& p : kTableParts) {
        // The where 1=1 clause lets each optional clause that follows start with and.
        QString text = u"select sum("_s + u8(p.sumOf) + u") from "_s + u8(p.table) + u" where 1=1"_s;
        if (p.dateColumn)
            text += u" and "_s + u8(p.dateColumn) + u">=:sj1 and "_s + u8(p.dateColumn) + u"<:sj2"_s;
        if (p.condition)
            text += u" and "_s + u8(p.condition);
        Sql q(db, text);
        // Binds the day's bounds only when a dateColumn put them into the text.
        dayBound(q, day);
        if (p.condition)
            q.bind(u"条件"_s, u8(p.conditionValue));
        // Each sum comes back as one scalar, and even the count figures are held as Money.
        f.values[u8(p.column)] = Money::fromDb(q.scalar());
    }
    return f;
}

// The check, the optional delete, the compute and the inserts share one transaction, so the stored
// row and snapshots match the figures returned in out.
SettleOutcome settle(QSqlDatabase db, const QDate& day, bool overwrite)
{
    SettleOutcome out;
    out.status = inTransaction(db, [&] {
        // Throwing Refusal leaves the lambda before anything is deleted or written, with
        // alreadySettled set so the caller can ask the clerk and call again with overwrite.
        if (daySettled(db, day)) {
            if (!overwrite) {
                out.alreadySettled = true;
                throw Refusal(u8(kOverwriteQuestion));
            }
            // Deleting first keeps a day at one row and one snapshot set when it is settled again.
            deleteDay(db, day);
        }
        out.figures = compute(db, day);
        const QString dayText = dates::isoDate(day);
        // 操作时间 is the settled day at midnight, not the time of settling, and the snapshots carry
        // the same stamp.
        const QString stamp = dates::isoDateTime(QDateTime(day, QTime(0, 0)));

        QStringList columns, markers;
        // The column list and the :name markers come from the same array, so each marker lines up
        // with its column.
        for (const char* c : kStoredColumns) {
            columns << u8(c);
            markers << u":"_s + u8(c);
        }
        Sql insert(db, u"insert into 结帐总表 ("_s + columns.join(u',') + u") values ("_s + markers.join(u',') + u")"_s);
        for (const char* c : kStoredColumns) {
            const QString column = u8(c);
            if (column == u"日期"_s)
                insert.bind(column, dayText);
            else if (column == u"操作时间"_s)
                insert.bind(column, stamp);
            else
                insert.bind(column, out.figures.value(column));
        }
        insert.run();

        // The stock as it stands now, under the settled day.
        for (const auto& [target, source] : {std::pair{"结帐明细表", "库存总表"}, std::pair{"空桶结账明细表", "空桶库存表"}})
            sqlRun(db,
                   u"insert into "_s + u8(target) + u" (日期,产品名称,数量,操作时间,库房名称) select :日期,产品名称,数量,"
                   ":操作时间,库房名称 from "_s + u8(source) + u" order by rowid"_s,
                   {{u"日期"_s, dayText}, {u"操作时间"_s, stamp}});
    });
    return out;
}

// Reads the first row found in the day's range, since settle keeps one row per day. The figures
// come from the stored columns and are not recomputed, so later edits to orders do not change
// them.
std::optional<DayFigures> stored(QSqlDatabase db, const QDate& day)
{
    const RowSet rows = dayRows(db, u"select * from 结帐总表 where "_s + kDayRange, day);
    if (rows.isEmpty())
        return std::nullopt;
    DayFigures f;
    f.day = day;
    for (const Figure& fig : figures())
        f.values.insert(u8(fig.column), Money::fromDb(rows.value(0, u8(fig.column))));
    return f;
}

// Deletes only the settlement tables; the day's ledger entries and orders stay.
Status remove(QSqlDatabase db, const QDate& day)
{
    return inTransaction(db, [&] { deleteDay(db, day); });
}

// Returns rows in insert order, which settle took from 库存总表 in its rowid order.
RowSet stockSnapshot(QSqlDatabase db, const QDate& day)
{
    return dayRows(db, u"select * from 结帐明细表 where "_s + kDayRange + u" order by rowid"_s, day);
}

RowSet bucketSnapshot(QSqlDatabase db, const QDate& day)
{
    return dayRows(db, u"select * from 空桶结账明细表 where "_s + kDayRange + u" order by rowid"_s, day);
}

// Quantity per product of the day's order lines by 购物日期, ordered by product name.
RowSet deliverySummary(QSqlDatabase db, const QDate& day)
{
    return dayRows(db,
                   u"select 产品名称,sum(数量) as 总数量 from 产品销售开票 where 购物日期>=:sj1 and 购物日期<:sj2 "
                   "group by 产品名称 order by 产品名称"_s,
                   day);
}

RowSet cardSummary(QSqlDatabase db, const QDate& day)
{
    // A range in place of a "contains the date" match: the same rows, and the index serves it.
    return dayRows(db,
                   u"select 商品名称,sum(购买数量) as 总数量 from 水卡销售明细 where 时间>=:sj1 and 时间<:sj2 "
                   "group by 商品名称 order by 商品名称"_s,
                   day);
}

// Goods received per product on the day, by 单据日期.
RowSet receiptSummary(QSqlDatabase db, const QDate& day)
{
    return dayRows(db,
                   u"select 产品名称,sum(数量) as 总数量 from 入库明细表 where 单据日期>=:sj1 and 单据日期<:sj2 "
                   "group by 产品名称 order by 产品名称"_s,
                   day);
}

// In the rows' own order: a server moves a row it updates, so without an order the grids and
// the settled snapshot would reshuffle after each sale.
RowSet currentStock(QSqlDatabase db) { return Sql(db, u"select * from 库存总表 order by rowid"_s).rowSet(); }

RowSet currentBucketStock(QSqlDatabase db) { return Sql(db, u"select * from 空桶库存表 order by rowid"_s).rowSet(); }

// dates::dayRange(from, to) gives one half-open range covering both ends, so a single-day call
// passes the same date twice. order by 2 desc, 1 puts the largest quantity first and breaks ties
// by name.
QList<QPair<QString, Money>> sales(QSqlDatabase db, const QDate& from, const QDate& to, SalesBy by)
{
    const QString column = by == SalesBy::Product ? u"产品名称"_s : u"配送工"_s;
    const dates::DayRange range = dates::dayRange(from, to);
    Sql q(db,
          u"select "_s + column + u", sum(数量) from 产品销售开票 where 购物日期>=:sj1 and 购物日期<:sj2 group by "_s +
              column + u" order by 2 desc, 1"_s,
          {{u"sj1"_s, range.from}, {u"sj2"_s, range.to}});
    const RowSet rows = q.rowSet();
    QList<QPair<QString, Money>> out;
    for (int i = 0; i < rows.count(); ++i) {
        QString name = rows.value(i, 0).toString();
        // A null or empty name gets a placeholder so the chart still has a category label.
        if (name.isEmpty())
            name = by == SalesBy::Product ? u"(无名称)"_s : u"(未派工)"_s;
        out.append({name, Money::fromDb(rows.value(i, 1))});
    }
    return out;
}

// Writes the settled date first. Only if that succeeds and UploadEnabled reads exactly 是 does it
// look for ledgerlift in programFolder and start it detached for the station folder. Uploading
// switched off counts as success, not failure.
Status handOverToUploader(const QString& stationFolder, const QDate& day, const QString& programFolder)
{
    QString error;
    if (!settings::set(stationFolder, settings::SettledDate, dates::isoDate(day), &error))
        return Status::failure(u"结账日期未能写入上传设置：%1"_s.arg(error));
    if (settings::get(stationFolder, settings::UploadEnabled) != u"是"_s)
        return Status::success();
    const QString program = QDir(programFolder).filePath(u"ledgerlift"_s);
    if (!QFileInfo(program).isExecutable())
        return Status::failure(u"找不到结账上传程序ledgerlift，今日结账数据没有上传！！"_s);
    if (!processes::startDetached(program, stationFolder))
        return Status::failure(u"结账上传程序ledgerlift启动失败，今日结账数据没有上传！！"_s);
    return Status::success();
}

}  // namespace wd::settlement
