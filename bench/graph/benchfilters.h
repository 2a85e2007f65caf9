#pragma once

#include <QObject>
#include <QQmlListProperty>

#include "graphdata.h"
#include "machine.h"
#include "output.h"

// Filling a graph's lists as the EQ views do from QML.
template <class T> void appendTo(QQmlListProperty<T> list, T *item)
{
    list.append(&list, item);
}

// Every filter of an output, in the lists an output's EQ view fills.
inline void addOutputFilters(GraphData &graph, Output *out)
{
    appendTo(graph.highPassList(), out->highPass());
    appendTo(graph.lowPassList(), out->lowPass());
    appendTo(graph.lowShelves(), out->lowShelf());
    appendTo(graph.highShelves(), out->highShelf());
    for (Parametric *cell : out->eqCells())
        appendTo(graph.cells(), cell);
}

// Settings that give every curve of an output a shape, so nothing is
// skipped as flat.
inline void shapeOutput(Output *out, int seed)
{
    out->highPass()->type()->actionSet(QStringLiteral("24dB Linkwitz-Riley"));
    out->highPass()->freq()->actionSet(40.0 + seed);
    out->lowPass()->type()->actionSet(QStringLiteral("48dB Butterworth"));
    out->lowPass()->freq()->actionSet(12000.0 - 100.0 * seed);
    out->lowShelf()->gain()->actionSet(3.0);
    out->highShelf()->gain()->actionSet(-2.0);
    for (int i = 0; i < out->eqCells().size(); ++i) {
        Parametric *cell = out->eqCells().at(i);
        cell->freq()->actionSet(60.0 * (i + 1) * (i + 1) + seed);
        cell->gain()->actionSet(i % 2 ? -4.0 : 5.0);
        cell->width()->actionSet(0.4 + 0.2 * i);
    }
}

inline void setPlot(GraphData &graph, int width, int height)
{
    graph.setXMin(20.0);
    graph.setXMax(20000.0);
    graph.setYMin(-15.0);
    graph.setYMax(15.0);
    graph.setWidth(width);
    graph.setHeight(height);
}
