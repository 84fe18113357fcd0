#pragma once

#include <QStyledItemDelegate>

namespace wd::orders {

// Spin boxes for quantity and price: only numbers, never below 0. Space posts the edit.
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
