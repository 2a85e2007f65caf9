#pragma once

#include <QString>
#include <QVariant>

#include "oscmessage.h"

class Group;
class Machine;
class Parameter;
class QObject;

// How machine values look over OSC, and which ones it reaches.
namespace OscValues {

// A value as an argument: bool T/F, int i, double f, text s. False for
// anything else (records, byte strings, times).
bool toArgument(const QVariant &value, OscArgument *argument);

// A machine parameter holding a bool, an int, a double or a text.
bool isExposed(const Parameter *parameter);

// Why OSC may not write the slot of the machine, or empty when it may: status
// values, hide flags and group slots are read-only, numbers need the views'
// limits, texts a text or choice slot.
QString writeRefusal(const Machine *machine, const QString &path);

// The line of one machine in the list of machines: "/vossa/machine" i handle,
// s name, s model, s connection status, T/F in the session.
OscMessage machineLine(const Machine *machine, bool inSession);

// The address of a machine's slot: "/vossa/machine/<handle>/<path>".
QString machineAddress(int handle, const QString &path);

// The values of a group that OSC reaches, by their path inside the group
// ("gain", "eq/3/freq", "low_shelf/1/gain", "fir_high_shelf/enable"): the
// same names as an input's slots.
const QStringList &groupPaths();
// The interface (Bool-, Double- or StringParamInterface) of one, or nullptr.
QObject *groupValue(Group *group, const QString &path);
QVariant readGroupValue(const QObject *value);

} // namespace OscValues
