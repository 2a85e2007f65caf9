// An EQ cell dragged on the real equaliser view (qrc:/ui/Equalizer.qml) with
// 16 filters, in a window of the main window's size, with real mouse events
// sent as a mouse sends them: a pointer move every 8 ms (125 Hz), whatever
// the frames do. Prints how often the view shows a new frame during the drag
// (frames/s, the time from one frame to the next: median and 95th
// percentile), how long a pointer move waits for the frame that shows it,
// and the process's CPU time per frame. Target: 60 frames/s, every frame
// within 16.7 ms. No threshold. Run under a display (Xvfb):
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/graph/bench_eqdrag [item|canvas] [moves] [opengl]
// The renderer is chosen as the application chooses it (under Xvfb, whose
// OpenGL is Mesa's llvmpipe, Qt Quick's software renderer); "opengl" keeps
// OpenGL whatever it is. "item" is the view as shipped (curves drawn by the
// scene-graph CurveItem); "canvas" hides those curves and draws the same
// ones with a QML Canvas over the plot, the usual alternative, for comparison.
//
// Xvfb has no vertical blank: nothing caps the rate at 60 frames/s, so the
// figure is what the application can draw, each frame drawn in software
// (Mesa llvmpipe) over the whole window: most of a frame's CPU is llvmpipe's
// and the render thread's, about half a millisecond the GUI thread's per
// move. On the quiet 2-core development machine, 400 moves, two runs: 107
// and 95 frames/s, frame to frame median 8.7 and 10.0 ms, 95th percentile 13.0
// and 13.5 ms (3 of 343 and 1 of 305 frames over 16.7 ms), 400 of 400 moves
// shown, a move to its frame median 16.6 and 20.0 ms, 12.3 and 14.3 ms of CPU
// per frame over both cores. At normal priority while others built at low
// priority (load 7-8), 400 moves, three runs: 67, 52 and 44 frames/s, frame time median 10.2, 15.8
// and 22.6 ms, 95th percentile 27 to 42 ms, 9 to 11 ms of CPU per frame.
//
// With the renderer chosen as the application chooses it (under Xvfb Qt
// Quick's software renderer, January 2027, 15-core machine, 400 moves,
// alternating with "opengl"): 99.9-100.5 vs 123.4-123.7 frames/s, frame time
// median 9.0 vs 8.0 ms (95th percentile 13.4-13.7 vs 9.2-9.4), a move to
// its frame median 9.0 vs 11.5 ms (95th percentile 17.2 vs 12.4: the
// software renderer paints on the GUI thread, between the moves), 3.8 vs
// 18.9-20.1 ms of CPU per frame.
//
// The QML engine runs as in the application (the interpreter, no disk
// cache) and the render loop is Qt's default for the renderer (QSG_INFO=1 prints
// it). The machine is virtual (no network): a write
// goes through the slot's conversion and comes straight back, so what is
// measured is the view, the response curves and the drawing, not a device's
// answer.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "benchfilters.h"
#include "benchwindow.h"
#include "curve.h"
#include "curveitem.h"
#include "output.h"
#include "viewrenderer.h"

namespace {

// Loaded as if it were one of the views, so Equalizer resolves beside it.
const char *const scene = R"(
import QtQuick 2.7
import QtQuick.Window 2.2
Window {
    width: 1280; height: 800; visible: true; color: "black"
    property alias equalizer: eq
    Equalizer { id: eq; kind: "output"; passEditable: true }
}
)";

// Draws every curve of the graph, repainted whenever one of them changes.
const QByteArray canvasCurves = QByteArray(R"(
import QtQuick 2.7
Canvas {
    id: canvas
    property var graph: null
    anchors.fill: parent
    renderStrategy: Canvas.Cooperative
    )") + BenchWindow::canvasStroke + R"(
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

double percentileOf(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return percentile(values, q);
}

double median(const std::vector<double> &values)
{
    return percentileOf(values, 0.5);
}

void printFigures(const char *what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%s: none\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    double total = 0;
    int over = 0;
    for (double v : values) {
        total += v;
        over += v > 1000.0 / 60.0;
    }
    std::printf("%s: median %.2f ms  p95 %.2f ms  p99 %.2f ms  max %.2f ms  mean %.2f ms  "
                "(%d of %d over 16.7 ms)\n",
        what, percentile(values, 0.5), percentile(values, 0.95), percentile(values, 0.99), values.back(),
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
    // As the application starts.
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    qputenv("QV4_FORCE_INTERPRETER", "1");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vossa"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_eqdrag"));
    bool canvas = false;
    bool openGl = false;
    int moves = 1000;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "canvas")
            canvas = true;
        else if (arg == "opengl")
            openGl = true;
        else if (arg != "item")
            moves = std::max(10, atoi(argv[i]));
    }
    if (!openGl)
        ViewRenderer::chooseForThisMachine();

    BenchWindow bench;
    Machine &pelion = bench.pelion;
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

    if (!bench.load(scene, QUrl(QStringLiteral("qrc:/ui/BenchEqDrag.qml"))))
        return 1;
    QQmlEngine &engine = bench.engine;
    QQuickWindow *window = bench.window;
    auto *equalizer = bench.root->property("equalizer").value<QQuickItem *>();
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

    // The drag: a press on the cell's frequency field, then a pointer move
    // every 8 ms on a path that changes the frequency and the gain at every
    // step. The render thread stamps each frame: which move it synchronised
    // (the GUI thread is blocked meanwhile) and when it was swapped.
    Parametric *dragged = qobject_cast<Parametric *>(cells.at(2).value<QObject *>());
    const QPoint grab = field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint();
    const double startFreq = dragged->freq()->value();
    const double startGain = dragged->gain()->value();
    int curveUpdates = 0;
    QObject::connect(graph->globalCurve(), &Curve::curveChanged, &app, [&] { ++curveUpdates; });

    struct Frame
    {
        int syncedMove = 0; // the last move delivered when the frame was synchronised
        qint64 swappedNs = 0;
    };
    std::vector<Frame> frames(4 * size_t(moves) + 64);
    std::atomic<int> frameCount { 0 };
    std::atomic<int> movesDelivered { 0 };
    std::atomic<int> syncedMove { 0 };
    std::vector<qint64> moveNs(size_t(moves) + 1, 0);
    std::vector<double> delivery; // time the GUI thread spends on one move
    QElapsedTimer clock;
    clock.start();
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, &app,
        [&] { syncedMove.store(movesDelivered.load()); }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        const int n = frameCount.load();
        if (n < int(frames.size())) {
            frames[size_t(n)] = Frame { syncedMove.load(), clock.nsecsElapsed() };
            frameCount.store(n + 1);
        }
    }, Qt::DirectConnection);

    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::qWait(100);
    const int firstFrame = frameCount.load();
    const double cpuStart = processCpuMs();
    QEventLoop loop;
    QTimer pointer;
    pointer.setTimerType(Qt::PreciseTimer);
    pointer.setInterval(8);
    int move = 0;
    QObject::connect(&pointer, &QTimer::timeout, &app, [&] {
        if (move == moves) {
            pointer.stop();
            loop.quit();
            return;
        }
        ++move;
        // Up to 120 pixels either side and 150 up and down, 5 to 8 pixels a step.
        const int dx = int(std::lround(120 * std::sin(move / 15.0)));
        const int dy = int(std::lround(150 * std::sin(move / 19.0)));
        moveNs[size_t(move)] = clock.nsecsElapsed();
        QTest::mouseMove(window, grab + QPoint(dx, dy), 0);
        movesDelivered.store(move);
        delivery.push_back((clock.nsecsElapsed() - moveNs[size_t(move)]) / 1e6);
    });
    pointer.start();
    loop.exec();
    const qint64 dragEndNs = clock.nsecsElapsed();
    const double cpuMs = processCpuMs() - cpuStart;
    // The frame that shows the last moves.
    const bool lastShown = QTest::qWaitFor(
        [&] {
            const int n = frameCount.load();
            return n > firstFrame && frames[size_t(n - 1)].syncedMove == moves;
        },
        1000);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grab);

    // Frames of the drag: from the first that shows a move to the last
    // swapped before the pointer stopped.
    std::vector<double> intervals; // frame to frame
    std::vector<double> latencies; // a move to the first frame that shows it
    int shown = 0;                 // moves shown so far
    int dragFrames = 0;
    qint64 previousNs = 0;
    const int lastFrame = frameCount.load();
    for (int f = firstFrame; f < lastFrame; ++f) {
        const Frame &frame = frames[size_t(f)];
        if (frame.syncedMove <= shown)
            continue; // drew nothing new
        if (frame.swappedNs <= dragEndNs) {
            if (previousNs)
                intervals.push_back((frame.swappedNs - previousNs) / 1e6);
            previousNs = frame.swappedNs;
            ++dragFrames;
        }
        // The oldest move this frame shows first waited the longest.
        latencies.push_back((frame.swappedNs - moveNs[size_t(shown + 1)]) / 1e6);
        shown = frame.syncedMove;
    }
    const double seconds = (dragEndNs - moveNs[1]) / 1e9;

    const QString api = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL
        ? QStringLiteral("OpenGL")
        : QStringLiteral("software");
    std::printf("%s, %s scene graph, render loop %s, window %dx%d: %d pointer moves at 125 Hz on IIR3 of an "
                "equaliser of %d filters (curves of %d points)\n",
        canvas ? "QML Canvas" : "CurveItem", qPrintable(api),
        qEnvironmentVariableIsSet("QSG_RENDER_LOOP") ? qPrintable(qEnvironmentVariable("QSG_RENDER_LOOP"))
                                                      : "default",
        window->width(), window->height(), moves, int(graph->curveList().size()),
        int(graph->globalCurve()->xValues().size()));
    std::printf("the drag moved IIR3 from %.0f Hz %+.1f dB over %d total-curve updates; %d of %d moves shown\n",
        startFreq, startGain, curveUpdates, shown, moves);
    if (!lastShown)
        std::printf("the last move was not shown within a second\n");
    printFigures("frame to frame during the drag", intervals);
    printFigures("pointer move to the frame that shows it", latencies);
    printFigures("pointer move handled by the GUI thread", delivery);
    std::printf("rate %.1f frames/s over %.2f s (target 60); frame time median %.2f ms, 95th percentile %.2f ms\n",
        dragFrames / seconds, seconds, median(intervals), percentileOf(intervals, 0.95));
    // Less sensitive to other programs on a shared machine than the clock on the wall.
    std::printf("CPU time of the process: %.2f ms a frame (%.0f %% of the wall time, of 2 cores)\n",
        cpuMs / std::max(1, dragFrames), 100.0 * cpuMs / (seconds * 1e3));
    return 0;
}
