/*
 * Makes the device value and record types known to Qt's meta-type system by name, then adds the
 * comparison and debug output that QVariant uses for them.
 */
#include "slotmetatypes.h"

#include <QMetaType>

#include "groupsmetadata.h"
#include "machinemetadata.h"
#include "outputsmetadata.h"
#include "presetdata.h"
#include "slotvalue.h"

void registerSlotMetaTypes()
{
    // The static's initializer runs on the first call only, so repeated calls register nothing
    // again.
    static const bool done = [] {
        qRegisterMetaType<SlotValue>("SlotValue");
        qRegisterMetaType<GroupsMetadata>("GroupsMetadata");
        qRegisterMetaType<OutputsMetadata>("OutputsMetadata");
        qRegisterMetaType<MachineMetadata>("MachineMetadata");
        qRegisterMetaType<PresetData>("PresetData");
        // registerComparators covers ordering as well as equality, so OutputsMetadata needs
        // operator< and operator==; the types below need only operator==.
        QMetaType::registerComparators<OutputsMetadata>();
        // Values kept in variants compare by content (a refresh compares
        // the device's values with the session's).
        QMetaType::registerEqualsComparator<GroupsMetadata>();
        QMetaType::registerEqualsComparator<MachineMetadata>();
        QMetaType::registerEqualsComparator<PresetData>();
        QMetaType::registerEqualsComparator<SlotValue>();
        QMetaType::registerDebugStreamOperator<SlotValue>();
        QMetaType::registerDebugStreamOperator<GroupsMetadata>();
        QMetaType::registerDebugStreamOperator<OutputsMetadata>();
        QMetaType::registerDebugStreamOperator<MachineMetadata>();
        QMetaType::registerDebugStreamOperator<PresetData>();
        return true;
    }();
    Q_UNUSED(done)
}
