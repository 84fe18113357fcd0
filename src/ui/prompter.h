#pragma once
// Message boxes and OK/Cancel confirmations go through one interface, so that tests can
// answer them from a script and check their exact texts.

#include <QString>

class QWidget;

namespace wd {

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void inform(const QString& text, const QString& caption = {}) = 0;
    virtual void warn(const QString& text, const QString& caption = {}) = 0;
    // true for OK, false for Cancel
    virtual bool confirm(const QString& text, const QString& caption = {}) = 0;

    // The program-wide prompter (message boxes unless a test replaced it).
    static Prompter& instance();
    static void install(Prompter* p);  // nullptr restores message boxes
};

// Real message boxes, parented to the active window.
class MessageBoxPrompter final : public Prompter {
public:
    void inform(const QString& text, const QString& caption) override;
    void warn(const QString& text, const QString& caption) override;
    bool confirm(const QString& text, const QString& caption) override;
};

}  // namespace wd
