/*
 * Holds the two static tables behind operator rights. The first is the nine groups, whose names
 * label the characters of an operator's rights string in each group. The second is the main
 * window's command list, where each command is tied to one group and one position in that string.
 * Both tables are built on the first call and returned by reference after that. commandObjectName
 * and menuTitles read the command table to produce object names and the menu-bar order.
 * commandAllowed checks a caption against the current Session's rights through the same table.
 */
#include "shell/rights.h"

#include "data/session.h"
#include "ui/captions.h"

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

// Splits on single spaces only. Each multi-line literal ends its piece with a space, so adjacent
// literals join into one list without two names running together.
QStringList split(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); }

}  // namespace

const QList<RightsGroup>& rightsGroups()
{
    // Built once, on the first call, as a function-local static. A group's number is its index
    // plus one. Within a group, the name at index i labels the character at position i + 1 of that
    // group's string.
    static const QList<RightsGroup> groups = {
        {u"1. 基础数据"_s,
         split("商品资料 配送员工 客户区域 客户类型 客户资料查看 水站信息 库房设置 导入导出客户资料 客户资料修改")},
        {u"2. 日常业务"_s,
         split("手工订水 预约信息 发货 收款 收票 签单 删除订货单 退货 退款 客户追踪 水卡续费 水卡续费明细 "
               "客户水卡剩余 预付款流水查询 积分修改 积分兑换")},
        {u"3. 水票、桶、饮水机"_s,
         split("水票登记 水票销售 水票销售查询 客户剩余水票查看 退水票 退水票查询 还票查询 库存水票查询 水票跟踪查询 "
               "水票跟踪录入 空桶出库 空桶入库 空桶出租 空桶销售 租桶回收 借桶归还 借桶转租 空桶对换 空桶库存查询 "
               "出租桶情况查询 回收桶情况查询 借桶查询 还桶查询 饮水机销售与赠送 饮水机销售赠送查询 饮水机租借 "
               "饮水机租借流水帐 饮水机归还 饮水机归还流水帐 饮水机清洗 饮水机清洗流水帐 客户剩余水票修改")},
        {u"4. 提醒设置"_s, split("提醒设置 超时订水客户提醒 预约提醒查询 饮水机提醒查询")},
        {u"5. 收支管理"_s,
         split("收支明细表 其他收入登记 其他支出登记 收支汇总单 今日结帐 结帐明细查询 月结 月结查询")},
        {u"6. 库存管理"_s, split("产品入库 产品出库 产品库存查询 空桶库存查询 入库明细查询")},
        {u"7. 查询统计"_s,
         split("销售统计 签单查询 还票查询 还款查询 最后订水时间查询 配送员业绩查询 客户购买情况查询 产品销售查询 "
               "剩余水票查询 水票跟踪查询 历史来电查询 业务员业绩查询")},
        {u"8. 系统管理"_s, split("权限管理 密码管理 数据备份 数据恢复 数据初始化 手机短信 来电信息删除 账目检查")},
        {u"9. 帮助"_s, split("帮助文件 关于")},
    };
    return groups;
}

// Every position is '0', and there are 31 of them. That reaches the highest position any command
// row uses, which is group 3, position 31.
QString newOperatorRights() { return QString(kNewOperatorRightsLength, QLatin1Char('0')); }

// Returns a reference to a static list, so menuTitles, commandAllowed and the window can walk it
// repeatedly without rebuilding it.
const QList<CommandEntry>& commandTable()
{
    using P = Place;
    // A row mirrors CommandEntry but keeps the menu as a UTF-8 literal, so each line of the array
    // is a brace list. Group 0 with position 0 marks an entry that no right controls. Several rows
    // may share one right: all three SMS rows use kSmsGroup and kSmsPosition, and the tool, pop-up
    // and menu rows of one function often repeat the same pair.
    struct Row {
        P place;
        const char* menu;
        QString caption;
        int group, position;
        // The flags default to false and are positional in the order rightsOnly, selectedLine,
        // separatorBefore. So {P::Menu, "基本数据", captions::kWarehouses, 1, 7} sets none, and {…, 2,
        // 9, false, true} sets only selectedLine.
        bool rightsOnly = false, selectedLine = false, separatorBefore = false;
    };
    // Captions, order and rights of every command of the main window.
    static const Row rows[] = {
        {P::Menu, "基本数据", captions::kProductList, 1, 1},
        {P::Menu, "基本数据", captions::kDeliveryStaff, 1, 2},
        {P::Menu, "基本数据", captions::kSalesmen, 0, 0},
        {P::Menu, "基本数据", captions::kRegionSettings, 1, 3, false, false, true},
        {P::Menu, "基本数据", captions::kCustomerTypeSettings, 1, 4},
        {P::Menu, "基本数据", captions::kCustomerRecords, 1, 5},
        {P::Menu, "基本数据", captions::kSuppliers, 0, 0, false, false, true},
        {P::Menu, "基本数据", captions::kWarehouses, 1, 7},

        {P::Menu, "日常业务管理", captions::kManualOrder, 2, 1},
        {P::Menu, "日常业务管理", captions::kBookings, 2, 2},
        // These act on the board's line like the pop-up entries of the same function.
        {P::Menu, "日常业务管理", captions::kShip, 2, 3, true, true, true},
        {P::Menu, "日常业务管理", u"收款"_s, 2, 4, true, true},
        {P::Menu, "日常业务管理", captions::kCollectTickets, 2, 5, true, true},
        {P::Menu, "日常业务管理", captions::kCollectSigned, 2, 6, true, true},
        {P::Menu, "日常业务管理", captions::kDeleteOrder, 2, 7, true, true},
        {P::Menu, "日常业务管理", captions::kReturnGoods, 2, 8, true, true},
        {P::Menu, "日常业务管理", captions::kRefund, 2, 9, false, true},
        {P::Menu, "日常业务管理", captions::kCustomerTracking, 2, 10, true, true},
        {P::Menu, "日常业务管理", captions::kPointsRedemption, 2, 16, false, false, true},
        {P::Menu, "日常业务管理", captions::kPointsRedemptionQuery, 0, 0},

        {P::Menu, "水票、桶、饮水机管理", captions::kTicketRegistration, 3, 1},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketIssue, 0, 0},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketStockMoves, 0, 0},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketSale, 3, 2, false, false, true},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketSaleRecords, 3, 3},
        {P::Menu, "水票、桶、饮水机管理", captions::kCustomerTicketBalances, 3, 4},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketReturn, 3, 5},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketReturnRecords, 3, 6},
        {P::Menu, "水票、桶、饮水机管理", captions::kCreditTicketRepayments, 3, 7},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketStock, 3, 8},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketTracking, 3, 9},
        {P::Menu, "水票、桶、饮水机管理", captions::kTicketTrackingEntry, 3, 10},
        {P::Menu, "水票、桶、饮水机管理", captions::kBucketIssue, 3, 11, false, false, true},
        {P::Menu, "水票、桶、饮水机管理", captions::kBucketIntake, 3, 12},
        {P::Menu, "水票、桶、饮水机管理", captions::kBucketRental, 3, 13},
        {P::Menu, "水票、桶、饮水机管理", captions::kBucketSale, 3, 14},
        {P::Menu, "水票、桶、饮水机管理", captions::kRentalReturn, 3, 15},
        {P::Menu, "水票、桶、饮水机管理", captions::kLoanReturn, 3, 16},
        {P::Menu, "水票、桶、饮水机管理", captions::kLoanToRental, 3, 17},
        {P::Menu, "水票、桶、饮水机管理", captions::kBucketExchange, 3, 18},
        {P::Menu, "水票、桶、饮水机管理", captions::kBucketStock, 3, 19},
        {P::Menu, "水票、桶、饮水机管理", captions::kRentalRecords, 3, 20},
        {P::Menu, "水票、桶、饮水机管理", captions::kRentalReturnRecords, 3, 21},
        {P::Menu, "水票、桶、饮水机管理", captions::kLoanRecords, 3, 22},
        {P::Menu, "水票、桶、饮水机管理", captions::kLoanReturnRecords, 3, 23},
        {P::Menu, "水票、桶、饮水机管理", captions::kBucketIntakeLog, 0, 0},
        {P::Menu, "水票、桶、饮水机管理", captions::kBucketIssueLog, 0, 0},
        {P::Menu, "水票、桶、饮水机管理", captions::kDispenserSale, 3, 24, false, false, true},
        {P::Menu, "水票、桶、饮水机管理", captions::kDispenserSaleRecords, 3, 25},
        {P::Menu, "水票、桶、饮水机管理", captions::kDispenserRental, 3, 26},
        {P::Menu, "水票、桶、饮水机管理", captions::kDispenserRentalLog, 3, 27},
        {P::Menu, "水票、桶、饮水机管理", captions::kDispenserReturn, 3, 28},
        {P::Menu, "水票、桶、饮水机管理", captions::kDispenserReturnLog, 3, 29},
        {P::Menu, "水票、桶、饮水机管理", captions::kDispenserCleaning, 3, 30},
        {P::Menu, "水票、桶、饮水机管理", captions::kDispenserCleaningLog, 3, 31},

        {P::Menu, "水卡及预付费", captions::kCardTopUp, 2, 11},
        {P::Menu, "水卡及预付费", captions::kCardTopUpRecords, 2, 12},
        {P::Menu, "水卡及预付费", captions::kCardBalances, 2, 13},
        {P::Menu, "水卡及预付费", captions::kPrepaidLedger, 2, 14},

        {P::Menu, "提醒设置", captions::kReminderSettings, 4, 1},
        {P::Menu, "提醒设置", captions::kOverdueCustomers, 4, 2, false, false, true},
        {P::Menu, "提醒设置", captions::kBookingReminders, 4, 3},
        {P::Menu, "提醒设置", captions::kCleaningReminders, 4, 4},

        {P::Menu, "收支管理", captions::kLedger, 5, 1},
        {P::Menu, "收支管理", captions::kOtherIncome, 5, 2},
        {P::Menu, "收支管理", captions::kOtherExpense, 5, 3},
        {P::Menu, "收支管理", captions::kBusinessSummary, 5, 4, false, false, true},
        {P::Menu, "收支管理", captions::kDailySettlement, 5, 5, false, false, true},
        {P::Menu, "收支管理", captions::kSettlementRecords, 5, 6},
        {P::Menu, "收支管理", captions::kMonthlySettlement, 5, 7, false, false, true},
        {P::Menu, "收支管理", captions::kMonthlySettlementRecords, 5, 8},

        {P::Menu, "库存管理", captions::kGoodsIn, 6, 1},
        {P::Menu, "库存管理", captions::kGoodsOut, 6, 2},
        {P::Menu, "库存管理", captions::kProductStock, 6, 3},
        {P::Menu, "库存管理", captions::kGoodsInRecords, 6, 5},
        {P::Menu, "库存管理", captions::kGoodsOutRecords, 0, 0},
        {P::Menu, "库存管理", captions::kGoodsInSummary, 0, 0},
        {P::Menu, "库存管理", captions::kBucketIntake, 3, 12, false, false, true},
        {P::Menu, "库存管理", captions::kBucketIssue, 3, 11},
        {P::Menu, "库存管理", captions::kBucketStock, 6, 4},

        {P::Menu, "查询统计", captions::kOrderQuery, 7, 1},
        {P::Menu, "查询统计", captions::kSignedCreditQuery, 7, 2, false, false, true},
        {P::Menu, "查询统计", captions::kCreditTicketRepayments, 7, 3},
        {P::Menu, "查询统计", captions::kCreditMoneyRepayments, 7, 4},
        {P::Menu, "查询统计", captions::kLastOrderQuery, 7, 5, false, false, true},
        {P::Menu, "查询统计", captions::kWorkerCommission, 7, 6},
        {P::Menu, "查询统计", captions::kSalesmanPerformance, 7, 12},
        {P::Menu, "查询统计", captions::kCustomerOrderStatistics, 7, 7},
        {P::Menu, "查询统计", captions::kProductSalesStatistics, 7, 8},
        {P::Menu, "查询统计", captions::kRemainingTickets, 7, 9, false, false, true},
        {P::Menu, "查询统计", captions::kTicketTracking, 7, 10},
        {P::Menu, "查询统计", captions::kCallHistory, 7, 11, false, false, true},

        {P::Menu, "手机短信", captions::kSendSms, kSmsGroup, kSmsPosition},
        {P::Menu, "手机短信", captions::kSmsAccount, kSmsGroup, kSmsPosition},
        {P::Menu, "手机短信", captions::kSmsSent, kSmsGroup, kSmsPosition},

        {P::Menu, "系统管理", captions::kStationSettings, 1, 6},
        {P::Menu, "系统管理", captions::kRights, 8, 1, false, false, true},
        {P::Menu, "系统管理", captions::kPassword, 8, 2},
        {P::Menu, "系统管理", captions::kWorkMode, 0, 0, false, false, true},
        {P::Menu, "系统管理", captions::kBackup, 8, 3, false, false, true},
        {P::Menu, "系统管理", captions::kRestore, 8, 4},
        {P::Menu, "系统管理", captions::kAutoBackup, 0, 0},
        {P::Menu, "系统管理", captions::kDataInitialisation, 8, 5, false, false, true},
        {P::Menu, "系统管理", captions::kBooksAudit, 8, 8},
        {P::Menu, "系统管理", captions::kQBoxLog, 0, 0, false, false, true},

        {P::Menu, "帮助..", captions::kHelp, 9, 1},
        {P::Menu, "帮助..", captions::kVideoTutorials, 0, 0},
        {P::Menu, "帮助..", captions::kAbout, 9, 2, false, false, true},

        {P::Tool, "", captions::kManualOrderBeside, 2, 1},
        {P::Tool, "", captions::kCustomers, 1, 5},
        {P::Tool, "", captions::kGoodsIn, 6, 1},
        // Single shipping answers to the shipping right, not to customer tracking.
        {P::Tool, "", captions::kShipOne, 2, 3, false, true, true},
        {P::Tool, "", captions::kShipBatch, 2, 3},
        {P::Tool, "", captions::kCollectBatch, 2, 4},
        {P::Tool, "", captions::kCollectTickets, 2, 5, false, true},
        {P::Tool, "", captions::kCollectSigned, 2, 6, false, true},
        // Paying by water card is a collection.
        {P::Tool, "", captions::kCardPayment, 2, 4, false, true},
        {P::Tool, "", captions::kDeleteOrder, 2, 7, false, true, true},
        {P::Tool, "", captions::kDailySettlementTool, 5, 5, false, false, true},
        {P::Tool, "", captions::kExit, 0, 0, false, false, true},

        {P::Popup, "", captions::kPrepaidDeposit, 0, 0, false, true},
        // The ticket and bucket events of the line's customer answer to the same events' rights in the menu.
        {P::Popup, "", captions::kTicketSale, 3, 2, false, true, true},
        {P::Popup, "", captions::kTicketTakeBack, 3, 5, false, true},
        {P::Popup, "", captions::kBucketRental, 3, 13, false, true, true},
        {P::Popup, "", captions::kBucketTakeBack, 3, 15, false, true},
        {P::Popup, "", captions::kShip, 2, 3, false, true, true},
        {P::Popup, "", captions::kCollectOne, 2, 4, false, true},
        {P::Popup, "", captions::kCollectOneTickets, 2, 5, false, true},
        {P::Popup, "", captions::kCollectOneSigned, 2, 6, false, true},
        // Batch collection from the pop-up answers to the collection right like its tool button.
        {P::Popup, "", captions::kCollectBatch, 2, 4, false, true},
        // Registering a prepaid order's receipt is part of collecting it.
        {P::Popup, "", captions::kPrepaidReceipt, 2, 4, false, true},
        {P::Popup, "", captions::kDeleteOrder, 2, 7, false, true, true},
        {P::Popup, "", captions::kReturnGoods, 2, 8, false, true},
        {P::Popup, "", captions::kRefund, 2, 9, false, true},
        {P::Popup, "", captions::kCustomerTracking, 2, 10, false, true, true},
        {P::Popup, "", captions::kReplayRecording, 0, 0, false, true, true},

        {P::Button, "", captions::kBatchPrint, 0, 0},
        {P::Button, "", captions::kSinglePrint, 0, 0, false, true},
        // The quick order takes an order by hand; the two day buttons open the settlement and the ledger.
        {P::Button, "", captions::kQuickOrder, 2, 1},
        {P::Button, "", captions::kCallHistory, 7, 11},
        {P::Button, "", captions::kDailySettlementButton, 5, 5},
        {P::Button, "", captions::kTodayLedger, 5, 1},
        {P::Button, "", captions::kReplayRecording, 0, 0, false, true},
        {P::Button, "", captions::kStopPlayback, 0, 0},
        {P::Button, "", captions::kQBoxRestart, 0, 0},
        {P::Button, "", u"查询"_s, 0, 0},
        {P::Button, "", u"查询未发货"_s, 0, 0},
        {P::Button, "", u"查询未收款"_s, 0, 0},
        {P::Button, "", u"显示查询条件"_s, 0, 0},
        {P::Button, "", u"导出到EXCEL"_s, 0, 0},
    };
    // The lambda's result initialises a function-local static. The conversion from rows to
    // CommandEntry values therefore happens once, and the empty menu literals of non-menu rows
    // become empty QStrings.
    static const QList<CommandEntry> table = [] {
        QList<CommandEntry> t;
        // Rows keep their array order. This is the display order the header promises, and
        // menuTitles takes the menu order from it.
        for (const Row& r : rows)
            t.append({r.place, QString::fromUtf8(r.menu), r.caption, r.group, r.position,
                      r.rightsOnly, r.selectedLine, r.separatorBefore});
        return t;
    }();
    return table;
}

// For example, kBucketIntake appears under both "水票、桶、饮水机管理" and "库存管理", and gets two object names
// that differ only in the menu part. Tool, pop-up and button names carry only the caption, so they
// stay apart from each other and from menu names through the prefix.
QString commandObjectName(const CommandEntry& e)
{
    switch (e.place) {
    case Place::Menu:
        return u"menu:"_s + e.menu + QLatin1Char('/') + e.caption;
    case Place::Tool:
        return u"tool:"_s + e.caption;
    case Place::Popup:
        return u"popup:"_s + e.caption;
    case Place::Button:
        // Button breaks out instead of returning, so its name is built after the switch. That
        // return also covers any value outside the four listed cases.
        break;
    }
    return u"button:"_s + e.caption;
}

QStringList menuTitles()
{
    QStringList titles;
    // A title is added at its menu's first entry and skipped for every later one. Titles therefore
    // come out in first-appearance order, and "水卡及预付费" follows "水票、桶、饮水机管理" because its rows come
    // right after.
    for (const CommandEntry& e : commandTable())
        if (e.place == Place::Menu && !titles.contains(e.menu))
            titles << e.menu;
    return titles;
}

// Looks at every entry carrying this caption, not only the first. The caption is allowed as soon
// as one counted entry permits it, and refused only if every counted entry is controlled and
// refused.
bool commandAllowed(const QString& caption)
{
    const Session& s = Session::current();
    bool controlled = false;
    for (const CommandEntry& e : commandTable()) {
        // Entries with another caption do not count, and neither do rightsOnly entries. For
        // example, kShip's menu row is rightsOnly, so kShip's pop-up row at 2.3 alone decides it.
        if (e.caption != caption || e.rightsOnly)
            continue;
        // One permitted entry is enough: an uncontrolled entry (group 0) or a right the operator
        // holds returns at once. kReplayRecording has only group 0 rows, so it is always allowed.
        if (e.group == 0 || s.hasRight(e.group, e.position))
            return true;
        // Records that a controlling entry was seen and refused, then keeps looking for another
        // entry with the same caption that might allow it.
        controlled = true;
    }
    // A caption with no counted entry is allowed, whether it is absent from the table or present
    // only in rightsOnly rows. A caption whose every counted entry refused is not allowed.
    return !controlled;
}

}  // namespace wd::shell
