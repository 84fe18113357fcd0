#pragma once
// "来电接收盒运行日志": the Q-type box's running log and the controls for setting the box up
// (open and close it, dial, play and record, the telephone's switches, gains, recording format).

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace wd::callerid {

class QBoxDevice;

class QBoxWindow : public QDialog {
    Q_OBJECT
public:
    explicit QBoxWindow(QBoxDevice* device, QWidget* parent = nullptr);

public slots:
    void dial();
    void refuse();
    void flash();
    void saveLogAs();

private:
    void reloadChannels();
    void refreshGains();

    QPointer<QBoxDevice> device_;
    QListWidget* log_;       // ListBox1
    QComboBox* channels_;    // ComboBox1
    QLineEdit* number_;
    QLabel* recording_;
    QComboBox* earGain_;
    QComboBox* micGain_;
    QComboBox* format_;
    QCheckBox* echo_;
    QCheckBox* agc_;
};

}  // namespace wd::callerid
