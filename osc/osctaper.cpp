/*
 * Converts between a slot's value and a place from 0 to 1 along a control, in both directions. The
 * path alone decides the curve: kindOf() picks it from the end of the path, and OscLimits gives
 * the range. Fader and delay go through convert() with the same two lists, swapped for the way
 * back. Nothing is kept between calls.
 */
#include "osctaper.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <cmath>

#include "osclimits.h"

namespace {

struct Scale
{
    QVector<double> values;
    QVector<double> travel; // percent of the control's length
};

// The gain fader and the delay slider (ui/volume.js).
const Scale GainFader { { -40, -20, 0, 20 }, { 0, 33, 66, 100 } };
const Scale DelaySlider { { 0, 998 }, { 0, 100 } };

// Piecewise-linear from one list of ascending points to the other.
double convert(double from, const QVector<double> &fromPoints, const QVector<double> &toPoints)
{
    const double v = std::min(fromPoints.last(), std::max(fromPoints.first(), from));
    for (int i = 1; i < fromPoints.size(); ++i) {
        if (fromPoints.at(i) >= v) {
            // Points must rise strictly, or this divides by zero. A gain of -30 lies halfway
            // between -40 and -20, so t is 0.5 and the travel 16.5 percent.
            const double t = (v - fromPoints.at(i - 1)) / (fromPoints.at(i) - fromPoints.at(i - 1));
            return toPoints.at(i - 1) + t * (toPoints.at(i) - toPoints.at(i - 1));
        }
    }
    return toPoints.last();
}

// The slot's name inside its channel or group ("gain", "eq/2/freq").
QString innerName(const QString &path)
{
    static const QRegularExpression channel(QStringLiteral("^(?:in|out)/\\d+/(.+)$"));
    const QRegularExpressionMatch match = channel.match(path);
    return match.hasMatch() ? match.captured(1) : path;
}

enum class Kind { Fader, Delay, Frequency, Linear };

Kind kindOf(const QString &path)
{
    const QString inner = innerName(path);
    // Compared whole, so "in/1/gain" takes the fader's scale while "in/1/eq/2/gain" stays linear.
    if (inner == QLatin1String("gain"))
        return Kind::Fader;
    if (inner == QLatin1String("delay"))
        return Kind::Delay;
    if (inner.endsWith(QLatin1String("freq")))
        return Kind::Frequency;
    return Kind::Linear;
}

} // namespace

namespace OscTaper {

bool hasNorm(const QString &path)
{
    return OscLimits::forPath(path).valid;
}

double toNorm(const QString &path, double value)
{
    const OscLimits limits = OscLimits::forPath(path);
    const double v = limits.clamp(value);
    switch (kindOf(path)) {
    case Kind::Fader:
        return convert(v, GainFader.values, GainFader.travel) / 100;
    case Kind::Delay:
        return convert(v, DelaySlider.values, DelaySlider.travel) / 100;
    case Kind::Frequency:
        // Needs a minimum above 0 and a different maximum. With limits of 20 and 20000, about 632
        // sits at 0.5.
        return std::log(v / limits.minimum) / std::log(limits.maximum / limits.minimum);
    case Kind::Linear:
        break;
    }
    return limits.maximum > limits.minimum ? (v - limits.minimum) / (limits.maximum - limits.minimum) : 0;
}

double fromNorm(const QString &path, double norm)
{
    const OscLimits limits = OscLimits::forPath(path);
    // The order of arguments turns a NaN into 0.
    const double n = std::min(1.0, std::max(0.0, norm));
    switch (kindOf(path)) {
    case Kind::Fader:
        // Clamped once more, as the scale's ends need not be the slot's limits.
        return limits.clamp(convert(n * 100, GainFader.travel, GainFader.values));
    case Kind::Delay:
        return limits.clamp(convert(n * 100, DelaySlider.travel, DelaySlider.values));
    case Kind::Frequency:
        return limits.clamp(limits.minimum * std::pow(limits.maximum / limits.minimum, n));
    case Kind::Linear:
        break;
    }
    return limits.minimum + n * (limits.maximum - limits.minimum);
}

} // namespace OscTaper
