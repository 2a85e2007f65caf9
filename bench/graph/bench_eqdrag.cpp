// An EQ cell dragged on the real equaliser view (qrc:/ui/Equalizer.qml) with
// 16 filters, with real mouse events, one pointer move per frame, as a user's
// drag: how long the application takes from a pointer move to the frame that
// shows the moved curves. Prints the frame times; no threshold (target: 60
// frames/s, 16.7 ms a frame). Run under a display (Xvfb):
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/graph/bench_eqdrag [item|canvas] [moves]
// "item" is the view as shipped (curves drawn by the scene-graph CurveItem);
// "canvas" hides those curves and draws the same ones with a QML Canvas over
// the plot, the usual alternative, for comparison.
//
// The machine is virtual (no network): a write goes through the slot's
// conversion and comes straight back, so what is measured is the view, the
// response curves and the drawing, not a device's answer.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "benchfilters.h"
#include "curve.h"
#include "curveitem.h"
#include "machine.h"
#include "machinetesthost.h"
#include "output.h"
#include "startup.h"

namespace {

// Loaded as if it were one of the views, so Equalizer resolves beside it.
const char *const scene = R"(
import QtQuick 2.7
import QtQuick.Window 2.2
Window {
    width: 1000; height: 520; visible: true; color: "black"
    property alias equalizer: eq
    Equalizer { id: eq; kind: "output"; passEditable: true }
}
)";

// Draws every curve of the graph, repainted whenever one of them changes.
const char *const canvasCurves = R"(
import QtQuick 2.7
Canvas {
    id: canvas
    property var graph: null
    anchors.fill: parent
    renderStrategy: Canvas.Cooperative
    function stroke(ctx, curve, colour, width) {
        var xs = curve.xPixValues
        var ys = curve.yPixValues
        ctx.strokeStyle = colour
        ctx.lineWidth = width
        ctx.beginPath()
        for (var i = 0; i < xs.length; ++i) {
            if (i === 0) ctx.moveTo(xs[i], ys[i]); else ctx.lineTo(xs[i], ys[i])
        }
        ctx.stroke()
    }
    onPaint: {
        var ctx = getContext("2d")
        ctx.clearRect(0, 0, width, height)
        var curves = graph.curves
        for (var c = 0; c < curves.length; ++c)
            stroke(ctx, curves[c], "#888", 0.5)
        stroke(ctx, graph.globalCurve, "#2878b9", 3)
    }
    Connections {
        target: canvas.graph ? canvas.graph.globalCurve : null
        function onCurveChanged() { canvas.requestPaint() }
    }
}
)";

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

double percentile(const std::vector<double> &sorted, double q)
{
    return sorted[std::min(sorted.size() - 1, size_t(q * sorted.size()))];
}

void printFigures(const char *what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%s: no frames\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    double total = 0;
    int over = 0;
    for (double v : values) {
        total += v;
        over += v > 1000.0 / 60.0;
    }
    std::printf("%s: median %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms  mean %.2f ms  "
                "(%d of %d over 16.7 ms)\n",
        what, percentile(values, 0.5), percentile(values, 0.9), percentile(values, 0.99), values.back(),
        total / values.size(), over, int(values.size()));
}

// CPU time of the whole process (every thread: the render thread too), in ms.
double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vossa"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_eqdrag"));
    const bool canvas = argc > 1 && QByteArray(argv[1]) == "canvas";
    const int moves = argc > 2 ? std::max(10, atoi(argv[2])) : 400;

    Startup::registerQmlTypes();
    MachineTestHost host;
    Machine pelion(&host, 65536, QStringLiteral("Pelion"));
    // 16 filters: the first output's high-pass, low-pass, low and high
    // shelves and eight cells, and four cells of the second output.
    Output *out = pelion.outputList().at(0);
    Output *second = pelion.outputList().at(1);
    shapeOutput(out, 0);
    shapeOutput(second, 7);
    QVariantList cells;
    for (Parametric *cell : out->eqCells())
        cells.append(QVariant::fromValue<QObject *>(cell));
    for (int i = 0; i < 4; ++i)
        cells.append(QVariant::fromValue<QObject *>(second->eqCells().at(i)));
    for (const QVariant &cell : qAsConst(cells)) {
        auto *parametric = qobject_cast<Parametric *>(cell.value<QObject *>());
        parametric->freqHide()->actionSet(false);
        parametric->enabled()->actionSet(true);
    }
    QVariantMap channel;
    channel.insert(QStringLiteral("highPass"), QVariant::fromValue<QObject *>(out->highPass()));
    channel.insert(QStringLiteral("lowPass"), QVariant::fromValue<QObject *>(out->lowPass()));
    channel.insert(QStringLiteral("lowShelf"), QVariant::fromValue<QObject *>(out->lowShelf()));
    channel.insert(QStringLiteral("highShelf"), QVariant::fromValue<QObject *>(out->highShelf()));
    channel.insert(QStringLiteral("eqCells"), cells);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(scene, QUrl(QStringLiteral("qrc:/ui/BenchEqDrag.qml")));
    QScopedPointer<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(root.data());
    auto *equalizer = root->property("equalizer").value<QQuickItem *>();
    equalizer->setProperty("channel", channel);
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "the window was not shown (is there a display?)\n");
        return 1;
    }
    QQuickItem *graphItem = findItem(window->contentItem(), QStringLiteral("eqGraph"));
    QQuickItem *plot = findItem(window->contentItem(), QStringLiteral("eqPlot"));
    QQuickItem *field = findItem(window->contentItem(), QStringLiteral("cellFreq_IIR3"));
    auto *graph = graphItem ? graphItem->property("graphData").value<GraphData *>() : nullptr;
    if (!graph || !plot || !field) {
        std::fprintf(stderr, "the equaliser view has no graph, plot or IIR3 cell\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return graph->curveList().size() == 16; }, 5000)) {
        std::fprintf(stderr, "the graph has %d curves, not 16\n", int(graph->curveList().size()));
        return 1;
    }

    if (canvas) {
        for (QQuickItem *child : plot->childItems()) {
            if (qobject_cast<CurveItem *>(child))
                child->setVisible(false);
        }
        QQmlComponent canvasComponent(&engine);
        canvasComponent.setData(canvasCurves, QUrl());
        QObject *drawn = canvasComponent.beginCreate(engine.rootContext());
        if (!drawn) {
            std::fprintf(stderr, "%s\n", qPrintable(canvasComponent.errorString()));
            return 1;
        }
        drawn->setProperty("graph", QVariant::fromValue<QObject *>(graph));
        qobject_cast<QQuickItem *>(drawn)->setParentItem(plot);
        canvasComponent.completeCreate();
    }
    QTest::qWait(300);

    // The drag: a press on the cell's frequency field, then a pointer move as
    // soon as the previous one has been drawn, on a path that changes the
    // frequency and the gain at every step.
    Parametric *dragged = qobject_cast<Parametric *>(cells.at(2).value<QObject *>());
    const QPoint grab = field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grab);
    std::vector<double> latencies; // move to frame swapped
    std::vector<double> intervals; // frame swapped to frame swapped
    int stalled = 0;               // moves that drew no frame within 200 ms
    int curveUpdates = 0;
    QObject::connect(graph->globalCurve(), &Curve::curveChanged, &app, [&] { ++curveUpdates; });
    QElapsedTimer sinceMove;
    QElapsedTimer sinceFrame;
    QElapsedTimer wall;
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] { swapped = true; }, Qt::DirectConnection);
    const double startFreq = dragged->freq()->value();
    const double startGain = dragged->gain()->value();
    wall.start();
    const double cpuStart = processCpuMs();
    for (int i = 1; i <= moves; ++i) {
        // Up to 120 pixels either side and 150 up and down, 5 to 8 pixels a frame.
        const int dx = int(std::lround(120 * std::sin(i / 15.0)));
        const int dy = int(std::lround(150 * std::sin(i / 19.0)));
        swapped = false;
        sinceMove.start();
        QTest::mouseMove(window, grab + QPoint(dx, dy), 0);
        if (!QTest::qWaitFor([&] { return swapped; }, 200)) {
            ++stalled;
            continue;
        }
        latencies.push_back(sinceMove.nsecsElapsed() / 1e6);
        if (sinceFrame.isValid())
            intervals.push_back(sinceFrame.nsecsElapsed() / 1e6);
        sinceFrame.start();
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpuMs = processCpuMs() - cpuStart;
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grab);

    const QString api = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL
        ? QStringLiteral("OpenGL")
        : QStringLiteral("software");
    std::printf("%s, %s scene graph, render loop %s: %d pointer moves on IIR3 of an equaliser of %d filters "
                "(curves of %d points)\n",
        canvas ? "QML Canvas" : "CurveItem", qPrintable(api),
        qEnvironmentVariableIsSet("QSG_RENDER_LOOP") ? qPrintable(qEnvironmentVariable("QSG_RENDER_LOOP"))
                                                      : "default",
        moves, int(graph->curveList().size()), int(graph->globalCurve()->xValues().size()));
    std::printf("the drag moved IIR3 from %.0f Hz %+.1f dB over %d total-curve updates; %d moves drew no frame\n",
        startFreq, startGain, curveUpdates, stalled);
    printFigures("pointer move to frame shown", latencies);
    printFigures("frame to frame during the drag", intervals);
    std::printf("mean rate %.0f frames/s over %.2f s (target 60)\n", latencies.size() / seconds, seconds);
    // Less sensitive to other programs on a shared machine than the clock on the wall.
    std::printf("CPU time of the process: %.2f ms a frame (%.0f %% of the wall time)\n",
        cpuMs / std::max<size_t>(1, latencies.size()), 100.0 * cpuMs / (seconds * 1e3));
    return 0;
}
