/*
 * Breaks text into receipt lines of a fixed column count, counting ASCII as one column and
 * everything else as two, and turns every line break into "\r".
 */
#include "print/wrap.h"

namespace wd::print {

QString wrapDoubleWidth(const QString& text, int columns)
{
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += u'\r';
            used = 0;
            continue;
        }
        // The check happens before the character is added. With 30 columns, fifteen Chinese
        // characters fill a line and the sixteenth opens the next, while an ASCII line breaks
        // after thirty characters.
        if (used >= columns) {
            out += u'\r';
            used = 0;
        }
        out += c;
        // A surrogate pair is one character of two columns.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.at(++i);
            used += 2;
        } else {
            used += c.unicode() < 0x80 ? 1 : 2;
        }
    }
    return out;
}

}  // namespace wd::print
