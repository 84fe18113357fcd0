/*
 * Makes unique file names for call recordings and writes the short tone files that the simulated
 * boxes record.
 */
#include "callerid/recordings.h"

#include "data/clock.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

using namespace Qt::StringLiterals;

namespace wd::callerid {

RecordingName newRecording(const QString& stationFolder)
{
    QDir dir(stationFolder);
    const QString folder = QString::fromUtf8(kRecordingFolder);
    dir.mkpath(folder);
    const QDateTime now = Clock::instance().now();
    // The tick keeps the last eight digits of the epoch milliseconds. While a name is taken, the
    // tick rises by one and the timestamp stays fixed: if ...-12345678.wav exists,
    // ...-12345679.wav is tried next.
    qint64 tick = Clock::instance().msecsSinceEpoch() % 100000000;
    QString name;
    do {
        name = now.toString(u"yyyy-MM-dd-hh-mm-ss"_s) + u"-"_s + QString::number(tick++) + u".wav"_s;
    } while (QFileInfo::exists(dir.filePath(folder + u"/"_s + name)));
    // The absolute path is built with '/', while the stored relative path uses a backslash.
    return {dir.filePath(folder + u"/"_s + name), folder + u"\\"_s + name};
}

bool writeToneWave(const QString& path, double seconds)
{
    constexpr int kRate = 8000;
    // The length is clamped to 0.1 to 600 seconds. For example, 2 s gives 16000 samples and 32000
    // data bytes, so the RIFF size field is 36 + 32000.
    const int samples = int(qBound(0.1, seconds, 600.0) * kRate);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(samples) * 2;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk is 16 bytes long and describes PCM, one channel, 8000 Hz, 16000 bytes per
    // second, 2-byte frames and 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int i = 0; i < samples; ++i)
        out << qint16(1200 * std::sin(2 * M_PI * 440.0 * i / kRate));
    // Write errors show up here, because commit fails if any earlier write failed.
    return f.commit();
}

}  // namespace wd::callerid
