#pragma once
// The main window's print commands: "单张打印" (the current order, in the style chosen beside
// the button) and "成批打印" (the board's rows, in the batch style chosen beside the button).

namespace wd {

void registerPrintCommands();

}  // namespace wd
