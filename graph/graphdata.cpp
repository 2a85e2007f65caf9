/*
 * Turns the filter lists filled from QML into curves ready to draw, plus their sum. Writes and
 * list edits land in m_settings and the FilterLists and only start a timer; when it fires,
 * updateGlobalImmediate copies the settings into m_transform and replaces the curves. The curves
 * point at m_transform, so after construction it changes nowhere else. Filters are not owned: they
 * sit in QPointers, and their destroyed signal prunes lists and curves at once. Replaced curves
 * are retired only after curvesChanged.
 */
#include "graphdata.h"

#include "firhighshelf.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "parametric.h"

#include <QDebug>

GraphData::GraphData(QObject *parent)
    : QObject(parent)
{
    m_transform.update();
    m_timer.setSingleShot(true);
    m_timer.setInterval(RebuildDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &GraphData::updateGlobalImmediate);

    m_globalCurve = new Curve(this, QVector<qreal> { 20.0 }, Curve::SumKind, &m_transform, this);
    // Connected before a view can connect, and Qt runs slots in connection order, so the sum is
    // rebound before the views hear of new curves.
    connect(this, &GraphData::curvesChanged, m_globalCurve, &Curve::bindGlobalCurve);
}

GraphData::~GraphData() = default;

template <class T> QQmlListProperty<T> GraphData::listProperty(FilterList<T> *list)
{
    using Property = QQmlListProperty<T>;
    return Property(
        this, list,
        [](Property *p, T *item) {
            auto *graph = static_cast<GraphData *>(p->object);
            if (item) {
                static_cast<FilterList<T> *>(p->data)->items.append(item);
                graph->watchFilter(item);
            }
            graph->scheduleUpdate();
        },
        [](Property *p) { return static_cast<FilterList<T> *>(p->data)->items.size(); },
        [](Property *p, int i) -> T * {
            return static_cast<FilterList<T> *>(p->data)->items.value(i).data();
        },
        [](Property *p) {
            static_cast<FilterList<T> *>(p->data)->items.clear();
            static_cast<GraphData *>(p->object)->scheduleUpdate();
        });
}

QQmlListProperty<Parametric> GraphData::cells()
{
    return listProperty(&m_cells);
}

QQmlListProperty<HighLowShelf> GraphData::lowShelves()
{
    return listProperty(&m_lowShelves);
}

QQmlListProperty<HighLowShelf> GraphData::highShelves()
{
    return listProperty(&m_highShelves);
}

QQmlListProperty<FirHighShelf> GraphData::firHighShelves()
{
    return listProperty(&m_firHighShelves);
}

QQmlListProperty<HighLowPass> GraphData::highPassList()
{
    return listProperty(&m_highPassList);
}

QQmlListProperty<HighLowPass> GraphData::lowPassList()
{
    return listProperty(&m_lowPassList);
}

QQmlListProperty<Curve> GraphData::curves()
{
    using Property = QQmlListProperty<Curve>;
    // Read-only for QML: the rebuild alone fills it.
    return Property(
        this, &m_curves, [](Property *p) { return static_cast<QList<Curve *> *>(p->data)->size(); },
        [](Property *p, int i) { return static_cast<QList<Curve *> *>(p->data)->value(i); });
}

QVector<qreal> GraphData::xToPix(QVector<qreal> xValues) const
{
    for (qreal &x : xValues)
        x = m_transform.xToPix(x);
    return xValues;
}

QVector<qreal> GraphData::yToPix(QVector<qreal> yValues) const
{
    for (qreal &y : yValues)
        y = m_transform.yToPix(y);
    return yValues;
}

void GraphData::watchFilter(QObject *filter)
{
    // A filter appended twice, or again after a clear, still gets one connection, so
    // onFilterDestroyed runs once for it.
    connect(filter, &QObject::destroyed, this, &GraphData::onFilterDestroyed, Qt::UniqueConnection);
}

void GraphData::scheduleUpdate()
{
    // A running timer is not restarted, so steady changes cannot put the rebuild off: writes at 0,
    // 5 and 15 ms give one rebuild at about 20 ms.
    if (m_updatePending)
        return;
    m_updatePending = true;
    m_timer.start();
}

template <class T>
void GraphData::appendCurves(const FilterList<T> &list, int kind, const QVector<qreal> &grid)
{
    for (const QPointer<T> &filter : list.items) {
        if (!filter)
            continue;
        auto *curve = new Curve(filter.data(), grid, kind, &m_transform, this);
        curve->connectFilter();
        m_curves.append(curve);
    }
}

void GraphData::updateGlobalImmediate()
{
    // Cleared first, so a change made by a slot of curvesChanged below can schedule the next
    // rebuild.
    m_updatePending = false;
    m_timer.stop();
    // The views set the ranges and the size one after another; until all
    // are usable the graph keeps what it shows.
    if (!m_settings.isDrawable())
        return;

    QList<Curve *> old;
    old.swap(m_curves);

    // Assigned in place because the curves hold the address of m_transform.
    m_transform = m_settings;
    m_transform.update();
    const QVector<qreal> grid = m_transform.cachedGrid;

    appendCurves(m_highPassList, Curve::HighPassKind, grid);
    appendCurves(m_lowShelves, Curve::LowShelfKind, grid);
    appendCurves(m_cells, Curve::ParametricKind, grid);
    appendCurves(m_highShelves, Curve::HighShelfKind, grid);
    appendCurves(m_lowPassList, Curve::LowPassKind, grid);
    appendCurves(m_firHighShelves, Curve::FirHighShelfKind, grid);

    // The sum needs the new grid before curvesChanged makes it bind to the new curves.
    m_globalCurve->setXValues(grid);
    emit curvesChanged();

    for (Curve *curve : qAsConst(old))
        retire(curve);
}

void GraphData::retire(Curve *curve)
{
    // The curve lives on until the event loop deletes it; without this a late change in it would
    // still recompute the sum.
    disconnect(curve, &Curve::curveChanged, m_globalCurve, &Curve::updateCurve);
    curve->release();
    // QML may still hold it until control returns to the event loop.
    curve->deleteLater();
}

void GraphData::onFilterDestroyed()
{
    bool changed = false;
    auto prune = [&changed](auto &list) {
        using Pointer = typename std::decay_t<decltype(list.items)>::value_type;
        // Qt nulls QPointers before it emits destroyed, so the entries of the lost filter,
        // duplicates included, equal a null pointer here.
        changed |= list.items.removeAll(Pointer()) > 0;
    };
    prune(m_cells);
    prune(m_lowShelves);
    prune(m_highShelves);
    prune(m_firHighShelves);
    prune(m_highPassList);
    prune(m_lowPassList);

    bool dropped = false;
    for (int i = m_curves.size() - 1; i >= 0; --i) {
        Curve *curve = m_curves.at(i);
        if (curve->hasFilter())
            continue;
        m_curves.removeAt(i);
        retire(curve);
        dropped = true;
    }
    if (dropped)
        m_globalCurve->updateCurve();
    // Either can be true alone: a filter destroyed before its first rebuild has an entry but no
    // curve, one cleared from its list has a curve but no entry.
    if (changed || dropped)
        scheduleUpdate();
}
