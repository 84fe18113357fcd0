#pragma once
// The commands whose forms the shell itself holds: 权限管理, 密码管理, 帮助, 关于, 退出系统.

namespace wd::shell {

void registerShellCommands();

}  // namespace wd::shell
