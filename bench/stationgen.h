#pragma once
// Fills a new station with realistic data through the real schema, reproducibly from a seed:
// customers with regions, types, special prices and extra addresses, and years of order lines
// in every state and payment kind with the ledger rows their collection wrote.

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace wd::bench {

struct GenOptions {
    int customers = 100000;
    qint64 lines = 2000000;
    int years = 10;
    quint32 seed = 20261212;
    QDate today = QDate::currentDate();
    std::function<void(const QString&)> progress;
};

struct GenResult {
    bool ok = false;
    QString error;
    qint64 customers = 0, lines = 0, orders = 0, todayLines = 0;
};

// db must be an open station database with the schema; everything is written in one transaction.
GenResult generateStation(QSqlDatabase db, const GenOptions& options);

}  // namespace wd::bench
