#pragma once
// The order baskets this program instance holds in 销售临时表. Every order form takes a key
// unique to its window and registers it here; closing the main window deletes the rows of
// exactly these keys, so the open baskets of other desks sharing the database stay intact.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace wd {

using namespace Qt::StringLiterals;

class Baskets {
public:
    static Baskets& instance()
    {
        static Baskets b;
        return b;
    }

    // A fresh key unique to one window (and to this desk), already registered.
    QString newKey()
    {
        const QString key = u"篮-"_s + QUuid::createUuid().toString(QUuid::Id128);
        keys_.insert(key);
        return key;
    }
    // A key the form chose itself (e.g. order editing keyed by its order number).
    void add(const QString& key)
    {
        if (!key.isEmpty())
            keys_.insert(key);
    }
    // The form deleted its own rows and closed.
    void release(const QString& key) { keys_.remove(key); }
    bool contains(const QString& key) const { return keys_.contains(key); }
    QStringList keys() const { return QStringList(keys_.cbegin(), keys_.cend()); }
    void clear() { keys_.clear(); }

private:
    QSet<QString> keys_;
};

}  // namespace wd
