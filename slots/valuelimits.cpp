#include "valuelimits.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>

namespace {

struct Range
{
    const char *name;
    // What the views allow (ui/clamp.js).
    double minimum;
    double maximum;
    // What a stored value may hold (see forStoredPath).
    double storedMinimum;
    double storedMaximum;
};

// By the path inside a channel (or a group). The stored ranges of the
// limiter fields cover the carried presets (an attack of 0.05 s, an Xmax
// frequency of 1750 Hz, the amplifiers' Vx limit of 252.06 V that the
// factory banks give them); the others one step of the device's grid beyond
// the views' ends.
constexpr Range channelRanges[] = {
    { "gain", -40, 20, -40, 20 },
    { "aes_trim", -40, 20, -40, 20 },
    { "dante_trim", -40, 20, -40, 20 },
    { "delay", 0, 997, 0, 997.2 },
    { "out_gain_oem", -20, 20, -20, 20 },
    { "delay_oem", 0, 997, 0, 997.2 },
    { "high_pass/freq", 20, 25585, 19.99, 25586 },
    { "low_pass/freq", 20, 25585, 19.99, 25586 },
    { "fir_high_shelf/freq", 2000, 25585, 1999.8, 25586 },
    { "fir_high_shelf/gain", -15, 15, -15, 15 },
    { "amplifier_gain", 20, 38, 20, 38 },
    { "limiter/vx_threshold_volts", 1, 233, 1, 252.1 },
    { "limiter/tmax_threshold", 1, 208.9, 1, 211 },
    { "limiter/tmax_attack", 1, 5, 0.05, 5.001 },
    { "limiter/tmax_release", 1, 5, 1, 8 },
    { "limiter/xmax_threshold", 1, 208.9, 1, 211 },
    { "limiter/xmax_freq", 10, 1000, 10, 1750 },
    { "limiter/xmax_min_freq", 10, 1000, 4.99, 1251 },
};

// Shelving and parametric cells: "low_shelf/1/gain", "eq/4/width", and an
// output's single shelves "low_shelf/gain", "high_shelf/freq".
constexpr Range cellRanges[] = {
    { "freq", 10, 25585, 10, 25586 },
    { "gain", -15, 15, -15, 15 },
    { "width", 0.1, 5.2, 0.1, 5.2 },
    { "slope", 6, 12, 6, 12 },
};

const Range *rangeForPath(const QString &path)
{
    static const QRegularExpression channel(QStringLiteral("^(?:in|out)/\\d+/(.+)$"));
    static const QRegularExpression cell(QStringLiteral("^(?:low_shelf|high_shelf|eq)(?:/\\d+)?/([a-z]+)$"));
    const QRegularExpressionMatch inChannel = channel.match(path);
    // A group's own values use the names of a channel's.
    const QString inner = inChannel.hasMatch() ? inChannel.captured(1) : path;
    for (const Range &range : channelRanges) {
        if (inner == QLatin1String(range.name))
            return &range;
    }
    const QRegularExpressionMatch inCell = cell.match(inner);
    if (inCell.hasMatch()) {
        for (const Range &range : cellRanges) {
            if (inCell.captured(1) == QLatin1String(range.name))
                return &range;
        }
    }
    return nullptr;
}

} // namespace

ValueLimits ValueLimits::forPath(const QString &path)
{
    const Range *range = rangeForPath(path);
    return range ? ValueLimits { range->minimum, range->maximum, true } : ValueLimits();
}

ValueLimits ValueLimits::forStoredPath(const QString &path)
{
    const Range *range = rangeForPath(path);
    return range ? ValueLimits { range->storedMinimum, range->storedMaximum, true } : ValueLimits();
}

double ValueLimits::clamp(double value) const
{
    return std::min(maximum, std::max(minimum, value));
}
