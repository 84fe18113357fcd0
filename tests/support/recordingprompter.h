#pragma once
// A prompter for the tests: records every message and answers confirmations from a script
// (OK when the script is empty).

#include "ui/prompter.h"

#include <QList>
#include <QStringList>

namespace wd::test {

class RecordingPrompter final : public Prompter {
public:
    struct Message {
        QString kind;  // "inform", "warn", "confirm"
        QString text;
        QString caption;
    };

    RecordingPrompter() { Prompter::install(this); }
    ~RecordingPrompter() override { Prompter::install(nullptr); }

    void inform(const QString& text, const QString& caption) override;
    void warn(const QString& text, const QString& caption) override;
    bool confirm(const QString& text, const QString& caption) override;

    void answer(bool ok) { answers_ << ok; }
    const QList<Message>& messages() const { return messages_; }
    QStringList texts() const;
    QString last() const { return messages_.isEmpty() ? QString() : messages_.last().text; }
    void clear() { messages_.clear(); }

private:
    QList<Message> messages_;
    QList<bool> answers_;
};

}  // namespace wd::test
