#pragma once

namespace wd {
// Registers "手工订水" (modal) and "手工订水F1" (beside the main window) with the Navigator; a
// context's customerId preloads that customer.
void registerOrderCommands();
}  // namespace wd
