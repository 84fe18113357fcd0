#pragma once
// A station with orders to print: products, one customer with owed buckets, tickets and a
// prepaid balance, and order lines on the board; the session values the notes read; and the
// helpers that read a PDF back (pdftotext, pdfinfo, pdffonts).

#include "data/session.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

namespace wd::test {

inline QString s(const char* text) { return QString::fromUtf8(text); }

inline constexpr const char* kStation = "禾沐水站";
inline constexpr const char* kLongAddress = "东区花园小区3号楼2单元501室靠近北门的那一栋";

inline void printSession(const TempStation& st)
{
    Session& se = Session::current();
    se.stationFolder = st.folder();
    se.operatorName = s("管理员");
    se.station.shopName = s(kStation);
    se.station.shopPhone = s("0571-88886666");
    se.station.servicePhrase = s("优质服务送水到家");
    se.station.singlePrintMethod = s("自定义报表");
    se.station.noteTemplateStyle = s("样式一");
    se.station.printPreview = s("预览");
    se.station.printOnSave = s("是");
}

struct Seeded {
    qint64 customer = 0;
    QList<qint64> first;   // order 202612120001: 纯净水 2 × 12.5 (cash) and 矿泉水 1 × 15
    qint64 second = 0;     // order 202612120002: 纯净水 3 paid with tickets
    qint64 unnumbered = 0; // a line without an order number, cash 99
    qint64 yesterday = 0;  // order 202612110001: 矿泉水 1 × 15 cash, a day earlier
};

inline qint64 insertLine(TempStation& st, const QString& number, const QString& day, const QString& name,
                         const QString& product, double quantity, double price, double due, const QString& kind,
                         qint64 customer)
{
    Sql q(st.db(),
          s("insert into 产品销售开票 (单据编号,购物日期,时间,客户编号,客户姓名,电话,地址,单位,区域,小区域,手工编号,产品名称,"
            "产品类型,库房名称,数量,销售单价,应付货款,收款方式,交款完毕,发货完毕,配送工,发货备注,剩余水票,历史签单,操作员) "
            "values (:n,:d,:t,:c,:name,'13912345678',:addr,'王家','东区','花园小区','A001',:p,'桶装水','主库房',:q,:price,"
            ":due,:kind,0,0,'张三','放门口',10,1,'管理员')"),
          {{s("n"), number},
           {s("d"), day},
           {s("t"), day + s(" 09:30:00")},
           {s("c"), customer},
           {s("name"), name},
           {s("addr"), s(kLongAddress)},
           {s("p"), product},
           {s("q"), quantity},
           {s("price"), price},
           {s("due"), due},
           {s("kind"), kind}});
    q.run();
    return q.lastInsertId().toLongLong();
}

inline Seeded seedOrders(TempStation& st)
{
    printSession(st);
    Seeded r;
    st.exec(s("insert into 产品列表 (产品编号,产品类型,产品名称,产品单位,单价) values "
              "('P1','桶装水','纯净水','桶',12.5),('P2','桶装水','矿泉水','桶',15)"));
    Sql c(st.db(), s("insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码,预付款剩余) values "
                     "('王五','13912345678',:a,'A001',50)"),
          {{s("a"), s(kLongAddress)}});
    c.run();
    r.customer = c.lastInsertId().toLongLong();
    st.exec(s("insert into 欠桶 (客户编号,未还数量) values (%1,2)").arg(r.customer));
    st.exec(s("insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (%1,'纯净水',10)").arg(r.customer));
    const QString today = s("2026-12-12");
    r.first << insertLine(st, s("202612120001"), today, s("王五"), s("纯净水"), 2, 12.5, 25, s("现金"), r.customer)
            << insertLine(st, s("202612120001"), today, s("王五"), s("矿泉水"), 1, 15, 15, s("现金"), r.customer);
    r.second = insertLine(st, s("202612120002"), today, s("李雷"), s("纯净水"), 3, 12.5, 0, s("水票"), r.customer);
    r.unnumbered = insertLine(st, QString(), today, s("无名"), s("纯净水"), 1, 99, 99, s("现金"), r.customer);
    r.yesterday = insertLine(st, s("202612110001"), s("2026-12-11"), s("韩梅"), s("矿泉水"), 1, 15, 15, s("现金"),
                             r.customer);
    return r;
}

inline QString runTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text layer of a PDF, as a search or copy would find it.
inline QString pdfText(const QString& file) { return runTool(s("pdftotext"), {s("-layout"), file, s("-")}); }

// The first page's size in millimetres.
inline QSizeF pdfPageMm(const QString& file)
{
    const QString info = runTool(s("pdfinfo"), {file});
    const auto m = QRegularExpression(s(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toDouble() * 25.4 / 72.0, m.captured(2).toDouble() * 25.4 / 72.0};
}

inline int pdfPages(const QString& file)
{
    const auto m = QRegularExpression(s(R"(Pages:\s+(\d+))")).match(runTool(s("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

inline QString pdfFonts(const QString& file) { return runTool(s("pdffonts"), {file}); }

}  // namespace wd::test
