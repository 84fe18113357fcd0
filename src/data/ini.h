#pragma once
// The settings files: plain UTF-8 text with one section per setting, named in Chinese,
// and the keys 值 or 类型. A missing key reads as the text "default". Writes are atomic
// (a temporary file renamed over the old one) and a failed write is reported.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace wd {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path);

    // Reads the file; a missing file is an empty file. Reads UTF-8, falling back to GB18030
    // for files written by older programs. A file over kMaxBytes is refused (false, with the
    // message in errorString()): no station writes one, and reading it would stall the desk.
    bool load();
    // Writes the whole file atomically; false with errorString() when it could not be written.
    bool save();

    QString value(const QString& section, const QString& key) const;  // "default" when missing
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key);

    const QString& path() const { return path_; }
    const QString& errorString() const { return error_; }

    // Reads, changes one value and writes back at once; re-reading just before the write keeps
    // what another program wrote meanwhile.
    static bool write(const QString& path, const QString& section, const QString& key, const QString& value,
                      QString* error = nullptr);
    static QString read(const QString& path, const QString& section, const QString& key);

    static constexpr const char* kMissing = "default";
    static constexpr qint64 kMaxBytes = 1024 * 1024;

private:
    // Sections and keys keep the file's order for writing, and are found through an index.
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
        QHash<QString, qsizetype> keys;  // key -> place in entries
    };
    Section* find(const QString& name);
    const Section* find(const QString& name) const;
    Section& sectionFor(const QString& name);

    QString path_;
    QString error_;
    QList<Section> sections_;
    QHash<QString, qsizetype> index_;  // section name -> place in sections_
};

}  // namespace wd
