#include "orders/numberdelegate.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace wd::orders {

namespace {
// Longer than any number a line takes, short enough to see whole in the cell.
constexpr int kMaxTyped = 20;
}  // namespace

QWidget* NumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(kMaxTyped);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->installEventFilter(const_cast<NumberDelegate*>(this));
    return edit;
}

void NumberDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = static_cast<QLineEdit*>(editor);
    edit->setText(index.data(Qt::EditRole).toString());
    edit->selectAll();
}

void NumberDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The text as typed: the model says why it cannot take it.
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

bool NumberDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        auto* editor = qobject_cast<QWidget*>(object);
        emit commitData(editor);
        emit closeEditor(editor);
        emit spacePressed();
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace wd::orders
