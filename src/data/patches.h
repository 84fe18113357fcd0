#pragma once
// The patch table: statements stored in 命令表 run once, in order, and 版本号 records the
// level reached.

#include <QSqlDatabase>

namespace wd::patches {

struct Replayed {
    int run = 0;      // statements that succeeded
    int failed = 0;   // statements that failed and were skipped
    QString level;    // the level written
};

Replayed replay(QSqlDatabase db);

// A version as the patch table compares it: its text without dots.
QString dotless(const QVariant& version);

}  // namespace wd::patches
