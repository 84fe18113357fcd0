/*
 * Turns the text a caller-ID device reports into an IncomingCall stamped with the clock's current
 * time, classed as a clean number, a withheld caller's word or a broken number.
 */
#include "callerid/device.h"

#include "data/clock.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace wd::callerid {

namespace {
bool isDialChar(QChar c) { return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u'+' || c == u'-'; }
bool isPrintableAscii(QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; }
}  // namespace

bool isDialableNumber(const QString& number)
{
    static const QRegularExpression re(u"^[0-9*#+-]{3,20}$"_s);
    return re.match(number).hasMatch();
}

IncomingCall readReportedNumber(const QString& text)
{
    IncomingCall call;
    call.at = Clock::instance().now();
    QString t = text;
    t.remove(u' ');
    qsizetype first = 0, last = t.size() - 1;
    // Cuts non-dial characters from both ends; e.g. "P" has no dial character at all, so first
    // passes last and the call is withheld.
    while (first <= last && !isDialChar(t.at(first)))
        ++first;
    while (last >= first && !isDialChar(t.at(last)))
        --last;
    if (first > last) {
        // No digit at all: the device's word for a caller it may not name, printable part only.
        QString word;
        for (QChar c : t)
            if (isPrintableAscii(c))
                word += c;
        call.number = word;
        call.withheld = true;
        return call;
    }
    const QString core = t.mid(first, last - first + 1);
    // Something other than a dial character between the first and last dial characters, e.g.
    // "13a5", marks the number broken.
    if (!std::all_of(core.begin(), core.end(), isDialChar)) {
        // Shown in the log as received, stray bytes as "?".
        QString shown;
        for (QChar c : core)
            shown += isPrintableAscii(c) ? c : u'?';
        call.number = shown;
        call.broken = true;
        return call;
    }
    call.number = core;
    // A clean core is still withheld when shorter than 3 or longer than 20 characters, e.g. "12".
    call.withheld = !isDialableNumber(core);
    return call;
}

}  // namespace wd::callerid
