#include "osclimits.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>

namespace {

struct Range
{
    const char *name;
    double minimum;
    double maximum;
};

// The same limits as the views' clamps (ui/clamp.js), by the path inside a
// channel (or a group).
constexpr Range channelRanges[] = {
    { "gain", -40, 20 },
    { "delay", 0, 997 },
    { "out_gain_oem", -20, 20 },
    { "delay_oem", 0, 997 },
    { "high_pass/freq", 20, 25585 },
    { "low_pass/freq", 20, 25585 },
    { "fir_high_shelf/freq", 2000, 25585 },
    { "fir_high_shelf/gain", -15, 15 },
    { "amplifier_gain", 20, 38 },
    { "limiter/vx_threshold_volts", 1, 233 },
    { "limiter/tmax_threshold", 1, 208.9 },
    { "limiter/tmax_attack", 1, 5 },
    { "limiter/tmax_release", 1, 5 },
    { "limiter/xmax_threshold", 1, 208.9 },
    { "limiter/xmax_freq", 10, 1000 },
    { "limiter/xmax_min_freq", 10, 1000 },
};

// Shelving and parametric cells: "low_shelf/1/gain", "low_shelf/gain", "eq/4/width", ...
constexpr Range cellRanges[] = {
    { "freq", 10, 25585 },
    { "gain", -15, 15 },
    { "width", 0.1, 5.2 },
    { "slope", 6, 12 },
};

} // namespace

OscLimits OscLimits::forPath(const QString &path)
{
    static const QRegularExpression channel(QStringLiteral("^(?:in|out)/\\d+/(.+)$"));
    // An output's shelves have no number ("low_shelf/gain"), an input's have.
    static const QRegularExpression cell(QStringLiteral("^(?:low_shelf|high_shelf|eq)(?:/\\d+)?/([a-z]+)$"));
    const QRegularExpressionMatch inChannel = channel.match(path);
    // A group's own values use the names of a channel's.
    const QString inner = inChannel.hasMatch() ? inChannel.captured(1) : path;
    for (const Range &range : channelRanges) {
        if (inner == QLatin1String(range.name))
            return { range.minimum, range.maximum, true };
    }
    const QRegularExpressionMatch inCell = cell.match(inner);
    if (inCell.hasMatch()) {
        for (const Range &range : cellRanges) {
            if (inCell.captured(1) == QLatin1String(range.name))
                return { range.minimum, range.maximum, true };
        }
    }
    return {};
}

// Check valid first: with the default limits every value becomes 0. A NaN comes out as the
// minimum, because std::max keeps its first argument when the comparison is false.
double OscLimits::clamp(double value) const
{
    return std::min(maximum, std::max(minimum, value));
}
