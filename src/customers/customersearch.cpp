#include "customers/customersearch.h"

#include "data/halfwidth.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/schema_search.h"

#include <algorithm>
#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

// A page of customers is read with one statement of this many numbers; unused places hold 0,
// which no customer has, so the statement text (and its prepared form) never changes.
constexpr int kIdsPerRead = 200;

QString selectList()
{
    static const QString list = listColumns().join(QLatin1Char(','));
    return list;
}

}  // namespace

const QStringList& listColumns()
{
    static const QStringList columns = {
        u"客户姓名"_s, u"联系电话"_s, u"客户地区"_s, u"小区域"_s,     u"联系地址"_s,     u"客户单位"_s,   u"身份证号"_s,
        u"客户类型"_s, u"生日"_s,     u"手工编码"_s, u"最后订水时间"_s, u"备用1"_s,        u"洗机频率"_s,   u"最后洗机时间"_s,
        u"下次洗机时间"_s, u"业务员"_s, u"提成"_s,   u"订水总数量"_s,   u"订水总次数"_s,   u"订水总金额"_s, u"预付款剩余"_s,
        u"积分"_s,     u"订水周期"_s, u"产品名称"_s, u"id"_s,
    };
    return columns;
}

const QStringList& gridColumnOrder()
{
    static const QStringList order = {
        u"id"_s,       u"手工编码"_s,     u"客户姓名"_s, u"客户地区"_s,     u"小区域"_s,       u"联系地址"_s, u"联系电话"_s,
        u"产品名称"_s, u"预付款剩余"_s,   u"积分"_s,     u"客户单位"_s,     u"最后订水时间"_s, u"备用1"_s,    u"订水周期"_s,
        u"洗机频率"_s, u"最后洗机时间"_s, u"下次洗机时间"_s, u"业务员"_s,   u"提成"_s,         u"订水总次数"_s,
        u"订水总数量"_s, u"订水总金额"_s, u"身份证号"_s, u"客户类型"_s,     u"生日"_s,
    };
    return order;
}

const QStringList& specialModeHiddenColumns()
{
    static const QStringList hidden = {u"预付款剩余"_s, u"积分"_s, u"洗机频率"_s, u"最后洗机时间"_s, u"下次洗机时间"_s};
    return hidden;
}

QString containsPattern(const QString& typed)
{
    QString p;
    p.reserve(typed.size() + 4);
    p += QLatin1Char('%');
    for (const QChar c : typed) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            p += QLatin1Char('\\');
        p += c;
    }
    p += QLatin1Char('%');
    return p;
}

SearchStatement searchStatement(const CustomerFilter& f, const QDate& today, const QString& sortField,
                                Qt::SortOrder sortOrder, bool postgres)
{
    SearchStatement st;
    st.where = u" where 1=1"_s;
    auto contains = [&](const QString& typed, const char* column) {
        const QString t = typed.trimmed();
        if (t.isEmpty())
            return;
        const QString c = QString::fromUtf8(column);
        st.where += u" and %1 like :%1 escape '\\'"_s.arg(c);
        st.values.append({c, containsPattern(t)});
    };
    auto equals = [&](const QString& chosen, const char* column) {
        if (chosen.isEmpty())
            return;
        const QString c = QString::fromUtf8(column);
        st.where += u" and %1=:%1"_s.arg(c);
        st.values.append({c, chosen});
    };
    contains(f.name, "客户姓名");
    contains(f.phone, "联系电话");
    contains(f.code, "手工编码");
    equals(f.region, "客户地区");
    equals(f.subRegion, "小区域");
    equals(f.type, "客户类型");
    contains(f.address, "联系地址");
    contains(f.company, "客户单位");
    equals(f.product, "产品名称");
    // Texts long enough for the contains-index narrow the rows first; the likes above decide.
    const QString match = schema::customerSearchMatch({{u"客户姓名"_s, f.name.trimmed()},
                                                       {u"联系电话"_s, f.phone.trimmed()},
                                                       {u"手工编码"_s, f.code.trimmed()},
                                                       {u"联系地址"_s, f.address.trimmed()},
                                                       {u"客户单位"_s, f.company.trimmed()}});
    if (!match.isEmpty()) {
        st.where += u" and "_s + schema::customerSearchCondition(postgres);
        st.values.append({QString::fromUtf8(schema::kCustomerSearchParam), match});
    }
    if (f.lastOrderRange) {
        // Both days whole: from the first day up to, not including, the day after the second.
        st.where += u" and 最后订水时间>=:sj1 and 最后订水时间<:sj2"_s;
        st.values.append({u"sj1"_s, dates::isoDate(f.from)});
        st.values.append({u"sj2"_s, dates::isoDate(f.to.addDays(1))});
    }
    if (f.withoutCommission)
        st.where += u" and (提成=0 or (提成 is null))"_s;
    if (f.overdue) {
        // The cycle is a count of days on each row, so the sum is taken by the engine.
        st.where += postgres ? u" and (订水周期 is not null and cast(substr(最后订水时间,1,10) as date)+"
                                "cast(订水周期 as integer)<cast(:现在 as date))"_s
                             : u" and (订水周期 is not null and julianday(最后订水时间)+订水周期<julianday(:现在))"_s;
        st.values.append({u"现在"_s, dates::isoDate(today)});
    }
    // Empty values sort first going up and last going down, as the station file sorts them; a
    // server would sort them the other way round unless told.
    const QString up = postgres ? u"asc nulls first"_s : u"asc"_s;
    const QString down = postgres ? u"desc nulls last"_s : u"desc"_s;
    const QString base = f.orderByLastOrder ? (postgres ? u"最后订水时间 nulls first,id"_s : u"最后订水时间,id"_s) : u"id"_s;
    // Only a column of the list itself may name the order; nothing typed reaches this text.
    if (!sortField.isEmpty() && listColumns().contains(sortField) && sortField != u"id"_s)
        st.orderBy = u" order by %1 %2,%3"_s.arg(sortField, sortOrder == Qt::DescendingOrder ? down : up, base);
    else if (sortField == u"id"_s)
        st.orderBy = sortOrder == Qt::DescendingOrder ? u" order by id desc"_s : u" order by id"_s;
    else
        st.orderBy = u" order by "_s + base;
    return st;
}

QList<QSqlRecord> customersContaining(QSqlDatabase db, const QString& column, const QString& typed, int limit)
{
    const QString t = typed.trimmed();
    if (t.isEmpty() || !schema::customerSearchColumns().contains(column))
        return {};
    // The column name comes from the index's own list, never from typed text. A server would
    // plan the statement anew for every text it is handed; given the text through a subquery it
    // keeps one plan, which goes through the contains-index all the same.
    const QString like = (isPostgres(db) ? u"%1 like (select cast(:v as text)) escape '\\'"_s
                                         : u"%1 like :v escape '\\'"_s)
                             .arg(column);
    const QString match = schema::customerSearchMatch({{column, t}});
    const QString tail = u" order by id"_s + (limit > 0 ? u" limit %1"_s.arg(limit) : QString());
    if (match.isEmpty()) {
        // Too short for the index: a covering scan of the column's narrow index, and only the
        // matches are read whole.
        Sql q(db, u"select * from 客户资料 where id in (select id from 客户资料 where "_s + like + u")"_s + tail,
              {{u"v"_s, containsPattern(t)}});
        return q.all();
    }
    Sql q(db, u"select * from 客户资料 where "_s + schema::customerSearchCondition(isPostgres(db)) + u" and "_s + like + tail,
          {{QString::fromUtf8(schema::kCustomerSearchParam), match}, {u"v"_s, containsPattern(t)}});
    return q.all();
}

QList<QSqlRecord> customersByPhone(QSqlDatabase db, const QString& number)
{
    return customersContaining(db, u"联系电话"_s, halfWidth(number));
}

QList<QSqlRecord> customersByCallerNumber(QSqlDatabase db, const QString& number)
{
    const QString n = halfWidth(number).trimmed();
    if (n.isEmpty())
        return {};
    const qsizetype digits = std::count_if(n.begin(), n.end(), [](QChar c) { return c.isDigit(); });
    const bool ending = digits >= kWholeNumberMinDigits;
    // The contains-index narrows to the phones holding the number; the rule decides.
    QList<QSqlRecord> found;
    static const QRegularExpression separators(u"[,，;；/、\\s]+"_s);
    for (const QSqlRecord& r : customersContaining(db, u"联系电话"_s, n)) {
        const QStringList phones = r.value(u"联系电话"_s).toString().split(separators, Qt::SkipEmptyParts);
        if (std::any_of(phones.begin(), phones.end(),
                        [&](const QString& p) { return p == n || (ending && p.endsWith(n)); }))
            found << r;
    }
    return found;
}

QList<qint64> searchCustomerIds(QSqlDatabase db, const CustomerFilter& filter, const QString& sortField,
                                Qt::SortOrder sortOrder)
{
    const SearchStatement st = searchStatement(filter, Clock::instance().now().date(), sortField, sortOrder, isPostgres(db));
    Sql q(db, u"select id from 客户资料"_s + st.where + st.orderBy);
    for (const auto& [name, value] : st.values)
        q.bind(name, value);
    q.run();
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    return ids;
}

QList<QSqlRecord> customerListRows(QSqlDatabase db, const QList<qint64>& ids)
{
    static const QString text = [] {
        QStringList marks;
        for (int i = 0; i < kIdsPerRead; ++i)
            marks << u":i%1"_s.arg(i);
        return u"select "_s + selectList() + u" from 客户资料 where id in ("_s + marks.join(QLatin1Char(',')) +
               QLatin1Char(')');
    }();
    QHash<qint64, QSqlRecord> found;
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerRead) {
        Sql q(db, text);
        for (int i = 0; i < kIdsPerRead; ++i) {
            const qsizetype at = start + i;
            q.bind(u"i%1"_s.arg(i), QVariant(at < ids.size() ? ids.at(at) : qint64(0)));
        }
        for (const QSqlRecord& r : q.all())
            found.insert(r.value(u"id"_s).toLongLong(), r);
    }
    QList<QSqlRecord> rows;
    rows.reserve(ids.size());
    for (qint64 id : ids) {
        const auto it = found.constFind(id);
        if (it != found.constEnd())
            rows.append(*it);
    }
    return rows;
}

CustomerSearch searchCustomers(QSqlDatabase db, const CustomerFilter& filter, int firstRows, const QString& sortField,
                               Qt::SortOrder sortOrder)
{
    CustomerSearch found;
    firstRows = std::max(firstRows, 0);
    const bool narrowed = !(filter.name.trimmed().isEmpty() && filter.phone.trimmed().isEmpty() &&
                            filter.code.trimmed().isEmpty() && filter.address.trimmed().isEmpty() &&
                            filter.company.trimmed().isEmpty());
    if (!isPostgres(db) || !narrowed) {
        // On the file a statement costs no trip. Without a contains text the list may be every
        // customer, whose numbers the narrow search reads from an index alone; a second trip is
        // nothing beside that.
        found.ids = searchCustomerIds(db, filter, sortField, sortOrder);
        found.firstRows = customerListRows(db, found.ids.mid(0, firstRows));
        return found;
    }
    // The rows found are read whole anyway to check their text: they are numbered in the list's
    // order, and only the first firstRows keep their columns.
    const SearchStatement st = searchStatement(filter, Clock::instance().now().date(), sortField, sortOrder, true);
    static const QString columns = [] {
        QStringList c;
        for (const QString& name : listColumns())
            c << (name == u"id"_s ? name : u"case when n<=:first then %1 end as %1"_s.arg(name));
        return c.join(QLatin1Char(','));
    }();
    const QString orderKeys = st.orderBy.mid(st.orderBy.indexOf(u"order by"_s) + 8);
    Sql q(db, u"select "_s + columns + u" from (select "_s + selectList() + u",row_number() over (order by"_s + orderKeys +
                  u") as n from 客户资料"_s + st.where + u") s order by n"_s);
    for (const auto& [name, value] : st.values)
        q.bind(name, value);
    q.bind(u"first"_s, qint64(firstRows));
    q.run();
    const int idColumn = int(listColumns().indexOf(u"id"_s));
    while (q.next()) {
        found.ids.append(q.value(idColumn).toLongLong());
        if (found.ids.size() <= firstRows)
            found.firstRows.append(q.record());
    }
    q.finish();
    return found;
}

void fillEmptyCodes(QSqlDatabase db)
{
    // Opening the list should not take the write lock when there is nothing to fill.
    if (!sqlScalar(db, u"select id from 客户资料 where 手工编码 is null limit 1"_s).isValid())
        return;
    sqlRun(db, u"update 客户资料 set 手工编码=:手工编码 where 手工编码 is null"_s, {{u"手工编码"_s, u""_s}});
}

QList<QSqlRecord> regionSummary(QSqlDatabase db)
{
    Sql q(db, u"select 客户地区,count(*) as cc from 客户资料 group by 客户地区"_s);
    return q.all();
}

QList<QSqlRecord> ticketBalances(QSqlDatabase db, qint64 customerId)
{
    Sql q(db, u"select * from 客户水票总表 where 客户编号=:bh"_s);
    q.bind(u"bh"_s, QVariant(customerId));
    return q.all();
}

}  // namespace wd::customers
