/*
 * Provides a dialog for editing one print template, with its HTML on one side and a preview filled
 * from sample note data on the other. The variable list is built from the sample's value names and
 * from the field names of its first row. Each edit marks the dialog modified and restarts a 300 ms
 * single-shot timer, so the preview is filled again only after typing pauses. Saving goes through
 * saveTemplate. Any close of the dialog passes through done(), which offers to save unsaved
 * changes first. openTemplateDesigner loads the template before building the dialog and picks a
 * batch or single sample to match the template's name.
 */
#include "print/designer.h"

#include "print/deliverynotes.h"
#include "print/printing.h"
#include "ui/prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace wd::print {

using namespace Qt::StringLiterals;

TemplateEditor::TemplateEditor(const QString& templateName, const QString& text, NoteData sample, QWidget* parent)
    : QDialog(parent), name_(templateName), sample_(std::move(sample))
{
    setObjectName(u"TemplateEditor"_s);
    setWindowTitle(u"模板设计：%1"_s.arg(templateName));

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(u"templateText"_s);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setPlainText(text);

    preview_ = new QTextBrowser(this);
    preview_->setObjectName(u"templatePreview"_s);
    preview_->document()->setDefaultFont(printFont());
    preview_->setOpenLinks(false);

    variables_ = new QListWidget(this);
    variables_->setObjectName(u"variableList"_s);
    variables_->setToolTip(u"双击把变量插入到光标处"_s);
    QStringList names = sample_.values.keys();
    names.sort();
    for (const QString& n : names)
        variables_->addItem(u"[%1]"_s.arg(n));
    // Row fields come from the first sample row only, and are listed only when the sample has
    // rows.
    if (!sample_.rows.isEmpty()) {
        variables_->addItem(u"[#明细] … [/明细]"_s);
        QStringList fields = sample_.rows.first().keys();
        fields.sort();
        for (const QString& f : fields)
            variables_->addItem(u"[%1]（明细）"_s.arg(f));
    }

    // The help text is escaped so that QLabel shows the literal <meta …> text instead of treating
    // it as a tag and hiding it.
    auto* help = new QLabel(u"[变量名] 填入变量；[#明细] 与 [/明细] 之间的内容按每一行明细重复一次。"
                            "<meta name=\"页宽\"> / \"页高\" / \"页边距\" 以毫米为单位设定纸张。"_s.toHtmlEscaped(),
                            this);
    help->setWordWrap(true);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(variables_);
    splitter->addWidget(editor_);
    splitter->addWidget(preview_);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 3);
    splitter->setStretchFactor(2, 2);

    status_ = new QLabel(this);
    status_->setObjectName(u"templateStatus"_s);
    auto* saveButton = new QPushButton(u"保存(&S)"_s, this);
    saveButton->setObjectName(u"saveButton"_s);
    auto* restoreButton = new QPushButton(u"恢复初始模板"_s, this);
    restoreButton->setObjectName(u"restoreButton"_s);
    restoreButton->setEnabled(hasBuiltinTemplate(templateName));
    auto* closeButton = new QPushButton(u"关闭(&C)"_s, this);
    closeButton->setObjectName(u"closeButton"_s);
    // No button becomes the default, so pressing Enter in the dialog does not trigger save or
    // close.
    for (QPushButton* b : {saveButton, restoreButton, closeButton})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(restoreButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    auto* root = new QVBoxLayout(this);
    root->addWidget(help);
    root->addWidget(splitter, 1);
    root->addLayout(buttons);

    // The timer is restarted on every keystroke, so the preview is refilled once, 300 ms after the
    // last change.
    delay_ = new QTimer(this);
    delay_->setSingleShot(true);
    delay_->setInterval(300);
    connect(delay_, &QTimer::timeout, this, &TemplateEditor::refreshPreview);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        modified_ = true;
        status_->setText(u"已修改，未保存"_s);
        delay_->start();
    });
    connect(variables_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        QString t = item->text();
        // The row-block entry inserts both tags with an empty line between them for the repeated
        // content.
        if (t.startsWith(u"[#"_s)) {
            insertVariable(u"[#明细]\n\n[/明细]"_s);
            return;
        }
        // Row fields carry a "（明细）" suffix only in the list; stripping it inserts the plain
        // [name].
        t.remove(u"（明细）"_s);
        insertVariable(t);
    });
    connect(saveButton, &QPushButton::clicked, this, &TemplateEditor::save);
    connect(restoreButton, &QPushButton::clicked, this, &TemplateEditor::restoreStartingTemplate);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // Fills the preview at once instead of waiting for the timer; the dialog then opens unmodified
    // with an empty status.
    refreshPreview();
    modified_ = false;
    status_->clear();
    resize(1200, 760);
}

QString TemplateEditor::text() const { return editor_->toPlainText(); }

void TemplateEditor::insertVariable(const QString& text)
{
    editor_->insertPlainText(text);
    editor_->setFocus();
}

void TemplateEditor::refreshPreview()
{
    const QString html = text();
    const PageSetup page = templatePage(html);
    // The preview is as wide as the paper's printable width.
    preview_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The wrap width is the printable width at 96 px per inch; for example, an 80 mm page with 3
    // mm margins gives 74 / 25.4 × 96 ≈ 279.7, which is truncated to 279 px.
    preview_->setLineWrapColumnOrWidth(int((page.widthMm - 2 * page.marginMm) / 25.4 * 96.0));
    preview_->setHtml(fillTemplate(html, sample_));
}

bool TemplateEditor::save()
{
    QString error;
    // On failure modified_ stays true, so a later close asks to save again.
    if (!saveTemplate(name_, text(), &error)) {
        Prompter::instance().warn(error);
        return false;
    }
    modified_ = false;
    status_->setText(u"已保存"_s);
    return true;
}

void TemplateEditor::restoreStartingTemplate()
{
    // Setting the text fires textChanged, which marks the dialog modified; the station's file is
    // unchanged until the clerk saves.
    editor_->setPlainText(builtinTemplate(name_));
    refreshPreview();
}

void TemplateEditor::done(int result)
{
    // If the clerk declines to save, the changes are dropped and the dialog closes; only a failed
    // save keeps it open.
    if (modified_ && Prompter::instance().confirm(u"模板已修改，是否保存？"_s) && !save())
        return;  // the edit stays open when it could not be saved
    QDialog::done(result);
}

void openTemplateDesigner(QWidget* parent, const QString& templateName, const NoteData& sample)
{
    const TemplateFile t = loadTemplate(templateName);
    if (!t.ok) {
        Prompter::instance().warn(t.message);
        return;
    }
    // The editor runs modally on the stack and is destroyed when exec returns.
    TemplateEditor editor(templateName, t.text, sample, parent);
    editor.exec();
}

void openTemplateDesigner(QWidget* parent, const QString& templateName)
{
    openTemplateDesigner(parent, templateName,
                         templateName == QString::fromUtf8(kBatchTemplate) ? sampleBatchData() : sampleNoteData());
}

}  // namespace wd::print
