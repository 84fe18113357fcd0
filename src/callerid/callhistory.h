#pragma once
// The call history 来电历史记录表: a row written when a call is dispatched and rewritten once
// with what came of it when its form closes. A row is found again by its own 编号, so two calls
// in the same second keep apart.

#include "data/sql.h"

#include <QSqlDatabase>
#include <QString>

namespace wd::callerid {

inline constexpr const char* kOrdered = "订水";
inline constexpr const char* kClosed = "直接关闭";
inline constexpr const char* kMissed = "未接电话";

struct CallFacts {
    QString phone;
    QString openedAt;  // the form's opening time, "yyyy-MM-dd hh:mm:ss"
    QString name;
    QString customerNumber;  // a number or "无"
    QString address;
};

// Writes the row of a dispatched call with the outcome "直接关闭"; its 编号. Throws SqlError.
qint64 recordCall(QSqlDatabase db, const CallFacts& facts, const QString& outcome = QString::fromUtf8(kClosed));

// What came of a call: "订水" only for an order that was stored, else by whether it was recorded.
QString outcomeOf(bool ordered, const QString& recording);
// Rewrites the call's row; the rows changed (0 when the history was cleared meanwhile). Throws.
int recordOutcome(QSqlDatabase db, qint64 callId, bool ordered, const QString& recording,
                  const QString& orderNumber);

// Marks the call of phone that came in at callTime as "订水" (an order edited after the call);
// the rows changed. Throws SqlError.
int markOrdered(QSqlDatabase db, const QString& phone, const QString& callTime);

// The history newest first, all of it or the numbers containing text. Throws SqlError.
RowSet calls(QSqlDatabase db, const QString& phoneContains = {});
int deleteCall(QSqlDatabase db, qint64 callId);
int clearCalls(QSqlDatabase db);

// The recording of an order line and, failing that, of the call the order came from.
struct OrderRecording {
    QString file;         // empty when there is none
    bool fromHistory = false;
    bool callFound = false;  // the order's call is in the history
};
OrderRecording recordingOfLine(QSqlDatabase db, qint64 lineId);

}  // namespace wd::callerid
