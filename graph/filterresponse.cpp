/*
 * Computes the magnitude in dB of peak, shelf, high-pass and low-pass filters, for one frequency
 * or for a whole grid. Peak and Shelf derive their constants once from the settings and are then
 * evaluated at r, the frequency divided by fc; the pass filters share prototypeDb, with the ratio
 * turned over for a high pass. Results that are not finite become 0 dB: the functions for one
 * frequency replace that value, while those for a grid flatten the whole curve.
 */
#include "filterresponse.h"

#include <QHash>

#include <cmath>

namespace FilterResponse {
namespace {

// 10 log10 ((C² + D²) / (E² + F²)): the same magnitude with one logarithm
// and no square root.
inline double ratioDb(double c, double d, double e, double f)
{
    // c and d are the two parts of the numerator, e and f those of the denominator. If e and f are
    // both zero the result is not finite, which the callers have to catch.
    return 10.0 * std::log10((c * c + d * d) / (e * e + f * f));
}

inline double finiteOrFlat(double y)
{
    return std::isfinite(y) ? y : 0.0;
}

// A curve with any non-finite value is drawn flat, never partly.
void flattenIfNotFinite(QVector<qreal> &y)
{
    // Read through a const view, so that looking at the values does not copy shared data.
    for (const qreal v : qAsConst(y)) {
        if (!std::isfinite(v)) {
            y.fill(0.0);
            return;
        }
    }
}

struct Peak
{
    // The fourth root of the power ratio: 6 dB gives about 1.413, whose fourth power is 3.98.
    double a;
    // Derived from the width in octaves; one octave gives about 1.414.
    double q;
    Peak(double gainDb, double widthOctaves)
        : a(std::pow(10.0, gainDb / 40.0))
        , q(1.0 / (2.0 * std::sinh(std::log(2.0) * widthOctaves / 2.0)))
    {
    }
    double at(double r) const
    {
        // At r = 1 this is zero and the rest reduces to a to the fourth power, which is exactly
        // gainDb. Far from fc on either side the result tends to 0 dB.
        const double c = 1.0 - r * r;
        return ratioDb(c, r * a / q, c, r / (a * q));
    }
};

struct Shelf
{
    // Must stay declared before sqrtA and q, which are initialised from it.
    double a;
    double sqrtA;
    // A slope of 12 gives 0.707 at any gain. Steeper slopes limit the gain: at 24 the root turns
    // negative once a + 1/a exceeds 4, near 22.9 dB either way, and the resulting NaN ends as a
    // flat curve.
    double q;
    Shelf(double gainDb, double slope)
        : a(std::pow(10.0, gainDb / 40.0))
        , sqrtA(std::sqrt(a))
        , q(1.0 / std::sqrt((a + 1.0 / a) * (12.0 / slope - 1.0) + 2.0))
    {
    }
    // Runs from the full gain at r = 0 through half of it, in dB, at r = 1 to 0 dB far above.
    double lowAt(double r) const
    {
        const double r2 = r * r;
        return ratioDb(a * (a - r2), r * a * sqrtA / q, 1.0 - a * r2, r * sqrtA / q);
    }
    // The mirror image of lowAt: 0 dB at r = 0, half the gain at r = 1, the full gain far above.
    double highAt(double r) const
    {
        const double r2 = r * r;
        return ratioDb(a * (1.0 - a * r2), r * a * sqrtA / q, a - r2, r * sqrtA / q);
    }
};

template <class Eval> QVector<qreal> overFrequencies(const QVector<qreal> &f, double fc, Eval eval)
{
    QVector<qreal> y(f.size());
    // An fc of zero makes this infinite; the values are then not finite and the curve comes out
    // flat.
    const double inv = 1.0 / fc;
    for (int i = 0; i < f.size(); ++i)
        y[i] = eval(f[i] * inv);
    flattenIfNotFinite(y);
    return y;
}

} // namespace

double magnitudeDb(double c, double d, double e, double f)
{
    return finiteOrFlat(ratioDb(c, d, e, f));
}

// Works out the constants anew on each call; for many frequencies, parametric does so once. The
// same holds for the shelves.
double parametricDb(double f, double fc, double gainDb, double widthOctaves)
{
    return finiteOrFlat(Peak(gainDb, widthOctaves).at(f / fc));
}

double lowShelfDb(double f, double fc, double gainDb, double slopeDbPerOctave)
{
    return finiteOrFlat(Shelf(gainDb, slopeDbPerOctave).lowAt(f / fc));
}

double highShelfDb(double f, double fc, double gainDb, double slopeDbPerOctave)
{
    return finiteOrFlat(Shelf(gainDb, slopeDbPerOctave).highAt(f / fc));
}

double firHighShelfDb(double f, double fc, double gainDb)
{
    return highShelfDb(f, fc, gainDb, FirShelfSlope);
}

PassType passType(const QString &name)
{
    // Names must match exactly, including case; others become Unknown, which is drawn flat.
    // Several names share one response, such as "LIR" and "48dB Linkwitz-Riley".
    static const QHash<QString, PassType> types = {
        { QStringLiteral("1st Order"), PassType::FirstOrder },
        { QStringLiteral("12dB Bessel"), PassType::Bessel12 },
        { QStringLiteral("18dB Bessel"), PassType::Bessel18 },
        { QStringLiteral("24dB Bessel"), PassType::Bessel24 },
        { QStringLiteral("12dB Butterworth"), PassType::Butterworth12 },
        { QStringLiteral("18dB Butterworth"), PassType::Butterworth18 },
        { QStringLiteral("24dB Butterworth"), PassType::Butterworth24 },
        { QStringLiteral("48dB Butterworth"), PassType::Butterworth48 },
        { QStringLiteral("12dB Linkwitz-Riley"), PassType::LinkwitzRiley12 },
        { QStringLiteral("24dB Linkwitz-Riley"), PassType::LinkwitzRiley24 },
        { QStringLiteral("4th Hardman"), PassType::LinkwitzRiley24 },
        { QStringLiteral("48dB Linkwitz-Riley"), PassType::LinkwitzRiley48 },
        { QStringLiteral("8th Hardman"), PassType::LinkwitzRiley48 },
        { QStringLiteral("LIR"), PassType::LinkwitzRiley48 },
    };
    return types.value(name, PassType::Unknown);
}

namespace {
// The low-pass response at w, the frequency relative to the cutoff. The result may be infinite or
// NaN, so callers have to handle that.
double prototypeDb(PassType type, double w)
{
    const double w2 = w * w;
    const double w4 = w2 * w2;
    const double w8 = w4 * w4;
    double y = 0.0;
    switch (type) {
    case PassType::Unknown:
        return 0.0;
    case PassType::FirstOrder:
        y = -10.0 * std::log10(1.0 + w2);
        break;
    // The constant in front makes w = 0 come out at 0 dB. The Bessel types are not scaled to -3 dB
    // at the cutoff: at w = 1 this one gives 10 log10(9/13), about -1.6 dB.
    case PassType::Bessel12:
        y = 20.0 * std::log10(3.0) - 10.0 * std::log10(w4 + 3.0 * w2 + 9.0);
        break;
    case PassType::Bessel18:
        y = 20.0 * std::log10(15.0) - 10.0 * std::log10(w4 * w2 + 6.0 * w4 + 45.0 * w2 + 225.0);
        break;
    case PassType::Bessel24:
        y = 20.0 * std::log10(105.0)
            - 10.0 * std::log10(w8 + 10.0 * w4 * w2 + 135.0 * w4 + 1575.0 * w2 + 11025.0);
        break;
    // The Butterworth types all give -3.01 dB at w = 1, whatever their order.
    case PassType::Butterworth12:
        y = -10.0 * std::log10(1.0 + w4);
        break;
    case PassType::Butterworth18:
        y = -10.0 * std::log10(1.0 + w4 * w2);
        break;
    case PassType::Butterworth24:
        y = -10.0 * std::log10(1.0 + w8);
        break;
    case PassType::Butterworth48:
        y = -10.0 * std::log10(1.0 + w8 * w8);
        break;
    // A Linkwitz-Riley response is a Butterworth of half the order applied twice, hence the factor
    // 20 and -6.02 dB at w = 1.
    case PassType::LinkwitzRiley12:
        y = -20.0 * std::log10(1.0 + w2);
        break;
    case PassType::LinkwitzRiley24:
        y = -20.0 * std::log10(1.0 + w4);
        break;
    case PassType::LinkwitzRiley48:
        y = -20.0 * std::log10(1.0 + w8);
        break;
    }
    return y;
}
} // namespace

double lowPassPrototypeDb(PassType type, double w)
{
    return finiteOrFlat(prototypeDb(type, w));
}

double highPassDb(double f, double fc, const QString &type)
{
    // Written as a negation so that a NaN also counts as a filter that is off.
    if (!(fc >= HighPassMinFreq))
        return 0.0;
    // The inverted ratio mirrors the low pass: fc = 100 at f = 50 gives w = 2, about -24.1 dB for
    // "24dB Butterworth".
    return lowPassPrototypeDb(passType(type), fc / f);
}

double lowPassDb(double f, double fc, const QString &type)
{
    // A cutoff above the maximum means off; zero and below are refused because fc is the divisor.
    if (!(fc <= LowPassMaxFreq) || !(fc > 0.0))
        return 0.0;
    return lowPassPrototypeDb(passType(type), f / fc);
}

QVector<qreal> parametric(const QVector<qreal> &f, double fc, double gainDb, double widthOctaves)
{
    const Peak peak(gainDb, widthOctaves);
    return overFrequencies(f, fc, [&](double r) { return peak.at(r); });
}

QVector<qreal> lowShelf(const QVector<qreal> &f, double fc, double gainDb, double slopeDbPerOctave)
{
    const Shelf shelf(gainDb, slopeDbPerOctave);
    return overFrequencies(f, fc, [&](double r) { return shelf.lowAt(r); });
}

QVector<qreal> highShelf(const QVector<qreal> &f, double fc, double gainDb, double slopeDbPerOctave)
{
    const Shelf shelf(gainDb, slopeDbPerOctave);
    return overFrequencies(f, fc, [&](double r) { return shelf.highAt(r); });
}

QVector<qreal> highPass(const QVector<qreal> &f, double fc, PassType type)
{
    if (!(fc >= HighPassMinFreq) || type == PassType::Unknown)
        return QVector<qreal>(f.size(), 0.0);
    QVector<qreal> y(f.size());
    // A grid point at 0 Hz makes w infinite and so flattens the whole curve, whereas highPassDb
    // returns 0 for that one point.
    for (int i = 0; i < f.size(); ++i)
        y[i] = prototypeDb(type, fc / f[i]);
    flattenIfNotFinite(y);
    return y;
}

QVector<qreal> lowPass(const QVector<qreal> &f, double fc, PassType type)
{
    if (!(fc <= LowPassMaxFreq) || !(fc > 0.0) || type == PassType::Unknown)
        return QVector<qreal>(f.size(), 0.0);
    const double inv = 1.0 / fc;
    QVector<qreal> y(f.size());
    for (int i = 0; i < f.size(); ++i)
        y[i] = prototypeDb(type, f[i] * inv);
    flattenIfNotFinite(y);
    return y;
}

} // namespace FilterResponse
