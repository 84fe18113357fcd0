#pragma once
// The product list, the product form and the product-type form.

#include "ui/formkit.h"
#include "stock/products.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QListWidget;

namespace wd {

// "商品列表": the products, with new, change, delete and the product types.
class ProductListWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProductListWindow(QSqlDatabase db, QWidget* parent = nullptr);
    void reload();
    // The id of the grid's current product, 0 for none.
    qint64 currentId() const;

private:
    void newProduct();
    void editProduct();
    void deleteProduct();
    void openForm(qint64 id);

    QSqlDatabase db_;
    Grid grid_;
};

// "商品添加": edits one product (id 0 for a new one); "确定" saves it, "取消" writes nothing.
class ProductForm : public QDialog {
    Q_OBJECT
public:
    ProductForm(QSqlDatabase db, qint64 id, QWidget* parent = nullptr);
    // False when the product to edit no longer exists.
    bool loaded() const { return loaded_; }
    products::ProductFields fields() const;
    qint64 savedId() const { return savedId_; }

private:
    void save();

    QSqlDatabase db_;
    qint64 id_ = 0;
    qint64 savedId_ = 0;
    bool loaded_ = true;
    QLineEdit* name_;
    QLineEdit* unit_;
    QLineEdit* price_;
    QLineEdit* commission_;
    QLineEdit* purchasePrice_;
    QLineEdit* ticketPrice_;
    QComboBox* type_;
    QLineEdit* code_;
    QComboBox* bucket_;
};

// "商品类型": the list of product types with "添加" and "删除".
class ProductTypeSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProductTypeSettingsDialog(QSqlDatabase db, QWidget* parent = nullptr);
    void reload();

private:
    void addType();
    void deleteType();

    QSqlDatabase db_;
    QListWidget* list_;
    QLineEdit* input_;
};

}  // namespace wd
