#pragma once
// The program-wide values set at login and read by every form: who is working, with which
// rights, on which station settings.

#include "data/money.h"
#include "data/settings.h"

#include <QString>
#include <QStringList>

namespace wd {

struct BusinessSwitches {
    QString commissionMode = QStringLiteral("产品");  // "产品", "客户地区", "客户类型"
    Money salesmanCommission;
    QString ticketRecycling = QStringLiteral("否");     // collected tickets back into ticket stock
    QString extraBuckets = QStringLiteral("否");        // more empty buckets back than delivered
    QString shippingStep = QStringLiteral("需要");      // "需要": orders are shipped as a separate step
};

struct Session {
    QString stationFolder;
    QString programDir;
    qint64 operatorId = 0;
    QString operatorName;
    QStringList rights;  // right1 .. right9
    QString dateSeparator = QStringLiteral("-");
    QString callerIdMode;    // "来电登陆", "录音登陆H型", ... or empty
    QString serialKind;      // "MODEM", "一路", "二路", "四路"
    int serialPort = 0;
    QString recordingLines;  // lines of the recording box, or the port for the X type
    settings::StationSettings station;
    QString specialMode = QStringLiteral("0");  // tsyq.ini 特殊要求
    BusinessSwitches business;
    QString brandWord = QStringLiteral("禾沐");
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
    QString confirmCaption() const { return brandWord + QStringLiteral("vavidor"); }

    static Session& current();
};

}  // namespace wd
