#pragma once
// Starting and stopping the helper programs (the stock uploader) of a station.

#include <QString>
#include <QStringList>

namespace wd::processes {

// Process ids of this user's processes whose executable's file name is exactly exeName.
QList<qint64> findByExecutableName(const QString& exeName);
// Terminates each of them (TERM, then KILL after a short wait); returns how many were stopped.
int stopAll(const QString& exeName);
// Starts program without waiting for it, in workingFolder; false when it could not start.
bool startDetached(const QString& program, const QString& workingFolder, const QStringList& args = {});

}  // namespace wd::processes
