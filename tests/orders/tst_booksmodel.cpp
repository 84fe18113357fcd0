#include "booksmodel.h"

#include "support/recordingprompter.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::test;

// A short run of the books' model on fixed seeds; the benchmark program runs it long
// (waterdesk-bench --books-model).
class TestBooksModel : public QObject {
    Q_OBJECT
private slots:
    void everyStepKeepsTheBooks_data()
    {
        QTest::addColumn<quint32>("seed");
        // Seed 6 once found a rental's undo taking another rental's history with it and a
        // several-line repayment writing the whole quantity as paid.
        for (quint32 seed : {1u, 2u, 3u, 6u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void everyStepKeepsTheBooks()
    {
        QFETCH(quint32, seed);
        RecordingPrompter prompter;
        QStringList log;
        const QString broken = runBooksModel(seed, 120, {}, &log);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        // The run did book: most steps went through rather than being refused or finding nothing.
        const qsizetype done = std::count_if(log.cbegin(), log.cend(), [](const QString& s) {
            return !s.contains(u" → "_s) && !s.endsWith(u" 无"_s);
        });
        if (qEnvironmentVariableIsSet("WD_MODEL_LOG"))
            qInfo().noquote() << log.join(u'\n');
        QVERIFY2(done > log.size() / 2, qPrintable(log.join(u'\n')));
    }
};

QTEST_MAIN(TestBooksModel)
#include "tst_booksmodel.moc"
