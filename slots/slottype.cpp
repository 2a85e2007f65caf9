/*
 * Gives a slot type its printable name, spelled like the enumerator, with a fixed fallback text
 * for other values.
 */
#include "slottype.h"

QString slotTypeName(SlotType type)
{
    // There is no default case, so compilers that check enum switches can warn when a new SlotType
    // enumerator has no name here.
    switch (type) {
    case SlotType::Freq: return QStringLiteral("Freq");
    case SlotType::Octaves: return QStringLiteral("Octaves");
    case SlotType::Decibel: return QStringLiteral("Decibel");
    case SlotType::MilliSeconds: return QStringLiteral("MilliSeconds");
    case SlotType::Multiply: return QStringLiteral("Multiply");
    case SlotType::Ratio: return QStringLiteral("Ratio");
    case SlotType::Watts: return QStringLiteral("Watts");
    case SlotType::Ohms: return QStringLiteral("Ohms");
    case SlotType::Minutes: return QStringLiteral("Minutes");
    case SlotType::MilliHenry: return QStringLiteral("MilliHenry");
    case SlotType::Seconds: return QStringLiteral("Seconds");
    case SlotType::VoltsLog: return QStringLiteral("VoltsLog");
    case SlotType::RPM: return QStringLiteral("RPM");
    case SlotType::Celsius: return QStringLiteral("Celsius");
    case SlotType::Volts: return QStringLiteral("Volts");
    case SlotType::Amps: return QStringLiteral("Amps");
    case SlotType::Percent: return QStringLiteral("Percent");
    case SlotType::Days: return QStringLiteral("Days");
    case SlotType::Bool: return QStringLiteral("Bool");
    case SlotType::Select: return QStringLiteral("Select");
    case SlotType::Int16: return QStringLiteral("Int16");
    case SlotType::Blob: return QStringLiteral("Blob");
    }
    // Reached by a value that matches no case, since a cast from an integer can give a SlotType a
    // number without an enumerator.
    return QStringLiteral("UnknownType");
}
