#pragma once
// The program-wide values set at login and read by every form: who is working, with which
// rights, on which station settings.

#include "data/money.h"
#include "data/settings.h"

#include <QString>
#include <QStringList>

namespace wd {

using namespace Qt::StringLiterals;

struct BusinessSwitches {
    QString commissionMode = u"产品"_s;  // "产品", "客户地区", "客户类型"
    Money salesmanCommission;
    QString ticketRecycling = u"否"_s;     // collected tickets back into ticket stock
    QString extraBuckets = u"否"_s;        // more empty buckets back than delivered
    QString shippingStep = u"需要"_s;      // "需要": orders are shipped as a separate step
};

struct Session {
    QString stationFolder;
    QString programDir;
    qint64 operatorId = 0;
    QString operatorName;
    QStringList rights;  // right1 .. right9
    QString dateSeparator = u"-"_s;
    QString callerIdMode;    // "来电登陆", "录音登陆H型", ... or empty
    QString serialKind;      // "MODEM", "一路", "二路", "四路"
    int serialPort = 0;
    QString recordingLines;  // lines of the recording box, or the port for the X type
    settings::StationSettings station;
    QString specialMode = u"0"_s;  // tsyq.ini 特殊要求
    BusinessSwitches business;
    QString brandWord = u"禾沐"_s;
    QString backupAgeText;

    // A right is granted only where its character is "1"; a missing position denies.
    // group is 1..9, position 1-based.
    bool hasRight(int group, int position) const
    {
        if (group < 1 || group > rights.size())
            return false;
        const QString& r = rights.at(group - 1);
        return position >= 1 && position <= r.size() && r.at(position - 1) == QLatin1Char('1');
    }
    // The caption of confirmation boxes: the brand word followed by "vavidor".
    QString confirmCaption() const { return brandWord + u"vavidor"_s; }

    static Session& current();
};

}  // namespace wd
