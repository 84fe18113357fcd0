#include "ui/formkit.h"

#include "ui/headersort.h"
#include "ui/prompter.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

namespace wd {

Grid::Grid(QWidget* parent, QList<RecordModel::Column> columns, const QString& objectName)
{
    view = new QTableView(parent);
    view->setObjectName(objectName);
    model = new RecordModel(std::move(columns), view);
    sort = new HeaderSortCycle(view, model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->horizontalHeader()->setStretchLastSection(true);
}

int Grid::currentRow() const
{
    const QModelIndex index = view->currentIndex();
    if (!index.isValid())
        return -1;
    return sort->proxy()->mapToSource(index).row();
}

void Grid::setRecords(QList<QSqlRecord> records)
{
    const int row = view->currentIndex().isValid() ? view->currentIndex().row() : 0;
    model->setRecords(std::move(records));
    sort->reapply();
    const int rows = sort->proxy()->rowCount();
    if (rows > 0)
        view->setCurrentIndex(sort->proxy()->index(std::min(row, rows - 1), 0));
}

QPushButton* makeButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

void EnterMoves::add(QWidget* from, QWidget* to)
{
    from->installEventFilter(this);
    next_.insert(from, to);
}

bool EnterMoves::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && next_.contains(watched)) {
            next_.value(watched)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool reportStatus(const Status& status)
{
    if (!status.ok)
        Prompter::instance().inform(status.message);
    return status.ok;
}

void reportError(const QString& text) { Prompter::instance().warn(text); }

}  // namespace wd
