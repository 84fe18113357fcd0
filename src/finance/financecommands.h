#pragma once

namespace wd {
// Registers the income and expense, settlement commands with the Navigator.
void registerFinanceCommands();
}  // namespace wd
