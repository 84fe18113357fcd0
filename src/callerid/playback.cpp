/*
 * Turns a stored recording path into a file path and plays it through one media player shared by
 * the whole program, created on the first play. play() replaces whatever is playing; stop() halts
 * it and forgets the current path.
 */
#include "callerid/playback.h"

#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace wd::callerid {

QString resolveRecording(const QString& stationFolder, const QString& stored)
{
    QString path = stored.trimmed();
    // Backslashes become slashes first, so "录音文件\a.wav" resolves to 录音文件/a.wav inside the station
    // folder.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(stationFolder).filePath(path);
}

Player& Player::instance()
{
    static Player p;
    return p;
}

bool Player::play(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    if (!player_) {
        player_ = new QMediaPlayer;
        output_ = new QAudioOutput;
        player_->setAudioOutput(output_);
    }
    player_->stop();
    player_->setSource(QUrl::fromLocalFile(path));
    player_->play();
    current_ = path;
    return true;
}

void Player::stop()
{
    if (player_)
        player_->stop();
    current_.clear();
}

}  // namespace wd::callerid
