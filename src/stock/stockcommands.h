#pragma once

namespace wd {
// Registers the product, staff, supplier and delivery-commission commands with the Navigator.
void registerStockCommands();
}  // namespace wd
