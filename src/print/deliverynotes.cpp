/*
 * Builds and prints delivery notes: each note is a set of named header values plus one set of
 * values per order line, filled into HTML or flat-XML templates. The data comes from the unsaved
 * order form, from stored lines of 产品销售开票 for one order, from lines chosen on a board, or from
 * ready-made rows for batch shipping. The print functions pick the layout from the station
 * settings in Session: fixed roll tickets from resources, a custom template chosen by style, or a
 * word-processor document opened on the desktop. Page heights are derived from the line count
 * unless the template sets its own. A SqlError raised while building is caught, shown as a warning
 * and turned into false.
 */
#include "print/deliverynotes.h"

#include "data/clock.h"
#include "data/dates.h"
#include "data/session.h"
#include "data/sql.h"
#include "print/capitals.h"
#include "print/printing.h"
#include "print/wrap.h"
#include "ui/prompter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSqlField>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace wd::print {

using namespace Qt::StringLiterals;

namespace {

// Converts pixels to millimetres at 96 px per inch; the roll-ticket heights are pixel sums divided
// by this, so 476 px gives about 125.9 mm.
constexpr double kPxPerMm = 96.0 / 25.4;  // the roll tickets are measured in screen pixels

QString money2(Money m) { return m.toString(2); }

QString nowText() { return Clock::instance().now().toString(u"yyyy-MM-dd hh:mm:ss"_s); }

QString todayText() { return Clock::instance().today().toString(u"yyyy-MM-dd"_s); }

// Columns of the order lines that hold money: printed with two decimals.
bool isMoneyColumn(const QString& name)
{
    // Names of 产品销售开票 columns as recordValues sees them; formNoteData also uses some as row keys.
    static const QStringList money = {u"销售单价"_s, u"原价"_s, u"应付货款"_s, u"欠款"_s, u"实付货款"_s,
                                      u"提成"_s,     u"利润"_s, u"租桶押金"_s, u"总金额"_s};
    return money.contains(name);
}

// Keys are the record's column names, so templates address order-line fields by column. NULL
// becomes empty text, money columns get two decimals, other doubles go through Money's default
// text, and everything else uses QVariant's text.
Values recordValues(const QSqlRecord& r)
{
    Values v;
    for (int i = 0; i < r.count(); ++i) {
        const QString name = r.fieldName(i);
        const QVariant value = r.value(i);
        if (value.isNull())
            v.insert(name, QString());
        else if (isMoneyColumn(name))
            v.insert(name, money2(Money::fromDb(value)));
        else if (value.typeId() == QMetaType::Double)
            v.insert(name, Money::fromDb(value).toString());
        else
            v.insert(name, value.toString());
    }
    return v;
}

Money prepaidBalance(QSqlDatabase db, qint64 customerId)
{
    return Money::fromDb(sqlScalar(db, u"select 预付款剩余 from 客户资料 where id=:id"_s, {{u"id"_s, customerId}}));
}

qint64 ticketsLeft(QSqlDatabase db, qint64 customerId)
{
    // Adds up 还剩数量 over every product of the customer.
    return sqlScalar(db, u"select sum(还剩数量) as cc from 客户水票总表 where 客户编号=:bh"_s, {{u"bh"_s, customerId}})
        .toLongLong();
}

void addStationValues(Values& v)
{
    // 打印时间 is taken when the data is built, not when the printer runs.
    const auto& station = Session::current().station;
    v.insert(u"水站名称"_s, station.shopName);
    v.insert(u"水站电话"_s, station.shopPhone);
    v.insert(u"服务用语"_s, station.servicePhrase);
    v.insert(u"打印时间"_s, nowText());
}

QList<QSqlRecord> orderLines(QSqlDatabase db, const QString& orderNumber)
{
    // Ordered by id, so 序号 follows the order in which the lines were stored.
    Sql q(db, u"select * from 产品销售开票 where 单据编号=:单据编号 order by id"_s, {{u"单据编号"_s, orderNumber}});
    return q.all();
}

QString orderNumberOfLine(QSqlDatabase db, qint64 lineId)
{
    return sqlScalar(db, u"select 单据编号 from 产品销售开票 where id=:id"_s, {{u"id"_s, lineId}}).toString();
}

// Fixed layouts are read from the :/print/ resources.
QString fixedHtml(const QString& name) { return resourceText(u":/print/"_s + name); }

// Always returns false, so callers can return warn(...) as their failed result.
bool warn(const QString& text)
{
    Prompter::instance().warn(text);
    return false;
}

QString runningSingleStyle()
{
    // An empty station setting means the custom style here, while printOrderNote falls back to the
    // 76 style.
    const QString s = Session::current().station.singlePrintMethod;
    return s.isEmpty() ? QString::fromUtf8(kStyleCustom) : s;
}

DocumentOpener& opener()
{
    // A function-local static that stays empty until setDocumentOpener sets it; openWordNote
    // checks it before using the desktop.
    static DocumentOpener o;
    return o;
}

// Whether the desktop names an application for the document's type (when it can say).
bool desktopOpens(const QString& file)
{
    // When xdg-mime is on the path and answers with an empty default for flat ODF text, the
    // document counts as not openable. If xdg-mime is missing, exits non-zero or takes more than 5
    // s, QDesktopServices decides.
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (!xdgMime.isEmpty()) {
        QProcess p;
        p.start(xdgMime, {u"query"_s, u"default"_s, u"application/vnd.oasis.opendocument.text-flat-xml"_s});
        if (p.waitForFinished(5000) && p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// The custom style's template as the station chose it.
std::optional<TemplateFile> customTemplate()
{
    QString style = Session::current().station.noteTemplateStyle;
    // No chosen style means 样式一.
    if (style.isEmpty())
        style = u"样式一"_s;
    const QString name = customTemplateName(style);
    // A style outside the five known ones is reported by name and yields no template.
    if (name.isEmpty()) {
        warn(u"打印样式“%1”没有对应的打印模板！！"_s.arg(style));
        return std::nullopt;
    }
    TemplateFile t = loadTemplate(name);
    if (!t.ok) {
        warn(t.message);
        return std::nullopt;
    }
    return t;
}

}  // namespace

QString customTemplateName(const QString& style)
{
    const QStringList styles = {u"样式一"_s, u"样式二"_s, u"样式三"_s, u"样式四"_s, u"样式五"_s};
    // Matches after trimming; 样式一 maps to 自定义送水单.html and 样式三 (index 2) to 自定义送水单3.html.
    const int i = int(styles.indexOf(style.trimmed()));
    if (i < 0)
        return {};
    return i == 0 ? u"自定义送水单.html"_s : u"自定义送水单%1.html"_s.arg(i + 1);
}

QStringList customTemplateNames()
{
    QStringList names;
    // All five template names in style order, 样式一 first.
    for (const char* s : {"样式一", "样式二", "样式三", "样式四", "样式五"})
        names << customTemplateName(QString::fromUtf8(s));
    return names;
}

// Tenths of a millimetre: with preview, 3 lines give (600 + 9730) / 10 = 1033 mm; printing at once
// uses one long 999.9 mm page. The main version counts lines - 1 from 9930, so it gives the same
// 1033 for 3 lines.
double formCustomHeightMm(int lines, bool preview) { return preview ? (200.0 * lines + 9730.0) / 10.0 : 999.9; }
double mainCustomHeightMm(int lines) { return (200.0 * (lines - 1) + 9930.0) / 10.0; }
// Pixel heights: 3 lines give 457 + 57 = 514 px, about 136 mm. The main ticket's 476 + 19 × (lines
// - 1) equals the same sum.
double formTicketHeightMm(int lines) { return (457.0 + 19.0 * lines) / kPxPerMm; }
double mainTicketHeightMm(int lines) { return (476.0 + 19.0 * (lines - 1)) / kPxPerMm; }

// ---------------------------------------------------------------- data of the notes

NoteData formNoteData(QSqlDatabase db, const FormNote& f)
{
    // Rows come from the basket lines in order, numbered from 1.
    NoteData d;
    Values& v = d.values;
    Money basketTotal;
    int n = 0;
    for (const FormNote::Line& l : f.lines) {
        basketTotal += l.amount;
        Values row;
        row.insert(u"序号"_s, QString::number(++n));
        row.insert(u"产品名称"_s, l.product);
        row.insert(u"产品类型"_s, l.productType);
        row.insert(u"数量"_s, l.quantity.toString());
        row.insert(u"销售单价"_s, money2(l.unitPrice));
        row.insert(u"总金额"_s, money2(l.amount));
        row.insert(u"应付货款"_s, money2(l.amount));
        row.insert(u"原价"_s, l.originalPrice ? money2(*l.originalPrice) : QString());
        // A commission that parses as money shows two decimals; otherwise the typed text is kept
        // as it is.
        const auto commission = Money::parse(l.commission);
        row.insert(u"提成"_s, commission ? money2(*commission) : l.commission);
        d.rows << row;
    }
    // Before a save the note is the basket's own: no number, the basket's total.
    const Money total = f.savedTotal.value_or(basketTotal);
    // A saved ticket count wins; otherwise the live sum is used for a known customer, and 0 when
    // customerId is 0.
    const qint64 tickets = f.savedTickets ? *f.savedTickets : (f.customerId ? ticketsLeft(db, f.customerId) : 0);

    addStationValues(v);
    v.insert(u"欠桶数量"_s, f.owedBuckets);
    v.insert(u"订单号码"_s, f.savedOrderNumber.value_or(QString()));
    v.insert(u"送水工"_s, f.worker);
    v.insert(u"订水时间"_s, todayText());
    v.insert(u"送水时间"_s, QString());
    v.insert(u"客户编号"_s, f.customerNumber);
    v.insert(u"客户姓名"_s, f.name);
    v.insert(u"客户备注"_s, f.remark);
    v.insert(u"联系电话"_s, f.phone);
    v.insert(u"联系地址"_s, f.address);
    v.insert(u"客户单位"_s, f.company);
    v.insert(u"发货备注"_s, f.deliveryRemark);
    v.insert(u"应收合计"_s, money2(total));
    v.insert(u"金额大写"_s, capitalMoney(total));
    v.insert(u"客户手工编码"_s, f.code);
    v.insert(u"剩余水票"_s, QString::number(tickets));
    v.insert(u"签单数量"_s, f.signedCount);
    v.insert(u"收款方式"_s, f.paymentKind);
    // Without a customer the prepaid balance prints as 0.00.
    v.insert(u"预付款余额"_s, money2(f.customerId ? prepaidBalance(db, f.customerId) : Money()));
    v.insert(u"制单人"_s, Session::current().operatorName);
    return d;
}

NoteData orderNoteData(QSqlDatabase db, const QString& orderNumber, qint64 lineId)
{
    NoteData d;
    // If only a line id is given, the order number is looked up from that line; with neither, the
    // note stays empty, which callers report as a vanished order.
    const QString number = orderNumber.isEmpty() && lineId ? orderNumberOfLine(db, lineId) : orderNumber;
    if (number.isEmpty())
        return d;
    const QList<QSqlRecord> lines = orderLines(db, number);
    if (lines.isEmpty())
        return d;
    // Header values come from the line with lineId, or from the first line when lineId is 0 or not
    // found; the rows always cover the whole order.
    QSqlRecord current = lines.first();
    for (const QSqlRecord& r : lines) {
        if (lineId && r.value(u"id"_s).toLongLong() == lineId)
            current = r;
    }
    int n = 0;
    for (const QSqlRecord& r : lines) {
        Values row = recordValues(r);
        row.insert(u"序号"_s, QString::number(++n));
        d.rows << row;
    }
    const Values line = recordValues(current);
    const qint64 customerId = current.value(u"客户编号"_s).toLongLong();
    // The total sums 应付货款 over every line of the order, not just the current one.
    const Money total = Money::fromDb(sqlScalar(
        db, u"select sum(应付货款) as cc from 产品销售开票 where 单据编号=:单据编号"_s, {{u"单据编号"_s, number}}));
    // Owed buckets count every 欠桶 row of the customer, not only this order's.
    const Money owed = Money::fromDb(
        sqlScalar(db, u"select sum(未还数量) as cc from 欠桶 where 客户编号=:客户编号"_s, {{u"客户编号"_s, customerId}}));

    Values& v = d.values;
    addStationValues(v);
    v.insert(u"欠桶数量"_s, owed.toString() + u" 个"_s);
    v.insert(u"订单号码"_s, number);
    v.insert(u"送水工"_s, line.value(u"配送工"_s));
    v.insert(u"订水时间"_s, line.value(u"时间"_s));
    v.insert(u"送水时间"_s, line.value(u"发货时间"_s));
    v.insert(u"客户编号"_s, line.value(u"客户编号"_s));
    v.insert(u"客户姓名"_s, line.value(u"客户姓名"_s));
    v.insert(u"客户备注"_s, QString());
    v.insert(u"联系电话"_s, line.value(u"电话"_s));
    v.insert(u"联系地址"_s, line.value(u"地址"_s));
    v.insert(u"客户单位"_s, line.value(u"单位"_s));
    v.insert(u"发货备注"_s, line.value(u"发货备注"_s));
    v.insert(u"应收合计"_s, money2(total));
    v.insert(u"金额大写"_s, capitalMoney(total));
    v.insert(u"客户手工编码"_s, line.value(u"手工编号"_s));
    // 剩余水票 and 签单数量 are the values stored on the line, not recomputed now.
    v.insert(u"剩余水票"_s, line.value(u"剩余水票"_s));
    v.insert(u"签单数量"_s, line.value(u"历史签单"_s));
    v.insert(u"收款方式"_s, line.value(u"收款方式"_s));
    v.insert(u"预付款余额"_s, money2(prepaidBalance(db, customerId)));
    v.insert(u"制单人"_s, line.value(u"操作员"_s));
    return d;
}

NoteData batchNoteData(QSqlDatabase db, const QList<qint64>& lineIds, const BoardPeriod& period)
{
    NoteData d;
    QHash<qint64, QSqlRecord> byId;
    // In slices, so that a long board stays within the engine's parameter limit.
    constexpr int slice = 400;
    // Each query binds :i0 up to at most :i399; 900 ids run three queries of 400, 400 and 100.
    for (qsizetype at = 0; at < lineIds.size(); at += slice) {
        const QList<qint64> part = lineIds.mid(at, slice);
        QStringList marks;
        for (int i = 0; i < part.size(); ++i)
            marks << u":i%1"_s.arg(i);
        Sql q(db, u"select * from 产品销售开票 where id in (%1)"_s.arg(marks.join(u',')));
        for (int i = 0; i < part.size(); ++i)
            q.bind(u"i%1"_s.arg(i), part.at(i));
        for (const QSqlRecord& r : q.all())
            byId.insert(r.value(u"id"_s).toLongLong(), r);
    }
    Money cash, tickets;
    int n = 0;
    // Rows follow the order of lineIds, not the query's. Ids with no stored line are skipped and
    // do not use up a 序号; a repeated id prints twice.
    for (qint64 id : lineIds) {
        const auto it = byId.constFind(id);
        if (it == byId.constEnd())
            continue;
        const QSqlRecord& r = *it;
        Values row = recordValues(r);
        row.insert(u"序号"_s, QString::number(++n));
        d.rows << row;
        // The totals are those of the rows on the sheet.
        if (!r.value(u"单据编号"_s).toString().isEmpty()) {
            const QString kind = r.value(u"收款方式"_s).toString();
            // Cash adds 应付货款 of 现金 lines; tickets add 数量, the ticket count, of 水票 lines; other
            // payment kinds count in neither.
            if (kind == u"现金"_s)
                cash += Money::fromDb(r.value(u"应付货款"_s));
            else if (kind == u"水票"_s)
                tickets += Money::fromDb(r.value(u"数量"_s));
        }
    }
    Values& v = d.values;
    addStationValues(v);
    v.insert(u"制单员"_s, Session::current().operatorName);
    v.insert(u"现金合计"_s, money2(cash));
    v.insert(u"水票合计"_s, tickets.toString());
    // The days the board shows, whichever days its rows happen to fall on.
    const bool known = period.from.isValid() && period.to.isValid();
    const QString from = known ? dates::isoDate(period.from) : todayText();
    const QString to = known ? dates::isoDate(period.to) : todayText();
    // One date when the ends match, otherwise "from到to"; a period with an invalid end shows today.
    v.insert(u"日期"_s, from == to ? from : from + u"到"_s + to);
    return d;
}

// ---------------------------------------------------------------- fixed layouts

QString formTicketHtml(QSqlDatabase db, const FormNote& f)
{
    NoteData d = formNoteData(db, f);
    // The address goes through wrapDoubleWidth before the fixed template is filled.
    d.values.insert(u"联系地址"_s, wrapDoubleWidth(f.address));
    // The roll ticket reads the customer's tickets as they stand now.
    d.values.insert(u"剩余水票"_s, QString::number(f.customerId ? ticketsLeft(db, f.customerId) : 0));
    return fillTemplate(fixedHtml(u"ticket76-form.html"_s), d);
}

QString mainTicketHtml(const NoteData& order)
{
    NoteData d = order;
    d.values.insert(u"联系电话"_s, wrapDoubleWidth(order.values.value(u"联系电话"_s)));
    d.values.insert(u"联系地址"_s, wrapDoubleWidth(order.values.value(u"联系地址"_s)));
    return fillTemplate(fixedHtml(u"ticket76-order.html"_s), d);
}

QString batchTicketHtml(const NoteData& batch)
{
    NoteData d = batch;
    for (Values& row : d.rows)
        row.insert(u"地址"_s, wrapDoubleWidth(row.value(u"地址"_s)));
    return fillTemplate(fixedHtml(u"batch58.html"_s), d);
}

// ---------------------------------------------------------------- printing

bool printFormNote(QSqlDatabase db, const FormNote& f, QWidget* parent)
{
    // The running style, where an empty setting means custom.
    const QString style = runningSingleStyle();
    const QString title = u"送水单"_s + f.savedOrderNumber.value_or(QString());
    try {
        if (style == QString::fromUtf8(kStylePos76)) {
            PrintJob job{title, formTicketHtml(db, f), kTicketWidthMm, formTicketHeightMm(int(f.lines.size())), 2.0, true};
            return Output::instance().print(job, true, parent);
        }
        if (style == QString::fromUtf8(kStyleCustom)) {
            const auto t = customTemplate();
            if (!t)
                return false;
            // Anything other than exactly 不预览, including empty, previews.
            const bool preview = Session::current().station.printPreview != u"不预览"_s;
            const PageSetup page = templatePage(t->text);
            // The template's own page height wins over the computed one.
            const double height = page.heightMm.value_or(formCustomHeightMm(int(f.lines.size()), preview));
            PrintJob job{title, fillTemplate(t->text, formNoteData(db, f)), page.widthMm, height, page.marginMm, false};
            return Output::instance().print(job, preview, parent);
        }
    } catch (const SqlError& e) {
        return warn(e.text());
    }
    return false;  // the word-processor style prints nothing from an order form
}

bool printOrderNote(QSqlDatabase db, const QString& chosen, const QString& orderNumber, qint64 lineId, QWidget* parent)
{
    // If no style is chosen, the station setting is used, and if that is empty too, the 76 style.
    QString style = chosen;
    if (style.isEmpty()) {
        style = Session::current().station.singlePrintMethod;
        if (style.isEmpty())
            style = QString::fromUtf8(kStylePos76);
    }
    // The style chosen here is the running style of the order forms too, until the program ends.
    Session::current().station.singlePrintMethod = style;
    // Checked after the style is stored, so even a refused call changes the running style.
    if (orderNumber.isEmpty() && !lineId)
        return warn(QString::fromUtf8(kNoOrderChosen));
    try {
        if (style == QString::fromUtf8(kStyleWord))
            return openWordNote(db, orderNumber, lineId);
        const bool custom = style == QString::fromUtf8(kStyleCustom);
        // An unknown style returns false without a warning.
        if (!custom && style != QString::fromUtf8(kStylePos76))
            return false;
        std::optional<TemplateFile> t;
        // The custom template is loaded before any query, so a missing template stops printing
        // first.
        if (custom && !(t = customTemplate()))
            return false;
        const NoteData data = orderNoteData(db, orderNumber, lineId);
        // No rows means the order number or line no longer exists.
        if (data.rows.isEmpty())
            return warn(QString::fromUtf8(kOrderGone));
        const int n = int(data.rows.size());
        const QString title = u"送水单"_s + data.values.value(u"订单号码"_s);
        if (custom) {
            const PageSetup page = templatePage(t->text);
            PrintJob job{title, fillTemplate(t->text, data), page.widthMm, page.heightMm.value_or(mainCustomHeightMm(n)),
                         page.marginMm, false};
            return Output::instance().print(job, true, parent);
        }
        PrintJob job{title, mainTicketHtml(data), kTicketWidthMm, mainTicketHeightMm(n), 2.0, true};
        return Output::instance().print(job, true, parent);
    } catch (const SqlError& e) {
        return warn(e.text());
    }
}

bool printBatch(QSqlDatabase db, const QString& style, const QList<qint64>& lineIds, const BoardPeriod& period,
                QWidget* parent)
{
    // Only the two batch styles are accepted; anything else gets a warning naming both.
    const bool pos58 = style == QString::fromUtf8(kBatchPos58);
    if (!pos58 && style != QString::fromUtf8(kBatchCustom))
        return warn(u"“%1”不是成批打印的样式，请选择“%2”或“%3”"_s.arg(style, QString::fromUtf8(kBatchPos58),
                                                                 QString::fromUtf8(kBatchCustom)));
    try {
        std::optional<TemplateFile> t;
        if (!pos58) {
            // The template is needed only for the custom batch style; the 58 layout is fixed.
            t = loadTemplate(QString::fromUtf8(kBatchTemplate));
            if (!t->ok)
                return warn(t->message);
        }
        const NoteData data = batchNoteData(db, lineIds, period);
        if (data.rows.isEmpty())
            return warn(QString::fromUtf8(kNothingToPrint));
        const QString title = u"成批送水单"_s;
        if (pos58) {
            PrintJob job{title, batchTicketHtml(data), kBatchTicketWidthMm, 40.0, 2.0, true};
            return Output::instance().print(job, true, parent);
        }
        const PageSetup page = templatePage(t->text);
        // 297 mm when the template sets no height.
        PrintJob job{title, fillTemplate(t->text, data), page.widthMm, page.heightMm.value_or(297.0), page.marginMm,
                     false};
        return Output::instance().print(job, true, parent);
    } catch (const SqlError& e) {
        return warn(e.text());
    }
}

// ---------------------------------------------------------------- word-processor note

QHash<QString, QString> wordPlaceholders(QSqlDatabase db, const QString& orderNumber, qint64 lineId)
{
    QHash<QString, QString> p;
    // Resolves the order and current line the same way as orderNoteData.
    const QString number = orderNumber.isEmpty() && lineId ? orderNumberOfLine(db, lineId) : orderNumber;
    const QList<QSqlRecord> lines = number.isEmpty() ? QList<QSqlRecord>() : orderLines(db, number);
    if (lines.isEmpty())
        return p;
    QSqlRecord current = lines.first();
    for (const QSqlRecord& r : lines) {
        if (lineId && r.value(u"id"_s).toLongLong() == lineId)
            current = r;
    }
    const Values line = recordValues(current);
    // Keys are written with $ exactly as they appear in the template text.
    p.insert(u"$公司名称"_s, Session::current().station.shopName);
    p.insert(u"$订水时间"_s, line.value(u"时间"_s));
    p.insert(u"$订单编号"_s, line.value(u"单据编号"_s));
    p.insert(u"$收货人"_s, line.value(u"客户姓名"_s));
    // 收货地址 is taken from the 小区域 column and 详细地址 from 地址.
    p.insert(u"$收货地址"_s, line.value(u"小区域"_s));
    p.insert(u"$详细地址"_s, line.value(u"地址"_s));
    p.insert(u"$收货电话"_s, line.value(u"电话"_s));
    p.insert(u"$送水员"_s, line.value(u"配送工"_s));
    p.insert(u"$skfs"_s, line.value(u"收款方式"_s));
    p.insert(u"$制单人"_s, Session::current().operatorName);
    // Always four product slots: lines past the fourth are left out, and empty slots get empty
    // strings so their placeholders vanish.
    for (int i = 0; i < 4; ++i) {
        const QString k = QString::number(i + 1);
        QString product, quantity, capital, code, unit;
        if (i < lines.size()) {
            const QSqlRecord& r = lines.at(i);
            product = r.value(u"产品名称"_s).toString();
            const Money q = Money::fromDb(r.value(u"数量"_s));
            quantity = q.toString();
            capital = capitalQuantity(q);
            // Code and unit come from the first product-list row with that name; with no match
            // both stay empty.
            Sql s(db, u"select 产品编号,产品单位 from 产品列表 where 产品名称=:产品名称"_s, {{u"产品名称"_s, product}});
            const auto found = s.all();
            if (!found.isEmpty()) {
                code = found.first().value(0).toString();
                unit = found.first().value(1).toString();
            }
        }
        p.insert(u"$产品"_s + k, product);
        p.insert(u"$sl"_s + k, quantity);
        p.insert(u"$sldx"_s + k, capital);
        p.insert(u"$cpbm"_s + k, code);
        p.insert(u"$cpdw"_s + k, unit);
    }
    return p;
}

QString fillWordTemplate(const QString& xml, const QHash<QString, QString>& placeholders)
{
    // Longest first, so that no placeholder eats the beginning of a longer one.
    QStringList keys = placeholders.keys();
    // Equal lengths fall back to text order, so the replacements run in the same order whatever
    // the hash order.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    QString out = xml;
    for (const QString& k : keys) {
        QString v = placeholders.value(k).toHtmlEscaped();  // &, <, > and " for XML text
        // toHtmlEscaped leaves the apostrophe alone, so it is escaped here.
        v.replace(u'\'', u"&apos;"_s);
        // Replaces every occurrence of the placeholder in the document.
        out.replace(k, v);
    }
    return out;
}

bool openWordNote(QSqlDatabase db, const QString& orderNumber, qint64 lineId)
{
    const TemplateFile t = loadTemplate(QString::fromUtf8(kWordTemplate));
    if (!t.ok)
        return warn(t.message);
    const auto placeholders = wordPlaceholders(db, orderNumber, lineId);
    // An empty map means no lines were found for the order.
    if (placeholders.isEmpty())
        return warn(QString::fromUtf8(kOrderGone));
    // The folder under the temp directory is created if missing; the file is named after the order
    // number, so printing the same order again overwrites it.
    const QString folder = QDir::temp().filePath(u"waterdesk-订单"_s);
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(u"订单%1.fodt"_s.arg(placeholders.value(u"$订单编号"_s)));
    // QSaveFile replaces the file only on commit, so a failed write leaves an earlier file as it
    // was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(fillWordTemplate(t.text, placeholders).toUtf8()) < 0
        || !out.commit())
        return warn(u"无法保存订单文档：%1（%2）"_s.arg(QDir::toNativeSeparators(file), out.errorString()));
    // The injected opener is used when set, otherwise the desktop's default application.
    const bool opened = opener() ? opener()(file) : desktopOpens(file);
    if (!opened)
        return warn(QString::fromUtf8(kWordFailed));
    return true;
}

// Passing an empty opener brings back the desktop path.
void setDocumentOpener(DocumentOpener o) { opener() = std::move(o); }

// ---------------------------------------------------------------- shipping notes

namespace {

// What the shipping note adds about the customer: the time, owed buckets, signed credit and
// tickets left, and the operator.
void addShippingStanding(QSqlDatabase db, Values& v, qint64 customerId)
{
    const Money owed = Money::fromDb(
        sqlScalar(db, u"select sum(未还数量) as cc from 欠桶 where 客户编号=:客户编号"_s, {{u"客户编号"_s, customerId}}));
    // Signed credit sums 签单数 over every 签单 line of the customer, across all orders.
    const Money signedCount = Money::fromDb(
        sqlScalar(db, u"select sum(签单数) as cc from 产品销售开票 where 客户编号=:客户编号 and 收款方式=:收款方式"_s,
                  {{u"客户编号"_s, customerId}, {u"收款方式"_s, u"签单"_s}}));
    const qint64 tickets = ticketsLeft(db, customerId);
    // 送水时间 is now, replacing the order's 发货时间 from orderNoteData.
    v.insert(u"送水时间"_s, nowText());
    v.insert(u"欠空桶"_s, owed.toString());
    v.insert(u"签单桶数"_s, signedCount.toString());
    v.insert(u"剩余水票"_s, QString::number(tickets));
    v.insert(u"欠桶数量"_s, owed.toString() + u" 个"_s);
    v.insert(u"签单数量"_s, signedCount.toString());
    // The three standing figures combined into one line for templates that print them together.
    v.insert(u"欠桶变量"_s, u"欠空桶："_s + owed.toString() + u" 个 签单："_s + signedCount.toString()
                                + u" 桶  剩余水票："_s + QString::number(tickets) + u" 张"_s);
    v.insert(u"制单人"_s, Session::current().operatorName);
}

}  // namespace

NoteData shippingNoteData(QSqlDatabase db, const QString& orderNumber, const QString& worker,
                          const QList<qint64>& lineIds)
{
    // lineId 0, so the header values come from the order's first line.
    NoteData d = orderNoteData(db, orderNumber, 0);
    if (d.rows.isEmpty())
        return d;
    // With chosen ids, only those rows are kept and renumbered 1..n; an empty list keeps every
    // row. Matching uses the id column that recordValues copied.
    if (!lineIds.isEmpty()) {
        QList<Values> kept;
        for (const Values& row : std::as_const(d.rows)) {
            if (lineIds.contains(row.value(u"id"_s).toLongLong()))
                kept << row;
        }
        for (int i = 0; i < kept.size(); ++i)
            kept[i].insert(u"序号"_s, QString::number(i + 1));
        d.rows = kept;
    }
    // The customer of the order's first line; the standing figures below are for that customer.
    const qint64 customerId = sqlScalar(db, u"select 客户编号 from 产品销售开票 where 单据编号=:单据编号 order by id limit 1"_s,
                                        {{u"单据编号"_s, orderNumber}})
                                  .toLongLong();
    Values& v = d.values;
    v.insert(u"送水工"_s, worker);
    // 客户备注 is read from the customer's 备用1 column.
    v.insert(u"客户备注"_s,
             sqlScalar(db, u"select 备用1 from 客户资料 where id=:id"_s, {{u"id"_s, customerId}}).toString());
    addShippingStanding(db, v, customerId);
    return d;
}

QString shippingTicketHtml(const NoteData& note)
{
    NoteData d = note;
    d.values.insert(u"联系地址"_s, wrapDoubleWidth(note.values.value(u"联系地址"_s)));
    return fillTemplate(fixedHtml(u"ticket76-ship.html"_s), d);
}

bool printShippingNote(QSqlDatabase db, const QString& orderNumber, const QString& worker,
                       const QList<qint64>& lineIds, QWidget* parent)
{
    const QString style = Session::current().station.singlePrintMethod;
    // An empty setting means the 76 ticket; the word style and any other style print nothing here.
    const bool pos76 = style.isEmpty() || style == QString::fromUtf8(kStylePos76);
    const bool custom = style == QString::fromUtf8(kStyleCustom);
    if (!pos76 && !custom)
        return false;  // any other style prints nothing from the shipping form
    const QString previewSetting = Session::current().station.printPreview;
    // Previews only when the setting is empty or exactly 预览, unlike printFormNote, which previews
    // on anything but 不预览.
    const bool preview = previewSetting.isEmpty() || previewSetting == u"预览"_s;
    try {
        std::optional<TemplateFile> t;
        if (custom && !(t = customTemplate()))
            return false;
        const NoteData data = shippingNoteData(db, orderNumber, worker, lineIds);
        if (data.rows.isEmpty())
            return warn(QString::fromUtf8(kOrderGone));
        const int n = int(data.rows.size());
        const QString title = u"发货送水单"_s + orderNumber;
        if (pos76) {
            PrintJob job{title, shippingTicketHtml(data), kTicketWidthMm, formTicketHeightMm(n), 2.0, true};
            return Output::instance().print(job, preview, parent);
        }
        const PageSetup page = templatePage(t->text);
        // A note printed at once goes onto one long page, as the roll printer takes it.
        const double height = page.heightMm.value_or(preview ? (200.0 * n + 730.0) / 10.0 : 999.9);
        PrintJob job{title, fillTemplate(t->text, data), page.widthMm, height, page.marginMm, false};
        return Output::instance().print(job, preview, parent);
    } catch (const SqlError& e) {
        return warn(e.text());
    }
}

bool printEditNote(QSqlDatabase db, const FormNote& form, QWidget* parent)
{
    try {
        // Form data plus the live standing figures, always on the 76 shipping ticket with preview
        // whatever the station style.
        NoteData data = formNoteData(db, form);
        addShippingStanding(db, data.values, form.customerId);
        const QString number = form.savedOrderNumber.value_or(QString());
        PrintJob job{u"发货送水单"_s + number, shippingTicketHtml(data), kTicketWidthMm,
                     formTicketHeightMm(int(data.rows.size())), 2.0, true};
        return Output::instance().print(job, true, parent);
    } catch (const SqlError& e) {
        return warn(e.text());
    }
}

NoteData batchShippingNoteData(const QList<QSqlRecord>& lines, const Values& header)
{
    NoteData d;
    int n = 0;
    for (const QSqlRecord& r : lines) {
        Values row = recordValues(r);
        row.insert(u"序号"_s, QString::number(++n));
        d.rows << row;
    }
    addStationValues(d.values);
    // Given header values are inserted after the station values, so a key in both takes the
    // header's value.
    for (auto it = header.constBegin(); it != header.constEnd(); ++it)
        d.values.insert(it.key(), it.value());
    return d;
}

bool printBatchShippingNote(const NoteData& note, QWidget* parent)
{
    const TemplateFile t = loadTemplate(QString::fromUtf8(kBatchShippingTemplate));
    if (!t.ok)
        return warn(t.message);
    const PageSetup page = templatePage(t.text);
    PrintJob job{u"成批发货送水单"_s, fillTemplate(t.text, note), page.widthMm, page.heightMm.value_or(297.0),
                 page.marginMm, false};
    return Output::instance().print(job, true, parent);
}

// ---------------------------------------------------------------- samples

NoteData sampleNoteData()
{
    NoteData d;
    Values& v = d.values;
    addStationValues(v);
    // A sample shop name fills in when the station has none, so template previews are not blank.
    if (v.value(u"水站名称"_s).isEmpty())
        v.insert(u"水站名称"_s, u"禾沐水站"_s);
    v.insert(u"欠桶数量"_s, u"2 个"_s);
    v.insert(u"订单号码"_s, u"202612120001"_s);
    v.insert(u"送水工"_s, u"张三"_s);
    v.insert(u"订水时间"_s, todayText());
    v.insert(u"送水时间"_s, QString());
    v.insert(u"客户编号"_s, u"18"_s);
    v.insert(u"客户姓名"_s, u"王五"_s);
    v.insert(u"客户备注"_s, u"老主顾"_s);
    v.insert(u"联系电话"_s, u"13912345678"_s);
    v.insert(u"联系地址"_s, u"东区花园小区3号楼2单元501室"_s);
    v.insert(u"客户单位"_s, u"王家"_s);
    v.insert(u"发货备注"_s, u"放门口"_s);
    v.insert(u"应收合计"_s, u"40.00"_s);
    v.insert(u"金额大写"_s, capitalMoney(Money::fromYuan(40)));
    v.insert(u"客户手工编码"_s, u"A001"_s);
    v.insert(u"剩余水票"_s, u"10"_s);
    v.insert(u"签单数量"_s, u"1"_s);
    v.insert(u"收款方式"_s, u"现金"_s);
    v.insert(u"预付款余额"_s, u"50.00"_s);
    v.insert(u"制单人"_s, Session::current().operatorName);
    const auto row = [](int n, const char* product, const char* q, const char* price, const char* amount) {
        Values r;
        r.insert(u"序号"_s, QString::number(n));
        r.insert(u"产品名称"_s, QString::fromUtf8(product));
        r.insert(u"数量"_s, QString::fromUtf8(q));
        r.insert(u"销售单价"_s, QString::fromUtf8(price));
        r.insert(u"总金额"_s, QString::fromUtf8(amount));
        r.insert(u"应付货款"_s, QString::fromUtf8(amount));
        return r;
    };
    // The sample rows add up to the header: 25.00 + 15.00 = 40.00, matching 应收合计 and 金额大写.
    d.rows << row(1, "纯净水", "2", "12.50", "25.00") << row(2, "矿泉水", "1", "15.00", "15.00");
    return d;
}

NoteData sampleBatchData()
{
    NoteData d;
    addStationValues(d.values);
    if (d.values.value(u"水站名称"_s).isEmpty())
        d.values.insert(u"水站名称"_s, u"禾沐水站"_s);
    d.values.insert(u"制单员"_s, Session::current().operatorName);
    d.values.insert(u"现金合计"_s, u"25.00"_s);
    d.values.insert(u"水票合计"_s, u"3"_s);
    d.values.insert(u"日期"_s, todayText());
    const auto row = [](int n, const char* number, const char* name, const char* kind, const char* q, const char* due) {
        Values r;
        r.insert(u"序号"_s, QString::number(n));
        r.insert(u"单据编号"_s, QString::fromUtf8(number));
        r.insert(u"客户姓名"_s, QString::fromUtf8(name));
        r.insert(u"电话"_s, u"13912345678"_s);
        r.insert(u"地址"_s, u"东区花园小区3号楼2单元501室"_s);
        r.insert(u"产品名称"_s, u"纯净水"_s);
        r.insert(u"数量"_s, QString::fromUtf8(q));
        r.insert(u"应付货款"_s, QString::fromUtf8(due));
        r.insert(u"收款方式"_s, QString::fromUtf8(kind));
        r.insert(u"配送工"_s, u"张三"_s);
        r.insert(u"发货备注"_s, QString());
        return r;
    };
    // The totals follow batchNoteData's rules: cash 25.00 from the 现金 row, tickets 3 from the 水票
    // row.
    d.rows << row(1, "202612120001", "王五", "现金", "2", "25.00") << row(2, "202612120002", "李雷", "水票", "3", "0.00");
    return d;
}

}  // namespace wd::print
