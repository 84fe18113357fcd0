#pragma once
// A small editor for the station's print templates: the HTML on the left, the note filled with
// sample values on the right, updated as one types; the variables to insert are listed.

#include "print/templates.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTextBrowser;
class QTimer;

namespace wd::print {

class TemplateEditor : public QDialog {
    Q_OBJECT
public:
    // The template must already be readable (see openTemplateDesigner).
    TemplateEditor(const QString& templateName, const QString& text, NoteData sample, QWidget* parent = nullptr);

    QString text() const;
    bool isModified() const { return modified_; }

public slots:
    bool save();
    void restoreStartingTemplate();
    void refreshPreview();

protected:
    void done(int result) override;

private:
    void insertVariable(const QString& name);

    QString name_;
    NoteData sample_;
    QPlainTextEdit* editor_;
    QTextBrowser* preview_;
    QListWidget* variables_;
    QLabel* status_;
    QTimer* delay_;
    bool modified_ = false;
};

// Opens the editor on a template of the station folder (the starting template is copied there
// first when the station has none); the sample fills the preview. A template that cannot be
// read is reported and no editor opens.
void openTemplateDesigner(QWidget* parent, const QString& templateName, const NoteData& sample);
// The same with the sample that suits the template: a batch sheet for "成批送水单.html", a
// delivery note otherwise.
void openTemplateDesigner(QWidget* parent, const QString& templateName);

}  // namespace wd::print
