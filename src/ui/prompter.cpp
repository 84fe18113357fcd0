/*
 * Supplies the program-wide Prompter. A file-level MessageBoxPrompter is current until install
 * replaces it, and install(nullptr) brings it back. Every message box is parented to the active
 * window, and a default caption is used when none is given.
 */
#include "ui/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace wd {

namespace {
MessageBoxPrompter boxes;
// This is a plain pointer and install does not take ownership, so an installed prompter must stay
// alive while it is current.
Prompter* current = &boxes;

QString captionOr(const QString& caption) { return caption.isEmpty() ? u"提示"_s : caption; }
}  // namespace

Prompter& Prompter::instance() { return *current; }

void Prompter::install(Prompter* p) { current = p ? p : &boxes; }

void MessageBoxPrompter::inform(const QString& text, const QString& caption)
{
    QMessageBox::information(QApplication::activeWindow(), captionOr(caption), text);
}

void MessageBoxPrompter::warn(const QString& text, const QString& caption)
{
    QMessageBox::warning(QApplication::activeWindow(), captionOr(caption), text);
}

bool MessageBoxPrompter::confirm(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, captionOr(caption), text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    // The button texts are set explicitly, so they do not depend on whichever translations are
    // loaded.
    box.button(QMessageBox::Ok)->setText(u"确定"_s);
    box.button(QMessageBox::Cancel)->setText(u"取消"_s);
    return box.exec() == QMessageBox::Ok;
}

}  // namespace wd
