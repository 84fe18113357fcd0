#pragma once
// The serial of the transaction open on a connection: unique for the program's run and never
// reused, so that what one transaction took (the books' event number) is not taken for the next.

#include <QSqlDatabase>

namespace wd {

// 0 when no transaction of this program is open on the connection.
quint64 transactionSerial(const QSqlDatabase& db);

}  // namespace wd
