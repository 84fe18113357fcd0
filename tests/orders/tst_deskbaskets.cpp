#include "orderfixture.h"
#include "orders/deskbaskets.h"

#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::orders;
using namespace wd::test;

class TestDeskBaskets : public QObject {
    Q_OBJECT

    static int count(TempStation& st) { return st.scalar(u"select count(*) from 销售临时表"_s).toInt(); }

private slots:
    void orphanBasketsGoWhenTheFirstDeskStarts()
    {
        TempStation st;
        seedStation(st);
        // A desk that died left its basket; a running desk holds its own.
        st.exec(u"insert into 销售临时表 (电话号码,产品名称,数量) values ('篮-dead','纯净水','1')"_s);
        auto running = std::make_unique<DeskPresence>(st.db());
        QVERIFY(running->held() && running->first());
        QVERIFY(clearOrphanBaskets(st.db(), *running).ok);
        OrderEntry live(st.db());
        live.addProduct(kPure, QString());
        st.exec(u"insert into 销售临时表 (电话号码,产品名称,数量) values ('篮-dead','纯净水','1')"_s);

        // Another desk starts while one runs: nothing is touched.
        {
            DeskPresence second(st.db());
            QVERIFY(second.held() && !second.first());
            QVERIFY(clearOrphanBaskets(st.db(), second).ok);
            QCOMPARE(count(st), 2);
        }
        // Every desk has gone (the system drops a dead program's lock with its files): the next
        // one to start is the first and clears what is left.
        running.reset();
        DeskPresence next(st.db());
        QVERIFY(next.first());
        QVERIFY(clearOrphanBaskets(st.db(), next).ok);
        QCOMPARE(count(st), 0);
        // Having cleared, it shares the station with the desks that come after it.
        DeskPresence after(st.db());
        QVERIFY(after.held() && !after.first());
    }

};

QTEST_MAIN(TestDeskBaskets)
#include "tst_deskbaskets.moc"
