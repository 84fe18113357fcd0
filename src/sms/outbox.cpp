/*
 * Keeps the SMS account row and the outbox table fasongneirong in the database: the account is
 * read, replaced or removed whole, messages go in as rows, and the sender claims and then records
 * one row at a time. claimNext and recordResult work as a pair on the zt and fssj columns. A claim
 * writes kSending and the claim time; the recorded answer overwrites both and sets fasongwanbi
 * only on success. So a failed row, or one whose answer never came, is due again kRetrySecs after
 * its last write. The list, delete and customer-search functions serve the forms and share no
 * state with the sending path.
 */
#include "sms/outbox.h"

#include "data/dates.h"
#include "customers/customersearch.h"
#include "data/packing.h"

#include <QRegularExpression>

namespace wd::sms {

// Reads only the first row returned; when the table is empty, exists stays false, the texts stay
// empty and the kind keeps its default One.
StoredAccount loadAccount(QSqlDatabase db)
{
    StoredAccount s;
    Sql q(db, u"select 用户名, 密码, 短信尾, 网关 from 短信帐户"_s);
    q.run();
    if (q.next()) {
        s.exists = true;
        s.account.user = q.value(0).toString();
        s.account.password = unpackText(q.value(1).toString());
        s.signature = q.value(2).toString();
        s.account.kind = kindOf(q.value(3).toString());
    }
    q.finish();
    return s;
}

// Both statements run in one transaction, so the table ends holding just the new account row; the
// user name is trimmed, while the password and signature are stored as typed.
Status saveAccount(QSqlDatabase db, const Account& account, const QString& signature)
{
    return inTransaction(db, [&] {
        sqlRun(db, u"delete from 短信帐户"_s);
        sqlRun(db, u"insert into 短信帐户 (用户名,密码,短信尾,网关) values (:用户名,:密码,:短信尾,:网关)"_s,
               {{u"用户名"_s, account.user.trimmed()},
                {u"密码"_s, packText(account.password)},
                {u"短信尾"_s, signature},
                {u"网关"_s, kindText(account.kind)}});
    });
}

Status deleteAccount(QSqlDatabase db)
{
    return inTransaction(db, [&] { sqlRun(db, u"delete from 短信帐户"_s); });
}

// numbers is stored unsplit in shouji, so callers cut long lists into several rows; an empty
// sendAt is stored as empty text, which claimNext treats as due at once. Returns the new zdid.
qint64 queueMessage(QSqlDatabase db, const QString& numbers, const QString& text, const QString& receiver,
                    const QString& sendAt)
{
    Sql q(db, u"insert into fasongneirong (neirong,shouji,xingming,fssj) values (:neirong,:shouji,:xingming,:fssj)"_s,
          {{u"neirong"_s, text}, {u"shouji"_s, numbers}, {u"xingming"_s, receiver}, {u"fssj"_s, sendAt}});
    q.run();
    return q.lastInsertId().toLongLong();
}

// For "138, 139，138,," the result is ["138", "139"]: both comma widths split, the blank parts are
// dropped, and the repeat keeps only its first place.
QStringList splitNumbers(const QString& text)
{
    static const QRegularExpression sep(u"[,，]"_s);
    QStringList out;
    for (const QString& part : text.split(sep)) {
        const QString n = part.trimmed();
        if (!n.isEmpty() && !out.contains(n))
            out << n;
    }
    return out;
}

std::optional<OutboxRow> claimNext(QSqlDatabase db, const QDateTime& now)
{
    const QString nowText = dates::isoDateTime(now);
    // Rows tried before are due only if their last write is at or before this point, e.g. now
    // 10:20:00 gives 10:10:00. fssj is compared as text, so it must be written in this same
    // isoDateTime format.
    const QString retryBefore = dates::isoDateTime(now.addSecs(-kRetrySecs));
    // A new row (empty zt) is due with no time or once its time has come; a row with a result or a
    // claim is due only after the retry gap. Up to 8 candidates, oldest zdid first, so a row lost
    // to another desk leaves others to try.
    Sql pick(db,
             u"select zdid, shouji, neirong, coalesce(zt,''), coalesce(fssj,'') from fasongneirong "
             u"where fasongwanbi=0 and ((coalesce(zt,'')='' and (coalesce(fssj,'')='' or fssj<=:now)) "
             u"or (coalesce(zt,'')<>'' and coalesce(fssj,'')<=:retry)) order by zdid limit 8"_s,
             {{u"now"_s, nowText}, {u"retry"_s, retryBefore}});
    const QList<QSqlRecord> rows = pick.all();
    for (const QSqlRecord& r : rows) {
        // Claimed only if it still holds what was read: another desk may have taken it.
        const int taken = sqlRun(db,
                                 u"update fasongneirong set zt=:sending, fssj=:now where zdid=:id and fasongwanbi=0 "
                                 u"and coalesce(zt,'')=:zt and coalesce(fssj,'')=:fssj"_s,
                                 {{u"sending"_s, kSending},
                                  {u"now"_s, nowText},
                                  {u"id"_s, r.value(0).toLongLong()},
                                  {u"zt"_s, r.value(3).toString()},
                                  {u"fssj"_s, r.value(4).toString()}});
        // One changed row means this desk won it; 0 means another desk already rewrote zt or fssj,
        // so the next candidate is tried. If all candidates are lost, nothing is returned and the
        // sender waits for its next tick.
        if (taken == 1)
            return OutboxRow{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString()};
    }
    return std::nullopt;
}

// fssj becomes the answer time, so the retry gap of a failed row counts from here; fasongwanbi
// becomes 1 only when the verdict says sent.
void recordResult(QSqlDatabase db, qint64 id, const SendVerdict& verdict, const QDateTime& at)
{
    sqlRun(db, u"update fasongneirong set zt=:zt, fssj=:fssj, fasongwanbi=:done where zdid=:id"_s,
           {{u"zt"_s, verdict.result}, {u"fssj"_s, dates::isoDateTime(at)}, {u"done"_s, verdict.sent}, {u"id"_s, id}});
}

RowSet outboxRows(QSqlDatabase db, OutboxFilter filter)
{
    QString where;
    // All adds no condition; the fasongwanbi column comes back as the text 是 or 否 instead of its
    // number.
    if (filter == OutboxFilter::Sent)
        where = u" where fasongwanbi=1"_s;
    else if (filter == OutboxFilter::Unsent)
        where = u" where fasongwanbi=0"_s;
    return Sql(db, u"select zdid, shouji, ygid, xingming, neirong, "
                       u"case when fasongwanbi=1 then '是' else '否' end as fasongwanbi, zt, fssj from fasongneirong"_s + where
                       + u" order by zdid desc"_s)
        .rowSet();
}

int deleteOutboxRow(QSqlDatabase db, qint64 id)
{
    return sqlRun(db, u"delete from fasongneirong where zdid=:id"_s, {{u"id"_s, id}});
}

int clearOutbox(QSqlDatabase db) { return sqlRun(db, u"delete from fasongneirong"_s); }

// field reaches the SQL text only when it equals one of the two column names checked here, so any
// other value, empty included, lists every customer. 手工编号 matches the code exactly; the other two
// go through containsPattern with backslash as the like escape.
RowSet smsCustomers(QSqlDatabase db, const QString& field, const QString& text)
{
    const QString head = u"select id, 客户姓名, 联系电话, 联系地址, 手工编码 from 客户资料"_s;
    const QString t = text.trimmed();
    if (field == u"手工编号"_s)
        return Sql(db, head + u" where 手工编码=:code order by id"_s, {{u"code"_s, t}}).rowSet();
    if (field == u"客户姓名"_s || field == u"联系地址"_s)
        return Sql(db, head + u" where "_s + field + u" like :p escape '\\' order by id"_s,
                   {{u"p"_s, customers::containsPattern(t)}})
            .rowSet();
    return Sql(db, head + u" order by id"_s).rowSet();
}

}  // namespace wd::sms
