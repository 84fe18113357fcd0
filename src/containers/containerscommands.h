#pragma once

namespace wd {
// Registers the bucket commands with the Navigator.
void registerContainerCommands();
}  // namespace wd
