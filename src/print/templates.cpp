/*
 * Fills HTML print templates and finds and stores them for the station. fillTemplate cuts the text
 * at each repeated block. The text between blocks gets the note's values, and each block body is
 * repeated once per row, with the row's fields looked up first. templatePage reads the page size
 * from meta tags. loadTemplate and saveTemplate resolve a name to the station folder of
 * Session::current(). loadTemplate copies the built-in resource there through saveTemplate only
 * when the station has no file of that name.
 */
#include "print/templates.h"

#include "data/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace wd::print {

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression& blockPattern()
{
    // Matches "[#name]…[/name]". The backreference \1 makes the closing tag repeat the opening
    // name, and the lazy body stops at the first such closing tag. The name is 1 to 40 characters
    // with no brackets, angle brackets or line breaks. DotMatchesEverything lets the body span
    // lines.
    static const QRegularExpression re(uR"(\[#([^\[\]<>\r\n]{1,40})\](.*?)\[/\1\])"_s,
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression& namePattern()
{
    // The first character may not be # or /, so the tags "[#明细]" and "[/明细]" are never read as
    // variables. "[水站名称]" matches, with up to 40 characters in all.
    static const QRegularExpression re(uR"(\[([^\[\]<>#/\r\n][^\[\]<>\r\n]{0,39})\])"_s);
    return re;
}

QString escapeValue(const QString& v)
{
    // Escapes first, so the <br/> put in afterwards stays markup. "\r\n" is replaced before the
    // lone characters so that it becomes one <br/>, not two.
    QString s = v.toHtmlEscaped();
    s.replace(u"\r\n"_s, u"<br/>"_s);
    s.replace(u'\r', u"<br/>"_s);
    s.replace(u'\n', u"<br/>"_s);
    return s;
}

QString substitute(const QString& text, const Values* row, const Values& values)
{
    QString out;
    qsizetype at = 0;
    // Matching runs over the original text and replacements go only into out, so a value that
    // itself holds "[x]" is never substituted again.
    auto it = namePattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        // Trimmed, so "[ 名称 ]" finds the variable 名称. A name found in neither the row nor the
        // values is copied back verbatim.
        const QString name = m.captured(1).trimmed();
        if (row && row->contains(name))
            out += escapeValue(row->value(name));
        else if (values.contains(name))
            out += escapeValue(values.value(name));
        else
            out += m.captured(0);
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

// The name is regex-escaped. Only <meta name=… content=…> with whitespace between the parts
// matches, in either order. present is true whenever the tag is found. A zero, negative or
// non-numeric content such as "自动" still yields nullopt.
std::optional<double> metaNumber(const QString& html, const QString& name, bool* present = nullptr)
{
    // Either attribute order: name then content, or content then name.
    const QString n = QRegularExpression::escape(name);
    const QRegularExpression a(uR"(<meta\s+name\s*=\s*["'])"_s + n + uR"(["']\s+content\s*=\s*["']([^"']*)["'])"_s,
                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression b(uR"(<meta\s+content\s*=\s*["']([^"']*)["']\s+name\s*=\s*["'])"_s + n + uR"(["'])"_s,
                               QRegularExpression::CaseInsensitiveOption);
    auto m = a.match(html);
    if (!m.hasMatch())
        m = b.match(html);
    if (present)
        *present = m.hasMatch();
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = m.captured(1).trimmed().toDouble(&ok);
    if (!ok || v <= 0)
        return std::nullopt;
    return v;
}

}  // namespace

QString fillTemplate(const QString& html, const NoteData& data)
{
    QString out;
    qsizetype at = 0;
    auto it = blockPattern().globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += substitute(html.mid(at, m.capturedStart() - at), nullptr, data.values);
        const QString body = m.captured(2);
        // A block with no rows contributes nothing, so the block disappears from the output.
        for (const Values& row : data.rows)
            out += substitute(body, &row, data.values);
        at = m.capturedEnd();
    }
    out += substitute(html.mid(at), nullptr, data.values);
    return out;
}

QStringList templateNames(const QString& html)
{
    QStringList names;
    auto it = namePattern().globalMatch(html);
    while (it.hasNext()) {
        const QString n = it.next().captured(1).trimmed();
        if (!names.contains(n))
            names << n;
    }
    return names;
}

PageSetup templatePage(const QString& html)
{
    PageSetup p;
    if (const auto w = metaNumber(html, u"页宽"_s))
        p.widthMm = *w;
    // Stays nullopt for a missing tag, "自动" or any content that is not a positive number.
    p.heightMm = metaNumber(html, u"页高"_s);
    bool present = false;
    // Example: content="0" fails the positive check in metaNumber but sets present, so the margin
    // becomes 0. A missing tag keeps the default 5 mm.
    const auto margin = metaNumber(html, u"页边距"_s, &present);
    if (margin)
        p.marginMm = *margin;
    else if (present)
        p.marginMm = 0;
    return p;
}

QString templatePath(const QString& name)
{
    return QDir(Session::current().stationFolder).filePath(name);
}

QString resourceText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString builtinTemplate(const QString& name) { return resourceText(u":/templates/"_s + name); }

bool hasBuiltinTemplate(const QString& name) { return QFileInfo::exists(u":/templates/"_s + name); }

TemplateFile loadTemplate(const QString& name)
{
    TemplateFile t;
    t.path = templatePath(name);
    const QFileInfo info(t.path);
    // The built-in copy is written only when no file exists at the path, so a station's edited
    // template is never overwritten.
    if (!info.exists()) {
        if (!hasBuiltinTemplate(name)) {
            t.message = u"找不到打印模板文件：%1"_s.arg(QDir::toNativeSeparators(t.path));
            return t;
        }
        // The station's own copy, so that it can be edited; a resource copy is read-only.
        QString error;
        if (!saveTemplate(name, builtinTemplate(name), &error)) {
            t.message = error;
            return t;
        }
    }
    QFile f(t.path);
    // The isFile check turns a folder of the template's name into the read error instead of an
    // empty text.
    if (!QFileInfo(t.path).isFile() || !f.open(QIODevice::ReadOnly)) {
        t.message = u"无法读取打印模板文件：%1"_s.arg(QDir::toNativeSeparators(t.path));
        return t;
    }
    t.text = QString::fromUtf8(f.readAll());
    t.ok = true;
    return t;
}

bool saveTemplate(const QString& name, const QString& text, QString* message)
{
    const QString path = templatePath(name);
    QSaveFile f(path);
    // QSaveFile writes a temporary file and replaces the target only on commit(). When open, write
    // or commit fails, the existing template is left as it was and the message carries
    // errorString().
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        if (message)
            *message = u"无法保存打印模板文件：%1（%2）"_s.arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

}  // namespace wd::print
