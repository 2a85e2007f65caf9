// The EQ drawing during a drag: an output graph of a virtual Pelion drawn in
// a window, 500 alternating frequency/gain writes on one cell, one per frame.
// Prints the frame times; no threshold. Run under a display (Xvfb):
//   xvfb-run -a build/bench/graph/bench_curvedraw [item|canvas]
// "item" draws with the scene-graph CurveItem, "canvas" with a QML Canvas,
// for comparison.
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchfilters.h"
#include "benchwindow.h"
#include "output.h"

namespace {

const char *const itemScene = R"(
import QtQuick 2.7
import QtQuick.Window 2.2
import Cardela 1.0
Window {
    width: 770; height: 300; visible: true; color: "black"
    property alias graph: graph
    GraphData { id: graph }
    Repeater {
        model: graph.curves
        CurveItem { anchors.fill: parent; curve: modelData; color: "#4080ff"; lineWidth: 1 }
    }
    CurveItem { anchors.fill: parent; curve: graph.globalCurve; color: "white"; lineWidth: 3 }
}
)";

const QByteArray canvasScene = QByteArray(R"(
import QtQuick 2.7
import QtQuick.Window 2.2
import Cardela 1.0
Window {
    width: 770; height: 300; visible: true; color: "black"
    property alias graph: graph
    GraphData { id: graph }
    Canvas {
        id: canvas
        anchors.fill: parent
        )") + BenchWindow::canvasStroke + R"(
        onPaint: {
            var ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            for (var c = 0; c < graph.curves.length; ++c)
                stroke(ctx, graph.curves[c], "#4080ff", 1)
            stroke(ctx, graph.globalCurve, "white", 3)
        }
    }
    Connections {
        target: graph.globalCurve
        function onCurveChanged() { canvas.requestPaint() }
    }
}
)";

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const bool canvas = argc > 1 && QByteArray(argv[1]) == "canvas";
    constexpr int writes = 500;

    BenchWindow bench;
    Output *out = bench.pelion.outputList().first();
    shapeOutput(out, 0);

    if (!bench.load(canvas ? canvasScene : QByteArray(itemScene)))
        return 1;
    QQuickWindow *window = bench.window;
    auto *graph = bench.root->property("graph").value<GraphData *>();
    setPlot(*graph, 770, 300);
    addOutputFilters(*graph, out);

    Parametric *cell = out->eqCells().at(3);
    std::vector<double> frames;
    QElapsedTimer clock;
    int done = -1; // the first frame after the graph is built starts the drag
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (done < 0 && graph->curveList().isEmpty())
            return;
        if (done >= 0)
            frames.push_back(clock.nsecsElapsed() / 1e6);
        if (++done > writes) {
            app.quit();
            return;
        }
        clock.start();
        // Every write changes the curve (a write that leaves it as it was
        // draws no frame); the gain never reaches 0 dB, which draws flat.
        if (done % 2)
            cell->freq()->actionSet(200.0 * (1.0 + (done % 50) / 10.0));
        else
            cell->gain()->actionSet(((done / 2) % 2 ? 6.0 : -6.0) + (done % 20) * 0.1);
    });
    window->update();
    app.exec();

    std::sort(frames.begin(), frames.end());
    const auto at
        = [&frames](double q) { return frames[std::min(frames.size() - 1, size_t(q * frames.size()))]; };
    double total = 0;
    int over = 0;
    for (double f : frames) {
        total += f;
        over += f > 1000.0 / 60.0;
    }
    std::printf("%s: %d writes, %d frames, %d curves + sum of %d points\n",
        canvas ? "QML Canvas" : "CurveItem", writes, int(frames.size()), int(graph->curveList().size()),
        int(graph->globalCurve()->xValues().size()));
    std::printf(
        "frame time (write to frame swapped): median %.2f ms  p95 %.2f ms  max %.2f ms  mean %.2f ms\n",
        at(0.5), at(0.95), frames.back(), total / frames.size());
    std::printf("frames over 16.7 ms: %d; mean rate %.0f frames/s (target 60)\n", over,
        1000.0 * frames.size() / total);
    return 0;
}
