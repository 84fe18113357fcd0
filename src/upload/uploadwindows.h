#pragma once
// The windows of the two uploaders: the head-office settings they use (read from kf.ini, shown
// only), "测试", and how the upload goes. Status comes from the uploader; no box is opened
// from a timer.

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;

namespace wd::upload {

class StockUploader;
class LedgerUploader;
struct ServerSettings;

// The fields both windows share: branch login and the head-office server group.
class ServerFields : public QWidget {
    Q_OBJECT
public:
    explicit ServerFields(QWidget* parent = nullptr);
    void show(const ServerSettings& s, const QString& branch);
    QPushButton* testButton() const { return test_; }

private:
    QLineEdit *user_, *password_, *server_, *serverUser_, *serverPassword_, *database_;
    QLabel* branch_;
    QPushButton* test_;
};

class StockUploadWindow : public QWidget {
    Q_OBJECT
public:
    explicit StockUploadWindow(StockUploader* uploader, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;

private:
    void refresh();

    StockUploader* uploader_;
    ServerFields* fields_;
    QLabel *count_, *last_, *next_, *status_;
    QSystemTrayIcon* tray_ = nullptr;
};

class LedgerUploadWindow : public QWidget {
    Q_OBJECT
public:
    explicit LedgerUploadWindow(LedgerUploader* uploader, QWidget* parent = nullptr);

private:
    void refresh();

    LedgerUploader* uploader_;
    ServerFields* fields_;
    QLabel *total_, *done_, *left_, *status_;
    QProgressBar* progress_;
    QPushButton *login_, *upload_;
};

}  // namespace wd::upload
