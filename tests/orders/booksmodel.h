/*
 * Tests the books by running random operations against a fresh station and checking the results
 * after every step. A BooksModel owns one BooksStation and turns each ModelStep (an operation kind
 * plus three raw random words) into one call on an order, ticket, card, points, bucket, dispenser
 * or signed-credit service. After each step it checks two things: that a refused call changed
 * nothing, and that the audit and a list of SQL invariants still hold. runBooksModel draws steps
 * from a seeded generator until one breaks something, then shrinks the list by replaying shorter
 * copies on new stations. Every choice a step makes comes from its stored words and the rows
 * already present, so the same list makes the same choices on each replay.
 */
#pragma once
// The books' model run: a seeded random sequence of booking operations and their undos, driven
// through the services, with every balance checked after each step against its rows (the audit)
// and against what the order lines, ticket rows and bucket movement rows say directly. A broken
// invariant is reported with the shortest sequence of steps that still breaks it.

#include "booksfixture.h"

#include "containers/bucketservice.h"
#include "containers/dispenser.h"
#include "customers/points.h"
#include "prepaid/cards.h"
#include "finance/signedcredit.h"
#include "orders/returns.h"
#include "orders/shipping.h"
#include "prepaid/ticketservice.h"

#include <QRandomGenerator>
#include <functional>

namespace wd::test {

using namespace Qt::StringLiterals;

// Each case reduces a, b and c by modulo or by single bits. The raw words are stored rather than
// the derived values, so replay and shrinking can run a step again against whatever rows exist at
// that point.
struct ModelStep {
    int kind = 0;
    quint32 a = 0, b = 0, c = 0;
};

// Wraps one station with extra products and an opening dispenser stock. apply() runs a step and
// then check(). Both describe() and randomStep() are static, so steps can be made and printed
// without a station.
class BooksModel {
public:
    // The order here must match describe()'s names array, which is indexed by kind. It must also
    // match randomStep(), which maps its draws onto Enter..Ship and onto the run from SellTickets
    // to the last kind before KindCount.
    enum Kind {
        Enter, Collect, Edit, Ship, SellTickets, DeleteSale, CorrectTickets, HandOut, TakeBack, UndoRental,
        UndoTakeBack, ReturnLoan, ConvertLoan, ToggleRecycling, ToggleExtraReturns, Exchange,
        // Taking orders back and repaying signed credit.
        ReturnGoods, Refund, DeleteOrder, RepayCredit,
        // ---- cards, prepaid money, points and dispensers
        TopUp, DeleteTopUp, Deposit, UndoDeposit, Redeem, UndoRedeem, LendDispensers, ReturnDispensers, UndoLending,
        UndoDispenserReturn,
        // ---- end of cards, prepaid money, points and dispensers
        KindCount
    };

    // Each model starts from the fixture's seeded station, whose constructor has already opened
    // the books. The rows added here come after that, so the dispenser stock needs its own opening
    // move.
    BooksModel()
    {
        // Adds 纯净水票 as a product of type 水票 with no empty-bucket name.
        s_.st.exec(u"insert into 产品列表 (产品编号,产品类型,产品名称,产品单位,单价,空桶名称) values ('P5','水票','纯净水票','张',10,null)"_s);
        // ---- cards, prepaid money, points and dispensers: 6 dispensers in 主库房, opened with the books.
        s_.st.exec(u"insert into 产品列表 (产品编号,产品类型,产品名称,产品单位,单价) values ('D1','饮水机','饮水机','台',300)"_s);
        // Puts 6 dispensers (饮水机) into stock in 主库房.
        s_.st.exec(u"insert into 库存总表 (库房名称,产品名称,数量) values ('主库房','饮水机',6)"_s);
        // Books the 6 dispensers as a 商品库存 move under the existing 期初 event. The move is stored as
        // 60000, which is 6 × 10000; the invariants below divide 变动 by 10000 for the same reason.
        // Without this row, the 商品库存 invariant would report 饮水机 from the first step.
        s_.st.exec(u"insert into 账簿变动 (事件号,账目,名称,库房名称,变动) select 事件号,'商品库存','饮水机','主库房',60000 "
                   "from 账簿事件 where 类型='期初'"_s);
        // ---- end of cards, prepaid money, points and dispensers
    }

    // Performs the step; returns what it did ("" when nothing applied), and sets *broken to the
    // first invariant that no longer holds.
    QString apply(const ModelStep& st, QString* broken)
    {
        // Takes a snapshot of every balance and ledger row as text, so that a refused step can be
        // compared with it exactly.
        const QStringList before = s_.balances();
        // Only run() sets this. Cases such as ToggleRecycling, and any case that finds nothing to
        // act on, leave it as constructed.
        Status result;
        const QString what = run(st, &result);
        // A refused call must leave all balances as they were. If it changed any of them, that
        // alone is reported, and the invariants are not checked.
        if (!result.ok && s_.balances() != before) {
            *broken = what + u" 被拒绝（"_s + result.message + u"）却改动了账目"_s;
            return what;
        }
        *broken = check();
        // A refusal is not a break by itself; its message is only added to the step's log line.
        return what + (result.ok ? QString() : u" → "_s + result.message);
    }

    // Every invariant; empty when all hold.
    QString check() const
    {
        // The audit runs first, so a mismatch between stored balances and the books' moves is
        // reported before any invariant query.
        const QStringList f = s_.findings();
        if (!f.isEmpty())
            return u"账目核对："_s + f.join(u"；"_s);
        // Each invariant returns a group_concat of the rows that break it. Over no rows that is
        // NULL, which counts as holding. Only the first failing rule is reported.
        for (const auto& [what, sql] : invariants()) {
            const QVariant v = s_.st.scalar(sql);
            if (v.isValid() && !v.isNull() && !v.toString().isEmpty())
                return QString::fromUtf8(what) + u"："_s + v.toString();
        }
        return {};
    }

    // Prints a step as its operation name and its three raw words, for example 收款(7,2,40).
    static QString describe(const ModelStep& s)
    {
        // Holds thirty names in the enum's order, from Enter through UndoDispenserReturn.
        static const char* names[] = {"下单", "收款", "修改订单", "发货", "售水票", "删除水票销售", "修改水票余额", "租借桶",
                                      "回收桶", "删除租桶", "删除回收桶", "还桶", "欠桶转租桶", "切换水票循环使用",
                                      "切换允许多返空桶", "空桶兑换", "退货", "退款", "删除订单", "签单还款",
                                      "水卡续费", "删除水卡续费", "预交货款", "删除预交货款", "积分兑换", "删除积分兑换",
                                      "饮水机租借", "饮水机归还", "删除饮水机租借", "删除饮水机归还"};
        return u"%1(%2,%3,%4)"_s.arg(QString::fromUtf8(names[s.kind])).arg(s.a).arg(s.b).arg(s.c);
    }

    // Draws a kind and three random words. The words are always drawn, even when the kind ignores
    // some of them.
    static ModelStep randomStep(QRandomGenerator& g)
    {
        ModelStep s;
        // Orders and collections come more often than the rest.
        const quint32 r = g.bounded(28u + quint32(KindCount - TopUp));
        // r lies in 0..37. Values 0–4 give Enter, 5–8 Collect, 9–10 Edit and 11 Ship. From 12
        // upward, r maps one to one onto SellTickets onward: r=12 is SellTickets and r=37 is
        // UndoDispenserReturn. Each of those 26 kinds has one chance in 38, against five in 38 for
        // Enter.
        s.kind = r < 5 ? Enter : r < 9 ? Collect : r < 11 ? Edit : r < 12 ? Ship : int(r - 12 + SellTickets);
        // A guard that sends any index past the last kind to Collect.
        if (s.kind >= KindCount)
            s.kind = Collect;
        s.a = g.generate();
        s.b = g.generate();
        s.c = g.generate();
        return s;
    }

private:
    // The station lives as long as the model. replay() and runBooksModel() each build a new model,
    // so every run starts from the same seeded books.
    BooksStation s_;

    // Each row the statement returns is a break of the rule.
    static const QList<std::pair<const char*, QString>>& invariants()
    {
        // Every invariant subtracts the moves booked under the opening (期初) event. What the
        // station held before any step is thus taken away from the balance, and only the effect of
        // booked rows is compared.
        static const QString opening = u"(select 事件号 from 账簿事件 where 类型='期初')"_s;
        // Money and count moves are compared after dividing 变动 by 10000. Money results are rounded
        // to 4 places before testing against zero; counts use integer division. Four rules compare
        // signed lines (签单, 签单还款, 签单还票) and cash collections directly with their repayment and fee
        // rows, without the opening moves.
        static const QList<std::pair<const char*, QString>> list = {
            {"客户累计金额与订单不符",
             u"select group_concat(id) from 客户资料 c where round(coalesce(订水总金额,0)-coalesce((select sum(应付货款) from "
             "产品销售开票 where 客户编号=c.id),0)-coalesce((select sum(变动) from 账簿变动 where 账目='客户累计金额' and 客户编号=c.id "
             "and 事件号="_s + opening + u"),0)/10000.0,4)<>0"_s},
            {"客户累计次数与订单不符",
             u"select group_concat(id) from 客户资料 c where coalesce(订水总次数,0)-(select count(distinct 单据编号) from "
             "产品销售开票 where 客户编号=c.id)-coalesce((select sum(变动) from 账簿变动 where 账目='客户累计次数' and 客户编号=c.id "
             "and 事件号="_s + opening + u"),0)/10000<>0"_s},
            {"预付款与预付款订单不符",
             u"select group_concat(id) from 客户资料 c where round(coalesce(预付款剩余,0)+coalesce((select sum(应付货款) from "
             "产品销售开票 where 客户编号=c.id and 回单登记 is not null),0)-coalesce((select sum(充值金额) from 预付款流水帐 where "
             "客户编号=c.id),0)-coalesce((select sum(变动) from 账簿变动 where "
             "账目='预付款剩余' and 客户编号=c.id and 事件号="_s + opening + u"),0)/10000.0,4)<>0"_s},
            {"商品库存与订单不符",
             u"select group_concat(产品名称) from 库存总表 k where round(数量+coalesce((select sum(数量) from 产品销售开票 where "
             "产品名称=k.产品名称 and 库房名称=k.库房名称),0)+coalesce((select sum(未还数量) from 饮水机租借表 where 品牌=k.产品名称),0)"
             "-coalesce((select sum(变动) from 账簿变动 where 账目='商品库存' and "
             "名称=k.产品名称 and 库房名称=k.库房名称 and 事件号="_s + opening + u"),0)/10000.0,4)<>0"_s},
            {"空桶库存与出入库明细不符",
             u"select group_concat(coalesce(产品名称,'')||'@'||库房名称) from 空桶库存表 k where 数量-coalesce((select sum(数量) from "
             "空桶入库明细表 where coalesce(产品名称,'')=coalesce(k.产品名称,'') and 库房名称=k.库房名称),0)+coalesce((select sum(数量) "
             "from 空桶出库明细表 where coalesce(产品名称,'')=coalesce(k.产品名称,'') and 库房名称=k.库房名称),0)"
             "-coalesce((select sum(变动) from 账簿变动 where 账目='空桶库存' and coalesce(名称,'')=coalesce(k.产品名称,'') and "
             "库房名称=k.库房名称 and 事件号="_s + opening + u"),0)/10000<>0"_s},
            {"水票余额与销售、付款和修改记录不符",
             u"select group_concat(客户编号||产品名称) from 客户水票总表 t where 还剩数量-coalesce((select sum(购买数量) from "
             "水票销售明细 where 客户编号=t.客户编号 and 商品名称=t.产品名称),0)+coalesce((select sum(实付票数) from 产品销售开票 where "
             "客户编号=t.客户编号 and 产品名称=t.产品名称 and 交款完毕=1 and 收款方式 in ('水票','签单','签单还票','签单还款')),0)-coalesce((select sum(修改后数量-还剩数量) "
             "from 水票数量修改记录 where 客户编号=t.客户编号 and 产品名称=t.产品名称),0)-coalesce((select sum(变动) from 账簿变动 where "
             "账目='水票余额' and 客户编号=t.客户编号 and 名称=t.产品名称 and 事件号="_s + opening + u"),0)/10000<>0"_s},
            // Signed lines: what they no longer owe, and what they say was received for it, is
            // what the two repayment histories hold, per customer and product.
            {"签单已还数量与还款、还票记录不符",
             u"select group_concat(客户编号||产品名称) from (select 客户编号,产品名称,sum(数量-签单数) as n from 产品销售开票 where "
             "交款完毕=1 and 收款方式 in ('签单','签单还款','签单还票') group by 客户编号,产品名称) l where n-coalesce((select sum(数量) from "
             "签单还款明细表 where 客户编号=l.客户编号 and 产品名称=l.产品名称),0)-coalesce((select sum(数量) from 签单还票明细表 where "
             "客户编号=l.客户编号 and 产品名称=l.产品名称),0)<>0"_s},
            {"签单实付货款与还款记录不符",
             u"select group_concat(客户编号||产品名称) from (select 客户编号,产品名称,sum(coalesce(实付货款,0)) as paid from 产品销售开票 "
             "where 交款完毕=1 and 收款方式 in ('签单','签单还款','签单还票') group by 客户编号,产品名称) l where round(paid-coalesce((select "
             "sum(金额) from 签单还款明细表 where 客户编号=l.客户编号 and 产品名称=l.产品名称),0),4)<>0"_s},
            {"签单实付票数与还票记录不符",
             u"select group_concat(客户编号||产品名称) from (select 客户编号,产品名称,sum(coalesce(实付票数,0)) as n from 产品销售开票 "
             "where 交款完毕=1 and 收款方式 in ('签单','签单还款','签单还票') group by 客户编号,产品名称) l where n-coalesce((select "
             "sum(数量) from 签单还票明细表 where 客户编号=l.客户编号 and 产品名称=l.产品名称),0)<>0"_s},
            {"收款资金与订单实收不符",
             u"select group_concat(单据编号) from (select 单据编号,max(实付货款) as paid from 产品销售开票 where 交款完毕=1 and "
             "收款方式='现金' group by 单据编号) o where round(paid-coalesce((select sum(金额) from 费用登记表 where 资金名称='送水收款' "
             "and 单据编号=o.单据编号),0),4)<>0"_s},
            {"同一订单两次收款记录", u"select group_concat(单据编号) from (select 单据编号 from 费用登记表 where 资金名称='送水收款' "
                                  "group by 单据编号 having count(*)>1) twice"_s},
        };
        // The list is a function-local static, so it is built once and shared by all models.
        return list;
    }

    // Maps a random word to an index in 0..n-1, or -1 when there is nothing to choose. For
    // example, r=7 and n=3 give 1.
    static qint64 pick(quint32 r, qint64 n) { return n > 0 ? qint64(r % quint32(n)) : -1; }

    // ---- cards, prepaid money, points and dispensers: undoes one of the rows listed.
    QString undoRow(const ModelStep& st, Status* result, const QString& rowsSql, Status (*undo)(QSqlDatabase, qint64))
    {
        // Lists candidate row ids (rowids) with the given query. The step's a word picks one of
        // them, and its id goes to the undo function.
        const QStringList ids = column(rowsSql);
        // With no rows, the step is logged with " 无" and no service is called.
        const qint64 i = pick(st.a, ids.size());
        if (i < 0)
            return describe(st) + u" 无"_s;
        *result = undo(s_.db(), ids.at(i).toLongLong());
        return describe(st);
    }

    // Reads the first column of every row the query returns, as text.
    QStringList column(const QString& sql) const { return sqlColumn(s_.db(), sql); }

    // Takes one of five collection kinds from r modulo 5.
    static orders::PayKind payKind(quint32 r)
    {
        static const orders::PayKind kinds[] = {orders::PayKind::Cash, orders::PayKind::Free, orders::PayKind::Tickets,
                                                orders::PayKind::Signed, orders::PayKind::Card};
        return kinds[r % 5];
    }

    // Carries out one step against the station and returns its log text. A case that calls a
    // service stores that service's status in *result; when no row fits, the case returns with "
    // 无" and no call is made. Choices are made from the step's words and from rows read at this
    // moment.
    QString run(const ModelStep& st, Status* result)
    {
        QSqlDatabase db = s_.db();
        const QString op = u"管理员"_s;
        switch (st.kind) {
        // The payment kind comes from a modulo 6, the quantity is 1..3 from b, and c's parity
        // picks 纯净水 or 矿泉水. An empty order number means the entry refused the order.
        case Enter: {
            static const char* kinds[] = {"现金", "水票", "签单", "水卡", "预付款", "免费"};
            const QString kind = QString::fromUtf8(kinds[st.a % 6]);
            const QString number = s_.enter(kind, 1 + st.b % 3, st.c % 2 ? kPure : kMineral);
            *result = number.isEmpty() ? Status::failure(u"下单失败"_s) : Status::success();
            return describe(st);
        }
        // Picks one of the orders not yet collected (交款完毕=0). The b word chooses the kind, and c
        // drives both the ticket choice and the bucket split of each row.
        case Collect: {
            const QStringList open = column(u"select distinct 单据编号 from 产品销售开票 where 交款完毕=0 order by 1"_s);
            const qint64 i = pick(st.a, open.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            // When 允许多返空桶 is '是', a row may report more buckets returned than it delivered.
            const bool extra = sqlScalar(db, u"select 允许多返空桶 from 提成方式"_s).toString() == u"是"_s;
            const QStringList tickets = column(u"select 水票号码 from 水票跟踪 where 消费时间 is null order by 1"_s);
            const orders::PayKind kind = payKind(st.b);
            QStringList used;
            // A tracked ticket is handed in only for a ticket collection with c odd, and only if
            // some ticket is still unspent.
            if (kind == orders::PayKind::Tickets && !tickets.isEmpty() && st.c % 2)
                used << tickets.at(pick(st.c / 2, tickets.size()));
            *result = s_.collect(open.at(i), kind, kind == orders::PayKind::Cash ? QString() : QString::number(st.c % 3 * 10),
                                 [&](orders::CollectionRow& r) {
                                     // q is the row's quantity in whole units. The fields below
                                     // split it into lent, rented and returned buckets.
                                     const qint64 q = r.quantity.units() / Money::kScale;
                                     // Bit 3 of c lends one bucket, and bit 4 rents one from what
                                     // remains. For example, with q=3, both bits set, bit 5 set
                                     // and extra returns allowed: lent 1, rented 1, returned
                                     // 1+2=3, deposit 30.
                                     r.lent = (st.c >> 3) % 2 && q > 0 ? 1 : 0;
                                     r.rented = (st.c >> 4) % 2 && q - r.lent > 0 ? 1 : 0;
                                     r.returned = q - r.lent - r.rented + (extra && (st.c >> 5) % 2 ? 2 : 0);
                                     r.deposit = Money::fromYuan(30 * r.rented);
                                     // When (c>>6) mod 7 is 0, the row's bucket name is cleared,
                                     // so the collection also meets a row without one.
                                     if ((st.c >> 6) % 7 == 0)
                                         r.bucketName.clear();
                                 },
                                 used);
            if (kind == orders::PayKind::Cash && !result->ok)
                return describe(st);
            return describe(st);
        }
        // Picks any order, collected or not. With b%3=0 the basket is saved as it was; otherwise
        // its first product's quantity becomes 2 or 3.
        case Edit: {
            const QStringList all = column(u"select distinct 单据编号 from 产品销售开票 order by 1"_s);
            const qint64 i = pick(st.a, all.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            *result = s_.edit(all.at(i), st.b % 3 == 0 ? 0 : 1 + st.b % 3).status;
            return describe(st);
        }
        // Only orders whose 发货完毕 is still 0 are candidates for shipping.
        case Ship: {
            const QStringList open = column(u"select distinct 单据编号 from 产品销售开票 where 发货完毕=0 order by 1"_s);
            const qint64 i = pick(st.a, open.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            *result = orders::ShippingService(db).ship(open.at(i), u"张三"_s, false).status;
            return describe(st);
        }
        // Sells 1..3 tickets at 10 each, paid in full, to 王五 or 李四.
        case SellTickets: {
            prepaid::SaleInput in;
            in.customerId = st.a % 2 ? s_.wang : s_.li;
            in.customerName = st.a % 2 ? u"王五"_s : u"李四"_s;
            in.product = u"纯净水"_s;
            in.quantity = QString::number(1 + st.b % 3);
            in.unitPrice = u"10"_s;
            in.amountDue = QString::number(10 * (1 + st.b % 3));
            in.amountPaid = in.amountDue;
            // When c is odd, the tickets are tracked. Numbers run on from (c/2) mod 12 and wrap
            // within M0..M11, so a sale can name a number already sold. For example, c=23 with 3
            // tickets gives M11, M0, M1.
            if (st.c % 2) {
                in.tracking = true;
                for (quint32 k = 0; k < 1 + st.b % 3; ++k)
                    in.numbers << u"M%1"_s.arg((st.c / 2 + k) % 12);
            }
            *result = prepaid::sellTickets(db, in, op).status;
            return describe(st);
        }
        case DeleteSale: {
            const QStringList ids = column(u"select id from 水票销售明细 order by id"_s);
            const qint64 i = pick(st.a, ids.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            *result = prepaid::deleteSale(db, ids.at(i).toLongLong());
            return describe(st);
        }
        // Passes the balance as the service reads it (0 when absent) as the shown figure, and sets
        // a new count of 0..11 with the reason 盘点.
        case CorrectTickets: {
            const qint64 who = st.a % 2 ? s_.wang : s_.li;
            const qint64 shown = prepaid::balanceOf(db, who, u"纯净水"_s).value_or(0);
            *result = prepaid::correctBalance(db, {who, u"客户"_s, u"纯净水"_s, shown, QString::number(st.b % 12), u"盘点"_s});
            return describe(st);
        }
        // Hands out 1 or 2 empty buckets from 主库房 to 王五 or 李四, with a deposit of 30 or 0.
        case HandOut:
            *result = containers::handOut(db, {st.a % 2 ? s_.wang : s_.li, u"空桶"_s, u"主库房"_s, QString::number(1 + st.b % 2),
                                               st.c % 2 ? u"30"_s : u"0"_s},
                                          op);
            return describe(st);
        // Takes back 0..out buckets from a rental row, where out is its 未还数量.
        case TakeBack: {
            Sql q(db, u"select id,未还数量,收取押金 from 出租桶 order by id"_s);
            const auto rows = q.all();
            const qint64 i = pick(st.a, rows.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            const QSqlRecord& r = rows.at(i);
            const qint64 out = r.value(1).toLongLong();
            const Money held = Money::fromDb(r.value(2));
            const qint64 count = out > 0 ? qint64(st.b % quint32(out + 1)) : 0;
            // Only when c is odd is part of the held deposit refunded, as books::refundableDeposit
            // reckons it for count of out. The deposit passed on is what remains after that
            // refund.
            const Money refund = st.c % 2 ? books::refundableDeposit(held, out, count) : Money();
            *result = containers::takeBack(db, {r.value(0).toLongLong(), QString::number(out), (held - refund).toString(), QString::number(count),
                                                refund.toString(), u"0"_s, u"主库房"_s},
                                           op);
            return describe(st);
        }
        // Undoes one rental detail row, found by customer, time and event number. The stored time
        // text is parsed back in the yyyy-MM-dd hh:mm:ss form.
        case UndoRental: {
            Sql q(db, u"select 客户编号,时间,事件号 from 出租桶明细 order by rowid"_s);
            const auto rows = q.all();
            const qint64 i = pick(st.a, rows.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            const QSqlRecord& r = rows.at(i);
            *result = containers::undoRental(db, r.value(0).toLongLong(), QDateTime::fromString(r.value(1).toString(), u"yyyy-MM-dd hh:mm:ss"_s),
                                             op, r.value(2).toLongLong());
            return describe(st);
        }
        // Undoes one take-back row by customer, take-back time and event number, in the same way
        // as UndoRental.
        case UndoTakeBack: {
            Sql q(db, u"select 客户编号,回收桶时间,事件号 from 回收桶 order by rowid"_s);
            const auto rows = q.all();
            const qint64 i = pick(st.a, rows.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            const QSqlRecord& r = rows.at(i);
            *result = containers::undoTakeBack(db, r.value(0).toLongLong(),
                                               QDateTime::fromString(r.value(1).toString(), u"yyyy-MM-dd hh:mm:ss"_s), op,
                                               r.value(2).toLongLong());
            return describe(st);
        }
        // Only loans still owing are candidates. Between 1 and owed buckets come back, so the
        // count never exceeds what is outstanding.
        case ReturnLoan: {
            Sql q(db, u"select id,未还数量 from 欠桶 where 未还数量>0 order by id"_s);
            const auto rows = q.all();
            const qint64 i = pick(st.a, rows.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            const qint64 owed = rows.at(i).value(1).toLongLong();
            *result = containers::returnLoan(db, {rows.at(i).value(0).toLongLong(), QString::number(owed),
                                                  QString::number(1 + st.b % quint32(owed)), u"主库房"_s, QDate(2026, 12, 12)},
                                             op);
            return describe(st);
        }
        // Turns an outstanding loan into a rental, with a deposit of 0 or 30 chosen by b.
        case ConvertLoan: {
            const QStringList ids = column(u"select id from 欠桶 where 未还数量>0 order by id"_s);
            const qint64 i = pick(st.a, ids.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            *result = containers::convertLoan(db, ids.at(i).toLongLong(), QString::number(st.b % 2 * 30), op);
            return describe(st);
        }
        // Flips the session's ticket recycling between 是 and 否. No balance changes and no status
        // is set.
        case ToggleRecycling: {
            QString& r = Session::current().business.ticketRecycling;
            r = r == u"是"_s ? u"否"_s : u"是"_s;
            return describe(st);
        }
        // Flips the stored 允许多返空桶 setting, which later Collect steps read.
        case ToggleExtraReturns:
            s_.st.exec(u"update 提成方式 set 允许多返空桶=case when 允许多返空桶='是' then '否' else '是' end"_s);
            return describe(st);
        // Exchanges one empty bucket in for one out, both in 主库房, with a deposit of 30 or 0.
        case Exchange: {
            containers::ExchangeRequest r;
            r.customerId = st.a % 2 ? s_.wang : s_.li;
            r.inKind = u"空桶"_s;
            r.inWarehouse = u"主库房"_s;
            r.inCount = u"1"_s;
            r.outKind = u"空桶"_s;
            r.outWarehouse = u"主库房"_s;
            r.outCount = u"1"_s;
            r.deposit = st.b % 2 ? u"30"_s : u"0"_s;
            *result = containers::exchangeBuckets(db, r, op);
            return describe(st);
        }
        // ---- Taking orders back and repaying signed credit.
        case ReturnGoods: {
            // Only shipped lines with a positive shipped quantity can be returned.
            Sql q(db, u"select 单据编号,id,已发数量 from 产品销售开票 where 发货完毕=1 and 已发数量>0 order by id"_s);
            const auto rows = q.all();
            const qint64 i = pick(st.a, rows.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            orders::ReturnsService service(db);
            const QString number = rows.at(i).value(0).toString();
            const qint64 shipped = rows.at(i).value(2).toLongLong();
            // With b odd, every shipped unit comes back; otherwise 1..shipped of them.
            const qint64 n = st.b % 2 ? shipped : 1 + qint64(st.c % quint32(shipped));
            *result = service.returnGoods(*service.read(number), {{rows.at(i).value(1).toLongLong(), n}}).status;
            return describe(st);
        }
        // Refund looks only at collected orders; DeleteOrder looks at any order.
        case Refund:
        case DeleteOrder: {
            const QStringList all = column(st.kind == Refund ? u"select distinct 单据编号 from 产品销售开票 where 交款完毕=1 order by 1"_s
                                                             : u"select distinct 单据编号 from 产品销售开票 order by 1"_s);
            const qint64 i = pick(st.a, all.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            orders::ReturnsService service(db);
            bool remove = st.kind == DeleteOrder;
            if (!remove) {
                // The refund check picks the route. Refuse reports its message as a failure, and
                // Delete sends the order through the delete path and its own check.
                const orders::RefundOpening o = service.refundCheck(all.at(i), 0);
                if (o.route == orders::RefundRoute::Refuse) {
                    *result = Status::failure(o.message);
                    return describe(st);
                }
                remove = o.route == orders::RefundRoute::Delete;
            }
            if (remove) {
                if (const QString m = service.deleteCheck(all.at(i), 0); !m.isEmpty()) {
                    *result = Status::failure(m);
                    return describe(st);
                }
                *result = service.deleteOrder(*service.read(all.at(i))).status;
            } else {
                *result = service.refund(*service.read(all.at(i))).status;
            }
            return describe(st);
        }
        // Only 签单 lines that still owe (签单数>0) can be repaid.
        case RepayCredit: {
            const QStringList ids = column(u"select id from 产品销售开票 where 收款方式='签单' and 签单数>0 order by id"_s);
            const qint64 i = pick(st.a, ids.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            finance::SignedCreditService service(db);
            QList<qint64> chosen = {ids.at(i).toLongLong()};
            // When b%3 is 0, every owing line is added after the picked one, and the count and
            // amount below still come from the first line.
            if (st.b % 3 == 0)  // several lines at once, settled in full
                for (const QString& id : ids)
                    if (!chosen.contains(id.toLongLong()))
                        chosen << id.toLongLong();
            finance::RepayInput in;
            in.mode = st.c % 2 ? finance::RepayMode::Tickets : finance::RepayMode::Money;
            in.lines = service.linesFor(chosen);
            if (!in.lines.isEmpty()) {
                // Repays 1..owed of the first line, at that line's unit price. For example, owed 3
                // and c=5 give (5>>1)%3+1=3 units, for an amount of 3 × unit price.
                const qint64 n = 1 + qint64((st.c >> 1) % quint32(in.lines.first().owed));
                in.count = QString::number(n);
                in.amount = Money::fromUnits(in.lines.first().unitPrice.units() * n).toString();
            }
            *result = service.repay(in);
            return describe(st);
        }
        // ---- cards, prepaid money, points and dispensers
        case TopUp: {
            prepaid::TopUpInput in;
            in.customerId = st.a % 2 ? s_.wang : s_.li;
            in.product = st.b % 2 ? u"纯净水"_s : u"矿泉水"_s;
            in.unitPrice = u"10"_s;
            in.quantity = QString::number(1 + st.c % 5);
            in.amountPaid = QString::number(10 * (1 + st.c % 5));
            *result = prepaid::topUpCard(db, in, op).status;
            return describe(st);
        }
        case DeleteTopUp:
            return undoRow(st, result, u"select rowid from 水卡销售明细 order by rowid"_s, prepaid::deleteTopUp);
        // Deposits 10..59 as prepaid money for the chosen customer.
        case Deposit:
            *result = prepaid::depositPrepaid(db, st.a % 2 ? s_.wang : s_.li, QString::number(10 + st.b % 50), op).status;
            return describe(st);
        case UndoDeposit:
            return undoRow(st, result, u"select rowid from 预付款流水帐 order by rowid"_s, prepaid::undoDeposit);
        // Redeems 1..60 points for 纯净水 on a fixed date.
        case Redeem:
            *result = customers::redeemPoints(db, {st.a % 2 ? s_.wang : s_.li, u"客户"_s, QDate(2026, 12, 12), u"纯净水"_s,
                                                   QString::number(1 + st.b % 60), {}});
            return describe(st);
        case UndoRedeem:
            return undoRow(st, result, u"select rowid from 积分兑换记录 order by rowid"_s, customers::undoRedemption);
        // Lends 1..3 dispensers from 主库房, with a deposit of 100 or 0.
        case LendDispensers:
            *result = containers::lendDispensers(db, {st.a % 2 ? s_.wang : s_.li, u"饮水机"_s, QString::number(1 + st.b % 3),
                                                      st.c % 2 ? u"100"_s : u"0"_s, u"主库房"_s, {}, QDate(2026, 12, 12)},
                                                 op);
            return describe(st);
        case ReturnDispensers: {
            Sql q(db, u"select id,未还数量 from 饮水机租借表 order by id"_s);
            const auto rows = q.all();
            const qint64 i = pick(st.a, rows.size());
            if (i < 0)
                return describe(st) + u" 无"_s;
            // The count returned runs from 1 up to one more than is out. For example, out=2 allows
            // 1, 2 or 3, so the service also meets a count above what is out.
            const qint64 out = rows.at(i).value(1).toLongLong();
            *result = containers::returnDispensers(db, {rows.at(i).value(0).toLongLong(), QString::number(1 + st.b % quint32(out + 1)),
                                                        u"主库房"_s, st.c % 2 ? u"15"_s : u""_s},
                                                   op);
            return describe(st);
        }
        case UndoLending:
            return undoRow(st, result, u"select rowid from 饮水机租借明细表 order by rowid"_s, containers::undoLending);
        case UndoDispenserReturn:
            return undoRow(st, result, u"select rowid from 饮水机归还明细表 order by rowid"_s, containers::undoReturn);
        // ---- end of cards, prepaid money, points and dispensers
        }
        // Reached only if a kind has no case above; the step is logged and nothing runs.
        return describe(st);
    }
};

// Replays steps on a fresh station; the index of the first step after which an invariant is
// broken (-1: none), with the break in *broken.
inline int replay(const QList<ModelStep>& steps, QString* broken, QStringList* log = nullptr)
{
    // A new model means a freshly seeded station, so the result depends only on steps.
    BooksModel m;
    for (int i = 0; i < steps.size(); ++i) {
        QString b;
        const QString what = m.apply(steps.at(i), &b);
        if (log)
            *log << what;
        // Stops at the first break. The log then ends with the step that caused it.
        if (!b.isEmpty()) {
            *broken = b;
            return i;
        }
    }
    return -1;
}

// Runs seed for steps. Empty when every invariant held after every step; otherwise the break and
// the shortest sequence of the steps that still breaks an invariant, one step a line.
inline QString runBooksModel(quint32 seed, int steps, const std::function<void(int)>& progress = {},
                             QStringList* log = nullptr)
{
    // The same seed draws the same steps, so a reported seed can be run again.
    QRandomGenerator g(seed);
    QList<ModelStep> done;
    QString broken;
    {
        // This model exists only for the random run. It is destroyed before shrinking, which
        // builds its own stations through replay.
        BooksModel m;
        for (int i = 0; i < steps; ++i) {
            done << BooksModel::randomStep(g);
            const QString what = m.apply(done.last(), &broken);
            if (log)
                *log << what;
            if (progress)
                progress(i);
            if (!broken.isEmpty())
                break;
        }
    }
    // An empty result means every step kept every invariant.
    if (broken.isEmpty())
        return {};
    // Shrinking: drop runs of steps, halving their length, while a break remains.
    for (qsizetype chunk = qMax<qsizetype>(1, done.size() / 2); chunk >= 1;) {
        bool shrunk = false;
        for (qsizetype start = 0; start < done.size();) {
            QList<ModelStep> fewer = done;
            fewer.remove(start, qMin(chunk, done.size() - start));
            QString b;
            // An empty list skips building a station and counts as not breaking.
            const int at = fewer.isEmpty() ? -1 : replay(fewer, &b);
            if (at >= 0) {
                done = fewer.mid(0, at + 1);
                broken = b;
                shrunk = true;
            } else {
                start += chunk;
            }
        }
        if (!shrunk)
            chunk /= 2;
    }
    QStringList shortest;
    // Replays the shortest list once more to collect its log lines and the matching break text.
    replay(done, &broken, &shortest);
    // The report starts with the seed and the break, followed by one described step per line.
    return u"种子 %1：%2\n"_s.arg(seed).arg(broken) + shortest.join(u'\n');
}

}  // namespace wd::test
