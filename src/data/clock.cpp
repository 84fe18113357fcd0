/*
 * Keeps the program-wide clock pointer, which starts as the system clock.
 */
#include "data/clock.h"

namespace wd {

namespace {
SystemClock systemClock;
Clock* current = &systemClock;
}  // namespace

Clock& Clock::instance() { return *current; }

void Clock::install(Clock* clock) { current = clock ? clock : &systemClock; }

}  // namespace wd
