/*
 * Builds the filter blocks, the limiter and the input channel on test leases that record writes
 * and play the device. The slot tests are table driven: a row names a property, resolveProperty()
 * finds its interface, pokeInterface() asks for a change, and the recorded writes are compared
 * with the expected path. The other tests set or deliver values and read the result back at once,
 * without an event loop or waiting. The lease has to outlive whatever is built on it, so it is
 * declared first throughout.
 */
#include <QtTest>

#include <cmath>
#include <memory>

#include "doublemachineparameter.h"
#include "firhighshelf.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "input.h"
#include "limiter.h"
#include "parametric.h"
#include "testleases.h"
#include "tst_channelsprobe.h"

// The channel blocks and the input channel over test leases: where each
// property writes, the threshold in volts, bypass and EQ reset, and that
// nothing stays registered when a channel goes.
class TestChannelBlocks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blockSlots_data();
    void blockSlots();
    void inputSlots_data();
    void inputSlots();
    void inputShape();
    void processorThresholdInVolts();
    void processorThresholdRejectsNonPositiveVolts_data();
    void processorThresholdRejectsNonPositiveVolts();
    void deletedInputLeavesNothingRegistered();
    void toggleBypassTwiceRestores();
    void resetEqKeepsHiddenAndDisabled();
};

namespace {
// Builds each kind under the same prefix, so a row needs only the last part of the path. The flag
// tells low pass from high pass, and the processor limiter from the amplifier one; only limiters
// use ampGain. An unknown kind gives nullptr, which blockSlots() reports as a failure.
std::unique_ptr<QObject> makeBlock(const QString &kind, ParamLease *lease, DoubleParamInterface *ampGain)
{
    const QString prefix = QStringLiteral("out/2/block");
    if (kind == QLatin1String("highPass"))
        return std::make_unique<HighLowPass>(lease, prefix, false);
    if (kind == QLatin1String("lowPass"))
        return std::make_unique<HighLowPass>(lease, prefix, true);
    if (kind == QLatin1String("shelf"))
        return std::make_unique<HighLowShelf>(lease, prefix);
    if (kind == QLatin1String("firShelf"))
        return std::make_unique<FirHighShelf>(lease, prefix);
    if (kind == QLatin1String("cell"))
        return std::make_unique<Parametric>(lease, prefix);
    if (kind == QLatin1String("processorLimiter"))
        return std::make_unique<Limiter>(lease, true, ampGain, prefix);
    if (kind == QLatin1String("amplifierLimiter"))
        return std::make_unique<Limiter>(lease, false, ampGain, prefix);
    return nullptr;
}

// Keeps order and repeats, so comparing with a one-entry list checks the path and the number of
// writes together.
QStringList writtenPaths(const TestRootLease &lease)
{
    QStringList paths;
    for (const auto &w : lease.writes)
        paths << w.first;
    return paths;
}
} // namespace

void TestChannelBlocks::initTestCase()
{
    // Makes the list type known to the meta-type system before any test reads properties by name.
    qRegisterMetaType<QQmlListProperty<Parametric>>();
}

void TestChannelBlocks::blockSlots_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("slot");

    // Several blocks have no slot of their own for "enabled": a pass filter writes it to freq, and
    // a shelf or cell to gain. Only the FIR shelf has a separate enable slot. The limiter's
    // threshold in volts goes to a different slot for each family, so its two rows stand here and
    // not in the shared list.
    const QList<QStringList> rows = {
        {"highPass", "freq", "freq"},
        {"highPass", "type", "type"},
        {"highPass", "enabled", "freq"},
        {"highPass", "freqHide", "freq_hide"},
        {"highPass", "typeHide", "type_hide"},
        {"lowPass", "enabled", "freq"},
        {"shelf", "freq", "freq"},
        {"shelf", "slope", "slope"},
        {"shelf", "gain", "gain"},
        {"shelf", "enabled", "gain"},
        {"shelf", "freqHide", "freq_hide"},
        {"firShelf", "freq", "freq"},
        {"firShelf", "gain", "gain"},
        {"firShelf", "enabled", "enable"},
        {"firShelf", "freqHide", "freq_hide"},
        {"cell", "freq", "freq"},
        {"cell", "gain", "gain"},
        {"cell", "width", "width"},
        {"cell", "enabled", "gain"},
        {"cell", "freqHide", "freq_hide"},
        {"processorLimiter", "vxThresholdVolts", "vx_threshold"},
        {"amplifierLimiter", "vxThresholdVolts", "vx_threshold_volts"},
    };
    for (const QStringList &r : rows)
        QTest::newRow(qPrintable(r[0] + QLatin1Char('.') + r[1])) << r[0] << r[1] << r[2];

    // The rest of the limiter is the same for both families.
    const QList<QStringList> limiterRows = {
        {"vxThresholdHide", "vx_threshold_hide"},
        {"tmaxThreshold", "tmax_threshold"},
        {"tmaxAttack", "tmax_attack"},
        {"tmaxRelease", "tmax_release"},
        {"tmaxHaveGainReduction", "tmax_gain_reduction"},
        {"xmaxThreshold", "xmax_threshold"},
        {"xmaxFrequency", "xmax_freq"},
        {"xmaxMinFrequency", "xmax_min_freq"},
        {"xmaxHaveGainReduction", "xmax_gain_reduction"},
        {"ampProtecGainReduction", "amp_protec_gain_reduction"},
        {"driverProtecGainReduction", "amp_driver_protection"},
    };
    // Both families run through the same 11 rows, which adds 22 cases named like
    // "processorLimiter.tmaxAttack".
    for (const QString kind : {"processorLimiter", "amplifierLimiter"}) {
        for (const QStringList &r : limiterRows)
            QTest::newRow(qPrintable(kind + QLatin1Char('.') + r[0])) << kind << r[0] << r[1];
    }
}

// Each property asks for a change; exactly one write reaches its slot.
void TestChannelBlocks::blockSlots()
{
    QFETCH(QString, kind);
    QFETCH(QString, property);
    QFETCH(QString, slot);

    // Locals are destroyed in reverse order: first the block, then the gain parameter it was
    // given, then the lease both are registered with.
    ConnectedTestLease lease;
    DoubleMachineParameter ampGain(&lease, QStringLiteral("out/2/amplifier_gain"));
    const std::unique_ptr<QObject> block = makeBlock(kind, &lease, &ampGain);
    QVERIFY(block);
    QCOMPARE(block->objectName(), QStringLiteral("out/2/block"));
    // Checked before the change is requested, so a slot that was not registered is told apart from
    // one that was registered but not written.
    QVERIFY(lease.registered(QStringLiteral("out/2/block/") + slot));

    QObject *iface = resolveProperty(block.get(), property);
    QVERIFY2(iface, qPrintable(property));
    QVERIFY(pokeInterface(iface));
    // Fails if nothing was written, if a second write followed, or if the write went to another
    // slot.
    QCOMPARE(writtenPaths(lease), QStringList{QStringLiteral("out/2/block/") + slot});
}

void TestChannelBlocks::inputSlots_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("slot");

    // Dotted names step into sub-blocks. List indexes count from 0 and slots from 1, so
    // "eqCells.5.gain" is expected at "eq/6/gain". Some names differ from their slots, such as
    // sourceType and "source", or highShelf and "fir_high_shelf".
    const QList<QStringList> rows = {
        {"meter", "meter"},
        {"gain", "gain"},
        {"polarity", "polarity"},
        {"mute", "mute"},
        {"delay", "delay"},
        {"aesTrim", "aes_trim"},
        {"danteTrim", "dante_trim"},
        {"name", "name"},
        {"sourceType", "source"},
        {"routing", "routing"},
        {"fallover", "fallover"},
        {"presetName", "preset_name"},
        {"highPass.freq", "high_pass/freq"},
        {"highPass.type", "high_pass/type"},
        {"highPass.freqHide", "high_pass/freq_hide"},
        {"highPass.typeHide", "high_pass/type_hide"},
        {"lowShelf1.gain", "low_shelf/1/gain"},
        {"lowShelf1.slope", "low_shelf/1/slope"},
        {"lowShelf2.freq", "low_shelf/2/freq"},
        {"lowShelf2.freqHide", "low_shelf/2/freq_hide"},
        {"highShelf.freq", "fir_high_shelf/freq"},
        {"highShelf.gain", "fir_high_shelf/gain"},
        {"highShelf.enabled", "fir_high_shelf/enable"},
        {"highShelf.freqHide", "fir_high_shelf/freq_hide"},
        {"eqCells.0.freq", "eq/1/freq"},
        {"eqCells.2.width", "eq/3/width"},
        {"eqCells.5.gain", "eq/6/gain"},
        {"eqCells.5.freqHide", "eq/6/freq_hide"},
    };
    for (const QStringList &r : rows)
        QTest::newRow(qPrintable(r[0])) << r[0] << r[1];
}

void TestChannelBlocks::inputSlots()
{
    QFETCH(QString, property);
    QFETCH(QString, slot);

    ConnectedTestLease machine;
    // The channel number goes into the path unchanged: 3 gives "in/3".
    Input input(&machine, 3);
    QObject *iface = resolveProperty(&input, property);
    QVERIFY2(iface, qPrintable(property));
    QVERIFY(pokeInterface(iface));
    QCOMPARE(writtenPaths(machine), QStringList{QStringLiteral("in/3/") + slot});
}

void TestChannelBlocks::inputShape()
{
    OfflineTestLease machine;
    Input input(&machine, 2);
    QCOMPARE(input.objectName(), QStringLiteral("in/2"));
    QCOMPARE(input.highPass()->objectName(), QStringLiteral("in/2/high_pass"));
    QVERIFY(!input.highPass()->isLow());
    QCOMPARE(input.lowShelf2()->objectName(), QStringLiteral("in/2/low_shelf/2"));
    QCOMPARE(input.highShelf()->objectName(), QStringLiteral("in/2/fir_high_shelf"));
    QCOMPARE(input.eqCells().size(), 6);
    QCOMPARE(input.eqCells().last()->objectName(), QStringLiteral("in/2/eq/6"));
    QCOMPARE(input.sourceType()->enumeration(),
             (QStringList{"None", "Analog", "AES", "Dante"}));
    QCOMPARE(input.fallover()->enumeration().last(), QStringLiteral("Auto"));
    QCOMPARE(input.routing()->enumeration().size(), 12);
    QCOMPARE(input.highPass()->type()->enumeration().size(), 14);

    // The preset number is a plain number read from its slot.
    QVERIFY(machine.registered(QStringLiteral("in/2/preset_number")));
    // deliver() plays the device's side: the value arrives at the slot and must be readable at
    // once, both from the getter and by property name.
    machine.deliver(QStringLiteral("in/2/preset_number"), 7);
    QCOMPARE(input.presetNumber(), 7);
    QCOMPARE(input.property("presetNumber").toInt(), 7);

    // Twelve groups, none joined at the start.
    QCOMPARE(input.groupMemberShip(), QList<bool>() << false << false << false << false << false << false
                                                    << false << false << false << false << false << false);
    QSignalSpy membership(&input, &Input::groupMemberShipChanged);
    input.setGroupMembership(4, true);
    input.setGroupMembership(4, true);
    // Two signals for two identical calls: the setter also announces a value that was already set,
    // so listeners can't take the signal as proof of a change.
    QCOMPARE(membership.count(), 2);
    QVERIFY(input.groupMemberShip().at(4));
}

// Volts are turned into decibels relative to 0.775 V, and the amplifier gain is taken off:
// threshold = 20 * log10(volts / 0.775) - gain. The value in volts therefore depends on two
// parameters.
void TestChannelBlocks::processorThresholdInVolts()
{
    OfflineTestLease machine;
    DoubleMachineParameter ampGain(&machine, QStringLiteral("out/1/amplifier_gain"));
    Limiter limiter(&machine, true, &ampGain, QStringLiteral("out/1/limiter"));
    DoubleParamInterface *volts = limiter.vxThresholdVolts();
    QSignalSpy changed(volts, &DoubleParamInterface::valueChanged);

    // The gain alone moves the threshold in volts, so its listeners must hear of it although
    // nobody set the volts.
    ampGain.actionSet(20.0);
    QCOMPARE(changed.count(), 1);
    // 7.75 V is 20 dB above 0.775 V; with 20 dB of amplifier gain the device threshold is 0 dB.
    volts->actionSet(7.75);
    QCOMPARE(machine.writes.last().first, QStringLiteral("out/1/limiter/vx_threshold"));
    QVERIFY(std::abs(machine.writes.last().second.toDouble()) < 1e-9);

    // 0.775 V is 0 dB, and less 20 dB of gain that leaves -20 for the device. Read back, -20 + 20
    // gives 0 dB and so 0.775 V again.
    volts->actionSet(0.775);
    QVERIFY(std::abs(machine.writes.last().second.toDouble() + 20.0) < 1e-9);
    QVERIFY(changed.count() >= 2);
    QVERIFY(std::abs(volts->value() - 0.775) < 0.01);
}

// None of these has a usable decibel value: the logarithm of zero is minus infinity, that of a
// negative number is not a number, and the last two rows are not finite to begin with.
void TestChannelBlocks::processorThresholdRejectsNonPositiveVolts_data()
{
    QTest::addColumn<double>("volts");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -1.0;
    QTest::newRow("nan") << std::nan("");
    QTest::newRow("infinite") << HUGE_VAL;
}

void TestChannelBlocks::processorThresholdRejectsNonPositiveVolts()
{
    QFETCH(double, volts);
    ConnectedTestLease machine;
    DoubleMachineParameter ampGain(&machine, QStringLiteral("out/1/amplifier_gain"));
    Limiter limiter(&machine, true, &ampGain, QStringLiteral("out/1/limiter"));
    // QtTest fails the case if this message doesn't appear, so the warning is required, not just
    // silenced. It must be announced before the call that logs it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("vx threshold: invalid volts dropped"));
    limiter.vxThresholdVolts()->actionSet(volts);
    QVERIFY(machine.writes.isEmpty());
}

// The machine must not keep pointers to the parameters of a removed
// channel's blocks (a model change deletes outputs and inputs).
void TestChannelBlocks::deletedInputLeavesNothingRegistered()
{
    OfflineTestLease machine;
    // On the heap, so the test decides when the channel goes while the lease lives on to be asked.
    auto *input = new Input(&machine, 1);
    // One path from the channel itself, one from each kind of sub-block, and the plain preset
    // number.
    const QStringList paths = {"in/1/gain", "in/1/high_pass/freq", "in/1/low_shelf/2/gain",
                               "in/1/fir_high_shelf/enable", "in/1/eq/6/freq_hide", "in/1/preset_number"};
    // Without this first pass a misspelt path would count as unregistered later and the test would
    // pass for the wrong reason.
    for (const QString &p : paths)
        QVERIFY2(machine.registered(p), qPrintable(p));
    delete input;
    for (const QString &p : paths)
        QVERIFY2(!machine.registered(p), qPrintable(p));
}

namespace {
// Gains on the offline test machine: the shelves and cells of an input,
// cell 2 hidden by its loudspeaker preset.
struct EqFixture
{
    // The lease stands before the input because members are destroyed in reverse order, and the
    // input's parameters are registered with it.
    OfflineTestLease machine;
    Input input{&machine, 1};

    EqFixture()
    {
        input.lowShelf1()->gain()->actionSet(3.0);
        input.lowShelf2()->gain()->actionSet(-2.0);
        input.highShelf()->gain()->actionSet(1.5);
        input.highShelf()->enabled()->actionSet(true);
        // Each cell gets its own gain, -1 for index 0 down to -6 for index 5, so a value restored
        // to the wrong cell is noticed.
        for (int k = 0; k < Input::EqCellCount; ++k)
            input.eqCells().at(k)->gain()->actionSet(-1.0 - k);
        // Slot "eq/2" is index 1, the cell that hidden() returns. The flag is delivered as if by
        // the device, after the gains are set, so the hidden cell holds -2.
        machine.deliver(QStringLiteral("in/1/eq/2/freq_hide"), true);
        input.highPass()->freq()->actionSet(80.0);
    }
    Parametric *hidden() const { return input.eqCells().at(1); }
};
} // namespace

// The first toggle must flatten the visible EQ and remember it, and the second must bring back
// each gain and switch. The high pass is read beforehand, because it must not change at all.
void TestChannelBlocks::toggleBypassTwiceRestores()
{
    EqFixture f;
    Input &input = f.input;
    const double highPass = input.highPass()->freq()->value();

    input.toggleBypass();
    QVERIFY(input.isBypassed());
    QCOMPARE(input.lowShelf1()->gain()->value(), 0.0);
    // A shelf without an enable slot counts as off while bypassed, at gain 0; the FIR shelf is
    // switched off through its own flag.
    QVERIFY(!input.lowShelf1()->enabled()->value());
    QVERIFY(!input.highShelf()->enabled()->value());
    QCOMPARE(input.eqCells().at(0)->gain()->value(), 0.0);
    QCOMPARE(input.eqCells().at(5)->gain()->value(), 0.0);
    // The hidden cell and the high pass are left alone.
    QVERIFY(f.hidden()->enabled()->value());
    QVERIFY(f.hidden()->gain()->value() != 0.0);
    QCOMPARE(input.highPass()->freq()->value(), highPass);

    input.toggleBypass();
    QVERIFY(!input.isBypassed());
    QVERIFY(std::abs(input.lowShelf1()->gain()->value() - 3.0) < 0.01);
    QVERIFY(std::abs(input.lowShelf2()->gain()->value() + 2.0) < 0.01);
    QVERIFY(input.highShelf()->enabled()->value());
    for (int k = 0; k < Input::EqCellCount; ++k) {
        QVERIFY(input.eqCells().at(k)->enabled()->value());
        // The sum is zero when the cell is back at -1 - k: for k = 4, -5 + 1 + 4 = 0. The loop
        // includes the hidden cell, which has to be at -2 still.
        QVERIFY2(std::abs(input.eqCells().at(k)->gain()->value() + 1.0 + k) < 0.01, qPrintable(QString::number(k)));
    }
}

void TestChannelBlocks::resetEqKeepsHiddenAndDisabled()
{
    EqFixture f;
    Input &input = f.input;
    // A switched-off cell keeps the gain it remembers.
    input.eqCells().at(3)->enabled()->actionSet(false);
    // Switched off with 1.5 remembered, so the reset must pass over it as it does over the
    // disabled cell.
    input.highShelf()->enabled()->actionSet(false);

    input.resetEq();
    QCOMPARE(input.lowShelf1()->gain()->value(), 0.0);
    QCOMPARE(input.lowShelf2()->gain()->value(), 0.0);
    QCOMPARE(input.eqCells().at(0)->gain()->value(), 0.0);
    // Reset isn't the same as switching off: the cell is flat at 0 but still enabled, although
    // both properties write to the gain slot.
    QVERIFY(input.eqCells().at(0)->enabled()->value());
    QVERIFY(std::abs(input.highShelf()->gain()->value() - 1.5) < 0.01);
    // The hidden cell keeps its -2, since a reset must not alter what the loudspeaker preset
    // hides.
    QVERIFY(std::abs(f.hidden()->gain()->value() + 2.0) < 0.01);
    // Switching the cell on again brings back its own gain, not the reset.
    input.eqCells().at(3)->enabled()->actionSet(true);
    // Index 3 was given -1 - 3 = -4. A reset that had cleared the remembered gain as well would
    // show 0 here.
    QVERIFY(std::abs(input.eqCells().at(3)->gain()->value() + 4.0) < 0.01);
}

QTEST_GUILESS_MAIN(TestChannelBlocks)
#include "tst_channelblocks.moc"
