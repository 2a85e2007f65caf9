/*
 * Checks a graph that turns lists of filters into decibel curves over a logarithmic frequency
 * grid, together with a global curve holding their sum. A typical test sets the view, appends
 * filters to the graph's lists and spins the event loop until curvesChanged reports the delayed
 * rebuild. From then on, filter writes reach the existing curves at once, without another turn of
 * the loop. The helpers work out the expected numbers from the filters' parameter values and the
 * FilterResponse point forms, so the curves are not compared with themselves. Filters are declared
 * before the graph, so the graph is destroyed first.
 */
#include "graphdata.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <cmath>
#include <memory>

#include "filterresponse.h"
#include "firhighshelf.h"
#include "graphtestvalues.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "input.h"
#include "machine.h"
#include "machinetesthost.h"
#include "output.h"
#include "parametric.h"

namespace R = FilterResponse;

class TestGraphData : public QObject
{
    Q_OBJECT

private slots:
    void gridAndTransform();
    // Qt Test calls this _data slot first and then runs the slot of the same name once for each
    // row it added.
    void degenerateSettingsKeepTheGraph_data();
    void degenerateSettingsKeepTheGraph();
    void burstCausesOneRebuild();
    void rebuildOrder();
    void curvesFollowTheirFilters();
    void freqHideAndFirSwitch();
    void nonFiniteSettingsDrawFlat();
    void oldCurvesAreDeletedLater();
    void destroyedFilterDropsItsCurve();
    void modelChangeRemovesTheOutput();
};

namespace {

// The defaults give round numbers to check against: 30 dB over 300 pixels is 10 pixels per dB,
// with 0 dB at pixel 150, and 20 Hz to 20 kHz is three decades over 740 pixels. The six setters
// run without a return to the event loop, so the tests can expect a single rebuild for all of
// them.
void setView(GraphData &graph, int width = 740, int height = 300)
{
    graph.setXMin(20.0);
    graph.setXMax(20000.0);
    graph.setYMin(-15.0);
    graph.setYMax(15.0);
    graph.setWidth(width);
    graph.setHeight(height);
}

// Every curve holds the point forms' values at every grid point, and the
// global curve their sum.
void verifyCurves(const GraphData &graph)
{
    // The global curve's grid is the reference for the others. With no curves in the graph the sum
    // stays at zero, so the global curve must then be zero at all its points.
    const QVector<qreal> grid = graph.globalCurve()->xValues();
    QVector<qreal> sum(grid.size(), 0.0);
    for (const Curve *curve : graph.curveList()) {
        QCOMPARE(curve->xValues(), grid);
        const QVector<qreal> y = curve->yValues();
        QCOMPARE(y.size(), grid.size());
        for (int i = 0; i < grid.size(); ++i) {
            // Checked before adding, since one NaN or infinity would spoil the sum at this point
            // and hide which curve it came from.
            QVERIFY(std::isfinite(y[i]));
            sum[i] += y[i];
        }
    }
    const QVector<qreal> global = graph.globalCurve()->yValues();
    QCOMPARE(global.size(), grid.size());
    // The tolerance leaves room for rounding when the graph adds the curves in another order than
    // this loop does.
    for (int i = 0; i < grid.size(); ++i)
        QVERIFY2(std::abs(global[i] - sum[i]) <= 1e-9, qPrintable(QString::number(i)));
    // The pixel values must match the transform the graph holds now, so a curve left over from
    // earlier view settings would fail here.
    const QVector<qreal> yPix = graph.globalCurve()->yPixValues();
    for (int i = 0; i < grid.size(); ++i)
        QVERIFY(std::abs(yPix[i] - graph.transform().yToPix(global[i])) <= 1e-9);
}

// Works out one response in dB from the filter's present parameter values, choosing the point form
// by the curve's kind. A hidden filter counts as 0 dB, as does a FIR shelf that is switched off.
// Settings without a finite response are not turned into 0 here, although the graph draws them
// flat.
double expectedAt(const Curve *curve, double f)
{
    QObject *filter = curve->filter();
    switch (curve->kind()) {
    case Curve::HighPassKind:
    case Curve::LowPassKind: {
        // The curve's kind decides which class the cast expects. The cast gives null for any other
        // class, so kind and filter must agree before this is called.
        auto *pass = qobject_cast<HighLowPass *>(filter);
        return curve->kind() == Curve::HighPassKind
            ? R::highPassDb(f, pass->freq()->value(), pass->type()->value())
            : R::lowPassDb(f, pass->freq()->value(), pass->type()->value());
    }
    case Curve::HighShelfKind:
    case Curve::LowShelfKind: {
        auto *shelf = qobject_cast<HighLowShelf *>(filter);
        if (shelf->freqHide()->value())
            return 0.0;
        return curve->kind() == Curve::HighShelfKind
            ? R::highShelfDb(f, shelf->freq()->value(), shelf->gain()->value(), shelf->slope()->value())
            : R::lowShelfDb(f, shelf->freq()->value(), shelf->gain()->value(), shelf->slope()->value());
    }
    case Curve::FirHighShelfKind: {
        auto *shelf = qobject_cast<FirHighShelf *>(filter);
        // Two switches can flatten this kind: its own enable parameter, and the hide flag it has
        // in common with the other shelves.
        if (!shelf->enabled()->value() || shelf->freqHide()->value())
            return 0.0;
        return R::firHighShelfDb(f, shelf->freq()->value(), shelf->gain()->value());
    }
    case Curve::ParametricKind: {
        auto *cell = qobject_cast<Parametric *>(filter);
        if (cell->freqHide()->value())
            return 0.0;
        return R::parametricDb(f, cell->freq()->value(), cell->gain()->value(), cell->width()->value());
    }
    }
    // Reached for a kind without a case above. A comparison with NaN is false, so the caller's
    // tolerance check fails instead of passing unnoticed.
    return NAN;
}

// Compares a single curve with its filter, point by point, and names the kind, frequency and both
// values on failure. It suits finite settings; for the others use isFlat, because the graph then
// stores zeros where the point form has no number.
void verifyAgainstPointForms(const Curve *curve)
{
    const QVector<qreal> x = curve->xValues();
    const QVector<qreal> y = curve->yValues();
    for (int i = 0; i < x.size(); ++i) {
        const double expected = expectedAt(curve, x[i]);
        QVERIFY2(std::abs(y[i] - expected) <= 1e-9,
            qPrintable(QStringLiteral("kind %1 at %2 Hz: %3, expected %4")
                           .arg(curve->kind())
                           .arg(x[i])
                           .arg(y[i])
                           .arg(expected)));
    }
}

// Compares with exactly 0.0, so a curve that is merely close to zero is not flat. A curve without
// points counts as flat.
bool isFlat(const Curve *curve)
{
    for (const qreal y : curve->yValues()) {
        if (y != 0.0)
            return false;
    }
    return true;
}

} // namespace

void TestGraphData::gridAndTransform()
{
    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph, 740, 300);
    // Runs the event loop until the rebuild has happened or the wait times out. A plain comparison
    // would read 0, because the setters only schedule the rebuild.
    QTRY_COMPARE(rebuilt.count(), 1);

    const QVector<qreal> grid = graph.globalCurve()->xValues();
    QCOMPARE(grid.size(), 740);
    QCOMPARE(grid.first(), 20.0);
    // 20000 / 20 = 1000, spread over 740 equal ratios, gives a step of about 1.00938 from one
    // point to the next.
    const double step = std::pow(1000.0, 1.0 / 740.0); // 2^(1/p)
    for (int i = 1; i < grid.size(); ++i)
        QVERIFY2(std::abs(grid[i] / grid[i - 1] - step) < 1e-12, qPrintable(QString::number(i)));
    // The grid stops one step short of xMax: point i sits at pixel i, so the last is at 739 and
    // pixel 740 is the right edge itself.
    QVERIFY(grid.last() < 20000.0);
    QVERIFY(std::abs(grid.last() * step - 20000.0) < 1e-8);

    // Pixels grow downwards from yMax: (15 - y) * 300 / 30 gives 0 for 15 dB, 300 for -15 dB and
    // 150 for 0 dB.
    QCOMPARE(graph.yToPix({ 15.0, -15.0, 0.0 }), (QVector<qreal> { 0.0, 300.0, 150.0 }));
    // The third frequency is the square root of 20 * 20000. On a logarithmic axis it lies halfway,
    // at pixel 370 of 740.
    const QVector<qreal> xPix = graph.xToPix({ 20.0, 20000.0, 632.455532033675866 });
    QVERIFY(std::abs(xPix[0]) < 1e-9);
    QVERIFY(std::abs(xPix[1] - 740.0) < 1e-9);
    QVERIFY(std::abs(xPix[2] - 370.0) < 1e-9); // the geometric middle
    QCOMPARE(graph.globalCurve()->xPixValues().size(), 740);
    QVERIFY(std::abs(graph.globalCurve()->xPixValues().at(100) - 100.0) < 1e-9);

    // An empty graph: no curves, a global curve of zeros over the grid.
    QVERIFY(graph.curveList().isEmpty());
    QCOMPARE(graph.globalCurve()->yValues(), QVector<qreal>(740, 0.0));
    QCOMPARE(graph.globalCurve()->yPixValues(), QVector<qreal>(740, 150.0));
}

// Each row replaces one property of the view made by setView with a value that leaves no drawable
// area or no usable axis: a size that is zero or negative, a range that is empty or reversed, or a
// lower frequency of 0, which has no logarithm.
void TestGraphData::degenerateSettingsKeepTheGraph_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("width 0") << "width" << QVariant(0);
    QTest::newRow("height 0") << "height" << QVariant(0);
    QTest::newRow("negative height") << "height" << QVariant(-5);
    QTest::newRow("xMax = xMin") << "xMax" << QVariant(20.0);
    QTest::newRow("xMax < xMin") << "xMax" << QVariant(10.0);
    QTest::newRow("xMin 0") << "xMin" << QVariant(0.0);
    // 15 is the yMax that setView chose, so the vertical range becomes empty and the dB scale
    // would divide by zero.
    QTest::newRow("yMin = yMax") << "yMin" << QVariant(15.0);
}

// While the views pass through unusable settings, the graph keeps what it
// shows; the next usable settings rebuild it.
void TestGraphData::degenerateSettingsKeepTheGraph()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);

    // The cell takes the address of this flag, so the flag is declared first and outlives it.
    TestBool hide(false);
    Parametric cell(QStringLiteral("cell"), testDouble(1000.0), testDouble(6.0), testDouble(1.0), &hide);
    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph);
    appendTo(graph.cells(), &cell);
    QTRY_COMPARE(rebuilt.count(), 1);
    // Pixel values depend on the view as well as on the filter, so this copy would differ if the
    // unusable settings had been applied.
    const QVector<qreal> shown = graph.curveList().first()->yPixValues();

    // The value is kept to put it back later. Access by name through the meta-object lets one test
    // body serve all the rows.
    const QVariant before = graph.property(qPrintable(property));
    // setProperty returns false for a name that is not a declared property, so a misspelt row
    // fails here and does not pass by changing nothing.
    QVERIFY(graph.setProperty(qPrintable(property), value));
    // The unusable value does schedule an update. The update then ends without curvesChanged, so
    // the count stays at 1 while the pending flag clears.
    QVERIFY(graph.isUpdatePending());
    QTRY_VERIFY(!graph.isUpdatePending());
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(graph.curveList().size(), 1);
    QCOMPARE(graph.curveList().first()->yPixValues(), shown);
    // The transform stays as it was too: in the row that sets the width to 0, it still reports
    // 740.
    QCOMPARE(graph.transform().width, 740);

    // Going back to the former value rebuilds the graph, although the result equals what is
    // already shown.
    QVERIFY(graph.setProperty(qPrintable(property), before));
    QTRY_COMPARE(rebuilt.count(), 2);
    verifyCurves(graph);
}

void TestGraphData::burstCausesOneRebuild()
{
    TestBool hide(false);
    Parametric cell(QStringLiteral("cell"), testDouble(1000.0), testDouble(6.0), testDouble(1.0), &hide);
    HighLowShelf shelf(QStringLiteral("shelf"), testDouble(100.0), testDouble(12.0), testDouble(3.0), &hide);
    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);

    // Started before the first setter, so the time measured covers the whole wait for the rebuild.
    QElapsedTimer clock;
    clock.start();
    setView(graph);
    appendTo(graph.cells(), &cell);
    appendTo(graph.lowShelves(), &shelf);
    setView(graph); // the same values again
    QTRY_COMPARE(rebuilt.count(), 1);
    // Shows that the rebuild waited for its delay and did not run on the first change. One
    // millisecond is allowed for timing in whole milliseconds.
    QVERIFY2(clock.elapsed() >= GraphData::RebuildDelayMs - 1, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!graph.isUpdatePending());
    QCOMPARE(graph.curveList().size(), 2);
    // Nothing further is scheduled.
    QVERIFY(!graph.isUpdatePending());
}

// The curve order depends on the list a filter is in, not on the time it was appended. Within one
// list the order of appending holds, as the two low shelves and the two cells show.
void TestGraphData::rebuildOrder()
{
    MachineTestHost host;
    Machine pelion(&host, 65536, QStringLiteral("Pelion"));
    Input *in = pelion.inputList().at(0);
    Output *out = pelion.outputList().at(0);

    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph);
    // Filled in another order than the rebuild's.
    appendTo(graph.firHighShelves(), in->highShelf());
    appendTo(graph.lowPassList(), out->lowPass());
    appendTo(graph.highShelves(), out->highShelf());
    appendTo(graph.cells(), in->eqCells().at(0));
    appendTo(graph.cells(), in->eqCells().at(1));
    appendTo(graph.lowShelves(), in->lowShelf1());
    appendTo(graph.lowShelves(), in->lowShelf2());
    // Appended last, yet expected first among the curves.
    appendTo(graph.highPassList(), in->highPass());
    QTRY_COMPARE(rebuilt.count(), 1);

    // Filters of an input and an output are mixed on purpose: the output's high shelf and low pass
    // come between the input's cells and its FIR shelf, so the channel plays no part in the order.
    const QList<QPair<int, QObject *>> expected = {
        { Curve::HighPassKind, in->highPass() },
        { Curve::LowShelfKind, in->lowShelf1() },
        { Curve::LowShelfKind, in->lowShelf2() },
        { Curve::ParametricKind, in->eqCells().at(0) },
        { Curve::ParametricKind, in->eqCells().at(1) },
        { Curve::HighShelfKind, out->highShelf() },
        { Curve::LowPassKind, out->lowPass() },
        { Curve::FirHighShelfKind, in->highShelf() },
    };
    // The sizes must agree first, because at() in the loop below requires a valid index.
    QCOMPARE(graph.curveList().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(graph.curveList().at(i)->kind(), expected.at(i).first);
        QCOMPARE(graph.curveList().at(i)->filter(), expected.at(i).second);
    }

    // Clearing a list schedules a rebuild without its curves.
    clearList(graph.cells());
    QTRY_COMPARE(rebuilt.count(), 2);
    // Eight curves less the two cells leaves six.
    QCOMPARE(graph.curveList().size(), expected.size() - 2);
}

// A virtual Pelion's channel: every curve has its filter's response at every
// grid point, the sum is their sum, and a change recomputes one curve and the
// sum and nothing else.
void TestGraphData::curvesFollowTheirFilters()
{
    MachineTestHost host;
    Machine pelion(&host, 65536, QStringLiteral("Pelion"));
    Input *in = pelion.inputList().at(1);
    Output *out = pelion.outputList().at(2);

    // These writes come before the graph exists, so the first rebuild has to read the filters'
    // present values and cannot rely on change signals. They also give the passes and shelves a
    // response that is not flat, which the loop over the curves relies on.
    in->highPass()->type()->actionSet(QStringLiteral("24dB Linkwitz-Riley"));
    in->highPass()->freq()->actionSet(80.0);
    in->lowShelf1()->gain()->actionSet(4.5);
    in->lowShelf1()->freq()->actionSet(150.0);
    in->highShelf()->enabled()->actionSet(true);
    in->highShelf()->gain()->actionSet(-3.0);
    out->lowPass()->type()->actionSet(QStringLiteral("18dB Bessel"));
    out->lowPass()->freq()->actionSet(3500.0);
    out->highShelf()->gain()->actionSet(2.0);
    for (int i = 0; i < 4; ++i) {
        // Gives cells 0 to 3 the frequencies 100, 400, 900 and 1600 Hz, with gains of 5, -4, 5 and
        // -4 dB and widths of 0.5, 0.75, 1.0 and 1.25. The other four cells are left as they are.
        out->eqCells().at(i)->freq()->actionSet(100.0 * (i + 1) * (i + 1));
        out->eqCells().at(i)->gain()->actionSet(i % 2 ? -4.0 : 5.0);
        out->eqCells().at(i)->width()->actionSet(0.5 + i * 0.25);
    }

    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph, 770, 240);
    appendTo(graph.highPassList(), in->highPass());
    appendTo(graph.lowShelves(), in->lowShelf1());
    appendTo(graph.firHighShelves(), in->highShelf());
    appendTo(graph.lowPassList(), out->lowPass());
    appendTo(graph.highShelves(), out->highShelf());
    for (Parametric *cell : out->eqCells())
        appendTo(graph.cells(), cell);
    QTRY_COMPARE(rebuilt.count(), 1);
    // Five passes and shelves plus the output's eight cells.
    QCOMPARE(graph.curveList().size(), 13);
    for (const Curve *curve : graph.curveList()) {
        // Cells left at 0 dB are flat for a good reason, so parametric curves are exempt.
        QVERIFY(!isFlat(curve) || curve->kind() == Curve::ParametricKind);
        verifyAgainstPointForms(curve);
        // A failed check inside a helper returns from the helper alone. Without this the loop
        // would go on and report more failures.
        if (QTest::currentTestFailed())
            return;
    }
    verifyCurves(graph);

    // QSignalSpy cannot be copied, so the list holds shared pointers. Spy i belongs to curve i,
    // which is true only while no rebuild replaces the curves.
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (const Curve *curve : graph.curveList())
        spies.append(std::make_shared<QSignalSpy>(curve, &Curve::curveChanged));
    QSignalSpy globalSpy(graph.globalCurve(), &Curve::curveChanged);
    const auto counts = [&spies] {
        QList<int> c;
        for (const auto &spy : spies)
            c.append(spy->count());
        return c;
    };
    // Finds the curve by its filter, so the test does not depend on where the cells come in the
    // order. The result is dereferenced unchecked, so the filter must be in the graph.
    const int cellIndex = graph.curveList().indexOf(*std::find_if(graph.curveList().begin(),
        graph.curveList().end(), [&](const Curve *c) { return c->filter() == out->eqCells().at(1); }));

    // One gain write: that curve and the sum, once each.
    out->eqCells().at(1)->gain()->actionSet(-7.5);
    // The counts are cumulative, so this one list also serves the two steps below that must cause
    // no further signal.
    QList<int> expected = QList<int>();
    for (int i = 0; i < spies.size(); ++i)
        expected.append(i == cellIndex ? 1 : 0);
    QCOMPARE(counts(), expected);
    QCOMPARE(globalSpy.count(), 1);
    verifyAgainstPointForms(graph.curveList().at(cellIndex));
    verifyCurves(graph);

    // The same value again: nothing.
    out->eqCells().at(1)->gain()->actionSet(-7.5);
    QCOMPARE(counts(), expected);
    QCOMPARE(globalSpy.count(), 1);

    // A frequency change on a cell at 0 dB: its flat curve stays, no repaint.
    out->eqCells().at(6)->freq()->actionSet(5000.0);
    QCOMPARE(counts(), expected);
    QCOMPARE(globalSpy.count(), 1);

    // A crossover type change.
    in->highPass()->type()->actionSet(QStringLiteral("1st Order"));
    // The high pass is the first curve in rebuild order, so its spy is the first. The global count
    // of 2 is the gain write plus this type change.
    QCOMPARE(spies.first()->count(), 1);
    QCOMPARE(globalSpy.count(), 2);
    verifyAgainstPointForms(graph.curveList().first());
    verifyCurves(graph);
    // Still the first rebuild: the edits above were all made in the existing curve objects, so the
    // spies watched the right ones throughout.
    QCOMPARE(rebuilt.count(), 1);
}

void TestGraphData::freqHideAndFirSwitch()
{
    // Two separate flags, so the cell can be hidden without touching the FIR shelf and the other
    // way round.
    TestBool cellHide(false);
    TestBool firHide(false);
    Parametric cell(QStringLiteral("cell"), testDouble(1000.0), testDouble(6.0), testDouble(1.0), &cellHide);
    // The shelf takes over its enable parameter through the unique_ptr, while the hide flag is
    // passed as an address and must outlive it.
    FirHighShelf fir(QStringLiteral("fir"), testDouble(2000.0), testDouble(-4.0),
        std::make_unique<TestBool>(false), &firHide);

    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph);
    appendTo(graph.cells(), &cell);
    appendTo(graph.firHighShelves(), &fir);
    QTRY_COMPARE(rebuilt.count(), 1);
    // Cells come before FIR shelves in the rebuild order. These pointers hold as long as no
    // further rebuild happens, and nothing below schedules one.
    const Curve *cellCurve = graph.curveList().at(0);
    const Curve *firCurve = graph.curveList().at(1);
    QVERIFY(!isFlat(cellCurve));
    QVERIFY(isFlat(firCurve)); // switched off

    QSignalSpy cellSpy(cellCurve, &Curve::curveChanged);
    cellHide.actionSet(true);
    // Read straight after the write: the curve is recomputed within the call, not on the rebuild
    // timer.
    QCOMPARE(cellSpy.count(), 1);
    QVERIFY(isFlat(cellCurve));
    verifyCurves(graph);
    // With the cell hidden and the FIR shelf off, nothing is left to add, so the sum must be
    // exactly zero.
    QVERIFY(isFlat(graph.globalCurve()));
    cellHide.actionSet(false);
    QCOMPARE(cellSpy.count(), 2);
    verifyAgainstPointForms(cellCurve);

    QSignalSpy firSpy(firCurve, &Curve::curveChanged);
    fir.enabled()->actionSet(true);
    QCOMPARE(firSpy.count(), 1);
    QVERIFY(!isFlat(firCurve));
    verifyAgainstPointForms(firCurve); // a high shelf of 6 dB per octave
    // Hiding wins over the enable switch, which is still on.
    firHide.actionSet(true);
    QCOMPARE(firSpy.count(), 2);
    QVERIFY(isFlat(firCurve));
    verifyCurves(graph);
}

// A slope of 0 (or a steep slope with a large gain) has no finite response:
// the curve is flat and the sum stays a number.
void TestGraphData::nonFiniteSettingsDrawFlat()
{
    TestBool hide(false);
    // The arguments are frequency 100, slope 0 and gain 6. The gain is not zero, so the flat curve
    // below comes from the slope.
    HighLowShelf shelf(QStringLiteral("shelf"), testDouble(100.0), testDouble(0.0), testDouble(6.0), &hide);
    Parametric cell(QStringLiteral("cell"), testDouble(1000.0), testDouble(6.0), testDouble(1.0), &hide);
    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph);
    appendTo(graph.lowShelves(), &shelf);
    appendTo(graph.cells(), &cell);
    QTRY_COMPARE(rebuilt.count(), 1);
    const Curve *shelfCurve = graph.curveList().at(0);
    QVERIFY(isFlat(shelfCurve));
    verifyCurves(graph);

    shelf.slope()->actionSet(12.0);
    // The same curve object recovers as soon as the slope is usable; no rebuild is needed.
    QVERIFY(!isFlat(shelfCurve));
    shelf.slope()->actionSet(48.0);
    shelf.gain()->actionSet(15.0);
    // Slope 48 together with gain 15 is the steep case. The state between the two writes is not
    // checked.
    QVERIFY(isFlat(shelfCurve));
    verifyCurves(graph);
    // The shelf adds plain zeros, so the sum equals the cell's curve.
    QCOMPARE(graph.globalCurve()->yValues(), graph.curveList().at(1)->yValues());
}

// QML may still hold the curves of the previous rebuild: they are deleted
// once control returns to the event loop, and meanwhile follow nothing.
void TestGraphData::oldCurvesAreDeletedLater()
{
    TestBool hide(false);
    Parametric cell(QStringLiteral("cell"), testDouble(1000.0), testDouble(6.0), testDouble(1.0), &hide);
    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph);
    appendTo(graph.cells(), &cell);
    QTRY_COMPARE(rebuilt.count(), 1);
    // QPointer turns null when the curve is deleted, which lets the test see the moment without
    // touching a dead object.
    QPointer<Curve> old = graph.curveList().first();
    QSignalSpy oldSpy(old.data(), &Curve::curveChanged);

    // A rebuild run straight from its timer, as the event loop would, then
    // a filter change before control returns to the loop.
    graph.setHeight(200);
    // Called by name, and directly since the graph lives in this thread: the rebuild is finished
    // on return, and no deferred deletion has run in between. Renaming the slot makes this check
    // fail at run time.
    QVERIFY(QMetaObject::invokeMethod(&graph, "updateGlobalImmediate"));
    QCOMPARE(rebuilt.count(), 2);
    QVERIFY(old);
    QVERIFY(graph.curveList().first() != old.data());
    cell.gain()->actionSet(3.0);
    // The old curve still exists here, but it must no longer react to the cell; the new curve
    // alone follows the change.
    QCOMPARE(oldSpy.count(), 0);
    verifyCurves(graph);

    // Delivers the pending deferred deletions and no other kind of event, so the old curve goes
    // without a turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
}

// A filter deleted while listed (a channel going away): its curve leaves at
// once, the sum no longer holds it, and a rebuild follows.
void TestGraphData::destroyedFilterDropsItsCurve()
{
    TestBool hide(false);
    // Held by a unique_ptr so that the test can destroy it while the graph still lists it.
    auto first = std::make_unique<Parametric>(
        QStringLiteral("a"), testDouble(300.0), testDouble(6.0), testDouble(1.0), &hide);
    Parametric second(QStringLiteral("b"), testDouble(3000.0), testDouble(-3.0), testDouble(1.0), &hide);
    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph);
    appendTo(graph.cells(), first.get());
    appendTo(graph.cells(), &second);
    QTRY_COMPARE(rebuilt.count(), 1);
    QPointer<Curve> dropped = graph.curveList().first();

    first.reset();
    // No event loop has run since the filter was destroyed, so the curve, the list entry and the
    // sum must have been corrected during the destruction itself.
    QCOMPARE(graph.curveList().size(), 1);
    QCOMPARE(graph.curveList().first()->filter(), &second);
    QCOMPARE(listCount(graph.cells()), 1);
    verifyCurves(graph);
    QVERIFY(graph.isUpdatePending());
    QTRY_COMPARE(rebuilt.count(), 2);
    QCOMPARE(graph.curveList().size(), 1);
    // By the time of the second rebuild the dropped curve object has been deleted too, not just
    // taken out of the list.
    QVERIFY(!dropped);
    verifyCurves(graph);
}

// A graph on output 8 of a virtual Pelion, then the model becomes ArcoS (4
// outputs): output 8 and its filters go, and the graph never touches them.
void TestGraphData::modelChangeRemovesTheOutput()
{
    MachineTestHost host;
    Machine machine(&host, 65536, QStringLiteral("Pelion"));
    // Index 7 is output 8. The QPointer shows later when the machine has really deleted it.
    QPointer<Output> out = machine.outputList().at(7);
    // A cell with gain and a moved high pass make sure the global curve is not flat before the
    // change, so the flat result afterwards means something.
    out->eqCells().at(0)->gain()->actionSet(6.0);
    out->highPass()->freq()->actionSet(120.0);

    GraphData graph;
    QSignalSpy rebuilt(&graph, &GraphData::curvesChanged);
    setView(graph);
    appendTo(graph.highPassList(), out->highPass());
    appendTo(graph.lowPassList(), out->lowPass());
    appendTo(graph.lowShelves(), out->lowShelf());
    appendTo(graph.highShelves(), out->highShelf());
    for (Parametric *cell : out->eqCells())
        appendTo(graph.cells(), cell);
    QTRY_COMPARE(rebuilt.count(), 1);
    // Two passes, two shelves and eight cells.
    QCOMPARE(graph.curveList().size(), 12);
    QVERIFY(!isFlat(graph.globalCurve()));

    machine.actionSetModel(QStringLiteral("ArcoS"));
    QCOMPARE(machine.outputList().size(), 4);
    // The output may outlive the model change for a while, so the test waits for its deletion
    // before looking at the curves.
    QTRY_VERIFY(!out);
    QVERIFY(graph.curveList().isEmpty());
    QVERIFY(isFlat(graph.globalCurve()));
    // Twelve filters went away, yet their requests merge into one rebuild.
    QTRY_COMPARE(rebuilt.count(), 2);
    QVERIFY(graph.curveList().isEmpty());
    QCOMPARE(listCount(graph.highPassList()), 0);
    QCOMPARE(listCount(graph.cells()), 0);
    verifyCurves(graph);

    // The graph goes on with the channels that remain.
    appendTo(graph.cells(), machine.outputList().at(3)->eqCells().at(0));
    // Written before the scheduled rebuild has run, so the new curve must start from -3 dB. Index
    // 3 is the last of the four outputs left.
    machine.outputList().at(3)->eqCells().at(0)->gain()->actionSet(-3.0);
    QTRY_COMPARE(rebuilt.count(), 3);
    QCOMPARE(graph.curveList().size(), 1);
    verifyCurves(graph);
}

// Creates a QCoreApplication, which supplies the event loop that the rebuild timer and the
// deferred deletions need, without a GUI.
QTEST_GUILESS_MAIN(TestGraphData)
#include "tst_graphdata.moc"
