#include "ui/deskkeys.h"

#include "data/halfwidth.h"
#include "ui/prompter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QInputMethodEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

const char* const kAsks = "wdAsksBeforeDiscarding";
const char* const kTyped = "wdTypedUnsaved";
const char* const kSearch = "wdSearchField";

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool inSearchField(const QWidget* w)
{
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (p->property(kSearch).toBool())
            return true;
    return false;
}

// A key that changes what an input shows: a character, or a deletion; arrows only where they
// step a value (a drop-down's entry, a spin box's number).
bool changesInput(QWidget* w, const QKeyEvent* k)
{
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) || inSearchField(w))
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->isReadOnly())
        return false;
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (k->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w->parentWidget());
    default:
        break;
    }
    const QString text = k->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Full-width digits, letters and signs (and the full-width space) an input method gives.
bool hasFullWidth(const QString& text)
{
    for (QChar c : text)
        if ((c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) || c.unicode() == 0x3000)
            return true;
    return false;
}

// Down in a drop-down that shows nothing goes to its first entry, not the one after the entry
// a form cleared the text of.
bool downToFirst(QWidget* w)
{
    auto* box = qobject_cast<QComboBox*>(w);
    if (!box && qobject_cast<QLineEdit*>(w))
        box = qobject_cast<QComboBox*>(w->parentWidget());
    if (!box || !box->currentText().isEmpty() || box->view()->isVisible())
        return false;
    int first = 0;
    while (first < box->count() && box->itemText(first).isEmpty())
        ++first;
    if (first >= box->count())
        return false;
    box->setCurrentIndex(first);
    if (box->isEditable())
        box->setEditText(box->itemText(first));
    emit box->activated(first);
    emit box->textActivated(box->itemText(first));
    return true;
}

// A field whose typing is read as text: a line edit, or a spin box or drop-down that hands its
// keys to its own line edit directly (past this filter).
bool takesTyping(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
}

bool asks(const QWidget* window) { return window && window->property(kAsks).toBool(); }

// Esc and the close box on a window with unsaved typing: true when the clerk lets it go.
bool mayDiscard(QWidget* window)
{
    if (!hasUnsavedInput(window))
        return true;
    if (!Prompter::instance().confirm(QString::fromUtf8(kDiscardQuestion)))
        return false;
    markSaved(window);
    return true;
}

// A window of the desk that Esc closes: dialogs close themselves; other windows opened from
// the desk (they have a parent, or go away when closed) are closed here. The main window is
// neither and stays.
bool escCloses(QWidget* window)
{
    if (qobject_cast<QDialog*>(window) || window->windowType() == Qt::Popup)
        return false;
    return window->parentWidget() || window->testAttribute(Qt::WA_DeleteOnClose);
}

class DeskKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(w, static_cast<QKeyEvent*>(event));
        case QEvent::InputMethod: {
            auto* im = static_cast<QInputMethodEvent*>(event);
            // Typed into a line edit, full-width forms arrive as their half-width characters,
            // so that a field that takes only digits takes "１２" as 12.
            if (takesTyping(w) && hasFullWidth(im->commitString())) {
                QInputMethodEvent half(im->preeditString(), im->attributes());
                half.setCommitString(halfWidth(im->commitString()), im->replacementStart(), im->replacementLength());
                QCoreApplication::sendEvent(w, &half);
                return true;
            }
            if (!im->commitString().isEmpty() && asks(w->window()))
                w->window()->setProperty(kTyped, true);
            return false;
        }
        case QEvent::Polish:
            // A layout may squeeze a date box to its least size, which cuts off the last digit.
            if (auto* date = qobject_cast<QDateTimeEdit*>(w))
                date->setMinimumWidth(date->sizeHint().width());
            return false;
        case QEvent::Close:
            if (w->isWindow() && event->spontaneous() && !mayDiscard(w)) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    bool keyPress(QWidget* w, QKeyEvent* k)
    {
        if (takesTyping(w) && hasFullWidth(k->text())) {
            const QString text = halfWidth(k->text());
            const int key = text.size() == 1 ? text.at(0).toUpper().unicode() : k->key();
            QKeyEvent half(QEvent::KeyPress, key, k->modifiers(), text, k->isAutoRepeat(), k->count());
            QCoreApplication::sendEvent(w, &half);
            return true;
        }
        const bool plain = !(k->modifiers() & ~Qt::KeypadModifier);
        if (plain && isEnter(k->key())) {
            auto* button = qobject_cast<QPushButton*>(w);
            if (button && button->hasFocus() && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        if (plain && k->key() == Qt::Key_Down && downToFirst(w))
            return true;
        // Esc reaches the window when no control inside it wanted the key.
        if (plain && k->key() == Qt::Key_Escape && w->isWindow()) {
            if (!mayDiscard(w))
                return true;
            if (escCloses(w)) {
                QPointer<QWidget> guard(w);
                w->close();
                return true;
            }
            return false;
        }
        if (!w->isWindow() && asks(w->window()) && changesInput(w, k))
            w->window()->setProperty(kTyped, true);
        return false;
    }
};

// Texts of the file dialog that the toolkit's Chinese catalogue lacks; the catalogue, installed
// after it, is asked first.
class MissingToolkitTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        static const QHash<QByteArray, QString> texts{
            {"QAbstractFileIconProvider/Folder", u"文件夹"_s}, {"QAbstractFileIconProvider/Drive", u"驱动器"_s},
            {"QAbstractFileIconProvider/File", u"文件"_s},     {"QAbstractFileIconProvider/%1 File", u"%1 文件"_s},
            {"QFileSystemModel/Folder", u"文件夹"_s},          {"QFileSystemModel/Name", u"名称"_s},
            {"QFileSystemModel/Size", u"大小"_s},              {"QFileSystemModel/Type", u"类型"_s},
            {"QFileSystemModel/Date Modified", u"修改日期"_s},
        };
        return texts.value(QByteArray(context) + '/' + source);
    }
};

void useChineseLocale(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QApplication::installTranslator(new MissingToolkitTexts(&app));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& name : {u"qtbase_zh_CN"_s}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(name, dir))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

}  // namespace

void setUpDesk(QApplication& app)
{
    useChineseLocale(app);
    app.installEventFilter(new DeskKeys(&app));
}

void askBeforeDiscarding(QWidget* form, const QList<QWidget*>& searchFields)
{
    for (QWidget* w : searchFields)
        w->setProperty(kSearch, true);
    QWidget* window = form->window();
    window->setProperty(kAsks, true);
    window->setProperty(kTyped, false);
    // A pick with the mouse in a drop-down is input too, unless it only narrows a search.
    for (QComboBox* box : window->findChildren<QComboBox*>())
        if (!inSearchField(box))
            QObject::connect(box, &QComboBox::activated, window, [window] { window->setProperty(kTyped, true); });
}

void markSaved(QWidget* form) { form->window()->setProperty(kTyped, false); }

void markUnsaved(QWidget* form)
{
    if (asks(form->window()))
        form->window()->setProperty(kTyped, true);
}

bool hasUnsavedInput(const QWidget* form)
{
    const QWidget* window = form->window();
    return asks(window) && window->property(kTyped).toBool();
}

}  // namespace wd
