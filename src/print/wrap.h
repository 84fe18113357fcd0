#pragma once
// Line breaking for the fixed ticket layouts, counted as the receipt printers count: a Chinese
// (or any non-ASCII) character takes two columns, an ASCII character one.

#include <QString>

namespace wd::print {

// Starts a new line before a character once the current line holds `columns` or more; the
// lines are joined with "\r". A line break already in the text starts a new line too.
QString wrapDoubleWidth(const QString& text, int columns = 30);

}  // namespace wd::print
