#pragma once
// The order board at the centre of the main window: the filter panel, the grid of order lines
// coloured by state with its footer sums, the colour legend and today's figures.

#include "shell/boardservice.h"
#include "ui/navigator.h"
#include "ui/recordmodel.h"

#include <QColor>
#include <QDate>
#include <QSqlDatabase>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

namespace wd {
class HeaderSortCycle;
}

namespace wd::shell {

// The grid's model: the lines with their state, painted by it while colour display is on.
class BoardModel : public RecordModel {
    Q_OBJECT
public:
    explicit BoardModel(QObject* parent = nullptr);
    void setLines(RowSet lines);
    void setColoured(bool on);
    bool coloured() const { return coloured_; }
    LineState state(int row) const { return states_.at(row); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<LineState> states_;
    bool coloured_ = false;
};

class OrderBoard : public QWidget {
    Q_OBJECT
public:
    explicit OrderBoard(QSqlDatabase db, QWidget* parent = nullptr);

    // What showing the main window does for the board: both date pickers to today, the special
    // display mode's columns hidden, the colour flag loaded, then a refresh.
    void start();
    bool started() const { return started_; }

    // Today's lines with the worker filter and order of the panel, and today's figures; the
    // region, state and time choices of the panel are not applied.
    void refresh();
    // "查询": the whole filter panel.
    void query();
    // "查询未发货" / "查询未收款": all regions, today's unshipped (unpaid) lines.
    void queryUnshipped();
    void queryUnpaid();
    // "显示查询条件" / "隐藏查询条件"
    void toggleFilterPanel();
    bool filterPanelShown() const;
    // "导出到EXCEL": the board's lines, every column of the line but its number.
    void exportLines();
    // As ticking or unticking "需要颜色显示": stores the flag and runs the query.
    void setColourDisplay(bool on);
    bool colourDisplay() const;

    // The current line for the commands that act on it, with every line id in board order.
    NavContext selectedLine() const;
    QList<qint64> lineIds() const;

    // Places a button of the main window into the panel: "查询" beside the panel's groups,
    // "查询未发货" and "查询未收款" into the worker group.
    void placeButton(const QString& caption, QPushButton* button);
    // Places a panel of another subsystem (the open call windows) below today's figures.
    void addSideWidget(QWidget* widget);

    // The panel as it stands.
    BoardFilter panelFilter() const;

    // Each "..." button is enabled while its query form exists and the operator has its right.
    void updateMoreButtons();

    QTableView* grid() const { return grid_; }
    BoardModel* model() const { return model_; }
    HeaderSortCycle* sort() const { return sort_; }
    const TodayFigures& figures() const { return figures_; }
    QString caption() const;

    static QColor stateColour(LineState state);
    static QString stateLegend(LineState state);

signals:
    void filterPanelToggled(bool shown);
    // The grid asks for the board's pop-up menu at a global position.
    void contextMenuAt(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel(QVBoxLayout* outer);
    void buildGrid(QHBoxLayout* row);
    void buildSide(QHBoxLayout* row);
    bool load(BoardLoad kind);
    void showLines(BoardLines lines);
    void showFigures();
    void computeFigures();
    void fillWorkers();
    void fillRegions();
    void fillSubRegions();
    void updateRegionControls();
    void openMore(const QString& command);
    void applyHiddenColumns();
    void syncFooterWidths();
    QString todayCaption() const;
    QString dateText(const QDate& d) const;

    QSqlDatabase db_;
    BoardService service_;
    bool started_ = false;
    TodayFigures figures_;

    QWidget* panel_ = nullptr;
    QRadioButton* allRegions_ = nullptr;
    QRadioButton* someRegions_ = nullptr;
    QComboBox* region_ = nullptr;
    QComboBox* subRegion_ = nullptr;
    QCheckBox* workerOn_ = nullptr;
    QComboBox* worker_ = nullptr;
    QHBoxLayout* workerButtons_ = nullptr;
    QVBoxLayout* queryButtonSlot_ = nullptr;
    QRadioButton* byTime_ = nullptr;
    QRadioButton* byRegion_ = nullptr;
    QList<QRadioButton*> states_;
    QRadioButton* todayOnly_ = nullptr;
    QRadioButton* period_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;

    QGroupBox* gridGroup_ = nullptr;
    QTableView* grid_ = nullptr;
    BoardModel* model_ = nullptr;
    HeaderSortCycle* sort_ = nullptr;
    QTableView* footer_ = nullptr;
    QStandardItemModel* footerModel_ = nullptr;

    QCheckBox* colour_ = nullptr;
    QList<QLabel*> figureValues_;  // by Figure
    QList<QLabel*> orderedLabels_;
    QList<QPair<QPushButton*, QString>> moreButtons_;
    QDate shownFrom_, shownTo_;  // the days of the lines shown
    QVBoxLayout* side_ = nullptr;
};

}  // namespace wd::shell
