#pragma once

namespace wd {
// Registers the customer forms with the Navigator: the region and type settings, the record
// form for a new customer ("客户资料新增"), the customer list ("客户资料管理", "客户资料",
// "最后订水时间查询"; a context with a mode or a hand-back opens it as a picker) and the
// ordering statistics ("客户订水情况统计").
void registerCustomerCommands();
}  // namespace wd
