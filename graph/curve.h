#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <vector>

struct GraphTransform;

// The response of one filter over the frequency grid of its graph, or the
// sum of all the graph's curves (the global curve), in units (Hz, dB) and in
// pixels. The graph owns its curves.
class Curve : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVector<qreal> xValues READ xValues NOTIFY curveChanged)
    Q_PROPERTY(QVector<qreal> yValues READ yValues NOTIFY curveChanged)
    Q_PROPERTY(QVector<qreal> xPixValues READ xPixValues NOTIFY curveChanged)
    Q_PROPERTY(QVector<qreal> yPixValues READ yPixValues NOTIFY curveChanged)

public:
    enum Kind {
        HighPassKind = 0,
        LowPassKind = 1,
        HighShelfKind = 2,
        LowShelfKind = 3,
        FirHighShelfKind = 4,
        ParametricKind = 5,
        SumKind = 6,
    };

    // `filter` is the HighLowPass, HighLowShelf, FirHighShelf or Parametric
    // the curve shows, or the graph for the sum. It is watched, not owned: a
    // curve whose filter is gone keeps its last values and never reads it.
    // The transform belongs to the graph, which outlives its curves. The
    // values are computed at once.
    Curve(QObject *filter, QVector<qreal> xValues, int kind, const GraphTransform *transform,
        QObject *parent = nullptr);
    ~Curve() override;

    int kind() const { return m_kind; }
    QObject *filter() const { return m_filter.data(); }
    bool hasFilter() const { return !m_filter.isNull(); }

    QVector<qreal> xValues() const { return m_xValues; }
    QVector<qreal> yValues() const { return m_yValues; }
    QVector<qreal> xPixValues() const { return m_xPixValues; }
    QVector<qreal> yPixValues() const { return m_yPixValues; }

    // A new grid, or the same grid under a new transform: recomputes the
    // pixels and the values.
    void setXValues(QVector<qreal> xValues);
    // Stores new values and emits curveChanged; equal values do nothing.
    void setYValues(QVector<qreal> yValues);

    // Follows every setting of the filter that shapes the curve.
    void connectFilter();
    // Stops following the filter and stops feeding the global curve; for a
    // curve taken out of its graph and waiting to be deleted.
    void release();

public slots:
    void updateCurve();

private slots:
    // The global curve's: follows the graph's current curves, then sums them.
    void bindGlobalCurve();

signals:
    void curveChanged();

private:
    QVector<qreal> computeValues() const;
    QVector<qreal> sumOfCurves() const;
    void storeY(QVector<qreal> yValues);

    QPointer<QObject> m_filter;
    const int m_kind;
    const GraphTransform *const m_transform;
    QVector<qreal> m_xValues;
    QVector<qreal> m_yValues;
    QVector<qreal> m_xPixValues;
    QVector<qreal> m_yPixValues;
    std::vector<QMetaObject::Connection> m_filterConnections;

    friend class GraphData;
};
