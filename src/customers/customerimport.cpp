/*
 * Reads customer rows from a parsed sheet, checks each against the customer rules and against
 * earlier rows of the same sheet, then writes the passing rows to 客户资料 in one transaction.
 * checkImportSheet works on the sheet alone and yields an ImportCheck. importCustomers takes that
 * check and asks StationCustomers what the station already stores at each address: rows identical
 * to a stored customer are counted as held, other rows at a taken address are refused, and the
 * rest are inserted. fields() ties each sheet title to its default column and to the matching
 * members of ImportedCustomer and CustomerInput, so reading, checking and copying all walk one
 * list. On a cancel or an SqlError the result reports zero imported and only the check's own
 * refusals.
 */
#include "customers/customerimport.h"

#include "customers/customerservice.h"
#include "data/dates.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {

// Bound as text even when empty: an empty cell is stored as "", as the clerk left it.
QVariant text(const QString& value) { return value.isNull() ? QVariant(u""_s) : QVariant(value); }

// The fields the import fills, with the column that holds each in the example file (0-based).
struct Field {
    // The title as row 1 names it; it is matched against trimmed header cells and is also the key
    // of the column lookup in checkImportSheet.
    const char* title;
    // The position read when row 1 lacks the key titles; 备用1 sits at 12 because columns 10 and 11
    // hold the last order time and the customer number.
    int column;
    // member and input point at the same field in ImportedCustomer and CustomerInput, so one loop
    // fills the input from cells and another copies the checked input into the customer.
    QString ImportedCustomer::*member;
    QString CustomerInput::*input;
};

// Built once, on the first call; its order is the order in which fields are read and copied.
const QList<Field>& fields()
{
    static const QList<Field> f = {
        {"客户姓名", 0, &ImportedCustomer::name, &CustomerInput::name},
        {"联系电话", 1, &ImportedCustomer::phone, &CustomerInput::phone},
        {"客户地区", 2, &ImportedCustomer::region, &CustomerInput::region},
        {"小区域", 3, &ImportedCustomer::subRegion, &CustomerInput::subRegion},
        {"联系地址", 4, &ImportedCustomer::address, &CustomerInput::address},
        {"客户单位", 5, &ImportedCustomer::company, &CustomerInput::company},
        {"身份证号", 6, &ImportedCustomer::idCard, &CustomerInput::idCard},
        {"客户类型", 7, &ImportedCustomer::type, &CustomerInput::type},
        {"生日", 8, &ImportedCustomer::birthday, &CustomerInput::birthday},
        {"手工编码", 9, &ImportedCustomer::code, &CustomerInput::code},
        {"备用1", 12, &ImportedCustomer::remark, &CustomerInput::remark},
    };
    return f;
}
// The last order time is not in fields() because it is parsed here as a date rather than checked
// by checkCustomer.
constexpr int kLastOrderColumn = 10;
// Only the lookup's fallback: the address title is always in the lookup, so the column really
// comes from fields() or from row 1.
constexpr int kAddressColumn = 4;

// The station's customers at an address, each as the texts of the fields the import fills
// (trimmed, NULL as empty). Addresses stored with blanks around them, from before every way in
// trimmed, count as the address they show.
class StationCustomers {
public:
    // Builds padded_ once, mapping each trimmed address to the stored spellings that differ from
    // it; for example, a stored " 东区一街1号 " is listed under "东区一街1号". Addresses stored already
    // trimmed are not listed, since at() queries the address itself anyway.
    explicit StationCustomers(QSqlDatabase db)
        : at_(db, u"select 客户姓名,联系电话,客户地区,小区域,联系地址,客户单位,身份证号,客户类型,生日,手工编码,备用1 "
                  "from 客户资料 where 联系地址=:联系地址"_s)
    {
        Sql all(db, u"select distinct 联系地址 from 客户资料"_s);
        all.run();
        while (all.next()) {
            const QString stored = all.value(0).toString();
            if (stored.trimmed() != stored)
                padded_[stored.trimmed()] << stored;
        }
    }
    // Runs the prepared query for the address and for each padded spelling of it, collecting every
    // stored row; the caller passes a trimmed address, and an address without a customer gives an
    // empty list.
    QList<QStringList> at(const QString& address)
    {
        QList<QStringList> found;
        for (const QString& stored : QStringList{address} + padded_.value(address)) {
            at_.bind(u"联系地址"_s, stored);
            for (const QSqlRecord& r : at_.all()) {
                QStringList texts;
                for (int c = 0; c < r.count(); ++c)
                    texts << r.value(c).toString().trimmed();
                found << texts;
            }
        }
        return found;
    }
    // The imported customer's texts in the select's column order and trimmed alike, so
    // QList::contains can match them to a row from at().
    static QStringList texts(const ImportedCustomer& c)
    {
        QStringList t;
        for (const QString* field : {&c.name, &c.phone, &c.region, &c.subRegion, &c.address, &c.company, &c.idCard,
                                     &c.type, &c.birthday, &c.code, &c.remark})
            t << field->trimmed();
        return t;
    }

private:
    Sql at_;
    QHash<QString, QStringList> padded_;
};

// Also true for a row with no cells.
bool rowIsEmpty(const QStringList& row)
{
    for (const QString& c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

}  // namespace

// Thirteen titles: index 10 is the last order time, 11 the customer number that is never read, and
// 12 备用1.
const QStringList& importTitles()
{
    static const QStringList titles = {u"客户姓名"_s, u"联系电话"_s, u"客户地区"_s, u"小区域"_s,       u"联系地址"_s,
                                       u"客户单位"_s, u"身份证号"_s, u"客户类型"_s, u"生日"_s,         u"手工编码"_s,
                                       u"最后订水时间"_s, u"客户编号（不导入）"_s, u"备用1"_s};
    return titles;
}

SheetTable importTemplate()
{
    SheetTable t;
    t.title = u"客户模板"_s;
    t.columns = importTitles();
    // Telephone, identity number and code are text, so leading zeros and long digits stay.
    t.textColumns = {1, 6, 9};
    t.rows << QVariantList{u"张三"_s, u"13800001111"_s, u"东区"_s, u"一街"_s, u"东区一街1号"_s, u"禾沐科技"_s,
                           u"110101199001011234"_s, u"居民"_s, u"5月3日"_s, u"0001"_s, QDate(2024, 5, 3), QString(),
                           u"每周一送"_s};
    t.rows << QVariantList{u"李四"_s, u"0571-88886666"_s, u"西区"_s, QString(), u"西区三街8号二楼"_s, QString(),
                           QString(), u"单位"_s, QString(), u"0002"_s, QString(), QString(), QString()};
    return t;
}

bool writeImportTemplate(const QString& path, QString* error) { return writeSheet(path, importTemplate(), error); }

QDate importDate(const QString& cell, bool* ok)
{
    const QString t = cell.trimmed();
    *ok = true;
    if (t.isEmpty())
        return {};
    // Text dates are tried before day numbers.
    QDate d = dates::parseDate(t);
    if (d.isValid())
        return d;
    // A day number as spreadsheets count them: 1 is 1900-01-01, and they count a 29 February 1900
    // that never was, so from day 61 on the days run from 1899-12-30.
    static const QRegularExpression number(uR"(^\d+(\.\d+)?$)"_s);
    // Digits with an optional fraction; the cast below drops the fraction, so "45000.75" reads as
    // day 45000.
    if (number.match(t).hasMatch()) {
        const double serial = t.toDouble();
        // Serials below 1, or at or above 2958466, fall through to *ok false.
        if (serial >= 1 && serial < 2958466) {
            const qint64 day = qint64(serial);
            // Worked through: day 1 gives 1899-12-31 + 1 = 1900-01-01, day 59 gives 1900-02-28,
            // and day 61 gives 1899-12-30 + 61 = 1900-03-01.
            d = day >= 61 ? QDate(1899, 12, 30).addDays(day) : QDate(1899, 12, 31).addDays(day);
            if (day != 60)  // the day that never was
                return d;
        }
    }
    *ok = false;
    return {};
}

// Row 0 is taken as the titles in both modes, so the data always starts at index 1.
ImportCheck checkImportSheet(const SheetData& sheet, const ImportProgress& progress)
{
    ImportCheck check;
    const QList<QStringList>& rows = sheet.rows;

    // Where each field is read from.
    QHash<QString, int> columnOf;
    // Default positions, keyed by title; the last order time is added by hand because it is not a
    // field.
    for (const Field& f : fields())
        columnOf.insert(QString::fromUtf8(f.title), f.column);
    columnOf.insert(u"最后订水时间"_s, kLastOrderColumn);
    // Titled mode needs all of 客户姓名, 联系电话 and 联系地址 in row 1; a repeated title keeps its first
    // column.
    if (!rows.isEmpty()) {
        QHash<QString, int> titled;
        for (int c = 0; c < rows.first().size(); ++c) {
            const QString title = rows.first().at(c).trimmed();
            if (!title.isEmpty() && !titled.contains(title))
                titled.insert(title, c);
        }
        if (titled.contains(u"客户姓名"_s) && titled.contains(u"联系电话"_s) && titled.contains(u"联系地址"_s)) {
            check.byTitles = true;
            // Every title that row 1 lacks gets -1, which the cell lambda reads as an empty cell.
            for (auto it = columnOf.begin(); it != columnOf.end(); ++it)
                it.value() = titled.value(it.key(), -1);
        }
    }
    // Cells as the sheet holds them: the customer's rules trim what is stored.
    auto cell = [&](int row, int column) { return column < 0 ? QString() : sheet.cell(row, column); };
    const int addressColumn = columnOf.value(u"联系地址"_s, kAddressColumn);

    QHash<QString, int> addressRow;  // address -> row of the customer that takes it
    // r indexes sheet.rows, while rowNumber is what the clerk sees, so index 1 is row 2.
    for (int r = 1; r < rows.size(); ++r) {
        // Asked at r = 500, 1000 and so on; a cancel returns a fresh check and drops the rows
        // already checked.
        if (progress && r % 500 == 0 && !progress(r, int(rows.size()))) {
            ImportCheck stopped;
            stopped.cancelled = true;
            return stopped;
        }
        const int rowNumber = r + 1;
        // The first empty address ends the data, even when rows after it are filled.
        if (cell(r, addressColumn).trimmed().isEmpty()) {
            // The data ends here; anything after it is not read.
            int after = 0;
            for (int k = r + 1; k < rows.size(); ++k)
                if (!rowIsEmpty(rows.at(k)))
                    ++after;
            const bool blank = rowIsEmpty(rows.at(r));
            // A blank row with nothing after it is the sheet's end and is not reported. Otherwise
            // the stop row is refused: for example, an address missing in row 5 with two filled
            // rows after it reads "联系地址为空，导入到此停止，其后2行没有导入". It carries no customer, so the import
            // never counts it as held.
            if (!blank || after > 0) {
                QString reason = blank ? u"空行，导入到此停止"_s : u"联系地址为空，导入到此停止"_s;
                if (after > 0)
                    reason += u"，其后%1行没有导入"_s.arg(after);
                check.refused.append({rowNumber, reason, cell(r, columnOf.value(u"客户姓名"_s)).trimmed(), QString(),
                                         std::nullopt});
            }
            // Stays 0 when the loop runs out of rows without meeting an empty address.
            check.stopRow = rowNumber;
            break;
        }

        ImportedCustomer c;
        c.row = rowNumber;
        // The customer's own rules, with the customer form's messages.
        CustomerInput in;
        for (const Field& f : fields())
            in.*(f.input) = cell(r, columnOf.value(QString::fromUtf8(f.title)));
        const Status st = checkCustomer(in, CustomerSource::Import);
        // c is filled from the input after checkCustomer has seen it.
        for (const Field& f : fields())
            c.*(f.member) = in.*(f.input);
        QStringList reasons;
        if (!st)
            reasons << st.message;
        bool dateOk = true;
        const QString dateText = cell(r, columnOf.value(u"最后订水时间"_s)).trimmed();
        // dateOk false means the cell is neither empty nor a date; an empty cell leaves lastOrder
        // empty.
        const QDate day = importDate(dateText, &dateOk);
        if (!dateOk)
            reasons << u"最后订水时间不是日期：%1"_s.arg(dateText);
        else if (day.isValid())
            // The time of day a list exported from the customer list carries comes back with it.
            c.lastOrder = dates::parseDateTime(dateText).isValid() ? dates::normalize(dateText) : dates::isoDate(day);
        // Repeats are looked for only among rows that pass, so a refused row never claims its
        // address, and a later row at the same address can still pass.
        if (reasons.isEmpty()) {
            const auto earlier = addressRow.constFind(c.address);
            if (earlier != addressRow.constEnd())
                reasons << u"联系地址与第%1行相同"_s.arg(*earlier);
        }
        if (!reasons.isEmpty()) {
            RefusedRow refused{rowNumber, reasons.join(u"；"_s), c.name, c.address, std::nullopt};
            // The station may hold such a customer from before its rules; never an unreadable date.
            if (dateOk)
                refused.customer = c;
            check.refused.append(refused);
            continue;
        }
        // The first passing row at an address takes it; a later one is refused naming this row,
        // e.g. "联系地址与第3行相同".
        addressRow.insert(c.address, rowNumber);
        check.rows.append(c);
    }
    return check;
}

ImportResult importCustomers(QSqlDatabase db, const ImportCheck& check, const ImportProgress& progress)
{
    ImportResult result;
    QList<RefusedRow> refused;
    const int total = int(check.rows.size());
    try {
        Transaction tx(db);
        StationCustomers station(db);
        // A refused row counts as held only when it carries its customer and the station stores a
        // customer with exactly these eleven texts; every other refused row stays refused.
        for (const RefusedRow& r : check.refused) {
            if (r.customer && station.at(r.customer->address.trimmed()).contains(StationCustomers::texts(*r.customer)))
                ++result.held;
            else
                refused.append(r);
        }
        Sql insert(db, u"insert into 客户资料 (客户姓名,联系电话,客户地区,小区域,联系地址,客户单位,身份证号,客户类型,"
                         "生日,手工编码,最后订水时间,备用1,订水总数量,订水总金额,订水总次数,积分,预付款剩余)"
                         " values (:客户姓名,:联系电话,:客户地区,:小区域,:联系地址,:客户单位,:身份证号,:客户类型,"
                         ":生日,:手工编码,:最后订水时间,:备用1,:订水总数量,:订水总金额,:订水总次数,:积分,:预付款剩余)"_s);
        int done = 0;
        for (const ImportedCustomer& c : check.rows) {
            // Asked before the first row too, since done starts at 0, and then every 50 rows; a
            // cancel rolls back whatever was inserted and reports only the check's refusals.
            if (progress && done % 50 == 0 && !progress(done, total)) {
                tx.rollback();
                result.cancelled = true;
                result.imported = 0;
                result.held = 0;
                result.status = Status::failure(u"导入已取消，没有导入任何客户"_s);
                result.refused = check.refused;
                return result;
            }
            ++done;
            // Any stored customer at the address, in any spelling padded_ knows, keeps the row
            // out: it is held when one matches all texts, refused otherwise.
            if (const QList<QStringList> stored = station.at(c.address); !stored.isEmpty()) {
                if (stored.contains(StationCustomers::texts(c)))
                    ++result.held;
                else
                    refused.append({c.row, u"该客户地址已经存在"_s, c.name, c.address, std::nullopt});
                continue;
            }
            // Empty fields are bound as "" rather than NULL; only the last order time is bound as
            // NULL when empty.
            insert.bind(u"客户姓名"_s, text(c.name));
            insert.bind(u"联系电话"_s, text(c.phone));
            insert.bind(u"客户地区"_s, text(c.region));
            insert.bind(u"小区域"_s, text(c.subRegion));
            insert.bind(u"联系地址"_s, text(c.address));
            insert.bind(u"客户单位"_s, text(c.company));
            insert.bind(u"身份证号"_s, text(c.idCard));
            insert.bind(u"客户类型"_s, text(c.type));
            insert.bind(u"生日"_s, text(c.birthday));
            insert.bind(u"手工编码"_s, text(c.code));
            insert.bind(u"最后订水时间"_s, c.lastOrder.isEmpty() ? QVariant() : QVariant(c.lastOrder));
            insert.bind(u"备用1"_s, text(c.remark));
            // The five counters of a new customer start at zero.
            insert.bind(u"订水总数量"_s, 0);
            insert.bind(u"订水总金额"_s, 0.0);
            insert.bind(u"订水总次数"_s, 0);
            insert.bind(u"积分"_s, 0.0);
            insert.bind(u"预付款剩余"_s, 0.0);
            insert.run();
            ++result.imported;
        }
        // Completion is reported before the commit.
        if (progress)
            progress(total, total);
        tx.commit();
    } catch (const SqlError& e) {
        // An SqlError from any statement lands here before the commit; the counts are cleared, and
        // the refusals are the check's own, without those found in the database.
        result.status = Status::failure(u"导入失败，没有导入任何客户："_s + e.text());
        result.imported = 0;
        result.held = 0;
        result.refused = check.refused;
        return result;
    }
    // In the order of the sheet.
    result.refused = refused;
    // The database refusals were appended after the check's, so a stable sort by row puts them
    // back among the others in sheet order.
    std::stable_sort(result.refused.begin(), result.refused.end(),
                     [](const RefusedRow& a, const RefusedRow& b) { return a.row < b.row; });
    return result;
}

}  // namespace wd::customers
