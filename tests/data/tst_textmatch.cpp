// A clerk's contains-search matches letters whatever their case, full-width ones as typed by
// Chinese input methods too, and finds the same customers on the station file as on a server.

#include "customers/customersearch.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace wd;
using namespace Qt::StringLiterals;

namespace {

QString names(const QList<QSqlRecord>& rows)
{
    QStringList out;
    for (const QSqlRecord& r : rows)
        out << r.value(u"客户姓名"_s).toString();
    return out.join(u","_s);
}

}  // namespace

class TestTextMatch : public QObject {
    Q_OBJECT
private slots:
    void contains_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        // Long texts go through the contains-index, short ones through a scan: both decide alike.
        QTest::newRow("full-width, other case, indexed") << u"ｗａｎｇ"_s << u"ＷＡＮＧ小明,ｗａｎｇ大伟"_s;
        QTest::newRow("full-width, other case, scanned") << u"ＷＡ"_s << u"ＷＡＮＧ小明,ｗａｎｇ大伟"_s;
        QTest::newRow("ASCII, other case") << u"wANG"_s << u"Wang Li"_s;
        QTest::newRow("ASCII, short") << u"wa"_s << u"Wang Li"_s;
        QTest::newRow("Chinese") << u"小明"_s << u"ＷＡＮＧ小明"_s;
        QTest::newRow("letter and Chinese") << u"b座"_s << u"三号楼B座"_s;
        QTest::newRow("percent stands for itself") << u"50%"_s << u"五折50%"_s;
        QTest::newRow("underscore stands for itself") << u"a_b"_s << u"A_B公司"_s;
        QTest::newRow("no wildcard inside") << u"a%b"_s << QString();
    }
    void contains()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        test::TempStation st;
        for (const char* name : {"ＷＡＮＧ小明", "ｗａｎｇ大伟", "Wang Li", "王五", "五折50%", "A_B公司", "AxB", "三号楼B座"})
            sqlRun(st.db(), u"insert into 客户资料 (客户姓名) values (:n)"_s, {{u"n"_s, QString::fromUtf8(name)}});
        QCOMPARE(names(customers::customersContaining(st.db(), u"客户姓名"_s, typed)), found);
        // Another desk's connection to the station matches alike.
        QSqlDatabase other = st.openSecondConnection();
        QCOMPARE(names(customers::customersContaining(other, u"客户姓名"_s, typed)), found);
    }

    // A like without escape, and NULL on either side, as the engine's own like.
    void plainLike()
    {
        test::TempStation st;
        sqlRun(st.db(), u"insert into 客户资料 (客户姓名, 联系地址) values ('ＡＢ座', null)"_s);
        QCOMPARE(sqlScalar(st.db(), u"select count(*) from 客户资料 where 客户姓名 like 'ａｂ_'"_s).toInt(), 1);
        QCOMPARE(sqlScalar(st.db(), u"select count(*) from 客户资料 where 客户姓名 like 'ａ'"_s).toInt(), 0);
        QCOMPARE(sqlScalar(st.db(), u"select count(*) from 客户资料 where 联系地址 like '%'"_s).toInt(), 0);
        QCOMPARE(sqlScalar(st.db(), u"select count(*) from 客户资料 where 客户姓名 not like '%ｂ%'"_s).toInt(), 0);
    }
};

QTEST_MAIN(TestTextMatch)
#include "tst_textmatch.moc"
