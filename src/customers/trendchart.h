#pragma once
// A line of quantities over ordered periods (days or months), labelled by the period.

#include "data/money.h"

#include <QList>
#include <QPair>
#include <QString>

class QChartView;
class QWidget;

namespace wd {

QChartView* makeTrendChart(const QString& title, const QList<QPair<QString, Money>>& points, QWidget* parent);

}  // namespace wd
