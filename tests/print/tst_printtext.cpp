/*
 * Tests the print text helpers: Chinese capital amounts for money and quantities, double-width
 * line wrapping, template filling, page setup read from template meta tags, page heights and
 * custom template names. Each data-driven test pairs a _data slot that adds named QTest rows with
 * a slot that fetches those columns and compares the result of one call. The money rows build
 * their Money through amountOf rather than Money::parse, while the quantity rows do use
 * Money::parse.
 */
#include "print/capitals.h"
#include "print/deliverynotes.h"
#include "print/templates.h"
#include "print/wrap.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::print;

namespace {

// Amounts beyond what a clerk may type ("1000000000000.5") still convert.
Money amountOf(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    // The sign is stripped before splitting, so toLongLong sees digits only; text without a '.'
    // yields a single part and a zero fraction.
    const QStringList parts = text.mid(negative ? 1 : 0).split(u'.');
    // The fraction is padded with zeros or cut to four digits: "0.5" gives 5000 and "0.125" gives
    // 1250. Digits past the fourth are dropped, not rounded.
    const qint64 fraction = parts.size() > 1 ? parts.at(1).leftJustified(4, u'0').left(4).toLongLong() : 0;
    // The integer part is scaled by Money::kScale and the four fraction digits are added to it, so
    // "12.5" becomes 12 * kScale + 5000.
    const qint64 units = parts.at(0).toLongLong() * Money::kScale + fraction;
    return Money::fromUnits(negative ? -units : units);
}
}  // namespace

class TestPrintText : public QObject {
    Q_OBJECT
private slots:
    void capitalMoney_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("capital");
        // Each row is named by its amount text, so a failing row reports the amount it was given.
        const auto row = [](const char* a, const char* c) { QTest::newRow(a) << QString::fromUtf8(a) << QString::fromUtf8(c); };
        row("0", "零圆整");
        row("0.5", "伍角");
        row("0.05", "伍分");
        row("0.55", "伍角伍分");
        row("0.125", "壹角叁分");  // rounded to the fen
        row("1", "壹圆整");
        row("1.05", "壹圆零伍分");
        row("10", "壹拾圆整");
        row("12.5", "壹拾贰圆伍角");
        row("105", "壹佰零伍圆整");
        row("1001", "壹仟零壹圆整");
        row("1680.32", "壹仟陆佰捌拾圆叁角贰分");
        row("10000", "壹万圆整");
        row("10010", "壹万零壹拾圆整");
        row("100000", "壹拾万圆整");
        row("107000.53", "壹拾万柒仟圆伍角叁分");
        row("1005000", "壹佰万伍仟圆整");
        row("100000000", "壹亿圆整");
        row("100010000", "壹亿零壹万圆整");
        row("100000001", "壹亿零壹圆整");
        row("1234567890.12", "壹拾贰亿叁仟肆佰伍拾陆万柒仟捌佰玖拾圆壹角贰分");
        row("1000000000000", "壹万亿圆整");
        row("1000100000000", "壹万零壹亿圆整");
        row("-3", "负叁圆整");
    }
    void capitalMoney()
    {
        QFETCH(QString, amount);
        QFETCH(QString, capital);
        QCOMPARE(print::capitalMoney(amountOf(amount)), capital);
    }

    void capitalQuantity_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("capital");
        QTest::newRow("2") << u"2"_s << u"贰"_s;
        QTest::newRow("0") << u"0"_s << u"零"_s;
        QTest::newRow("12") << u"12"_s << u"壹拾贰"_s;
        QTest::newRow("1.5") << u"1.5"_s << u"壹圆伍角"_s;  // only the suffix "圆整" goes
    }
    void capitalQuantity()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, capital);
        // Unlike the money rows, quantities go through Money::parse, and the parsed value is
        // dereferenced directly.
        QCOMPARE(print::capitalQuantity(*Money::parse(quantity)), capital);
    }

    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QString han23 = QString(23, QChar(0x6C34));  // 23 × 水
        QTest::newRow("23 Chinese: 15 + 8") << han23 << QStringList{QString(15, QChar(0x6C34)), QString(8, QChar(0x6C34))};
        const QString digitAnd20 = u"1"_s + QString(20, QChar(0x6C34));
        // These rows show a character is placed while the width before it is under 30, counting a
        // Chinese character as two. One digit plus 14 characters gives 29, so the 15th fits and
        // makes 31. Thirty ASCII letters reach exactly 30, so the 31st starts a new line.
        QTest::newRow("digit + 20 Chinese: 31 bytes then 5")
            << digitAnd20 << QStringList{u"1"_s + QString(15, QChar(0x6C34)), QString(5, QChar(0x6C34))};
        QTest::newRow("30 ASCII fit") << QString(30, u'a') << QStringList{QString(30, u'a')};
        QTest::newRow("31 ASCII") << QString(31, u'a') << QStringList{QString(30, u'a'), u"a"_s};
        QTest::newRow("mixed") << u"东区花园小区3号楼2单元501室靠近北门的那一栋"_s
                               << QStringList{u"东区花园小区3号楼2单元501室靠近"_s, u"北门的那一栋"_s};
        // Empty text still yields one empty line, not an empty list.
        QTest::newRow("empty") << QString() << QStringList{QString()};
    }
    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        // Wrapped lines are joined by '\r', so splitting on it gives back the expected list.
        QCOMPARE(wrapDoubleWidth(text).split(u'\r'), lines);
    }

    // The expected output shows that values are HTML-escaped and '\r' becomes <br/>. Inside the
    // [#明细] block, a row's values override the note's, so "不该出现" never appears. Names a row lacks
    // fall back to the note, as 水站名称 does. Unknown placeholders such as [注意] stay as written.
    void fillTemplate()
    {
        NoteData d;
        d.values.insert(u"水站名称"_s, u"禾沐<水站>"_s);
        d.values.insert(u"联系地址"_s, u"一行\r二行"_s);
        d.values.insert(u"产品名称"_s, u"不该出现"_s);
        Values a, b;
        a.insert(u"产品名称"_s, u"纯净水"_s);
        a.insert(u"数量"_s, u"2"_s);
        b.insert(u"产品名称"_s, u"矿泉&水"_s);
        b.insert(u"数量"_s, u"1"_s);
        d.rows << a << b;
        const QString html = u"<h1>[水站名称]</h1><p>[联系地址]</p><table>[#明细]<tr><td>[产品名称]</td><td>[数量]</td>"
                               "<td>[水站名称]</td></tr>[/明细]</table><p>[注意] [没有这个]</p>"_s;
        QCOMPARE(print::fillTemplate(html, d),
                 u"<h1>禾沐&lt;水站&gt;</h1><p>一行<br/>二行</p><table><tr><td>纯净水</td><td>2</td>"
                   "<td>禾沐&lt;水站&gt;</td></tr><tr><td>矿泉&amp;水</td><td>1</td><td>禾沐&lt;水站&gt;</td></tr>"
                   "</table><p>[注意] [没有这个]</p>"_s);
        // No rows: the block disappears.
        d.rows.clear();
        QCOMPARE(print::fillTemplate(u"a[#明细]<tr>[产品名称]</tr>[/明细]b"_s, d), u"ab"_s);
    }

    void templatePage()
    {
        // The meta tags may list their attributes in either order and use either quote style. With
        // no 页宽 the width falls back to 210, and a missing or non-numeric 页高 such as "自动" leaves
        // heightMm empty.
        const PageSetup roll = print::templatePage(
            u"<head><meta name=\"页宽\" content=\"76.2\"><meta content=\"2\" name=\"页边距\"></head>"_s);
        QCOMPARE(roll.widthMm, 76.2);
        QCOMPARE(roll.marginMm, 2.0);
        QVERIFY(!roll.heightMm);
        const PageSetup a4 = print::templatePage(u"<meta name='页高' content='297'>"_s);
        QCOMPARE(a4.widthMm, 210.0);
        QCOMPARE(*a4.heightMm, 297.0);
        QVERIFY(!print::templatePage(u"<meta name=\"页高\" content=\"自动\">"_s).heightMm);
    }

    void pageHeights()
    {
        // Three lines, custom style: 10330 tenths of a millimetre from the main window and from
        // a form that previews; 9999 without a preview.
        QCOMPARE(mainCustomHeightMm(3), 1033.0);
        QCOMPARE(formCustomHeightMm(3, true), 1033.0);
        QCOMPARE(formCustomHeightMm(3, false), 999.9);
        // Roll tickets in screen pixels: 457 + 19 n (forms), 476 + 19 (n - 1) (main window).
        QCOMPARE(qRound(formTicketHeightMm(2) * 96.0 / 25.4), 495);
        QCOMPARE(qRound(mainTicketHeightMm(2) * 96.0 / 25.4), 495);
        QCOMPARE(qRound(mainTicketHeightMm(1) * 96.0 / 25.4), 476);
    }

    void customTemplateNames()
    {
        // 样式一 maps to the name without a number and 样式三 to the one ending in 3; 样式六 gets no name
        // at all.
        QCOMPARE(customTemplateName(u"样式一"_s), u"自定义送水单.html"_s);
        QCOMPARE(customTemplateName(u"样式三"_s), u"自定义送水单3.html"_s);
        QCOMPARE(customTemplateName(u"样式六"_s), QString());
        // Every custom template name, plus the batch sheet and the order template, must be built
        // in.
        const QStringList shipped = print::customTemplateNames() + QStringList{u"成批送水单.html"_s, u"订单模板.fodt"_s};
        for (const QString& name : shipped)
            QVERIFY2(hasBuiltinTemplate(name), qPrintable(name));
    }
};

// A GUI-less main is enough because these helpers need no widgets.
QTEST_GUILESS_MAIN(TestPrintText)
#include "tst_printtext.moc"
