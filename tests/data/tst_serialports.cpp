// Serial port numbers and devices: the station's mapping and the numbering of listed ports.

#include "data/serialports.h"
#include "support/tempstation.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::serialports;

class TestSerialPorts : public QObject {
    Q_OBJECT
private slots:
    void numbering_data();
    void numbering();
    void mappingSetting();
};

void TestSerialPorts::numbering_data()
{
    QTest::addColumn<QString>("mapped");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("numbered");  // "n=path" in number order
    QTest::addColumn<QString>("mappedAfter");

    // A built-in port ttySk takes number k+1 and is not written into the map.
    QTest::newRow("built-in ports keep their numbers")
        << "" << QStringList{"/dev/ttyS0", "/dev/ttyS3"} << "1=/dev/ttyS0;4=/dev/ttyS3" << "";
    // Adapters take the lowest numbers that no built-in port holds, in listed order, and are then
    // recorded in the map.
    QTest::newRow("adapters take the lowest free numbers")
        << "" << QStringList{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"}
        << "1=/dev/ttyS0;2=/dev/ttyUSB0;3=/dev/ttyACM0" << "2=/dev/ttyUSB0;3=/dev/ttyACM0";
    QTest::newRow("a mapped adapter keeps its number")
        << "5=/dev/ttyUSB1" << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << "1=/dev/ttyUSB0;5=/dev/ttyUSB1"
        << "1=/dev/ttyUSB0;5=/dev/ttyUSB1";
    // A mapped number wins; the built-in port it displaces takes the lowest free number, 2, and is
    // then mapped as well.
    QTest::newRow("a number mapped elsewhere moves the built-in port")
        << "1=/dev/ttyUSB0" << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"} << "1=/dev/ttyUSB0;2=/dev/ttyS0"
        << "1=/dev/ttyUSB0;2=/dev/ttyS0";
    QTest::newRow("no ports") << "3=/dev/ttyUSB0" << QStringList{} << "" << "3=/dev/ttyUSB0";
}

void TestSerialPorts::numbering()
{
    QFETCH(QString, mapped);
    QFETCH(QStringList, listed);
    QFETCH(QString, numbered);
    QFETCH(QString, mappedAfter);
    // numberPorts takes the map and updates it, so formatMap afterwards also shows the entries it
    // added.
    PortMap map = parseMap(mapped);
    QStringList got;
    for (const Port& p : numberPorts(listed, map)) {
        got << QString::number(p.number) + u'=' + p.path;
        // Every number handed out must resolve back to the same device.
        QCOMPARE(devicePath(map, p.number), p.path);
    }
    QCOMPARE(got.join(u';'), numbered);
    QCOMPARE(formatMap(map), mappedAfter);
}

void TestSerialPorts::mappingSetting()
{
    test::TempStation ts;
    // With nothing saved, number 3 resolves to /dev/ttyS2, the built-in rule in reverse.
    QCOMPARE(devicePath(ts.folder(), 3), u"/dev/ttyS2"_s);
    // parseMap trims spaces and drops the entry without "=" as well as number 0, so only 3 and 7
    // are saved.
    QVERIFY(saveMap(ts.folder(), parseMap(u" 3 = /dev/pts/9 ;bad;0=/dev/x;7=/dev/ttyUSB0"_s)));
    QCOMPARE(devicePath(ts.folder(), 3), u"/dev/pts/9"_s);
    QCOMPARE(devicePath(ts.folder(), 7), u"/dev/ttyUSB0"_s);
    // A number missing from the saved map still falls back to its built-in port.
    QCOMPARE(devicePath(ts.folder(), 1), u"/dev/ttyS0"_s);
    QCOMPARE(formatMap(loadMap(ts.folder())), u"3=/dev/pts/9;7=/dev/ttyUSB0"_s);
}

QTEST_GUILESS_MAIN(TestSerialPorts)
#include "tst_serialports.moc"
