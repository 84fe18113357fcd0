#pragma once
// Playing call recordings: a stored path is used as it stands when absolute, otherwise it is
// relative to the station folder ("录音文件\name.wav", written with a backslash).

#include <QString>

class QMediaPlayer;
class QAudioOutput;

namespace wd::callerid {

QString resolveRecording(const QString& stationFolder, const QString& stored);

class Player {
public:
    static Player& instance();
    // Starts playing the file (replacing what plays); false when it does not exist.
    bool play(const QString& path);
    void stop();
    QString current() const { return current_; }

private:
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    QString current_;
};

}  // namespace wd::callerid
