#pragma once
// What every window of the desk shares: the Chinese locale and toolkit texts whatever the
// computer's own, Enter pressing the focused button, Esc closing the window, and a question
// before Esc or the close box throws away what the clerk typed and did not save.

#include <QList>

class QApplication;
class QWidget;

namespace wd {

// Sets the program's locale to Chinese (dates, numbers, file dialogs, message boxes, date
// pickers) and installs the shared keys; main() and the window tests call it once.
void setUpDesk(QApplication& app);

// The form holds typed input: from now on typing in it marks it unsaved, and Esc or the close
// box asks before closing it while it is so.
// Typing into searchFields only looks something up and does not count.
void askBeforeDiscarding(QWidget* form, const QList<QWidget*>& searchFields = {});
// What the form shows was saved (or cleared for the next entry): closing asks no more until
// the clerk types again.
void markSaved(QWidget* form);
bool hasUnsavedInput(const QWidget* form);
// What the clerk entered other than by typing into the form (a line added through a dialog of
// its own) is unsaved input too.
void markUnsaved(QWidget* form);

// The question asked before typed input is thrown away.
inline constexpr const char* kDiscardQuestion = "输入的内容还没有保存，确定要关闭吗？";

}  // namespace wd
