/*
 * Sets up the shared test world for the print tests. printSession fills the process-wide Session
 * with the station's names and print settings. seedOrders calls it first, then writes products, a
 * customer and five sale lines through insertLine, and returns their ids in Seeded so tests can
 * name exact lines. runTool and the pdf helpers run the PDF command-line tools and parse their
 * text output. Each of them returns an empty value when a tool fails, exits non-zero or runs past
 * 30 seconds.
 */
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

using namespace Qt::StringLiterals;

// Used both as the session's shop name and as text the tests expect to find in printed notes.
inline constexpr const char* kStation = "禾沐水站";
// Long enough that the roll ticket has to break it. The first 18 characters, up to 靠近, stay on one
// line.
inline constexpr const char* kLongAddress = "东区花园小区3号楼2单元501室靠近北门的那一栋";

// Session::current() is one object for the whole process, so anything a test changes in it stays
// changed. Each test gets these values back only because init calls seedOrders, which calls this.
inline void printSession(const TempStation& st)
{
    // The template files are looked up and copied under this folder, so it must point at the
    // temporary station.
    Session& se = Session::current();
    se.stationFolder = st.folder();
    se.operatorName = u"管理员"_s;
    se.station.shopName = QString::fromUtf8(kStation);
    se.station.shopPhone = u"0571-88886666"_s;
    se.station.servicePhrase = u"优质服务送水到家"_s;
    se.station.singlePrintMethod = u"自定义报表"_s;
    se.station.noteTemplateStyle = u"样式一"_s;
    se.station.printPreview = u"预览"_s;
    se.station.printOnSave = u"是"_s;
}

// Row ids of the seeded sale lines, so tests can put exact lines on a board or name one line of an
// order.
struct Seeded {
    // Id given to 王五 by the 客户资料 insert. Every seeded line points at this customer, even those
    // with another name.
    qint64 customer = 0;
    QList<qint64> first;   // order 202612120001: 纯净水 2 × 12.5 (cash) and 矿泉水 1 × 15
    qint64 second = 0;     // order 202612120002: 纯净水 3 paid with tickets
    qint64 unnumbered = 0; // a line without an order number, cash 99
    qint64 yesterday = 0;  // order 202612110001: 矿泉水 1 × 15 cash, a day earlier
};

// Writes one 产品销售开票 row and returns its new id. Phone, unit, area, worker 张三, note 放门口, 剩余水票 10
// and 历史签单 1 are fixed here. The note tests read exactly these back as 联系电话, 送水工, 发货备注, 剩余水票 and
// 签单数量.
inline qint64 insertLine(TempStation& st, const QString& number, const QString& day, const QString& name,
                         const QString& product, double quantity, double price, double due, const QString& kind,
                         qint64 customer)
{
    Sql q(st.db(),
          u"insert into 产品销售开票 (单据编号,购物日期,时间,客户编号,客户姓名,电话,地址,单位,区域,小区域,手工编号,产品名称,"
            "产品类型,库房名称,数量,销售单价,应付货款,收款方式,交款完毕,发货完毕,配送工,发货备注,剩余水票,历史签单,操作员) "
            "values (:n,:d,:t,:c,:name,'13912345678',:addr,'王家','东区','花园小区','A001',:p,'桶装水','主库房',:q,:price,"
            ":due,:kind,0,0,'张三','放门口',10,1,'管理员')"_s,
          {{u"n"_s, number},
           {u"d"_s, day},
           {u"t"_s, day + u" 09:30:00"_s},
           {u"c"_s, customer},
           {u"name"_s, name},
           {u"addr"_s, QString::fromUtf8(kLongAddress)},
           {u"p"_s, product},
           {u"q"_s, quantity},
           {u"price"_s, price},
           {u"due"_s, due},
           {u"kind"_s, kind}});
    q.run();
    // The id is the only handle a test has on a line that has no order number.
    return q.lastInsertId().toLongLong();
}

// The session is set before any row is written. The numbers fit together: order 202612120001 is 25
// + 15 = 40.00 in cash, and adding yesterday's 15 gives 55.00.
inline Seeded seedOrders(TempStation& st)
{
    printSession(st);
    Seeded r;
    // The product table supplies the code P1 and the unit 桶 that the word document prints for 纯净水.
    st.exec(u"insert into 产品列表 (产品编号,产品类型,产品名称,产品单位,单价) values "
              "('P1','桶装水','纯净水','桶',12.5),('P2','桶装水','矿泉水','桶',15)"_s);
    // The prepaid balance of 50 comes back on notes as 预付款余额 50.00.
    Sql c(st.db(), u"insert into 客户资料 (客户姓名,联系电话,联系地址,手工编码,预付款剩余) values "
                     "('王五','13912345678',:a,'A001',50)"_s,
          {{u"a"_s, QString::fromUtf8(kLongAddress)}});
    c.run();
    r.customer = c.lastInsertId().toLongLong();
    // Two owed buckets, shown on an order note as 欠桶数量 "2 个".
    st.exec(u"insert into 欠桶 (客户编号,未还数量) values (%1,2)"_s.arg(r.customer));
    // Ten 纯净水 tickets left, which a form note reads as 剩余水票 10 before any save.
    st.exec(u"insert into 客户水票总表 (客户编号,产品名称,还剩数量) values (%1,'纯净水',10)"_s.arg(r.customer));
    const QString today = u"2026-12-12"_s;
    r.first << insertLine(st, u"202612120001"_s, today, u"王五"_s, u"纯净水"_s, 2, 12.5, 25, u"现金"_s, r.customer)
            << insertLine(st, u"202612120001"_s, today, u"王五"_s, u"矿泉水"_s, 1, 15, 15, u"现金"_s, r.customer);
    // Due 0 and paid by 水票, so it adds to a batch's ticket total (3) but not to its cash total.
    r.second = insertLine(st, u"202612120002"_s, today, u"李雷"_s, u"纯净水"_s, 3, 12.5, 0, u"水票"_s, r.customer);
    // Cash 99 with no order number. The batch test shows it is printed but left out of every
    // total.
    r.unnumbered = insertLine(st, QString(), today, u"无名"_s, u"纯净水"_s, 1, 99, 99, u"现金"_s, r.customer);
    r.yesterday = insertLine(st, u"202612110001"_s, u"2026-12-11"_s, u"韩梅"_s, u"矿泉水"_s, 1, 15, 15, u"现金"_s,
                             r.customer);
    return r;
}

// Starts the tool directly, with no shell, and returns its standard output as UTF-8.
inline QString runTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    // Timeout, failure to start and non-zero exit all give an empty string. Callers then see no
    // match and return their own empty value.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text layer of a PDF, as a search or copy would find it.
inline QString pdfText(const QString& file) { return runTool(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s}); }

// The first page's size in millimetres.
inline QSizeF pdfPageMm(const QString& file)
{
    const QString info = runTool(u"pdfinfo"_s, {file});
    // pdfinfo reports the size in points. Only the first "Page size" line is matched.
    const auto m = QRegularExpression(uR"(Page size:\s+([\d.]+) x ([\d.]+) pts)"_s).match(info);
    if (!m.hasMatch())
        return {};
    // One point is 1/72 inch and one inch is 25.4 mm. For example, 216 pts × 25.4 / 72 = 76.2 mm,
    // the roll width.
    return {m.captured(1).toDouble() * 25.4 / 72.0, m.captured(2).toDouble() * 25.4 / 72.0};
}

inline int pdfPages(const QString& file)
{
    const auto m = QRegularExpression(uR"(Pages:\s+(\d+))"_s).match(runTool(u"pdfinfo"_s, {file}));
    // 0 when pdfinfo failed or printed no page count. Tests compare against 1 or at least 2, so
    // they fail in that case.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

inline QString pdfFonts(const QString& file) { return runTool(u"pdffonts"_s, {file}); }

}  // namespace wd::test
