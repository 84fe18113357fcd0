#include "data/ini.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace wd {

IniFile::IniFile(QString path) : path_(std::move(path)) {}

bool IniFile::load()
{
    sections_.clear();
    error_.clear();
    QFile f(path_);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        error_ = f.errorString();
        return false;
    }
    QByteArray raw = f.readAll();
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(raw);
    if (utf8.hasError()) {
        QStringDecoder gb("GB18030");
        if (gb.isValid())
            text = gb.decode(raw);
    }
    Section* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = find(name);
            if (!current) {
                sections_.append(Section{name, {}});
                current = &sections_.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (auto& e : current->entries)
            if (e.first == key) {
                e.second = value;
                replaced = true;
            }
        if (!replaced)
            current->entries.append({key, value});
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
    for (auto& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& name) const
{
    for (const auto& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

QString IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.first == key)
                return e.second;
    return QString::fromLatin1(kMissing);
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.first == key)
                return true;
    return false;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // Values are single lines; a line break would split the setting in two.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section* s = find(section);
    if (!s) {
        sections_.append(Section{section, {}});
        s = &sections_.last();
    }
    for (auto& e : s->entries)
        if (e.first == key) {
            e.second = v;
            return;
        }
    s->entries.append({key, v});
}

void IniFile::remove(const QString& section, const QString& key)
{
    if (Section* s = find(section))
        s->entries.removeIf([&](const auto& e) { return e.first == key; });
}

bool IniFile::write(const QString& path, const QString& section, const QString& key, const QString& value,
                    QString* error)
{
    IniFile f(path);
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
    f.load();
    return f.value(section, key);
}

}  // namespace wd
