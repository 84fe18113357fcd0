/*
 * Exercises delivery-note printing end to end. Each test gets a fresh TempStation seeded by
 * seedOrders, a RecordingPrompter whose messages the tests read, and a PdfOutput that an
 * OutputGuard puts in place. Tests then print through Navigator commands or the print functions
 * directly. Results are checked by reading the written PDF back with pdftotext, pdfinfo and
 * pdffonts, by looking at the NoteData a note is filled from, or by driving a preview dialog from
 * a zero-delay timer. The Session and the default database connection are shared with the code
 * under test, so init sets both up and cleanup removes them.
 */
#include "printfixture.h"
#include "print/deliverynotes.h"
#include "print/designer.h"
#include "print/printcommands.h"
#include "print/printing.h"
#include "support/recordingprompter.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QXmlStreamReader>
#include <memory>

using namespace Qt::StringLiterals;

using namespace wd;
using namespace wd::print;
using namespace wd::test;

namespace {

// Where the PDFs go: a temporary folder, or WD_PRINT_KEEP to look at them afterwards.
QString outputFolder(QTemporaryDir& dir)
{
    const QString keep = qEnvironmentVariable("WD_PRINT_KEEP");
    if (keep.isEmpty())
        return dir.path();
    QDir().mkpath(keep);
    return keep;
}

QString readFile(const QString& path)
{
    // An unreadable or missing file reads as an empty string, so a following contains check fails
    // instead of crashing.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    // A failed QVERIFY records the failure and returns from this helper only. The calling test
    // goes on and fails at its own later checks.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// pdftotext may break a run of text between layout cells; compare without spaces.
QString squeezed(const QString& text)
{
    QString t = text;
    // Newlines go too, so expected strings such as 现金合计：40.00 must be written without any spaces.
    t.remove(QRegularExpression(u"\\s"_s));
    return t;
}

}  // namespace

class TestDeliveryNotes : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStation> st_;
    // Collects what the print code would say to the user. Tests assert that nothing was said, or
    // compare the last text said.
    std::unique_ptr<RecordingPrompter> prompter_;
    std::unique_ptr<QTemporaryDir> pdfDir_;
    // The PDF output the guard installs. Tests read its list of printed jobs, their preview flag
    // and the last file written.
    std::unique_ptr<PdfOutput> pdf_;
    // Declared after pdf_ and reset before it in cleanup, because it holds a raw pointer to pdf_.
    std::unique_ptr<OutputGuard> guard_;
    Seeded seeded_;

private slots:
    // Commands are registered once for the whole run. Every test then opens 单张打印 or 成批打印 through
    // Navigator::instance().
    void initTestCase() { registerPrintCommands(); }

    void init()
    {
        st_ = std::make_unique<TempStation>();
        prompter_ = std::make_unique<RecordingPrompter>();
        pdfDir_ = std::make_unique<QTemporaryDir>();
        // The temporary directory must exist before the output is given its path. When
        // WD_PRINT_KEEP is set, files go there instead and are not removed.
        pdf_ = std::make_unique<PdfOutput>(outputFolder(*pdfDir_));
        guard_ = std::make_unique<OutputGuard>(pdf_.get());
        // Re-seeding also calls printSession. This undoes the session fields an earlier test
        // changed, such as noteTemplateStyle or printPreview.
        seeded_ = seedOrders(*st_);
        // The commands print from the program's connection.
        QSqlDatabase def = QSqlDatabase::cloneDatabase(st_->db(), QString::fromLatin1(QSqlDatabase::defaultConnection));
        // The clone stays registered under the default name after the local handle goes, until
        // cleanup removes it.
        QVERIFY(def.open());
        // An empty opener restores the default, so only wordNote's own lambda ever records an
        // opened file.
        setDocumentOpener({});
    }
    void cleanup()
    {
        const QString def = QString::fromLatin1(QSqlDatabase::defaultConnection);
        // Cached statements on that connection are dropped first, so none of them still holds it
        // when it is closed and removed.
        clearStatementCache(def);
        QSqlDatabase::database(def, false).close();
        QSqlDatabase::removeDatabase(def);
        guard_.reset();
        pdf_.reset();
        prompter_.reset();
        st_.reset();
        // wordNote's opener captures a local by reference. Resetting it here keeps that lambda
        // from outliving the test.
        setDocumentOpener({});
    }

    void orderVariables()
    {
        // Asked for by the second line's id, yet the note covers the whole order: two rows and
        // 应收合计 25 + 15 = 40.00.
        const NoteData d = orderNoteData(st_->db(), u"202612120001"_s, seeded_.first.at(1));
        const QList<std::pair<const char*, QString>> expected = {
            {"欠桶数量", u"2 个"_s},
            {"订单号码", u"202612120001"_s},
            {"送水工", u"张三"_s},
            {"订水时间", u"2026-12-12 09:30:00"_s},
            {"送水时间", QString()},
            {"客户编号", QString::number(seeded_.customer)},
            {"客户姓名", u"王五"_s},
            {"客户备注", QString()},
            {"联系电话", u"13912345678"_s},
            {"联系地址", QString::fromUtf8(kLongAddress)},
            {"客户单位", u"王家"_s},
            {"发货备注", u"放门口"_s},
            {"应收合计", u"40.00"_s},
            {"金额大写", u"肆拾圆整"_s},
            {"水站名称", QString::fromUtf8(kStation)},
            {"客户手工编码", u"A001"_s},
            {"剩余水票", u"10"_s},
            {"签单数量", u"1"_s},
            {"收款方式", u"现金"_s},
            {"预付款余额", u"50.00"_s},
            {"制单人", u"管理员"_s},
        };
        for (const auto& [name, value] : expected)
            QVERIFY2(d.values.value(QString::fromUtf8(name)) == value,
                     qPrintable(QString::fromUtf8(name) + u": "_s + d.values.value(QString::fromUtf8(name)) + u" != "_s + value));
        QCOMPARE(d.rows.size(), 2);
        QCOMPARE(d.rows.at(0).value(u"产品名称"_s), u"纯净水"_s);
        QCOMPARE(d.rows.at(0).value(u"数量"_s), u"2"_s);
        QCOMPARE(d.rows.at(0).value(u"销售单价"_s), u"12.50"_s);
        QCOMPARE(d.rows.at(1).value(u"应付货款"_s), u"15.00"_s);
        // 序号 counts rows from 1, so the second row is numbered 2.
        QCOMPARE(d.rows.at(1).value(u"序号"_s), u"2"_s);
        // Named by its line only.
        QCOMPARE(orderNoteData(st_->db(), QString(), seeded_.second).values.value(u"订单号码"_s), u"202612120002"_s);
    }

    void formVariables()
    {
        FormNote f;
        f.customerId = seeded_.customer;
        f.customerNumber = QString::number(seeded_.customer);
        f.name = u"王五"_s;
        f.phone = u"13912345678"_s;
        f.address = QString::fromUtf8(kLongAddress);
        f.worker = u"张三"_s;
        f.paymentKind = u"现金"_s;
        f.owedBuckets = u"2"_s;
        f.signedCount = u"1"_s;
        // The seventh field of each line comes back as the row's 提成. The second line's "0.5"
        // becomes "0.50".
        f.lines.append({u"纯净水"_s, u"桶装水"_s, Money::fromYuan(2), *Money::parse(u"12.5"_s), Money::fromYuan(25),
                        std::nullopt, u"1"_s});
        f.lines.append({u"矿泉水"_s, u"桶装水"_s, Money::fromYuan(1), Money::fromYuan(15), Money::fromYuan(15),
                        std::nullopt, u"0.5"_s});
        // Before a save: no number, the basket's total, the customer's tickets as they stand.
        NoteData before = formNoteData(st_->db(), f);
        QCOMPARE(before.values.value(u"订单号码"_s), QString());
        // Before a save the total is the basket's own sum: 25 + 15 = 40.00.
        QCOMPARE(before.values.value(u"应收合计"_s), u"40.00"_s);
        QCOMPARE(before.values.value(u"剩余水票"_s), u"10"_s);
        QCOMPARE(before.values.value(u"订水时间"_s), u"2026-12-12"_s);
        QCOMPARE(before.values.value(u"送水时间"_s), QString());
        QCOMPARE(before.values.value(u"预付款余额"_s), u"50.00"_s);
        QCOMPARE(before.values.value(u"欠桶数量"_s), u"2"_s);
        QCOMPARE(before.rows.at(1).value(u"提成"_s), u"0.50"_s);
        // After a save: the save's number, total and tickets.
        f.savedOrderNumber = u"202612120009"_s;
        // Once saved, the saved number, total and ticket count replace the basket's values, even
        // though the lines stay the same.
        f.savedTotal = Money::fromYuan(38);
        f.savedTickets = 7;
        NoteData after = formNoteData(st_->db(), f);
        QCOMPARE(after.values.value(u"订单号码"_s), u"202612120009"_s);
        QCOMPARE(after.values.value(u"应收合计"_s), u"38.00"_s);
        QCOMPARE(after.values.value(u"剩余水票"_s), u"7"_s);

        // A free order: the note prints what the order stores, 0.00 on every line under a total of
        // 0.00, with the price kept.
        FormNote free;
        free.customerId = seeded_.customer;
        free.paymentKind = u"免费"_s;
        // A default Money is the line's amount. The unit price 12.5 is still given and must
        // survive as 12.50.
        free.lines.append({u"纯净水"_s, u"桶装水"_s, Money::fromYuan(2), *Money::parse(u"12.5"_s), Money(),
                           std::nullopt, u"0"_s});
        const NoteData freeNote = formNoteData(st_->db(), free);
        QCOMPARE(freeNote.values.value(u"应收合计"_s), u"0.00"_s);
        QCOMPARE(freeNote.rows.at(0).value(u"总金额"_s), u"0.00"_s);
        QCOMPARE(freeNote.rows.at(0).value(u"应付货款"_s), u"0.00"_s);
        QCOMPARE(freeNote.rows.at(0).value(u"销售单价"_s), u"12.50"_s);
    }

    // The main window's single print in every printed style: the note's text and its paper.
    void singleNoteToPdf_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("templateStyle");
        QTest::addColumn<double>("widthMm");
        // For the roll, 0 means the height is only checked against a floor, because the roll grows
        // with its content.
        QTest::addColumn<double>("heightMm");  // 0: at least the computed roll height
        QTest::newRow("POS76") << u"POS76"_s << QString() << 76.2 << 0.0;
        QTest::newRow("样式一 76 mm") << u"自定义报表"_s << u"样式一"_s << 76.2 << 1013.0;
        QTest::newRow("样式二 58 mm") << u"自定义报表"_s << u"样式二"_s << 58.0 << 1013.0;
        QTest::newRow("样式三 A4") << u"自定义报表"_s << u"样式三"_s << 210.0 << 297.0;
        QTest::newRow("样式四 241×140") << u"自定义报表"_s << u"样式四"_s << 241.0 << 140.0;
        QTest::newRow("样式五 76 mm") << u"自定义报表"_s << u"样式五"_s << 76.2 << 1013.0;
    }
    void singleNoteToPdf()
    {
        QFETCH(QString, style);
        QFETCH(QString, templateStyle);
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        // The rows without a template style leave it empty, so the POS76 row cannot pick up a
        // template from an earlier row.
        Session::current().station.noteTemplateStyle = templateStyle;
        NavContext ctx;
        ctx.orderNumber = u"202612120001"_s;
        ctx.lineId = seeded_.first.at(0);
        ctx.style = style;
        QVERIFY(Navigator::instance().open(u"单张打印"_s, nullptr, ctx));
        QVERIFY2(prompter_->messages().isEmpty(), qPrintable(prompter_->texts().join(u'|')));
        QCOMPARE(pdf_->printed().size(), 1);
        // printSession set printPreview to 预览, so the job must be flagged as a preview.
        QVERIFY(pdf_->printed().first().preview);
        // The style chosen is now the running style.
        QCOMPARE(Session::current().station.singlePrintMethod, style);

        const QString file = pdf_->lastFile();
        const QString text = squeezed(pdfText(file));
        // Every single-order note carries the total in capital numerals too.
        for (const char* expected : {kStation, "202612120001", "纯净水", "矿泉水", "40.00", "肆拾圆整", "王五"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + u" not in: "_s + text));
        const QSizeF page = pdfPageMm(file);
        // The 0.2 mm tolerance absorbs the rounding of sizes that pdfinfo gives in points.
        QVERIFY2(qAbs(page.width() - widthMm) < 0.2, qPrintable(QString::number(page.width())));
        if (heightMm > 0)
            QVERIFY2(qAbs(page.height() - heightMm) < 0.2, qPrintable(QString::number(page.height())));
        else
            QVERIFY(page.height() >= mainTicketHeightMm(2) - 0.2);
        QCOMPARE(pdfPages(file), 1);
        // The Song face travels inside the PDF.
        const QString fonts = pdfFonts(file);
        // pdffonts lists one font per row. Since . does not cross a line end, the later whole word
        // yes must sit on the same row as the UMing font.
        QVERIFY2(QRegularExpression(u"UMing\\S*\\s.*\\byes\\b"_s).match(fonts).hasMatch(), qPrintable(fonts));
    }

    void rollTicketWrapsTheAddress()
    {
        // Line id 0 leaves the order to be found by its number alone.
        const NoteData d = orderNoteData(st_->db(), u"202612120001"_s, 0);
        const QString html = mainTicketHtml(d);
        QVERIFY(html.contains(u"东区花园小区3号楼2单元501室靠近<br/>北门的那一栋"_s));
        // The order form's ticket wraps the address too, and reads the customer's tickets now.
        FormNote f;
        f.customerId = seeded_.customer;
        f.address = QString::fromUtf8(kLongAddress);
        QVERIFY(formTicketHtml(st_->db(), f).contains(u"靠近<br/>北门"_s));
        // This form has no lines, so its total is zero and 金额大写 reads 零圆整.
        QVERIFY(formTicketHtml(st_->db(), f).contains(u"金额大写：</td><td>零圆整"_s));
    }

    void batchTotalsComeFromTheRowsPrinted_data()
    {
        QTest::addColumn<bool>("withYesterday");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("date");
        const QDate today(2026, 12, 12);
        QTest::newRow("today's board") << false << today << today << u"40.00"_s << u"2026-12-12"_s;
        // Adding yesterday's 15 cash line gives 40 + 15 = 55.00. The two period ends are joined
        // with 到.
        QTest::newRow("a period") << true << today.addDays(-1) << today << u"55.00"_s << u"2026-12-11到2026-12-12"_s;
        // The date is the period the board shows, not the days its rows fall on.
        QTest::newRow("a period with days without orders")
            << false << today.addDays(-3) << today.addDays(2) << u"40.00"_s << u"2026-12-09到2026-12-14"_s;
        // Yesterday's row is on the board but no period is given, and the date still comes out as
        // a single day rather than a range.
        QTest::newRow("no period known") << true << QDate() << QDate() << u"55.00"_s << u"2026-12-12"_s;
    }
    void batchTotalsComeFromTheRowsPrinted()
    {
        QFETCH(bool, withYesterday);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, cash);
        QFETCH(QString, date);
        // The board is deliberately out of id order. The sheet must follow it, so its first row is
        // the ticket-paid order.
        QList<qint64> board = {seeded_.second, seeded_.first.at(0), seeded_.unnumbered, seeded_.first.at(1)};
        if (withYesterday)
            board << seeded_.yesterday;
        // The figures come from NoteData first, then the same board is printed through the command
        // to check they reach the PDF.
        const NoteData d = batchNoteData(st_->db(), board, {from, to});
        QCOMPARE(d.rows.size(), board.size());
        QCOMPARE(d.rows.first().value(u"单据编号"_s), u"202612120002"_s);  // board order
        // The line without an order number is on the sheet but in no total.
        QCOMPARE(d.values.value(u"现金合计"_s), cash);
        QCOMPARE(d.values.value(u"水票合计"_s), u"3"_s);
        QCOMPARE(d.values.value(u"日期"_s), date);
        QCOMPARE(d.values.value(u"制单员"_s), u"管理员"_s);

        NavContext ctx;
        ctx.lineIds = board;
        ctx.style = u"自定义"_s;
        ctx.periodFrom = from;
        ctx.periodTo = to;
        QVERIFY(Navigator::instance().open(u"成批打印"_s, nullptr, ctx));
        QVERIFY2(prompter_->messages().isEmpty(), qPrintable(prompter_->texts().join(u'|')));
        const QString text = squeezed(pdfText(pdf_->lastFile()));
        // 现金合计 is followed directly by the expected amount because squeezed removed the space
        // between them.
        for (const QString& expected : {u"现金合计："_s + cash, u"水票合计：3"_s, u"202612120001"_s, u"202612120002"_s,
                                        u"李雷"_s, u"无名"_s, date})
            QVERIFY2(text.contains(expected), qPrintable(expected + u" not in: "_s + text));
        const QSizeF a4 = pdfPageMm(pdf_->lastFile());
        // The 自定义 batch sheet is always A4 here, whatever period is chosen.
        QVERIFY(qAbs(a4.width() - 210.0) < 0.2 && qAbs(a4.height() - 297.0) < 0.2);
    }

    void batchStyles()
    {
        NavContext ctx;
        ctx.lineIds = {seeded_.first.at(0), seeded_.second};
        // A style typed into the box that has no note prints nothing and says why.
        ctx.style = u"A4"_s;
        QVERIFY(Navigator::instance().open(u"成批打印"_s, nullptr, ctx));
        QVERIFY(pdf_->printed().isEmpty());
        // The command still returns true. The refusal reaches the user only as this message.
        QCOMPARE(prompter_->texts(), QStringList{u"“A4”不是成批打印的样式，请选择“POS58打印”或“自定义”"_s});
        // Cleared so the empty-board message checked below is not confused with this one.
        prompter_->clear();
        // The roll list: 70.1 mm wide, every row's block.
        ctx.style = u"POS58打印"_s;
        QVERIFY(Navigator::instance().open(u"成批打印"_s, nullptr, ctx));
        QCOMPARE(pdf_->printed().size(), 1);
        const QString file = pdf_->lastFile();
        QVERIFY(qAbs(pdfPageMm(file).width() - 70.1) < 0.2);
        QCOMPARE(pdfPages(file), 1);
        const QString text = squeezed(pdfText(file));
        // 桶数：3 is the second order's quantity. The first line's quantity of 2 appears in its own
        // block.
        for (const char* expected : {"桶装水配送信息", "202612120001", "202612120002", "桶数：3", "配送员：张三", "产品：纯净水"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + u" not in: "_s + text));
        // An empty board is said so.
        ctx.lineIds.clear();
        QVERIFY(Navigator::instance().open(u"成批打印"_s, nullptr, ctx));
        // Opening the command with no lines is not a failure either. The user gets
        // kNothingToPrint.
        QCOMPARE(prompter_->last(), QString::fromUtf8(kNothingToPrint));
    }

    void longSheetsRunOverPages()
    {
        QList<qint64> board;
        for (int i = 0; i < 90; ++i)
            board << insertLine(*st_, u"2026121201%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"2026-12-12"_s, u"客户%1"_s.arg(i),
                                u"纯净水"_s, 1, 12.5, 12.5, u"现金"_s, seeded_.customer);
        // An empty period is passed. Only these 90 lines are on the board, not the seeded ones.
        QVERIFY(printBatch(st_->db(), u"自定义"_s, board, {}, nullptr));
        const QString file = pdf_->lastFile();
        QVERIFY(pdfPages(file) >= 2);
        // Every page carries the column titles; the totals close the last one.
        const QString second = squeezed(runTool(u"pdftotext"_s, {u"-f"_s, u"2"_s, u"-l"_s, u"2"_s, file, u"-"_s}));
        QVERIFY2(second.contains(u"单据编号"_s) && second.contains(u"客户姓名"_s), qPrintable(second));
        // 90 × 12.5 = 1125.00. The total appears once, closing the last page.
        QVERIFY(squeezed(pdfText(file)).contains(u"现金合计：1125.00"_s));
    }

    void rollTicketGrowsRatherThanSplitting()
    {
        st_->exec(u"update 产品销售开票 set 地址='%1', 发货备注='%2' where 单据编号='202612120001'"_s
                      .arg(QString(120, QChar(0x5730)), QString(200, QChar(0x5907))));
        QVERIFY(printOrderNote(st_->db(), u"POS76"_s, u"202612120001"_s, 0, nullptr));
        const QString file = pdf_->lastFile();
        QCOMPARE(pdfPages(file), 1);
        // The ticket must grow by more than 20 mm past the two-line height while staying on one
        // page.
        QVERIFY(pdfPageMm(file).height() > mainTicketHeightMm(2) + 20);
        QVERIFY(squeezed(pdfText(file)).contains(u"不满意"_s));  // the survey at the end is on it
    }

    void previewShowsTheNote()
    {
        // The system's output in preview: the dialog opens on the note's paper; closing it
        // prints nothing and is no failure.
        OutputGuard system(nullptr);
        // Filled in by the timer callback below, and read after printOrderNote returns.
        QSizeF paper;
        // printOrderNote does not return while the preview is open, so this zero-delay callback
        // runs inside the dialog's event loop and closes it.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) {
                    paper = d->printer()->pageLayout().pageSize().size(QPageSize::Millimeter);
                    // Rejecting the preview cancels printing. printOrderNote must still report
                    // success and say nothing.
                    d->reject();
                }
            }
        });
        QVERIFY(printOrderNote(st_->db(), u"POS76"_s, u"202612120001"_s, 0, nullptr));
        QVERIFY2(qAbs(paper.width() - kTicketWidthMm) < 0.2, qPrintable(QString::number(paper.width())));
        QVERIFY(prompter_->messages().isEmpty());
    }

    void previewOpensAtWidthAndPrintsOnTheNotesPaper_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("templateStyle");
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<double>("heightMm");  // 0: the roll's own length
        QTest::newRow("POS76 roll") << u"POS76"_s << QString() << kTicketWidthMm << 0.0;
        QTest::newRow("样式三 A4") << u"自定义报表"_s << u"样式三"_s << 210.0 << 297.0;
    }
    void previewOpensAtWidthAndPrintsOnTheNotesPaper()
    {
        // The print dialog behind the preview's print button leaves the printer on its own
        // paper (Letter here); what comes out is still on the note's paper.
        QFETCH(QString, style);
        QFETCH(QString, templateStyle);
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        Session::current().station.noteTemplateStyle = templateStyle;
        OutputGuard system(nullptr);
        const QString file = QDir(pdfDir_->path()).filePath(u"preview.pdf"_s);
        // Starts as CustomZoom, so the comparison below passes only if the callback actually read
        // FitToWidth from the open preview.
        QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QPrintPreviewDialog*>(w);
                if (!d || !d->isVisible())
                    continue;
                auto* view = d->findChild<QPrintPreviewWidget*>();
                zoom = view->zoomMode();
                d->printer()->setOutputFormat(QPrinter::PdfFormat);
                d->printer()->setOutputFileName(file);
                // Letter is forced on purpose, so a note that came out at the right size proves
                // the printer's paper setting was overridden.
                d->printer()->setPageSize(QPageSize(QPageSize::Letter));
                // Prints to the PDF file from inside the preview, as the print button would, and
                // then closes the dialog.
                view->print();
                d->reject();
            }
        });
        QVERIFY(printOrderNote(st_->db(), style, u"202612120001"_s, 0, nullptr));
        QCOMPARE(zoom, QPrintPreviewWidget::FitToWidth);
        QVERIFY(QFile::exists(file));
        const QSizeF page = pdfPageMm(file);
        QVERIFY2(qAbs(page.width() - widthMm) < 0.2, qPrintable(QString::number(page.width())));
        if (heightMm > 0)
            QVERIFY2(qAbs(page.height() - heightMm) < 0.2, qPrintable(QString::number(page.height())));
        else
            QVERIFY(page.height() >= mainTicketHeightMm(2) - 0.2);
        QVERIFY(squeezed(pdfText(file)).contains(u"202612120001"_s));
    }

    void templateFailures_data()
    {
        QTest::addColumn<QString>("templateStyle");
        QTest::addColumn<bool>("folderInTheWay");
        QTest::addColumn<QString>("message");
        QTest::newRow("style without a template") << u"样式六"_s << false << u"打印样式“样式六”没有对应的打印模板！！"_s;
        QTest::newRow("unreadable template") << u"样式二"_s << true << u"无法读取打印模板文件：%1"_s;
    }
    void templateFailures()
    {
        QFETCH(QString, templateStyle);
        QFETCH(bool, folderInTheWay);
        QFETCH(QString, message);
        Session::current().station.noteTemplateStyle = templateStyle;
        const QString path = QDir(st_->folder()).filePath(u"自定义送水单2.html"_s);
        // A folder at the template's path makes the file exist but unreadable, which is a
        // different failure from a missing file.
        if (folderInTheWay)
            QVERIFY(QDir().mkpath(path));
        QVERIFY(!printOrderNote(st_->db(), u"自定义报表"_s, u"202612120001"_s, 0, nullptr));
        // Only the unreadable case carries %1, which is filled with the template's full path.
        QCOMPARE(prompter_->last(), message.contains(u'%') ? message.arg(path) : message);
        QVERIFY(pdf_->printed().isEmpty());
        // A template the program has no starting copy of, missing from the station.
        const TemplateFile t = loadTemplate(u"日结账报表.html"_s);
        QVERIFY(!t.ok);
        QCOMPARE(t.message, u"找不到打印模板文件：%1"_s.arg(QDir(st_->folder()).filePath(u"日结账报表.html"_s)));
    }

    void templatesAreTheStationsToEdit()
    {
        const QString path = QDir(st_->folder()).filePath(u"自定义送水单.html"_s);
        QVERIFY(!QFile::exists(path));
        QVERIFY(printOrderNote(st_->db(), u"自定义报表"_s, u"202612120001"_s, 0, nullptr));
        // The station keeps its own writable copy. This is the copy the second print below reads.
        QVERIFY(QFile::exists(path));  // copied on first use
        QVERIFY(QFileInfo(path).isWritable());
        writeFile(path, u"<html><body><p>本站自己的送水单 [订单号码] [应收合计]</p></body></html>"_s);
        QVERIFY(printOrderNote(st_->db(), u"自定义报表"_s, u"202612120001"_s, 0, nullptr));
        QVERIFY(readFile(path).contains(u"本站自己的送水单"_s));  // never overwritten
        // [订单号码] and [应收合计] are replaced in place, so the squeezed text is the heading followed by
        // 202612120001 and then 40.00.
        QVERIFY(squeezed(pdfText(pdf_->lastFile())).contains(u"本站自己的送水单20261212000140.00"_s));
    }

    void noPrinterAndRefusedJobs()
    {
        // A printer that does not take the job (here: a PDF file that cannot be written).
        PdfOutput nowhere(QDir(st_->folder()).filePath(u"没有这个文件夹"_s));
        {
            // Scoped so the failing output is replaced only for this print. guard_'s own output is
            // in place again afterwards.
            OutputGuard g(&nowhere);
            QVERIFY(!printOrderNote(st_->db(), u"POS76"_s, u"202612120001"_s, 0, nullptr));
        }
        QVERIFY2(prompter_->last().startsWith(u"打印失败：无法写入文件"_s), qPrintable(prompter_->last()));
        prompter_->clear();

        // Printing at once with no printer on the system.
        if (!SystemOutput::defaultPrinterName().isEmpty())
            QSKIP("this machine has a default printer");
        OutputGuard system(nullptr);
        Session::current().station.singlePrintMethod = u"自定义报表"_s;
        // Printing at once, without preview, goes straight to the system printer, which is absent
        // here.
        Session::current().station.printPreview = u"不预览"_s;
        FormNote f;
        f.name = u"王五"_s;
        QVERIFY(!printFormNote(st_->db(), f, nullptr));
        QCOMPARE(prompter_->last(), QString::fromUtf8(kNoPrinter));
    }

    void emptyBoardSingle()
    {
        // An empty number with line id 0 means nothing was chosen, which is a different message
        // from a number with no rows.
        QVERIFY(!printOrderNote(st_->db(), u"POS76"_s, QString(), 0, nullptr));
        QCOMPARE(prompter_->last(), QString::fromUtf8(kNoOrderChosen));
        QVERIFY(!printOrderNote(st_->db(), u"POS76"_s, u"209901010001"_s, 0, nullptr));
        QCOMPARE(prompter_->last(), QString::fromUtf8(kOrderGone));
        QVERIFY(pdf_->printed().isEmpty());
    }

    void wordNote()
    {
        // Six lines: only the first four reach the document; a name that would break the XML.
        for (int i = 0; i < 4; ++i)
            insertLine(*st_, u"202612120003"_s, u"2026-12-12"_s, u"<张&三>"_s, i == 0 ? u"纯净水"_s : u"矿泉水"_s,
                       i == 0 ? 2 : i + 10, 12.5, 25, u"现金"_s, seeded_.customer);
        insertLine(*st_, u"202612120003"_s, u"2026-12-12"_s, u"<张&三>"_s, u"第五种"_s, 5, 1, 5, u"现金"_s, seeded_.customer);
        insertLine(*st_, u"202612120003"_s, u"2026-12-12"_s, u"<张&三>"_s, u"第六种"_s, 6, 1, 6, u"现金"_s, seeded_.customer);
        QString opened;
        // Records the file instead of opening it, and reports success, so the test can read the
        // document that was written.
        setDocumentOpener([&](const QString& file) {
            opened = file;
            return true;
        });
        NavContext ctx;
        ctx.orderNumber = u"202612120003"_s;
        ctx.style = u"word2003"_s;
        QVERIFY(Navigator::instance().open(u"单张打印"_s, nullptr, ctx));
        QVERIFY2(prompter_->messages().isEmpty(), qPrintable(prompter_->texts().join(u'|')));
        QVERIFY(pdf_->printed().isEmpty());
        QVERIFY(opened.endsWith(u"订单202612120003.fodt"_s));
        const QString xml = readFile(opened);
        QXmlStreamReader reader(xml);
        QString text;
        while (!reader.atEnd()) {
            // Only character data is collected, so the XML-escaped name reads back as the literal
            // <张&三>.
            if (reader.readNext() == QXmlStreamReader::Characters)
                text += reader.text();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QVERIFY(!text.contains(u'$'));  // every placeholder filled
        for (const char* expected : {kStation, "202612120003", "<张&三>", "花园小区", "13912345678", "张三", "现金",
                                     "管理员", "P1", "贰", "壹拾叁", "桶"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected)));
        QVERIFY(!text.contains(u"第五种"_s) && !text.contains(u"第六种"_s));
        QCOMPARE(Session::current().station.singlePrintMethod, u"word2003"_s);

        const auto p = wordPlaceholders(st_->db(), u"202612120001"_s, 0);
        // Placeholders take a line's number as suffix. $sldx1 is the first line's quantity 2 in
        // capital numerals.
        QCOMPARE(p.value(u"$sldx1"_s), u"贰"_s);
        // Order 202612120001 has two lines, so third-line placeholders are filled with empty
        // strings.
        QCOMPARE(p.value(u"$产品3"_s), QString());  // fewer lines: empty
        // This is the seeded 小区域 value, not the long street address.
        QCOMPARE(p.value(u"$收货地址"_s), u"花园小区"_s);
        // The unit comes from 产品列表, where 矿泉水 is measured in 桶.
        QCOMPARE(p.value(u"$cpdw2"_s), u"桶"_s);

        // Nothing to open it with.
        setDocumentOpener([](const QString&) { return false; });
        QVERIFY(!printOrderNote(st_->db(), u"word2003"_s, u"202612120001"_s, 0, nullptr));
        QCOMPARE(prompter_->last(), QString::fromUtf8(kWordFailed));
    }

    void designerPreviewsAndSaves()
    {
        const QString name = u"自定义送水单3.html"_s;
        const TemplateFile t = loadTemplate(name);
        QVERIFY(t.ok);
        // The editor previews the template against sampleNoteData, whose customer is 王五 with rows
        // 纯净水 and 矿泉水.
        TemplateEditor editor(name, t.text, sampleNoteData());
        auto* text = editor.findChild<QPlainTextEdit*>(u"templateText"_s);
        auto* preview = editor.findChild<QTextBrowser*>(u"templatePreview"_s);
        QVERIFY(text && preview);
        QVERIFY(preview->toPlainText().contains(u"东区花园小区"_s));
        // [#明细] … [/明细] repeats its contents once per row, giving one product name and one
        // separator for each row.
        text->setPlainText(u"<p>新版式 [客户姓名] [#明细][产品名称]；[/明细]</p>"_s);
        // The preview is refreshed by an explicit call here, not by waiting for an edit signal.
        editor.refreshPreview();
        QCOMPARE(preview->toPlainText().trimmed(), u"新版式 王五 纯净水；矿泉水；"_s);
        QVERIFY(editor.isModified());
        QVERIFY(editor.save());
        // The file receives the edited text exactly, with no sample values filled in.
        QCOMPARE(readFile(t.path), u"<p>新版式 [客户姓名] [#明细][产品名称]；[/明细]</p>"_s);
    }
};

// The test uses widgets and dialogs, so QTEST_MAIN must create a QApplication, which it does when
// QtWidgets is linked.
QTEST_MAIN(TestDeliveryNotes)
#include "tst_deliverynotes.moc"
