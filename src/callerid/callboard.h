#pragma once
// The open call windows on the order board, newest first: a call that came up while the clerk
// was typing elsewhere stands out until it is brought forward (double-click, Enter, or the
// dispatch's key from anywhere).

#include <QGroupBox>
#include <QPointer>

class QListWidget;

namespace wd::callerid {

class CallDispatcher;

class CallBoardList : public QGroupBox {
    Q_OBJECT
public:
    explicit CallBoardList(CallDispatcher& dispatcher, QWidget* parent = nullptr);
    QListWidget* list() const { return list_; }
    void refresh();

private:
    QPointer<CallDispatcher> dispatcher_;  // goes before the main window at the program's end
    QListWidget* list_;
};

}  // namespace wd::callerid
