/*
 * Computes a curve's values from the current settings of its filter and keeps them in step with
 * their pixels. A changed setting runs through updateCurve, computeValues, setYValues and storeY
 * to curveChanged; the sum curve listens to that signal of the graph's curves and adds their
 * values up again. The constructor computes once but follows nothing: connectFilter, or
 * bindGlobalCurve for the sum, has to be called for later changes to arrive.
 */
#include "curve.h"

#include "boolparaminterface.h"
#include "doubleparaminterface.h"
#include "filterresponse.h"
#include "firhighshelf.h"
#include "graphdata.h"
#include "graphtransform.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "parametric.h"
#include "selectparaminterface.h"

namespace {
// The parameter may be null, which counts as not hidden.
bool hidden(const BoolParamInterface *freqHide)
{
    return freqHide && freqHide->value();
}
} // namespace

Curve::Curve(
    QObject *filter, QVector<qreal> xValues, int kind, const GraphTransform *transform, QObject *parent)
    : QObject(parent)
    , m_filter(filter)
    , m_kind(kind)
    , m_transform(transform)
{
    // Uses the transform at once, so it must be valid before the curve is built.
    setXValues(std::move(xValues));
}

Curve::~Curve() = default;

void Curve::setXValues(QVector<qreal> xValues)
{
    QVector<qreal> xPix = m_transform->xToPix(xValues);
    // Compared before the moves below overwrite the old grid. The new grid must then be stored
    // before computeValues runs, since that reads m_xValues.
    const bool xChanged = xValues != m_xValues || xPix != m_xPixValues;
    m_xValues = std::move(xValues);
    m_xPixValues = std::move(xPix);

    // The transform may be new even when the grid is not: the pixels of the
    // values are recomputed either way.
    QVector<qreal> y = computeValues();
    QVector<qreal> yPix(y.size());
    for (int i = 0; i < y.size(); ++i)
        yPix[i] = m_transform->yToPix(y[i]);
    // The pixels are compared too: a new transform can leave the values equal and still move the
    // line.
    if (!xChanged && y == m_yValues && yPix == m_yPixValues)
        return;
    m_yValues = std::move(y);
    m_yPixValues = std::move(yPix);
    // Emitted after all four vectors are stored, so a receiver sees values and pixels of the same
    // grid.
    emit curveChanged();
}

void Curve::setYValues(QVector<qreal> yValues)
{
    // Compares the values alone, so it does not notice a new transform; that has to come through
    // setXValues.
    if (yValues == m_yValues)
        return;
    storeY(std::move(yValues));
}

void Curve::storeY(QVector<qreal> yValues)
{
    m_yValues = std::move(yValues);
    m_yPixValues.resize(m_yValues.size());
    for (int i = 0; i < m_yValues.size(); ++i)
        m_yPixValues[i] = m_transform->yToPix(m_yValues[i]);
    emit curveChanged();
}

void Curve::updateCurve()
{
    // An unchanged result ends in setYValues without a signal, so neither the views nor the sum do
    // any work for it.
    setYValues(computeValues());
}

QVector<qreal> Curve::computeValues() const
{
    namespace R = FilterResponse;
    const auto flat = [this] { return QVector<qreal>(m_xValues.size(), 0.0); };
    // Tested first because the sum's m_filter is the graph, which none of the casts below would
    // accept.
    if (m_kind == SumKind)
        return sumOfCurves();
    QObject *filter = m_filter.data();
    if (!filter) // gone: the last values stay until the graph drops the curve
        return m_yValues.size() == m_xValues.size() ? m_yValues : flat();

    // A filter whose type does not fit the kind fails its cast and ends in the flat curve at the
    // bottom. Each parameter read here needs its counterpart in connectFilter, or a change to it
    // would not redraw the curve.
    switch (m_kind) {
    case HighPassKind:
    case LowPassKind:
        if (auto *pass = qobject_cast<HighLowPass *>(filter)) {
            const double fc = pass->freq()->value();
            const R::PassType type = R::passType(pass->type()->value());
            return m_kind == HighPassKind ? R::highPass(m_xValues, fc, type)
                                          : R::lowPass(m_xValues, fc, type);
        }
        break;
    case HighShelfKind:
    case LowShelfKind:
        if (auto *shelf = qobject_cast<HighLowShelf *>(filter)) {
            const double gain = shelf->gain()->value();
            // At 0 dB a shelf passes everything unchanged, so the formula can be left out.
            if (gain == 0.0 || hidden(shelf->freqHide()))
                return flat();
            const double fc = shelf->freq()->value();
            const double slope = shelf->slope()->value();
            return m_kind == HighShelfKind ? R::highShelf(m_xValues, fc, gain, slope)
                                           : R::lowShelf(m_xValues, fc, gain, slope);
        }
        break;
    case FirHighShelfKind:
        if (auto *shelf = qobject_cast<FirHighShelf *>(filter)) {
            const double gain = shelf->gain()->value();
            if (!shelf->enabled()->value() || gain == 0.0 || hidden(shelf->freqHide()))
                return flat();
            // This filter has no slope setting; the fixed slope stands in for it.
            return R::highShelf(m_xValues, shelf->freq()->value(), gain, R::FirShelfSlope);
        }
        break;
    case ParametricKind:
        if (auto *cell = qobject_cast<Parametric *>(filter)) {
            const double gain = cell->gain()->value();
            if (gain == 0.0 || hidden(cell->freqHide()))
                return flat();
            return R::parametric(m_xValues, cell->freq()->value(), gain, cell->width()->value());
        }
        break;
    }
    return flat();
}

QVector<qreal> Curve::sumOfCurves() const
{
    // Adding decibels multiplies the gains, as for filters in series: +6 dB and -2 dB at one
    // frequency give +4 dB.
    QVector<qreal> sum(m_xValues.size(), 0.0);
    const auto *graph = qobject_cast<const GraphData *>(m_filter.data());
    if (!graph)
        return sum;
    const int n = sum.size();
    // Taken once, so that the inner loop does not go through the vector's check for shared data at
    // every point.
    qreal *out = sum.data();
    // A curve of another size, such as one not yet moved to a new grid, is left out, because the
    // loop would read or write past an end. The list must not hold the sum itself, or its old
    // values would be added in.
    for (const Curve *curve : graph->curveList()) {
        // Every curve of a graph is on the graph's grid.
        if (curve->m_yValues.size() != n)
            continue;
        const qreal *in = curve->m_yValues.constData();
        for (int i = 0; i < n; ++i)
            out[i] += in[i];
    }
    return sum;
}

// To be called once per curve: these are plain connections, and a second call would run
// updateCurve twice for each change.
void Curve::connectFilter()
{
    QObject *filter = m_filter.data();
    if (!filter)
        return;
    // Generic because the parameters are of different classes, each with its own valueChanged.
    // Null ones, such as a missing freqHide, are passed over.
    auto watch = [this](auto *param) {
        if (!param)
            return;
        using Param = std::remove_pointer_t<decltype(param)>;
        m_filterConnections.push_back(connect(param, &Param::valueChanged, this, &Curve::updateCurve));
    };
    // SumKind has no case here; its connections are made by bindGlobalCurve.
    switch (m_kind) {
    case HighPassKind:
    case LowPassKind:
        if (auto *pass = qobject_cast<HighLowPass *>(filter)) {
            watch(pass->freq());
            watch(pass->type());
        }
        break;
    case HighShelfKind:
    case LowShelfKind:
        if (auto *shelf = qobject_cast<HighLowShelf *>(filter)) {
            watch(shelf->freq());
            watch(shelf->gain());
            watch(shelf->slope());
            watch(shelf->freqHide());
        }
        break;
    case FirHighShelfKind:
        if (auto *shelf = qobject_cast<FirHighShelf *>(filter)) {
            watch(shelf->freq());
            watch(shelf->gain());
            watch(shelf->enabled());
            watch(shelf->freqHide());
        }
        break;
    case ParametricKind:
        if (auto *cell = qobject_cast<Parametric *>(filter)) {
            watch(cell->freq());
            watch(cell->gain());
            watch(cell->width());
            watch(cell->freqHide());
        }
        break;
    }
}

// Cuts the connections recorded by connectFilter; the emptied list makes a second call do nothing.
void Curve::release()
{
    for (const QMetaObject::Connection &c : m_filterConnections)
        disconnect(c);
    m_filterConnections.clear();
}

void Curve::bindGlobalCurve()
{
    const auto *graph = qobject_cast<const GraphData *>(m_filter.data());
    if (graph) {
        // The unique connection lets this run again whenever the list has changed, without a curve
        // that was already followed triggering two sums.
        for (Curve *curve : graph->curveList())
            connect(curve, &Curve::curveChanged, this, &Curve::updateCurve, Qt::UniqueConnection);
    }
    // Needed even without new curves: one that has left the list sends no signal to have its share
    // taken out.
    updateCurve();
}
