#include "callerid/device.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace wd::callerid {

bool isDialableNumber(const QString& number)
{
    static const QRegularExpression re(u"^[0-9*#+-]{3,20}$"_s);
    return re.match(number).hasMatch();
}

}  // namespace wd::callerid
