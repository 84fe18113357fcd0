#include "customers/customerimport.h"

#include "customers/customerservice.h"
#include "data/dates.h"

#include <QHash>
#include <QRegularExpression>

namespace wd::customers {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Bound as text even when empty: an empty cell is stored as "", as the clerk left it.
QVariant text(const QString& value) { return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value); }

// The fields the import fills, with the column that holds each in the example file (0-based).
struct Field {
    const char* title;
    int column;
    QString ImportedCustomer::*member;
    QString CustomerInput::*input;
};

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
constexpr int kLastOrderColumn = 10;
constexpr int kAddressColumn = 4;

bool rowIsEmpty(const QStringList& row)
{
    for (const QString& c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

}  // namespace

const QStringList& importTitles()
{
    static const QStringList titles = {s("客户姓名"), s("联系电话"), s("客户地区"), s("小区域"),       s("联系地址"),
                                       s("客户单位"), s("身份证号"), s("客户类型"), s("生日"),         s("手工编码"),
                                       s("最后订水时间"), s("客户编号（不导入）"), s("备用1")};
    return titles;
}

SheetTable importTemplate()
{
    SheetTable t;
    t.title = s("客户模板");
    t.columns = importTitles();
    // Telephone, identity number and code are text, so leading zeros and long digits stay.
    t.textColumns = {1, 6, 9};
    t.rows << QVariantList{s("张三"), s("13800001111"), s("东区"), s("一街"), s("东区一街1号"), s("禾沐科技"),
                           s("110101199001011234"), s("居民"), s("5月3日"), s("0001"), QDate(2024, 5, 3), QString(),
                           s("每周一送")};
    t.rows << QVariantList{s("李四"), s("0571-88886666"), s("西区"), QString(), s("西区三街8号二楼"), QString(),
                           QString(), s("单位"), QString(), s("0002"), QString(), QString(), QString()};
    return t;
}

bool writeImportTemplate(const QString& path, QString* error) { return writeSheet(path, importTemplate(), error); }

QDate importDate(const QString& cell, bool* ok)
{
    const QString t = cell.trimmed();
    *ok = true;
    if (t.isEmpty())
        return {};
    QDate d = dates::parseDate(t);
    if (d.isValid())
        return d;
    // A day number as spreadsheets count them: 1 is 1900-01-01, and they count a 29 February 1900
    // that never was, so from day 61 on the days run from 1899-12-30.
    static const QRegularExpression number(QStringLiteral(R"(^\d+(\.\d+)?$)"));
    if (number.match(t).hasMatch()) {
        const double serial = t.toDouble();
        if (serial >= 1 && serial < 2958466) {
            const qint64 day = qint64(serial);
            d = day >= 61 ? QDate(1899, 12, 30).addDays(day) : QDate(1899, 12, 31).addDays(day);
            if (day != 60)  // the day that never was
                return d;
        }
    }
    *ok = false;
    return {};
}

ImportCheck checkImportSheet(const SheetData& sheet)
{
    ImportCheck check;
    const QList<QStringList>& rows = sheet.rows;

    // Where each field is read from.
    QHash<QString, int> columnOf;
    for (const Field& f : fields())
        columnOf.insert(s(f.title), f.column);
    columnOf.insert(s("最后订水时间"), kLastOrderColumn);
    if (!rows.isEmpty()) {
        QHash<QString, int> titled;
        for (int c = 0; c < rows.first().size(); ++c) {
            const QString title = rows.first().at(c).trimmed();
            if (!title.isEmpty() && !titled.contains(title))
                titled.insert(title, c);
        }
        if (titled.contains(s("客户姓名")) && titled.contains(s("联系电话")) && titled.contains(s("联系地址"))) {
            check.byTitles = true;
            for (auto it = columnOf.begin(); it != columnOf.end(); ++it)
                it.value() = titled.value(it.key(), -1);
        }
    }
    // Cells as the sheet holds them: the customer's rules trim what is stored.
    auto cell = [&](int row, int column) { return column < 0 ? QString() : sheet.cell(row, column); };
    const int addressColumn = columnOf.value(s("联系地址"), kAddressColumn);

    QHash<QString, int> addressRow;  // address -> row of the customer that takes it
    for (int r = 1; r < rows.size(); ++r) {
        const int rowNumber = r + 1;
        if (cell(r, addressColumn).trimmed().isEmpty()) {
            // The data ends here; anything after it is not read.
            int after = 0;
            for (int k = r + 1; k < rows.size(); ++k)
                if (!rowIsEmpty(rows.at(k)))
                    ++after;
            const bool blank = rowIsEmpty(rows.at(r));
            if (!blank || after > 0) {
                QString reason = blank ? s("空行，导入到此停止") : s("联系地址为空，导入到此停止");
                if (after > 0)
                    reason += s("，其后%1行没有导入").arg(after);
                check.refused.append({rowNumber, reason, cell(r, columnOf.value(s("客户姓名"))).trimmed(), QString()});
            }
            check.stopRow = rowNumber;
            break;
        }

        ImportedCustomer c;
        c.row = rowNumber;
        // The customer's own rules, with the customer form's messages.
        CustomerInput in;
        for (const Field& f : fields())
            in.*(f.input) = cell(r, columnOf.value(s(f.title)));
        const Status st = checkCustomer(in, CustomerSource::Import);
        for (const Field& f : fields())
            c.*(f.member) = in.*(f.input);
        QStringList reasons;
        if (!st)
            reasons << st.message;
        bool dateOk = true;
        const QString dateText = cell(r, columnOf.value(s("最后订水时间"))).trimmed();
        const QDate day = importDate(dateText, &dateOk);
        if (!dateOk)
            reasons << s("最后订水时间不是日期：%1").arg(dateText);
        else if (day.isValid())
            // The time of day a list exported from the customer list carries comes back with it.
            c.lastOrder = dates::parseDateTime(dateText).isValid() ? dates::normalize(dateText) : dates::isoDate(day);
        if (reasons.isEmpty()) {
            const auto earlier = addressRow.constFind(c.address);
            if (earlier != addressRow.constEnd())
                reasons << s("联系地址与第%1行相同").arg(*earlier);
        }
        if (!reasons.isEmpty()) {
            check.refused.append({rowNumber, reasons.join(s("；")), c.name, c.address});
            continue;
        }
        addressRow.insert(c.address, rowNumber);
        check.rows.append(c);
    }
    return check;
}

ImportResult importCustomers(QSqlDatabase db, const ImportCheck& check, const ImportProgress& progress)
{
    ImportResult result;
    QList<RefusedRow> existing;
    const int total = int(check.rows.size());
    try {
        Transaction tx(db);
        Sql exists(db, s("select id from 客户资料 where 联系地址=:联系地址 limit 1"));
        Sql insert(db, s("insert into 客户资料 (客户姓名,联系电话,客户地区,小区域,联系地址,客户单位,身份证号,客户类型,"
                         "生日,手工编码,最后订水时间,备用1,订水总数量,订水总金额,订水总次数,积分,预付款剩余)"
                         " values (:客户姓名,:联系电话,:客户地区,:小区域,:联系地址,:客户单位,:身份证号,:客户类型,"
                         ":生日,:手工编码,:最后订水时间,:备用1,:订水总数量,:订水总金额,:订水总次数,:积分,:预付款剩余)"));
        int done = 0;
        for (const ImportedCustomer& c : check.rows) {
            if (progress && done % 50 == 0 && !progress(done, total)) {
                tx.rollback();
                result.cancelled = true;
                result.status = Status::failure(s("导入已取消，没有导入任何客户"));
                result.refused = check.refused;
                return result;
            }
            ++done;
            exists.bind(s("联系地址"), c.address);
            if (exists.scalar().isValid()) {
                existing.append({c.row, s("该客户地址已经存在"), c.name, c.address});
                continue;
            }
            insert.bind(s("客户姓名"), text(c.name));
            insert.bind(s("联系电话"), text(c.phone));
            insert.bind(s("客户地区"), text(c.region));
            insert.bind(s("小区域"), text(c.subRegion));
            insert.bind(s("联系地址"), text(c.address));
            insert.bind(s("客户单位"), text(c.company));
            insert.bind(s("身份证号"), text(c.idCard));
            insert.bind(s("客户类型"), text(c.type));
            insert.bind(s("生日"), text(c.birthday));
            insert.bind(s("手工编码"), text(c.code));
            insert.bind(s("最后订水时间"), c.lastOrder.isEmpty() ? QVariant() : QVariant(c.lastOrder));
            insert.bind(s("备用1"), text(c.remark));
            insert.bind(s("订水总数量"), 0);
            insert.bind(s("订水总金额"), 0.0);
            insert.bind(s("订水总次数"), 0);
            insert.bind(s("积分"), 0.0);
            insert.bind(s("预付款剩余"), 0.0);
            insert.run();
            ++result.imported;
        }
        if (progress)
            progress(total, total);
        tx.commit();
    } catch (const SqlError& e) {
        result.status = Status::failure(s("导入失败，没有导入任何客户：") + e.text());
        result.imported = 0;
        result.refused = check.refused;
        return result;
    }
    // Both lists in the order of the sheet.
    result.refused = check.refused;
    result.refused.append(existing);
    std::stable_sort(result.refused.begin(), result.refused.end(),
                     [](const RefusedRow& a, const RefusedRow& b) { return a.row < b.row; });
    return result;
}

}  // namespace wd::customers
