/*
 * Builds a dialog over one QBoxDevice: a list that mirrors the device's log, a channel chooser,
 * and buttons, switches and lists that each forward to a device call on the selected channel. The
 * device is held through QPointer, and every handler checks it, so if the device is destroyed
 * first the window stays open but does nothing. Choosing a channel selects it on the device and
 * rereads its two gains. The device's logAdded and channelsChanged signals keep the log list, the
 * recording label and the channel list current.
 */
#include "callerid/qboxwindow.h"

#include "callerid/qbox.h"
#include "ui/formkit.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::callerid {

QBoxWindow::QBoxWindow(QBoxDevice* device, QWidget* parent) : QDialog(parent), device_(device)
{
    setObjectName(u"TFlaidian_luyin_q2"_s);
    setWindowTitle(u"来电接收盒运行日志"_s);

    log_ = new QListWidget(this);
    log_->setObjectName(u"ListBox1"_s);
    channels_ = new QComboBox(this);
    channels_->setObjectName(u"ComboBox1"_s);
    number_ = new QLineEdit(this);
    number_->setObjectName(u"Edit1"_s);
    recording_ = new QLabel(this);
    recording_->setObjectName(u"Label1"_s);
    recording_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    recording_->setMinimumWidth(10);

    auto* open = makeButton(u"打开设备"_s, u"btnOpen"_s, this);
    auto* close = makeButton(u"关闭设备"_s, u"btnClose"_s, this);
    auto* dialButton = makeButton(u"拨号"_s, u"btnDial"_s, this);
    auto* play = makeButton(u"播放文件"_s, u"btnPlay"_s, this);
    auto* stopPlay = makeButton(u"停止播放"_s, u"btnStopPlay"_s, this);
    auto* record = makeButton(u"文件录音"_s, u"btnRecord"_s, this);
    auto* stopRecord = makeButton(u"停止录音"_s, u"btnStopRecord"_s, this);
    auto* refuseButton = makeButton(u"拒接来电"_s, u"btnRefuse"_s, this);
    auto* flashButton = makeButton(u"拍插簧"_s, u"btnFlash"_s, this);
    auto* saveAs = makeButton(u"另存为"_s, u"btnSaveAs"_s, this);
    auto* lineGain = makeButton(u"LINE增益"_s, u"btnLineGain"_s, this);

    // Device controls as the box numbers them; "断开电话机" works the other way round.
    struct Switch {
        const char* text;
        int control;
        bool inverted;
    };
    const Switch switches[] = {{"摘机/接听", 2, false},         {"断开电话机", 3, true},
                               {"打开线路声音到耳机", 5, false}, {"播放的声音到耳机", 6, false},
                               {"打开mic声音到线路", 7, false}, {"打开喇叭", 4, false}};
    auto* switchBox = new QGroupBox(u"电话控制"_s, this);
    auto* switchGrid = new QGridLayout(switchBox);
    int i = 0;
    for (const Switch& s : switches) {
        auto* box = new QCheckBox(QString::fromUtf8(s.text), switchBox);
        box->setObjectName(u"CheckBox%1"_s.arg(i + 1));
        // Six switches fill grid rows 0 to 2, two to a row, by i / 2 and i % 2, which leaves row 3
        // for the speaker list.
        switchGrid->addWidget(box, i / 2, i % 2);
        ++i;
        const int control = s.control;
        const bool inverted = s.inverted;
        // An inverted switch sends the opposite of its tick. For "断开电话机" a ticked box gives on !=
        // inverted, that is true != true, so 0; a cleared box gives 1.
        connect(box, &QCheckBox::toggled, this, [this, control, inverted](bool on) {
            if (device_)
                device_->setControl(control, on != inverted ? 1 : 0);
        });
    }
    auto* speaker = new QComboBox(switchBox);
    speaker->setObjectName(u"ComboBox2"_s);
    speaker->addItems({u"线路语音到喇叭"_s, u"播放的语音到喇叭"_s});
    switchGrid->addWidget(speaker, 3, 0, 1, 2);
    // The two items send 1 and 2 rather than their indexes: item 0 sends 1 and item 1 sends 2.
    connect(speaker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (device_)
            device_->setControl(13, index == 1 ? 2 : 1);
    });

    earGain_ = new QComboBox(this);
    earGain_->setObjectName(u"ComboBox3"_s);
    // Each list's index is the gain value itself, 0 to 15 for the ear and 0 to 7 for the mic;
    // refreshGains relies on this when it sets the index from a gain read from the device.
    for (int g = 0; g <= 15; ++g)
        earGain_->addItem(QString::number(g));
    micGain_ = new QComboBox(this);
    micGain_->setObjectName(u"ComboBox4"_s);
    for (int g = 0; g <= 7; ++g)
        micGain_->addItem(QString::number(g));
    format_ = new QComboBox(this);
    format_->setObjectName(u"ComboBox5"_s);
    // The box's ten recording formats; the first is its default.
    format_->addItems({u"BRI_WAV_FORMAT_DEFAULT (BRI_AUDIO_FORMAT_PCM8K16B)"_s, u"PCM 8k 8位"_s, u"A律 8k"_s,
                       u"μ律 8k"_s, u"ADPCM 8k 4位"_s, u"ADPCM 8k 3位"_s, u"MP3 8k 8位"_s, u"MP3 8k 16位"_s,
                       u"TrueSpeech 8k"_s, u"BRI_WAV_FORMAT_GSM6108K(2.2k/s)"_s});
    keepComboWidth(format_, 30);
    echo_ = new QCheckBox(u"回音抵消"_s, this);
    echo_->setObjectName(u"CheckBox7"_s);
    agc_ = new QCheckBox(u"自动增益"_s, this);
    agc_->setObjectName(u"CheckBox8"_s);

    auto* gains = new QGroupBox(u"增益与录音格式"_s, this);
    auto* gainGrid = new QGridLayout(gains);
    gainGrid->addWidget(new QLabel(u"耳机增益:"_s, gains), 0, 0);
    gainGrid->addWidget(earGain_, 0, 1);
    gainGrid->addWidget(new QLabel(u"mic增益:"_s, gains), 0, 2);
    gainGrid->addWidget(micGain_, 0, 3);
    gainGrid->addWidget(format_, 1, 0, 1, 4);
    gainGrid->addWidget(echo_, 2, 0, 1, 2);
    gainGrid->addWidget(agc_, 2, 2, 1, 2);
    gainGrid->addWidget(lineGain, 3, 0, 1, 2);

    auto* device1 = new QHBoxLayout;
    device1->addWidget(new QLabel(u"通道"_s, this));
    device1->addWidget(channels_);
    device1->addWidget(open);
    device1->addWidget(close);
    device1->addStretch();
    auto* device2 = new QHBoxLayout;
    device2->addWidget(number_, 1);
    device2->addWidget(dialButton);
    device2->addWidget(refuseButton);
    device2->addWidget(flashButton);
    auto* device3 = new QHBoxLayout;
    device3->addWidget(play);
    device3->addWidget(stopPlay);
    device3->addWidget(record);
    device3->addWidget(stopRecord);
    device3->addStretch();

    auto* controls = new QVBoxLayout;
    controls->addLayout(device1);
    controls->addLayout(device2);
    controls->addLayout(device3);
    controls->addWidget(new QLabel(u"录音文件："_s, this));
    controls->addWidget(recording_);
    controls->addWidget(switchBox);
    controls->addWidget(gains);
    controls->addStretch();
    controls->addWidget(saveAs);

    auto* root = new QHBoxLayout(this);
    root->addWidget(log_, 3);
    root->addLayout(controls, 2);

    connect(open, &QPushButton::clicked, this, [this] {
        if (device_)
            device_->open();
    });
    connect(close, &QPushButton::clicked, this, [this] {
        if (device_)
            device_->close();
    });
    connect(dialButton, &QPushButton::clicked, this, &QBoxWindow::dial);
    connect(number_, &QLineEdit::returnPressed, this, &QBoxWindow::dial);
    connect(refuseButton, &QPushButton::clicked, this, &QBoxWindow::refuse);
    connect(flashButton, &QPushButton::clicked, this, &QBoxWindow::flash);
    connect(play, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, u"播放文件"_s, {}, u"*.wav"_s);
        if (!file.isEmpty() && device_)
            device_->playFile(file);
    });
    connect(stopPlay, &QPushButton::clicked, this, [this] {
        if (device_)
            device_->stopPlaying();
    });
    connect(record, &QPushButton::clicked, this, [this] {
        if (device_)
            device_->startRecording();
    });
    connect(stopRecord, &QPushButton::clicked, this, [this] {
        if (device_)
            device_->stopRecording();
    });
    connect(saveAs, &QPushButton::clicked, this, &QBoxWindow::saveLogAs);
    connect(lineGain, &QPushButton::clicked, this, [this] {
        if (device_)
            device_->applyLineGain();
    });
    connect(channels_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (device_ && index >= 0) {
            device_->select(index);
            refreshGains();
        }
    });
    // activated fires only when the user picks an item, so refreshGains setting the index does not
    // write the gain back to the device.
    connect(earGain_, &QComboBox::activated, this, [this](int v) {
        if (device_)
            device_->setGain(51, v);
    });
    connect(micGain_, &QComboBox::activated, this, [this](int v) {
        if (device_)
            device_->setGain(50, v);
    });
    // A change to any of the three widgets sends all three settings together. Unlike the gain
    // lists, currentIndexChanged also fires on changes made in code.
    auto applyFormat = [this] {
        if (device_)
            device_->setRecordFormat(format_->currentIndex(), echo_->isChecked(), agc_->isChecked());
    };
    connect(format_, &QComboBox::currentIndexChanged, this, applyFormat);
    connect(echo_, &QCheckBox::toggled, this, applyFormat);
    connect(agc_, &QCheckBox::toggled, this, applyFormat);
    // With auto-default off, Enter in the number field runs dial through returnPressed and does
    // not also click a button.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    if (device_) {
        // The list starts with the device's log so far and then grows through logAdded.
        log_->addItems(device_->log());
        connect(device_, &QBoxDevice::logAdded, this, [this](const QString& line) {
            log_->addItem(line);
            // Once the list passes kLogCap items, the oldest item is deleted for each new line, so
            // the list stays at the cap.
            if (log_->count() > QBoxDevice::kLogCap)
                delete log_->takeItem(0);
            log_->scrollToBottom();
            // The recording label is reread from the device on every log line, with no signal of
            // its own.
            recording_->setText(device_ ? device_->recordingPath() : QString());
        });
        connect(device_, &QBoxDevice::channelsChanged, this, &QBoxWindow::reloadChannels);
        recording_->setText(device_->recordingPath());
    }
    // This runs even without a device, in which case the channel list is left cleared and empty.
    reloadChannels();
    log_->scrollToBottom();
    resize(960, 600);
}

void QBoxWindow::reloadChannels()
{
    // Blocking signals stops clear, addItems and setCurrentIndex from firing currentIndexChanged,
    // which would call select on the device at each step; the gains are refreshed once at the end
    // instead.
    const QSignalBlocker block(channels_);
    channels_->clear();
    if (!device_)
        return;
    channels_->addItems(device_->channelNames());
    channels_->setCurrentIndex(device_->selected());
    refreshGains();
}

void QBoxWindow::refreshGains()
{
    if (!device_)
        return;
    // A negative reading leaves that list unchanged. Other values are clamped to the list's range,
    // so a mic gain of 12 shows as 7.
    const int mic = device_->gain(50);
    const int ear = device_->gain(51);
    if (mic >= 0)
        micGain_->setCurrentIndex(qBound(0, mic, 7));
    if (ear >= 0)
        earGain_->setCurrentIndex(qBound(0, ear, 15));
}

void QBoxWindow::dial()
{
    // Surrounding spaces are dropped. An empty number dials nothing and shows a warning, which
    // tells the user that a comma delays dialling by one second.
    const QString number = number_->text().trimmed();
    if (number.isEmpty()) {
        Prompter::instance().warn(u"请输入号码,一个逗号可以延迟1秒"_s, u"警告"_s);
        return;
    }
    if (device_)
        device_->dial(number);
}

void QBoxWindow::refuse()
{
    // A value of control 32 above 0 is taken to mean a call is present. With no device or no call,
    // no refusal is sent and a warning appears.
    if (!device_ || device_->control(32) <= 0) {
        Prompter::instance().warn(u"没有来电，无效的拒接"_s, u"错误"_s);
        return;
    }
    device_->refuseCall();
}

void QBoxWindow::flash()
{
    // Control 2 is the one the "摘机/接听" switch drives. Below 1, the flash is refused before it
    // reaches the device; a flash the device rejects gets its own warning.
    if (!device_ || device_->control(2) < 1) {
        Prompter::instance().warn(u"没有摘机状态/PSTN空闲状态，无效的拍插簧"_s, u"错误"_s);
        return;
    }
    if (!device_->flash())
        Prompter::instance().warn(u"拍插簧失败"_s, u"失败"_s);
}

void QBoxWindow::saveLogAs()
{
    const QString file = QFileDialog::getSaveFileName(this, u"另存为"_s, {}, u"*.txt"_s);
    if (file.isEmpty() || !device_)
        return;
    // QSaveFile writes to a temporary file and replaces the chosen file only on commit, so a
    // failed write leaves any existing file as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Prompter::instance().warn(f.errorString());
        return;
    }
    // Lines are joined with newlines, plus one at the end, and written as UTF-8; Text mode turns
    // each newline into CRLF on Windows. An empty log writes a single newline.
    f.write(device_->log().join(u'\n').toUtf8() + '\n');
    if (!f.commit())
        Prompter::instance().warn(f.errorString());
}

}  // namespace wd::callerid
