#pragma once
// The operations whose speed the clerks feel, run through the project's own services.

#include "data/sql.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace wd::orders {
class OrderEntry;
struct OrderInput;
}  // namespace wd::orders

namespace wd::bench {

struct HotPath {
    QString name;     // shown in the table
    QString target;   // the goal in words, e.g. "< 30 ms, ≤ 1.5× floor"
    double targetMs = 0;     // absolute goal for p50, 0 for none
    double targetRatio = 0;  // goal for project/floor, 0 for none
    double targetPages = 0;  // goal for the pages a cold run reads, 0 for none
    double targetP95Ms = 0;  // goal for p95, 0 for none
    // Runs the operation once on db; rep numbers the repetition (for varying inputs).
    std::function<void(QSqlDatabase db, int rep)> run;
    // Prepares what a repetition needs before the clock starts (may be empty).
    std::function<void(QSqlDatabase db, int rep)> prepare;
    // The index floor: the same question as one repetition's statements (its trace), answered
    // by the best index the engine offers. Empty: the trace itself is already that.
    std::function<QList<TracedStatement>(const QList<TracedStatement>& trace, int rep)> indexFloor;
    // Read-only paths are also timed on the copy with the original single index.
    bool readOnly = true;
    // Also timed on the station migrated to a PostgreSQL server, beside the file.
    bool onServer = false;
};

// Samples taken from the station before timing (phones, customers, names).
struct Samples {
    QStringList phones;       // a part of a real customer's phone
    QList<qint64> customers;
    QStringList nameParts;    // contains-search inputs: three characters of a real name
    QList<qint64> products;   // three water products
    QString warehouse;
};
Samples takeSamples(QSqlDatabase db, int count);

QList<HotPath> hotPaths(const Samples& samples);

// Fills entry's basket with the three sampled products for the rep-th sampled customer, paid
// in cash, and input with what the order form would hold: a 3-line order ready to save.
void threeLineOrder(orders::OrderEntry& entry, orders::OrderInput& input, const Samples& samples, int rep);

// The busy day that the settlement path fills with 500 orders and settles.
inline constexpr int kBusyYear = 2031, kBusyMonth = 3, kBusyDayOfMonth = 15;

}  // namespace wd::bench
