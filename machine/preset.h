#pragma once

#include <QObject>

#include "machineparameter.h"
#include "stringmachineparameter.h"

class StringParamInterface;

// One of the 50 preset memories of a device ("preset/%d/"). For now it only
// mirrors the slots; the bank operations work on these parameters.
class Preset : public QObject
{
    Q_OBJECT

    Q_PROPERTY(StringParamInterface *name READ name CONSTANT)
    Q_PROPERTY(int flags READ flags CONSTANT)
    Q_PROPERTY(int outCount READ outCount CONSTANT)
    Q_PROPERTY(int number READ number CONSTANT)

public:
    static constexpr int NameIndexCount = 8;

    // Registers the preset's slots with the machine; the machine is the parent.
    Preset(ParamLease *machine, int number);

    int number() const { return m_number; }
    StringParamInterface *name();
    int flags() const { return m_flags.get(); }
    int outCount() const { return m_outCount.get(); }
    int outNameIndex(int output) const;
    MachineParameter<PresetData> &data() { return m_data; }

private:
    const int m_number;
    StringMachineParameter m_name;
    MachineParameter<int> m_flags;
    MachineParameter<PresetData> m_data;
    MachineParameter<int> m_outCount;
    MachineParameter<int> m_outNameIndex1;
    MachineParameter<int> m_outNameIndex2;
    MachineParameter<int> m_outNameIndex3;
    MachineParameter<int> m_outNameIndex4;
    MachineParameter<int> m_outNameIndex5;
    MachineParameter<int> m_outNameIndex6;
    MachineParameter<int> m_outNameIndex7;
    MachineParameter<int> m_outNameIndex8;
};
