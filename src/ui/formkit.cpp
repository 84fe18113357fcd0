/*
 * Builds the pieces the forms share. Grid makes a QTableView, a RecordModel parented to that view,
 * and a HeaderSortCycle whose proxy the view shows. currentRow maps a view index back through
 * proxies to the model row. EnterMoves, TextTip and EntryTips are event filters installed on the
 * widgets they serve. pickCustomer opens the customer list through the Navigator, guarding the
 * callback with a QPointer to its receiver.
 */
#include "ui/formkit.h"

#include "data/clock.h"

#include "ui/captions.h"
#include "ui/headersort.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDateEdit>
#include <QHelpEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolTip>

namespace wd {

Grid::Grid(QWidget* parent, QList<RecordModel::Column> columns, const QString& objectName)
{
    view = new QTableView(parent);
    view->setObjectName(objectName);
    model = new RecordModel(std::move(columns), view);
    sort = new HeaderSortCycle(view, model);
    // No model is passed here, because the view shows the sort proxy and not the record model.
    setUpGrid(view);
    view->verticalHeader()->setDefaultSectionSize(22);
}

int Grid::currentRow() const { return wd::currentRow(view); }

void Grid::setRecords(const QList<QSqlRecord>& records) { setRows(RowSet::fromRecords(records)); }

void Grid::setRows(RowSet rows)
{
    // This is the view's row number, so it is counted in sorted order; with no current index it is
    // 0. For example, row 7 selected and a reload of 5 rows selects row 4.
    const int row = view->currentIndex().isValid() ? view->currentIndex().row() : 0;
    model->setRows(std::move(rows));
    // The sort is reapplied before a row is chosen, so the remembered row number counts in the
    // clicked order.
    sort->reapply();
    const int shown = sort->proxy()->rowCount();
    if (shown > 0)
        view->setCurrentIndex(sort->proxy()->index(std::min(row, shown - 1), 0));
}

void setUpGrid(QTableView* view, QAbstractItemModel* model, bool rowNumbers)
{
    if (model)
        view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setStretchLastSection(true);
    if (!rowNumbers)
        view->verticalHeader()->setVisible(false);
}

int currentRow(const QTableView* view)
{
    QModelIndex index = view->currentIndex();
    // The loop unwraps any chain of proxies until the index belongs to a model that is not a
    // proxy; with no current index it gives -1.
    while (index.isValid()) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
        if (!proxy)
            break;
        index = proxy->mapToSource(index);
    }
    return index.isValid() ? index.row() : -1;
}

QPushButton* makeButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    // The button is not auto-default, so taking the focus does not make it the dialog's default
    // button.
    b->setAutoDefault(false);
    return b;
}

namespace {

// The box's tool tip is its current text, however that text was put there.
class TextTip : public QObject {
public:
    explicit TextTip(QComboBox* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The tip is refreshed on every tip request, which covers text set without
        // currentTextChanged. Passing the event on lets the box show the tip.
        if (event->type() == QEvent::ToolTip)
            box_->setToolTip(box_->currentText());
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox* box_;
};

// Shows the whole text of the list entry under the mouse.
class EntryTips : public QObject {
public:
    explicit EntryTips(QAbstractItemView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        auto* help = static_cast<QHelpEvent*>(event);
        // The filter is installed on the viewport, so pos() is in viewport coordinates, as indexAt
        // expects.
        const QString text = view_->indexAt(help->pos()).data().toString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, view_->viewport());
        // Returning true keeps the view's own tip handling from also running; an empty entry hides
        // any tip already shown.
        return true;
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

void keepComboWidth(QComboBox* box, int chars)
{
    // Width comes from chars rather than from the longest entry.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(chars);
    box->view()->setTextElideMode(Qt::ElideRight);
    box->view()->viewport()->installEventFilter(new EntryTips(box->view()));
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box](const QString& text) { box->setToolTip(text); });
    box->installEventFilter(new TextTip(box));
}

void EnterMoves::add(QWidget* from, QWidget* to)
{
    from->installEventFilter(this);
    next_.insert(from, to);
}

void EnterMoves::press(QWidget* from, QPushButton* button)
{
    from->installEventFilter(this);
    press_.insert(from, button);
}

bool EnterMoves::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // next_ is checked before press_, so a widget registered in both moves the focus.
        // Consuming Enter keeps it from reaching the dialog's default button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && next_.contains(watched)) {
            next_.value(watched)->setFocus(Qt::TabFocusReason);
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && press_.contains(watched)) {
            press_.value(watched)->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool reportStatus(const Status& status)
{
    // Only failures are shown; success is silent.
    if (!status.ok)
        Prompter::instance().inform(status.message);
    return status.ok;
}

void reportError(const QString& text) { Prompter::instance().warn(text); }

QDateEdit* makeDateEdit(const QString& objectName, QWidget* parent)
{
    auto* e = new QDateEdit(Clock::instance().today(), parent);
    e->setObjectName(objectName);
    e->setDisplayFormat(u"yyyy-MM-dd"_s);
    e->setCalendarPopup(true);
    return e;
}

void resizeWithinScreen(QWidget* window, int width, int height)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1024×768 area is assumed. Asking 1100×800 there gives 1008×720.
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    window->resize(qMin(width, room.width() - kFrameWidth), qMin(height, room.height() - kFrameHeight));
}

void showComboText(QComboBox* box, const QString& text)
{
    // When the text is not found and is not empty, it is appended and selected. An empty text that
    // is not found gives index -1, which clears the selection.
    int at = box->findText(text, Qt::MatchExactly);
    if (at < 0 && !text.isEmpty()) {
        box->addItem(text);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
    if (box->isEditable())
        box->setEditText(text);
}

QLineEdit* amountEdit(const QString& objectName, QWidget* parent, bool whole)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(whole ? u"[0-9０-９]*"_s : u"[0-9]*\\.?[0-9]{0,4}"_s), e));
    return e;
}

void pickCustomer(QWidget* opener, const QString& mode, QObject* receiver, std::function<void(qint64)> chosen,
                  const NavContext& context)
{
    // The context is copied, so setting mode and onPick leaves the caller's context unchanged.
    NavContext ctx = context;
    ctx.mode = mode;
    // If receiver is deleted before the clerk picks, the pick is dropped instead of calling into a
    // closed window.
    ctx.onPick = [guard = QPointer<QObject>(receiver), chosen = std::move(chosen)](qint64 id) {
        if (guard)
            chosen(id);
    };
    Navigator::instance().open(captions::kCustomerRecords, opener, ctx);
}

void pickCustomer(QWidget* opener, const QString& mode, QObject* receiver, std::function<void(qint64)> chosen)
{
    // This overload opens the list with an empty context, so no search is added.
    pickCustomer(opener, mode, receiver, std::move(chosen), NavContext{});
}

}  // namespace wd
