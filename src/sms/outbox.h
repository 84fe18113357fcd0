#pragma once
// The SMS account (短信帐户, one row, password packed) and the outbox fasongneirong: queueing,
// claiming the next due row so that two desks never send it twice, recording the answer, and the
// lists the clerk sees. No widgets.

#include "data/sql.h"
#include "sms/gateway.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <optional>

namespace wd::sms {

struct StoredAccount {
    Account account;
    QString signature;  // 短信尾
    bool exists = false;
};

// The stored account (password unpacked). Throws SqlError.
StoredAccount loadAccount(QSqlDatabase db);
// Replaces the account row in one transaction; the password is stored packed.
Status saveAccount(QSqlDatabase db, const Account& account, const QString& signature);
Status deleteAccount(QSqlDatabase db);

// Queues a message: sendAt empty for "as soon as possible", else its "yyyy-MM-dd hh:mm:ss".
// Throws SqlError.
qint64 queueMessage(QSqlDatabase db, const QString& numbers, const QString& text, const QString& receiver = {},
                    const QString& sendAt = {});

// The numbers of a numbers field: split at commas (either width), trimmed, empty and repeated
// ones dropped, in their order.
QStringList splitNumbers(const QString& text);

struct OutboxRow {
    qint64 id = 0;
    QString numbers;
    QString text;
};

inline constexpr const char* kSending = "发送中";
// A failed row (or one whose desk went away while sending) is tried again this long after its
// last attempt.
inline constexpr int kRetrySecs = 600;

// Takes the next due row and marks it "发送中" with now, in one conditional update, so a second
// desk that read the same row gets nothing. Due: not sent, and either new with no time or a time
// already past, or tried before and not in the last kRetrySecs. Throws SqlError.
std::optional<OutboxRow> claimNext(QSqlDatabase db, const QDateTime& now);
// Writes the answer of a claimed row: its result, the answer time, sent only on success.
void recordResult(QSqlDatabase db, qint64 id, const SendVerdict& verdict, const QDateTime& at);

enum class OutboxFilter { All, Sent, Unsent };
// The rows for the outbox view, newest first. Throws SqlError.
RowSet outboxRows(QSqlDatabase db, OutboxFilter filter = OutboxFilter::All);
int deleteOutboxRow(QSqlDatabase db, qint64 id);
int clearOutbox(QSqlDatabase db);

// The send form's customers: all of them, or those whose 手工编码 is the text ("手工编号") or whose
// 客户姓名 or 联系地址 contains it; columns id, 客户姓名, 联系电话, 联系地址, 手工编码. Throws SqlError.
RowSet smsCustomers(QSqlDatabase db, const QString& field = {}, const QString& text = {});

}  // namespace wd::sms
