#pragma once

#include <QString>
#include <QVariant>

#include "oscmessage.h"

class Machine;
class Parameter;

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

// The address of a machine's slot: "/vossa/machine/<handle>/<path>".
QString machineAddress(int handle, const QString &path);

} // namespace OscValues
