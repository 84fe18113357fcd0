#pragma once
// "用户登陆": operator, password and the caller-ID hardware of this run.

#include "shell/loginservice.h"

#include <QDialog>
#include <QSqlDatabase>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wd::shell {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QSqlDatabase db, QWidget* parent = nullptr);

    HardwareChoice hardwareChoice() const;
    // The texts of the last successful login for the main window's status bar.
    const LoginOutcome& outcome() const { return outcome_; }
    QString diskStatusText() const { return diskStatus_; }

    static QString hintText();

    // How the first login's password change shows its form; tests replace it to fill the form.
    using PasswordFormRunner = std::function<void(class PasswordChangeDialog&)>;
    void setPasswordFormRunner(PasswordFormRunner runner) { passwordRunner_ = std::move(runner); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void prepare();
    void applyHardware(const HardwareChoice& c);
    void serialToggled(bool on);
    void usbToggled(bool on);
    void modelChanged(const QString& model);
    void fillXPorts();
    void tryLogin();
    // The first login's change of the initial password; false when it was not changed.
    bool askForNewPassword();

    QSqlDatabase db_;
    PasswordFormRunner passwordRunner_;
    bool prepared_ = false;
    LoginOutcome outcome_;
    QString diskStatus_;

    QComboBox* user_;
    QLineEdit* password_;
    QLabel* hint_;
    QCheckBox* serial_;
    QLabel* portLabel_;
    QComboBox* port_;
    QLabel* kindLabel_;
    QComboBox* kind_;
    QCheckBox* usb_;
    QLabel* modelLabel_;
    QComboBox* model_;
    QLabel* linesLabel_;
    QComboBox* lines_;
    QPushButton* login_;
    QPushButton* exit_;
};

}  // namespace wd::shell
