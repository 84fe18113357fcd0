/*
 * Builds the product list dialog, the product form it opens and the product type dialog, all
 * working through the products:: functions on one database handle. The list reloads its grid after
 * each form closes and after each delete attempt. The form loads one product by id in its
 * constructor and saves through products::saveProduct, which does the validation. The type dialog
 * lists the types in stored order and keeps its selection near the old row across reloads.
 */
#include "stock/productforms.h"

#include "data/session.h"
#include "ui/deskkeys.h"
#include "ui/prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd {

namespace {

void setComboText(QComboBox* combo, const QString& text)
{
    // An exact match is selected. A non-empty text missing from the list is appended and selected,
    // so a stored value still shows. An empty text that is not found gives index -1, which clears
    // the selection.
    int i = combo->findText(text, Qt::MatchExactly);
    if (i < 0 && !text.isEmpty()) {
        combo->addItem(text);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}
}  // namespace

// ---- Product list

ProductListWindow::ProductListWindow(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this, {{u"产品编号"_s, u"产品编号"_s},
                   {u"产品类型"_s, u"产品类型"_s},
                   {u"产品名称"_s, u"产品名称"_s},
                   {u"产品单位"_s, u"产品单位"_s},
                   {u"销售单价"_s, u"单价"_s, RecordModel::Kind::Money},
                   {u"进货价"_s, u"进货价"_s, RecordModel::Kind::Money},
                   {u"水票单价"_s, u"水票优惠单价"_s, RecordModel::Kind::Money},
                   {u"配送提成"_s, u"业务员提成"_s, RecordModel::Kind::Money},
                   {u"空桶名称"_s, u"空桶名称"_s}})
{
    setObjectName(u"Tshangpin_list"_s);
    setWindowTitle(u"商品列表"_s);
    resize(900, 480);

    auto* buttons = new QHBoxLayout;
    QPushButton* add = makeButton(u"新建"_s, u"newButton"_s, this);
    QPushButton* edit = makeButton(u"修改"_s, u"editButton"_s, this);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);
    QPushButton* types = makeButton(u"类型设置"_s, u"typesButton"_s, this);
    QPushButton* exit = makeButton(u"退出"_s, u"exitButton"_s, this);
    for (QPushButton* b : {add, edit, del, types, exit})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(grid_.view, 1);
    layout->addWidget(new QLabel(u"不要将这里的产品名称设置为[XX空桶]，本软件空桶名称和水产品名称是一一对应的"_s, this));
    layout->addWidget(new QLabel(u"不要在这里的产品名称里设置[XX水票]，本软件水票名称和水产品名称是一一对应的"_s, this));

    connect(add, &QPushButton::clicked, this, &ProductListWindow::newProduct);
    connect(edit, &QPushButton::clicked, this, &ProductListWindow::editProduct);
    connect(grid_.view, &QTableView::doubleClicked, this, &ProductListWindow::editProduct);
    connect(del, &QPushButton::clicked, this, &ProductListWindow::deleteProduct);
    connect(types, &QPushButton::clicked, this, [this] {
        ProductTypeSettingsDialog form(db_, this);
        form.exec();
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    reload();
}

void ProductListWindow::reload()
{
    try {
        // On a query error setRecords is never reached, so the grid keeps its old rows and the
        // error is only reported.
        grid_.setRecords(products::productRows(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

qint64 ProductListWindow::currentId() const
{
    const int row = grid_.currentRow();
    // The id comes from the record rather than from a grid column; productRows selects it even
    // though no column shows it. Zero stands for no product, the same value newProduct passes for
    // a new one.
    return row < 0 ? 0 : grid_.model->record(row).value(u"id"_s).toLongLong();
}

void ProductListWindow::openForm(qint64 id)
{
    ProductForm form(db_, id, this);
    // When the product was deleted elsewhere, or loading hit a SQL error, loaded() is false. The
    // form is then not shown and the user is told instead. The reload below drops a vanished row.
    if (form.loaded())
        form.exec();
    else
        Prompter::instance().inform(u"该商品已不存在！！"_s);
    reload();
}

void ProductListWindow::newProduct() { openForm(0); }

void ProductListWindow::editProduct()
{
    // With no current row, currentId() is 0 and the button or double-click does nothing.
    if (const qint64 id = currentId())
        openForm(id);
}

void ProductListWindow::deleteProduct()
{
    const qint64 id = currentId();
    if (!id)
        return;
    if (!Prompter::instance().confirm(u"删除该商品后，库存数量也同时删除，确实要继续吗？"_s,
                                      Session::current().confirmCaption()))
        return;
    // reportStatus shows the outcome, and the grid reloads whether or not the delete succeeded.
    reportStatus(products::deleteProduct(db_, id));
    reload();
}

// ---- Product form

ProductForm::ProductForm(QSqlDatabase db, qint64 id, QWidget* parent) : QDialog(parent), db_(db), id_(id)
{
    setObjectName(u"Tshangpin_add"_s);
    setWindowTitle(u"商品添加"_s);
    setMinimumWidth(340);

    auto named = [this](QLineEdit* e, const char* objectName) {
        e->setObjectName(QString::fromLatin1(objectName));
        return e;
    };
    name_ = named(new QLineEdit(this), "nameEdit");
    unit_ = named(new QLineEdit(this), "unitEdit");
    price_ = named(new QLineEdit(this), "priceEdit");
    commission_ = named(new QLineEdit(this), "commissionEdit");
    purchasePrice_ = named(new QLineEdit(this), "purchasePriceEdit");
    ticketPrice_ = named(new QLineEdit(this), "ticketPriceEdit");
    type_ = new QComboBox(this);
    type_->setObjectName(u"typeCombo"_s);
    code_ = named(new QLineEdit(this), "codeEdit");
    bucket_ = new QComboBox(this);
    bucket_->setObjectName(u"bucketCombo"_s);
    bucket_->setEditable(true);

    auto* form = new QFormLayout;
    form->addRow(u"产品名称"_s, name_);
    form->addRow(u"产品单位"_s, unit_);
    form->addRow(u"销售单价"_s, price_);
    form->addRow(u"送水员提成"_s, commission_);
    form->addRow(u"进货单价"_s, purchasePrice_);
    form->addRow(u"水票优惠单价"_s, ticketPrice_);
    form->addRow(u"产品类型"_s, type_);
    form->addRow(u"自编码"_s, code_);
    form->addRow(u"空桶名称"_s, bucket_);

    QPushButton* ok = makeButton(u"确定"_s, u"okButton"_s, this);
    ok->setAutoDefault(true);
    QPushButton* cancel = makeButton(u"取消"_s, u"cancelButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* note = new QLabel(u"只有产品类型设置为“桶装水”，才可以进行空桶入库操作。"_s, this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addLayout(buttons);

    auto* enter = new EnterMoves(this);
    enter->add(name_, unit_);
    enter->add(unit_, price_);
    enter->add(code_, price_);
    enter->add(price_, commission_);
    enter->add(purchasePrice_, commission_);
    enter->add(ticketPrice_, commission_);
    enter->add(commission_, ok);

    connect(ok, &QPushButton::clicked, this, &ProductForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    try {
        type_->addItems(products::productTypes(db_));
        bucket_->addItems(products::bucketNames(db_));
        // Both combos start with no selection and an empty edit text, so a new product shows blank
        // fields rather than the first type or bucket.
        type_->setCurrentIndex(-1);
        bucket_->setCurrentIndex(-1);
        bucket_->setEditText(QString());
        if (id_ != 0) {
            products::ProductFields f;
            // If the row is gone, loaded_ turns false and f stays default-constructed, and the
            // edits are filled from it.
            loaded_ = products::loadProduct(db_, id_, &f);
            name_->setText(f.name);
            unit_->setText(f.unit);
            price_->setText(f.price);
            commission_->setText(f.commission);
            purchasePrice_->setText(f.purchasePrice);
            ticketPrice_->setText(f.ticketPrice);
            setComboText(type_, f.type);
            code_->setText(f.code);
            setComboText(bucket_, f.bucketName);
            // The edit text is set as well, because bucket_->currentText(), which fields() reads,
            // comes from the edit line of this editable combo.
            bucket_->setEditText(f.bucketName);
        }
    } catch (const SqlError& e) {
        // Any SQL error counts as not loaded, so ProductListWindow does not show the form.
        loaded_ = false;
        reportError(e.text());
    }

    // A new bucket-water product names its empty bucket after itself while it is typed.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (id_ == 0 && type_->currentText() == QString::fromUtf8(products::kBucketWater))
            bucket_->setEditText(text);
    });
    askBeforeDiscarding(this);
}

products::ProductFields ProductForm::fields() const
{
    // The braces follow the member order of ProductFields, the same order in which loadProduct
    // fills it. Reordering the struct would swap values without any error.
    return {name_->text(),       unit_->text(),        price_->text(), commission_->text(), purchasePrice_->text(),
            ticketPrice_->text(), type_->currentText(), code_->text(),  bucket_->currentText()};
}

void ProductForm::save()
{
    // Only a successful save closes the dialog. On a refusal the form stays open with the input
    // for correction. savedId_ receives the new row's id, or the edited id.
    if (reportStatus(products::saveProduct(db_, id_, fields(), &savedId_)))
        accept();
}

// ---- Product types

ProductTypeSettingsDialog::ProductTypeSettingsDialog(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"TFshangpin_leixing"_s);
    setWindowTitle(u"商品类型"_s);
    list_ = new QListWidget(this);
    list_->setObjectName(u"typeList"_s);
    input_ = new QLineEdit(this);
    input_->setObjectName(u"typeEdit"_s);
    QPushButton* add = makeButton(u"添加"_s, u"addButton"_s, this);
    QPushButton* del = makeButton(u"删除"_s, u"deleteButton"_s, this);

    auto* row = new QHBoxLayout;
    row->addWidget(input_, 1);
    row->addWidget(add);
    row->addWidget(del);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(row);

    connect(add, &QPushButton::clicked, this, &ProductTypeSettingsDialog::addType);
    connect(del, &QPushButton::clicked, this, &ProductTypeSettingsDialog::deleteType);
    reload();
    askBeforeDiscarding(this);
}

void ProductTypeSettingsDialog::reload()
{
    // The old row is kept and clamped. For example, row 3 of four becomes row 2 of three after a
    // delete, and no selection (-1) becomes row 0. setCurrentRow is skipped when the list is
    // empty.
    const int row = std::max(0, list_->currentRow());
    list_->clear();
    try {
        list_->addItems(products::productTypes(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
    if (list_->count() > 0)
        list_->setCurrentRow(std::min(row, list_->count() - 1));
}

void ProductTypeSettingsDialog::addType()
{
    if (!reportStatus(products::addProductType(db_, input_->text())))
        return;
    // Only a successful insert marks the dialog saved and reloads. A refused one leaves the typed
    // text in input_.
    markSaved(this);
    reload();
}

void ProductTypeSettingsDialog::deleteType()
{
    QListWidgetItem* item = list_->currentItem();
    if (!item)
        return;
    const QString type = item->text();
    // Reserved types are refused before the confirmation, so no one is asked to confirm a delete
    // that cannot happen. deleteProductType checks the same rule again.
    const QString refusal = products::typeDeleteRefusal(type);
    if (!refusal.isEmpty()) {
        Prompter::instance().inform(refusal);
        return;
    }
    if (!Prompter::instance().confirm(u"确实要删除["_s + type + u"]吗？"_s,
                                      Session::current().brandWord + u"桶装水配送管理"_s))
        return;
    reportStatus(products::deleteProductType(db_, type));
    reload();
}

}  // namespace wd
