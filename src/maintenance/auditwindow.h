#pragma once
// "账目检查": every balance of the books recomputed from its rows, each difference listed with
// whose it is. Reads only; also run without a window for scripts.

#include "ui/formkit.h"

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QTextStream;

namespace wd::maintenance {

class BooksAuditWindow : public QDialog {
    Q_OBJECT
public:
    explicit BooksAuditWindow(QSqlDatabase db, QWidget* parent = nullptr);
    // Runs the audit again and lists what it found; a database failure is shown, the list kept.
    void check();

private:
    QSqlDatabase db_;
    Grid grid_;
    QLabel* summary_;
};

// The audit of a station folder for scripts: one line per difference (book, subject, stored,
// expected, separated by tabs) on out. 0 when the books agree, 1 when differences were found,
// 2 when the station could not be read (the reason on err).
int auditStation(const QString& stationFolder, QTextStream& out, QTextStream& err);

}  // namespace wd::maintenance
