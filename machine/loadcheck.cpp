/*
 * Compares the load measured on each amplifier output with the nominal impedance of the
 * loudspeaker way assigned to it. checkMachine() builds one row per output and has classify()
 * judge it; Row::toMap() turns a row into a map, with the verdict as text. No state is kept
 * between calls.
 */
#include "loadcheck.h"

#include "health.h"
#include "machine.h"
#include "output.h"
#include "presetinfo.h"
#include "presetlibrary.h"

namespace LoadCheck {

Result classify(double measuredOhms, double nominalOhms, double relativeTolerance)
{
    // Both tests are negated so that NaN, which fails such comparisons, ends as Unknown, like a
    // reading of -1 or a nominal of 0.
    if (!(measuredOhms >= 0.0) || !(nominalOhms > 0.0))
        return Result::Unknown;
    // For 8 ohms and a tolerance of 0.3 the limits are 5.6 and 10.4 ohms.
    if (measuredOhms < nominalOhms * (1.0 - relativeTolerance))
        return Result::Low;
    if (measuredOhms > nominalOhms * (1.0 + relativeTolerance))
        return Result::High;
    return Result::Pass;
}

QString resultText(Result result)
{
    switch (result) {
    case Result::Pass:
        return QStringLiteral("pass");
    case Result::Low:
        return QStringLiteral("low");
    case Result::High:
        return QStringLiteral("high");
    case Result::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QVariantMap Row::toMap() const
{
    return { { QStringLiteral("handle"), handle }, { QStringLiteral("machine"), machine },
        { QStringLiteral("output"), output }, { QStringLiteral("loudspeaker"), loudspeaker },
        { QStringLiteral("variant"), variant }, { QStringLiteral("nominal"), nominalOhms },
        { QStringLiteral("measured"), measuredOhms }, { QStringLiteral("result"), resultText(result) } };
}

QList<Row> checkMachine(const Machine &machine, const PresetLibrary &library)
{
    QList<Row> rows;
    if (machine.isProcessor())
        return rows;
    const QList<Output *> &outputs = machine.outputList();
    for (int i = 0; i < outputs.size(); ++i) {
        Row row;
        row.handle = machine.handle();
        row.machine = machine.name();
        row.output = i + 1;
        row.measuredOhms = machine.health()->impedance(i + 1);
        const int id = outputs.at(i)->presetId();
        if (const PresetInfo *info = library.presetByVariantId(id)) {
            const int v = info->variantIds().indexOf(id);
            row.loudspeaker = info->name();
            row.variant = info->variantNames().value(v);
            // At least 1, as the modulo below would otherwise divide by zero when no count is
            // found.
            const int ways = qMax(1, info->variantOutCounts().value(v));
            // A variant of several ways runs on consecutive outputs carrying its id.
            int way = 0;
            // If outputs 1 to 4 carry the same two-way variant, their ways are 0, 1, 0, 1.
            for (int j = i - 1; j >= 0 && outputs.at(j)->presetId() == id; --j)
                ++way;
            row.nominalOhms = info->nominalImpedance(row.variant, way % ways);
        }
        row.result = classify(row.measuredOhms, row.nominalOhms);
        rows.append(row);
    }
    return rows;
}

} // namespace LoadCheck
