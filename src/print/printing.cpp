#include "print/printing.h"

#include "ui/prompter.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <memory>

namespace wd::print {

using namespace Qt::StringLiterals;

namespace {

// Notes are laid out at 96 dots per inch whatever the screen, so that pixel lengths in a
// template mean the same on screen, in the preview and on paper; the painter scales to the
// printer's resolution.
constexpr double kLayoutDpi = 96.0;
double mmToPx(double mm) { return mm / 25.4 * kLayoutDpi; }
double pxToMm(double px) { return px / kLayoutDpi * 25.4; }

struct Laid {
    QImage device{1, 1, QImage::Format_RGB32};
    std::unique_ptr<QTextDocument> doc;
};

std::unique_ptr<Laid> layOut(const QString& html, double textWidthMm)
{
    auto l = std::make_unique<Laid>();
    const int dpm = qRound(kLayoutDpi / 0.0254);
    l->device.setDotsPerMeterX(dpm);
    l->device.setDotsPerMeterY(dpm);
    l->doc = std::make_unique<QTextDocument>();
    l->doc->documentLayout()->setPaintDevice(&l->device);
    l->doc->setDefaultFont(printFont());
    l->doc->setDocumentMargin(0);
    l->doc->setHtml(html);
    l->doc->setTextWidth(mmToPx(textWidthMm));
    return l;
}

double finalHeightMm(const PrintJob& job)
{
    if (!job.growToContent)
        return job.heightMm;
    const auto l = layOut(job.html, job.widthMm - 2 * job.marginMm);
    // A millimetre to spare, so that rounding never pushes the last line onto a new page.
    const double needed = pxToMm(l->doc->size().height()) + 2 * job.marginMm + 1.0;
    return std::max(job.heightMm, needed);
}

void preparePrinter(QPrinter& printer, const PrintJob& job, double heightMm)
{
    printer.setDocName(job.title);
    printer.setCreator(u"waterdesk"_s);
    const QPageSize size(QSizeF(job.widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    const QMarginsF margins(job.marginMm, job.marginMm, job.marginMm, job.marginMm);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, margins, QPageLayout::Millimeter));
    // A printer with wider hardware margins keeps its own; the note is laid out to what is left.
    if (printer.pageLayout().pageSize().sizePoints() != size.sizePoints()) {
        printer.setPageSize(size);
        printer.setPageMargins(margins, QPageLayout::Millimeter);
    }
}

// Paints on a printer whose page is already set.
bool render(QPrinter& printer, const PrintJob& job, QString* error)
{
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    const auto l = layOut(job.html, area.width());
    const double pageHeightPx = mmToPx(area.height());
    l->doc->setPageSize(QSizeF(mmToPx(area.width()), pageHeightPx));

    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = printer.outputFormat() == QPrinter::PdfFormat
                         ? u"打印失败：无法写入文件%1！！"_s.arg(QDir::toNativeSeparators(printer.outputFileName()))
                         : u"打印失败：打印机%1没有接受这份打印任务！！"_s.arg(printer.printerName());
        return false;
    }
    const double scale = printer.resolution() / kLayoutDpi;
    const int pages = std::max(1, l->doc->pageCount());
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !printer.newPage())
            break;
        painter.save();
        painter.scale(scale, scale);
        painter.translate(0, -i * pageHeightPx);
        const QRectF clip(0, i * pageHeightPx, mmToPx(area.width()), pageHeightPx);
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        l->doc->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    const bool ended = painter.end();
    if (!ended || printer.printerState() == QPrinter::Error) {
        if (error)
            *error = u"打印失败：打印机%1没有接受这份打印任务！！"_s.arg(printer.printerName());
        return false;
    }
    return true;
}

Output*& installed()
{
    static Output* o = nullptr;
    return o;
}

}  // namespace

QFont printFont()
{
    QFont f(QString::fromUtf8(kPrintFamily), 9);
    f.setStyleHint(QFont::Serif);
    return f;
}

double laidOutHeightMm(const PrintJob& job) { return finalHeightMm(job); }

bool paintJob(QPrinter& printer, const PrintJob& job, QString* error)
{
    preparePrinter(printer, job, finalHeightMm(job));
    return render(printer, job, error);
}

std::unique_ptr<QPrintPreviewDialog> previewDialog(QPrinter& printer, const PrintJob& job, QWidget* parent,
                                                   QString* error)
{
    auto dialog = std::make_unique<QPrintPreviewDialog>(&printer, parent);
    dialog->setWindowTitle(job.title);
    // The print dialog behind the preview's print button may have put the printer's own paper
    // (often Letter) on the printer: every painting sets the note's paper again.
    QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(), [job, error](QPrinter* p) {
        QString e;
        if (!paintJob(*p, job, &e) && error)
            *error = e;
    });
    dialog->resize(900, 720);  // with its frame, within a 1024×768 screen
    // A roll note is far taller than wide: shown whole it would be a thin strip, so it opens
    // at the paper's width. The dialog's own action keeps its zoom buttons in step.
    if (auto* fitWidth = dialog->findChild<QAction*>(u"fitWidthAction"_s))
        fitWidth->trigger();
    else if (auto* view = dialog->findChild<QPrintPreviewWidget*>())
        view->fitToWidth();
    return dialog;
}

Output& Output::instance()
{
    static SystemOutput system;
    return installed() ? *installed() : system;
}

void Output::install(Output* output) { installed() = output; }

QString SystemOutput::defaultPrinterName() { return QPrinterInfo::defaultPrinter().printerName(); }

bool SystemOutput::print(const PrintJob& job, bool preview, QWidget* parent)
{
    const QString name = defaultPrinterName();
    if (name.isEmpty() && !preview) {
        Prompter::instance().warn(QString::fromUtf8(kNoPrinter));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!name.isEmpty())
        printer.setPrinterName(name);
    preparePrinter(printer, job, finalHeightMm(job));
    if (!preview) {
        QString error;
        if (!render(printer, job, &error)) {
            Prompter::instance().warn(error);
            return false;
        }
        return true;
    }
    // Without a printer the preview still shows the note; its print button then offers a file.
    QString error;
    const auto dialog = previewDialog(printer, job, parent, &error);
    dialog->exec();
    if (!error.isEmpty()) {
        Prompter::instance().warn(error);
        return false;
    }
    return true;
}

bool PdfOutput::print(const PrintJob& job, bool preview, QWidget*)
{
    QString base = job.title;
    base.replace(QRegularExpression(u"[/\\\\:*?\"<>|\\s]"_s), u"_"_s);
    const QString file = QDir(folder_).filePath(u"%1-%2.pdf"_s.arg(printed_.size() + 1, 2, 10, QLatin1Char('0')).arg(base));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    QString error;
    if (!paintJob(printer, job, &error)) {
        Prompter::instance().warn(error);
        return false;
    }
    printed_.append({file, job, preview});
    return true;
}

}  // namespace wd::print
