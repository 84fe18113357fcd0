#pragma once
// The books audit: every balance recomputed from its rows and compared with what is stored.
// Read-only; it never changes the database.

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace wd::books {

// One balance that does not agree with its rows.
struct AuditFinding {
    QString book;      // which balance, e.g. "客户累计金额", "水票余额", "水票号码"
    QString subject;   // whose: customer code (or number) and name, product, warehouse, ticket number
    QString stored;    // what the station holds
    QString expected;  // what its rows say it should hold
};

// Recomputes every balance the books keep from its rows: the customers' order totals, points and
// prepaid balances, water cards, ticket balances and ticket stock, product and bucket stock, and
// each rental's and loan's buckets out and deposit (each the sum of the moves booked on it); a
// numbered ticket open at most once; no rental with a negative deposit or buckets out; deposits
// paid back not above those taken; each collection with exactly one money row. Empty when the
// books agree. Throws SqlError when the database cannot be read.
QList<AuditFinding> auditBooks(QSqlDatabase db);

}  // namespace wd::books
