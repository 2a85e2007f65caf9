/*
 * Computes an equaliser's summed response and the places of its cells as JSON. Both of() overloads
 * hand their shelves and cells to curveOf(), which lays out a frequency grid, lets one Curve per
 * filter work out its values on it, and adds these up point by point. The grid and the cells use
 * the same frequency taper, so their x values share one axis.
 */
#include "webeqcurve.h"

#include <QJsonArray>

#include <cmath>
#include <memory>
#include <vector>

#include "curve.h"
#include "firhighshelf.h"
#include "graphtransform.h"
#include "group.h"
#include "highlowshelf.h"
#include "input.h"
#include "osclimits.h"
#include "osctaper.h"
#include "parametric.h"

namespace WebEqCurve {

namespace {

QJsonObject curveOf(HighLowShelf *lowShelf1, HighLowShelf *lowShelf2, const QList<Parametric *> &eqCells,
    FirHighShelf *highShelf, int points)
{
    // The limits and taper of this one cell serve as the axes for whatever is drawn, groups
    // included.
    const QString freqPath = QStringLiteral("in/1/eq/1/freq");
    const OscLimits gainLimits = OscLimits::forPath(QStringLiteral("in/1/eq/1/gain"));
    QVector<qreal> grid;
    grid.reserve(points);
    // Even steps in normalised form: with 160 points, i = 0 gives 0 and i = 159 gives 1. The
    // division by points - 1 needs at least two points.
    for (int i = 0; i < points; ++i)
        grid.append(OscTaper::fromNorm(freqPath, double(i) / (points - 1)));

    // The curves are given this object's address, so it is declared before them and outlives them.
    GraphTransform transform;
    transform.xMin = grid.first();
    transform.xMax = grid.last();
    transform.yMin = gainLimits.minimum;
    transform.yMax = gainLimits.maximum;
    transform.width = points;
    transform.height = 100;
    transform.update();

    std::vector<std::unique_ptr<Curve>> curves;
    for (HighLowShelf *shelf : { lowShelf1, lowShelf2 }) {
        if (shelf)
            curves.push_back(std::make_unique<Curve>(shelf, grid, Curve::LowShelfKind, &transform));
    }
    for (Parametric *cell : eqCells)
        curves.push_back(std::make_unique<Curve>(cell, grid, Curve::ParametricKind, &transform));
    if (highShelf)
        curves.push_back(std::make_unique<Curve>(highShelf, grid, Curve::FirHighShelfKind, &transform));

    // Filters in series multiply their gains, so their curves in dB are added. A curve with fewer
    // values than the grid adds nothing to the remaining points.
    QVector<qreal> sum(points, 0.0);
    for (const auto &curve : curves) {
        const QVector<qreal> y = curve->yValues();
        for (int i = 0; i < points && i < y.size(); ++i)
            sum[i] += y.at(i);
    }
    QJsonArray line;
    // Rounded to hundredths to keep the JSON short: 3.14159 becomes 314 and then 3.14.
    for (int i = 0; i < points; ++i)
        line.append(QJsonArray { double(i) / (points - 1), std::round(sum.at(i) * 100) / 100 });
    QJsonArray cells;
    for (Parametric *cell : eqCells)
        cells.append(QJsonArray { OscTaper::toNorm(freqPath, cell->freq()->value()), cell->gain()->value() });
    return QJsonObject { { QStringLiteral("points"), line }, { QStringLiteral("cells"), cells },
        { QStringLiteral("gainMin"), gainLimits.minimum },
        { QStringLiteral("gainMax"), gainLimits.maximum } };
}

} // namespace

QJsonObject of(Input *input, int points)
{
    return curveOf(input->lowShelf1(), input->lowShelf2(), input->eqCells(), input->highShelf(), points);
}

QJsonObject of(Group *group, int points)
{
    return curveOf(group->lowShelf1(), group->lowShelf2(), group->eqCells(), group->highShelf(), points);
}

} // namespace WebEqCurve
