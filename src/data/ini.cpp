/*
 * Keeps a settings file in memory as ordered sections of ordered key/value pairs, each list paired
 * with a hash from name to position, so lookups are fast and save() writes back in the file's
 * order. load() clears and rebuilds this model from disk line by line; value, setValue and remove
 * work on it; save() writes it whole through QSaveFile. The static write() and read() wrap one
 * load with one change or lookup.
 */
#include "data/ini.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace wd {

IniFile::IniFile(QString path) : path_(std::move(path)) {}

bool IniFile::load()
{
    sections_.clear();
    index_.clear();
    error_.clear();
    QFile f(path_);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        error_ = u"设置文件 %1 无法读取（%2）"_s.arg(QFileInfo(path_).fileName(), f.errorString());
        return false;
    }
    // Reading one byte past the limit tells an oversized file from one of exactly kMaxBytes
    // without reading the rest.
    QByteArray raw = f.read(kMaxBytes + 1);
    if (raw.size() > kMaxBytes) {
        error_ = u"设置文件 %1 太大（超过1 MB），没有读取，请检查或删除该文件"_s.arg(QFileInfo(path_).fileName());
        return false;
    }
    // Dropping the UTF-8 byte-order mark lets the first header start with '[' after trimming.
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(raw);
    // One invalid UTF-8 sequence sends the whole file through GB18030; without that codec the
    // UTF-8 text, with replacement characters, is kept.
    if (utf8.hasError()) {
        QStringDecoder gb("GB18030");
        if (gb.isValid())
            text = gb.decode(raw);
    }
    Section* current = nullptr;
    // CRLF files split correctly too: trimmed() removes each line's trailing '\r'.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &sectionFor(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' and keys before the first header are dropped. Only the first '='
        // splits, so "a=b=c" gives key "a" and value "b=c".
        if (eq < 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        const auto at = current->keys.constFind(key);
        // A repeated key keeps its first position but takes the last value.
        if (at != current->keys.constEnd()) {
            current->entries[*at].second = value;
        } else {
            current->keys.insert(key, current->entries.size());
            current->entries.append({key, value});
        }
    }
    return true;
}

bool IniFile::save()
{
    error_.clear();
    QString text;
    for (const Section& s : sections_) {
        text += QLatin1Char('[') + s.name + u"]\n"_s;
        for (const auto& e : s.entries)
            text += e.first + QLatin1Char('=') + e.second + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        error_ = f.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size()) {
        error_ = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        error_ = f.errorString();
        return false;
    }
    return true;
}

IniFile::Section* IniFile::find(const QString& name)
{
    const auto at = index_.constFind(name);
    // The pointer may be invalidated when sectionFor() next appends to sections_.
    return at == index_.constEnd() ? nullptr : &sections_[*at];
}

const IniFile::Section* IniFile::find(const QString& name) const
{
    const auto at = index_.constFind(name);
    return at == index_.constEnd() ? nullptr : &sections_[*at];
}

IniFile::Section& IniFile::sectionFor(const QString& name)
{
    if (Section* s = find(name))
        return *s;
    index_.insert(name, sections_.size());
    sections_.append(Section{name, {}, {}});
    return sections_.last();
}

QString IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        if (const auto at = s->keys.constFind(key); at != s->keys.constEnd())
            return s->entries[*at].second;
    // A stored value "default" reads the same as a missing key; contains() tells them apart.
    return QString::fromLatin1(kMissing);
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    const Section* s = find(section);
    return s && s->keys.contains(key);
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // Values are single lines; a line break would split the setting in two.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section& s = sectionFor(section);
    if (const auto at = s.keys.constFind(key); at != s.keys.constEnd()) {
        s.entries[*at].second = v;
        return;
    }
    s.keys.insert(key, s.entries.size());
    s.entries.append({key, v});
}

void IniFile::remove(const QString& section, const QString& key)
{
    Section* s = find(section);
    if (!s || !s->keys.contains(key))
        return;
    // Removing shifts the later entries, so the key index is rebuilt with the new positions.
    s->entries.removeIf([&](const auto& e) { return e.first == key; });
    s->keys.clear();
    for (qsizetype i = 0; i < s->entries.size(); ++i)
        s->keys.insert(s->entries[i].first, i);
}

bool IniFile::write(const QString& path, const QString& section, const QString& key, const QString& value,
                    QString* error)
{
    IniFile f(path);
    // The comma operator runs setValue and save only after load succeeds, so an unreadable or
    // oversized file is never overwritten.
    if (!f.load() || (f.setValue(section, key, value), !f.save())) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString IniFile::read(const QString& path, const QString& section, const QString& key)
{
    IniFile f(path);
    // A failed load leaves the model empty, so the value reads "default".
    f.load();
    return f.value(section, key);
}

}  // namespace wd
