/*
 * Builds a line chart with one value per labelled period: point i sits at x=i, labelled on a
 * category axis below, against a value axis on the left.
 */
#include "customers/trendchart.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace wd {

QChartView* makeTrendChart(const QString& title, const QList<QPair<QString, Money>>& points, QWidget* parent)
{
    auto* series = new QLineSeries;
    series->setPointsVisible(true);
    // Point values are printed only for up to 40 points.
    series->setPointLabelsVisible(points.size() <= 40);
    series->setPointLabelsFormat(u"@yPoint"_s);
    QStringList labels;
    double top = 0;
    for (int i = 0; i < points.size(); ++i) {
        labels << points.at(i).first;
        series->append(i, points.at(i).second.toDouble());
        top = std::max(top, points.at(i).second.toDouble());
    }
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->addSeries(series);
    chart->legend()->hide();
    auto* periods = new QBarCategoryAxis;
    periods->append(labels);
    // More than eight labels are tilted by -60 degrees so they do not overlap.
    periods->setLabelsAngle(labels.size() > 8 ? -60 : 0);
    chart->addAxis(periods, Qt::AlignBottom);
    series->attachAxis(periods);
    auto* values = new QValueAxis;
    // The axis tops out 15% above the highest point, e.g. 200 gives 230 before applyNiceNumbers;
    // with no points, or all zero, the range is 0 to 1.
    values->setRange(0, top > 0 ? top * 1.15 : 1);
    values->applyNiceNumbers();
    values->setLabelFormat(u"%.0f"_s);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(200, 180);
    return view;
}

}  // namespace wd
