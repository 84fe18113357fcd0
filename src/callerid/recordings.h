#pragma once
// Call recordings: wave files in the station's folder "录音文件", named by the time the
// recording started and a millisecond count. The boxes that record (the H and Q types) make the
// names here; orders and the call history keep the path relative ("录音文件\name.wav") or, for the
// Q type, absolute.

#include <QDateTime>
#include <QString>

namespace wd::callerid {

inline constexpr const char* kRecordingFolder = "录音文件";

struct RecordingName {
    QString file;      // absolute path on this computer
    QString relative;  // "录音文件\" + name, as stored
};
// A new recording's file: "yyyy-MM-dd-hh-mm-ss-<milliseconds>.wav" in the station's recording
// folder (created when missing); never the name of a file that is there already.
RecordingName newRecording(const QString& stationFolder);

// Writes a short wave file (8 kHz, 16-bit, mono) of a quiet tone lasting seconds, as the
// simulated boxes record; false when it cannot be written.
bool writeToneWave(const QString& path, double seconds);

}  // namespace wd::callerid
