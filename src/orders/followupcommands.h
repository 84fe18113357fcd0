#pragma once

namespace wd {
// Registers the follow-up commands of the order board with the Navigator: "发货" and "单一发货"
// (the board's order), "成批发货", and "订单修改" (the board's order, for editing).
void registerFollowUpCommands();
}  // namespace wd
