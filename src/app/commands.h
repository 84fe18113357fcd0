#pragma once

namespace wd {
// Registers every form command of every subsystem with the Navigator.
void registerAllCommands();
}  // namespace wd
