#pragma once
// A box in memory that a tester drives through the control channel: a line rings with a
// number, a handset on a line is lifted and put down. Lines count from 0 here.

#include <QString>

namespace wd::callerid {

class SimulatedBox {
public:
    virtual ~SimulatedBox() = default;
    // false when the box has no such line
    virtual bool ring(int line, const QString& number) = 0;
    virtual int lineCount() const = 0;
    // false when the box has no such line or no handsets to lift
    virtual bool lift(int line) { (void)line; return false; }
    virtual bool hangUp(int line) { (void)line; return false; }
};

}  // namespace wd::callerid
