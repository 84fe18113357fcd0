#include "data/referencelists.h"
#include "data/sql.h"
#include "support/tempstation.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;

class TestReferenceLists : public QObject {
    Q_OBJECT
private slots:
    // Every drop-down offers the names as they were entered: the index on the workers' names
    // must not sort them (张 comes before 李 by its bytes).
    void listsComeAsEntered()
    {
        test::TempStation st;
        st.exec(u"insert into 区域 (区域) values ('西区')"_s);
        st.exec(u"insert into 区域 (区域) values ('东区')"_s);
        st.exec(u"insert into 小区域 (区域,小区域) values ('西区','二号院')"_s);
        st.exec(u"insert into 小区域 (区域,小区域) values ('东区','花园')"_s);
        st.exec(u"insert into 小区域 (区域,小区域) values ('西区','一号院')"_s);
        st.exec(u"insert into 员工列表 (姓名,一级区域) values ('李四','西区')"_s);
        st.exec(u"insert into 员工列表 (姓名,一级区域) values ('张三','全部')"_s);
        st.exec(u"insert into 员工列表 (姓名,一级区域) values ('王五','东区')"_s);
        const QSqlDatabase db = st.db();
        QCOMPARE(regionNames(db), (QStringList{u"西区"_s, u"东区"_s}));
        QCOMPARE(subRegionNames(db, u"西区"_s), (QStringList{u"二号院"_s, u"一号院"_s}));
        QCOMPARE(subRegionNames(db, u"北区"_s), QStringList{});
        QCOMPARE(workerNames(db), (QStringList{u"李四"_s, u"张三"_s, u"王五"_s}));
        // A region's workers and those of every region.
        QCOMPARE(regionWorkerNames(db, u"西区"_s), (QStringList{u"李四"_s, u"张三"_s}));
        QCOMPARE(regionWorkerNames(db, u"东区"_s), (QStringList{u"张三"_s, u"王五"_s}));
        QCOMPARE(regionWorkerNames(db, QString()), QStringList{u"张三"_s});
    }
};

QTEST_MAIN(TestReferenceLists)
#include "tst_referencelists.moc"
