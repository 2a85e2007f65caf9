#pragma once

#include <QVector>

#include "slotdef.h"

// The six definition lists of the device protocol, with relative paths and
// relative addresses; the family maps and channel templates are built from them.
namespace SlotDefLists {
const QVector<SlotDef> &machineList();
const QVector<SlotDef> &inputList();
const QVector<SlotDef> &inputGroupList();
const QVector<SlotDef> &outputList();
const QVector<SlotDef> &presetList();
const QVector<SlotDef> &systemList();
} // namespace SlotDefLists
