#pragma once
// The order board without widgets: which order lines it shows for a filter, the footer sums
// over the same lines, the state of a line, today's figures, and the colour flag. Every read is
// run to the end, so nothing here keeps a lock open between refreshes.

#include "data/money.h"
#include "data/sql.h"
#include "orders/orderstate.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <array>

namespace wd::shell {

// One column of the board grid.
struct BoardColumn {
    QString field;  // column of 产品销售开票
    QString title;  // title shown in the grid
    bool sum = false;
    bool numeric = false;
};
// The 24 columns, left to right.
const QList<BoardColumn>& boardColumns();
// The special display mode that hides the columns below.
inline constexpr const char* kSpecialDisplayMode = "晴川未晚";
const QList<int>& specialModeHiddenColumns();  // 5, 11, 15, 16, 17
// The footer of the order-number column.
inline constexpr const char* kFooterTotalText = "合计：";

// The five choices of "物流状态".
enum class LogisticState { All, UnshippedUnpaid, PaidUnshipped, ShippedUnpaid, ShippedPaid };
const QStringList& logisticStateTexts();  // "全    部", "未发货并且未交款", ...

enum class BoardOrder { ByTime, ByRegion };

// What the filter panel holds.
struct BoardFilter {
    bool allRegions = true;
    QString region;     // first level, with allRegions false
    QString subRegion;  // second level, "" for none
    bool workerOn = false;
    QString worker;
    BoardOrder order = BoardOrder::ByTime;
    LogisticState state = LogisticState::All;
    bool today = true;  // "今日业务"; otherwise the period from..to
    QDate from, to;
};

// How the board is loaded: the refresh (today, worker and order only), the full query of the
// panel, and the two quick queries (today's unshipped or unpaid lines, worker and order).
enum class BoardLoad { Refresh, Query, Unshipped, Unpaid };

struct BoardLines {
    RowSet rows;  // every column of 产品销售开票
    QHash<QString, Money> sums;  // footer sums by field, over the same lines
};

// The state a line is painted by, as the order-line state model decides it.
using LineState = orders::LineState;
LineState lineState(const QSqlRecord& line);
// The state of every line, in row order (the columns are looked up once).
QList<LineState> lineStates(const RowSet& lines);

// Today's figures, in the order the board lists them.
enum class Figure {
    Ordered,          // 今日订水
    Shipped,          // 今日送水
    Unshipped,        // 未送桶数
    Cash,             // 送水收款
    Tickets,          // 送水收票
    Signed,           // 送水签单
    Free,             // 免费桶数
    Rented,           // 今日租桶
    RentalReturns,    // 租桶回收
    Lent,             // 今日借桶
    LentReturns,      // 借桶归还
    TicketsSold,      // 水票销售 (tickets)
    TicketMoney,      // 水票销售 (money, shown beside it)
    TicketsGiven,     // 水票赠送
    TicketsReturned,  // 退 水 票
    CreditTickets,    // 今日还票
    CreditMoney,      // 今日还款
    Count
};
inline constexpr int kFigureCount = int(Figure::Count);

struct FigureInfo {
    Figure figure;
    QString label;        // "今日订水：", "" for the money beside the ticket sales
    QString unit;         // "  桶", " 元", ...
    bool money = false;   // shown as a money amount rather than a whole number
    QString moreCommand;  // the query form its "..." button opens, "" for none
};
const QList<FigureInfo>& figureInfos();  // one per Figure, in Figure order
// The mode a query form opened from a "..." button is handed: pre-set to today with the
// conditions the board asks for, and its search already run.
inline constexpr const char* kTodayFiguresMode = "今日统计";
// Shown when the "今日订水" figure is clicked, and its hint.
inline constexpr const char* kOrderedNotice = "此数量不包含预约明日送水桶数！！";
inline constexpr const char* kOrderedHint = "此数量不包含明日预约数量";

struct TodayFigures {
    std::array<Money, kFigureCount> values{};
    Money value(Figure f) const { return values[size_t(f)]; }
    // The number and its unit as the label shows them: "12  桶", "30.00 元".
    QString text(Figure f) const;
};

class BoardService {
public:
    explicit BoardService(QSqlDatabase db) : db_(std::move(db)) {}

    // The lines of one load and their footer sums. Throws SqlError.
    BoardLines load(BoardLoad kind, const BoardFilter& filter, const QDate& today) const;
    // Recomputes today's figures in order; when a statement fails it throws SqlError, and the
    // figures after the failing one keep the values they had.
    void computeFigures(const QDate& today, TodayFigures& figures) const;

    // What the board's refresh does: today's lines with the worker and order of the panel, and
    // today's figures (today by the program clock). Throws SqlError.
    struct Refreshed {
        BoardLines lines;
        TodayFigures figures;
    };
    Refreshed refresh(const BoardFilter& panel) const;

    // 颜色显示.需要颜色
    bool colourDisplay() const;
    void setColourDisplay(bool on) const;

    // The lists of the filter panel.
    QStringList regions() const;
    QStringList subRegions(const QString& region) const;  // "" first
    QStringList workers() const;

private:
    QSqlDatabase db_;
};

}  // namespace wd::shell
