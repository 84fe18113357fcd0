#pragma once
// The three SMS windows: the account, writing messages into the outbox, and the outbox itself.

#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QWidget>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace wd::sms {

class SmsSender;

// "短信帐户设置": the gateway account, checked with the gateway before it is stored.
class SmsAccountForm : public QDialog {
    Q_OBJECT
public:
    SmsAccountForm(QSqlDatabase db, SmsSender& sender, QWidget* parent = nullptr);

public slots:
    void confirm();        // "确定"
    void removeAccount();  // "删除帐户"
    void queryBalance();   // "查询余额"

signals:
    // The check's answer arrived and was handled (for the tests).
    void checked();

private:
    int kindIndex() const;
    void showAddress();
    void check(bool store);

    QSqlDatabase db_;
    SmsSender& sender_;
    QLineEdit* user_;       // Edit1
    QLineEdit* password_;   // Edit2
    QLineEdit* signature_;  // Edit3
    QLineEdit* address_;
    QList<QRadioButton*> kinds_;
    QLabel* detail_;
    QPushButton* ok_;
    QPushButton* delete_;
    QPushButton* balance_;
};

// "短信发送": numbers picked from the customers or typed, a message, now or at a time.
class SmsSendForm : public QWidget {
    Q_OBJECT
public:
    explicit SmsSendForm(QSqlDatabase db, QWidget* parent = nullptr);

public slots:
    void search();
    void addCurrent();  // ">"
    void addAll();      // ">>"
    void send();        // "发送"
    void clearFields(); // "清空"

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void appendNumber(const QString& phone);

    QSqlDatabase db_;
    QComboBox* field_;
    QLineEdit* text_;
    Grid grid_;
    QLineEdit* numbers_;
    QPlainTextEdit* message_;
    QRadioButton* now_;
    QRadioButton* later_;
    QDateTimeEdit* at_;
};

// "短信平台发送详细情况": the outbox, all rows or only the sent or the unsent ones.
class SmsOutboxView : public QDialog {
    Q_OBJECT
public:
    explicit SmsOutboxView(QSqlDatabase db, QWidget* parent = nullptr);

public slots:
    void reload();
    void deleteCurrent();
    void deleteAll();

private:
    QSqlDatabase db_;
    QComboBox* filter_;
    Grid grid_;
};

}  // namespace wd::sms
