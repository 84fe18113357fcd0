#pragma once
// A small station for the order tests: products with stock, workers, customer types and one
// existing customer, and the session values the order forms read.

#include "data/money.h"
#include "data/session.h"
#include "data/sql.h"
#include "data/station.h"
#include "orders/orderentry.h"
#include "support/desks.h"
#include "support/tempstation.h"

#include <QSqlQuery>
#include <QString>
#include <mutex>

namespace wd::test {

using namespace Qt::StringLiterals;

inline Money money(const char* text) { return *Money::parse(QString::fromUtf8(text)); }

// Product ids as seeded.
inline constexpr qint64 kPure = 1;     // 纯净水 12.5, commission 0.5, stock 100
inline constexpr qint64 kMineral = 2;  // 矿泉水 15, commission 1, stock 50
inline constexpr qint64 kBucket = 3;   // 空桶 30, type 空桶, no stock row

inline void resetSession()
{
    Session& se = Session::current();
    se.operatorName = u"管理员"_s;
    se.business = BusinessSwitches{};
    se.business.commissionMode = u"产品"_s;
    se.business.shippingStep = u"需要"_s;
    se.station.stockWarning = u"提示"_s;
    se.station.loadLastOrder = u"否"_s;
    se.station.printOnSave = u"是"_s;
}

// The engine's whole message when a desk gives up waiting for another desk's write.
inline QString lockedMessage()
{
    return TempStation::onPostgres() ? u"canceling statement due to lock timeout"_s : u"database is locked"_s;
}

// Seeds the station; returns the id of the existing customer 王五 (phone 13912345678,
// address 东区1号, code A001, rate 0.8, prepaid 50, last order 2026-12-01).
inline qint64 seedStation(TempStation& st)
{
    resetSession();
    st.exec(u"insert into 产品列表 (产品编号,产品类型,产品名称,产品单位,单价,业务员提成) values "
              "('P1','桶装水','纯净水','桶',12.5,0.5),('P2','桶装水','矿泉水','桶',15,1),('P3','空桶','空桶','个',30,0)"_s);
    st.exec(u"insert into 库存总表 (库房名称,产品名称,数量) values ('主库房','纯净水',100),('主库房','矿泉水',50)"_s);
    st.exec(u"insert into 员工列表 (姓名,电话,配送提成,一级区域) values ('张三','13800000001','是','东区'),"
              "('李四','13800000002','否','全部'),('赵六','13800000003','是','西区')"_s);
    st.exec(u"insert into 客户类型 (客户类型,提成) values ('单位',2),('家庭',1)"_s);
    st.exec(u"insert into 区域 (区域) values ('东区'),('西区')"_s);
    st.exec(u"insert into 小区域 (区域,小区域) values ('东区','花园小区'),('西区','河畔小区')"_s);
    st.exec(u"insert into 短信帐户 (用户名,短信尾) values ('u','【禾沐水站】')"_s);
    Sql q(st.db(),
          u"insert into 客户资料 (客户类型,客户地区,联系电话,客户姓名,客户单位,联系地址,小区域,最后订水时间,手工编码,备用1,"
            "订水总数量,订水总金额,订水总次数,提成,预付款剩余,积分) values ('家庭','东区','13912345678','王五','王家',"
            "'东区1号','花园小区','2026-12-01','A001','老主顾',10,125,5,0.8,50,100)"_s);
    q.run();
    return q.lastInsertId().toLongLong();
}

// The fields of a plain cash order for 王五 delivered by 张三.
inline orders::OrderInput inputFor(const QString& name = u"王五"_s)
{
    orders::OrderInput in;
    in.name = name;
    in.phone = u"13912345678"_s;
    in.code = u"A001"_s;
    in.type = u"家庭"_s;
    in.company = u"王家"_s;
    in.region = u"东区"_s;
    in.subRegion = u"花园小区"_s;
    in.address = u"东区1号"_s;
    in.remark = u"老主顾"_s;
    in.warehouse = u"主库房"_s;
    in.worker = u"张三"_s;
    in.lastOrderTime = u"2026-12-01"_s;
    in.prepaidShown = u"50"_s;
    in.owedShown = money("2");
    in.signedShown = money("1");
    in.deliveryRemark = u"放门口"_s;
    return in;
}

// Puts value into the form field that holds the 客户资料 column.
inline void setCustomerColumn(orders::OrderInput& in, const QString& column, const QString& value)
{
    for (auto [name, member] : {std::pair{"客户姓名", &orders::OrderInput::name}, {"联系地址", &orders::OrderInput::address},
                                {"联系电话", &orders::OrderInput::phone}, {"手工编码", &orders::OrderInput::code},
                                {"客户单位", &orders::OrderInput::company}, {"备用1", &orders::OrderInput::remark},
                                {"客户类型", &orders::OrderInput::type}, {"客户地区", &orders::OrderInput::region}})
        if (column == QString::fromUtf8(name))
            in.*member = value;
}

// Loads the existing customer into the entry, as a lookup by phone does.
inline orders::CustomerFacts loadWang(orders::OrderEntry& e)
{
    auto l = e.lookup(orders::LookupField::Phone, u"13912345678"_s);
    return e.load(l.customer);
}

// The rows of each table's columns as comparable text ("table: a|b|c", no ids unless asked,
// NULL as ∅, money without trailing zeros), in a stable order.
inline QStringList tablesAsText(QSqlDatabase db, const QList<std::pair<const char*, const char*>>& tables)
{
    QStringList out;
    for (const auto& [table, columns] : tables) {
        Sql q(db, u"select %1 from %2 order by %1"_s.arg(QString::fromUtf8(columns), QString::fromUtf8(table)));
        const RowSet rows = q.rowSet();
        for (int r = 0; r < rows.count(); ++r) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c) {
                const QVariant v = rows.value(r, c);
                values << (v.isNull() ? u"∅"_s : v.typeId() == QMetaType::Double ? Money::fromDb(v).toString() : v.toString());
            }
            out << QString::fromUtf8(table) + u": "_s + values.join(u'|');
        }
    }
    return out;
}

// Entries register their basket keys in one list for the program: desks on threads of one test
// take turns at creating and dropping them.
inline std::mutex& entryTurns()
{
    static std::mutex m;
    return m;
}

}  // namespace wd::test
