#pragma once

namespace wd {
// The station settings, work mode, backup, restore and data initialisation commands, the
// automatic backup at exit and the watch for a restore by another desk.
void registerMaintenanceCommands();
}  // namespace wd
