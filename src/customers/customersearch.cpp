#include "customers/customersearch.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/schema_search.h"

#include <QHash>

namespace wd::customers {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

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
        s("客户姓名"), s("联系电话"), s("客户地区"), s("小区域"),     s("联系地址"),     s("客户单位"),   s("身份证号"),
        s("客户类型"), s("生日"),     s("手工编码"), s("最后订水时间"), s("备用1"),        s("洗机频率"),   s("最后洗机时间"),
        s("下次洗机时间"), s("业务员"), s("提成"),   s("订水总数量"),   s("订水总次数"),   s("订水总金额"), s("预付款剩余"),
        s("积分"),     s("订水周期"), s("产品名称"), s("id"),
    };
    return columns;
}

const QStringList& gridColumnOrder()
{
    static const QStringList order = {
        s("id"),       s("手工编码"),     s("客户姓名"), s("客户地区"),     s("小区域"),       s("联系地址"), s("联系电话"),
        s("产品名称"), s("预付款剩余"),   s("积分"),     s("客户单位"),     s("最后订水时间"), s("备用1"),    s("订水周期"),
        s("洗机频率"), s("最后洗机时间"), s("下次洗机时间"), s("业务员"),   s("提成"),         s("订水总次数"),
        s("订水总数量"), s("订水总金额"), s("身份证号"), s("客户类型"),     s("生日"),
    };
    return order;
}

const QStringList& specialModeHiddenColumns()
{
    static const QStringList hidden = {s("预付款剩余"), s("积分"), s("洗机频率"), s("最后洗机时间"), s("下次洗机时间")};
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
                                Qt::SortOrder sortOrder)
{
    SearchStatement st;
    st.where = s(" where 1=1");
    auto contains = [&](const QString& typed, const char* column) {
        const QString t = typed.trimmed();
        if (t.isEmpty())
            return;
        const QString c = s(column);
        st.where += s(" and %1 like :%1 escape '\\'").arg(c);
        st.values.append({c, containsPattern(t)});
    };
    auto equals = [&](const QString& chosen, const char* column) {
        if (chosen.isEmpty())
            return;
        const QString c = s(column);
        st.where += s(" and %1=:%1").arg(c);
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
    const QString match = schema::customerSearchMatch({{s("客户姓名"), f.name.trimmed()},
                                                       {s("联系电话"), f.phone.trimmed()},
                                                       {s("手工编码"), f.code.trimmed()},
                                                       {s("联系地址"), f.address.trimmed()},
                                                       {s("客户单位"), f.company.trimmed()}});
    if (!match.isEmpty()) {
        st.where += s(" and ") + schema::customerSearchCondition();
        st.values.append({QString::fromUtf8(schema::kCustomerSearchParam), match});
    }
    if (f.lastOrderRange) {
        // Both days whole: from the first day up to, not including, the day after the second.
        st.where += s(" and 最后订水时间>=:sj1 and 最后订水时间<:sj2");
        st.values.append({s("sj1"), dates::isoDate(f.from)});
        st.values.append({s("sj2"), dates::isoDate(f.to.addDays(1))});
    }
    if (f.withoutCommission)
        st.where += s(" and (提成=0 or (提成 is null))");
    if (f.overdue) {
        // The cycle is a count of days on each row, so the sum is taken by the engine.
        st.where += s(" and (订水周期 is not null and julianday(最后订水时间)+订水周期<julianday(:现在))");
        st.values.append({s("现在"), dates::isoDate(today)});
    }
    const QString base = f.orderByLastOrder ? s("最后订水时间,id") : s("id");
    // Only a column of the list itself may name the order; nothing typed reaches this text.
    if (!sortField.isEmpty() && listColumns().contains(sortField) && sortField != s("id"))
        st.orderBy = s(" order by %1 %2,%3").arg(sortField, sortOrder == Qt::DescendingOrder ? s("desc") : s("asc"), base);
    else if (sortField == s("id"))
        st.orderBy = sortOrder == Qt::DescendingOrder ? s(" order by id desc") : s(" order by id");
    else
        st.orderBy = s(" order by ") + base;
    return st;
}

QList<QSqlRecord> customersContaining(QSqlDatabase db, const QString& column, const QString& typed, int limit)
{
    const QString t = typed.trimmed();
    if (t.isEmpty() || !schema::customerSearchColumns().contains(column))
        return {};
    // The column name comes from the index's own list, never from typed text.
    const QString like = s("%1 like :v escape '\\'").arg(column);
    const QString match = schema::customerSearchMatch({{column, t}});
    const QString tail = s(" order by id") + (limit > 0 ? s(" limit %1").arg(limit) : QString());
    if (match.isEmpty()) {
        // Too short for the index: a covering scan of the column's narrow index, and only the
        // matches are read whole.
        Sql q(db, s("select * from 客户资料 where id in (select id from 客户资料 where ") + like + s(")") + tail,
              {{s("v"), containsPattern(t)}});
        return q.all();
    }
    Sql q(db, s("select * from 客户资料 where ") + schema::customerSearchCondition() + s(" and ") + like + tail,
          {{QString::fromUtf8(schema::kCustomerSearchParam), match}, {s("v"), containsPattern(t)}});
    return q.all();
}

QList<QSqlRecord> customersByPhone(QSqlDatabase db, const QString& number)
{
    return customersContaining(db, s("联系电话"), number);
}

QList<qint64> searchCustomerIds(QSqlDatabase db, const CustomerFilter& filter, const QString& sortField,
                                Qt::SortOrder sortOrder)
{
    const SearchStatement st = searchStatement(filter, Clock::instance().now().date(), sortField, sortOrder);
    Sql q(db, s("select id from 客户资料") + st.where + st.orderBy);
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
            marks << s(":i%1").arg(i);
        return s("select ") + selectList() + s(" from 客户资料 where id in (") + marks.join(QLatin1Char(',')) +
               QLatin1Char(')');
    }();
    QHash<qint64, QSqlRecord> found;
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerRead) {
        Sql q(db, text);
        for (int i = 0; i < kIdsPerRead; ++i) {
            const qsizetype at = start + i;
            q.bind(s("i%1").arg(i), QVariant(at < ids.size() ? ids.at(at) : qint64(0)));
        }
        for (const QSqlRecord& r : q.all())
            found.insert(r.value(s("id")).toLongLong(), r);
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

void fillEmptyCodes(QSqlDatabase db)
{
    // Opening the list should not take the write lock when there is nothing to fill.
    if (!sqlScalar(db, s("select id from 客户资料 where 手工编码 is null limit 1")).isValid())
        return;
    sqlRun(db, s("update 客户资料 set 手工编码=:手工编码 where 手工编码 is null"), {{s("手工编码"), QStringLiteral("")}});
}

QList<QSqlRecord> regionSummary(QSqlDatabase db)
{
    Sql q(db, s("select 客户地区,count(*) as cc from 客户资料 group by 客户地区"));
    return q.all();
}

QList<QSqlRecord> ticketBalances(QSqlDatabase db, qint64 customerId)
{
    Sql q(db, s("select * from 客户水票总表 where 客户编号=:bh"));
    q.bind(s("bh"), QVariant(customerId));
    return q.all();
}

}  // namespace wd::customers
