#pragma once
// Putting a filled template on paper: the layout (QTextDocument in the Song face), the page
// (A4, 58/76 mm rolls or any size in millimetres) and the output. The output is one
// program-wide object, so that tests print to PDF files instead of a printer.

#include <QList>
#include <QString>
#include <memory>

class QPrintPreviewDialog;
class QPrinter;
class QWidget;
class QFont;

namespace wd::print {

inline constexpr const char* kPrintFamily = "AR PL UMing CN";
inline constexpr const char* kNoPrinter = "没有找到打印机，请先安装打印机并把它设为默认打印机！！";

struct PrintJob {
    QString title;            // the document name the printer queue shows
    QString html;             // the filled template
    double widthMm = 210.0;
    double heightMm = 297.0;
    double marginMm = 5.0;
    // Roll paper: a note taller than its page makes the page longer instead of running onto a
    // second page.
    bool growToContent = false;
};

// The face notes are printed in (the Song face, 9 pt unless the template says otherwise).
QFont printFont();

// The page height a job ends up with, once it is laid out (growToContent included).
double laidOutHeightMm(const PrintJob& job);

// Lays the job out and paints it on the printer, whose page it sets; false with the reason
// when the printer did not take it.
bool paintJob(QPrinter& printer, const PrintJob& job, QString* error);

// The preview of a job on the printer: opened at the paper's width, and whatever paper a print
// dialog chose, painted (and so printed) on the job's own paper. A failed painting leaves its
// reason in error.
std::unique_ptr<QPrintPreviewDialog> previewDialog(QPrinter& printer, const PrintJob& job, QWidget* parent,
                                                   QString* error);

class Output {
public:
    virtual ~Output() = default;
    // Previews (the clerk prints from the preview) or prints at once. A failure is shown to
    // the clerk through the Prompter; the result says whether the job went out.
    virtual bool print(const PrintJob& job, bool preview, QWidget* parent) = 0;

    // The program-wide output (the system's printers unless a test replaced it).
    static Output& instance();
    static void install(Output* output);  // nullptr restores the system's printers
};

// The default printer of the system (CUPS); QPrintPreviewDialog for a preview.
class SystemOutput final : public Output {
public:
    bool print(const PrintJob& job, bool preview, QWidget* parent) override;
    // The name of the default printer, empty when there is none.
    static QString defaultPrinterName();
};

// Every job becomes a PDF file in a folder (preview or not), named by a running number and
// the job's title. Tests read the files back; a folder that cannot be written is a refused job.
class PdfOutput final : public Output {
public:
    explicit PdfOutput(QString folder) : folder_(std::move(folder)) {}
    bool print(const PrintJob& job, bool preview, QWidget* parent) override;

    struct Printed {
        QString file;
        PrintJob job;
        bool preview = false;
    };
    const QList<Printed>& printed() const { return printed_; }
    QString lastFile() const { return printed_.isEmpty() ? QString() : printed_.last().file; }
    void clear() { printed_.clear(); }

private:
    QString folder_;
    QList<Printed> printed_;
};

// Installs an output for the lifetime of the guard.
class OutputGuard {
public:
    explicit OutputGuard(Output* o) { Output::install(o); }
    ~OutputGuard() { Output::install(nullptr); }
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;
};

}  // namespace wd::print
