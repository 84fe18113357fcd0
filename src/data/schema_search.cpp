#include "data/schema_search.h"

namespace wd::schema {

using namespace Qt::StringLiterals;

const QStringList& customerSearchColumns()
{
    static const QStringList columns = {u"联系电话"_s, u"客户姓名"_s, u"手工编码"_s, u"联系地址"_s, u"客户单位"_s};
    return columns;
}

const QStringList& customerSearchTriggers()
{
    static const QStringList names = {u"客户资料检索_新增"_s, u"客户资料检索_修改"_s, u"客户资料检索_删除"_s};
    return names;
}

QString customerSearchTableSql()
{
    // case_sensitive 0 folds more than like's ASCII-only folding: the index offers a superset,
    // and the like that follows decides. Nothing ranks the rows, so no column sizes are kept.
    return u"CREATE VIRTUAL TABLE \"%1\" USING fts5(%2, content='客户资料', content_rowid='id', "
           "tokenize='trigram case_sensitive 0', columnsize=0)"_s
        .arg(QString::fromUtf8(kCustomerSearchTable), customerSearchColumns().join(u", "_s));
}

QStringList customerSearchTriggerSql()
{
    const QString table = QString::fromUtf8(kCustomerSearchTable);
    const QStringList& cols = customerSearchColumns();
    const QString list = cols.join(u", "_s);
    auto values = [&](const QString& row) {
        QStringList v;
        for (const QString& c : cols)
            v << row + u"."_s + c;
        return v.join(u", "_s);
    };
    QStringList changed{u"old.id IS NOT new.id"_s};
    for (const QString& c : cols)
        changed << u"old.%1 IS NOT new.%1"_s.arg(c);
    const QString insertNew = u"INSERT INTO \"%1\" (rowid, %2) VALUES (new.id, %3);"_s.arg(table, list, values(u"new"_s));
    const QString deleteOld =
        u"INSERT INTO \"%1\" (\"%1\", rowid, %2) VALUES ('delete', old.id, %3);"_s.arg(table, list, values(u"old"_s));
    const QStringList& names = customerSearchTriggers();
    return {
        u"CREATE TRIGGER \"%1\" AFTER INSERT ON \"客户资料\" BEGIN %2 END"_s.arg(names.at(0), insertNew),
        // Only a changed value of an indexed column touches the index: an order save that
        // rewrites the customer's fields with the same texts and adds to the totals does not.
        u"CREATE TRIGGER \"%1\" AFTER UPDATE OF id, %2 ON \"客户资料\" WHEN %3 BEGIN %4 %5 END"_s.arg(
            names.at(1), list, changed.join(u" OR "_s), deleteOld, insertNew),
        u"CREATE TRIGGER \"%1\" AFTER DELETE ON \"客户资料\" BEGIN %2 END"_s.arg(names.at(2), deleteOld),
    };
}

bool indexable(const QString& text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n >= kMinIndexedLength;
}

QString customerSearchMatch(const QList<QPair<QString, QString>>& columnTexts)
{
    QStringList terms;
    for (const auto& [column, text] : columnTexts) {
        if (!indexable(text) || !customerSearchColumns().contains(column))
            continue;
        // Every trigram of the text is in every row that contains it, so trigrams that cover the
        // text side by side (and the last one) narrow as well as all of them, with fewer pages
        // read. Each is a quoted string: its characters stand for themselves, a quote doubled.
        const QList<uint> cps = text.toUcs4();
        const qsizetype n = cps.size();
        QList<qsizetype> starts;
        for (qsizetype i = 0; i + kMinIndexedLength <= n; i += kMinIndexedLength)
            starts << i;
        if (starts.last() + kMinIndexedLength < n)
            starts << n - kMinIndexedLength;
        QStringList trigrams;
        for (qsizetype i : starts) {
            const QString t = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + i), kMinIndexedLength);
            trigrams << u"\""_s + QString(t).replace(u"\""_s, u"\"\""_s) + u"\""_s;
        }
        terms << column + u" : ("_s + trigrams.join(u" AND "_s) + u")"_s;
    }
    return terms.join(u" AND "_s);
}

QString customerSearchCondition(bool postgres)
{
    if (postgres)
        return u"cast(:%1 as text) is not null"_s.arg(QString::fromUtf8(kCustomerSearchParam));
    return u"id in (select rowid from \"%1\" where \"%1\" match :%2)"_s.arg(QString::fromUtf8(kCustomerSearchTable),
                                                                          QString::fromUtf8(kCustomerSearchParam));
}

}  // namespace wd::schema
