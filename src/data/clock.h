#pragma once
// The one source of "now" for the whole program; tests install a fixed clock.

#include <QDate>
#include <QDateTime>

namespace wd {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // Milliseconds since the epoch: the base of event numbers.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    // The program-wide clock (the system clock unless a test replaced it).
    static Clock& instance();
    // Installs a clock for the whole program; nullptr restores the system clock.
    static void install(Clock* clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// A clock that stands still until moved; used by the tests.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }
    void set(const QDateTime& at) { at_ = at; }
    void advanceSecs(qint64 s) { at_ = at_.addSecs(s); }
    void advanceMSecs(qint64 ms) { at_ = at_.addMSecs(ms); }

private:
    QDateTime at_;
};

// Installs a clock for the lifetime of the guard.
class ClockGuard {
public:
    explicit ClockGuard(Clock* c) { Clock::install(c); }
    ~ClockGuard() { Clock::install(nullptr); }
    ClockGuard(const ClockGuard&) = delete;
    ClockGuard& operator=(const ClockGuard&) = delete;
};

}  // namespace wd
