#pragma once
// A station whose books are driven through the services (order entry, collection, editing,
// shipping, tickets, buckets), with every balance opened as its moves, so that the audit holds
// from the first step.

#include "orderfixture.h"

#include "books/audit.h"
#include "books/buckets.h"
#include "books/journal.h"
#include "books/tickets.h"
#include "data/upgrade.h"
#include "orders/collection.h"
#include "orders/orderedit.h"

#include <QStringList>

namespace wd::test {

using namespace Qt::StringLiterals;

struct BooksStation {
    TempStation st;
    qint64 wang = 0;
    qint64 li = 0;

    BooksStation()
    {
        wang = seedStation(st);
        st.exec(u"update 产品列表 set 空桶名称='空桶',进货价=5 where 产品类型='桶装水'"_s);
        st.exec(u"insert into 库房名称 (库房名称) values ('主库房'),('副库房')"_s);
        st.exec(u"insert into 空桶库存表 (库房名称,产品名称,数量) values ('主库房','空桶',20)"_s);
        st.exec(u"insert into 客户水票总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',10)"_s.arg(wang));
        st.exec(u"insert into 水票库存表 (商品名称,数量) values ('纯净水',100)"_s);
        st.exec(u"insert into 客户水卡总表 (客户编号,客户名称,产品名称,还剩数量) values (%1,'王五','纯净水',50),(%1,'王五','矿泉水',50)"_s.arg(wang));
        Sql q(st.db(), u"insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码,客户地区,客户类型) "
                         "values ('李四','13800000009','西区9号','B009','西区','家庭')"_s);
        q.run();
        li = q.lastInsertId().toLongLong();
        Session::current().business.ticketRecycling = u"是"_s;
        // The seeded figures open the books, as an older station's do.
        Transaction tx(st.db());
        upgrade::openBookMoves(st.db());
        tx.commit();
    }

    QSqlDatabase db() const { return st.db(); }

    // Every stored balance and the ledgers' rows, as comparable text (no ids, no times).
    QStringList balances() const
    {
        static const QList<std::pair<const char*, const char*>> tables = {
            {"客户资料", "id,订水总数量,订水总金额,订水总次数,预付款剩余,积分"},
            {"库存总表", "库房名称,产品名称,数量"},
            {"空桶库存表 where 数量<>0", "库房名称,产品名称,数量"},  // a row emptied by an undo may stay
            {"客户水票总表", "客户编号,产品名称,还剩数量"},
            {"水票库存表", "商品名称,数量"},
            {"客户水卡总表", "客户编号,产品名称,还剩数量"},
            {"出租桶", "产品名称,客户编号,桶数,未还数量,收取押金"},
            {"欠桶", "产品名称,客户编号,桶数,未还数量"},
            {"水票跟踪", "水票号码,购买人编号,消费时间,单据编号"},
            {"费用登记表", "资金名称,金额,单据编号"},
        };
        return tablesAsText(st.db(), tables);
    }

    // The audit's findings as text, empty when the books agree.
    QStringList findings() const
    {
        QStringList out;
        for (const books::AuditFinding& f : books::auditBooks(st.db()))
            out << f.book + u" "_s + f.subject + u" "_s + f.stored + u"≠"_s + f.expected;
        return out;
    }

    // An order for 王五 of quantity 纯净水 (12.5 each), paid by kind; its number, empty when refused.
    QString enter(const QString& kind, qint64 quantity = 2, qint64 product = kPure)
    {
        orders::OrderEntry e(st.db());
        loadWang(e);
        e.setPaymentKind(kind);
        e.addProduct(product, u"家庭"_s);
        if (!e.setQuantity(e.lines().last().row, QString::number(quantity)))
            return {};
        const orders::SaveResult r = e.save(inputFor());
        return r.status ? r.orderNumber : QString();
    }

    // Collects the order: each row's buckets as rows() sets them (by default all come back).
    Status collect(const QString& number, orders::PayKind kind, const QString& received,
                   const std::function<void(orders::CollectionRow&)>& rows = {}, const QStringList& tickets = {},
                   orders::CollectCommand command = orders::CollectCommand::Cash)
    {
        orders::CollectionService s(st.db());
        const orders::CollectionOpening o = s.open(number, 0, command);
        if (!o.status)
            return o.status;
        for (orders::CollectionRow r : s.rows(o.order.key)) {
            if (rows)
                rows(r);
            s.setRow(o.order.key, r);
        }
        s.chooseKind(o.order.key, kind);
        orders::CollectionInput in;
        in.kind = kind;
        in.warehouse = u"主库房"_s;
        in.worker = u"张三"_s;
        in.received = received;
        in.time = QDateTime(QDate(2026, 12, 12), QTime(18, 0));
        in.signer = u"王太太"_s;
        in.tracking = !tickets.isEmpty();
        in.ticketNumbers = tickets;
        const orders::CollectionResult r = s.collect(o.order, in);
        s.release(o.order.key);
        return r.status;
    }

    // Opens the order for editing (what the window shows).
    std::optional<orders::EditedOrder> openEdit(const QString& number) const
    {
        return orders::OrderEditService(st.db()).read(number);
    }

    // Saves the edit of old with quantity of its first product (0: the basket as it was), paid by
    // kind (empty: the order's own kind).
    orders::EditResult saveEdit(const orders::EditedOrder& old, qint64 quantity = 0, const QString& kind = {})
    {
        QSqlDatabase db = st.db();
        orders::OrderEditService service(db);
        orders::OrderEntry e(db);
        loadWang(e);
        e.setPaymentKind(kind.isEmpty() ? old.paymentKind : kind);
        service.fillBasket(e.basketKey(), old);
        if (quantity > 0)
            e.setQuantity(e.lines().first().row, QString::number(quantity));
        orders::OrderInput in = inputFor();
        in.prepaidShown = Money::fromDb(sqlScalar(db, u"select 预付款剩余 from 客户资料 where id=:id"_s, {{u"id"_s, wang}})).toString();
        return service.save(e, old, in);
    }

    orders::EditResult edit(const QString& number, qint64 quantity = 0, const QString& kind = {})
    {
        const auto old = openEdit(number);
        if (!old) {
            orders::EditResult r;
            r.status = Status::failure(u"没有找到该订单"_s);
            return r;
        }
        return saveEdit(*old, quantity, kind);
    }

    // Runs body as one booking of the books' own moves.
    template <class F>
    Status book(F&& body)
    {
        return inTransaction(st.db(), std::forward<F>(body));
    }

    qint64 lastEvent() const { return st.scalar(u"select max(事件号) from 账簿事件"_s).toLongLong(); }
};

}  // namespace wd::test
