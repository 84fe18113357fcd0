/*
 * Builds a printed list as HTML: an escaped title and optional subtitle, then a bordered table of
 * the chosen columns of a RowSet, then closing lines. previewList wraps that HTML in a PrintJob
 * and sends it to the program's Output in preview mode.
 */
#include "print/listreport.h"

#include "data/money.h"

using namespace Qt::StringLiterals;

namespace wd::print {

namespace {

// Null gives an empty cell. A number is read as Money and shown with two decimals only when its
// plain text has a decimal point, so 12.5 prints as "12.50" and 12 stays "12".
QString cellText(const QVariant& v, bool number)
{
    if (v.isNull())
        return {};
    if (!number)
        return v.toString();
    const Money m = Money::fromDb(v);
    const QString plain = m.toString();
    return plain.contains(QLatin1Char('.')) ? m.toString(2) : plain;
}

}  // namespace

QString listReportHtml(const QString& title, const QString& subtitle, const QList<ListColumn>& columns,
                       const RowSet& rows, const QStringList& closing)
{
    QString html = u"<html><body><h2 align=\"center\">"_s + title.toHtmlEscaped() + u"</h2>"_s;
    if (!subtitle.isEmpty())
        html += u"<p align=\"center\">"_s + subtitle.toHtmlEscaped() + u"</p>"_s;
    html += u"<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr>"_s;
    // Each column's position in the rows is looked up once; a field the rows lack gives a negative
    // index and blank cells in that column.
    QList<int> index;
    for (const ListColumn& c : columns) {
        html += u"<th>"_s + (c.title.isEmpty() ? c.field : c.title).toHtmlEscaped() + u"</th>"_s;
        index << rows.indexOf(c.field);
    }
    html += u"</tr>"_s;
    for (int r = 0; r < rows.count(); ++r) {
        html += u"<tr>"_s;
        for (int i = 0; i < columns.size(); ++i) {
            const bool number = columns.at(i).number;
            const QString text = index.at(i) < 0 ? QString() : cellText(rows.value(r, index.at(i)), number);
            html += (number ? u"<td align=\"right\">"_s : u"<td>"_s) + text.toHtmlEscaped() + u"</td>"_s;
        }
        html += u"</tr>"_s;
    }
    html += u"</table>"_s;
    for (const QString& line : closing)
        html += u"<p>"_s + line.toHtmlEscaped() + u"</p>"_s;
    return html + u"</body></html>"_s;
}

bool previewList(QWidget* parent, const QString& title, const QString& subtitle, const QList<ListColumn>& columns,
                 const RowSet& rows, const QStringList& closing)
{
    PrintJob job;
    job.title = title;
    job.html = listReportHtml(title, subtitle, columns, rows, closing);
    // The true argument asks for a preview rather than printing directly.
    return Output::instance().print(job, true, parent);
}

}  // namespace wd::print
