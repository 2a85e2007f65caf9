#include "webeqcurve.h"

#include <QJsonArray>

#include <cmath>
#include <memory>
#include <vector>

#include "curve.h"
#include "firhighshelf.h"
#include "graphtransform.h"
#include "highlowshelf.h"
#include "input.h"
#include "osclimits.h"
#include "osctaper.h"
#include "parametric.h"

namespace WebEqCurve {

QJsonObject of(Input *input, int points)
{
    const QString freqPath = QStringLiteral("in/1/eq/1/freq");
    const OscLimits gainLimits = OscLimits::forPath(QStringLiteral("in/1/eq/1/gain"));
    QVector<qreal> grid;
    grid.reserve(points);
    for (int i = 0; i < points; ++i)
        grid.append(OscTaper::fromNorm(freqPath, double(i) / (points - 1)));

    GraphTransform transform;
    transform.xMin = grid.first();
    transform.xMax = grid.last();
    transform.yMin = gainLimits.minimum;
    transform.yMax = gainLimits.maximum;
    transform.width = points;
    transform.height = 100;
    transform.update();

    std::vector<std::unique_ptr<Curve>> curves;
    curves.push_back(std::make_unique<Curve>(input->lowShelf1(), grid, Curve::LowShelfKind, &transform));
    curves.push_back(std::make_unique<Curve>(input->lowShelf2(), grid, Curve::LowShelfKind, &transform));
    for (Parametric *cell : input->eqCells())
        curves.push_back(std::make_unique<Curve>(cell, grid, Curve::ParametricKind, &transform));
    curves.push_back(std::make_unique<Curve>(input->highShelf(), grid, Curve::FirHighShelfKind, &transform));

    QVector<qreal> sum(points, 0.0);
    for (const auto &curve : curves) {
        const QVector<qreal> y = curve->yValues();
        for (int i = 0; i < points && i < y.size(); ++i)
            sum[i] += y.at(i);
    }
    QJsonArray line;
    for (int i = 0; i < points; ++i)
        line.append(QJsonArray { double(i) / (points - 1), std::round(sum.at(i) * 100) / 100 });
    QJsonArray cells;
    for (Parametric *cell : input->eqCells())
        cells.append(QJsonArray { OscTaper::toNorm(freqPath, cell->freq()->value()), cell->gain()->value() });
    return QJsonObject { { QStringLiteral("points"), line }, { QStringLiteral("cells"), cells },
        { QStringLiteral("gainMin"), gainLimits.minimum },
        { QStringLiteral("gainMax"), gainLimits.maximum } };
}

} // namespace WebEqCurve
