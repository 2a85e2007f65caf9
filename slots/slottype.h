#pragma once

#include <QString>
#include <QtGlobal>

// Data-type code of a slot, as the device reports it with every value.
// Any 16-bit code may arrive from the wire; the named ones are those we know.
enum class SlotType : qint16 {
    Freq = 1,
    Octaves = 2,
    Decibel = 3,
    MilliSeconds = 4,
    Multiply = 5,
    Ratio = 6,
    Watts = 7,
    Ohms = 8,
    Minutes = 9,
    MilliHenry = 10,
    Seconds = 11,
    VoltsLog = 12,
    RPM = 13,
    Celsius = 32,
    Volts = 33,
    Amps = 34,
    Percent = 35,
    Days = 36,
    Bool = 48,
    Select = 49,
    Int16 = 50,
    Blob = 63,
};

// The unit name of a type code ("Freq", "Decibel", ...; "UnknownType" otherwise).
QString slotTypeName(SlotType type);

// Only blob slots carry their value in the byte string.
inline bool isBlobType(SlotType type) { return type == SlotType::Blob; }
