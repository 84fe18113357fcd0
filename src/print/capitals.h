#pragma once
// Amounts written in Chinese capital money numerals, as on Chinese receipts and cheques.

#include "data/money.h"

#include <QString>

namespace wd::print {

// "壹拾贰圆伍角", "壹万圆整", "零圆整"; rounded to the fen, negative amounts start with "负".
QString capitalMoney(Money amount);
// A quantity in the same numerals without the suffix "圆整": 2 gives "贰".
QString capitalQuantity(Money quantity);

}  // namespace wd::print
