#pragma once
// Delivery notes (送水单): from the order forms, the main window's single print of the current
// order and the batch print of the board's rows, in the styles the station chooses.

#include "data/money.h"
#include "print/templates.h"

#include <QDate>
#include <QList>
#include <QSqlRecord>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace wd::print {

// Single-print styles and batch styles.
inline constexpr const char* kStylePos76 = "POS76";
inline constexpr const char* kStyleWord = "word2003";
inline constexpr const char* kStyleCustom = "自定义报表";
inline constexpr const char* kBatchPos58 = "POS58打印";
inline constexpr const char* kBatchCustom = "自定义";

inline constexpr const char* kBatchTemplate = "成批送水单.html";
inline constexpr const char* kWordTemplate = "订单模板.fodt";
inline constexpr const char* kWordFailed = "无法启动Word。请检查是否已安装。";
inline constexpr const char* kNoOrderChosen = "没有选择任何订单！！";
inline constexpr const char* kOrderGone = "没有找到该订单，可能已被删除！！";
inline constexpr const char* kNothingToPrint = "订单列表中没有可以打印的订单！！";

// The template file of a custom style: "样式一" is "自定义送水单.html", "样式二" to "样式五"
// are "自定义送水单2.html" to "自定义送水单5.html"; empty for any other text.
QString customTemplateName(const QString& style);
// The five custom template files, 样式一 first.
QStringList customTemplateNames();

// Page heights in millimetres for n order lines.
double formCustomHeightMm(int lines, bool preview);  // order forms, custom style
double mainCustomHeightMm(int lines);                 // main window, custom style
double formTicketHeightMm(int lines);                 // order forms, POS76
double mainTicketHeightMm(int lines);                 // main window, POS76
inline constexpr double kTicketWidthMm = 76.2;
inline constexpr double kBatchTicketWidthMm = 70.1;

// What an order form hands over for its note: its fields, its basket and its last save.
struct FormNote {
    struct Line {
        QString product, productType;
        // The amount is what the saved line's 应付货款 holds (a free order's basket keeps the full
        // price in its own 应付货款, which the order never stores).
        Money quantity, unitPrice, amount;
        std::optional<Money> originalPrice;
        QString commission;
    };
    std::optional<QString> savedOrderNumber;  // none before a save
    std::optional<Money> savedTotal;
    std::optional<qint64> savedTickets;
    qint64 customerId = 0;  // 0 for a new customer
    QString customerNumber;  // as the form shows it
    QString name, phone, address, company, remark, code, deliveryRemark, worker, paymentKind;
    QString owedBuckets, signedCount;  // as the form shows them
    QList<Line> lines;
};

// The variables and rows of a note (template variables of the notes, plus 水站电话, 服务用语,
// 制单人, 打印时间 and 金额大写; rows with 序号).
NoteData formNoteData(QSqlDatabase db, const FormNote& form);
// The current order of the board: lineId names the line (0: the order's first line).
// Throws SqlError; empty rows when the order is not there.
NoteData orderNoteData(QSqlDatabase db, const QString& orderNumber, qint64 lineId);
// The days the board shows: one day, or a period; none (invalid dates) means today.
struct BoardPeriod {
    QDate from, to;
};

// The board's rows in board order, with 制单员, 现金合计 and 水票合计 taken from the rows
// themselves (lines without an order number count in no total) and 日期 the board's period.
NoteData batchNoteData(QSqlDatabase db, const QList<qint64>& lineIds, const BoardPeriod& period);

// The filled fixed layouts (HTML).
QString formTicketHtml(QSqlDatabase db, const FormNote& form);
QString mainTicketHtml(const NoteData& order);
QString batchTicketHtml(const NoteData& batch);

// Printing; each shows its own failure to the clerk and says whether anything went out.
// The order forms print by the running "单张打印" style; "word2003" prints nothing there.
bool printFormNote(QSqlDatabase db, const FormNote& form, QWidget* parent);
// The main window's single print; the style becomes the running "单张打印" style.
bool printOrderNote(QSqlDatabase db, const QString& style, const QString& orderNumber, qint64 lineId,
                    QWidget* parent);
// The main window's batch print; a style other than the two batch styles does nothing.
bool printBatch(QSqlDatabase db, const QString& style, const QList<qint64>& lineIds, const BoardPeriod& period,
                QWidget* parent);

// The word-processor note: placeholders of the order, the template filled with them.
QHash<QString, QString> wordPlaceholders(QSqlDatabase db, const QString& orderNumber, qint64 lineId);
QString fillWordTemplate(const QString& xml, const QHash<QString, QString>& placeholders);
// Fills the station's "订单模板.fodt" and opens the copy with the desktop's default application.
bool openWordNote(QSqlDatabase db, const QString& orderNumber, qint64 lineId);
// How a filled document is opened (QDesktopServices unless a test replaced it); false when
// nothing could open it.
using DocumentOpener = std::function<bool(const QString& file)>;
void setDocumentOpener(DocumentOpener opener);  // empty restores the desktop's

// Shipping notes. The single shipping form's note: the order's lines named by lineIds (all
// lines when empty), the worker chosen, the shipping time, and the customer's owed buckets,
// signed credit and tickets left (as 欠桶变量 for templates). Empty rows when the order is gone.
NoteData shippingNoteData(QSqlDatabase db, const QString& orderNumber, const QString& worker,
                          const QList<qint64>& lineIds);
QString shippingTicketHtml(const NoteData& note);
// Prints by the "单张打印" style: "POS76" (or no style) the fixed roll layout, "自定义报表" the
// custom template; with "打印预览" other than "预览" it prints at once. Other styles print nothing.
bool printShippingNote(QSqlDatabase db, const QString& orderNumber, const QString& worker,
                       const QList<qint64>& lineIds, QWidget* parent);
// The order editing form's note: the shipping form's roll layout filled with the form's fields
// and basket (its number as savedOrderNumber), always previewed, whatever the running style.
bool printEditNote(QSqlDatabase db, const FormNote& form, QWidget* parent);
inline constexpr const char* kBatchShippingTemplate = "成批发货送水单.html";
// The batch shipping note: the shipped lines as rows (序号 added) under the header values
// (制单员, 现金合计, 水票合计, 日期, 发货单号, 发货时间, 送水工) and the station's own.
NoteData batchShippingNoteData(const QList<QSqlRecord>& lines, const Values& header);
// Previews the batch shipping note, an empty one too.
bool printBatchShippingNote(const NoteData& note, QWidget* parent);

// A sample note for the template editor's preview.
NoteData sampleNoteData();
NoteData sampleBatchData();

}  // namespace wd::print
