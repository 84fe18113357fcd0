// The long run of the books' model (waterdesk-bench --books-model STEPS): the same seeded random
// sequences of bookings and undos as the short run of the tests, with every invariant checked
// after every step; a broken one prints its shortest failing sequence.

#include "booksmodel.h"

#include "support/recordingprompter.h"

#include <QElapsedTimer>
#include <cstdio>

int runBooksModelBench(int steps, quint32 firstSeed, int seeds)
{
    using namespace wd::test;
    RecordingPrompter prompter;  // refusals and notices are recorded, never shown
    int failed = 0;
    for (quint32 seed = firstSeed; seed < firstSeed + quint32(seeds); ++seed) {
        QElapsedTimer t;
        t.start();
        const QString broken = runBooksModel(seed, steps);
        const double secs = double(t.elapsed()) / 1000.0;
        if (broken.isEmpty()) {
            std::printf("books model: seed %u, %d steps, every invariant held (%.1f s, %.1f ms a step)\n", seed, steps, secs,
                        secs * 1000.0 / steps);
        } else {
            ++failed;
            std::printf("books model: %s\n", broken.toUtf8().constData());
        }
        std::fflush(stdout);
    }
    return failed == 0 ? 0 : 1;
}
