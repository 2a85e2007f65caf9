#pragma once

#include <QList>
#include <QQmlListProperty>

#include <memory>

#include "boolmachineparameter.h"
#include "doublemachineparameter.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "limiter.h"
#include "parametric.h"
#include "paramsublease.h"
#include "selectmachineparameter.h"
#include "stringmachineparameter.h"
#include "syncoutput.h"
#include "volatilestringparameter.h"

class Machine;
class SynchronizingSubLease;

// Output channel n of a machine ("out/%d"). Gain, polarity, delay and routing
// go through a synchronizing lease, so that on outputs applied together by
// one loudspeaker preset (same positive sync id) they reach every output of
// the set; the other settings stay on this output.
class Output : public ParamSubLease, public SyncOutput
{
    Q_OBJECT
    Q_PROPERTY(DoubleParamInterface *meter READ meter CONSTANT)
    Q_PROPERTY(DoubleParamInterface *gain READ gain CONSTANT)
    Q_PROPERTY(BoolParamInterface *polarity READ polarity CONSTANT)
    Q_PROPERTY(BoolParamInterface *mute READ mute CONSTANT)
    Q_PROPERTY(DoubleParamInterface *delay READ delay CONSTANT)
    Q_PROPERTY(StringParamInterface *name READ name CONSTANT)
    Q_PROPERTY(StringParamInterface *presetName READ presetName NOTIFY presetNameChanged)
    Q_PROPERTY(StringParamInterface *variantName READ variantName NOTIFY variantNameChanged)
    Q_PROPERTY(SelectParamInterface *routing READ routing CONSTANT)
    Q_PROPERTY(SelectParamInterface *type READ type NOTIFY typeChanged)
    Q_PROPERTY(DoubleParamInterface *amplifierGain READ amplifierGain NOTIFY typeChanged)
    Q_PROPERTY(BoolParamInterface *bridge READ bridge CONSTANT)
    Q_PROPERTY(HighLowPass *highPass READ highPass NOTIFY highPassChanged)
    Q_PROPERTY(HighLowPass *lowPass READ lowPass NOTIFY lowPassChanged)
    Q_PROPERTY(HighLowShelf *lowShelf READ lowShelf NOTIFY lowShelfChanged)
    Q_PROPERTY(HighLowShelf *highShelf READ highShelf NOTIFY highShelfChanged)
    Q_PROPERTY(QQmlListProperty<Parametric> eqCells READ eqCellsProperty NOTIFY eqCellsChanged)
    Q_PROPERTY(Limiter *limiter READ limiter CONSTANT)
    Q_PROPERTY(DoubleParamInterface *outOemGain READ outOemGain CONSTANT)
    Q_PROPERTY(DoubleParamInterface *outOemDelay READ outOemDelay CONSTANT)
    Q_PROPERTY(int modulePresetNumber READ modulePresetNumber NOTIFY modulePresetNumberChanged)
    Q_PROPERTY(int presetId READ presetId NOTIFY presetIdChanged)

public:
    static constexpr int EqCellCount = 8;
    // What an amplifier shows for the settings only processors have.
    static constexpr double AmplifierGainDb = 32.0;
    // The name an output without one takes.
    static constexpr const char *FlatName = "FLAT";

    // n counts from 1; the machine's model decides the processor or the
    // amplifier flavour of type, amplifierGain and the limiter threshold.
    Output(Machine *machine, int n);
    ~Output() override;

    int number() const { return m_number; }

    DoubleParamInterface *meter() { return &m_meter; }
    DoubleParamInterface *gain() { return &m_gain; }
    BoolParamInterface *polarity() { return &m_polarity; }
    BoolParamInterface *mute() { return &m_mute; }
    DoubleParamInterface *delay() { return &m_delay; }
    // An output without a name is named "FLAT" (written to the device) on
    // the first read.
    StringParamInterface *name();
    StringParamInterface *presetName() { return &m_presetName; }
    StringParamInterface *variantName() { return &m_variantName; }
    SelectParamInterface *routing() { return &m_routing; }
    SelectParamInterface *type() const { return m_type.get(); }
    DoubleParamInterface *amplifierGain() const { return m_amplifierGain.get(); }
    BoolParamInterface *bridge() { return &m_bridge; }
    HighLowPass *highPass() const { return m_highPass; }
    HighLowPass *lowPass() const { return m_lowPass; }
    HighLowShelf *lowShelf() const { return m_lowShelf; }
    HighLowShelf *highShelf() const { return m_highShelf; }
    const QList<Parametric *> &eqCells() const { return m_eqCells; }
    QQmlListProperty<Parametric> eqCellsProperty();
    Limiter *limiter() const { return m_limiter; }
    DoubleParamInterface *outOemGain() { return &m_outOemGain; }
    DoubleParamInterface *outOemDelay() { return &m_outOemDelay; }
    int modulePresetNumber() const { return m_modulePresetNumber.get(); }
    int presetId() const { return m_presetId; }

    // Mirrors of this output's entries in the machine's outputs metadata;
    // both emit their signal every time, changed or not.
    void setPresetId(int presetId);
    void setSyncId(int syncId);
    int syncId() const override { return m_syncId; }
    QString syncObjectName() const override { return objectName(); }

    bool isBypassed() const { return m_bypass; }
    // Switches the visible shelves and cells off (bypass) or back on.
    void toggleBypass();
    // Sets the gain of every visible, enabled shelf and cell to 0 dB.
    void resetEq();

public slots:
    void updatePresetName();
    void onModulePresetNumberChanged();

private slots:
    // The machine's model changed: a change between processor and amplifier
    // rebuilds type, amplifierGain and the limiter threshold.
    void onMachineModelChanged();

signals:
    void highPassChanged();
    void lowPassChanged();
    void lowShelfChanged();
    void highShelfChanged();
    void eqCellsChanged();
    void typeChanged();
    void modulePresetNumberChanged();
    void presetIdChanged();
    void syncIdChanged();
    void presetNameChanged();
    void variantNameChanged();

private:
    void buildFamilySettings();

    Machine *const m_machine;
    const int m_number;
    // A child of this output; its parent lease is the machine.
    SynchronizingSubLease *const m_syncLease;
    DoubleMachineParameter m_meter;
    DoubleMachineParameter m_gain;
    BoolMachineParameter m_polarity;
    BoolMachineParameter m_mute;
    DoubleMachineParameter m_delay;
    StringMachineParameter m_name;
    VolatileStringParameter m_presetName;
    VolatileStringParameter m_variantName;
    SelectMachineParameter m_routing;
    std::unique_ptr<SelectParamInterface> m_type;
    std::unique_ptr<DoubleParamInterface> m_amplifierGain;
    BoolMachineParameter m_bridge;
    DoubleMachineParameter m_outOemGain;
    DoubleMachineParameter m_outOemDelay;
    MachineParameter<int> m_modulePresetNumber;
    // Children; deleted first in the destructor, while this lease can still
    // pass their unregistrations on to the machine.
    HighLowPass *m_highPass = nullptr;
    HighLowPass *m_lowPass = nullptr;
    HighLowShelf *m_lowShelf = nullptr;
    HighLowShelf *m_highShelf = nullptr;
    QList<Parametric *> m_eqCells;
    Limiter *m_limiter = nullptr;
    bool m_isProcessor = false;
    int m_presetId = 0;
    int m_syncId = 0;
    bool m_bypass = false;
    // "FLAT" was written for an empty name and its answer is awaited.
    bool m_flatNamePending = false;
};
