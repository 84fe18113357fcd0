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
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// pdftotext may break a run of text between layout cells; compare without spaces.
QString squeezed(const QString& text)
{
    QString t = text;
    t.remove(QRegularExpression(s("\\s")));
    return t;
}

}  // namespace

class TestDeliveryNotes : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStation> st_;
    std::unique_ptr<RecordingPrompter> prompter_;
    std::unique_ptr<QTemporaryDir> pdfDir_;
    std::unique_ptr<PdfOutput> pdf_;
    std::unique_ptr<OutputGuard> guard_;
    Seeded seeded_;

private slots:
    void initTestCase() { registerPrintCommands(); }

    void init()
    {
        st_ = std::make_unique<TempStation>();
        prompter_ = std::make_unique<RecordingPrompter>();
        pdfDir_ = std::make_unique<QTemporaryDir>();
        pdf_ = std::make_unique<PdfOutput>(outputFolder(*pdfDir_));
        guard_ = std::make_unique<OutputGuard>(pdf_.get());
        seeded_ = seedOrders(*st_);
        // The commands print from the program's connection.
        QSqlDatabase def = QSqlDatabase::cloneDatabase(st_->db(), QString::fromLatin1(QSqlDatabase::defaultConnection));
        QVERIFY(def.open());
        setDocumentOpener({});
    }
    void cleanup()
    {
        const QString def = QString::fromLatin1(QSqlDatabase::defaultConnection);
        clearStatementCache(def);
        QSqlDatabase::database(def, false).close();
        QSqlDatabase::removeDatabase(def);
        guard_.reset();
        pdf_.reset();
        prompter_.reset();
        st_.reset();
        setDocumentOpener({});
    }

    void orderVariables()
    {
        const NoteData d = orderNoteData(st_->db(), s("202612120001"), seeded_.first.at(1));
        const QList<std::pair<const char*, QString>> expected = {
            {"欠桶数量", s("2 个")},
            {"订单号码", s("202612120001")},
            {"送水工", s("张三")},
            {"订水时间", s("2026-12-12 09:30:00")},
            {"送水时间", QString()},
            {"客户编号", QString::number(seeded_.customer)},
            {"客户姓名", s("王五")},
            {"客户备注", QString()},
            {"联系电话", s("13912345678")},
            {"联系地址", s(kLongAddress)},
            {"客户单位", s("王家")},
            {"发货备注", s("放门口")},
            {"应收合计", s("40.00")},
            {"金额大写", s("肆拾圆整")},
            {"水站名称", s(kStation)},
            {"客户手工编码", s("A001")},
            {"剩余水票", s("10")},
            {"签单数量", s("1")},
            {"收款方式", s("现金")},
            {"预付款余额", s("50.00")},
            {"制单人", s("管理员")},
        };
        for (const auto& [name, value] : expected)
            QVERIFY2(d.values.value(s(name)) == value,
                     qPrintable(s(name) + s(": ") + d.values.value(s(name)) + s(" != ") + value));
        QCOMPARE(d.rows.size(), 2);
        QCOMPARE(d.rows.at(0).value(s("产品名称")), s("纯净水"));
        QCOMPARE(d.rows.at(0).value(s("数量")), s("2"));
        QCOMPARE(d.rows.at(0).value(s("销售单价")), s("12.50"));
        QCOMPARE(d.rows.at(1).value(s("应付货款")), s("15.00"));
        QCOMPARE(d.rows.at(1).value(s("序号")), s("2"));
        // Named by its line only.
        QCOMPARE(orderNoteData(st_->db(), QString(), seeded_.second).values.value(s("订单号码")), s("202612120002"));
    }

    void formVariables()
    {
        FormNote f;
        f.customerId = seeded_.customer;
        f.customerNumber = QString::number(seeded_.customer);
        f.name = s("王五");
        f.phone = s("13912345678");
        f.address = s(kLongAddress);
        f.worker = s("张三");
        f.paymentKind = s("现金");
        f.owedBuckets = s("2");
        f.signedCount = s("1");
        f.lines.append({s("纯净水"), s("桶装水"), Money::fromYuan(2), *Money::parse(s("12.5")), Money::fromYuan(25),
                        std::nullopt, s("1")});
        f.lines.append({s("矿泉水"), s("桶装水"), Money::fromYuan(1), Money::fromYuan(15), Money::fromYuan(15),
                        std::nullopt, s("0.5")});
        // Before a save: no number, the basket's total, the customer's tickets as they stand.
        NoteData before = formNoteData(st_->db(), f);
        QCOMPARE(before.values.value(s("订单号码")), QString());
        QCOMPARE(before.values.value(s("应收合计")), s("40.00"));
        QCOMPARE(before.values.value(s("剩余水票")), s("10"));
        QCOMPARE(before.values.value(s("订水时间")), s("2026-12-12"));
        QCOMPARE(before.values.value(s("送水时间")), QString());
        QCOMPARE(before.values.value(s("预付款余额")), s("50.00"));
        QCOMPARE(before.values.value(s("欠桶数量")), s("2"));
        QCOMPARE(before.rows.at(1).value(s("提成")), s("0.50"));
        // After a save: the save's number, total and tickets.
        f.savedOrderNumber = s("202612120009");
        f.savedTotal = Money::fromYuan(38);
        f.savedTickets = 7;
        NoteData after = formNoteData(st_->db(), f);
        QCOMPARE(after.values.value(s("订单号码")), s("202612120009"));
        QCOMPARE(after.values.value(s("应收合计")), s("38.00"));
        QCOMPARE(after.values.value(s("剩余水票")), s("7"));

        // A free order: the note prints what the order stores, 0.00 on every line under a total of
        // 0.00, with the price kept.
        FormNote free;
        free.customerId = seeded_.customer;
        free.paymentKind = s("免费");
        free.lines.append({s("纯净水"), s("桶装水"), Money::fromYuan(2), *Money::parse(s("12.5")), Money(),
                           std::nullopt, s("0")});
        const NoteData freeNote = formNoteData(st_->db(), free);
        QCOMPARE(freeNote.values.value(s("应收合计")), s("0.00"));
        QCOMPARE(freeNote.rows.at(0).value(s("总金额")), s("0.00"));
        QCOMPARE(freeNote.rows.at(0).value(s("应付货款")), s("0.00"));
        QCOMPARE(freeNote.rows.at(0).value(s("销售单价")), s("12.50"));
    }

    // The main window's single print in every printed style: the note's text and its paper.
    void singleNoteToPdf_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("templateStyle");
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<double>("heightMm");  // 0: at least the computed roll height
        QTest::newRow("POS76") << s("POS76") << QString() << 76.2 << 0.0;
        QTest::newRow("样式一 76 mm") << s("自定义报表") << s("样式一") << 76.2 << 1013.0;
        QTest::newRow("样式二 58 mm") << s("自定义报表") << s("样式二") << 58.0 << 1013.0;
        QTest::newRow("样式三 A4") << s("自定义报表") << s("样式三") << 210.0 << 297.0;
        QTest::newRow("样式四 241×140") << s("自定义报表") << s("样式四") << 241.0 << 140.0;
        QTest::newRow("样式五 76 mm") << s("自定义报表") << s("样式五") << 76.2 << 1013.0;
    }
    void singleNoteToPdf()
    {
        QFETCH(QString, style);
        QFETCH(QString, templateStyle);
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        Session::current().station.noteTemplateStyle = templateStyle;
        NavContext ctx;
        ctx.orderNumber = s("202612120001");
        ctx.lineId = seeded_.first.at(0);
        ctx.style = style;
        QVERIFY(Navigator::instance().open(s("单张打印"), nullptr, ctx));
        QVERIFY2(prompter_->messages().isEmpty(), qPrintable(prompter_->texts().join(u'|')));
        QCOMPARE(pdf_->printed().size(), 1);
        QVERIFY(pdf_->printed().first().preview);
        // The style chosen is now the running style.
        QCOMPARE(Session::current().station.singlePrintMethod, style);

        const QString file = pdf_->lastFile();
        const QString text = squeezed(pdfText(file));
        // Every single-order note carries the total in capital numerals too.
        for (const char* expected : {kStation, "202612120001", "纯净水", "矿泉水", "40.00", "肆拾圆整", "王五"})
            QVERIFY2(text.contains(s(expected)), qPrintable(s(expected) + s(" not in: ") + text));
        const QSizeF page = pdfPageMm(file);
        QVERIFY2(qAbs(page.width() - widthMm) < 0.2, qPrintable(QString::number(page.width())));
        if (heightMm > 0)
            QVERIFY2(qAbs(page.height() - heightMm) < 0.2, qPrintable(QString::number(page.height())));
        else
            QVERIFY(page.height() >= mainTicketHeightMm(2) - 0.2);
        QCOMPARE(pdfPages(file), 1);
        // The Song face travels inside the PDF.
        const QString fonts = pdfFonts(file);
        QVERIFY2(QRegularExpression(s("UMing\\S*\\s.*\\byes\\b")).match(fonts).hasMatch(), qPrintable(fonts));
    }

    void rollTicketWrapsTheAddress()
    {
        const NoteData d = orderNoteData(st_->db(), s("202612120001"), 0);
        const QString html = mainTicketHtml(d);
        QVERIFY(html.contains(s("东区花园小区3号楼2单元501室靠近<br/>北门的那一栋")));
        // The order form's ticket wraps the address too, and reads the customer's tickets now.
        FormNote f;
        f.customerId = seeded_.customer;
        f.address = s(kLongAddress);
        QVERIFY(formTicketHtml(st_->db(), f).contains(s("靠近<br/>北门")));
        QVERIFY(formTicketHtml(st_->db(), f).contains(s("金额大写：</td><td>零圆整")));
    }

    void batchTotalsComeFromTheRowsPrinted_data()
    {
        QTest::addColumn<bool>("withYesterday");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("date");
        const QDate today(2026, 12, 12);
        QTest::newRow("today's board") << false << today << today << s("40.00") << s("2026-12-12");
        QTest::newRow("a period") << true << today.addDays(-1) << today << s("55.00") << s("2026-12-11到2026-12-12");
        // The date is the period the board shows, not the days its rows fall on.
        QTest::newRow("a period with days without orders")
            << false << today.addDays(-3) << today.addDays(2) << s("40.00") << s("2026-12-09到2026-12-14");
        QTest::newRow("no period known") << true << QDate() << QDate() << s("55.00") << s("2026-12-12");
    }
    void batchTotalsComeFromTheRowsPrinted()
    {
        QFETCH(bool, withYesterday);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, cash);
        QFETCH(QString, date);
        QList<qint64> board = {seeded_.second, seeded_.first.at(0), seeded_.unnumbered, seeded_.first.at(1)};
        if (withYesterday)
            board << seeded_.yesterday;
        const NoteData d = batchNoteData(st_->db(), board, {from, to});
        QCOMPARE(d.rows.size(), board.size());
        QCOMPARE(d.rows.first().value(s("单据编号")), s("202612120002"));  // board order
        // The line without an order number is on the sheet but in no total.
        QCOMPARE(d.values.value(s("现金合计")), cash);
        QCOMPARE(d.values.value(s("水票合计")), s("3"));
        QCOMPARE(d.values.value(s("日期")), date);
        QCOMPARE(d.values.value(s("制单员")), s("管理员"));

        NavContext ctx;
        ctx.lineIds = board;
        ctx.style = s("自定义");
        ctx.periodFrom = from;
        ctx.periodTo = to;
        QVERIFY(Navigator::instance().open(s("成批打印"), nullptr, ctx));
        QVERIFY2(prompter_->messages().isEmpty(), qPrintable(prompter_->texts().join(u'|')));
        const QString text = squeezed(pdfText(pdf_->lastFile()));
        for (const QString& expected : {s("现金合计：") + cash, s("水票合计：3"), s("202612120001"), s("202612120002"),
                                        s("李雷"), s("无名"), date})
            QVERIFY2(text.contains(expected), qPrintable(expected + s(" not in: ") + text));
        const QSizeF a4 = pdfPageMm(pdf_->lastFile());
        QVERIFY(qAbs(a4.width() - 210.0) < 0.2 && qAbs(a4.height() - 297.0) < 0.2);
    }

    void batchStyles()
    {
        NavContext ctx;
        ctx.lineIds = {seeded_.first.at(0), seeded_.second};
        // The style box's starting text "A4" prints nothing and says nothing.
        ctx.style = s("A4");
        QVERIFY(Navigator::instance().open(s("成批打印"), nullptr, ctx));
        QVERIFY(pdf_->printed().isEmpty());
        QVERIFY(prompter_->messages().isEmpty());
        // The roll list: 70.1 mm wide, every row's block.
        ctx.style = s("POS58打印");
        QVERIFY(Navigator::instance().open(s("成批打印"), nullptr, ctx));
        QCOMPARE(pdf_->printed().size(), 1);
        const QString file = pdf_->lastFile();
        QVERIFY(qAbs(pdfPageMm(file).width() - 70.1) < 0.2);
        QCOMPARE(pdfPages(file), 1);
        const QString text = squeezed(pdfText(file));
        for (const char* expected : {"桶装水配送信息", "202612120001", "202612120002", "桶数：3", "配送员：张三", "产品：纯净水"})
            QVERIFY2(text.contains(s(expected)), qPrintable(s(expected) + s(" not in: ") + text));
        // An empty board is said so.
        ctx.lineIds.clear();
        QVERIFY(Navigator::instance().open(s("成批打印"), nullptr, ctx));
        QCOMPARE(prompter_->last(), s(kNothingToPrint));
    }

    void longSheetsRunOverPages()
    {
        QList<qint64> board;
        for (int i = 0; i < 90; ++i)
            board << insertLine(*st_, s("2026121201%1").arg(i, 2, 10, QLatin1Char('0')), s("2026-12-12"), s("客户%1").arg(i),
                                s("纯净水"), 1, 12.5, 12.5, s("现金"), seeded_.customer);
        QVERIFY(printBatch(st_->db(), s("自定义"), board, {}, nullptr));
        const QString file = pdf_->lastFile();
        QVERIFY(pdfPages(file) >= 2);
        // Every page carries the column titles; the totals close the last one.
        const QString second = squeezed(runTool(s("pdftotext"), {s("-f"), s("2"), s("-l"), s("2"), file, s("-")}));
        QVERIFY2(second.contains(s("单据编号")) && second.contains(s("客户姓名")), qPrintable(second));
        QVERIFY(squeezed(pdfText(file)).contains(s("现金合计：1125.00")));
    }

    void rollTicketGrowsRatherThanSplitting()
    {
        st_->exec(s("update 产品销售开票 set 地址='%1', 发货备注='%2' where 单据编号='202612120001'")
                      .arg(QString(120, QChar(0x5730)), QString(200, QChar(0x5907))));
        QVERIFY(printOrderNote(st_->db(), s("POS76"), s("202612120001"), 0, nullptr));
        const QString file = pdf_->lastFile();
        QCOMPARE(pdfPages(file), 1);
        QVERIFY(pdfPageMm(file).height() > mainTicketHeightMm(2) + 20);
        QVERIFY(squeezed(pdfText(file)).contains(s("不满意")));  // the survey at the end is on it
    }

    void previewShowsTheNote()
    {
        // The system's output in preview: the dialog opens on the note's paper; closing it
        // prints nothing and is no failure.
        OutputGuard system(nullptr);
        QSizeF paper;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) {
                    paper = d->printer()->pageLayout().pageSize().size(QPageSize::Millimeter);
                    d->reject();
                }
            }
        });
        QVERIFY(printOrderNote(st_->db(), s("POS76"), s("202612120001"), 0, nullptr));
        QVERIFY2(qAbs(paper.width() - kTicketWidthMm) < 0.2, qPrintable(QString::number(paper.width())));
        QVERIFY(prompter_->messages().isEmpty());
    }

    void previewOpensAtWidthAndPrintsOnTheNotesPaper_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("templateStyle");
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<double>("heightMm");  // 0: the roll's own length
        QTest::newRow("POS76 roll") << s("POS76") << QString() << kTicketWidthMm << 0.0;
        QTest::newRow("样式三 A4") << s("自定义报表") << s("样式三") << 210.0 << 297.0;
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
        const QString file = QDir(pdfDir_->path()).filePath(s("preview.pdf"));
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
                d->printer()->setPageSize(QPageSize(QPageSize::Letter));
                view->print();
                d->reject();
            }
        });
        QVERIFY(printOrderNote(st_->db(), style, s("202612120001"), 0, nullptr));
        QCOMPARE(zoom, QPrintPreviewWidget::FitToWidth);
        QVERIFY(QFile::exists(file));
        const QSizeF page = pdfPageMm(file);
        QVERIFY2(qAbs(page.width() - widthMm) < 0.2, qPrintable(QString::number(page.width())));
        if (heightMm > 0)
            QVERIFY2(qAbs(page.height() - heightMm) < 0.2, qPrintable(QString::number(page.height())));
        else
            QVERIFY(page.height() >= mainTicketHeightMm(2) - 0.2);
        QVERIFY(squeezed(pdfText(file)).contains(s("202612120001")));
    }

    void templateFailures_data()
    {
        QTest::addColumn<QString>("templateStyle");
        QTest::addColumn<bool>("folderInTheWay");
        QTest::addColumn<QString>("message");
        QTest::newRow("style without a template") << s("样式六") << false << s("打印样式“样式六”没有对应的打印模板！！");
        QTest::newRow("unreadable template") << s("样式二") << true << s("无法读取打印模板文件：%1");
    }
    void templateFailures()
    {
        QFETCH(QString, templateStyle);
        QFETCH(bool, folderInTheWay);
        QFETCH(QString, message);
        Session::current().station.noteTemplateStyle = templateStyle;
        const QString path = QDir(st_->folder()).filePath(s("自定义送水单2.html"));
        if (folderInTheWay)
            QVERIFY(QDir().mkpath(path));
        QVERIFY(!printOrderNote(st_->db(), s("自定义报表"), s("202612120001"), 0, nullptr));
        QCOMPARE(prompter_->last(), message.contains(u'%') ? message.arg(path) : message);
        QVERIFY(pdf_->printed().isEmpty());
        // A template the program has no starting copy of, missing from the station.
        const TemplateFile t = loadTemplate(s("日结账报表.html"));
        QVERIFY(!t.ok);
        QCOMPARE(t.message, s("找不到打印模板文件：%1").arg(QDir(st_->folder()).filePath(s("日结账报表.html"))));
    }

    void templatesAreTheStationsToEdit()
    {
        const QString path = QDir(st_->folder()).filePath(s("自定义送水单.html"));
        QVERIFY(!QFile::exists(path));
        QVERIFY(printOrderNote(st_->db(), s("自定义报表"), s("202612120001"), 0, nullptr));
        QVERIFY(QFile::exists(path));  // copied on first use
        QVERIFY(QFileInfo(path).isWritable());
        writeFile(path, s("<html><body><p>本站自己的送水单 [订单号码] [应收合计]</p></body></html>"));
        QVERIFY(printOrderNote(st_->db(), s("自定义报表"), s("202612120001"), 0, nullptr));
        QVERIFY(readFile(path).contains(s("本站自己的送水单")));  // never overwritten
        QVERIFY(squeezed(pdfText(pdf_->lastFile())).contains(s("本站自己的送水单20261212000140.00")));
    }

    void noPrinterAndRefusedJobs()
    {
        // A printer that does not take the job (here: a PDF file that cannot be written).
        PdfOutput nowhere(QDir(st_->folder()).filePath(s("没有这个文件夹")));
        {
            OutputGuard g(&nowhere);
            QVERIFY(!printOrderNote(st_->db(), s("POS76"), s("202612120001"), 0, nullptr));
        }
        QVERIFY2(prompter_->last().startsWith(s("打印失败：无法写入文件")), qPrintable(prompter_->last()));
        prompter_->clear();

        // Printing at once with no printer on the system.
        if (!SystemOutput::defaultPrinterName().isEmpty())
            QSKIP("this machine has a default printer");
        OutputGuard system(nullptr);
        Session::current().station.singlePrintMethod = s("自定义报表");
        Session::current().station.printPreview = s("不预览");
        FormNote f;
        f.name = s("王五");
        QVERIFY(!printFormNote(st_->db(), f, nullptr));
        QCOMPARE(prompter_->last(), s(kNoPrinter));
    }

    void emptyBoardSingle()
    {
        QVERIFY(!printOrderNote(st_->db(), s("POS76"), QString(), 0, nullptr));
        QCOMPARE(prompter_->last(), s(kNoOrderChosen));
        QVERIFY(!printOrderNote(st_->db(), s("POS76"), s("209901010001"), 0, nullptr));
        QCOMPARE(prompter_->last(), s(kOrderGone));
        QVERIFY(pdf_->printed().isEmpty());
    }

    void wordNote()
    {
        // Six lines: only the first four reach the document; a name that would break the XML.
        for (int i = 0; i < 4; ++i)
            insertLine(*st_, s("202612120003"), s("2026-12-12"), s("<张&三>"), i == 0 ? s("纯净水") : s("矿泉水"),
                       i == 0 ? 2 : i + 10, 12.5, 25, s("现金"), seeded_.customer);
        insertLine(*st_, s("202612120003"), s("2026-12-12"), s("<张&三>"), s("第五种"), 5, 1, 5, s("现金"), seeded_.customer);
        insertLine(*st_, s("202612120003"), s("2026-12-12"), s("<张&三>"), s("第六种"), 6, 1, 6, s("现金"), seeded_.customer);
        QString opened;
        setDocumentOpener([&](const QString& file) {
            opened = file;
            return true;
        });
        NavContext ctx;
        ctx.orderNumber = s("202612120003");
        ctx.style = s("word2003");
        QVERIFY(Navigator::instance().open(s("单张打印"), nullptr, ctx));
        QVERIFY2(prompter_->messages().isEmpty(), qPrintable(prompter_->texts().join(u'|')));
        QVERIFY(pdf_->printed().isEmpty());
        QVERIFY(opened.endsWith(s("订单202612120003.fodt")));
        const QString xml = readFile(opened);
        QXmlStreamReader reader(xml);
        QString text;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::Characters)
                text += reader.text();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QVERIFY(!text.contains(u'$'));  // every placeholder filled
        for (const char* expected : {kStation, "202612120003", "<张&三>", "花园小区", "13912345678", "张三", "现金",
                                     "管理员", "P1", "贰", "壹拾叁", "桶"})
            QVERIFY2(text.contains(s(expected)), qPrintable(s(expected)));
        QVERIFY(!text.contains(s("第五种")) && !text.contains(s("第六种")));
        QCOMPARE(Session::current().station.singlePrintMethod, s("word2003"));

        const auto p = wordPlaceholders(st_->db(), s("202612120001"), 0);
        QCOMPARE(p.value(s("$sldx1")), s("贰"));
        QCOMPARE(p.value(s("$产品3")), QString());  // fewer lines: empty
        QCOMPARE(p.value(s("$收货地址")), s("花园小区"));
        QCOMPARE(p.value(s("$cpdw2")), s("桶"));

        // Nothing to open it with.
        setDocumentOpener([](const QString&) { return false; });
        QVERIFY(!printOrderNote(st_->db(), s("word2003"), s("202612120001"), 0, nullptr));
        QCOMPARE(prompter_->last(), s(kWordFailed));
    }

    void designerPreviewsAndSaves()
    {
        const QString name = s("自定义送水单3.html");
        const TemplateFile t = loadTemplate(name);
        QVERIFY(t.ok);
        TemplateEditor editor(name, t.text, sampleNoteData());
        auto* text = editor.findChild<QPlainTextEdit*>(s("templateText"));
        auto* preview = editor.findChild<QTextBrowser*>(s("templatePreview"));
        QVERIFY(text && preview);
        QVERIFY(preview->toPlainText().contains(s("东区花园小区")));
        text->setPlainText(s("<p>新版式 [客户姓名] [#明细][产品名称]；[/明细]</p>"));
        editor.refreshPreview();
        QCOMPARE(preview->toPlainText().trimmed(), s("新版式 王五 纯净水；矿泉水；"));
        QVERIFY(editor.isModified());
        QVERIFY(editor.save());
        QCOMPARE(readFile(t.path), s("<p>新版式 [客户姓名] [#明细][产品名称]；[/明细]</p>"));
    }
};

QTEST_MAIN(TestDeliveryNotes)
#include "tst_deliverynotes.moc"
