/*
 * Writes order lines straight into the 产品销售开票 table of a TempStation, so shipping, collection and
 * editing tests can start from a known state without going through the order forms. SeedLine
 * carries one line's values as text with defaults: two 纯净水 for 25 in cash, unshipped and unpaid,
 * delivered by 张三. addOrder binds each SeedLine into one insert and fills in the customer name,
 * address and phone of the seeded 王五 and the warehouse 主库房.
 */
#pragma once
// Order lines written straight into a station, in the shapes shipping and editing start from.

#include "orderfixture.h"

#include <QList>

namespace wd::test {

using namespace Qt::StringLiterals;

// Quantity, amount and commission are text that money() parses when the line is bound, so each
// must be a valid Money literal.
struct SeedLine {
    const char* product = "纯净水";
    const char* quantity = "2";
    const char* amount = "25";
    const char* kind = "现金";
    bool shipped = false;
    bool paid = false;
    const char* worker = "张三";
    const char* commission = "1";
};

// Writes the lines of one order; returns their ids in order.
inline QList<qint64> addOrder(TempStation& st, const QString& number, const QString& date, qint64 customerId,
                              const QList<SeedLine>& lines, const QString& shippingNumber = {})
{
    QList<qint64> ids;
    for (const SeedLine& l : lines) {
        Sql q(st.db(),
              u"insert into 产品销售开票 (单据编号,购物日期,时间,订水时间,产品名称,产品类型,数量,销售单价,应付货款,欠款,收款方式,"
                "发货完毕,已发数量,交款完毕,客户编号,客户姓名,地址,电话,配送工,提成,库房名称,历史欠桶,历史签单,剩余水票,发货备注,发货单号) "
                "values (:单据编号,:购物日期,:时间,:订水时间,:产品名称,'桶装水',:数量,:单价,:应付货款,:欠款,:收款方式,:发货完毕,:已发数量,"
                ":交款完毕,:客户编号,'王五','东区1号','13912345678',:配送工,:提成,'主库房',2,1,0,'放门口',:发货单号)"_s);
        const Money quantity = money(l.quantity);
        // The unit price is always 12.5, whatever the product. 欠款 starts equal to 应付货款, so each
        // seeded line owes its whole amount. 已发数量 is the full quantity only on a shipped line, and
        // 发货单号 is a typed null when no shipping number is given.
        q.bind(u"单据编号"_s, number)
            .bind(u"购物日期"_s, date)
            .bind(u"时间"_s, date + u" 08:00:00"_s)
            .bind(u"订水时间"_s, u"08:00:00"_s)
            .bind(u"产品名称"_s, l.product)
            .bind(u"数量"_s, quantity)
            .bind(u"单价"_s, money("12.5"))
            .bind(u"应付货款"_s, money(l.amount))
            .bind(u"欠款"_s, money(l.amount))
            .bind(u"收款方式"_s, l.kind)
            .bind(u"发货完毕"_s, l.shipped)
            .bind(u"已发数量"_s, l.shipped ? quantity : Money())
            .bind(u"交款完毕"_s, l.paid)
            .bind(u"客户编号"_s, customerId)
            .bind(u"配送工"_s, l.worker)
            .bind(u"提成"_s, money(l.commission))
            .bind(u"发货单号"_s, shippingNumber.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(shippingNumber));
        q.run();
        ids << q.lastInsertId().toLongLong();
    }
    return ids;
}

}  // namespace wd::test
