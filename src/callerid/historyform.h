#pragma once
// "历史来电记录": the call history, newest first, searched by number; calls deleted one by one
// or all at once by operators with the right, and their recordings played.

#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace wd::callerid {

class CallHistoryForm : public QDialog {
    Q_OBJECT
public:
    explicit CallHistoryForm(QSqlDatabase db, QWidget* parent = nullptr);

    // The start-up log of the recording box, on the second page.
    void setDeviceLog(const QString& text);

public slots:
    void search();
    void deleteCurrent();
    void clearAll();
    void playCurrent();

private:
    void reload(const QString& phone);

    QSqlDatabase db_;
    QTabWidget* pages_;  // PageControl1
    QLineEdit* phone_;  // Edit1
    QPushButton* searchButton_;
    QPushButton* delete_;
    QPushButton* clear_;
    QPushButton* play_;
    QPushButton* stop_;
    Grid grid_;
    QPlainTextEdit* deviceLog_;  // Memo1
};

}  // namespace wd::callerid
