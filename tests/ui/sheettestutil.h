#pragma once
// Helpers shared by the spreadsheet tests: files in a temporary folder, zip parts by hand, and
// the office suite's command-line converter when this machine has one.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <zip.h>

namespace wd::test {

using namespace Qt::StringLiterals;

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One member of a zip file ("" when missing).
inline QByteArray zipMember(const QString& path, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            out.resize(qsizetype(st.size));
            const zip_int64_t n = zip_fread(f, out.data(), st.size);
            out.resize(n < 0 ? 0 : qsizetype(n));
            zip_fclose(f);
        }
    }
    zip_discard(z);
    return out;
}

// A zip file from (name, content) pairs.
inline bool makeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& members)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, data] : members) {
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        if (!src || zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// The members of an .xlsx, to rebuild it with a part changed.
inline QList<QPair<QByteArray, QByteArray>> zipMembers(const QString& path)
{
    QList<QPair<QByteArray, QByteArray>> out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QByteArray name = zip_get_name(z, zip_uint64_t(i), 0);
        out.append({name, zipMember(path, name.constData())});
    }
    zip_discard(z);
    return out;
}

// Converts a file with the office suite's headless converter into outDir; the converted path,
// or "" when no suite is installed or the conversion failed. filter is e.g. "xls" or
// "csv:Text - txt - csv (StarCalc):44,34,76".
inline QString officeConvert(const QString& file, const QString& filter, const QString& outDir, const QString& suffix)
{
    const QString exe = QStandardPaths::findExecutable(u"soffice"_s);
    if (exe.isEmpty())
        return {};
    QTemporaryDir profile;
    QProcess p;
    p.setProgram(exe);
    p.setArguments({u"-env:UserInstallation="_s + QUrl::fromLocalFile(profile.path()).toString(),
                    u"--headless"_s, u"--convert-to"_s, filter, u"--outdir"_s,
                    outDir, file});
    p.start();
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    const QString out = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QLatin1Char('.') + suffix);
    return QFile::exists(out) ? out : QString();
}

inline bool officeAvailable() { return !QStandardPaths::findExecutable(u"soffice"_s).isEmpty(); }

}  // namespace wd::test
