#pragma once
// The books' own record of what each operation moved. Every booking operation is an event with a
// number of its own, taken from 账簿事件 inside its transaction on the first move (never from the
// clock); every balance it moves is written to 账簿变动 under that number. An undo reverses those
// moves, never recomputing them from today's settings or rows, and the audit recomputes each
// stored balance as the sum of its moves. Functions throw SqlError on a database failure.

#include "data/money.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace wd::books {

// The balances the books keep, each named in Chinese in 账簿变动.账目.
enum class Book {
    OrderQuantity,  // 客户资料.订水总数量, per customer
    OrderAmount,    // 客户资料.订水总金额
    OrderVisits,    // 客户资料.订水总次数
    Points,         // 客户资料.积分
    Prepaid,        // 客户资料.预付款剩余
    Card,           // 客户水卡总表.还剩数量, per customer and product
    Tickets,        // 客户水票总表.还剩数量, per customer and ticket product
    TicketStock,    // 水票库存表.数量, per ticket product
    ProductStock,   // 库存总表.数量, per warehouse and product
    BucketStock,    // 空桶库存表.数量, per warehouse and bucket kind
    RentalOut,      // 出租桶.未还数量, per rental row
    RentalDeposit,  // 出租桶.收取押金, per rental row
    LoanOut,        // 欠桶.未还数量, per loan row
};
QString bookName(Book book);
const QList<Book>& allBooks();

// What a move is about; a book uses the fields it is kept by.
struct Subject {
    qint64 customer = 0;
    QString name;       // product, ticket product or bucket kind
    QString warehouse;
    qint64 row = 0;     // the rental or loan row
};

// The event of the transaction open on db, taken on the first call inside it; each call outside
// a transaction is an event of its own.
qint64 currentEvent(QSqlDatabase db);
// Names the current event: its kind, the document it concerns and the settings in force.
void describeEvent(QSqlDatabase db, const QString& kind, const QString& document = {}, const QString& settings = {});

// Names the current event with kind unless its operation named it already (a rental booked by a
// collection stays part of the collection).
void nameEvent(QSqlDatabase db, const QString& kind);

// Writes one move of book under the current event (nothing for a zero delta).
void recordMove(QSqlDatabase db, Book book, const Subject& subject, Money delta);
inline void recordCount(QSqlDatabase db, Book book, const Subject& subject, qint64 delta)
{
    recordMove(db, book, subject, Money::fromYuan(delta));
}

// Starts a new event inside the open transaction (an undo and the booking that follows it in one
// transaction are two events); later moves and rows carry it. Returns its number.
qint64 beginEvent(QSqlDatabase db, const QString& kind, const QString& document = {}, const QString& settings = {});

// Rows of the ledgers an event changes or deletes are kept as they were, so that its undo puts
// them back: call keepRow before changing a row, and dropRow to delete one (kept first). A row
// whose balance columns are books (a rental, a loan) is moved to zero with its moves before it
// is dropped.
void keepRow(QSqlDatabase db, const QString& table, qint64 rowid);
void dropRow(QSqlDatabase db, const QString& table, qint64 rowid);

// The ledgers whose rows carry the event that added them (column 事件号).
const QStringList& eventTables();

// The event that booked a row of one of eventTables() (by rowid), for undoing it: refused with
// "该记录已经不存在，请重新查询！！" when the row is gone and "该数据为老数据，无法删除！！" when it was
// written before the books kept events (no 事件号, or keyColumn empty when one is named).
qint64 rowEvent(QSqlDatabase db, const QString& table, qint64 rowid, const QString& keyColumn = {});

// A short description of an event for a refusal: "事件N（类型 单据编号）".
QString eventText(QSqlDatabase db, qint64 event);

// Undoes event, inside the caller's transaction, as a new event of kind "撤销": the rows it changed
// or deleted are put back as they were, the rows it added go, and every balance it moved is
// moved back by exactly what it moved (recorded as the undo's own moves); the event is marked
// undone. Refused (Refusal naming the later event) when a later event in force depends on it:
// it moved a rental or loan the event moved, changed or deleted a row the event added or changed,
// used or sold again a numbered ticket the event sold or used. Also refused for an event already
// undone and for an undo itself.
void undoEvent(QSqlDatabase db, qint64 event);

// The next number of a counter of kind (a name fixed in the code) and day, taken inside the write
// transaction that stores it: one above both the last number given (so a number once given is
// never given again, whatever happened to the rows that carried it) and floor (the highest number
// the rows of a station from before the counters hold).
qint64 takeDayCounter(QSqlDatabase db, const QString& kind, const QDate& day, qint64 floor);

// After a customer record was written by hand (created with opening figures, points corrected
// on the customer form): its record balances as stored become moves of the current event.
void recordCustomerAsStored(QSqlDatabase db, qint64 customerId);

}  // namespace wd::books
