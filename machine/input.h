/*
 * Declares an input channel as a lease of its own below the machine: its parameters and filters
 * register through it, and it passes the registrations on. Views reach them through the
 * properties, which hand out pointers to objects that the channel owns. Group membership and
 * bypass are the exceptions, being plain state kept in the channel itself.
 */
#pragma once

#include <QList>
#include <QQmlListProperty>

#include "boolmachineparameter.h"
#include "doublemachineparameter.h"
#include "firhighshelf.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "parametric.h"
#include "paramsublease.h"
#include "selectmachineparameter.h"
#include "stringmachineparameter.h"

// Input channel n of a machine ("in/%d"), with its filters and equaliser.
class Input : public ParamSubLease
{
    Q_OBJECT
    Q_PROPERTY(DoubleParamInterface *meter READ meter CONSTANT)
    Q_PROPERTY(DoubleParamInterface *gain READ gain CONSTANT)
    Q_PROPERTY(BoolParamInterface *polarity READ polarity CONSTANT)
    Q_PROPERTY(BoolParamInterface *mute READ mute CONSTANT)
    Q_PROPERTY(DoubleParamInterface *delay READ delay CONSTANT)
    Q_PROPERTY(DoubleParamInterface *aesTrim READ aesTrim CONSTANT)
    Q_PROPERTY(DoubleParamInterface *danteTrim READ danteTrim CONSTANT)
    Q_PROPERTY(StringParamInterface *name READ name CONSTANT)
    Q_PROPERTY(SelectParamInterface *sourceType READ sourceType CONSTANT)
    Q_PROPERTY(SelectParamInterface *routing READ routing CONSTANT)
    Q_PROPERTY(SelectParamInterface *fallover READ fallover CONSTANT)
    Q_PROPERTY(HighLowPass *highPass READ highPass NOTIFY highPassChanged)
    Q_PROPERTY(HighLowShelf *lowShelf1 READ lowShelf1 NOTIFY lowShelf1Changed)
    Q_PROPERTY(HighLowShelf *lowShelf2 READ lowShelf2 NOTIFY lowShelf2Changed)
    Q_PROPERTY(FirHighShelf *highShelf READ highShelf NOTIFY highShelfChanged)
    Q_PROPERTY(QQmlListProperty<Parametric> eqCells READ eqCellsProperty NOTIFY eqCellsChanged)
    Q_PROPERTY(QList<bool> groupMemberShip READ groupMemberShip NOTIFY groupMemberShipChanged)
    Q_PROPERTY(int presetNumber READ presetNumber)
    Q_PROPERTY(StringParamInterface *presetName READ presetName CONSTANT)

public:
    // Cells are numbered from 1 in the slot names ("eq/1" to "eq/6") but from 0 in eqCells().
    static constexpr int EqCellCount = 6;
    // Fixes the length of the membership list, and with it the range that setGroupMembership()
    // accepts.
    static constexpr int GroupCount = 12;

    // The lease is the machine; n counts from 1.
    Input(ParamLease *machine, int n);
    ~Input() override;

    // The number counts from 1, so it is one more than the channel's index in the machine's list.
    int number() const { return m_number; }

    // These getters return addresses of members: the pointers stay the same for the channel's
    // whole life and must not be deleted or kept beyond it.
    DoubleParamInterface *meter() { return &m_meter; }
    DoubleParamInterface *gain() { return &m_gain; }
    BoolParamInterface *polarity() { return &m_polarity; }
    BoolParamInterface *mute() { return &m_mute; }
    DoubleParamInterface *delay() { return &m_delay; }
    DoubleParamInterface *aesTrim() { return &m_aesTrim; }
    DoubleParamInterface *danteTrim() { return &m_danteTrim; }
    StringParamInterface *name() { return &m_name; }
    SelectParamInterface *sourceType() { return &m_sourceType; }
    SelectParamInterface *routing() { return &m_routing; }
    SelectParamInterface *fallover() { return &m_fallover; }
    // The filters are separate objects, yet owned just the same; the destructor deletes them.
    HighLowPass *highPass() const { return m_highPass; }
    HighLowShelf *lowShelf1() const { return m_lowShelf1; }
    HighLowShelf *lowShelf2() const { return m_lowShelf2; }
    FirHighShelf *highShelf() const { return m_highShelf; }
    const QList<Parametric *> &eqCells() const { return m_eqCells; }
    // A read-only view for QML: it has callbacks for count and access but none to append or clear,
    // so a view cannot change the cells.
    QQmlListProperty<Parametric> eqCellsProperty();
    // Returned by value, so changing the result does not change the channel; setGroupMembership()
    // does that.
    QList<bool> groupMemberShip() const { return m_groupMemberShip; }
    int presetNumber() const { return m_presetNumber.get(); }
    StringParamInterface *presetName() { return &m_presetName; }

    // Tells the state last set by toggleBypass(), not whether each cell is on.
    bool isBypassed() const { return m_bypass; }

    // Membership in group 0..11, mirrored from the machine's overlays;
    // emits groupMemberShipChanged every time.
    void setGroupMembership(int group, bool member);

    // Switches the visible shelves and cells off (bypass) or back on.
    void toggleBypass();
    // Sets the gain of every visible, enabled shelf and cell to 0 dB.
    void resetEq();

signals:
    void groupMemberShipChanged();
    // This and the next four notify for the properties above; the objects behind those are created
    // in the constructor and stay the same until destruction.
    void highPassChanged();
    void lowShelf1Changed();
    void lowShelf2Changed();
    void highShelfChanged();
    void eqCellsChanged();

private:
    const int m_number;
    // The parameters take this lease in their constructors, which works because the base class is
    // constructed before any member.
    DoubleMachineParameter m_meter;
    DoubleMachineParameter m_gain;
    BoolMachineParameter m_polarity;
    BoolMachineParameter m_mute;
    DoubleMachineParameter m_delay;
    DoubleMachineParameter m_aesTrim;
    DoubleMachineParameter m_danteTrim;
    StringMachineParameter m_name;
    SelectMachineParameter m_sourceType;
    SelectMachineParameter m_routing;
    SelectMachineParameter m_fallover;
    // Held as the typed parameter, since presetNumber() hands out the bare number.
    MachineParameter<int> m_presetNumber;
    StringMachineParameter m_presetName;
    // Children; deleted first in the destructor, while this lease can still
    // pass their unregistrations on to the machine.
    HighLowPass *m_highPass = nullptr;
    HighLowShelf *m_lowShelf1 = nullptr;
    HighLowShelf *m_lowShelf2 = nullptr;
    FirHighShelf *m_highShelf = nullptr;
    QList<Parametric *> m_eqCells;
    // Index 0 is the first group; all entries start as false.
    QList<bool> m_groupMemberShip;
    // Kept here only, not in a slot of the channel, so a new channel starts without bypass.
    bool m_bypass = false;
};
