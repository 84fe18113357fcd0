#pragma once

namespace wd {
// Registers the customer forms with the Navigator: "客户区域设置", "客户类型设置" and
// "客户资料新增" (the record form for a new customer).
void registerCustomerCommands();
}  // namespace wd
