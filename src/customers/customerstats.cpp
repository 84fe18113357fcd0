/*
 * Totals each customer's order lines in 产品销售开票 over a date range, with optional filters on name,
 * type, product, code and customer number. Two queries share one where clause and one binding
 * step: one sums the quantities per grouping, the other sums paid money over distinct orders. The
 * two results are joined in memory through keyOf. The rows are then ordered by money paid, highest
 * first. An SQL error gives a failure with no rows.
 */
#include "customers/customerstats.h"

#include "customers/customersearch.h"
#include "data/dates.h"
#include "data/halfwidth.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

QString keyOf(const QSqlRecord& r)
{
    // The grouping columns, NULL kept apart from empty text.
    QString key;
    for (const char* c : {"客户编号", "客户姓名", "电话", "地址", "客户类型", "手工编号"}) {
        const QVariant v = r.value(QString::fromUtf8(c));
        key += v.isNull() ? u"\x01"_s : v.toString();
        key += QChar(0x1f);
    }
    return key;
}

}  // namespace

PurchaseResult customerPurchases(QSqlDatabase db, const PurchaseFilter& f)
{
    PurchaseResult result;
    qint64 number = 0;
    if (f.byNumber) {
        bool ok = false;
        // Full-width digits are turned half-width and blanks trimmed; empty or non-numeric text is
        // refused before any query runs.
        number = halfWidth(f.number).trimmed().toLongLong(&ok);
        if (!ok) {
            result.status = Status::failure(u"自动编号必须是数字！！"_s);
            return result;
        }
    }

    // The end bound is the day after "to", exclusive, so every shopping time on the last day is
    // included.
    QString where = u" where 购物日期>=:sj1 and 购物日期<:sj2"_s;
    if (f.byName)
        where += u" and 客户姓名 like :客户姓名 escape '\\'"_s;
    if (f.byType)
        where += u" and 客户类型=:客户类型"_s;
    if (f.byProduct)
        where += u" and 产品名称=:产品名称"_s;
    if (f.byCode)
        where += u" and 手工编号=:手工编号"_s;
    if (f.byNumber)
        where += u" and 客户编号=:客户编号"_s;
    const QString groups = u"客户编号,客户姓名,电话,地址,客户类型,手工编号"_s;
    // Both queries append the same where clause, so this one lambda binds every placeholder in
    // each of them.
    auto bindAll = [&](Sql& q) {
        q.bind(u"sj1"_s, dates::isoDate(f.from));
        q.bind(u"sj2"_s, dates::isoDate(f.to.addDays(1)));
        if (f.byName)
            q.bind(u"客户姓名"_s, containsPattern(f.name.trimmed()));
        if (f.byType)
            q.bind(u"客户类型"_s, f.type);
        if (f.byProduct)
            q.bind(u"产品名称"_s, f.product);
        if (f.byCode)
            q.bind(u"手工编号"_s, f.code);
        if (f.byNumber)
            q.bind(u"客户编号"_s, QVariant(number));
    };

    try {
        Sql totals(db, u"select 客户编号,客户姓名,sum(数量) as 总数量,电话,地址,客户类型,手工编号 from 产品销售开票"_s + where +
                           u" group by "_s + groups);
        bindAll(totals);
        // Money received: every line of an order holds the whole order's amount, so each order once.
        Sql paid(db, u"select "_s + groups + u",sum(实付货款) as 付款 from (select distinct 单据编号,实付货款,"_s + groups +
                         u" from 产品销售开票"_s + where + u") t group by "_s + groups);
        bindAll(paid);
        QHash<QString, Money> paidBy;
        for (const QSqlRecord& r : paid.all())
            paidBy.insert(keyOf(r), Money::fromDb(r.value(u"付款"_s)));
        for (const QSqlRecord& r : totals.all()) {
            PurchaseRow row;
            row.customerId = r.value(u"客户编号"_s);
            row.code = r.value(u"手工编号"_s).toString();
            row.name = r.value(u"客户姓名"_s).toString();
            row.phone = r.value(u"电话"_s).toString();
            row.address = r.value(u"地址"_s).toString();
            row.quantity = r.value(u"总数量"_s).toDouble();
            row.type = r.value(u"客户类型"_s).toString();
            // A grouping with no paid row gets a default Money from the hash.
            row.paid = paidBy.value(keyOf(r));
            result.rows.append(row);
        }
    } catch (const SqlError& e) {
        result.status = Status::failure(e.text());
        result.rows.clear();
        return result;
    }
    // The stable sort keeps the query's order among customers who paid the same.
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const PurchaseRow& a, const PurchaseRow& b) { return a.paid > b.paid; });
    return result;
}

}  // namespace wd::customers
