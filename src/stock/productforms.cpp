#include "stock/productforms.h"

#include "data/session.h"
#include "ui/prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace wd {

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }

void setComboText(QComboBox* combo, const QString& text)
{
    int i = combo->findText(text, Qt::MatchExactly);
    if (i < 0 && !text.isEmpty()) {
        combo->addItem(text);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}
}  // namespace

// ---- Product list

Tshangpin_list::Tshangpin_list(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      grid_(this, {{s("产品编号"), s("产品编号")},
                   {s("产品类型"), s("产品类型")},
                   {s("产品名称"), s("产品名称")},
                   {s("产品单位"), s("产品单位")},
                   {s("销售单价"), s("单价"), RecordModel::Kind::Money},
                   {s("进货价"), s("进货价"), RecordModel::Kind::Money},
                   {s("水票单价"), s("水票优惠单价"), RecordModel::Kind::Money},
                   {s("配送提成"), s("业务员提成"), RecordModel::Kind::Money},
                   {s("空桶名称"), s("空桶名称")}})
{
    setObjectName(s("Tshangpin_list"));
    setWindowTitle(s("商品列表"));
    resize(900, 480);

    auto* buttons = new QHBoxLayout;
    QPushButton* add = makeButton(s("新建"), s("newButton"), this);
    QPushButton* edit = makeButton(s("修改"), s("editButton"), this);
    QPushButton* del = makeButton(s("删除"), s("deleteButton"), this);
    QPushButton* types = makeButton(s("类型设置"), s("typesButton"), this);
    QPushButton* exit = makeButton(s("退出"), s("exitButton"), this);
    for (QPushButton* b : {add, edit, del, types, exit})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(grid_.view, 1);
    layout->addWidget(new QLabel(s("不要将这里的产品名称设置为[XX空桶]，本软件空桶名称和水产品名称是一一对应的"), this));
    layout->addWidget(new QLabel(s("不要在这里的产品名称里设置[XX水票]，本软件水票名称和水产品名称是一一对应的"), this));

    connect(add, &QPushButton::clicked, this, &Tshangpin_list::newProduct);
    connect(edit, &QPushButton::clicked, this, &Tshangpin_list::editProduct);
    connect(grid_.view, &QTableView::doubleClicked, this, &Tshangpin_list::editProduct);
    connect(del, &QPushButton::clicked, this, &Tshangpin_list::deleteProduct);
    connect(types, &QPushButton::clicked, this, [this] {
        TFshangpin_leixing form(db_, this);
        form.exec();
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    reload();
}

void Tshangpin_list::reload()
{
    try {
        grid_.setRecords(products::productRows(db_));
    } catch (const SqlError& e) {
        reportError(e.text());
    }
}

qint64 Tshangpin_list::currentId() const
{
    const int row = grid_.currentRow();
    return row < 0 ? 0 : grid_.model->record(row).value(s("id")).toLongLong();
}

void Tshangpin_list::openForm(qint64 id)
{
    Tshangpin_add form(db_, id, this);
    if (form.loaded())
        form.exec();
    else
        Prompter::instance().inform(s("该商品已不存在！！"));
    reload();
}

void Tshangpin_list::newProduct() { openForm(0); }

void Tshangpin_list::editProduct()
{
    if (const qint64 id = currentId())
        openForm(id);
}

void Tshangpin_list::deleteProduct()
{
    const qint64 id = currentId();
    if (!id)
        return;
    if (!Prompter::instance().confirm(s("删除该商品后，库存数量也同时删除，确实要继续吗？"),
                                      Session::current().confirmCaption()))
        return;
    reportStatus(products::deleteProduct(db_, id));
    reload();
}

// ---- Product form

Tshangpin_add::Tshangpin_add(QSqlDatabase db, qint64 id, QWidget* parent) : QDialog(parent), db_(db), id_(id)
{
    setObjectName(s("Tshangpin_add"));
    setWindowTitle(s("商品添加"));
    setMinimumWidth(340);

    auto named = [this](QLineEdit* e, const char* objectName) {
        e->setObjectName(QString::fromLatin1(objectName));
        return e;
    };
    name_ = named(new QLineEdit(this), "nameEdit");
    unit_ = named(new QLineEdit(this), "unitEdit");
    price_ = named(new QLineEdit(this), "priceEdit");
    commission_ = named(new QLineEdit(this), "commissionEdit");
    // Only digits and one decimal point can be typed.
    commission_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), commission_));
    purchasePrice_ = named(new QLineEdit(this), "purchasePriceEdit");
    ticketPrice_ = named(new QLineEdit(this), "ticketPriceEdit");
    type_ = new QComboBox(this);
    type_->setObjectName(s("typeCombo"));
    code_ = named(new QLineEdit(this), "codeEdit");
    bucket_ = new QComboBox(this);
    bucket_->setObjectName(s("bucketCombo"));
    bucket_->setEditable(true);

    auto* form = new QFormLayout;
    form->addRow(s("产品名称"), name_);
    form->addRow(s("产品单位"), unit_);
    form->addRow(s("销售单价"), price_);
    form->addRow(s("送水员提成"), commission_);
    form->addRow(s("进货单价"), purchasePrice_);
    form->addRow(s("水票优惠单价"), ticketPrice_);
    form->addRow(s("产品类型"), type_);
    form->addRow(s("自编码"), code_);
    form->addRow(s("空桶名称"), bucket_);

    QPushButton* ok = makeButton(s("确定"), s("okButton"), this);
    ok->setAutoDefault(true);
    QPushButton* cancel = makeButton(s("取消"), s("cancelButton"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* note = new QLabel(s("只有产品类型设置为“桶装水”，才可以进行空桶入库操作。"), this);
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

    connect(ok, &QPushButton::clicked, this, &Tshangpin_add::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    try {
        type_->addItems(products::productTypes(db_));
        bucket_->addItems(products::bucketNames(db_));
        type_->setCurrentIndex(-1);
        bucket_->setCurrentIndex(-1);
        bucket_->setEditText(QString());
        if (id_ != 0) {
            products::ProductFields f;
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
            bucket_->setEditText(f.bucketName);
        }
    } catch (const SqlError& e) {
        loaded_ = false;
        reportError(e.text());
    }

    // A new bucket-water product names its empty bucket after itself while it is typed.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (id_ == 0 && type_->currentText() == s(products::kBucketWater))
            bucket_->setEditText(text);
    });
}

products::ProductFields Tshangpin_add::fields() const
{
    return {name_->text(),       unit_->text(),        price_->text(), commission_->text(), purchasePrice_->text(),
            ticketPrice_->text(), type_->currentText(), code_->text(),  bucket_->currentText()};
}

void Tshangpin_add::save()
{
    if (reportStatus(products::saveProduct(db_, id_, fields(), &savedId_)))
        accept();
}

// ---- Product types

TFshangpin_leixing::TFshangpin_leixing(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(s("TFshangpin_leixing"));
    setWindowTitle(s("商品类型"));
    list_ = new QListWidget(this);
    list_->setObjectName(s("typeList"));
    input_ = new QLineEdit(this);
    input_->setObjectName(s("typeEdit"));
    QPushButton* add = makeButton(s("添加"), s("addButton"), this);
    QPushButton* del = makeButton(s("删除"), s("deleteButton"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(input_, 1);
    row->addWidget(add);
    row->addWidget(del);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(row);

    connect(add, &QPushButton::clicked, this, &TFshangpin_leixing::addType);
    connect(del, &QPushButton::clicked, this, &TFshangpin_leixing::deleteType);
    reload();
}

void TFshangpin_leixing::reload()
{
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

void TFshangpin_leixing::addType()
{
    if (reportStatus(products::addProductType(db_, input_->text())))
        reload();
}

void TFshangpin_leixing::deleteType()
{
    QListWidgetItem* item = list_->currentItem();
    if (!item)
        return;
    const QString type = item->text();
    const QString refusal = products::typeDeleteRefusal(type);
    if (!refusal.isEmpty()) {
        Prompter::instance().inform(refusal);
        return;
    }
    if (!Prompter::instance().confirm(s("确实要删除[") + type + s("]吗？"),
                                      Session::current().brandWord + s("桶装水配送管理")))
        return;
    reportStatus(products::deleteProductType(db_, type));
    reload();
}

}  // namespace wd
