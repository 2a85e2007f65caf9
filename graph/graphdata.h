#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QTimer>
#include <QVector>

#include "curve.h"
#include "graphtransform.h"

class FirHighShelf;
class HighLowPass;
class HighLowShelf;
class Parametric;

// The response graph of a channel's or a group's filters, created by the EQ
// views: one curve per listed filter on a logarithmic grid of one point per
// horizontal pixel, and the global curve, their sum. Settings and list
// changes are coalesced into one rebuild 20 ms after the first of them; a
// filter setting recomputes only its curve and the sum.
class GraphData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double xMin READ xMin WRITE setXMin)
    Q_PROPERTY(double xMax READ xMax WRITE setXMax)
    Q_PROPERTY(double yMin READ yMin WRITE setYMin)
    Q_PROPERTY(double yMax READ yMax WRITE setYMax)
    Q_PROPERTY(int width READ width WRITE setWidth)
    Q_PROPERTY(int height READ height WRITE setHeight)
    Q_PROPERTY(QQmlListProperty<Parametric> cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(QQmlListProperty<HighLowShelf> lowShelves READ lowShelves NOTIFY lowShelvesChanged)
    Q_PROPERTY(QQmlListProperty<HighLowShelf> highShelves READ highShelves NOTIFY highShelvesChanged)
    Q_PROPERTY(QQmlListProperty<FirHighShelf> firHighShelves READ firHighShelves NOTIFY firHighShelvesChanged)
    Q_PROPERTY(QQmlListProperty<HighLowPass> highPassList READ highPassList NOTIFY highPassListChanged)
    Q_PROPERTY(QQmlListProperty<HighLowPass> lowPassList READ lowPassList NOTIFY lowPassListChanged)
    Q_PROPERTY(QQmlListProperty<Curve> curves READ curves NOTIFY curvesChanged)
    Q_PROPERTY(Curve *globalCurve READ globalCurve NOTIFY globalCurveChanged)

public:
    // Delay between the first change and the rebuild it schedules.
    static constexpr int RebuildDelayMs = 20;

    explicit GraphData(QObject *parent = nullptr);
    ~GraphData() override;

    double xMin() const { return m_settings.xMin; }
    double xMax() const { return m_settings.xMax; }
    double yMin() const { return m_settings.yMin; }
    double yMax() const { return m_settings.yMax; }
    int width() const { return m_settings.width; }
    int height() const { return m_settings.height; }
    // Each write schedules a rebuild, equal value or not.
    void setXMin(double value) { setSetting(&GraphTransform::xMin, value); }
    void setXMax(double value) { setSetting(&GraphTransform::xMax, value); }
    void setYMin(double value) { setSetting(&GraphTransform::yMin, value); }
    void setYMax(double value) { setSetting(&GraphTransform::yMax, value); }
    void setWidth(int value) { setSetting(&GraphTransform::width, value); }
    void setHeight(int value) { setSetting(&GraphTransform::height, value); }

    QQmlListProperty<Parametric> cells();
    QQmlListProperty<HighLowShelf> lowShelves();
    QQmlListProperty<HighLowShelf> highShelves();
    QQmlListProperty<FirHighShelf> firHighShelves();
    QQmlListProperty<HighLowPass> highPassList();
    QQmlListProperty<HighLowPass> lowPassList();
    QQmlListProperty<Curve> curves();
    Curve *globalCurve() const { return m_globalCurve; }

    // The curves of the last rebuild, in rebuild order.
    const QList<Curve *> &curveList() const { return m_curves; }
    // The transform of the last rebuild.
    const GraphTransform &transform() const { return m_transform; }
    bool isUpdatePending() const { return m_updatePending; }

    Q_INVOKABLE QVector<qreal> xToPix(QVector<qreal> xValues) const;
    Q_INVOKABLE QVector<qreal> yToPix(QVector<qreal> yValues) const;

signals:
    // Declared for the views; only curvesChanged is emitted.
    void cellsChanged();
    void lowShelvesChanged();
    void highShelvesChanged();
    void firHighShelvesChanged();
    void highPassListChanged();
    void lowPassListChanged();
    void curvesChanged();
    void globalCurveChanged();

private slots:
    void updateGlobalImmediate();
    // A listed filter was destroyed (a model change): its entries and its
    // curve go at once, and a rebuild follows.
    void onFilterDestroyed();

private:
    template <class T> struct FilterList
    {
        QList<QPointer<T>> items;
    };
    template <class T> QQmlListProperty<T> listProperty(FilterList<T> *list);
    template <class T> void appendCurves(const FilterList<T> &list, int kind, const QVector<qreal> &grid);
    void watchFilter(QObject *filter);
    void scheduleUpdate();
    void retire(Curve *curve);
    // A view's range or size: kept as written, drawn at the next rebuild.
    template <typename V> void setSetting(V GraphTransform::*field, V value)
    {
        m_settings.*field = value;
        scheduleUpdate();
    }

    GraphTransform m_settings; // as written
    GraphTransform m_transform; // as used by the curves since the last rebuild
    bool m_updatePending = false;
    QTimer m_timer;

    FilterList<Parametric> m_cells;
    FilterList<HighLowShelf> m_lowShelves;
    FilterList<HighLowShelf> m_highShelves;
    FilterList<FirHighShelf> m_firHighShelves;
    FilterList<HighLowPass> m_highPassList;
    FilterList<HighLowPass> m_lowPassList;

    QList<Curve *> m_curves;
    Curve *m_globalCurve = nullptr;
};
