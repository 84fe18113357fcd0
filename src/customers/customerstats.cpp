#include "customers/customerstats.h"

#include "customers/customersearch.h"
#include "data/dates.h"

#include <QHash>

#include <algorithm>

namespace wd::customers {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

QString keyOf(const QSqlRecord& r)
{
    // The grouping columns, NULL kept apart from empty text.
    QString key;
    for (const char* c : {"客户编号", "客户姓名", "电话", "地址", "客户类型", "手工编号"}) {
        const QVariant v = r.value(s(c));
        key += v.isNull() ? QStringLiteral("\x01") : v.toString();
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
        number = f.number.trimmed().toLongLong(&ok);
        if (!ok) {
            result.status = Status::failure(s("自动编号必须是数字！！"));
            return result;
        }
    }

    QString where = s(" where 购物日期>=:sj1 and 购物日期<:sj2");
    if (f.byName)
        where += s(" and 客户姓名 like :客户姓名 escape '\\'");
    if (f.byType)
        where += s(" and 客户类型=:客户类型");
    if (f.byProduct)
        where += s(" and 产品名称=:产品名称");
    if (f.byCode)
        where += s(" and 手工编号=:手工编号");
    if (f.byNumber)
        where += s(" and 客户编号=:客户编号");
    const QString groups = s("客户编号,客户姓名,电话,地址,客户类型,手工编号");
    auto bindAll = [&](Sql& q) {
        q.bind(s("sj1"), dates::isoDate(f.from));
        q.bind(s("sj2"), dates::isoDate(f.to.addDays(1)));
        if (f.byName)
            q.bind(s("客户姓名"), containsPattern(f.name.trimmed()));
        if (f.byType)
            q.bind(s("客户类型"), f.type);
        if (f.byProduct)
            q.bind(s("产品名称"), f.product);
        if (f.byCode)
            q.bind(s("手工编号"), f.code);
        if (f.byNumber)
            q.bind(s("客户编号"), QVariant(number));
    };

    try {
        Sql totals(db, s("select 客户编号,客户姓名,sum(数量) as 总数量,电话,地址,客户类型,手工编号 from 产品销售开票") + where +
                           s(" group by ") + groups);
        bindAll(totals);
        // Money received: every line of an order holds the whole order's amount, so each order once.
        Sql paid(db, s("select ") + groups + s(",sum(实付货款) as 付款 from (select distinct 单据编号,实付货款,") + groups +
                         s(" from 产品销售开票") + where + s(") group by ") + groups);
        bindAll(paid);
        QHash<QString, Money> paidBy;
        for (const QSqlRecord& r : paid.all())
            paidBy.insert(keyOf(r), Money::fromDb(r.value(s("付款"))));
        for (const QSqlRecord& r : totals.all()) {
            PurchaseRow row;
            row.customerId = r.value(s("客户编号"));
            row.code = r.value(s("手工编号")).toString();
            row.name = r.value(s("客户姓名")).toString();
            row.phone = r.value(s("电话")).toString();
            row.address = r.value(s("地址")).toString();
            row.quantity = r.value(s("总数量")).toDouble();
            row.type = r.value(s("客户类型")).toString();
            row.paid = paidBy.value(keyOf(r));
            result.rows.append(row);
        }
    } catch (const SqlError& e) {
        result.status = Status::failure(e.text());
        result.rows.clear();
        return result;
    }
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const PurchaseRow& a, const PurchaseRow& b) { return a.paid > b.paid; });
    return result;
}

}  // namespace wd::customers
