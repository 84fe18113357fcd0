#pragma once
// Importing customers from a spreadsheet (.xlsx, .xls, .csv) and the example file the clerk
// fills. Every row is checked before anything is written; the good rows go in together, in one
// transaction, and every refused row is reported with its row number and the reason. No widgets.

#include "data/sql.h"
#include "sheets/sheets.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wd::customers {

// One customer read from a sheet row, trimmed as the customer service trims.
struct ImportedCustomer {
    int row = 0;  // the sheet's row number (the titles are row 1)
    QString name, phone, region, subRegion, address, company, idCard, type, birthday, code, remark;
    QString lastOrder;  // as stored: "yyyy-MM-dd", with " hh:mm:ss" when the cell held a time; "" when empty
};

struct RefusedRow {
    int row = 0;
    QString reason;
    QString name;
    QString address;
    // The row as read, when it was refused for what it holds (a customer rule, an address the
    // sheet repeats): the import lets it pass without a word when the station holds this very
    // customer, since the station keeps customers stored before its rules were enforced.
    std::optional<ImportedCustomer> customer;
};

// Called every few rows with the rows done and the total; false cancels.
using ImportProgress = std::function<bool(int done, int total)>;

struct ImportCheck {
    QList<ImportedCustomer> rows;  // the rows that passed, in sheet order
    QList<RefusedRow> refused;     // in sheet order
    bool byTitles = false;         // columns found by their titles rather than by position
    int stopRow = 0;               // the row with an empty address where reading stopped, 0 at the file's end
    bool cancelled = false;        // the progress callback stopped the check: nothing to import
};

struct ImportResult {
    Status status;             // a failure means nothing was imported
    bool cancelled = false;    // the clerk stopped it: nothing was imported
    int imported = 0;
    int held = 0;              // rows the station holds already, as they are: nothing to add or refuse
    QList<RefusedRow> refused; // the check's refusals and the addresses found in the database
};


// The titles of the example file, in the column order the import reads by position: column 12
// is not read (it holds the customer number in a list exported before).
const QStringList& importTitles();
// The example file's content: the titles and two example customers.
SheetTable importTemplate();
// Writes the example file (.xlsx or .csv by the name) with the program's own writer.
bool writeImportTemplate(const QString& path, QString* error = nullptr);
inline constexpr const char* kTemplateFileName = "客户模板.xlsx";

// Checks a sheet without the database: the data starts in row 2 and ends before the first row
// whose address is empty. When row 1 names the columns "客户姓名", "联系电话" and "联系地址", each
// field is taken from the column of its title (so a list exported from the customer list can come
// back); otherwise the columns are read by position as in the example file. Needs no database,
// so it may run on a thread of its own; progress (rows done, rows) returning false cancels.
ImportCheck checkImportSheet(const SheetData& sheet, const ImportProgress& progress = {});
// Imports the checked rows in one transaction. A row the station holds already (a customer at
// that address with the same texts in every column the import fills) is counted as held, also
// when a rule refused it; any other row at an address that is already a customer's is skipped
// and reported. So a list exported from a station and imported into it adds and refuses nothing.
ImportResult importCustomers(QSqlDatabase db, const ImportCheck& check, const ImportProgress& progress = {});

// A date cell: a spreadsheet day number, or a date written as text ("2024-5-3", "2024/05/03",
// "2024年5月3日", with or without a time). Invalid and *ok false when it is neither; an empty
// cell gives an invalid date with *ok true.
QDate importDate(const QString& cell, bool* ok);

}  // namespace wd::customers
