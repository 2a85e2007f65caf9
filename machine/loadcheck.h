#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class Machine;
class PresetLibrary;

// The check of the amplifier loads before doors: what each output measures
// against the nominal impedance of the loudspeaker way it carries.
namespace LoadCheck {

enum class Result { Pass, Low, High, Unknown };

// A measurement within this fraction of the nominal passes; lower is a short
// or an extra cabinet in parallel, higher an open cable or a lost driver.
constexpr double tolerance = 0.3;

struct Row
{
    int handle = -1;
    QString machine;
    int output = 0; // from 1
    QString loudspeaker;
    QString variant;
    double nominalOhms = 0.0; // 0: no nominal load (nothing assigned, FLAT)
    double measuredOhms = -1.0; // -1: not measured
    Result result = Result::Unknown;

    QVariantMap toMap() const;
};

Result classify(double measuredOhms, double nominalOhms, double relativeTolerance = tolerance);
// "pass", "low", "high", "unknown".
QString resultText(Result result);

// One row per output of an amplifier, from its last readings and the
// variants its outputs carry; nothing for a processor.
QList<Row> checkMachine(const Machine &machine, const PresetLibrary &library);

} // namespace LoadCheck
