#include "shell/rights.h"

#include "data/session.h"

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

QStringList split(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); }

}  // namespace

const QList<RightsGroup>& rightsGroups()
{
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
        {u"8. 系统管理"_s, split("权限管理 密码管理 数据备份 数据恢复 数据初始化 手机短信 来电信息删除")},
        {u"9. 帮助"_s, split("帮助文件 关于")},
    };
    return groups;
}

QString newOperatorRights() { return QString(kNewOperatorRightsLength, QLatin1Char('0')); }

const QList<CommandEntry>& commandTable()
{
    using P = Place;
    struct Row {
        P place;
        const char* menu;
        const char* caption;
        int group, position;
        bool rightsOnly = false, selectedLine = false, separatorBefore = false;
    };
    // Captions, order and rights of every command of the main window.
    static const Row rows[] = {
        {P::Menu, "基本数据", "商品资料设定", 1, 1},
        {P::Menu, "基本数据", "配送员工管理", 1, 2},
        {P::Menu, "基本数据", "业务员管理", 0, 0},
        {P::Menu, "基本数据", "客户区域设置", 1, 3, false, false, true},
        {P::Menu, "基本数据", "客户类型设置", 1, 4},
        {P::Menu, "基本数据", "客户资料管理", 1, 5},
        {P::Menu, "基本数据", "供货商资料", 0, 0, false, false, true},
        {P::Menu, "基本数据", "库房设置", 1, 7},

        {P::Menu, "日常业务管理", "手工订水", 2, 1},
        {P::Menu, "日常业务管理", "预约信息", 2, 2},
        {P::Menu, "日常业务管理", "发货", 2, 3, true, false, true},
        {P::Menu, "日常业务管理", "收款", 2, 4, true},
        {P::Menu, "日常业务管理", "收票", 2, 5, true},
        {P::Menu, "日常业务管理", "签单", 2, 6, true},
        {P::Menu, "日常业务管理", "删除订货单", 2, 7, true},
        {P::Menu, "日常业务管理", "退货", 2, 8, true},
        {P::Menu, "日常业务管理", "退款", 2, 9, false, true},
        {P::Menu, "日常业务管理", "客户追踪", 2, 10, true},
        {P::Menu, "日常业务管理", "积分兑换", 2, 16, false, false, true},
        {P::Menu, "日常业务管理", "积分兑换查询", 0, 0},

        {P::Menu, "水票、桶、饮水机管理", "水票登记入库", 3, 1},
        {P::Menu, "水票、桶、饮水机管理", "水票出库", 0, 0},
        {P::Menu, "水票、桶、饮水机管理", "水票登记出库查询", 0, 0},
        {P::Menu, "水票、桶、饮水机管理", "水票销售", 3, 2, false, false, true},
        {P::Menu, "水票、桶、饮水机管理", "水票销售记录查询", 3, 3},
        {P::Menu, "水票、桶、饮水机管理", "客户剩余水票查询", 3, 4},
        {P::Menu, "水票、桶、饮水机管理", "客户退水票", 3, 5},
        {P::Menu, "水票、桶、饮水机管理", "客户退水票查询", 3, 6},
        {P::Menu, "水票、桶、饮水机管理", "签单还票查询", 3, 7},
        {P::Menu, "水票、桶、饮水机管理", "库存水票查询", 3, 8},
        {P::Menu, "水票、桶、饮水机管理", "水票跟踪查询", 3, 9},
        {P::Menu, "水票、桶、饮水机管理", "水票跟踪录入", 3, 10},
        {P::Menu, "水票、桶、饮水机管理", "空桶出库", 3, 11, false, false, true},
        {P::Menu, "水票、桶、饮水机管理", "空桶入库", 3, 12},
        {P::Menu, "水票、桶、饮水机管理", "空桶出租", 3, 13},
        {P::Menu, "水票、桶、饮水机管理", "空桶销售", 3, 14},
        {P::Menu, "水票、桶、饮水机管理", "租桶回收", 3, 15},
        {P::Menu, "水票、桶、饮水机管理", "借桶归还", 3, 16},
        {P::Menu, "水票、桶、饮水机管理", "借桶转租", 3, 17},
        {P::Menu, "水票、桶、饮水机管理", "空桶对换", 3, 18},
        {P::Menu, "水票、桶、饮水机管理", "空桶库存查询", 3, 19},
        {P::Menu, "水票、桶、饮水机管理", "出租桶情况查询", 3, 20},
        {P::Menu, "水票、桶、饮水机管理", "出租桶回收情况查询", 3, 21},
        {P::Menu, "水票、桶、饮水机管理", "借桶情况查询", 3, 22},
        {P::Menu, "水票、桶、饮水机管理", "还桶情况查询", 3, 23},
        {P::Menu, "水票、桶、饮水机管理", "空桶入库明细表", 0, 0},
        {P::Menu, "水票、桶、饮水机管理", "空桶出库明细表", 0, 0},
        {P::Menu, "水票、桶、饮水机管理", "饮水机销售与赠送", 3, 24, false, false, true},
        {P::Menu, "水票、桶、饮水机管理", "饮水机销售与赠送查询", 3, 25},
        {P::Menu, "水票、桶、饮水机管理", "饮水机租借", 3, 26},
        {P::Menu, "水票、桶、饮水机管理", "饮水机租借流水帐", 3, 27},
        {P::Menu, "水票、桶、饮水机管理", "饮水机归还", 3, 28},
        {P::Menu, "水票、桶、饮水机管理", "饮水机归还流水帐", 3, 29},
        {P::Menu, "水票、桶、饮水机管理", "饮水机清洗", 3, 30},
        {P::Menu, "水票、桶、饮水机管理", "饮水机清洗流水记录", 3, 31},

        {P::Menu, "水卡及预付费", "水卡续费", 2, 11},
        {P::Menu, "水卡及预付费", "水卡续费明细", 2, 12},
        {P::Menu, "水卡及预付费", "客户水卡剩余", 2, 13},
        {P::Menu, "水卡及预付费", "预付款流水查询", 2, 14},

        {P::Menu, "提醒设置", "提醒设置", 4, 1},
        {P::Menu, "提醒设置", "超时订水客户提醒", 4, 2, false, false, true},
        {P::Menu, "提醒设置", "预约提醒查询", 4, 3},
        {P::Menu, "提醒设置", "饮水机清洗提醒", 4, 4},

        {P::Menu, "收支管理", "收支明细表", 5, 1},
        {P::Menu, "收支管理", "其他收入登记", 5, 2},
        {P::Menu, "收支管理", "其他支出登记", 5, 3},
        {P::Menu, "收支管理", "收支汇总单", 5, 4, false, false, true},
        {P::Menu, "收支管理", "今日结帐", 5, 5, false, false, true},
        {P::Menu, "收支管理", "结帐明细查询", 5, 6},
        {P::Menu, "收支管理", "月结", 5, 7, false, false, true},
        {P::Menu, "收支管理", "月结查询", 5, 8},

        {P::Menu, "库存管理", "产品入库", 6, 1},
        {P::Menu, "库存管理", "产品出库", 6, 2},
        {P::Menu, "库存管理", "产品库存情况", 6, 3},
        {P::Menu, "库存管理", "入库明细查询", 6, 5},
        {P::Menu, "库存管理", "出库明细查询", 0, 0},
        {P::Menu, "库存管理", "入库汇总查询", 0, 0},
        {P::Menu, "库存管理", "空桶入库", 3, 12, false, false, true},
        {P::Menu, "库存管理", "空桶出库", 3, 11},
        {P::Menu, "库存管理", "空桶库存查询", 6, 4},

        {P::Menu, "查询统计", "订单查询", 7, 1},
        {P::Menu, "查询统计", "签单查询", 7, 2, false, false, true},
        {P::Menu, "查询统计", "签单还票查询", 7, 3},
        {P::Menu, "查询统计", "签单还款查询", 7, 4},
        {P::Menu, "查询统计", "最后订水时间查询", 7, 5, false, false, true},
        {P::Menu, "查询统计", "配送员销售情况", 7, 6},
        {P::Menu, "查询统计", "业务员业绩情况", 7, 12},
        {P::Menu, "查询统计", "客户订水情况统计", 7, 7},
        {P::Menu, "查询统计", "产品销售统计", 7, 8},
        {P::Menu, "查询统计", "剩余水票查询", 7, 9, false, false, true},
        {P::Menu, "查询统计", "水票跟踪查询", 7, 10},
        {P::Menu, "查询统计", "历史来电记录", 7, 11, false, false, true},

        {P::Menu, "手机短信", "发送短信", kSmsGroup, kSmsPosition},
        {P::Menu, "手机短信", "短信帐户设置", kSmsGroup, kSmsPosition},
        {P::Menu, "手机短信", "短信发送情况", kSmsGroup, kSmsPosition},

        {P::Menu, "系统管理", "系统设置", 1, 6},
        {P::Menu, "系统管理", "权限管理", 8, 1, false, false, true},
        {P::Menu, "系统管理", "密码管理", 8, 2},
        {P::Menu, "系统管理", "工作模式", 0, 0, false, false, true},
        {P::Menu, "系统管理", "手工数据备份", 8, 3, false, false, true},
        {P::Menu, "系统管理", "手工数据恢复", 8, 4},
        {P::Menu, "系统管理", "自动数据备份", 0, 0},
        {P::Menu, "系统管理", "数据初始化", 8, 5, false, false, true},
        {P::Menu, "系统管理", "Q型来电接收盒调试", 0, 0, false, false, true},

        {P::Menu, "帮助..", "帮助", 9, 1},
        {P::Menu, "帮助..", "网络视频教程", 0, 0},
        {P::Menu, "帮助..", "关于", 9, 2, false, false, true},

        {P::Tool, "", "手工订水F1", 2, 1},
        {P::Tool, "", "客户资料", 1, 5},
        {P::Tool, "", "产品入库", 6, 1},
        // Single shipping answers to the shipping right, not to customer tracking.
        {P::Tool, "", "单一发货", 2, 3, false, true, true},
        {P::Tool, "", "成批发货", 2, 3},
        {P::Tool, "", "成批收款", 2, 4},
        {P::Tool, "", "收票", 2, 5, false, true},
        {P::Tool, "", "签单", 2, 6, false, true},
        // Paying by water card is a collection.
        {P::Tool, "", "卡付款", 2, 4, false, true},
        {P::Tool, "", "删除订货单", 2, 7, false, true, true},
        {P::Tool, "", "当日结帐", 5, 5, false, false, true},
        {P::Tool, "", "退出系统", 0, 0, false, false, true},

        {P::Popup, "", "预付货款", 0, 0, false, true},
        // The ticket and bucket events of the line's customer answer to the same events' rights in the menu.
        {P::Popup, "", "水票销售", 3, 2, false, true, true},
        {P::Popup, "", "水票回收", 3, 5, false, true},
        {P::Popup, "", "空桶出租", 3, 13, false, true, true},
        {P::Popup, "", "空桶回收", 3, 15, false, true},
        {P::Popup, "", "发货", 2, 3, false, true, true},
        {P::Popup, "", "单一收款", 2, 4, false, true},
        {P::Popup, "", "单一收票", 2, 5, false, true},
        {P::Popup, "", "单一签单", 2, 6, false, true},
        // Batch collection from the pop-up answers to the collection right like its tool button.
        {P::Popup, "", "成批收款", 2, 4, false, true},
        // Registering a prepaid order's receipt is part of collecting it.
        {P::Popup, "", "预付款回单登记", 2, 4, false, true},
        {P::Popup, "", "删除订货单", 2, 7, false, true, true},
        {P::Popup, "", "退货", 2, 8, false, true},
        {P::Popup, "", "退款", 2, 9, false, true},
        {P::Popup, "", "客户追踪", 2, 10, false, true, true},
        {P::Popup, "", "录音重放", 0, 0, false, true, true},

        {P::Button, "", "成批打印", 0, 0},
        {P::Button, "", "单张打印", 0, 0, false, true},
        // The quick order takes an order by hand; the two day buttons open the settlement and the ledger.
        {P::Button, "", "快速开单", 2, 1},
        {P::Button, "", "历史来电记录", 7, 11},
        {P::Button, "", "今日结账", 5, 5},
        {P::Button, "", "今日收支明细单", 5, 1},
        {P::Button, "", "录音重放", 0, 0, false, true},
        {P::Button, "", "停止播放录音", 0, 0},
        {P::Button, "", "重启Q型来电接收盒", 0, 0},
        {P::Button, "", "查询", 0, 0},
        {P::Button, "", "查询未发货", 0, 0},
        {P::Button, "", "查询未收款", 0, 0},
        {P::Button, "", "显示查询条件", 0, 0},
        {P::Button, "", "导出到EXCEL", 0, 0},
    };
    static const QList<CommandEntry> table = [] {
        QList<CommandEntry> t;
        for (const Row& r : rows)
            t.append({r.place, QString::fromUtf8(r.menu), QString::fromUtf8(r.caption), r.group, r.position,
                      r.rightsOnly, r.selectedLine, r.separatorBefore});
        return t;
    }();
    return table;
}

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
        break;
    }
    return u"button:"_s + e.caption;
}

QStringList menuTitles()
{
    QStringList titles;
    for (const CommandEntry& e : commandTable())
        if (e.place == Place::Menu && !titles.contains(e.menu))
            titles << e.menu;
    return titles;
}

bool commandAllowed(const QString& caption)
{
    const Session& s = Session::current();
    bool controlled = false;
    for (const CommandEntry& e : commandTable()) {
        if (e.caption != caption || e.rightsOnly)
            continue;
        if (e.group == 0 || s.hasRight(e.group, e.position))
            return true;
        controlled = true;
    }
    return !controlled;
}

}  // namespace wd::shell
