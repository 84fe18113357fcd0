/*
 * Computes a handover note of takings and spendings over a date range, then shows and prints it.
 * businessNote fills a BusinessNote mostly from ledger totals by type and entry name; dispenser
 * sales come from the sales-order lines, and the "other" figures are what the totals leave after
 * the named items. BusinessNoteForm keeps the last note in note_. Its grid labels are tied to the
 * note's fields through the member pointers of shownFigures, query recomputes the note and
 * refreshes them, and print lays out printedFigures of that same note in its own order.
 */
#include "finance/businessnote.h"

#include "data/dates.h"
#include "data/sql.h"
#include "finance/ledger.h"
#include "print/listreport.h"
#include "ui/formkit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlField>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace wd::finance {

using namespace Qt::StringLiterals;

namespace {

// The ledger's sum over the days of a type (收入 or 支出), of one name when given.
Money ledgerSum(QSqlDatabase db, const QDate& from, const QDate& to, const char* type, const char* name = nullptr)
{
    // With no name set, every entry of the type is summed; a given name narrows the sum to that
    // one entry name.
    ledger::Filter f;
    f.kind = QString::fromUtf8(type);
    if (name)
        f.name = QString::fromUtf8(name);
    f.from = from;
    f.to = to;
    return ledger::total(db, f);
}

// A figure's on-screen caption paired with the BusinessNote member it shows, so one table drives
// both the layout and the refresh.
struct Caption {
    const char* caption;
    Money BusinessNote::*field;
};

// The figures as the form shows them, in the order it computes them.
const QList<Caption>& shownFigures()
{
    // Built once as a static; its 16 entries are laid out by the form eight to a column.
    static const QList<Caption> all = {
        {"总收入：", &BusinessNote::totalIncome},
        {"总支出：", &BusinessNote::totalExpense},
        {"收支余额：", &BusinessNote::balance},
        {"开单收款：", &BusinessNote::orderCash},
        {"水票销售：", &BusinessNote::ticketSales},
        {"收桶租金：", &BusinessNote::bucketRent},
        {"收桶押金：", &BusinessNote::bucketDeposit},
        {"收饮水机租金：", &BusinessNote::dispenserRent},
        {"收饮水机押金：", &BusinessNote::dispenserDeposit},
        {"饮水机清洗：", &BusinessNote::dispenserCleaning},
        {"饮水机销售：", &BusinessNote::dispenserSales},
        {"其他收入：", &BusinessNote::otherIncome},
        {"退桶押金：", &BusinessNote::bucketDepositBack},
        {"退饮水机押金：", &BusinessNote::dispenserDepositBack},
        {"水票回收支出：", &BusinessNote::ticketBuyBack},
        {"其他支出：", &BusinessNote::otherExpense},
    };
    return all;
}

}  // namespace

BusinessNote businessNote(QSqlDatabase db, QDate from, QDate to)
{
    // A reversed range is swapped rather than yielding empty sums, and the swapped bounds are what
    // the note records and prints.
    if (from > to)
        std::swap(from, to);
    BusinessNote n;
    n.from = from;
    n.to = to;
    n.totalIncome = ledgerSum(db, from, to, "收入");
    n.totalExpense = ledgerSum(db, from, to, "支出");
    // The balance is the plain sum of the two totals, so it carries whatever sign the ledger gives
    // expenses.
    n.balance = n.totalIncome + n.totalExpense;
    n.orderCash = ledgerSum(db, from, to, "收入", "送水收款");
    n.ticketSales = ledgerSum(db, from, to, "收入", "水票销售");
    n.bucketRent = ledgerSum(db, from, to, "收入", "桶租金收取");
    n.bucketDeposit = ledgerSum(db, from, to, "收入", "租桶押金");
    n.dispenserRent = ledgerSum(db, from, to, "收入", "饮水机租金");
    n.dispenserDeposit = ledgerSum(db, from, to, "收入", "收饮水机押金");
    n.dispenserCleaning = ledgerSum(db, from, to, "收入", "饮水机清洗");
    // Every day of the range, not only its first.
    n.dispenserSales = Money::fromDb(sqlScalar(
        db, u"select sum(应付货款) as cc from 产品销售开票 where 产品类型=:产品类型 and 购物日期>=:d1 and 购物日期<:d2"_s,
        {{u"产品类型"_s, u"饮水机"_s}, {u"d1"_s, dates::isoDate(from)}, {u"d2"_s, dates::isoDate(to.addDays(1))}}));
    // Other income is what total income leaves after the seven named income items; dispenserSales
    // is not subtracted, since the form marks it as part of orderCash.
    n.otherIncome = n.totalIncome - n.orderCash - n.ticketSales - n.bucketRent - n.bucketDeposit - n.dispenserRent
                    - n.dispenserDeposit - n.dispenserCleaning;
    n.bucketDepositBack = ledgerSum(db, from, to, "支出", "桶押金返还");
    n.dispenserDepositBack = ledgerSum(db, from, to, "支出", "返还饮水机押金");
    n.ticketBuyBack = ledgerSum(db, from, to, "支出", "水票回收");
    // Other expense is likewise the remainder of total expense after the three named expense
    // items.
    n.otherExpense = n.totalExpense - n.bucketDepositBack - n.dispenserDepositBack - n.ticketBuyBack;
    return n;
}

// The printed order differs from the screen's and adds two "其中" heading rows, whose empty Money
// print() leaves blank.
QList<std::pair<QString, Money>> printedFigures(const BusinessNote& n)
{
    return {{u"总收入："_s, n.totalIncome},         {u"总支出："_s, n.totalExpense},
            {u"其中收入："_s, Money()},              {u"送水收款："_s, n.orderCash},
            {u"收桶租金："_s, n.bucketRent},         {u"收饮水机租金："_s, n.dispenserRent},
            {u"饮水机销售："_s, n.dispenserSales},   {u"其他收入："_s, n.otherIncome},
            {u"水票销售："_s, n.ticketSales},        {u"收桶押金："_s, n.bucketDeposit},
            {u"收饮水机押金："_s, n.dispenserDeposit}, {u"饮水机清洗："_s, n.dispenserCleaning},
            {u"其中支出："_s, Money()},              {u"退饮水机押金："_s, n.dispenserDepositBack},
            {u"水票回收支出："_s, n.ticketBuyBack},  {u"退桶押金："_s, n.bucketDepositBack},
            {u"其他支出："_s, n.otherExpense},       {u"收支余额："_s, n.balance}};
}

BusinessNoteForm::BusinessNoteForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(db)
{
    setObjectName(u"Tyewudan"_s);
    setWindowTitle(u"业务交接单"_s);

    auto* range = new QHBoxLayout;
    from_ = makeDateEdit(u"fromDate"_s, this);
    to_ = makeDateEdit(u"toDate"_s, this);
    range->addWidget(new QLabel(u"请选择日期："_s, this));
    range->addWidget(new QLabel(u"从"_s, this));
    range->addWidget(from_);
    range->addWidget(new QLabel(u"到"_s, this));
    range->addWidget(to_);
    range->addStretch();

    auto* box = new QGroupBox(this);
    auto* g = new QGridLayout(box);
    int i = 0;
    for (const Caption& c : shownFigures()) {
        auto* value = new QLabel(box);
        // The object name is the caption without its last character, the full-width colon: "总收入："
        // gives "总收入".
        value->setObjectName(QString::fromUtf8(c.caption).chopped(1));
        value->setMinimumWidth(100);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QString caption = QString::fromUtf8(c.caption);
        auto* label = new QLabel(caption, box);
        // i%8 picks the row and i/8 the block of three grid columns (caption, value, side note).
        // Items 0–7 fill columns 0–2 and items 8–15 fill columns 3–5; for example, i=10 goes to
        // row 2, columns 3 and 4.
        g->addWidget(label, i % 8, (i / 8) * 3);
        g->addWidget(value, i % 8, (i / 8) * 3 + 1);
        if (c.field == &BusinessNote::orderCash)
            g->addWidget(new QLabel(u"（含饮水机销售）"_s, box), i % 8, (i / 8) * 3 + 2);
        if (c.field == &BusinessNote::dispenserSales)
            g->addWidget(new QLabel(u"（属于开单收款的子项）"_s, box), i % 8, (i / 8) * 3 + 2);
        // Each member pointer is kept with its label, so show() can refresh every figure without
        // naming them.
        figures_ << std::pair{c.field, value};
        ++i;
    }

    auto* queryButton = makeButton(u"查询(&Q)"_s, u"queryButton"_s, this);
    auto* printButton = makeButton(u"打印(&P)"_s, u"printButton"_s, this);
    auto* closeButton = makeButton(u"退出(&X)"_s, u"closeButton"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(queryButton);
    buttons->addWidget(printButton);
    buttons->addWidget(closeButton);

    auto* main = new QVBoxLayout(this);
    main->addLayout(range);
    main->addWidget(box);
    main->addLayout(buttons);
    resizeWithinScreen(this, 720, 360);

    // Before any query, the note carries the editors' dates and default-constructed figures, which
    // show() puts on screen.
    note_.from = from_->date();
    note_.to = to_->date();
    show(note_);
    queryButton->setDefault(true);
    connect(queryButton, &QPushButton::clicked, this, &BusinessNoteForm::query);
    connect(printButton, &QPushButton::clicked, this, &BusinessNoteForm::print);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

void BusinessNoteForm::show(const BusinessNote& n)
{
    // Each label shows its field to two decimals.
    for (const auto& [field, label] : figures_)
        label->setText((n.*field).toString(2));
}

void BusinessNoteForm::query()
{
    readOrReport([&] {
        // The result is kept in note_, so print() reprints exactly what the screen shows without
        // querying again.
        note_ = businessNote(db_, from_->date(), to_->date());
        show(note_);
    });
}

void BusinessNoteForm::print()
{
    // Before a query the note holds zeros, as the screen does.
    QSqlRecord shape;
    // Both columns are text, so amounts go in already formatted to two decimals.
    shape.append(QSqlField(u"项目"_s, QMetaType(QMetaType::QString)));
    shape.append(QSqlField(u"金额"_s, QMetaType(QMetaType::QString)));
    QList<QSqlRecord> rows;
    for (const auto& [caption, value] : printedFigures(note_)) {
        QSqlRecord r = shape;
        r.setValue(0, caption);
        // Heading rows are recognised by their "其中" prefix and get an empty amount instead of
        // 0.00.
        const bool heading = caption.startsWith(u"其中"_s);
        r.setValue(1, heading ? QString() : value.toString(2));
        rows << r;
    }
    // The subtitle gives the note's stored range, that is, the swapped bounds of the last query,
    // not the editors' current dates.
    print::previewList(this, u"业务交接单"_s,
                       u"从"_s + dates::isoDate(note_.from) + u"到"_s + dates::isoDate(note_.to),
                       {{u"项目"_s}, {u"金额"_s, {}, true}}, RowSet::fromRecords(rows));
}

}  // namespace wd::finance
