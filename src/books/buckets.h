#pragma once
// Buckets: rentals and their deposits, recycling, owed and lent buckets, bucket stock.
// Moves run inside the caller's transaction and change balances by relative updates; an undo is
// the same move with the opposite sign. They throw SqlError on a database failure and Refusal
// (with the text to show) when a stored balance, re-read inside the transaction, forbids the move.
//
// A bucket kind is the 空桶名称 of the bucket-water products; the bucket tables keep it in their
// column 产品名称. A customer's buckets out: rented = sum of 出租桶.未还数量, deposit held = sum of
// 出租桶.收取押金, owed (lent) = sum of 欠桶.未还数量.
//
// Every manual bucket event (a rental, a taking-back, a loan) carries one date-and-time text on all
// of its rows, and that text is unique among bucket events (newBucketEventTime), so that an undo
// finds exactly the rows of its own event and no other customer's.

#include "books/books.h"

#include <QDateTime>

namespace wd::books {

inline constexpr const char* kDepositTaken = "租桶押金";      // 收入, the deposit
inline constexpr const char* kDepositReturned = "桶押金返还"; // 支出, minus the amount
inline constexpr const char* kRentCharged = "桶租金收取";     // 收入, the rent (also 0)

// The customer columns copied onto every rental and loan row.
struct BucketHolder {
    qint64 id = 0;      // 客户编号
    QString name;       // 客户姓名
    QString address;    // 联系地址
    QString phone;      // 联系电话
    QString region;     // 客户地区
};

// The holder's columns as 客户资料 stores them now; id 0 when the customer is gone.
BucketHolder bucketHolder(QSqlDatabase db, qint64 customerId);

// ---- Bucket stock (空桶库存表) and its two movement ledgers ----

// Moves the stock of a bucket kind in a warehouse by delta; a missing row is added. Stock may go
// below zero.
void adjustBucketStock(QSqlDatabase db, const QString& kind, const QString& warehouse, qint64 delta);
// The stored stock, 0 when there is no row.
qint64 bucketStock(QSqlDatabase db, const QString& kind, const QString& warehouse);

// Empty buckets into or out of a warehouse, with their movement row.
struct BucketStockMove {
    QString kind;          // 产品名称 (the bucket kind)
    QString warehouse;     // 库房名称
    qint64 count = 0;      // 数量, written as given
    QDateTime time;        // 时间
    QString operatorName;  // 操作员
    QString remark;        // 入库备注 / 出库备注, e.g. "单一回单入库", "租桶回收"
    QString orderNumber;   // receipts only: 订水单据编号 of buckets back with an order (empty: NULL)
    qint64 lineId = 0;     // receipts only: 销售开票id (0: NULL)
};
// Stock up by count and a row of 空桶入库明细表. Its undo is issueBuckets of the same count.
void receiveBuckets(QSqlDatabase db, const BucketStockMove& move);
// Stock down by count and a row of 空桶出库明细表. Its undo is receiveBuckets of the same count.
void issueBuckets(QSqlDatabase db, const BucketStockMove& move);

// ---- Event times ----

// wanted in whole seconds. Events are told apart by their numbers, so the time is never moved
// (a deposit taken at 23:59:59 stays on its day).
QDateTime newBucketEventTime(QSqlDatabase db, const QDateTime& wanted);

// Whether the station lets more empty buckets come back than went out (提成方式.允许多返空桶 = "是"),
// read from the database so that a check inside a transaction sees the stored setting.
bool extraReturnsAllowed(QSqlDatabase db);

// ---- Rentals (出租桶, history 出租桶明细, deposit row 租桶押金) ----

enum class RentalSource {
    Order,       // left with an order at collection: no stock move, money row keyed by order and line
    HandOut,     // handed out at the desk: issued from stock ("手工空桶出租")
    Exchange,    // given out by an exchange: issued from stock ("空桶兑换出桶"), 出租桶.库房名称 set
    Conversion,  // a loan turned into a rental: the buckets are already out, no stock move
};

struct Rental {
    BucketHolder holder;
    QString kind;          // 产品名称 (bucket kind)
    qint64 count = 0;      // 桶数 = 未还数量
    Money deposit;         // 收取押金; a money row "租桶押金" is written when it is not 0
    QDateTime time;        // wanted event time; the rows get newBucketEventTime(time)
    QString warehouse;     // 出租桶明细.库房名称, and where HandOut and Exchange take the buckets from
    QString operatorName;  // 经手人 / 操作员
    RentalSource source = RentalSource::HandOut;
    QString orderNumber;   // Order: 单据编号 on the rental, its history and its money row
    qint64 lineId = 0;     // Order: 开票id of the money row
};

struct RentalEvent {
    qint64 rentalId = 0;   // 出租桶.id
    QDateTime time;        // the event's time, shared by all its rows
};

// Books a rental. An Order rental's money row is dated with the day only (as collection's money
// rows are) and keyed by 单据编号 and 开票id; the others carry the event time.
RentalEvent rentBuckets(QSqlDatabase db, const Rental& rental);

// Undoes the rental event of customerId at time (a row of 出租桶明细): removes the rental, its
// history row and its deposit row; buckets go back into stock (receipt "空桶出租删除") only when
// the rental took them from stock; a rental made from a loan becomes that loan again. Refused with
// "该出租桶记录已经回收完毕，不能删除！！" when the rental is gone, "该出租桶记录已经有回收记录，
// 不能删除，否则会出现数据错误！！" when buckets came back, and for an exchange, whose taken-in
// buckets cannot be put back on the rentals they came off.
// With event (the 事件号 of the history row) the rental is found by its event and, when the
// rental was booked with events, its whole event is undone exactly (undoEvent), so that no other
// event of the same second is taken for it.
void undoRental(QSqlDatabase db, qint64 customerId, const QDateTime& time, const QString& operatorName,
                const QDateTime& now, qint64 event = 0);

// ---- Taking rented buckets back (回收桶) ----

struct TakeBack {
    qint64 rentalId = 0;     // 出租桶.id
    qint64 count = 0;        // buckets back now (may be 0: rent only)
    Money depositReturned;   // paid back; at most the deposit held for the buckets back
    Money rent;              // charged
    QString warehouse;       // where the buckets go
    QString operatorName;
    QDateTime time;          // wanted event time
    // The buckets out as the form showed them; when given, a rental another desk changed meanwhile
    // is refused with "数据已被其他操作员修改，请重新打开后再操作！！".
    std::optional<qint64> shownOutstanding;
    // 还剩押金 as the clerk left it: the rental keeps this deposit, at most the deposit held less
    // what is paid back (a lower one: the station keeps the rest). None: held less paid back.
    std::optional<Money> depositLeft;
};

// The most deposit that may be paid back for count of the rental's buckets: the deposit held
// times count over the buckets still out (all of it when they all come back, or when none is out
// any more: the deposit of a rental emptied by an exchange or a taking-back without refund).
Money refundableDeposit(Money held, qint64 outstanding, qint64 count);

// Books a taking-back: the 回收桶 row (收取押金 = deposit held before, 收押金时间 = the rental's time),
// stock up with a receipt "租桶回收", money rows "桶押金返还" (when not 0) and "桶租金收取", and the
// rental's 未还数量 and 收取押金 lowered relatively. Re-reads the rental: refused with
// "回收桶数量大于租桶数量！！" for more buckets than are out and "返回押金不能大于这些桶的押金！！" for
// more deposit than refundableDeposit. Returns the event time.
QDateTime takeBackRental(QSqlDatabase db, const TakeBack& takeBack);

// Undoes the taking-back of customerId at takeBackTime: exactly what it did, in reverse (money rows
// gone, stock down with an issue row "回收桶记录删除", the rental's 未还数量 and 收取押金 up by what
// it took off). Refused with "该回收桶记录对应的出租记录已经删除，不能删除！！" when the rental is gone.
// With event (the 事件号 of the 回收桶 row) the taking-back is found by its event and undone exactly.
void undoTakeBack(QSqlDatabase db, qint64 customerId, const QDateTime& takeBackTime, const QString& operatorName,
                  const QDateTime& now, qint64 event = 0);

// ---- Loans: owed and lent buckets (欠桶, history 欠桶明细表, returns 还桶) ----

struct Loan {
    BucketHolder holder;
    QString kind;
    qint64 count = 0;       // 桶数 = 未还数量; negative for surplus buckets back (see settleExtraReturn)
    QDateTime time;         // wanted event time
    QString orderNumber;    // 单据编号 when left with an order
    QString warehouse;      // HandOut only: where the buckets leave ("手工空桶借用")
    QString operatorName;
    bool fromStock = false; // handed out at the desk: issued from stock
};
// Books a loan and returns its 欠桶.id. The rows carry newBucketEventTime(time).
qint64 lendBuckets(QSqlDatabase db, const Loan& loan);

struct LoanReturn {
    qint64 loanId = 0;      // 欠桶.id
    qint64 count = 0;       // 本次还桶, above 0
    QDate day;              // 还桶时间: the row's time is this day with now's time of day
    QDateTime now;
    QString warehouse;      // 放入库房
    QString operatorName;
};
// Books a return: a 还桶 row, stock up with a receipt "欠桶归还", the loan lowered relatively and
// deleted at 0. Re-reads the loan: refused with "您没有选择借桶信息！！" when it is gone and
// "本次还桶数量大于借桶数量！！" for more than it still owes, so two desks returning the same
// buckets return them once.
void returnLoan(QSqlDatabase db, const LoanReturn& ret);

// Turns the loan into a rental of the buckets it still owes against deposit (source Conversion),
// deletes the loan and returns the rental. Refused with "您没有选择借桶信息！！" when it is gone.
RentalEvent convertLoan(QSqlDatabase db, qint64 loanId, Money deposit, const QString& operatorName,
                        const QDateTime& now);

// Buckets back beyond what an order delivered (only when extraReturnsAllowed): they pay off the
// holder's loans of kind, oldest first; a loan already negative is set to 0 and its surplus
// carried on; what remains is written as one negative loan (欠桶 and 欠桶明细表). The holder's
// owed total drops by exactly extra.
void settleExtraReturn(QSqlDatabase db, const BucketHolder& holder, const QString& kind, qint64 extra,
                       const QDateTime& time, const QString& orderNumber);

// ---- A customer's buckets out ----

struct BucketsOut {
    qint64 rented = 0;   // sum of 出租桶.未还数量
    Money deposit;       // sum of 出租桶.收取押金
    qint64 owed = 0;     // sum of 欠桶.未还数量
};
BucketsOut bucketsOut(QSqlDatabase db, qint64 customerId);

}  // namespace wd::books
