#pragma once
// The captions under which forms are registered with the Navigator and asked for by menus,
// tool buttons, pop-up entries and form buttons: one constant each, so that a misspelt caption
// does not compile instead of leaving a button that silently opens nothing. The texts are the
// clerk's own; grouped by the subsystem that registers the form. Add new ones at the end of
// their subsystem's section.

#include <QString>

namespace wd::captions {

using namespace Qt::StringLiterals;

// ---- orders: order entry, shipping, editing, returns, queries
inline const QString kManualOrder = u"手工订水"_s;           // modal
inline const QString kManualOrderBeside = u"手工订水F1"_s;   // beside the main window (F1)
inline const QString kShip = u"发货"_s;
inline const QString kShipOne = u"单一发货"_s;
inline const QString kShipBatch = u"成批发货"_s;
inline const QString kOrderEditing = u"订单修改"_s;
inline const QString kDeleteOrder = u"删除订货单"_s;
inline const QString kReturnGoods = u"退货"_s;
inline const QString kRefund = u"退款"_s;
inline const QString kOrderQuery = u"订单查询"_s;
inline const QString kProductSalesStatistics = u"产品销售统计"_s;
inline const QString kSalesmanPerformance = u"业务员业绩情况"_s;

// ---- collection: payment of orders, signed credit and its repayment
inline const QString kCollectBatch = u"成批收款"_s;
inline const QString kCollectOne = u"单一收款"_s;
inline const QString kCollectTickets = u"收票"_s;        // tool button
inline const QString kCollectSigned = u"签单"_s;         // tool button
inline const QString kCollectOneTickets = u"单一收票"_s;  // pop-up
inline const QString kCollectOneSigned = u"单一签单"_s;   // pop-up
inline const QString kCardPayment = u"卡付款"_s;
inline const QString kPrepaidReceipt = u"预付款回单登记"_s;
inline const QString kSignedCreditQuery = u"签单查询"_s;
inline const QString kCreditTicketRepayments = u"签单还票查询"_s;
inline const QString kCreditMoneyRepayments = u"签单还款查询"_s;

// ---- finance: income and expense ledger, daily and monthly settlement
inline const QString kLedger = u"收支明细表"_s;
inline const QString kTodayLedger = u"今日收支明细单"_s;  // main window button
inline const QString kOtherIncome = u"其他收入登记"_s;
inline const QString kOtherExpense = u"其他支出登记"_s;
inline const QString kBusinessSummary = u"收支汇总单"_s;
inline const QString kDailySettlement = u"今日结帐"_s;        // menu
inline const QString kDailySettlementTool = u"当日结帐"_s;    // tool button
inline const QString kDailySettlementButton = u"今日结账"_s;  // main window button
inline const QString kSettlementRecords = u"结帐明细查询"_s;
inline const QString kMonthlySettlement = u"月结"_s;
inline const QString kMonthlySettlementRecords = u"月结查询"_s;
inline const QString kBatchCommission = u"成批修改客户提成"_s;  // station settings button

// ---- prepaid: water tickets, water cards, prepaid money, points
inline const QString kTicketRegistration = u"水票登记入库"_s;
inline const QString kTicketIssue = u"水票出库"_s;
inline const QString kTicketStockMoves = u"水票登记出库查询"_s;
inline const QString kTicketSale = u"水票销售"_s;
inline const QString kTicketSaleRecords = u"水票销售记录查询"_s;
inline const QString kCustomerTicketBalances = u"客户剩余水票查询"_s;
inline const QString kTicketReturn = u"客户退水票"_s;
inline const QString kTicketTakeBack = u"水票回收"_s;  // board pop-up: a return for the line's customer
inline const QString kTicketReturnRecords = u"客户退水票查询"_s;
inline const QString kTicketStock = u"库存水票查询"_s;
inline const QString kRemainingTickets = u"剩余水票查询"_s;
inline const QString kTicketBalanceCorrection = u"修改水票剩余数量"_s;
inline const QString kTicketTracking = u"水票跟踪查询"_s;
inline const QString kTicketTrackingEntry = u"水票跟踪录入"_s;
inline const QString kCardTopUp = u"水卡续费"_s;
inline const QString kCardTopUpRecords = u"水卡续费明细"_s;
inline const QString kCardBalances = u"客户水卡剩余"_s;
inline const QString kPrepaidLedger = u"预付款流水查询"_s;
inline const QString kPrepaidDeposit = u"预付货款"_s;  // board pop-up
inline const QString kPrepaidPayIn = u"预交货款"_s;    // customer list button
inline const QString kPointsRedemption = u"积分兑换"_s;
inline const QString kPointsRedemptionQuery = u"积分兑换查询"_s;

// ---- containers: buckets (rented, lent, sold, in stock) and dispensers
inline const QString kBucketRental = u"空桶出租"_s;
inline const QString kRentalReturn = u"租桶回收"_s;
inline const QString kBucketTakeBack = u"空桶回收"_s;  // board pop-up: a rental return for the line's customer
inline const QString kRentalRecords = u"出租桶情况查询"_s;
inline const QString kRentalReturnRecords = u"出租桶回收情况查询"_s;
inline const QString kLoanReturn = u"借桶归还"_s;
inline const QString kLoanToRental = u"借桶转租"_s;
inline const QString kLoanRecords = u"借桶情况查询"_s;
inline const QString kLoanReturnRecords = u"还桶情况查询"_s;
inline const QString kBucketIssue = u"空桶出库"_s;
inline const QString kBucketIntake = u"空桶入库"_s;
inline const QString kBucketSale = u"空桶销售"_s;
inline const QString kBucketExchange = u"空桶对换"_s;
inline const QString kBucketStock = u"空桶库存查询"_s;
inline const QString kBucketIntakeLog = u"空桶入库明细表"_s;
inline const QString kBucketIssueLog = u"空桶出库明细表"_s;
inline const QString kDispenserSale = u"饮水机销售与赠送"_s;
inline const QString kDispenserSaleRecords = u"饮水机销售与赠送查询"_s;
inline const QString kDispenserRental = u"饮水机租借"_s;
inline const QString kDispenserRentalLog = u"饮水机租借流水帐"_s;
inline const QString kDispenserReturn = u"饮水机归还"_s;
inline const QString kDispenserReturnLog = u"饮水机归还流水帐"_s;
inline const QString kDispenserCleaning = u"饮水机清洗"_s;
inline const QString kDispenserCleaningLog = u"饮水机清洗流水记录"_s;

// ---- stock: products, staff, suppliers, warehouses, goods in and out
inline const QString kProductList = u"商品资料设定"_s;
inline const QString kDeliveryStaff = u"配送员工管理"_s;
inline const QString kSalesmen = u"业务员管理"_s;
inline const QString kSuppliers = u"供货商资料"_s;
inline const QString kWorkerCommission = u"配送员销售情况"_s;
inline const QString kWarehouses = u"库房设置"_s;
inline const QString kGoodsIn = u"产品入库"_s;
inline const QString kGoodsOut = u"产品出库"_s;
inline const QString kProductStock = u"产品库存情况"_s;
inline const QString kGoodsInRecords = u"入库明细查询"_s;
inline const QString kGoodsOutRecords = u"出库明细查询"_s;
inline const QString kGoodsInSummary = u"入库汇总查询"_s;

// ---- customers: records, list, regions and types, tracking, statistics, reminders
inline const QString kCustomerRecords = u"客户资料管理"_s;  // the customer list (also its picker)
inline const QString kCustomers = u"客户资料"_s;            // tool button: the customer list
inline const QString kLastOrderQuery = u"最后订水时间查询"_s;  // the customer list
inline const QString kNewCustomer = u"客户资料新增"_s;
inline const QString kRegionSettings = u"客户区域设置"_s;
inline const QString kCustomerTypeSettings = u"客户类型设置"_s;
inline const QString kCustomerTracking = u"客户追踪"_s;
inline const QString kCustomerOrderStatistics = u"客户订水情况统计"_s;
inline const QString kBookings = u"预约信息"_s;
inline const QString kReminderSettings = u"提醒设置"_s;
inline const QString kOverdueCustomers = u"超时订水客户提醒"_s;
inline const QString kBookingReminders = u"预约提醒查询"_s;
inline const QString kCleaningReminders = u"饮水机清洗提醒"_s;

// ---- callerid: calls, recordings, caller-ID boxes
inline const QString kCallHistory = u"历史来电记录"_s;
inline const QString kReplayRecording = u"录音重放"_s;
inline const QString kStopPlayback = u"停止播放录音"_s;
inline const QString kQuickOrder = u"快速开单"_s;
inline const QString kQBoxLog = u"Q型来电接收盒调试"_s;
inline const QString kQBoxRestart = u"重启Q型来电接收盒"_s;

// ---- shell: operators, settings, maintenance, SMS, help, exit
inline const QString kRights = u"权限管理"_s;
inline const QString kPassword = u"密码管理"_s;
inline const QString kStationSettings = u"系统设置"_s;
inline const QString kWorkMode = u"工作模式"_s;
inline const QString kBackup = u"手工数据备份"_s;
inline const QString kRestore = u"手工数据恢复"_s;
inline const QString kAutoBackup = u"自动数据备份"_s;
inline const QString kDataInitialisation = u"数据初始化"_s;
inline const QString kBooksAudit = u"账目检查"_s;
inline const QString kSendSms = u"发送短信"_s;
inline const QString kSmsAccount = u"短信帐户设置"_s;
inline const QString kSmsSent = u"短信发送情况"_s;
inline const QString kHelp = u"帮助"_s;
inline const QString kVideoTutorials = u"网络视频教程"_s;
inline const QString kAbout = u"关于"_s;
inline const QString kExit = u"退出系统"_s;

// ---- print: delivery notes
inline const QString kSinglePrint = u"单张打印"_s;
inline const QString kBatchPrint = u"成批打印"_s;

}  // namespace wd::captions
