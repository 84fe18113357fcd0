#include "support/tempstation.h"

#include "data/schema.h"
#include "data/station.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace wd::test {

TempStation::TempStation(const QDateTime& at) : clock_(at)
{
    guard_ = std::make_unique<ClockGuard>(&clock_);
    connection_ = u"station-"_s + QUuid::createUuid().toString(QUuid::Id128);
    const auto opened = station::openDatabase(dir_.path(), connection_, true);
    if (!opened.ok)
        qFatal("cannot open temporary station: %s", qPrintable(opened.error));
    QString error;
    if (!schema::ensureSchema(db(), &error))
        qFatal("cannot create schema: %s", qPrintable(error));
}

TempStation::~TempStation()
{
    for (const QString& c : extra_)
        station::closeDatabase(c);
    station::closeDatabase(connection_);
}

QString TempStation::databasePath() const { return dir_.filePath(QString::fromLatin1(station::kDatabaseFile)); }

QSqlDatabase TempStation::db() const { return QSqlDatabase::database(connection_); }

QSqlDatabase TempStation::openSecondConnection(const QString& suffix)
{
    const QString name = connection_ + QLatin1Char('-') + suffix;
    const auto opened = station::openDatabase(dir_.path(), name, false);
    if (!opened.ok)
        qFatal("cannot open second connection: %s", qPrintable(opened.error));
    extra_ << name;
    return QSqlDatabase::database(name);
}

QVariant TempStation::scalar(const QString& sql) const
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}

void TempStation::exec(const QString& sql) const
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

}  // namespace wd::test
