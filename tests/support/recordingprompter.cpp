/*
 * Each call appends a Message tagged with its kind, in call order. confirm() also consumes the
 * oldest answer queued by answer() and returns true once that queue is empty.
 */
#include "support/recordingprompter.h"

using namespace Qt::StringLiterals;

namespace wd::test {

void RecordingPrompter::inform(const QString& text, const QString& caption)
{
    messages_.append({u"inform"_s, text, caption});
}

void RecordingPrompter::warn(const QString& text, const QString& caption)
{
    messages_.append({u"warn"_s, text, caption});
}

bool RecordingPrompter::confirm(const QString& text, const QString& caption)
{
    messages_.append({u"confirm"_s, text, caption});
    return answers_.isEmpty() ? true : answers_.takeFirst();
}

QStringList RecordingPrompter::texts() const
{
    QStringList t;
    for (const auto& m : messages_)
        t << m.text;
    return t;
}

}  // namespace wd::test
