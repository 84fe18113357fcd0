#pragma once
// The SMS subsystem as the program uses it: the three commands of the menu "手机短信" and the
// sending timer the main window starts when an account exists.

class QWidget;

namespace wd::sms {

// Registers "发送短信", "短信帐户设置" and "短信发送情况" with the Navigator.
void registerSmsCommands();
// Starts sending the outbox; the outcome of each message shows in mainWindow's status bar.
void startSmsTimer(QWidget* mainWindow);

}  // namespace wd::sms
