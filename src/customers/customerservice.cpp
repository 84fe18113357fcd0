/*
 * Checks and writes customer records for the customer form, the order forms and the import. Typed
 * texts are trimmed, phone and code turned half-width, and checked in the order of one table of
 * text rules, then the numbers are parsed. saveCustomer either rewrites an existing row, first
 * copying a changed name into every ledger that keeps one, or inserts a new row with zero totals
 * and can record a quick ticket sale in the same transaction. Deletion is refused while openBooks
 * finds anything unsettled. Special prices, extra addresses, the figures beside the form and the
 * pick lists are read and written here too.
 */
#include "customers/customerservice.h"

#include "data/halfwidth.h"

#include "books/books.h"
#include "books/counts.h"
#include "books/journal.h"
#include "data/clock.h"

using namespace Qt::StringLiterals;

namespace wd::customers {

namespace {


// Null values that still carry a type, so a bound null has the column's kind of value.
QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }
QVariant nullNumber() { return QVariant(QMetaType(QMetaType::Double)); }
QVariant nullInteger() { return QVariant(QMetaType(QMetaType::LongLong)); }

// Text of spaces only counts as empty.
bool blank(const QString& text) { return text.trimmed().isEmpty(); }

// A whole number of at least 0 typed by the clerk; empty is none.
std::optional<qint64> typedCount(const QString& text, bool* bad)
{
    *bad = false;
    if (blank(text))
        return std::nullopt;
    // Blank text gives no count with bad false; text that parseCount rejects gives no count with
    // bad true, so callers can tell "left empty" from "typed wrong".
    const std::optional<qint64> n = books::parseCount(text);
    *bad = !n;
    return n;
}

// An empty field is bound as a typed null, not as zero.
QVariant orNull(const std::optional<Money>& m) { return m ? m->toDb() : nullNumber(); }
QVariant orNull(const std::optional<qint64>& n) { return n ? QVariant(*n) : nullInteger(); }

// The record's editable columns checked and converted, ready to bind.
struct CheckedRecord {
    // An empty optional means the field was left empty and is stored as null; points stays empty
    // when the form does not carry them.
    std::optional<qint64> cleaningInterval;
    std::optional<Money> commission;
    std::optional<qint64> orderCycle;
    std::optional<Money> points;
};

// A text column of the customer record: its caption, the longest text it takes, and the message when
// it is required and left empty.
struct TextRule {
    const char* column;
    const char* caption;
    int maxLength;
    // A pointer to the CustomerInput field, so one loop can read, normalise and write back every
    // text.
    QString CustomerInput::*member;
    // No message means the field may stay empty.
    const char* required = nullptr;
};

// In the order the customer form checks them: the required fields first.
const QList<TextRule>& textRules()
{
    // checkCustomer reports the first failure in this order, so a missing name is reported before
    // a missing address; customerMaxLength also looks its limits up here.
    static const QList<TextRule> rules = {
        {"客户姓名", "客户姓名", 50, &CustomerInput::name, "请填写客户姓名！！"},
        {"联系地址", "客户地址", 255, &CustomerInput::address, "请填写客户地址！！"},
        {"联系电话", "电话号码", 255, &CustomerInput::phone, "请填写电话号码！！"},
        {"客户类型", "客户类型", 50, &CustomerInput::type, "请选择客户类型！！"},
        {"客户地区", "客户地区", 50, &CustomerInput::region, "请选择客户地区！！"},
        {"小区域", "二级区域", 50, &CustomerInput::subRegion},
        {"手工编码", "手工编码", 50, &CustomerInput::code},
        {"身份证号", "身份证号", 50, &CustomerInput::idCard},
        {"生日", "生日", 50, &CustomerInput::birthday},
        {"客户单位", "客户单位", 50, &CustomerInput::company},
        {"备用1", "备注", 50, &CustomerInput::remark},
        {"业务员", "业务员", 50, &CustomerInput::salesman},
        {"产品名称", "关注商品", 50, &CustomerInput::product},
    };
    return rules;
}

// Telephone numbers: digits with the separators people write between and around them
// ("0571-8888 6666", "+86 138…", "(0571)88886666转802", "138…/139…").
bool phoneText(const QString& phone)
{
    // Besides ASCII marks, full-width comma, semicolon, 、 and the extension word are allowed
    // between digits.
    static const QString separators = u" +-()/,;#*、，；转"_s;
    bool digit = false;
    for (const QChar ch : phone) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digit = true;
        else if (!separators.contains(ch))
            return false;
    }
    // At least one digit is needed: "--" or "()" is refused, as is an empty text.
    return digit;
}

// The numbers of the record, checked after the texts.
Status checkNumbers(const CustomerInput& in, CheckedRecord* out)
{
    // Each typed* call resets bad, so one flag serves every field in turn.
    bool bad = false;
    // Points are checked only when the form holds them; a blank points field gives no value and is
    // bound as 0 by saveCustomer.
    if (in.points) {
        out->points = typedMoney(*in.points, &bad);
        if (bad)
            return Status::failure(u"积分必须是数字！！"_s);
        if (out->points && out->points->isNegative())
            return Status::failure(u"积分不能小于0！！"_s);
    }
    out->cleaningInterval = typedCount(in.cleaningInterval, &bad);
    if (bad)
        return Status::failure(u"饮水机清洗频率必须是0或正整数！！"_s);
    out->commission = typedMoney(in.commission, &bad);
    if (bad)
        return Status::failure(u"送水提成必须是数字！！"_s);
    if (out->commission && out->commission->isNegative())
        return Status::failure(u"送水提成不能小于0！！"_s);
    out->orderCycle = typedCount(in.orderCycle, &bad);
    if (bad)
        return Status::failure(u"订水周期必须是0或正整数！！"_s);
    return Status::success();
}

// in is changed in place: checkCustomer trims it and makes phone and code half-width before it is
// saved.
Status checkRecord(CustomerInput& in, const QuickTicketSale& sale, CheckedRecord* out)
{
    Status st = checkCustomer(in, CustomerSource::CustomerForm);
    if (!st)
        return st;
    // Only a new customer is held to the tracking registration; an edit never records a sale.
    if (in.id == 0 && sale.tracking && sale.numbers.isEmpty())
        return Status::failure(u"您选择了水票跟踪，但没有进行水票跟踪登记，操作被取消！！"_s);
    return checkNumbers(in, out);
}

// quantity is at least 1 and amountPaid always present once checkSale returns; unitPrice and
// amountDue may be left empty.
struct CheckedSale {
    qint64 quantity = 0;
    std::optional<Money> unitPrice, amountDue;
    Money amountPaid;
};

// The ticket page's checks, in the order the clerk meets them.
void checkSale(const QuickTicketSale& sale, CheckedSale* out)
{
    // It throws instead of returning a Status because saveCustomer calls it inside its
    // transaction, before the insert.
    if (blank(sale.quantity))
        throw Refusal(u"请填写购买数量！！"_s);
    if (blank(sale.amountPaid))
        throw Refusal(u"请填写实付金额！！"_s);
    if (blank(sale.product))
        throw Refusal(u"请先选择产品！！"_s);
    bool bad = false;
    const auto quantity = typedCount(sale.quantity, &bad);
    // "0" parses as a count but is refused here, as are blank and non-numeric text.
    if (bad || !quantity || *quantity == 0)
        throw Refusal(u"购买数量必须是大于0的整数！！"_s);
    out->quantity = *quantity;
    const auto paid = typedMoney(sale.amountPaid, &bad);
    if (bad || !paid)
        throw Refusal(u"实付货款必须是数字！！"_s);
    if (paid->isNegative())
        throw Refusal(u"实付货款不能小于0！！"_s);
    out->amountPaid = *paid;
    out->amountDue = typedMoney(sale.amountDue, &bad);
    if (bad)
        throw Refusal(u"应付货款必须是数字！！"_s);
    if (out->amountDue && out->amountDue->isNegative())
        throw Refusal(u"应付货款不能小于0！！"_s);
    out->unitPrice = typedMoney(sale.unitPrice, &bad);
    if (bad)
        throw Refusal(u"单价必须是数字！！"_s);
    if (out->unitPrice && out->unitPrice->isNegative())
        throw Refusal(u"单价不能小于0！！"_s);
}

}  // namespace

// Blank text gives no value with bad false; text Money::parse rejects gives no value with bad
// true.
std::optional<Money> typedMoney(const QString& text, bool* bad)
{
    *bad = false;
    if (blank(text))
        return std::nullopt;
    const auto m = Money::parse(text);
    if (!m)
        *bad = true;
    return m;
}

// Two passes: the first normalises the texts in rule order and stops at the first required one
// left empty (fields after it stay untrimmed); the second checks lengths and the phone only once
// every text is normalised.
Status checkCustomer(CustomerInput& in, CustomerSource source)
{
    for (const TextRule& r : textRules()) {
        QString& value = in.*(r.member);
        value = value.trimmed();
        // Half-width after trimming, so the length check and the stored value see the converted
        // text.
        if (r.member == &CustomerInput::phone || r.member == &CustomerInput::code)
            value = halfWidth(value);
        // The order forms may leave the name empty; every other required field is required from
        // every source.
        if (value.isEmpty() && r.required && !(source == CustomerSource::OrderForm && r.member == &CustomerInput::name))
            return Status::failure(QString::fromUtf8(r.required));
    }
    for (const TextRule& r : textRules()) {
        // Length counts QString characters: a 51-character name fails with the 50 of its rule.
        if ((in.*(r.member)).size() > r.maxLength)
            return Status::failure(u"%1不能超过%2个字！！"_s.arg(QString::fromUtf8(r.caption)).arg(r.maxLength));
        if (r.member == &CustomerInput::phone && !phoneText(in.phone))
            return Status::failure(u"电话号码只能由数字和+-()/等分隔符组成！！"_s);
    }
    // The order forms write an empty name as a single space.
    if (source == CustomerSource::OrderForm && in.name.isEmpty())
        in.name = u" "_s;
    // The numbers are checked where they are read (the import and the order forms do not carry them).
    CheckedRecord numbers;
    // The converted numbers are thrown away here; only a failure matters to these callers, and
    // their empty texts give no value and no failure.
    return checkNumbers(in, &numbers);
}

Status checkCustomerTexts(const CustomerTexts& t, CustomerSource source)
{
    CustomerInput in;
    // All nine pointers of CustomerTexts are dereferenced, so none may be null; fields not listed
    // here stay empty for the check.
    const std::pair<QString*, QString CustomerInput::*> fields[] = {
        {t.name, &CustomerInput::name},       {t.phone, &CustomerInput::phone},   {t.code, &CustomerInput::code},
        {t.type, &CustomerInput::type},       {t.company, &CustomerInput::company}, {t.region, &CustomerInput::region},
        {t.subRegion, &CustomerInput::subRegion}, {t.address, &CustomerInput::address}, {t.remark, &CustomerInput::remark},
    };
    for (const auto& [text, member] : fields)
        in.*member = *text;
    const Status st = checkCustomer(in, source);
    // The normalised texts are copied back even when the check failed.
    for (const auto& [text, member] : fields)
        *text = in.*member;
    return st;
}

int customerMaxLength(const QString& column)
{
    for (const TextRule& r : textRules())
        if (QString::fromUtf8(r.column) == column)
            return r.maxLength;
    // A column without a rule gives 0.
    return 0;
}

// A null stored value is zero money, not "none"; numbers go through fromDb, anything else (such as
// text) through parse, which can give no value.
std::optional<Money> storedMoney(const QVariant& value)
{
    if (value.isNull())
        return Money();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Money::fromDb(value);
    default:
        return Money::parse(value.toString());
    }
}

QString displayNumber(const QVariant& value)
{
    // An empty sum shows as blank text rather than 0.
    if (value.isNull() || !value.isValid())
        return {};
    return Money::fromDb(value).toString();
}

const QList<NameCopy>& nameCopies()
{
    // Tables that keep a copy of the customer's name beside 客户编号; two of them call the column
    // 客户名称.
    static const QList<NameCopy> copies = {
        {"产品销售开票", "客户姓名"},     {"欠桶", "客户姓名"},           {"出租桶", "客户姓名"},
        {"出租桶明细", "客户姓名"},       {"还桶", "客户姓名"},           {"回收桶", "客户姓名"},
        {"欠桶明细表", "客户姓名"},       {"饮水机归还明细表", "客户姓名"}, {"饮水机清洗记录表", "客户名称"},
        {"饮水机销售", "客户姓名"},       {"饮水机租借表", "客户姓名"},   {"饮水机租借明细表", "客户姓名"},
        {"水票销售明细", "客户名称"},
    };
    return copies;
}

SaveResult saveCustomer(QSqlDatabase db, const CustomerInput& input, const QuickTicketSale& sale,
                        const QString& operatorName)
{
    SaveResult result;
    // A copy, since checking trims and converts the texts.
    CustomerInput in = input;
    CheckedRecord rec;
    result.status = checkRecord(in, sale, &rec);
    if (!result.status)
        return result;

    const bool isNew = in.id == 0;
    // Totals, prepaid balance, points and last order time are left out; points and time are added
    // only when the form holds them.
    const QString editable = u"客户类型=:客户类型,客户地区=:客户地区,小区域=:小区域,客户姓名=:客户姓名,联系电话=:联系电话,"
                               "手工编码=:手工编码,联系地址=:联系地址,客户单位=:客户单位,身份证号=:身份证号,生日=:生日,"
                               "备用1=:备用1,洗机频率=:洗机频率,业务员=:业务员,提成=:提成,订水周期=:订水周期,产品名称=:产品名称"_s;
    // Serves both the update and the insert; the insert always names 积分 and 最后订水时间, the update
    // only when added.
    auto bindRecord = [&](Sql& q) {
        q.bind(u"客户类型"_s, in.type);
        q.bind(u"客户地区"_s, in.region);
        q.bind(u"小区域"_s, in.subRegion);
        q.bind(u"客户姓名"_s, in.name);
        q.bind(u"联系电话"_s, in.phone);
        q.bind(u"手工编码"_s, in.code);
        q.bind(u"联系地址"_s, in.address);
        q.bind(u"客户单位"_s, in.company);
        q.bind(u"身份证号"_s, in.idCard);
        q.bind(u"生日"_s, in.birthday);
        q.bind(u"备用1"_s, in.remark);
        q.bind(u"洗机频率"_s, orNull(rec.cleaningInterval));
        q.bind(u"业务员"_s, in.salesman);
        q.bind(u"提成"_s, orNull(rec.commission));
        q.bind(u"订水周期"_s, orNull(rec.orderCycle));
        q.bind(u"产品名称"_s, in.product);
        // An edit writes these two only when the form holds them.
        if (q.holds(u"积分"_s))
            q.bind(u"积分"_s, rec.points.value_or(Money()));
        if (q.holds(u"最后订水时间"_s))
            q.bind(u"最后订水时间"_s, in.lastOrderTime && in.lastOrderTime->isValid() ? QVariant(*in.lastOrderTime) : nullText());
    };

    result.status = inTransaction(db, u"保存失败："_s, [&] {
        if (!isNew) {
            // Read inside the transaction: no value means the row has gone since the form opened.
            const QVariant stored = sqlScalar(db, u"select 客户姓名 from 客户资料 where id=:id"_s, {{u"id"_s, in.id}});
            if (!stored.isValid())
                throw Refusal(u"该客户资料已经不存在！！"_s);
            // The ledger copies are rewritten only when the name really changes.
            if (stored.toString() != in.name) {
                for (const NameCopy& c : nameCopies())
                    sqlRun(db, u"update %1 set %2=:客户姓名 where 客户编号=:客户编号"_s.arg(QString::fromUtf8(c.table), QString::fromUtf8(c.column)),
                           {{u"客户姓名"_s, in.name}, {u"客户编号"_s, in.id}});
            }
            // Order totals, prepaid balance and points belong to the operations that keep them:
            // only the record's own columns are written back.
            QString text = u"update 客户资料 set "_s + editable;
            if (in.points)
                text += u",积分=:积分"_s;
            if (in.lastOrderTime)
                text += u",最后订水时间=:最后订水时间"_s;
            Sql q(db, text + u" where id=:id"_s);
            bindRecord(q);
            q.bind(u"id"_s, QVariant(in.id));  // a bare integer would take the bool overload
            q.run();
            if (in.points)
                books::recordCustomerAsStored(db, in.id);  // points corrected by hand
            result.id = in.id;
            return;
        }

        // Only a new customer must have an address no other customer has, compared after trimming;
        // an edit may keep or take a used one.
        if (sqlScalar(db, u"select count(*) from 客户资料 where 联系地址=:联系地址"_s, {{u"联系地址"_s, in.address}})
                .toLongLong() > 0)
            throw Refusal(u"该客户地址已经存在！！"_s);
        CheckedSale checked;
        // Checked after the address but before the insert, so a refused sale leaves nothing
        // written.
        if (sale.enabled)
            checkSale(sale, &checked);

        Sql q(db, u"insert into 客户资料 (客户类型,客户地区,小区域,客户姓名,联系电话,手工编码,联系地址,客户单位,身份证号,生日,"
                    "备用1,洗机频率,业务员,提成,订水周期,产品名称,积分,最后订水时间,订水总数量,订水总金额,订水总次数,预付款剩余) "
                    "values (:客户类型,:客户地区,:小区域,:客户姓名,:联系电话,:手工编码,:联系地址,:客户单位,:身份证号,:生日,"
                    ":备用1,:洗机频率,:业务员,:提成,:订水周期,:产品名称,:积分,:最后订水时间,0,0,0,0)"_s);
        bindRecord(q);
        q.run();
        result.id = q.lastInsertId().toLongLong();
        // A new customer without a usable number ends the transaction before any sale can point at
        // it.
        if (result.id <= 0)
            throw SqlError(u"没有得到新客户的编号"_s);
        books::recordCustomerAsStored(db, result.id);  // its opening points

        if (sale.enabled) {
            books::TicketSale t;
            t.customerId = result.id;
            t.customerName = in.name;
            t.address = in.address;
            t.product = sale.product;
            t.quantity = checked.quantity;
            t.unitPrice = checked.unitPrice;
            t.amountDue = checked.amountDue;
            t.amountPaid = checked.amountPaid;
            t.remark = sale.remark;
            t.operatorName = operatorName;
            t.time = Clock::instance().now();
            if (sale.tracking)
                t.trackedNumbers = sale.numbers;
            // Recorded inside the same transaction as the insert, so a failing sale does not leave
            // the customer saved.
            result.saleNumber = books::recordTicketSale(db, t);
        }
    });
    // On failure the caller sees no number and no sale, even if the insert had already run.
    if (!result.status) {
        result.id = 0;
        result.saleNumber.clear();
    }
    return result;
}

QStringList openBooks(QSqlDatabase db, qint64 customerId)
{
    QStringList open;
    const Params id{{u"客户编号"_s, customerId}};
    auto sum = [&](const char* sql) { return Money::fromDb(sqlScalar(db, QString::fromUtf8(sql), id)); };
    // Zero amounts are left out; 3 tickets left gives "剩余水票3张".
    auto add = [&](Money m, const char* before, const char* after) {
        if (!m.isZero())
            open << QString::fromUtf8(before) + m.toString() + QString::fromUtf8(after);
    };
    add(sum("select sum(还剩数量) from 客户水票总表 where 客户编号=:客户编号"), "剩余水票", "张");
    add(sum("select sum(还剩数量) from 客户水卡总表 where 客户编号=:客户编号"), "水卡剩余", "");
    add(Money::fromDb(sqlScalar(db, u"select 预付款剩余 from 客户资料 where id=:客户编号"_s, id)), "预付款余额", "元");
    add(sum("select sum(未还数量) from 出租桶 where 客户编号=:客户编号"), "租桶", "个");
    add(sum("select sum(未还数量) from 欠桶 where 客户编号=:客户编号"), "借桶", "个");
    add(sum("select sum(未还数量) from 饮水机租借表 where 客户编号=:客户编号"), "饮水机租借", "台");
    // Only sales paid by signing, 收款方式 签单, count as signed buckets.
    add(Money::fromDb(sqlScalar(db, u"select sum(签单数) from 产品销售开票 where 客户编号=:客户编号 and 收款方式=:收款方式"_s,
                                {{u"客户编号"_s, customerId}, {u"收款方式"_s, u"签单"_s}})),
        "签单", "桶");
    // Only sales that still owe count, each by itself: an overpaid sale pays no other sale's debt,
    // and a sale whose amount due was left empty owes nothing.
    add(sum("select sum(应付货款-coalesce(实付货款,0)) from 水票销售明细 where 客户编号=:客户编号 and "
            "应付货款>coalesce(实付货款,0)"),
        "水票销售欠款", "元");
    return open;
}

Status deleteCustomer(QSqlDatabase db, qint64 customerId)
{
    return inTransaction(db, u"删除失败："_s, [&] {
        // A missing customer is refused before openBooks runs, with the common not-found message.
        if (!sqlScalar(db, u"select id from 客户资料 where id=:id"_s, {{u"id"_s, customerId}}).isValid())
            throw Refusal(QString::fromUtf8(kNothingFound));
        const QStringList open = openBooks(db, customerId);
        if (!open.isEmpty())
            throw Refusal(u"该客户还有"_s + open.join(u"、"_s) + u"未结清，不能删除！！"_s);
        // The ledgers keep their rows; customer numbers are never handed out again.
        sqlRun(db, u"delete from 客户资料 where id=:id"_s, {{u"id"_s, customerId}});
    });
}

Status setSpecialPrice(QSqlDatabase db, qint64 customerId, const QString& customerName, const QString& product,
                       const QString& priceText)
{
    // A customer number of 0 or less means the record has not been saved yet.
    if (customerId <= 0)
        return Status::failure(u"请先保存客户资料才能进行特价设置！！"_s);
    if (product.isEmpty())
        return Status::failure(u"请先选择商品！！"_s);
    bool bad = false;
    const auto price = typedMoney(priceText, &bad);
    // A blank price is refused with the same message as text that does not parse.
    if (bad || !price)
        return Status::failure(u"单价必须是数字！！"_s);
    if (price->isNegative())
        return Status::failure(u"单价不能小于0！！"_s);
    return inTransaction(db, u"保存失败："_s, [&] {
        // One row per customer and product: rows left twice by older files go with the old price.
        sqlRun(db, u"delete from 特价表 where 客户编号 =:客户编号 and 产品名称=:产品名称"_s,
               {{u"客户编号"_s, customerId}, {u"产品名称"_s, product}});
        sqlRun(db, u"insert into 特价表 (客户编号,产品名称,客户名称,特价) values (:客户编号,:产品名称,:客户名称,:特价)"_s,
               {{u"客户编号"_s, customerId}, {u"产品名称"_s, product}, {u"客户名称"_s, customerName}, {u"特价"_s, *price}});
    });
}

Status removeSpecialPrice(QSqlDatabase db, qint64 customerId, const QString& product)
{
    return inTransaction(db, u"删除失败："_s, [&] {
        sqlRun(db, u"delete from 特价表 where 客户编号 =:客户编号 and 产品名称=:产品名称"_s,
               {{u"客户编号"_s, customerId}, {u"产品名称"_s, product}});
    });
}

QList<QSqlRecord> specialPrices(QSqlDatabase db, qint64 customerId)
{
    Sql q(db, u"select 产品名称,特价,客户名称 from 特价表 where 客户编号 =:客户编号 order by 产品名称"_s, {{u"客户编号"_s, customerId}});
    return q.all();
}

Status addAddress(QSqlDatabase db, qint64 customerId, const QString& typed)
{
    if (customerId <= 0)
        return Status::failure(u"请先保存客户资料才能进行特价设置！！"_s);
    // An extra address can become the default one: the same rules.
    const QString address = typed.trimmed();
    if (address.isEmpty())
        return Status::failure(u"请填写新地址！！"_s);
    // The limit is the one textRules gives 联系地址, 255; the address is trimmed but not made
    // half-width, and a second copy of an address is not refused.
    if (address.size() > customerMaxLength(u"联系地址"_s))
        return Status::failure(u"客户地址不能超过%1个字！！"_s.arg(customerMaxLength(u"联系地址"_s)));
    return inTransaction(db, u"保存失败："_s, [&] {
        sqlRun(db, u"insert into 多个地址 (客户编号,客户地址) values (:客户编号,:客户地址)"_s,
               {{u"客户编号"_s, customerId}, {u"客户地址"_s, address}});
    });
}

Status removeAddress(QSqlDatabase db, qint64 customerId, const QString& address)
{
    return inTransaction(db, u"删除失败："_s, [&] {
        // Every row of this customer with this exact address goes, duplicates included.
        sqlRun(db, u"delete from 多个地址 where 客户编号=:客户编号 and 客户地址=:客户地址"_s,
               {{u"客户编号"_s, customerId}, {u"客户地址"_s, address}});
    });
}

QList<QSqlRecord> addresses(QSqlDatabase db, qint64 customerId)
{
    Sql q(db, u"select 客户地址 from 多个地址 where 客户编号 =:客户编号"_s, {{u"客户编号"_s, customerId}});
    return q.all();
}

NumberRange ticketNumberRange(const QString& prefix, const QString& fromText, const QString& toText)
{
    // The customer form lists plain decimal numbers; the rules are those of every ticket panel.
    const books::TicketRange range = books::ticketNumberRange(prefix, fromText, toText, false);
    NumberRange r;
    r.numbers = range.numbers;
    // A refusal makes the status fail; the numbers are passed on either way.
    if (!range.refusal.isEmpty())
        r.status = Status::failure(range.refusal);
    return r;
}

std::optional<QSqlRecord> customerRow(QSqlDatabase db, qint64 customerId)
{
    Sql q(db, u"select * from 客户资料 where id=:id"_s, {{u"id"_s, customerId}});
    const auto rows = q.all();
    // No row for the number gives no record rather than an empty one.
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

Figures figures(QSqlDatabase db, qint64 customerId)
{
    Figures f;
    const Params id{{u"客户编号"_s, customerId}};
    f.dispensers = displayNumber(sqlScalar(db, u"select sum(数量) as cc from 饮水机租借表 where 客户编号=:客户编号"_s, id));
    {
        Sql q(db, u"select sum(未还数量) as cc,sum(收取押金) as dd from 出租桶 where 客户编号=:客户编号"_s, id);
        const auto rows = q.all();
        // A sum without group by gives one row even when nothing matches; the guard keeps both
        // texts empty otherwise.
        if (!rows.isEmpty()) {
            f.rentedBuckets = displayNumber(rows.first().value(0));
            f.deposit = displayNumber(rows.first().value(1));
        }
    }
    f.tickets = displayNumber(sqlScalar(db, u"select sum(还剩数量) as cc from 客户水票总表 where 客户编号=:客户编号"_s, id));
    // Unlike the other figures, an empty sum here shows as "0", since toLongLong turns null into
    // 0.
    f.lentBuckets = QString::number(
        sqlScalar(db, u"select sum(未还数量) as cc from 欠桶 where 客户编号=:客户编号"_s, id).toLongLong());
    f.signedBuckets = displayNumber(
        sqlScalar(db, u"select sum(签单数) as cc from 产品销售开票 where 客户编号=:客户编号 and 收款方式=:收款方式"_s,
                  {{u"客户编号"_s, customerId}, {u"收款方式"_s, u"签单"_s}}));
    return f;
}


// Names in the order the engine returns them; no order is asked for.
QStringList customerTypeNames(QSqlDatabase db) { return sqlColumn(db, u"select 客户类型 from 客户类型"_s); }

QStringList salesmanNames(QSqlDatabase db) { return sqlColumn(db, u"select 姓名 from 业务员表"_s); }

QList<QSqlRecord> productRows(QSqlDatabase db)
{
    Sql q(db, u"select 产品名称,产品类型,单价 from 产品列表 order by id"_s);
    return q.all();
}

std::optional<Money> ticketPrice(QSqlDatabase db, const QString& product)
{
    Sql q(db, u"select 水票优惠单价,id from 产品列表 where 产品名称=:mc"_s, {{u"mc"_s, product}});
    const auto rows = q.all();
    // A product without a ticket price, or with none found, gives no price; if several rows share
    // the name, the first returned is used.
    if (rows.isEmpty() || rows.first().value(0).isNull())
        return std::nullopt;
    // storedMoney can still give no value when the stored text does not parse.
    return storedMoney(rows.first().value(0));
}

}  // namespace wd::customers
