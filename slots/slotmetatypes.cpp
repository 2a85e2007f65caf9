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
        QMetaType::registerDebugStreamOperator<SlotValue>();
        QMetaType::registerDebugStreamOperator<GroupsMetadata>();
        QMetaType::registerDebugStreamOperator<OutputsMetadata>();
        QMetaType::registerDebugStreamOperator<MachineMetadata>();
        QMetaType::registerDebugStreamOperator<PresetData>();
        return true;
    }();
    Q_UNUSED(done)
}
