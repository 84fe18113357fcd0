#pragma once

namespace wd {
// Registers the water-ticket commands with the Navigator.
void registerPrepaidCommands();
}  // namespace wd
