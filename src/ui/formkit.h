#pragma once
// Small pieces the forms share: grids with the title-click sort, the current
// row of a sorted grid, Enter moving between fields, and showing a failed operation.

#include "data/sql.h"
#include "ui/recordmodel.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace wd {

using namespace Qt::StringLiterals;

class HeaderSortCycle;
struct NavContext;

// A read-only grid over a record model, sortable by clicking a title.
struct Grid {
    QTableView* view = nullptr;
    RecordModel* model = nullptr;
    HeaderSortCycle* sort = nullptr;

    Grid() = default;
    Grid(QWidget* parent, QList<RecordModel::Column> columns, const QString& objectName = u"grid"_s);
    // The model row of the grid's current row, -1 when there is none.
    int currentRow() const;
    // Reloads the rows, keeping the sort and, where it still exists, the current row number.
    void setRows(RowSet rows);
    void setRecords(const QList<QSqlRecord>& records);
};

// Makes a view a grid that selects whole rows, one at a time, and cannot be edited in place;
// shows model when one is given (a sorting grid hands its proxy to the view itself).
void setUpGrid(QTableView* view, QAbstractItemModel* model = nullptr, bool rowNumbers = true);
// The source-model row under a grid's current index, through any sort proxy; -1 for none.
int currentRow(const QTableView* view);

QPushButton* makeButton(const QString& text, const QString& objectName, QWidget* parent);

// A drop-down as wide as `chars` characters whatever texts it lists, so that one long stored
// name cannot widen its form; a text too long for it is shown whole in a tool tip (the box's
// own and each entry's in the list).
void keepComboWidth(QComboBox* box, int chars);

// Enter in one field moves the focus to the next, instead of closing the dialog.
class EnterMoves : public QObject {
public:
    explicit EnterMoves(QObject* parent) : QObject(parent) {}
    void add(QWidget* from, QWidget* to);
    // Enter in from presses button and goes no further: a search field must not also press
    // the dialog's default button with the same key.
    void press(QWidget* from, QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QObject*, QWidget*> next_;
    QHash<QObject*, QPushButton*> press_;
};

// Shows the refusal or error of a failed operation; true when it succeeded.
bool reportStatus(const Status& status);
// Shows a database error that ended a command.
void reportError(const QString& text);

// Runs a read for a window: a database failure is shown instead of ending the program. True
// when the read went through.
template <class F>
bool readOrReport(F&& body)
{
    try {
        body();
        return true;
    } catch (const SqlError& e) {
        reportError(e.text());
        return false;
    }
}

// Runs a read for a window and gives what it read; a database failure is shown and gives an
// empty value instead.
template <class F>
auto readOrEmpty(F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const SqlError& e) {
        reportError(e.text());
        return {};
    }
}

// A field for an amount (digits and up to four decimals) or, whole, for a count (digits only,
// full-width ones too, as input methods type them).
QLineEdit* amountEdit(const QString& objectName, QWidget* parent, bool whole = false);

// Opens the customer list for the clerk to pick a customer in the given picker mode (context
// may add a search). chosen runs with the picked id only while receiver still exists: the
// clerk may close the asking window before picking.
void pickCustomer(QWidget* opener, const QString& mode, QObject* receiver, std::function<void(qint64)> chosen,
                  const NavContext& context);
void pickCustomer(QWidget* opener, const QString& mode, QObject* receiver, std::function<void(qint64)> chosen);

// A date picker on today (the program clock), ISO display, with a pop-up calendar.
QDateEdit* makeDateEdit(const QString& objectName, QWidget* parent);
// Room the window manager's frame takes around a window (borders and title bar).
inline constexpr int kFrameWidth = 16;
inline constexpr int kFrameHeight = 48;
// Sizes a window as asked, but no larger than the screen leaves room for it with its frame,
// so that a 1024×768 desk shows the whole window.
void resizeWithinScreen(QWidget* window, int width, int height);
// Shows text in the box, adding it to the list when the box does not hold it.
void showComboText(QComboBox* box, const QString& text);

}  // namespace wd
