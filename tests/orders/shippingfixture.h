#pragma once
// Order lines written straight into a station, in the shapes shipping and editing start from.

#include "orderfixture.h"

#include <QList>

namespace wd::test {

struct LineSpec {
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
                              const QList<LineSpec>& lines, const QString& shippingNumber = {})
{
    QList<qint64> ids;
    for (const LineSpec& l : lines) {
        Sql q(st.db(),
              s("insert into 产品销售开票 (单据编号,购物日期,时间,订水时间,产品名称,产品类型,数量,销售单价,应付货款,欠款,收款方式,"
                "发货完毕,已发数量,交款完毕,客户编号,客户姓名,地址,电话,配送工,提成,库房名称,历史欠桶,历史签单,剩余水票,发货备注,发货单号) "
                "values (:单据编号,:购物日期,:时间,:订水时间,:产品名称,'桶装水',:数量,:单价,:应付货款,:欠款,:收款方式,:发货完毕,:已发数量,"
                ":交款完毕,:客户编号,'王五','东区1号','13912345678',:配送工,:提成,'主库房',2,1,0,'放门口',:发货单号)"));
        const Money quantity = money(l.quantity);
        q.bind(s("单据编号"), number)
            .bind(s("购物日期"), date)
            .bind(s("时间"), date + s(" 08:00:00"))
            .bind(s("订水时间"), s("08:00:00"))
            .bind(s("产品名称"), l.product)
            .bind(s("数量"), quantity)
            .bind(s("单价"), money("12.5"))
            .bind(s("应付货款"), money(l.amount))
            .bind(s("欠款"), money(l.amount))
            .bind(s("收款方式"), l.kind)
            .bind(s("发货完毕"), l.shipped)
            .bind(s("已发数量"), l.shipped ? quantity : Money())
            .bind(s("交款完毕"), l.paid)
            .bind(s("客户编号"), customerId)
            .bind(s("配送工"), l.worker)
            .bind(s("提成"), money(l.commission))
            .bind(s("发货单号"), shippingNumber.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(shippingNumber));
        q.run();
        ids << q.lastInsertId().toLongLong();
    }
    return ids;
}

}  // namespace wd::test
