#pragma once
// A day at a small station for the board tests (today is 2026-12-12): order lines in all four
// states, prepaid lines with and without their receipt, a three-line cash order, a free line,
// a line without order number, two lines of yesterday, and today's ledger rows.
//
// Line ids follow the insertion order:
//  id 单据编号       product  qty sent  kind   paid ship receipt settled   worker   region sub
//   1 202612120001 纯净水    5   3   现金    0    0                       张三     东区 花园小区
//   2 202612120002 矿泉水    2   0   现金    1    0          today 30     李四     西区 河畔小区
//   3 202612120003 纯净水    1   1   现金    1    1          today 30     张三     东区 花园小区
//   4 202612120003 矿泉水    1   1   现金    1    1          today 30     张三     东区 花园小区
//   5 202612120003 水杯(其他)1  1   现金    1    1          today 30     张三     东区 花园小区
//   6 202612120004 纯净水    2   2   水票    0    1                       赵六     西区 河畔小区
//   7 202612120005 纯净水    1   1   预付款  1    1   否                  张三     东区 花园小区
//   8 202612120006 纯净水    1   0   预付款  1    0   否                  李四     东区 花园小区
//   9 202612120007 纯净水    1   1   预付款  1    1   是                  李四     西区 河畔小区
//  10 202612120008 纯净水    1   0   免费(0) 0    0                       O'Brien  西区 河畔小区
//  11 202612120009 矿泉水    3   3   水票    1    1          today 3 tickets 赵六 东区 滨江小区
//  12 202612120010 纯净水    2   2   签单    0    1          signed 2 today  张三 东区 花园小区
//  13 (empty)      纯净水    4   0   现金    0    0                       张三     东区 花园小区
//  14 202612110001 纯净水    2   2   现金    1    1          today 20 (ordered yesterday) 张三 东区 花园小区
//  15 202612110002 纯净水    1   0   现金    0    0          (yesterday)  李四     西区 河畔小区

#include "data/sql.h"
#include "support/tempstation.h"

#include <QString>

namespace wd::test {

using namespace Qt::StringLiterals;

inline void seedBoardDay(TempStation& st)
{
    st.exec(u"insert into 区域 (区域) values ('东区'),('西区')"_s);
    st.exec(u"insert into 小区域 (区域,小区域) values ('东区','花园小区'),('东区','滨江小区'),('西区','河畔小区')"_s);
    st.exec(u"insert into 员工列表 (姓名,电话,配送提成,一级区域) values ('张三','1','是','东区'),('李四','2','是','全部'),"
              "('赵六','3','是','西区'),('O''Brien','4','是','全部')"_s);
    struct Line {
        const char* number;
        const char* date;
        const char* product;
        const char* type;
        int qty, sent;
        double price, amount, received;
        const char* kind;
        int paid, shipped;
        const char* receipt;  // 回单登记, nullptr for none
        const char* settled;  // 结算日期
        int tickets, signedQty;
        const char* signedDate;
        const char* worker;
        const char* region;
        const char* sub;
    };
    const char* today = "2026-12-12";
    const char* yday = "2026-12-11";
    const Line lines[] = {
        {"202612120001", today, "纯净水", "桶装水", 5, 3, 12.5, 62.5, 0, "现金", 0, 0, nullptr, nullptr, 0, 0, nullptr, "张三", "东区", "花园小区"},
        {"202612120002", today, "矿泉水", "桶装水", 2, 0, 15, 30, 30, "现金", 1, 0, nullptr, today, 0, 0, nullptr, "李四", "西区", "河畔小区"},
        {"202612120003", today, "纯净水", "桶装水", 1, 1, 10, 10, 30, "现金", 1, 1, nullptr, today, 0, 0, nullptr, "张三", "东区", "花园小区"},
        {"202612120003", today, "矿泉水", "桶装水", 1, 1, 10, 10, 30, "现金", 1, 1, nullptr, today, 0, 0, nullptr, "张三", "东区", "花园小区"},
        {"202612120003", today, "水杯", "其他", 1, 1, 10, 10, 30, "现金", 1, 1, nullptr, today, 0, 0, nullptr, "张三", "东区", "花园小区"},
        {"202612120004", today, "纯净水", "桶装水", 2, 2, 12.5, 25, 0, "水票", 0, 1, nullptr, nullptr, 0, 0, nullptr, "赵六", "西区", "河畔小区"},
        {"202612120005", today, "纯净水", "桶装水", 1, 1, 12.5, 12.5, 0, "预付款", 1, 1, "否", nullptr, 0, 0, nullptr, "张三", "东区", "花园小区"},
        {"202612120006", today, "纯净水", "桶装水", 1, 0, 12.5, 12.5, 0, "预付款", 1, 0, "否", nullptr, 0, 0, nullptr, "李四", "东区", "花园小区"},
        {"202612120007", today, "纯净水", "桶装水", 1, 1, 12.5, 12.5, 0, "预付款", 1, 1, "是", nullptr, 0, 0, nullptr, "李四", "西区", "河畔小区"},
        {"202612120008", today, "纯净水", "桶装水", 1, 0, 0, 0, 0, "免费", 0, 0, nullptr, nullptr, 0, 0, nullptr, "O'Brien", "西区", "河畔小区"},
        {"202612120009", today, "矿泉水", "桶装水", 3, 3, 15, 45, 0, "水票", 1, 1, nullptr, today, 3, 0, nullptr, "赵六", "东区", "滨江小区"},
        {"202612120010", today, "纯净水", "桶装水", 2, 2, 12.5, 25, 0, "签单", 0, 1, nullptr, nullptr, 0, 2, today, "张三", "东区", "花园小区"},
        {"", today, "纯净水", "桶装水", 4, 0, 12.5, 50, 0, "现金", 0, 0, nullptr, nullptr, 0, 0, nullptr, "张三", "东区", "花园小区"},
        {"202612110001", yday, "纯净水", "桶装水", 2, 2, 10, 20, 20, "现金", 1, 1, nullptr, today, 0, 0, nullptr, "张三", "东区", "花园小区"},
        {"202612110002", yday, "纯净水", "桶装水", 1, 0, 12.5, 12.5, 0, "现金", 0, 0, nullptr, nullptr, 0, 0, nullptr, "李四", "西区", "河畔小区"},
    };
    auto opt = [](const char* v) { return v ? QVariant(QString::fromUtf8(v)) : QVariant(); };
    int n = 0;
    for (const Line& l : lines) {
        ++n;
        Sql q(st.db(), u"insert into 产品销售开票 (单据编号,购物日期,时间,客户编号,客户姓名,电话,地址,产品名称,产品类型,数量,"
                         "已发数量,销售单价,应付货款,实付货款,收款方式,交款完毕,发货完毕,回单登记,结算日期,实付票数,签单数,"
                         "签单日期,配送工,区域,小区域,手工编号,操作员,回桶数量,租桶数,借桶数) values (:单据编号,:购物日期,:时间,"
                         ":客户编号,'客户','1390000','某地',:产品名称,:产品类型,:数量,:已发数量,:销售单价,:应付货款,:实付货款,"
                         ":收款方式,:交款完毕,:发货完毕,:回单登记,:结算日期,:实付票数,:签单数,:签单日期,:配送工,:区域,:小区域,"
                         "'A001','管理员',:已发数量,0,0)"_s);
        q.bind(u"单据编号"_s, QString::fromUtf8(l.number))
            .bind(u"购物日期"_s, QString::fromUtf8(l.date))
            .bind(u"时间"_s, QString::fromUtf8(l.date) + u" %1:00:00"_s.arg(8 + n % 10, 2, 10, QLatin1Char('0')))
            .bind(u"客户编号"_s, 100 + n)
            .bind(u"产品名称"_s, QString::fromUtf8(l.product))
            .bind(u"产品类型"_s, QString::fromUtf8(l.type))
            .bind(u"数量"_s, l.qty)
            .bind(u"已发数量"_s, l.sent)
            .bind(u"销售单价"_s, l.price)
            .bind(u"应付货款"_s, l.amount)
            .bind(u"实付货款"_s, l.received)
            .bind(u"收款方式"_s, QString::fromUtf8(l.kind))
            .bind(u"交款完毕"_s, l.paid != 0)
            .bind(u"发货完毕"_s, l.shipped != 0)
            .bind(u"回单登记"_s, opt(l.receipt))
            .bind(u"结算日期"_s, opt(l.settled))
            .bind(u"实付票数"_s, l.tickets)
            .bind(u"签单数"_s, l.signedQty)
            .bind(u"签单日期"_s, opt(l.signedDate))
            .bind(u"配送工"_s, QString::fromUtf8(l.worker))
            .bind(u"区域"_s, QString::fromUtf8(l.region))
            .bind(u"小区域"_s, QString::fromUtf8(l.sub));
        q.run();
    }
    // Ledgers: today's rows, a row at the next midnight (not today) and rows of yesterday.
    st.exec(u"insert into 出租桶明细 (客户编号,桶数,时间) values (1,2,'2026-12-12 08:00:00'),(1,5,'2026-12-13 00:00:00'),"
              "(1,7,'2026-12-11 23:59:59')"_s);
    st.exec(u"insert into 回收桶 (客户编号,桶数,回收桶时间) values (1,1,'2026-12-12 10:00:00'),(1,4,'2026-12-11 10:00:00')"_s);
    st.exec(u"insert into 欠桶明细表 (客户编号,桶数,时间) values (1,3,'2026-12-12 00:00:00')"_s);
    st.exec(u"insert into 还桶 (客户编号,桶数,时间) values (1,1,'2026-12-12 23:59:59')"_s);
    st.exec(u"insert into 水票销售明细 (客户编号,购买数量,实付货款,赠送水票数量,时间) values (1,10,95,1,'2026-12-12 09:00:00'),"
              "(1,5,50,0,'2026-12-12 11:00:00'),(1,20,190,2,'2026-12-11 11:00:00')"_s);
    st.exec(u"insert into 水票回收表 (客户编号,回收数量,日期) values (1,2,'2026-12-12'),(1,9,'2026-12-11')"_s);
    st.exec(u"insert into 签单还票明细表 (客户编号,数量,日期) values (1,4,'2026-12-12')"_s);
    st.exec(u"insert into 签单还款明细表 (客户编号,金额,日期) values (1,60,'2026-12-12'),(1,15,'2026-12-13')"_s);
}

}  // namespace wd::test
