#pragma once
// Print templates of our own: HTML with named variables and one repeated block for the rows.
//
//   [水站名称]                 the value of the variable 水站名称
//   [#明细] ... [/明细]        repeated once per row; inside it [产品名称] is the row's field
//                              (a row's fields come before the variables of the same name)
//   <meta name="页宽" content="76.2">   page width in millimetres (210 when missing)
//   <meta name="页高" content="120">    page height in millimetres; "自动" or missing lets the
//                                       printing command decide (A4 height where it does not)
//   <meta name="页边距" content="2">     margin on every side in millimetres (5 when missing)
//
// Values are HTML-escaped and their line breaks become <br/>. A bracketed name that is neither
// a variable nor a row field stays as it is written, so ordinary text in brackets is safe.
//
// Templates live in the station folder so that a station can edit them; the program carries a
// starting template for each name (Qt resources under ":/templates/") and copies it there the
// first time it is needed, never over a file that is already there.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace wd::print {

using Values = QHash<QString, QString>;

struct NoteData {
    Values values;
    QList<Values> rows;
};

QString fillTemplate(const QString& html, const NoteData& data);
// The names of the variables and row fields a template uses (for checks and the editor).
QStringList templateNames(const QString& html);

struct PageSetup {
    double widthMm = 210.0;
    std::optional<double> heightMm;  // none: the printing command decides
    double marginMm = 5.0;
};
PageSetup templatePage(const QString& html);

// The file of a named template in the station folder.
QString templatePath(const QString& name);
// The program's own starting template of that name (empty when it has none).
QString builtinTemplate(const QString& name);
bool hasBuiltinTemplate(const QString& name);

struct TemplateFile {
    bool ok = false;
    QString path;
    QString text;
    QString message;  // what to tell the clerk when not ok
};
// Reads the station's template, first copying the starting template into the station folder
// when the station has none yet.
TemplateFile loadTemplate(const QString& name);
// Writes a template atomically; the message on failure.
bool saveTemplate(const QString& name, const QString& text, QString* message);

// Reads a UTF-8 text from a resource path (":/print/...").
QString resourceText(const QString& path);

}  // namespace wd::print
