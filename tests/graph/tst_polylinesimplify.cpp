#include "polylinesimplify.h"

#include <QtTest>

#include <cmath>
#include <limits>

// The points a curve item draws: every point left out lies within the
// tolerance of the line drawn across it, flat stretches cost two points.
class TestPolylineSimplify : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheShapeWithinTolerance_data();
    void keepsTheShapeWithinTolerance();
    void notFinitePointsAreKept();
};

namespace {

// Distance from point i to the segment between the kept points a and b.
double distanceTo(const QVector<qreal> &xs, const QVector<qreal> &ys, int i, int a, int b)
{
    const double dx = xs[b] - xs[a];
    const double dy = ys[b] - ys[a];
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? qBound(0.0, ((xs[i] - xs[a]) * dx + (ys[i] - ys[a]) * dy) / length2, 1.0) : 0.0;
    return std::hypot(xs[i] - (xs[a] + t * dx), ys[i] - (ys[a] + t * dy));
}

} // namespace

void TestPolylineSimplify::keepsTheShapeWithinTolerance_data()
{
    QTest::addColumn<QVector<qreal>>("ys");
    QTest::addColumn<int>("mostKept");

    const int n = 770;
    auto curve = [n](auto f) {
        QVector<qreal> ys(n);
        for (int i = 0; i < n; ++i)
            ys[i] = f(i);
        return ys;
    };
    QTest::newRow("flat") << curve([](int) { return 115.0; }) << 2;
    QTest::newRow("sloped straight line") << curve([](int i) { return 10.0 + 0.25 * i; }) << 2;
    // A parametric cell's bell, 40 pixels high, on a flat line: the flanks
    // and the top are kept, the flat stretches are not.
    QTest::newRow("bell") << curve([](int i) { return 115.0 - 40.0 * std::exp(-std::pow((i - 300) / 25.0, 2)); })
                          << 120;
    QTest::newRow("step") << curve([](int i) { return i < 400 ? 50.0 : 150.0; }) << 4;
    QTest::newRow("zigzag") << curve([](int i) { return i % 2 ? 100.0 : 101.0; }) << n;
    QTest::newRow("two points") << QVector<qreal> { 1.0, 2.0 } << 2;
    QTest::newRow("one point") << QVector<qreal> { 1.0 } << 1;
    QTest::newRow("empty") << QVector<qreal>() << 0;
}

void TestPolylineSimplify::keepsTheShapeWithinTolerance()
{
    QFETCH(QVector<qreal>, ys);
    QFETCH(int, mostKept);
    const qreal tolerance = 0.1;
    QVector<qreal> xs(ys.size());
    for (int i = 0; i < xs.size(); ++i)
        xs[i] = i;

    const QVector<int> kept = PolylineSimplify::keptPoints(xs.constData(), ys.constData(), ys.size(), tolerance);
    QVERIFY2(kept.size() <= mostKept, qPrintable(QString::number(kept.size())));
    if (ys.isEmpty())
        return;
    QCOMPARE(kept.first(), 0);
    QCOMPARE(kept.last(), ys.size() - 1);
    for (int k = 1; k < kept.size(); ++k) {
        QVERIFY(kept[k] > kept[k - 1]);
        for (int i = kept[k - 1] + 1; i < kept[k]; ++i)
            QVERIFY2(distanceTo(xs, ys, i, kept[k - 1], kept[k]) <= tolerance,
                     qPrintable(QStringLiteral("point %1 is %2 px off the line drawn")
                                    .arg(i)
                                    .arg(distanceTo(xs, ys, i, kept[k - 1], kept[k]))));
    }
}

// A point the transform could not place (a response of minus infinity dB)
// is not smoothed over: it stays, and so do the points around it.
void TestPolylineSimplify::notFinitePointsAreKept()
{
    QVector<qreal> xs { 0, 1, 2, 3, 4, 5, 6 };
    QVector<qreal> ys { 5, 5, 5, std::numeric_limits<qreal>::infinity(), 5, 5, 5 };
    const QVector<int> kept = PolylineSimplify::keptPoints(xs.constData(), ys.constData(), ys.size(), 0.1);
    QVERIFY(kept.contains(3));
    QCOMPARE(kept.first(), 0);
    QCOMPARE(kept.last(), 6);
}

QTEST_APPLESS_MAIN(TestPolylineSimplify)
#include "tst_polylinesimplify.moc"
