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
    // and the like that follows decides.
    return u"CREATE VIRTUAL TABLE IF NOT EXISTS \"%1\" USING fts5(%2, content='客户资料', content_rowid='id', "
           "tokenize='trigram case_sensitive 0')"_s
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
    const QString insertNew = u"INSERT INTO \"%1\" (rowid, %2) VALUES (new.id, %3);"_s.arg(table, list, values(u"new"_s));
    const QString deleteOld =
        u"INSERT INTO \"%1\" (\"%1\", rowid, %2) VALUES ('delete', old.id, %3);"_s.arg(table, list, values(u"old"_s));
    const QStringList& names = customerSearchTriggers();
    return {
        u"CREATE TRIGGER IF NOT EXISTS \"%1\" AFTER INSERT ON \"客户资料\" BEGIN %2 END"_s.arg(names.at(0), insertNew),
        // Only writes to the indexed columns touch the index: an order save that updates the
        // customer's totals does not.
        u"CREATE TRIGGER IF NOT EXISTS \"%1\" AFTER UPDATE OF id, %2 ON \"客户资料\" BEGIN %3 %4 END"_s.arg(
            names.at(1), list, deleteOld, insertNew),
        u"CREATE TRIGGER IF NOT EXISTS \"%1\" AFTER DELETE ON \"客户资料\" BEGIN %2 END"_s.arg(names.at(2), deleteOld),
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
        // A quoted phrase: its characters stand for themselves, a quote is doubled.
        terms << column + u" : \""_s + QString(text).replace(u"\""_s, u"\"\""_s) + u"\""_s;
    }
    return terms.join(u" AND "_s);
}

QString customerSearchCondition()
{
    return u"id in (select rowid from \"%1\" where \"%1\" match :%2)"_s.arg(QString::fromUtf8(kCustomerSearchTable),
                                                                          QString::fromUtf8(kCustomerSearchParam));
}

}  // namespace wd::schema
