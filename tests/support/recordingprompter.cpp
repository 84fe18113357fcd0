#include "support/recordingprompter.h"

namespace wd::test {

void RecordingPrompter::inform(const QString& text, const QString& caption)
{
    messages_.append({QStringLiteral("inform"), text, caption});
}

void RecordingPrompter::warn(const QString& text, const QString& caption)
{
    messages_.append({QStringLiteral("warn"), text, caption});
}

bool RecordingPrompter::confirm(const QString& text, const QString& caption)
{
    messages_.append({QStringLiteral("confirm"), text, caption});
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
