#pragma once

#include <QStyledItemDelegate>

namespace wd::orders {

// Editors for quantity and price. They keep what was typed, letters and all: the basket refuses
// what is not a number with a message, so a slip is never silently turned into another number.
// Space posts the edit.
class NumberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void spacePressed();

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;
};

}  // namespace wd::orders
