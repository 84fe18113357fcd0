#pragma once
// What every caller-ID device layer hands on: a call with the caller's number, and how the
// dispatch treats it (the caption of the call form, whether an open form is raised).

#include <QDateTime>
#include <QObject>
#include <QString>

namespace wd::callerid {

using namespace Qt::StringLiterals;

struct IncomingCall {
    QString number;     // as the device reported it (a withheld call: the device's own word)
    bool withheld = false;  // private or unavailable: recorded, but no form opens
    bool broken = false;    // noise inside the number: logged, never looked up
    QDateTime at;       // when the device reported it; the dispatch may come later
    QString captionPrefix = u"订水："_s;
    bool raiseOpenForm = true;  // a second call from an open number brings its form to the front
    QString orderKind;  // noted in the close log line
};

// A number a form can be opened for: digits and the few signs a telephone line reports.
bool isDialableNumber(const QString& number);

// The number a device reported, read the one way every layer reads it: spaces and stray bytes
// around the number are dropped; a text without any digit is a withheld caller's marker ("P",
// "O", "PRIVATE"); digits with something else between them are a broken number.
IncomingCall readReportedNumber(const QString& text);

class CallerIdDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the device; false when it cannot work (problem() has said why).
    virtual bool start() = 0;

signals:
    void callReported(const wd::callerid::IncomingCall& call);
    // A failure the clerk must hear of; shown by whoever started the device.
    void problem(const QString& text);
    // The device's state for the status bar and the device log; empty when it works again.
    void statusChanged(const QString& text);
};

}  // namespace wd::callerid
