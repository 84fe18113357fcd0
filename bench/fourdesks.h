#pragma once
// Four desks saving 3-line orders at once, each on a thread and a connection of its own.

#include "hotpaths.h"

#include <functional>

namespace wd::bench {

struct DeskLoad {
    int orders = 0;        // saved by all four desks together
    int failures = 0;      // saves that came back refused or failed
    QString firstFailure;  // the first one's message
    double seconds = 0;    // from the common start to the last desk's end
    double ordersPerSecond() const { return seconds > 0 ? orders / seconds : 0; }
};

// open(name) opens a connection of that name on the calling thread and returns the error text,
// empty on success; close(name) closes it. Each desk saves until seconds have passed.
DeskLoad fourDesksSaving(const std::function<QString(const QString&)>& open, const std::function<void(const QString&)>& close,
                         const Samples& samples, double seconds);

}  // namespace wd::bench
