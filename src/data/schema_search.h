#pragma once
// The customers' contains-index: an FTS5 table with the trigram tokenizer over the columns of
// 客户资料 that the desk searches by "contains". It keeps no copy of the text (the customers'
// table is its content), and triggers on 客户资料 keep it in step inside every writing
// transaction, whoever writes: the customer forms, order saves, imports, renames, deletions.
//
// A trigram index can narrow a contains-search only for texts of three or more characters;
// it never decides alone: every search still applies its own `like ... escape` to the rows the
// index offers, so the result is exactly what a scan would find.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace wd::schema {

inline constexpr const char* kCustomerSearchTable = "客户资料检索";

// The columns of 客户资料 the index holds, in its column order.
const QStringList& customerSearchColumns();
// The trigger names that keep the index in step (after insert, update and delete).
const QStringList& customerSearchTriggers();
// CREATE VIRTUAL TABLE of the index, as the catalogue keeps it.
QString customerSearchTableSql();
// CREATE TRIGGER of each trigger, in the order of customerSearchTriggers(), as the catalogue keeps it.
QStringList customerSearchTriggerSql();

// The shortest text the index can narrow: one trigram.
inline constexpr int kMinIndexedLength = 3;
// Whether a typed (trimmed) text is long enough for the index; counts characters, not UTF-16 units.
bool indexable(const QString& text);

// The index query that holds for the rows whose columns contain their texts (pairs of column
// and trimmed text); texts too short for the index are left out. Empty when none is left: then
// the index cannot narrow the search. It offers every row that contains the texts (and may offer
// a few more); the texts are quoted, so nothing typed is read as syntax.
QString customerSearchMatch(const QList<QPair<QString, QString>>& columnTexts);

// The condition on 客户资料 that restricts it to the rows the index offers for a match text
// bound as :检索 (to follow a where clause with " and ").
// On a PostgreSQL server the trigram index serves the like itself: the condition only binds :检索.
QString customerSearchCondition(bool postgres = false);
inline constexpr const char* kCustomerSearchParam = "检索";

}  // namespace wd::schema
