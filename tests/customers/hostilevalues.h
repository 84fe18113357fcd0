#pragma once
// Hostile values for a customer's columns, shared by the tests of every way a customer comes in
// (the customer service, the order save, the import): each is stored as `stored` or refused with
// `message`.

#include <QList>
#include <QStringList>
#include <QString>
#include <QTest>

namespace wd::test {

using namespace Qt::StringLiterals;

struct HostileValue {
    const char* label;
    const char* column;  // 客户资料 column
    QString value;
    QString stored;      // what the column holds afterwards (when message is empty)
    QString message;     // the refusal, empty when the value is taken
};

inline QList<HostileValue> hostileCustomerValues()
{
    const QString fifty(50, QChar(u'名'));
    const QString long300(300, QChar(u'长'));
    const QString kept;  // taken as typed
    auto same = [&](const char* label, const char* column, const QString& v) {
        return HostileValue{label, column, v, v, kept};
    };
    auto refused = [&](const char* label, const char* column, const QString& v, const char* message) {
        return HostileValue{label, column, v, QString(), QString::fromUtf8(message)};
    };
    return {
        same("quotes in the name", "客户姓名", u"王\"老'五"_s),
        same("percent, underscore, backslash", "客户单位", u"100%纯净_水\\厂"_s),
        same("xlsx escape as a code", "手工编码", u"_x0041_"_s),
        same("apostrophe and = in the name", "客户姓名", u"'=1+1"_s),
        same("apostrophe and - in the remark", "备用1", u"'-5"_s),
        same("formula as a code", "手工编码", u"=1+1"_s),
        same("minus five as a code", "手工编码", u"-5"_s),
        same("@ in the remark", "备用1", u"@x"_s),
        same("international phone", "联系电话", u"+86 138-0000-1111"_s),
        same("two phones", "联系电话", u"0571-88886666/13800001111"_s),
        same("emoji in the name", "客户姓名", u"水\U0001F4A7站"_s),
        same("fifty characters", "客户姓名", fifty),
        // An input method's full-width digits are the digits themselves.
        HostileValue{"full-width digits in the code", "手工编码", u"１２３"_s, u"123"_s, kept},
        HostileValue{"tab-led address", "联系地址", u"\t人民路17号"_s, u"人民路17号"_s, kept},
        HostileValue{"blanks around the address", "联系地址", u"  人民路17号 \u3000"_s, u"人民路17号"_s, kept},
        HostileValue{"blanks around the phone", "联系电话", u" 13800001111 "_s, u"13800001111"_s, kept},
        refused("letters as the phone", "联系电话", u"abc"_s, "电话号码只能由数字和+-()/等分隔符组成！！"),
        refused("formula as the phone", "联系电话", u"=1+1"_s, "电话号码只能由数字和+-()/等分隔符组成！！"),
        HostileValue{"full-width digits as the phone", "联系电话", u"１３８００００１１１１"_s, u"13800001111"_s, kept},
        refused("full-width letters as the phone", "联系电话", u"ａｂｃ"_s, "电话号码只能由数字和+-()/等分隔符组成！！"),
        refused("blank phone", "联系电话", u" \t "_s, "请填写电话号码！！"),
        refused("blank address", "联系地址", u"   "_s, "请填写客户地址！！"),
        refused("no type", "客户类型", QString(), "请选择客户类型！！"),
        refused("no region", "客户地区", QString(), "请选择客户地区！！"),
        refused("300 characters in the name", "客户姓名", long300, "客户姓名不能超过50个字！！"),
        refused("300 characters in the address", "联系地址", long300, "客户地址不能超过255个字！！"),
        refused("51 characters in the remark", "备用1", fifty + u"长"_s, "备注不能超过50个字！！"),
        refused("emoji past the length", "手工编码", QString(49, QChar(u'码')) + u"\U0001F4A7"_s, "手工编码不能超过50个字！！"),
    };
}

// The data table of a test over the hostile values: columns "column", "value", "stored" and
// "message", a row for each value. With ways, a column "way" more and a row for each value and way.
inline void addHostileRows(const QStringList& ways = {})
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    if (!ways.isEmpty())
        QTest::addColumn<QString>("way");
    for (const auto& h : hostileCustomerValues()) {
        if (ways.isEmpty())
            QTest::newRow(h.label) << QString::fromUtf8(h.column) << h.value << h.stored << h.message;
        for (const QString& way : ways)
            QTest::addRow("%s, %s", h.label, qPrintable(way))
                << QString::fromUtf8(h.column) << h.value << h.stored << h.message << way;
    }
}

}  // namespace wd::test
