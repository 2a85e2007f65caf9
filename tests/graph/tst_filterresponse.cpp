/*
 * Checks decibel responses of single filters against numbers worked out by hand or from a second
 * formula, with no window or device involved. Table-driven tests send each row through one
 * dispatcher, so a cell, a shelf and a pass filter share the same columns. Two further tests tie
 * the two forms of the functions together: one evaluates a single frequency, the other a whole
 * vector of them. The last test feeds settings that break the formulas and expects exact zeros
 * from both forms.
 */
#include "filterresponse.h"

#include <QtTest>

#include <cmath>

namespace R = FilterResponse;

// The responses as free functions, at chosen frequencies.
class TestFilterResponse : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in this order and calls a slot once per row of the table
    // built by the slot of the same name plus "_data", so the two names must stay paired.
    void responseTable_data();
    void responseTable();
    void passTypes_data();
    void passTypes();
    void curveFormsMatchPointForms();
    void nonFiniteSettingsAreFlat_data();
    void nonFiniteSettingsAreFlat();
};

// The metatype declaration lets QTest::addColumn and QFETCH carry the enum through a table.
enum Filter { Cell, LowShelf, HighShelf, FirShelf, HighPass, LowPass };
Q_DECLARE_METATYPE(Filter)

namespace {
// Which arguments count depends on the filter: param is a width for Cell and a slope for the two
// plain shelves, while FirShelf takes neither param nor type. The pass filters use type and ignore
// gain and param, so their rows hold 0.0 there.
double evaluate(Filter filter, double f, double fc, double gain, double param, const QString &type)
{
    switch (filter) {
    case Cell:
        return R::parametricDb(f, fc, gain, param);
    case LowShelf:
        return R::lowShelfDb(f, fc, gain, param);
    case HighShelf:
        return R::highShelfDb(f, fc, gain, param);
    case FirShelf:
        return R::firHighShelfDb(f, fc, gain);
    case HighPass:
        return R::highPassDb(f, fc, type);
    case LowPass:
        return R::lowPassDb(f, fc, type);
    }
    // Reached only by a value outside the enum. NaN then fails the tolerance check, because a
    // comparison with NaN is false.
    return NAN;
}
} // namespace

void TestFilterResponse::responseTable_data()
{
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<double>("f");
    QTest::addColumn<double>("fc");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("param"); // width in octaves, or slope in dB per octave
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    QTest::newRow("cell +6 width 1 at its centre")
        << Cell << 1000.0 << 1000.0 << 6.0 << 1.0 << "" << 6.0 << 1e-12;
    QTest::newRow("cell -9 width 0.3 at its centre")
        << Cell << 250.0 << 250.0 << -9.0 << 0.3 << "" << -9.0 << 1e-12;
    // The skirts of a cell approach 0 dB without a hard end, hence a wider tolerance than at the
    // centre, where the gain itself is expected.
    QTest::newRow("cell far below") << Cell << 20.0 << 1000.0 << 6.0 << 1.0 << "" << 0.0 << 0.02;
    QTest::newRow("cell far above") << Cell << 20000.0 << 1000.0 << 6.0 << 1.0 << "" << 0.0 << 0.02;
    // Tolerance 0.0 asks for exactly 0, not merely a small value.
    QTest::newRow("cell gain 0") << Cell << 900.0 << 1000.0 << 0.0 << 1.0 << "" << 0.0 << 0.0;
    QTest::newRow("low shelf far below") << LowShelf << 5.0 << 1000.0 << 6.0 << 12.0 << "" << 6.0 << 0.01;
    QTest::newRow("low shelf far above")
        << LowShelf << 100000.0 << 1000.0 << 6.0 << 12.0 << "" << 0.0 << 0.01;
    // The corner of a shelf is where half the gain in dB is reached: 6 / 2 = 3.
    QTest::newRow("low shelf half gain at fc")
        << LowShelf << 1000.0 << 1000.0 << 6.0 << 12.0 << "" << 3.0 << 1e-9;
    QTest::newRow("high shelf far below") << HighShelf << 5.0 << 1000.0 << 6.0 << 6.0 << "" << 0.0 << 0.01;
    QTest::newRow("high shelf far above")
        << HighShelf << 100000.0 << 1000.0 << 6.0 << 6.0 << "" << 6.0 << 0.01;
    // The expected value comes from the other function, with the slope set to 6, and must match to
    // the last bit.
    QTest::newRow("FIR shelf is a 6 dB/oct high shelf") << FirShelf << 3000.0 << 2000.0 << -4.0 << 0.0 << ""
                                                        << R::highShelfDb(3000.0, 2000.0, -4.0, 6.0) << 0.0;
    QTest::newRow("FIR shelf far above")
        << FirShelf << 200000.0 << 2000.0 << -4.0 << 0.0 << "" << -4.0 << 0.01;
    // Half the amplitude at the corner: 20 log10(1/2) = -6.0206. A Butterworth has half the power
    // there: 10 log10(1/2) = -3.0103.
    QTest::newRow("HP 24dB LR at fc")
        << HighPass << 100.0 << 100.0 << 0.0 << 0.0 << "24dB Linkwitz-Riley" << -6.0206 << 1e-4;
    QTest::newRow("HP 24dB BW at fc")
        << HighPass << 100.0 << 100.0 << 0.0 << 0.0 << "24dB Butterworth" << -3.0103 << 1e-4;
    // The corner of a Bessel is not its -3 dB point. For second order, 3 / (s² + 3s + 3) at s = j
    // has the squared magnitude 9/13, which is -1.597 dB.
    QTest::newRow("HP 12dB Bessel at fc")
        << HighPass << 100.0 << 100.0 << 0.0 << 0.0 << "12dB Bessel" << -1.5970 << 1e-4;
    QTest::newRow("HP passes far above")
        << HighPass << 20000.0 << 100.0 << 0.0 << 0.0 << "24dB Butterworth" << 0.0 << 1e-6;
    // Fourth order at half the corner frequency: 1 + 2^8 = 257, so about -24.1 dB.
    QTest::newRow("HP one octave below, 24 dB/oct")
        << HighPass << 500.0 << 1000.0 << 0.0 << 0.0 << "24dB Butterworth" << -10.0 * std::log10(257.0)
        << 1e-9;
    QTest::newRow("LP 24dB LR at fc")
        << LowPass << 2000.0 << 2000.0 << 0.0 << 0.0 << "24dB Linkwitz-Riley" << -6.0206 << 1e-4;
    QTest::newRow("LP passes far below")
        << LowPass << 20.0 << 2000.0 << 0.0 << 0.0 << "48dB Butterworth" << 0.0 << 1e-6;
    // An active filter of this type would give -6.02 dB at its corner, so an exact 0 shows it is
    // bypassed. The next row, at 20.184 Hz, must already filter: the limit lies between the two.
    QTest::newRow("HP parked at 20 Hz is flat")
        << HighPass << 20.0 << 20.0 << 0.0 << 0.0 << "48dB Linkwitz-Riley" << 0.0 << 0.0;
    QTest::newRow("HP just inside the range")
        << HighPass << 20.184 << 20.184 << 0.0 << 0.0 << "24dB Butterworth" << -3.0103 << 1e-4;
    // If active, this filter would still take about 1.1 dB off at 20 kHz. With the next row, the
    // upper limit lies between 25176 and 25585 Hz.
    QTest::newRow("LP parked at 25585 Hz is flat")
        << LowPass << 20000.0 << 25585.0 << 0.0 << 0.0 << "48dB Linkwitz-Riley" << 0.0 << 0.0;
    QTest::newRow("LP just inside the range")
        << LowPass << 25176.0 << 25176.0 << 0.0 << 0.0 << "24dB Butterworth" << -3.0103 << 1e-4;
    // 50 Hz is far below the corner, where a real high pass would cut deeply, so 0 can only come
    // from the fallback for unknown names.
    QTest::newRow("HP of unknown type is flat")
        << HighPass << 50.0 << 1000.0 << 0.0 << 0.0 << "96dB Mystery" << 0.0 << 0.0;
    QTest::newRow("LP of empty type is flat")
        << LowPass << 5000.0 << 1000.0 << 0.0 << 0.0 << "" << 0.0 << 0.0;
}

void TestFilterResponse::responseTable()
{
    QFETCH(Filter, filter);
    QFETCH(double, f);
    QFETCH(double, fc);
    QFETCH(double, gain);
    QFETCH(double, param);
    QFETCH(QString, type);
    QFETCH(double, expected);
    QFETCH(double, tolerance);

    const double y = evaluate(filter, f, fc, gain, param, type);
    QVERIFY2(std::abs(y - expected) <= tolerance,
        qPrintable(QStringLiteral("%1 dB, expected %2").arg(y).arg(expected)));
}

// Every name of the device's enumeration: its level at the corner and its
// slope far into the stop band, so a name bound to the wrong order shows.
void TestFilterResponse::passTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("atCorner");
    // Nominal value, 6 per filter order; the test turns it into the exact slope.
    QTest::addColumn<double>("slope"); // dB per octave

    QTest::newRow("1st Order") << "1st Order" << -3.0103 << 6.0;
    QTest::newRow("12dB Bessel") << "12dB Bessel" << -1.5970 << 12.0;
    QTest::newRow("18dB Bessel") << "18dB Bessel" << -0.9030 << 18.0;
    QTest::newRow("24dB Bessel") << "24dB Bessel" << -0.6300 << 24.0;
    QTest::newRow("12dB Butterworth") << "12dB Butterworth" << -3.0103 << 12.0;
    QTest::newRow("18dB Butterworth") << "18dB Butterworth" << -3.0103 << 18.0;
    QTest::newRow("24dB Butterworth") << "24dB Butterworth" << -3.0103 << 24.0;
    QTest::newRow("48dB Butterworth") << "48dB Butterworth" << -3.0103 << 48.0;
    QTest::newRow("12dB Linkwitz-Riley") << "12dB Linkwitz-Riley" << -6.0206 << 12.0;
    QTest::newRow("24dB Linkwitz-Riley") << "24dB Linkwitz-Riley" << -6.0206 << 24.0;
    // Same expected figures as the Linkwitz-Riley of equal slope, as for the 8th order and LIR
    // below.
    QTest::newRow("4th Hardman") << "4th Hardman" << -6.0206 << 24.0;
    QTest::newRow("48dB Linkwitz-Riley") << "48dB Linkwitz-Riley" << -6.0206 << 48.0;
    QTest::newRow("8th Hardman") << "8th Hardman" << -6.0206 << 48.0;
    QTest::newRow("LIR") << "LIR" << -6.0206 << 48.0;
}

void TestFilterResponse::passTypes()
{
    QFETCH(QString, type);
    QFETCH(double, atCorner);
    QFETCH(double, slope);

    QVERIFY(R::passType(type) != R::PassType::Unknown);
    QVERIFY(std::abs(R::highPassDb(400.0, 400.0, type) - atCorner) < 1e-4);
    QVERIFY(std::abs(R::lowPassDb(400.0, 400.0, type) - atCorner) < 1e-4);
    // 6 dB per order is 20 log10(2) = 6.02 dB per octave far from the corner.
    const double perOctave = slope / 6.0 * 20.0 * std::log10(2.0);
    // Both points lie an octave apart and at least 100 times away from the corner, where the slope
    // has settled. The difference is negative, hence the plus sign in the check. For 48 dB the
    // exact slope is 8 * 6.0206 = 48.16, so the nominal 48 would miss the 0.05 tolerance.
    const double hp = R::highPassDb(10.0, 2000.0, type) - R::highPassDb(20.0, 2000.0, type);
    const double lp = R::lowPassDb(20000.0, 100.0, type) - R::lowPassDb(10000.0, 100.0, type);
    QVERIFY2(std::abs(hp + perOctave) < 0.05, qPrintable(QString::number(hp)));
    QVERIFY2(std::abs(lp + perOctave) < 0.05, qPrintable(QString::number(lp)));
}

// The curve forms (coefficients computed once) give the point forms' values.
void TestFilterResponse::curveFormsMatchPointForms()
{
    // Steps of 1 % give about 695 points, evenly spaced on a logarithmic axis.
    QVector<qreal> f;
    for (double x = 20.0; x < 20000.0; x *= 1.01)
        f.append(x);
    // A failed check returns from the lambda, so a curve of the wrong size is never indexed. The
    // auto parameter lets each call pass its own point function.
    const auto compare = [&f](const QVector<qreal> &curve, auto point) {
        QCOMPARE(curve.size(), f.size());
        for (int i = 0; i < f.size(); ++i)
            QVERIFY2(std::abs(curve[i] - point(f[i])) < 1e-9, qPrintable(QString::number(f[i])));
    };
    compare(
        R::parametric(f, 700.0, -5.5, 0.7), [](double x) { return R::parametricDb(x, 700.0, -5.5, 0.7); });
    compare(R::lowShelf(f, 120.0, 4.0, 9.0), [](double x) { return R::lowShelfDb(x, 120.0, 4.0, 9.0); });
    compare(
        R::highShelf(f, 8000.0, -3.0, 12.0), [](double x) { return R::highShelfDb(x, 8000.0, -3.0, 12.0); });
    // The curve form takes the type already looked up, the point form takes the name, so this also
    // checks that both routes agree.
    for (const char *type : { "1st Order", "24dB Bessel", "48dB Butterworth", "LIR" }) {
        const QString name = QLatin1String(type);
        compare(
            R::highPass(f, 90.0, R::passType(name)), [&](double x) { return R::highPassDb(x, 90.0, name); });
        compare(R::lowPass(f, 3000.0, R::passType(name)),
            [&](double x) { return R::lowPassDb(x, 3000.0, name); });
    }
}

// Settings a device can hold that make the formulas non-finite draw flat:
// never NaN, which would also spoil the sum.
void TestFilterResponse::nonFiniteSettingsAreFlat_data()
{
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("param");

    QTest::newRow("low shelf, slope 0") << LowShelf << 6.0 << 0.0;
    QTest::newRow("high shelf, slope 0") << HighShelf << -6.0 << 0.0;
    QTest::newRow("low shelf, steep slope, large gain") << LowShelf << 15.0 << 48.0;
    QTest::newRow("high shelf, steep slope, large gain") << HighShelf << -15.0 << 48.0;
    QTest::newRow("cell, width 0") << Cell << 6.0 << 0.0;
}

void TestFilterResponse::nonFiniteSettingsAreFlat()
{
    QFETCH(Filter, filter);
    QFETCH(double, gain);
    QFETCH(double, param);

    // The list includes the corner, 1000 Hz, where a working cell would show its full gain and a
    // shelf half of it; a flat result there cannot be chance.
    const QVector<qreal> f { 20.0, 500.0, 1000.0, 2000.0, 20000.0 };
    for (const double x : f)
        QCOMPARE(evaluate(filter, x, 1000.0, gain, param, QString()), 0.0);
    QVector<qreal> curve;
    // The final else stands for HighShelf, the one other filter in the table. A row for a further
    // filter needs its own branch.
    if (filter == Cell)
        curve = R::parametric(f, 1000.0, gain, param);
    else if (filter == LowShelf)
        curve = R::lowShelf(f, 1000.0, gain, param);
    else
        curve = R::highShelf(f, 1000.0, gain, param);
    // Vector equality is exact, so a single NaN or tiny remainder fails.
    QCOMPARE(curve, QVector<qreal>(f.size(), 0.0));
}

QTEST_GUILESS_MAIN(TestFilterResponse)
#include "tst_filterresponse.moc"
