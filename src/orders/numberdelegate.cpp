#include "orders/numberdelegate.h"

#include "data/money.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>

namespace wd::orders {

QWidget* NumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setDecimals(4);
    spin->setRange(0, 999999999.0);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setFrame(false);
    spin->installEventFilter(const_cast<NumberDelegate*>(this));
    return spin;
}

void NumberDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* spin = static_cast<QDoubleSpinBox*>(editor);
    spin->setValue(Money::fromDb(index.data(Qt::EditRole)).toDouble());
    spin->selectAll();
}

void NumberDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* spin = static_cast<QDoubleSpinBox*>(editor);
    spin->interpretText();
    model->setData(index, Money::fromDouble(spin->value()).toString(), Qt::EditRole);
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
