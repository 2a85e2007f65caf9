#include "slotmetatypes.h"

#include <QMetaType>

#include "groupsmetadata.h"
#include "machinemetadata.h"
#include "outputsmetadata.h"
#include "presetdata.h"
#include "slotvalue.h"

void registerSlotMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<SlotValue>("SlotValue");
        qRegisterMetaType<GroupsMetadata>("GroupsMetadata");
        qRegisterMetaType<OutputsMetadata>("OutputsMetadata");
        qRegisterMetaType<MachineMetadata>("MachineMetadata");
        qRegisterMetaType<PresetData>("PresetData");
        QMetaType::registerComparators<OutputsMetadata>();
        // Records held in QVariants compare by value (a reconnecting machine
        // compares its values with the device's).
        QMetaType::registerEqualsComparator<GroupsMetadata>();
        QMetaType::registerEqualsComparator<MachineMetadata>();
        QMetaType::registerEqualsComparator<PresetData>();
        QMetaType::registerDebugStreamOperator<SlotValue>();
        QMetaType::registerDebugStreamOperator<GroupsMetadata>();
        QMetaType::registerDebugStreamOperator<OutputsMetadata>();
        QMetaType::registerDebugStreamOperator<MachineMetadata>();
        QMetaType::registerDebugStreamOperator<PresetData>();
        return true;
    }();
    Q_UNUSED(done)
}
