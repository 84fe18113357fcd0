#pragma once
// A printed list: a title, a line under it (the period), a table of some columns of rows, and
// closing lines (totals). Used by the query windows that print what they show.

#include "data/sql.h"
#include "print/printing.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace wd::print {

struct ListColumn {
    QString field;  // column of the rows
    QString title;  // printed title; the field when empty
    bool number = false;  // right-aligned, money with two decimals when it has any
    ListColumn(QString f, QString t = {}, bool n = false) : field(std::move(f)), title(std::move(t)), number(n) {}
};

QString listReportHtml(const QString& title, const QString& subtitle, const QList<ListColumn>& columns,
                       const RowSet& rows, const QStringList& closing = {});

// Shows the list in the print preview (the program's output); false when it did not go out.
bool previewList(QWidget* parent, const QString& title, const QString& subtitle, const QList<ListColumn>& columns,
                 const RowSet& rows, const QStringList& closing = {});

}  // namespace wd::print
