#include "curveitem.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

#include "curve.h"
#include "graphdata.h"
#include "graphtestvalues.h"
#include "parametric.h"

// Curves drawn by the scene-graph item in a real window, as the EQ views
// place them: the sum over the plot and one item per filter curve.
class TestCurveItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsTheCurveWhereTheTransformPutsIt();
    void thinLineHasNoGaps();
};

namespace {

// The graph over `testCells` in a window of its size, as the EQ views place
// it, with the curve items `items` over it.
QByteArray sceneSource(const char *items)
{
    return QByteArray(R"(
import QtQuick 2.7
import QtQuick.Window 2.2
import Cardela 1.0
Window {
    width: 400; height: 200; visible: true; color: "black"
    property alias graph: graph
    GraphData {
        id: graph
        xMin: 20; xMax: 20000; yMin: -15; yMax: 15
        width: 400; height: 200
        cells: testCells
    }
)") + items + "}\n";
}

// The filter curves under a Repeater and the sum over them.
const char *const curvesAndSum = R"(
    Repeater {
        objectName: "curves"
        model: graph.curves
        CurveItem { anchors.fill: parent; curve: modelData; color: "#00ff00"; lineWidth: 1 }
    }
    CurveItem {
        objectName: "sum"
        anchors.fill: parent; curve: graph.globalCurve; color: "#ff0000"; lineWidth: 3
    }
)";

// A filter's curve drawn half a pixel wide, as the EQ views draw them.
const char *const thinCurves = R"(
    Repeater {
        model: graph.curves
        CurveItem { anchors.fill: parent; curve: modelData; color: "#ffffff"; lineWidth: 0.5 }
    }
)";

// A scene shown in a real window.
struct CurveScene
{
    QQmlEngine engine;
    QQmlComponent component { &engine };
    QScopedPointer<QObject> root;
    QQuickWindow *window = nullptr;
    GraphData *graph = nullptr;

    void setCells(const QList<QObject *> &cells)
    {
        engine.rootContext()->setContextProperty(QStringLiteral("testCells"), QVariant::fromValue(cells));
    }

    // The test has failed when this returns without a window shown.
    void show(const char *items, const QList<QObject *> &cells)
    {
        setCells(cells);
        component.setData(sceneSource(items), QUrl());
        root.reset(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        window = qobject_cast<QQuickWindow *>(root.data());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        graph = root->property("graph").value<GraphData *>();
    }
};

// The middle row of the red pixels in column x, or -1.
double redRowAt(const QImage &image, int x)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
            sum += y;
            ++count;
        }
    }
    return count ? sum / count : -1.0;
}

} // namespace

void TestCurveItem::initTestCase()
{
    // As start-up registers them: the filter types make the graph's lists known.
    qmlRegisterUncreatableType<Parametric>("Cardela", 1, 0, "Parametric", QStringLiteral("not from QML"));
    qmlRegisterUncreatableType<Curve>(
        "Cardela", 1, 0, "Curve", QStringLiteral("can't create Curve from QML"));
    qmlRegisterType<GraphData>("Cardela", 1, 0, "GraphData");
    qmlRegisterType<CurveItem>("Cardela", 1, 0, "CurveItem");
}

void TestCurveItem::drawsTheCurveWhereTheTransformPutsIt()
{
    TestBool hide(false);
    Parametric cell(QStringLiteral("cell"), testDouble(1000.0), testDouble(6.0), testDouble(1.0), &hide);
    Parametric other(QStringLiteral("other"), testDouble(100.0), testDouble(-3.0), testDouble(2.0), &hide);

    CurveScene scene;
    scene.show(curvesAndSum, { &cell });
    if (QTest::currentTestFailed())
        return;
    QQuickWindow *window = scene.window;
    GraphData *graph = scene.graph;
    QTRY_COMPARE(graph->curveList().size(), 1);

    // 1 kHz lies log2(50) / log2(1000) of the way across; +6 dB at 9/30 of
    // the height from the top, 0 dB in the middle.
    const int x1k = int(std::lround(400.0 * std::log2(50.0) / std::log2(1000.0)));
    QTRY_VERIFY(std::abs(redRowAt(window->grabWindow(), x1k) - 60.0) <= 2.0);
    QVERIFY(std::abs(redRowAt(window->grabWindow(), 2) - 100.0) <= 2.0);

    // A drag: the item follows the curve without a rebuild.
    cell.gain()->actionSet(-6.0);
    QTRY_VERIFY(std::abs(redRowAt(window->grabWindow(), x1k) - 140.0) <= 2.0);

    // A rebuild replaces the filter curves under the Repeater's items.
    QPointer<Curve> old = graph->curveList().first();
    scene.setCells({ &cell, &other });
    QTRY_COMPARE(graph->curveList().size(), 2);
    QTRY_VERIFY(!old);
    auto *repeater = scene.root->findChild<QObject *>(QStringLiteral("curves"));
    QVERIFY(repeater);
    QTRY_COMPARE(repeater->property("count").toInt(), 2);
    // 100 Hz: the other cell's -3 dB, 1 kHz: still -6 dB (the other cell adds a little).
    const int x100 = int(std::lround(400.0 * std::log2(5.0) / std::log2(1000.0)));
    QTRY_VERIFY(std::abs(redRowAt(window->grabWindow(), x100) - (100.0 + 3.0 * 200.0 / 30.0)) <= 3.0);
}

// A line thinner than a pixel still reaches every column (a strip that thin
// falls between the pixels and draws as dots), dimmer than a full one.
void TestCurveItem::thinLineHasNoGaps()
{
    TestBool hide(false);
    Parametric cell(QStringLiteral("cell"), testDouble(1000.0), testDouble(12.0), testDouble(0.5), &hide);
    CurveScene scene;
    scene.show(thinCurves, { &cell });
    if (QTest::currentTestFailed())
        return;
    QQuickWindow *window = scene.window;
    QTRY_COMPARE(scene.graph->curveList().size(), 1);

    const auto brightest = [](const QImage &image, int x) {
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            best = qMax(best, qGray(image.pixel(x, y)));
        return best;
    };
    QImage image;
    QTRY_VERIFY((image = window->grabWindow(), brightest(image, 200) > 0));
    for (int x = 1; x < 399; ++x) {
        const int b = brightest(image, x);
        QVERIFY2(b > 40, qPrintable(QStringLiteral("column %1 is dark").arg(x)));
        QVERIFY2(b < 250, qPrintable(QStringLiteral("column %1 is drawn at full strength").arg(x)));
    }
}

QTEST_MAIN(TestCurveItem)
#include "tst_curveitem.moc"
