#include "customers/regionforms.h"

#include "customers/regionservice.h"
#include "data/session.h"
#include "ui/formkit.h"
#include "ui/prompter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace wd::customers {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

QPushButton* button(const char* caption, const char* objectName, QWidget* parent)
{
    auto* b = new QPushButton(s(caption), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* lineEdit(const char* objectName, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    return e;
}

QTableView* grid(const char* objectName, RecordModel* model, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(objectName));
    setUpGrid(view, model, false);
    return view;
}

// After a reload the first row is current, as a grid over a freshly opened table has it.
void selectFirst(QTableView* view, RecordModel* model)
{
    if (model->rowCount() > 0)
        view->setCurrentIndex(model->index(0, 0));
}

void refused(const Status& st) { Prompter::instance().warn(st.message); }

// Runs a read for the form; a database failure is shown instead of ending the program.
template <class F>
void reading(F&& body)
{
    try {
        body();
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
}

}  // namespace

QString masterDataCaption() { return Session::current().brandWord + s("桶装水配送管理"); }

Tqvyu_shezhi::Tqvyu_shezhi(QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(QStringLiteral("Tqvyu_shezhi"));
    setWindowTitle(s("客户区域设置"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages_);

    auto* first = new QWidget;
    first->setObjectName(QStringLiteral("regionPage"));
    auto* fl = new QVBoxLayout(first);
    regionModel_ = new RecordModel({{s("区域"), s("区域")}}, this);
    regionGrid_ = grid("regionGrid", regionModel_, first);
    fl->addWidget(regionGrid_);
    auto* frow = new QHBoxLayout;
    regionName_ = lineEdit("regionName", first);
    auto* addRegionButton = button("添加", "regionAdd", first);
    auto* removeRegionButton = button("删除", "regionRemove", first);
    frow->addWidget(new QLabel(s("一级区域"), first));
    frow->addWidget(regionName_, 1);
    frow->addWidget(addRegionButton);
    frow->addWidget(removeRegionButton);
    fl->addLayout(frow);
    pages_->addTab(first, s("大区域设置"));

    auto* second = new QWidget;
    second->setObjectName(QStringLiteral("subRegionPage"));
    auto* sl = new QVBoxLayout(second);
    subRegionModel_ = new RecordModel({{s("区域"), s("区域")}, {s("小区域"), s("小区域")}}, this);
    subRegionGrid_ = grid("subRegionGrid", subRegionModel_, second);
    sl->addWidget(subRegionGrid_);
    auto* srow = new QHBoxLayout;
    parentRegion_ = new QComboBox(second);
    parentRegion_->setObjectName(QStringLiteral("parentRegion"));
    subRegionName_ = lineEdit("subRegionName", second);
    auto* addSubButton = button("添加", "subRegionAdd", second);
    auto* removeSubButton = button("删除", "subRegionRemove", second);
    srow->addWidget(new QLabel(s("一级区域"), second));
    srow->addWidget(parentRegion_, 1);
    srow->addWidget(new QLabel(s("二级区域"), second));
    srow->addWidget(subRegionName_, 1);
    srow->addWidget(addSubButton);
    srow->addWidget(removeSubButton);
    sl->addLayout(srow);
    pages_->addTab(second, s("小区域设置"));

    connect(addRegionButton, &QPushButton::clicked, this, &Tqvyu_shezhi::addRegion);
    connect(removeRegionButton, &QPushButton::clicked, this, &Tqvyu_shezhi::removeRegion);
    connect(addSubButton, &QPushButton::clicked, this, &Tqvyu_shezhi::addSubRegion);
    connect(removeSubButton, &QPushButton::clicked, this, &Tqvyu_shezhi::removeSubRegion);
    connect(pages_, &QTabWidget::currentChanged, this, &Tqvyu_shezhi::pageChanged);

    pages_->setCurrentIndex(0);
    reloadRegions();
}

void Tqvyu_shezhi::reloadRegions()
{
    reading([this] {
        Sql q(db_, s("select 区域 from 区域"));
        regionModel_->setRows(q.rowSet());
    });
    selectFirst(regionGrid_, regionModel_);
}

void Tqvyu_shezhi::reloadSubRegions()
{
    reading([this] { subRegionModel_->setRecords(subRegionRows(db_)); });
    selectFirst(subRegionGrid_, subRegionModel_);
}

void Tqvyu_shezhi::pageChanged(int index)
{
    if (index != 1)
        return;
    reloadSubRegions();
    parentRegion_->clear();
    reading([this] { parentRegion_->addItems(regionNames(db_)); });
    parentRegion_->setCurrentIndex(-1);
}

void Tqvyu_shezhi::addRegion()
{
    const Status st = customers::addRegion(db_, regionName_->text());
    if (!st)
        return refused(st);
    reloadRegions();
}

void Tqvyu_shezhi::removeRegion()
{
    if (!Prompter::instance().confirm(s("确实要删除吗？"), masterDataCaption()))
        return;
    const int row = currentRow(regionGrid_);
    if (row < 0 || row >= regionModel_->rowCount())
        return;
    const Status st = customers::removeRegion(db_, regionModel_->value(row, s("区域")).toString());
    if (!st)
        refused(st);
    reloadRegions();
}

void Tqvyu_shezhi::addSubRegion()
{
    const Status st = customers::addSubRegion(db_, parentRegion_->currentText(), subRegionName_->text());
    if (!st)
        return refused(st);
    reloadSubRegions();
}

void Tqvyu_shezhi::removeSubRegion()
{
    if (!Prompter::instance().confirm(s("确实要删除吗？"), masterDataCaption()))
        return;
    const int row = currentRow(subRegionGrid_);
    if (row < 0 || row >= subRegionModel_->rowCount())
        return;
    const Status st = customers::removeSubRegion(db_, subRegionModel_->value(row, s("区域")).toString(),
                                                 subRegionModel_->value(row, s("小区域")).toString());
    if (!st)
        refused(st);
    reloadSubRegions();
}

TFkehu_leixing::TFkehu_leixing(QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(QStringLiteral("TFkehu_leixing"));
    setWindowTitle(s("客户类型设置"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    model_ = new RecordModel({{s("客户类型"), s("客户类型")}, {s("提成"), s("提成"), RecordModel::Kind::Number}}, this);
    grid_ = grid("typeGrid", model_, this);
    layout->addWidget(grid_);
    auto* row = new QGridLayout;
    typeName_ = lineEdit("typeName", this);
    commission_ = lineEdit("typeCommission", this);
    auto* add = button("添加", "typeAdd", this);
    auto* remove = button("删除", "typeRemove", this);
    auto* batch = button("成批根据设置修改客户提成", "batchCommission", this);
    row->addWidget(new QLabel(s("客户类型"), this), 0, 0);
    row->addWidget(typeName_, 0, 1);
    row->addWidget(new QLabel(s("提成"), this), 0, 2);
    row->addWidget(commission_, 0, 3);
    row->addWidget(add, 0, 4);
    row->addWidget(remove, 0, 5);
    row->addWidget(batch, 1, 0, 1, 6);
    layout->addLayout(row);

    connect(add, &QPushButton::clicked, this, &TFkehu_leixing::addType);
    connect(remove, &QPushButton::clicked, this, &TFkehu_leixing::removeType);
    connect(batch, &QPushButton::clicked, this, &TFkehu_leixing::applyCommissions);

    reading([this] { repairTypeCommissions(db_); });
    reload();
}

void TFkehu_leixing::reload()
{
    reading([this] { model_->setRecords(customerTypeRows(db_)); });
    selectFirst(grid_, model_);
}

void TFkehu_leixing::addType()
{
    const Status st = addCustomerType(db_, typeName_->text(), commission_->text());
    if (!st)
        return refused(st);
    reload();
}

void TFkehu_leixing::removeType()
{
    const int row = currentRow(grid_);
    const QString name = row >= 0 && row < model_->rowCount() ? model_->value(row, s("客户类型")).toString() : QString();
    if (!Prompter::instance().confirm(s("确实要删除[") + name + s("]吗？"), masterDataCaption()))
        return;
    if (row < 0 || row >= model_->rowCount())
        return;
    const Status st = removeCustomerType(db_, name);
    if (!st)
        refused(st);
    reload();
}

void TFkehu_leixing::applyCommissions()
{
    const Status st = applyTypeCommissions(db_);
    if (!st)
        return refused(st);
    Prompter::instance().inform(s("全部修改完毕"));
}

}  // namespace wd::customers
