#include "callerid/device.h"

#include <QRegularExpression>

namespace wd::callerid {

bool isDialableNumber(const QString& number)
{
    static const QRegularExpression re(QStringLiteral("^[0-9*#+-]{3,20}$"));
    return re.match(number).hasMatch();
}

}  // namespace wd::callerid
