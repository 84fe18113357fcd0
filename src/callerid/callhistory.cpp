/*
 * Reads and writes the call history table 来电历史记录表. recordCall inserts a row when a call is handled
 * and returns its id. recordOutcome later fills that row's result, recording and order number, and
 * markOrdered sets the ordered result by phone and call time. The remaining functions list, delete
 * and clear rows, and find an order line's recording, falling back to the history row that carries
 * the same order number.
 */
#include "callerid/callhistory.h"

#include "customers/customersearch.h"

using namespace Qt::StringLiterals;

namespace wd::callerid {

qint64 recordCall(QSqlDatabase db, const CallFacts& f, const QString& outcome)
{
    Sql q(db,
          u"insert into 来电历史记录表 (电话号码,来电时间,客户名称,客户编号,联系地址,处理结果) values "
          u"(:电话号码,:来电时间,:客户名称,:客户编号,:联系地址,:处理结果)"_s,
          {{u"电话号码"_s, f.phone},
           {u"来电时间"_s, f.openedAt},
           {u"客户名称"_s, f.name},
           {u"客户编号"_s, f.customerNumber},
           {u"联系地址"_s, f.address},
           {u"处理结果"_s, outcome}});
    q.run();
    return q.lastInsertId().toLongLong();
}

// Ordered wins regardless of the recording; otherwise an empty recording gives kMissed and a
// present one gives kClosed.
QString outcomeOf(bool ordered, const QString& recording)
{
    if (ordered)
        return QString::fromUtf8(kOrdered);
    return QString::fromUtf8(recording.isEmpty() ? kMissed : kClosed);
}

int recordOutcome(QSqlDatabase db, qint64 callId, bool ordered, const QString& recording, const QString& orderNumber)
{
    // The order number is written only for an ordered call; otherwise it is cleared.
    return sqlRun(db, u"update 来电历史记录表 set 处理结果=:处理结果,录音文件=:录音文件,订单编号=:订单编号 where 编号=:编号"_s,
                  {{u"处理结果"_s, outcomeOf(ordered, recording)},
                   {u"录音文件"_s, recording},
                   {u"订单编号"_s, ordered ? orderNumber : QString()},
                   {u"编号"_s, callId}});
}

// Matches on the phone and the call time text, so every row with that pair is updated; returns how
// many were.
int markOrdered(QSqlDatabase db, const QString& phone, const QString& callTime)
{
    return sqlRun(db, u"update 来电历史记录表 set 处理结果=:处理结果 where 电话号码=:电话号码 and 来电时间=:来电时间"_s,
                  {{u"处理结果"_s, QString::fromUtf8(kOrdered)}, {u"电话号码"_s, phone}, {u"来电时间"_s, callTime}});
}

RowSet calls(QSqlDatabase db, const QString& phoneContains)
{
    if (phoneContains.isEmpty())
        return Sql(db, u"select * from 来电历史记录表 order by 编号 desc"_s).rowSet();
    // containsPattern builds the LIKE pattern, and the escape clause names backslash as its
    // escape; both branches list the newest rows first.
    return Sql(db, u"select * from 来电历史记录表 where 电话号码 like :电话号码 escape '\\' order by 编号 desc"_s,
               {{u"电话号码"_s, customers::containsPattern(phoneContains)}})
        .rowSet();
}

int deleteCall(QSqlDatabase db, qint64 callId)
{
    return sqlRun(db, u"delete from 来电历史记录表 where 编号=:编号"_s, {{u"编号"_s, callId}});
}

int clearCalls(QSqlDatabase db) { return sqlRun(db, u"delete from 来电历史记录表"_s); }

// A missing order line returns an empty result with callFound false. The first query is finished
// before the second is run.
OrderRecording recordingOfLine(QSqlDatabase db, qint64 lineId)
{
    OrderRecording r;
    Sql line(db, u"select 录音文件, 单据编号 from 产品销售开票 where id=:id"_s, {{u"id"_s, lineId}});
    line.run();
    if (!line.next())
        return r;
    r.file = line.value(0).toString();
    const QString order = line.value(1).toString();
    line.finish();
    if (!r.file.isEmpty())
        return r;
    // Only the first history row with this order number is read.
    Sql call(db, u"select 录音文件 from 来电历史记录表 where 订单编号=:订单编号"_s, {{u"订单编号"_s, order}});
    call.run();
    if (call.next()) {
        r.callFound = true;
        r.fromHistory = true;
        r.file = call.value(0).toString();
    }
    call.finish();
    return r;
}

}  // namespace wd::callerid
