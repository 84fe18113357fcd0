/*
 * Builds the two master-data dialogs on top of the region and customer-type services. Each button
 * handler passes the typed or selected values to a service call and shows a refused Status through
 * Prompter; on success it marks the dialog saved and reloads its grid. Reloads go through reading,
 * so a database error becomes a warning, and then make the first row current. The sub-region tab
 * is filled only when it is shown, and its parent list is rebuilt each time.
 */
#include "customers/regionforms.h"

#include "customers/regionservice.h"
#include "data/session.h"
#include "ui/deskkeys.h"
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

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

QPushButton* button(const char* caption, const char* objectName, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    // Not auto-default, so Enter in a line edit does not press this button.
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
    // With no rows nothing is made current; the remove handlers check the row range themselves.
    if (model->rowCount() > 0)
        view->setCurrentIndex(model->index(0, 0));
}

void refused(const Status& st) { Prompter::instance().warn(st.message); }

// Runs a read for the form; a database failure is shown instead of ending the program.
template <class F>
void reading(F&& body)
{
    // Only SqlError is caught; any other exception passes on to the caller.
    try {
        body();
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
}

}  // namespace

// The current session's brand word followed by a fixed title.
QString masterDataCaption() { return Session::current().brandWord + u"桶装水配送管理"_s; }

RegionSettingsDialog::RegionSettingsDialog(QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"Tqvyu_shezhi"_s);
    setWindowTitle(u"客户区域设置"_s);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"pages"_s);
    layout->addWidget(pages_);

    auto* first = new QWidget;
    first->setObjectName(u"regionPage"_s);
    auto* fl = new QVBoxLayout(first);
    regionModel_ = new RecordModel({{u"区域"_s, u"区域"_s}}, this);
    regionGrid_ = grid("regionGrid", regionModel_, first);
    fl->addWidget(regionGrid_);
    auto* frow = new QHBoxLayout;
    regionName_ = lineEdit("regionName", first);
    auto* addRegionButton = button("添加", "regionAdd", first);
    auto* removeRegionButton = button("删除", "regionRemove", first);
    frow->addWidget(new QLabel(u"一级区域"_s, first));
    frow->addWidget(regionName_, 1);
    frow->addWidget(addRegionButton);
    frow->addWidget(removeRegionButton);
    fl->addLayout(frow);
    pages_->addTab(first, u"大区域设置"_s);

    auto* second = new QWidget;
    second->setObjectName(u"subRegionPage"_s);
    auto* sl = new QVBoxLayout(second);
    subRegionModel_ = new RecordModel({{u"区域"_s, u"区域"_s}, {u"小区域"_s, u"小区域"_s}}, this);
    subRegionGrid_ = grid("subRegionGrid", subRegionModel_, second);
    sl->addWidget(subRegionGrid_);
    auto* srow = new QHBoxLayout;
    parentRegion_ = new QComboBox(second);
    parentRegion_->setObjectName(u"parentRegion"_s);
    subRegionName_ = lineEdit("subRegionName", second);
    auto* addSubButton = button("添加", "subRegionAdd", second);
    auto* removeSubButton = button("删除", "subRegionRemove", second);
    srow->addWidget(new QLabel(u"一级区域"_s, second));
    srow->addWidget(parentRegion_, 1);
    srow->addWidget(new QLabel(u"二级区域"_s, second));
    srow->addWidget(subRegionName_, 1);
    srow->addWidget(addSubButton);
    srow->addWidget(removeSubButton);
    sl->addLayout(srow);
    pages_->addTab(second, u"小区域设置"_s);

    connect(addRegionButton, &QPushButton::clicked, this, &RegionSettingsDialog::addRegion);
    connect(removeRegionButton, &QPushButton::clicked, this, &RegionSettingsDialog::removeRegion);
    connect(addSubButton, &QPushButton::clicked, this, &RegionSettingsDialog::addSubRegion);
    connect(removeSubButton, &QPushButton::clicked, this, &RegionSettingsDialog::removeSubRegion);
    connect(pages_, &QTabWidget::currentChanged, this, &RegionSettingsDialog::pageChanged);

    // Only the region tab is loaded now; the sub-region tab loads through pageChanged when it is
    // switched to.
    pages_->setCurrentIndex(0);
    reloadRegions();
    askBeforeDiscarding(this);
}

void RegionSettingsDialog::reloadRegions()
{
    reading([this] { regionModel_->setRows(RowSet::fromColumn(u"区域"_s, regionNames(db_))); });
    selectFirst(regionGrid_, regionModel_);
}

void RegionSettingsDialog::reloadSubRegions()
{
    // subRegionRows yields the fields 区域 and 小区域, matching the model's two columns.
    reading([this] { subRegionModel_->setRecords(subRegionRows(db_)); });
    selectFirst(subRegionGrid_, subRegionModel_);
}

void RegionSettingsDialog::pageChanged(int index)
{
    // Every switch to the sub-region tab reloads its grid and refills the parent list, so regions
    // added or removed on the first tab show up there.
    if (index != 1)
        return;
    reloadSubRegions();
    parentRegion_->clear();
    reading([this] { parentRegion_->addItems(regionNames(db_)); });
    // No parent is preselected, so addSubRegion gets empty text and refuses with 请选择大区域信息 until
    // one is picked.
    parentRegion_->setCurrentIndex(-1);
}

void RegionSettingsDialog::addRegion()
{
    const Status st = customers::addRegion(db_, regionName_->text());
    // On refusal the typed name stays in the field and the grid is not reloaded.
    if (!st)
        return refused(st);
    markSaved(this);
    reloadRegions();
}

void RegionSettingsDialog::removeRegion()
{
    // Confirmation comes before the row is looked up; with no valid current row the handler stops
    // after the prompt without writing.
    if (!Prompter::instance().confirm(u"确实要删除吗？"_s, masterDataCaption()))
        return;
    const int row = currentRow(regionGrid_);
    if (row < 0 || row >= regionModel_->rowCount())
        return;
    const Status st = customers::removeRegion(db_, regionModel_->value(row, u"区域"_s).toString());
    if (!st)
        refused(st);
    // Reloaded even after a refusal, so the grid shows what the table now holds.
    reloadRegions();
}

void RegionSettingsDialog::addSubRegion()
{
    // The combo's current text is passed as is; with no item chosen it is empty.
    const Status st = customers::addSubRegion(db_, parentRegion_->currentText(), subRegionName_->text());
    if (!st)
        return refused(st);
    markSaved(this);
    reloadSubRegions();
}

void RegionSettingsDialog::removeSubRegion()
{
    if (!Prompter::instance().confirm(u"确实要删除吗？"_s, masterDataCaption()))
        return;
    const int row = currentRow(subRegionGrid_);
    if (row < 0 || row >= subRegionModel_->rowCount())
        return;
    // A sub-region is keyed by its parent and its own name, both read from the grid row.
    const Status st = customers::removeSubRegion(db_, subRegionModel_->value(row, u"区域"_s).toString(),
                                                 subRegionModel_->value(row, u"小区域"_s).toString());
    if (!st)
        refused(st);
    reloadSubRegions();
}

CustomerTypeSettingsDialog::CustomerTypeSettingsDialog(QWidget* parent, QSqlDatabase db) : QDialog(parent), db_(db)
{
    setObjectName(u"TFkehu_leixing"_s);
    setWindowTitle(u"客户类型设置"_s);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    model_ = new RecordModel({{u"客户类型"_s, u"客户类型"_s}, {u"提成"_s, u"提成"_s, RecordModel::Kind::Number}}, this);
    grid_ = grid("typeGrid", model_, this);
    layout->addWidget(grid_);
    auto* row = new QGridLayout;
    typeName_ = lineEdit("typeName", this);
    commission_ = lineEdit("typeCommission", this);
    auto* add = button("添加", "typeAdd", this);
    auto* remove = button("删除", "typeRemove", this);
    auto* batch = button("成批根据设置修改客户提成", "batchCommission", this);
    row->addWidget(new QLabel(u"客户类型"_s, this), 0, 0);
    row->addWidget(typeName_, 0, 1);
    row->addWidget(new QLabel(u"提成"_s, this), 0, 2);
    row->addWidget(commission_, 0, 3);
    row->addWidget(add, 0, 4);
    row->addWidget(remove, 0, 5);
    row->addWidget(batch, 1, 0, 1, 6);
    layout->addLayout(row);

    connect(add, &QPushButton::clicked, this, &CustomerTypeSettingsDialog::addType);
    connect(remove, &QPushButton::clicked, this, &CustomerTypeSettingsDialog::removeType);
    connect(batch, &QPushButton::clicked, this, &CustomerTypeSettingsDialog::applyCommissions);

    // Empty commissions are set to 0 before the first load, so the grid shows them as numbers.
    reading([this] { repairTypeCommissions(db_); });
    reload();
    askBeforeDiscarding(this);
}

void CustomerTypeSettingsDialog::reload()
{
    reading([this] { model_->setRecords(customerTypeRows(db_)); });
    selectFirst(grid_, model_);
}

void CustomerTypeSettingsDialog::addType()
{
    const Status st = addCustomerType(db_, typeName_->text(), commission_->text());
    if (!st)
        return refused(st);
    markSaved(this);
    reload();
}

void CustomerTypeSettingsDialog::removeType()
{
    const int row = currentRow(grid_);
    // The name is read first so the prompt can name the type; with no valid row it is empty and
    // nothing is removed after the prompt.
    const QString name = row >= 0 && row < model_->rowCount() ? model_->value(row, u"客户类型"_s).toString() : QString();
    if (!Prompter::instance().confirm(u"确实要删除["_s + name + u"]吗？"_s, masterDataCaption()))
        return;
    if (row < 0 || row >= model_->rowCount())
        return;
    // Deletes by name only; the row index is not passed on.
    const Status st = removeCustomerType(db_, name);
    if (!st)
        refused(st);
    reload();
}

void CustomerTypeSettingsDialog::applyCommissions()
{
    // Runs without a confirmation. Success is reported with an information prompt rather than a
    // reload, since only customer rows change, not the type grid.
    const Status st = applyTypeCommissions(db_);
    if (!st)
        return refused(st);
    Prompter::instance().inform(u"全部修改完毕"_s);
}

}  // namespace wd::customers
