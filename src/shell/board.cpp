/*
 * Builds the order board: a filter panel on top, then the grid of order lines with a one-row
 * footer of sums, and a side column holding the colour legend and today's figures. Lines come from
 * `service_` for a `BoardLoad` kind and the panel's `BoardFilter`. `showLines` hands them to
 * `BoardModel`, which derives one state per line for colouring, resets the header sort, fills the
 * footer and puts the cursor on the last line. Today's figures are computed separately into
 * `figures_` and written to the side labels. Refreshes triggered by `ordersChanged` only run after
 * `start()` has set `started_`, and every `SqlError` is caught and shown through `Prompter`.
 */
#include "shell/board.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "shell/rights.h"
#include "ui/captions.h"
#include "ui/formkit.h"
#include "ui/gridexport.h"
#include "ui/headersort.h"
#include "ui/prompter.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace wd::shell {

namespace {

// A drop-down that asks for its items again each time it opens.
class RefillingComboBox : public QComboBox {
public:
    // The callback is stored and run on every popup, so the list is rebuilt each time the user
    // opens it.
    RefillingComboBox(std::function<void()> refill, QWidget* parent) : QComboBox(parent), refill_(std::move(refill)) {}
    void showPopup() override
    {
        // Runs before the base popup so that items the callback clears and re-adds are the ones
        // the popup shows.
        refill_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> refill_;
};

// The text check comes first, so a non-numeric column is Text even when its field is one of the
// three money fields; a numeric "提成" is Money, and any other numeric field is Number.
RecordModel::Kind kindOf(const BoardColumn& c)
{
    if (!c.numeric)
        return RecordModel::Kind::Text;
    if (c.field == u"销售单价"_s || c.field == u"应付货款"_s || c.field == u"提成"_s)
        return RecordModel::Kind::Money;
    return RecordModel::Kind::Number;
}

// One model column per board column, in the same order, so a model column index equals its index
// in `boardColumns()`. `buildGrid` and `showLines` rely on that when sizing columns and filling
// the footer.
QList<RecordModel::Column> modelColumns()
{
    QList<RecordModel::Column> out;
    for (const BoardColumn& c : boardColumns())
        out.append({c.title, c.field, kindOf(c)});
    return out;
}

// A selected cell keeps its state colour and is drawn with black text; a frame marks the row.
class StateDelegate : public QStyledItemDelegate {
public:
    StateDelegate(BoardModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    // With colouring off, or for unselected cells, this is the default painting. Otherwise the
    // selected and focus flags are cleared so the cell keeps its state background instead of the
    // highlight. A black top and bottom edge is then drawn on each cell, and these join into two
    // lines across the selected row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!model_->coloured() || !(option.state & QStyle::State_Selected)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_Selected;
        opt.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, opt, index);
        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        const QRect r = option.rect;
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }

    // While colouring is on, black text keeps every cell readable on the light state colours,
    // whatever the style's text colour is.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (model_->coloured())
            option->palette.setColor(QPalette::Text, Qt::black);
    }

private:
    // Not owned; the model and this delegate are both children of the grid.
    BoardModel* model_;
};

// The lines as the export writes them: every column of the line but its number, raw values,
// in the order the grid shows them.
class ExportModel : public QAbstractTableModel {
public:
    // `order` maps each export row to a row of `lines`, and `columns` maps each export column to a
    // column of `lines`. The column count comes from `titles`, so `columns` and `titles` must have
    // the same length.
    ExportModel(RowSet lines, QList<int> order, QList<int> columns, QStringList titles)
        : lines_(std::move(lines)), order_(std::move(order)), columns_(std::move(columns)), titles_(std::move(titles))
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(order_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(titles_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only display and edit roles give the raw value; every other role is empty, so the export
        // gets no alignment, colour or formatted text.
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return lines_.value(order_.at(index.row()), columns_.at(index.column()));
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return titles_.value(section);
        return {};
    }

private:
    RowSet lines_;  // a copy shares the values, and outlives a refresh during the export
    QList<int> order_;    // model rows, in grid order
    QList<int> columns_;  // columns of the lines
    QStringList titles_;
};

}  // namespace

// ---- model ----

BoardModel::BoardModel(QObject* parent) : RecordModel(modelColumns(), parent) {}

// The states are derived before `lines` is moved into `setRows`, so they are computed from the
// same rows the model then holds.
void BoardModel::setLines(RowSet lines)
{
    states_ = lineStates(lines);
    setRows(std::move(lines));
}

// Setting the same value does nothing. Otherwise views are told that background and foreground
// changed for every cell, so the colours appear or vanish without a reload. With no rows,
// `index(rowCount() - 1, …)` would not be a valid range, so no signal is sent.
void BoardModel::setColoured(bool on)
{
    if (coloured_ == on)
        return;
    coloured_ = on;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

// The bound check keeps rows without a state on the base model's data. Colouring only overrides
// background and foreground; every other role comes from `RecordModel`.
QVariant BoardModel::data(const QModelIndex& index, int role) const
{
    if (coloured_ && index.isValid() && index.row() < states_.size()) {
        if (role == Qt::BackgroundRole)
            return OrderBoard::stateColour(states_.at(index.row()));
        if (role == Qt::ForegroundRole)
            return QColor(Qt::black);
    }
    return RecordModel::data(index, role);
}

// ---- board ----

QColor OrderBoard::stateColour(LineState state)
{
    // `PrepaidUnregistered` breaks out of the switch to the colour returned below, which also
    // covers any value not listed here.
    switch (state) {
    case LineState::UnshippedUnpaid:
        return QColor(166, 202, 240);
    case LineState::PaidUnshipped:
        return QColor(192, 220, 192);
    case LineState::ShippedUnpaid:
        return QColor(255, 149, 149);
    case LineState::ShippedPaid:
        return QColor(255, 255, 170);
    case LineState::PrepaidUnregistered:
        break;
    }
    return QColor(0, 255, 255);
}

// The legend text is the state's name followed by a full-width colon.
QString OrderBoard::stateLegend(LineState state) { return orders::stateName(state) + u"："_s; }

// `service_` works on the same database handle as `db_`, which `exportLines` uses to read the
// table's shape.
OrderBoard::OrderBoard(QSqlDatabase db, QWidget* parent) : QWidget(parent), db_(db), service_(db)
{
    setObjectName(u"orderBoard"_s);
    // Only the grid offers the board's pop-up menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    // The panel is added to `outer` first so it sits above the row; the grid is then placed left
    // of the side column.
    buildPanel(outer);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    buildGrid(row);
    buildSide(row);
    outer->addLayout(row, 1);
    // The panel starts hidden and is only shown through `toggleFilterPanel`.
    panel_->hide();
    // Fills the figure labels from the initial `figures_` before any query has run.
    showFigures();

    // A query form registered later enables its "..." button.
    connect(&Navigator::instance(), &Navigator::commandsChanged, this, &OrderBoard::updateMoreButtons);
    // Every form that changes orders raises one signal; the board follows it once shown.
    connect(&Navigator::instance(), &Navigator::ordersChanged, this, [this] {
        // Before `start()` the signal is ignored, so the board issues no query while it is still
        // being set up.
        if (started_)
            refresh();
    });
}

void OrderBoard::buildPanel(QVBoxLayout* outer)
{
    panel_ = new QWidget(this);
    panel_->setObjectName(u"filterPanel"_s);
    auto* h = new QHBoxLayout(panel_);
    h->setContentsMargins(0, 0, 0, 0);

    auto* regions = new QGroupBox(u"区域信息"_s, panel_);
    auto* rg = new QGridLayout(regions);
    allRegions_ = new QRadioButton(u"所有区域"_s, regions);
    allRegions_->setObjectName(u"allRegions"_s);
    someRegions_ = new QRadioButton(u"指定区域"_s, regions);
    someRegions_->setObjectName(u"someRegions"_s);
    // Regions added since the start are offered too.
    region_ = new RefillingComboBox([this] { fillRegions(); }, regions);
    region_->setObjectName(u"regionBox"_s);
    region_->setMinimumWidth(76);
    keepComboWidth(region_, 6);
    subRegion_ = new QComboBox(regions);
    subRegion_->setObjectName(u"subRegionBox"_s);
    subRegion_->setMinimumWidth(76);
    keepComboWidth(subRegion_, 6);
    rg->addWidget(allRegions_, 0, 0, 1, 2);
    rg->addWidget(someRegions_, 1, 0);
    rg->addWidget(new QLabel(u"一级区域"_s, regions), 1, 1);
    rg->addWidget(region_, 1, 2);
    rg->addWidget(new QLabel(u"二级区域"_s, regions), 2, 1);
    rg->addWidget(subRegion_, 2, 2);
    // Checked before `toggled` is connected, so no update runs here; `updateRegionControls()` at
    // the end of this method applies the initial state.
    allRegions_->setChecked(true);
    connect(allRegions_, &QRadioButton::toggled, this, [this] { updateRegionControls(); });
    // The second-level list follows the first-level choice.
    connect(region_, &QComboBox::activated, this, [this] { fillSubRegions(); });
    h->addWidget(regions);

    auto* workers = new QGroupBox(u"配送工信息"_s, panel_);
    auto* wg = new QVBoxLayout(workers);
    auto* wl = new QHBoxLayout;
    workerOn_ = new QCheckBox(u"配送工"_s, workers);
    workerOn_->setObjectName(u"workerCheck"_s);
    worker_ = new QComboBox(workers);
    worker_->setObjectName(u"workerBox"_s);
    worker_->setMinimumWidth(76);
    keepComboWidth(worker_, 6);
    wl->addWidget(workerOn_);
    wl->addWidget(worker_, 1);
    wg->addLayout(wl);
    workerButtons_ = new QHBoxLayout;
    wg->addLayout(workerButtons_);
    wg->addStretch();
    // The worker list is only read from the service when the box is ticked; unticking leaves the
    // list as it is.
    connect(workerOn_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            fillWorkers();
    });
    h->addWidget(workers);

    auto* order = new QGroupBox(u"排列顺序"_s, panel_);
    auto* og = new QVBoxLayout(order);
    byTime_ = new QRadioButton(u"时间"_s, order);
    byTime_->setObjectName(u"orderByTime"_s);
    byRegion_ = new QRadioButton(u"区域"_s, order);
    byRegion_->setObjectName(u"orderByRegion"_s);
    byTime_->setChecked(true);
    og->addWidget(byTime_);
    og->addWidget(byRegion_);
    og->addStretch();
    // "查询" stands under this narrow group, which leaves the row room.
    auto* orderColumn = new QVBoxLayout;
    orderColumn->addWidget(order, 1);
    queryButtonSlot_ = new QVBoxLayout;
    orderColumn->addLayout(queryButtonSlot_);
    h->addLayout(orderColumn);

    auto* state = new QGroupBox(u"物流状态"_s, panel_);
    auto* sg = new QGridLayout(state);
    sg->setVerticalSpacing(2);
    const QStringList texts = logisticStateTexts();
    // The first state sits alone at row 0, column 0; the rest fill two rows per column. For
    // example, i=1 goes to (1,0), i=2 to (2,0), i=3 to (1,1) and i=4 to (2,1).
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = new QRadioButton(texts.at(i), state);
        b->setObjectName(u"state%1"_s.arg(i));
        // The button's position in `states_` is the `LogisticState` value that `panelFilter`
        // reports when it is checked.
        states_.append(b);
        sg->addWidget(b, i == 0 ? 0 : (i - 1) % 2 + 1, i == 0 ? 0 : (i - 1) / 2);
    }
    // The first state is the default choice.
    states_.first()->setChecked(true);
    h->addWidget(state);

    auto* time = new QGroupBox(u"时间设置"_s, panel_);
    auto* tg = new QGridLayout(time);
    todayOnly_ = new QRadioButton(u"今日业务"_s, time);
    todayOnly_->setObjectName(u"todayOnly"_s);
    period_ = new QRadioButton(u"任意时间段业务从"_s, time);
    period_->setObjectName(u"period"_s);
    from_ = new QDateEdit(time);
    from_->setObjectName(u"fromDate"_s);
    to_ = new QDateEdit(time);
    to_->setObjectName(u"toDate"_s);
    // Both pickers stay disabled until "任意时间段业务从" is chosen; the `toggled` handler below enables
    // and disables them.
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_s);
        d->setEnabled(false);
    }
    todayOnly_->setChecked(true);
    tg->addWidget(todayOnly_, 0, 0, 1, 3);
    tg->addWidget(period_, 1, 0, 1, 3);
    tg->addWidget(from_, 2, 0);
    tg->addWidget(new QLabel(u"到"_s, time), 2, 1);
    tg->addWidget(to_, 2, 2);
    connect(period_, &QRadioButton::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
    });
    h->addWidget(time);

    // Narrow margins, so that the panel fits a 1024-pixel screen.
    h->setSpacing(4);
    // Every group box inside the panel is reached, including ones nested deeper than the top row.
    for (QGroupBox* g : panel_->findChildren<QGroupBox*>())
        g->layout()->setContentsMargins(6, 4, 6, 4);
    h->addStretch();
    outer->addWidget(panel_);
    // With "所有区域" checked by default, this disables and empties the sub-region box.
    updateRegionControls();
}

void OrderBoard::buildGrid(QHBoxLayout* row)
{
    gridGroup_ = new QGroupBox(this);
    gridGroup_->setObjectName(u"boardGroup"_s);
    auto* v = new QVBoxLayout(gridGroup_);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);

    grid_ = new QTableView(gridGroup_);
    grid_->setObjectName(u"boardGrid"_s);
    // The model is a child of the grid. The grid's indexes are later mapped through
    // `sort_->proxy()` back to model rows, so grid rows and model rows must not be mixed.
    model_ = new BoardModel(grid_);
    sort_ = new HeaderSortCycle(grid_, model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(22);
    // The delegate reads the model's colour flag on every paint, so `setColoured` takes effect
    // without replacing the delegate.
    grid_->setItemDelegate(new StateDelegate(model_, grid_));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Always there, so the footer below can keep the same width for its columns.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QHeaderView* header = grid_->horizontalHeader();
    header->setDefaultSectionSize(80);
    header->setHighlightSections(false);
    const QList<BoardColumn>& cols = boardColumns();
    // Time and order number get 130 pixels, address 160, phone 100, other numeric columns 56, and
    // the rest keep the default 80.
    for (int c = 0; c < cols.size(); ++c) {
        const QString& f = cols.at(c).field;
        if (f == u"时间"_s || f == u"单据编号"_s)
            header->resizeSection(c, 130);
        else if (f == u"地址"_s)
            header->resizeSection(c, 160);
        else if (f == u"电话"_s)
            header->resizeSection(c, 100);
        else if (cols.at(c).numeric)
            header->resizeSection(c, 56);
    }
    // Double-click opens order editing only when that form is registered, passing the current
    // line's context.
    connect(grid_, &QTableView::doubleClicked, this, [this] {
        if (Navigator::instance().has(captions::kOrderEditing))
            Navigator::instance().open(captions::kOrderEditing, this, selectedLine());
    });
    // Right-clicking a row makes it current first, so the menu's commands act on the clicked line.
    // A click on empty space keeps the previous current line.
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = grid_->indexAt(at);
        if (index.isValid())
            grid_->setCurrentIndex(index);
        emit contextMenuAt(grid_->viewport()->mapToGlobal(at));
    });
    v->addWidget(grid_, 1);

    // The footer row: one line under the grid, column for column.
    footer_ = new QTableView(gridGroup_);
    footer_->setObjectName(u"boardFooter"_s);
    // One row with a cell per board column, matching the grid's columns by index.
    footerModel_ = new QStandardItemModel(1, int(cols.size()), footer_);
    footer_->setModel(footerModel_);
    footer_->horizontalHeader()->hide();
    footer_->verticalHeader()->hide();
    footer_->verticalHeader()->setDefaultSectionSize(22);
    footer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setSelectionMode(QAbstractItemView::NoSelection);
    footer_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footer_->setFocusPolicy(Qt::NoFocus);
    footer_->setFixedHeight(24);
    footer_->setStyleSheet(u"QTableView { background: palette(button); }"_s);
    for (int c = 0; c < cols.size(); ++c) {
        auto* item = new QStandardItem;
        // Numeric cells and the order number cell are right-aligned; the order number cell holds
        // the footer's total text.
        if (cols.at(c).numeric || cols.at(c).field == u"单据编号"_s)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        footerModel_->setItem(0, c, item);
    }
    // The footer follows the grid one way: column widths and horizontal scrolling are copied from
    // the grid, never back.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { footer_->setColumnWidth(section, size); });
    connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_->horizontalScrollBar(),
            &QScrollBar::setValue);
    // Widths set above, before the resize connection existed, are copied once here.
    syncFooterWidths();
    // The footer's viewport is as wide as the grid's, beside a gap where the grid has its scroll bar.
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(0);
    footerRow->addWidget(footer_, 1);
    // The gap equals the grid's vertical scroll bar, which is always shown, so footer columns line
    // up with grid columns.
    footerRow->addSpacing(grid_->verticalScrollBar()->sizeHint().width());
    v->addLayout(footerRow);
    row->addWidget(gridGroup_, 1);
}

void OrderBoard::buildSide(QHBoxLayout* row)
{
    auto* side = new QWidget(this);
    side->setObjectName(u"boardSide"_s);
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    side_ = v;

    auto* legend = new QGroupBox(side);
    legend->setObjectName(u"colourLegend"_s);
    auto* lg = new QGridLayout(legend);
    lg->setVerticalSpacing(2);
    lg->setContentsMargins(6, 4, 6, 4);
    // The legend's row order; it fixes the `legend%1` object names by position.
    const LineState order[] = {LineState::UnshippedUnpaid, LineState::PaidUnshipped, LineState::ShippedUnpaid,
                               LineState::ShippedPaid, LineState::PrepaidUnregistered};
    int r = 0;
    for (LineState s : order) {
        lg->addWidget(new QLabel(stateLegend(s), legend), r, 0);
        auto* swatch = new QLabel(legend);
        swatch->setFixedSize(36, 14);
        swatch->setAutoFillBackground(true);
        QPalette p = swatch->palette();
        p.setColor(QPalette::Window, stateColour(s));
        swatch->setPalette(p);
        swatch->setFrameShape(QFrame::Box);
        swatch->setObjectName(u"legend%1"_s.arg(r));
        lg->addWidget(swatch, r, 1);
        ++r;
    }
    colour_ = new QCheckBox(u"需要颜色显示"_s, legend);
    colour_->setObjectName(u"colourCheck"_s);
    lg->addWidget(colour_, r, 0, 1, 2);
    connect(colour_, &QCheckBox::clicked, this, [this](bool on) { setColourDisplay(on); });
    v->addWidget(legend);

    auto* today = new QGroupBox(u"今日统计"_s, side);
    today->setObjectName(u"todayFigures"_s);
    auto* fg = new QGridLayout(today);
    fg->setVerticalSpacing(1);
    fg->setContentsMargins(6, 4, 6, 4);
    const QList<FigureInfo>& infos = figureInfos();
    // Starts at -1 so the first labelled figure lands on row 0. A figure with an empty label joins
    // the previous row in column 2: after a labelled figure on row 3, it is placed at (3,2).
    int line = -1;
    for (const FigureInfo& info : infos) {
        auto* value = new QLabel(today);
        value->setObjectName(u"figure%1"_s.arg(int(info.figure)));
        value->setMinimumWidth(58);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // `showFigures` writes label i with `Figure(i)`, so each figure's position in
        // `figureInfos()` must match its `Figure` value.
        figureValues_.append(value);
        if (info.label.isEmpty()) {
            // The money of the ticket sales, beside their count.
            fg->addWidget(value, line, 2);
            continue;
        }
        ++line;
        auto* label = new QLabel(info.label, today);
        fg->addWidget(label, line, 0);
        fg->addWidget(value, line, 1);
        // Both the label and the value of the ordered figure carry the hint and a pointing cursor.
        // This object's event filter catches their clicks.
        if (info.figure == Figure::Ordered) {
            for (QLabel* l : {label, value}) {
                l->setToolTip(QString::fromUtf8(kOrderedHint));
                l->installEventFilter(this);
                l->setCursor(Qt::PointingHandCursor);
                orderedLabels_.append(l);
            }
        }
        if (!info.moreCommand.isEmpty()) {
            auto* more = new QPushButton(u"..."_s, today);
            more->setObjectName(u"more%1"_s.arg(int(info.figure)));
            more->setFixedSize(24, 18);
            more->setAutoDefault(false);
            // A copy of the command is captured, so the button keeps it after `infos` goes out of
            // scope.
            const QString command = info.moreCommand;
            connect(more, &QPushButton::clicked, this, [this, command] { openMore(command); });
            moreButtons_.append({more, command});
            fg->addWidget(more, line, 3);
        }
    }
    fg->setColumnStretch(0, 0);
    v->addWidget(today);
    v->addStretch();
    // The width is fixed from the size hint once all figures are in, so the column does not grow
    // with later content.
    side->setFixedWidth(side->sizeHint().width());
    // Shown above the grid, the filter panel takes the column's room: the column then scrolls
    // rather than drawing one figure over the next, and makes room for its scroll bar only then.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"boardSideScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(side);
    scroll->setFixedWidth(side->width());
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, [scroll, side](int, int max) {
        // The scroll bar's width is added only while there is something to scroll (max > 0);
        // otherwise the area is exactly as wide as the column.
        scroll->setFixedWidth(side->width() + (max > 0 ? scroll->verticalScrollBar()->sizeHint().width() : 0));
    });
    row->addWidget(scroll);
    // Buttons start disabled or enabled according to the commands registered so far.
    updateMoreButtons();
}

void OrderBoard::addSideWidget(QWidget* widget)
{
    // Into the room below today's figures, as wide as the column.
    widget->setParent(side_->parentWidget());
    // `side_` ends with the stretch added in `buildSide`, so inserting before it keeps the widget
    // under the figures, and stretch 1 gives it the remaining height.
    side_->insertWidget(side_->count() - 1, widget, 1);
}

void OrderBoard::placeButton(const QString& caption, QPushButton* button)
{
    // A null button is ignored.
    if (!button)
        return;
    // "查询" goes to the top of the slot under the order group; any other caption joins the worker
    // group's button row.
    if (caption == u"查询"_s)
        queryButtonSlot_->insertWidget(0, button);
    else
        workerButtons_->addWidget(button);
}

bool OrderBoard::eventFilter(QObject* watched, QEvent* event)
{
    // Only a mouse release on one of the ordered labels is handled, and it is consumed; every
    // other event goes to the base filter.
    if (event->type() == QEvent::MouseButtonRelease && orderedLabels_.contains(static_cast<QLabel*>(watched))) {
        Prompter::instance().inform(QString::fromUtf8(kOrderedNotice));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OrderBoard::start()
{
    // Both pickers are set to today before the first query, so a period query without edits covers
    // today only.
    const QDate today = Clock::instance().today();
    from_->setDate(today);
    to_->setDate(today);
    applyHiddenColumns();
    fillRegions();
    // If reading the colour flag fails, a warning is shown and the current colouring stays, but
    // the board still starts and refreshes.
    try {
        const bool on = service_.colourDisplay();
        colour_->setChecked(on);
        model_->setColoured(on);
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
    // Set before `refresh()`, so later `ordersChanged` signals refresh the board.
    started_ = true;
    refresh();
}

void OrderBoard::applyHiddenColumns()
{
    // Columns are hidden in the special display mode and shown again otherwise, in the grid and
    // the footer alike, so the two stay aligned.
    const bool special = Session::current().specialMode == QString::fromUtf8(kSpecialDisplayMode);
    for (int c : specialModeHiddenColumns()) {
        grid_->setColumnHidden(c, special);
        footer_->setColumnHidden(c, special);
    }
}

void OrderBoard::syncFooterWidths()
{
    for (int c = 0; c < footerModel_->columnCount(); ++c)
        footer_->setColumnWidth(c, grid_->columnWidth(c));
}

QString OrderBoard::dateText(const QDate& d) const
{
    // Every '-' of the ISO text becomes the session's separator; an empty separator or "-" leaves
    // the text unchanged.
    QString text = dates::isoDate(d);
    const QString sep = Session::current().dateSeparator;
    if (!sep.isEmpty() && sep != u"-"_s)
        text.replace(QLatin1Char('-'), sep);
    return text;
}

QString OrderBoard::todayCaption() const
{
    return u"程序启动后，默认显示"_s + dateText(Clock::instance().today()) +
           u"的当日订单，历史订单请在查询统计下的订单查询里查询"_s;
}

QString OrderBoard::caption() const { return gridGroup_->title(); }

BoardFilter OrderBoard::panelFilter() const
{
    BoardFilter f;
    // The region texts are read whether or not "所有区域" is checked; `allRegions` tells the service
    // which one applies.
    f.allRegions = allRegions_->isChecked();
    f.region = region_->currentText();
    f.subRegion = subRegion_->currentText();
    f.workerOn = workerOn_->isChecked();
    f.worker = worker_->currentText();
    f.order = byRegion_->isChecked() ? BoardOrder::ByRegion : BoardOrder::ByTime;
    // The last checked button wins; with radio buttons in one group that is the only one. If none
    // is checked, `f.state` keeps its default.
    for (int i = 0; i < states_.size(); ++i)
        if (states_.at(i)->isChecked())
            f.state = LogisticState(i);
    f.today = todayOnly_->isChecked();
    f.from = from_->date();
    f.to = to_->date();
    return f;
}

bool OrderBoard::load(BoardLoad kind)
{
    // These two loads reset the panel to all regions before reading it, so the panel shows the
    // filter that was actually used.
    if (kind == BoardLoad::Unshipped || kind == BoardLoad::Unpaid) {
        allRegions_->setChecked(true);
        subRegion_->clear();
    }
    const BoardFilter f = panelFilter();
    try {
        showLines(service_.load(kind, f, Clock::instance().today()));
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
        return false;
    }
    // Only a period query titles the grid with its dates. Every other load, including a query with
    // "今日业务", shows today's caption, and `shownFrom_`/`shownTo_` follow the same choice for
    // `selectedLine`.
    if (kind == BoardLoad::Query && !f.today) {
        shownFrom_ = f.from;
        shownTo_ = f.to;
        gridGroup_->setTitle(u"当前显示的是："_s + dateText(f.from) + u"到"_s + dateText(f.to) + u"的订单"_s);
    } else {
        shownFrom_ = shownTo_ = Clock::instance().today();
        gridGroup_->setTitle(todayCaption());
    }
    return true;
}

void OrderBoard::showLines(BoardLines lines)
{
    model_->setLines(std::move(lines.rows));
    // A title sort sorts the rows it was clicked on; new rows come in the panel's own order, so
    // that the last line (where the cursor goes) is the newest order again.
    sort_->restore(-1, Qt::AscendingOrder);
    const QList<BoardColumn>& cols = boardColumns();
    // Footer cells are rewritten on every load: sum columns get their total, money with 2 decimals
    // and the rest in the default format. The order number column gets the total text, and every
    // other cell is cleared.
    for (int c = 0; c < cols.size(); ++c) {
        QString text;
        if (cols.at(c).sum) {
            const Money sum = lines.sums.value(cols.at(c).field);
            text = kindOf(cols.at(c)) == RecordModel::Kind::Money ? sum.toString(2) : sum.toString();
        }
        else if (cols.at(c).field == u"单据编号"_s)
            text = QString::fromUtf8(kFooterTotalText);
        footerModel_->item(0, c)->setText(text);
    }
    // The cursor goes to the last line.
    const int rows = sort_->proxy()->rowCount();
    if (rows > 0) {
        grid_->setCurrentIndex(sort_->proxy()->index(rows - 1, 0));
        grid_->scrollToBottom();
        // Before the first show the view has no height yet: scroll again once it is laid out.
        QTimer::singleShot(0, grid_, [grid = grid_] { grid->scrollTo(grid->currentIndex()); });
    }
}

void OrderBoard::refresh()
{
    // The load result is ignored here, so today's figures and the buttons are updated even when
    // the lines could not be read.
    load(BoardLoad::Refresh);
    computeFigures();
    updateMoreButtons();
}

void OrderBoard::computeFigures()
{
    try {
        // `figures_` is filled in place. Both paths then show its contents, and on failure this
        // happens before the warning appears.
        service_.computeFigures(Clock::instance().today(), figures_);
    } catch (const SqlError& e) {
        showFigures();
        Prompter::instance().warn(e.text());
        return;
    }
    showFigures();
}

void OrderBoard::showFigures()
{
    // Bounded by both the figure count and the number of labels, so neither list is indexed past
    // its end.
    for (int i = 0; i < kFigureCount && i < figureValues_.size(); ++i)
        figureValues_.at(i)->setText(figures_.text(Figure(i)));
}

// The queries read today's figures again with the lines: other desks of the station may have
// written since, and the figures beside the lines should tell the same moment.
void OrderBoard::query()
{
    if (load(BoardLoad::Query))
        computeFigures();
}

void OrderBoard::queryUnshipped()
{
    if (load(BoardLoad::Unshipped))
        computeFigures();
}

void OrderBoard::queryUnpaid()
{
    if (load(BoardLoad::Unpaid))
        computeFigures();
}

void OrderBoard::toggleFilterPanel()
{
    // `isVisibleTo(this)` reads the panel's own flag, so toggling also works while the board
    // itself is hidden.
    panel_->setVisible(!panel_->isVisibleTo(this));
    emit filterPanelToggled(filterPanelShown());
}

bool OrderBoard::filterPanelShown() const { return panel_->isVisibleTo(const_cast<OrderBoard*>(this)); }

bool OrderBoard::colourDisplay() const { return model_->coloured(); }

void OrderBoard::setColourDisplay(bool on)
{
    try {
        // The flag is stored first. On failure the box is set back to what the model shows, so box
        // and grid agree.
        service_.setColourDisplay(on);
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
        colour_->setChecked(model_->coloured());
        return;
    }
    colour_->setChecked(on);
    model_->setColoured(on);
    // Runs the full panel query, not a refresh, so the recoloured grid also reflects the panel's
    // current choices.
    query();
}

void OrderBoard::updateRegionControls()
{
    // Leaving "指定区域" disables and empties the sub-region box.
    const bool some = someRegions_->isChecked();
    subRegion_->setEnabled(some);
    if (!some)
        subRegion_->clear();
}

void OrderBoard::fillRegions()
{
    try {
        // The current choice is kept if it is still listed; otherwise the sub-region list is
        // cleared, since it belonged to a region that is gone. On error, both lists stay as they
        // were.
        const QStringList list = service_.regions();
        const QString current = region_->currentText();
        region_->clear();
        region_->addItems(list);
        if (list.contains(current))
            region_->setCurrentText(current);
        else
            subRegion_->clear();
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
}

void OrderBoard::fillSubRegions()
{
    try {
        // The sub-regions of the chosen first-level region replace the whole list; on error the
        // old list stays.
        const QStringList list = service_.subRegions(region_->currentText());
        subRegion_->clear();
        subRegion_->addItems(list);
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
}

void OrderBoard::fillWorkers()
{
    try {
        // The current worker is read before the list is cleared, and reselected when it is still
        // listed.
        const QString current = worker_->currentText();
        const QStringList list = service_.workers();
        worker_->clear();
        worker_->addItems(list);
        if (list.contains(current))
            worker_->setCurrentText(current);
    } catch (const SqlError& e) {
        Prompter::instance().warn(e.text());
    }
}

void OrderBoard::updateMoreButtons()
{
    // A button needs both a registered form and the operator's right for its command.
    for (const auto& [button, command] : moreButtons_)
        button->setEnabled(Navigator::instance().has(command) && commandAllowed(command));
}

void OrderBoard::openMore(const QString& command)
{
    // The form is opened in the today's-figures mode, with no line context.
    NavContext context;
    context.mode = QString::fromUtf8(kTodayFiguresMode);
    Navigator::instance().open(command, this, context);
}

QList<qint64> OrderBoard::lineIds() const
{
    QList<qint64> ids;
    QSortFilterProxyModel* proxy = sort_->proxy();
    ids.reserve(proxy->rowCount());
    // Ids come out in grid order: each proxy row is mapped back to its model row, and that row's
    // "id" value is read.
    for (int r = 0; r < proxy->rowCount(); ++r)
        ids << model_->value(proxy->mapToSource(proxy->index(r, 0)).row(), u"id"_s).toLongLong();
    return ids;
}

NavContext OrderBoard::selectedLine() const
{
    NavContext c;
    const QModelIndex index = grid_->currentIndex();
    // Without a current line only the id list and the shown days are set. A null customer number
    // becomes an empty string.
    if (index.isValid()) {
        const int row = sort_->proxy()->mapToSource(index).row();
        const QVariant customer = model_->value(row, u"客户编号"_s);
        c.customerId = customer.isNull() ? QString() : customer.toString();
        c.orderNumber = model_->value(row, u"单据编号"_s).toString();
        c.lineId = model_->value(row, u"id"_s).toLongLong();
    }
    c.lineIds = lineIds();
    c.periodFrom = shownFrom_;
    c.periodTo = shownTo_;
    return c;
}

void OrderBoard::exportLines()
{
    // A copy of the model's rows; `ExportModel` reads from it, not from the live model.
    const RowSet lines = model_->rows();
    QList<int> order;
    QSortFilterProxyModel* proxy = sort_->proxy();
    order.reserve(proxy->rowCount());
    for (int r = 0; r < proxy->rowCount(); ++r)
        order << proxy->mapToSource(proxy->index(r, 0)).row();
    // Every column of the line but its number, as the statement reads them.
    QStringList fields;
    QList<int> columns;
    // From loaded rows, every column but "id" is exported, and `columns` records each one's
    // position. With no columns, the titles come from the table's record and `columns` stays
    // empty.
    if (lines.columnCount() > 0) {
        for (int i = 0; i < lines.columnCount(); ++i)
            if (lines.columnNames().at(i) != u"id"_s) {
                fields << lines.columnNames().at(i);
                columns << i;
            }
    } else {
        const QSqlRecord shape = db_.record(u"产品销售开票"_s);
        // A server's table also holds its stand-in for the file's rowid, which no sheet shows.
        for (int i = 0; i < shape.count(); ++i)
            if (shape.fieldName(i) != u"id"_s && shape.fieldName(i) != u"rowid"_s)
                fields << shape.fieldName(i);
    }
    ExportModel model(lines, std::move(order), std::move(columns), fields);
    ExportOptions sheetLayout;
    sheetLayout.title = u"销售记录"_s;
    // The order number stays text, so its leading digits and length survive.
    const int number = int(fields.indexOf(u"单据编号"_s));
    if (number >= 0)
        sheetLayout.textColumns.insert(number);
    exportGrid(this, &model, sheetLayout);
}

}  // namespace wd::shell
