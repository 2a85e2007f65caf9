/*
 * Tests the value objects that views work with: machine-backed numbers, switches, texts and
 * choices, constants, and the filter switches, meter band and limiter lamp built on top of them. A
 * case calls actionSet() as a user's action, or setValue() or the lease's deliver() as the
 * machine's report, then checks the value, the signals and the lease's writes. The offline lease
 * answers inside the call, the connected one only when the case delivers. Parameters paced for
 * display take a value at once but signal it on a later tick, so those cases must let the event
 * loop run before counting signals.
 */
#include <QtTest>

#include <limits>

#include "alwaysfalse.h"
#include "boolmachineparameter.h"
#include "cellenablewithfreq.h"
#include "cellenablewithgain.h"
#include "codectable.h"
#include "constdoublevalue.h"
#include "constselectvalue.h"
#include "displaypacer.h"
#include "doublemachineparameter.h"
#include "limiteractivity.h"
#include "meterband.h"
#include "selectmachineparameter.h"
#include "stringmachineparameter.h"
#include "testleases.h"
#include "volatilestringparameter.h"

class TestParamInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void doubleOffline();
    void machineBackedWaitForTheAnswer();
    void stringRelaysChangesOnly();
    void selectOutsideTheChoices();
    void constants();
    void volatileString();
    void gainSwitch();
    void gainSwitchIgnoresZero();
    void freqSwitch_data();
    void freqSwitch();
    void freqSwitchReopensOnDeviceValue();
    void pacedForDisplay();
    void pacedDeletedDuringTick();
    void meterBandFollowsItsSource();
    void limiterActivityFollowsItsReports();

private:
    static QList<double> sentValues(const TestRootLease &lease, const QString &path);
};

QList<double> TestParamInterfaces::sentValues(const TestRootLease &lease, const QString &path)
{
    QList<double> values;
    for (const auto &w : lease.writes) {
        if (w.first == path)
            values << w.second.toDouble();
    }
    return values;
}

// actionSet() writes to the lease, whose offline answer arrives within the call, so value and
// signal can be checked directly after it. The second -3.0 comes back equal to the held value and
// is not announced again.
void TestParamInterfaces::doubleOffline()
{
    OfflineTestLease lease;
    DoubleMachineParameter gain(&lease, QStringLiteral("out/1/gain"));
    QSignalSpy changed(&gain, &DoubleParamInterface::valueChanged);

    gain.actionSet(-3.0);
    QCOMPARE(gain.value(), -3.0);
    QCOMPARE(changed.count(), 1);
    gain.actionSet(-3.0);
    QCOMPARE(changed.count(), 1);

    QCOMPARE(gain.slotPath(), QStringLiteral("out/1/gain"));
    QCOMPARE(gain.variantValue(), QVariant(-3.0));
    QCOMPARE(gain.parameter()->name(), QStringLiteral("out/1/gain"));
}

// On a connected lease actionSet() records the write and the switch stays true. Only the incoming
// value changes it, here the text "false", which is converted to the bool false before it is
// compared.
void TestParamInterfaces::machineBackedWaitForTheAnswer()
{
    ConnectedTestLease lease;
    BoolMachineParameter mute(&lease, QStringLiteral("in/1/mute"), true);
    QSignalSpy changed(&mute, &BoolParamInterface::valueChanged);

    mute.actionSet(false);
    QCOMPARE(mute.value(), true);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(lease.writes.size(), 1);
    QCOMPARE(lease.writes.first().second, QVariant(false));

    mute.setValue(QStringLiteral("false"));
    QCOMPARE(mute.value(), false);
    QCOMPARE(changed.count(), 1);
}

// The first "Fill" is a change from the empty text, the second equals it. Two deliveries thus give
// one valueChanged, and the interface's refreshed stays silent for both.
void TestParamInterfaces::stringRelaysChangesOnly()
{
    ConnectedTestLease lease;
    StringMachineParameter name(&lease, QStringLiteral("out/4/name"));
    QSignalSpy changed(&name, &StringParamInterface::valueChanged);
    QSignalSpy refreshed(&name, &StringParamInterface::refreshed);

    lease.deliver(QStringLiteral("out/4/name"), QStringLiteral("Fill"));
    lease.deliver(QStringLiteral("out/4/name"), QStringLiteral("Fill"));
    QCOMPARE(name.value(), QStringLiteral("Fill"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(refreshed.count(), 0);
}

void TestParamInterfaces::selectOutsideTheChoices()
{
    OfflineTestLease lease;
    // Starts at the second choice, so that falling back to the first one shows as a different
    // value.
    SelectMachineParameter type(&lease, QStringLiteral("out/2/output_type"), CodecTable::outputTypes(),
                                QStringLiteral("AES"));
    QCOMPARE(type.enumeration(), (QStringList{"Analog", "AES"}));
    QCOMPARE(type.value(), QStringLiteral("AES"));

    // Still sent; the conversion answers with the first choice.
    type.actionSet(QStringLiteral("Optical"));
    QCOMPARE(lease.writes.last().second, QVariant(QStringLiteral("Optical")));
    QCOMPARE(type.value(), QStringLiteral("Analog"));
}

// A constant accepts actionSet() and ignores it: neither its value nor its signal reacts. These
// objects need no lease.
void TestParamInterfaces::constants()
{
    ConstDoubleValue number(-12.5);
    QSignalSpy numberChanged(&number, &DoubleParamInterface::valueChanged);
    number.actionSet(3.0);
    QCOMPARE(number.value(), -12.5);
    QCOMPARE(numberChanged.count(), 0);

    ConstSelectValue select(QStringLiteral("Analog"));
    QSignalSpy selectChanged(&select, &SelectParamInterface::valueChanged);
    select.actionSet(QStringLiteral("AES"));
    QCOMPARE(select.value(), QStringLiteral("Analog"));
    QCOMPARE(select.enumeration(), QStringList{QStringLiteral("Analog")});
    QCOMPARE(selectChanged.count(), 0);

    // Collects addresses, so its size at the end tells how many different objects shared() handed
    // out.
    QSet<AlwaysFalse *> shared;
    for (int i = 0; i < AlwaysFalse::SharedCount; ++i) {
        AlwaysFalse *f = AlwaysFalse::shared(i);
        QSignalSpy changed(f, &BoolParamInterface::valueChanged);
        f->actionSet(true);
        QCOMPARE(f->value(), false);
        QCOMPARE(changed.count(), 0);
        shared.insert(f);
    }
    // Each index has an object of its own, and asking again for the same index gives the same
    // object.
    QCOMPARE(shared.size(), 3);
    QCOMPARE(AlwaysFalse::shared(1), AlwaysFalse::shared(1));
}

// A new object holds an empty text, so setting an empty one changes nothing, and "2 devices" set
// twice counts once. Only setValue() changes the text: actionSet() logs a debug message and leaves
// it as it is.
void TestParamInterfaces::volatileString()
{
    VolatileStringParameter text;
    QSignalSpy changed(&text, &StringParamInterface::valueChanged);
    text.setValue(QString());
    QCOMPARE(changed.count(), 0);
    text.setValue(QStringLiteral("2 devices"));
    text.setValue(QStringLiteral("2 devices"));
    QCOMPARE(changed.count(), 1);

    QTest::ignoreMessage(QtDebugMsg, "no actionSet on volatile strings");
    text.actionSet(QStringLiteral("other"));
    QCOMPARE(text.value(), QStringLiteral("2 devices"));
    QCOMPARE(changed.count(), 1);
}

// The switch is expressed through the gain alone: off sends 0.0, on sends the gain remembered from
// before. From -4.5 the lease therefore sees 0.0 and then -4.5.
void TestParamInterfaces::gainSwitch()
{
    OfflineTestLease lease;
    const QString path = QStringLiteral("in/1/eq/3/gain");
    DoubleMachineParameter gain(&lease, path, -4.5);
    CellEnableWithGain enabled(&gain);
    QSignalSpy changed(&enabled, &BoolParamInterface::valueChanged);
    QCOMPARE(enabled.value(), true);

    enabled.actionSet(false);
    QCOMPARE(enabled.value(), false);
    QCOMPARE(gain.value(), 0.0);
    QCOMPARE(sentValues(lease, path), QList<double>{0.0});

    enabled.actionSet(true);
    QCOMPARE(enabled.value(), true);
    QCOMPARE(gain.value(), -4.5);
    QCOMPARE(sentValues(lease, path), (QList<double>{0.0, -4.5}));

    // Already on, so nothing more is sent or announced: it stays at two writes and two changes.
    enabled.actionSet(true);
    QCOMPARE(sentValues(lease, path).size(), 2);
    QCOMPARE(changed.count(), 2);

    // Off, then the device reports a non-zero gain: back on, and the
    // remembered gain is sent.
    enabled.actionSet(false);
    // Emptied so that the check below sees only what switching back on sends, not the 0.0 of
    // switching off.
    lease.writes.clear();
    // The reported 2.0 does not last. It turns the switch on, which sends the remembered -4.5, and
    // the offline lease delivers that before this call returns.
    lease.deliver(path, 2.0);
    QCOMPARE(enabled.value(), true);
    QCOMPARE(sentValues(lease, path), QList<double>{-4.5});
    QCOMPARE(gain.value(), -4.5);
}

// A zero from the device does not turn off a switch that is on; here that takes actionSet(false).
// Once off, the device's zero is only the answer to the value sent and leaves it off.
void TestParamInterfaces::gainSwitchIgnoresZero()
{
    ConnectedTestLease lease;
    const QString path = QStringLiteral("out/1/eq/1/gain");
    DoubleMachineParameter gain(&lease, path, 3.0);
    CellEnableWithGain enabled(&gain);
    QSignalSpy changed(&enabled, &BoolParamInterface::valueChanged);

    lease.deliver(path, 0.0);
    QCOMPARE(enabled.value(), true);
    QCOMPARE(changed.count(), 0);
    QVERIFY(lease.writes.isEmpty());

    // On a connected machine the off value goes out and comes back later.
    enabled.actionSet(false);
    QCOMPARE(sentValues(lease, path), QList<double>{0.0});
    lease.deliver(path, 0.0);
    QCOMPARE(enabled.value(), false);
    // NaN is not equal to 0.0, so it counts as a non-zero gain and turns the switch back on.
    lease.deliver(path, qQNaN());
    QCOMPARE(enabled.value(), true);
}

// A filter is switched off by moving its frequency to one end of the range. The flag tells which
// end, not which filter: false means the low end, 20.0, and belongs to the high-pass, while true
// means 25585.0 and belongs to the low-pass.
void TestParamInterfaces::freqSwitch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("high");
    QTest::addColumn<double>("offFreq");

    QTest::newRow("high-pass") << "out/2/high_pass/freq" << false << 20.0;
    QTest::newRow("low-pass") << "out/2/low_pass/freq" << true << 25585.0;
}

void TestParamInterfaces::freqSwitch()
{
    QFETCH(QString, path);
    QFETCH(bool, high);
    QFETCH(double, offFreq);

    // Offline: the device's quantised off value comes straight back and
    // must not switch the filter on again.
    OfflineTestLease lease;
    DoubleMachineParameter freq(&lease, path, 1000.0);
    CellEnableWithFreq enabled(&freq, high);

    enabled.actionSet(false);
    QCOMPARE(sentValues(lease, path), QList<double>{offFreq});
    QCOMPARE(enabled.value(), false);
    // The value that comes back may differ slightly from the one sent, so the switch cannot
    // recognise its off value by exact comparison, and neither can this check.
    QVERIFY(qAbs(freq.value() - offFreq) < 1.0);

    // Sends the frequency remembered from before switching off, not the off value the parameter
    // holds at this point.
    enabled.actionSet(true);
    QCOMPARE(sentValues(lease, path), (QList<double>{offFreq, 1000.0}));
    QCOMPARE(enabled.value(), true);
    QCOMPARE(freq.value(), 1000.0);
}

// While the low-pass is off, a report of either end of the range, 20.0 or 25585.0, leaves it off
// and sends nothing. The 1000.0 in between turns it on, and the remembered 8000.0 is sent, not the
// reported value.
void TestParamInterfaces::freqSwitchReopensOnDeviceValue()
{
    ConnectedTestLease lease;
    const QString path = QStringLiteral("out/1/low_pass/freq");
    DoubleMachineParameter freq(&lease, path, 8000.0);
    CellEnableWithFreq enabled(&freq, true);

    enabled.actionSet(false);
    QCOMPARE(sentValues(lease, path), QList<double>{25585.0});
    lease.deliver(path, 20.0);
    lease.deliver(path, 25585.0);
    QCOMPARE(enabled.value(), false);
    // The single write is still the off value from actionSet(); the two reports added none.
    QCOMPARE(lease.writes.size(), 1);

    lease.deliver(path, 1000.0);
    QCOMPARE(enabled.value(), true);
    QCOMPARE(sentValues(lease, path), (QList<double>{25585.0, 8000.0}));
}

// A meter's changes reach the views together, once per display tick, with
// the latest value; a parameter deleted before the tick is skipped.
void TestParamInterfaces::pacedForDisplay()
{
    OfflineTestLease lease;
    DoubleMachineParameter meter(&lease, QStringLiteral("out/1/meter"));
    // Held by pointer so that it can be destroyed while its announcement is still waiting for the
    // tick.
    auto limiting = std::make_unique<BoolMachineParameter>(&lease, QStringLiteral("out/1/limiter/tmax_gain_reduction"));
    DoubleMachineParameter gain(&lease, QStringLiteral("out/1/gain"));
    meter.setPacedForDisplay(true);
    limiting->setPacedForDisplay(true);
    QSignalSpy meterChanged(&meter, &DoubleParamInterface::valueChanged);
    QSignalSpy gainChanged(&gain, &DoubleParamInterface::valueChanged);
    QSignalSpy limitingChanged(limiting.get(), &BoolParamInterface::valueChanged);
    QList<double> seen;
    // Reads the value at the moment of the signal, as a view would. Of -40, -30 and -20, set
    // within one tick, only -20 may turn up here.
    connect(&meter, &DoubleParamInterface::valueChanged, this, [&] { seen << meter.value(); });

    QElapsedTimer clock;
    clock.start();
    for (double level : {-40.0, -30.0, -20.0})
        meter.setValue(level);
    limiting->setValue(true);
    gain.setValue(-6.0);
    // The setting is not paced; the meter's value is already the latest.
    QCOMPARE(gainChanged.count(), 1);
    QCOMPARE(meterChanged.count(), 0);
    QCOMPARE(meter.value(), -20.0);
    // The lamp goes before the tick: nothing is called on it.
    limiting.reset();
    // Runs the event loop until the tick has come or the macro's timeout fails the case; without
    // it the signal could not arrive.
    QTRY_COMPARE(meterChanged.count(), 1);
    // Shows that the signal waited for a tick. The bound is only half an interval, which leaves
    // room for an inexact timer.
    QVERIFY(clock.elapsed() >= DisplayPacer::IntervalMs / 2);
    QCOMPARE(seen, QList<double>{-20.0});

    // A value equal to the shown one announces nothing; the next change one tick later.
    meter.setValue(-20.0);
    meter.setValue(-10.0);
    QTRY_COMPARE(meterChanged.count(), 2);
    // Stays three intervals longer, so that a surplus announcement on a later tick would be
    // counted.
    QTest::qWait(3 * DisplayPacer::IntervalMs);
    QCOMPARE(meterChanged.count(), 2);
    QCOMPARE(seen, (QList<double>{-20.0, -10.0}));
}

// A notification that deletes lamps waiting on the same tick: those are
// skipped, the others still hear; a lamp no view watches announces nothing,
// and one watched later hears the next change.
void TestParamInterfaces::pacedDeletedDuringTick()
{
    OfflineTestLease lease;
    std::vector<std::unique_ptr<BoolMachineParameter>> lamps;
    // Kept apart from the lamps, because the counts of deleted lamps are still read at the end.
    std::vector<int> heard(6, 0);
    for (int i = 0; i < 6; ++i) {
        lamps.push_back(std::make_unique<BoolMachineParameter>(
            &lease, QStringLiteral("out/%1/limiter/tmax_gain_reduction").arg(i + 1)));
        lamps.back()->setPacedForDisplay(true);
    }
    for (int i = 0; i < 5; ++i) {
        // The index is captured by value, as the loop variable is gone when the signal comes; the
        // counters and lamps outlive the tick and are captured by reference.
        connect(lamps[i].get(), &BoolParamInterface::valueChanged, this, [&, i] {
            ++heard[i];
            // Lamp 0 takes away one that has heard already and two that
            // still wait in this tick.
            if (i == 0) {
                // Lamp 0 must not be in this list, since it is still emitting its signal while
                // this runs.
                for (int gone : {1, 2, 3})
                    lamps[gone].reset();
            }
        });
    }
    // Lamp 2 posts first, then 0, 1, 3, 4; lamp 5 has no listener.
    for (int i : {2, 0, 1, 3, 4, 5})
        lamps[i]->setValue(true);
    // Lamp 4 is the last one with a listener to be notified, so once it has heard, the others have
    // had their turn. Lamp 2 hears first, then lamp 0, which deletes 1, 2 and 3; 1 and 3 are
    // skipped and 4 still hears.
    QTRY_COMPARE(heard[4], 1);
    QCOMPARE(heard, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    QVERIFY(!lamps[1] && !lamps[2] && !lamps[3]);

    // Lamp 5 took the value true earlier although nobody was told. The new spy gets no catch-up
    // signal for that, just the following change to false.
    QSignalSpy late(lamps[5].get(), &BoolParamInterface::valueChanged);
    QCOMPARE(lamps[5]->value(), true);
    lamps[5]->setValue(false);
    QTRY_COMPARE(late.count(), 1);
    QCOMPARE(lamps[5]->value(), false);
}

// A paced meter through the band a lamp shows: the band is announced only
// when it changes; a source that goes reads as no level. (The views' tests
// drive it from an object that is not a parameter.)
void TestParamInterfaces::meterBandFollowsItsSource()
{
    OfflineTestLease lease;
    auto meter = std::make_unique<DoubleMachineParameter>(&lease, QStringLiteral("out/1/meter"), -100.0);
    meter->setPacedForDisplay(true);
    MeterBand band;
    QSignalSpy bandChanged(&band, &MeterBand::bandChanged);
    // The band is the number of thresholds reached, and a level equal to a threshold has reached
    // it. So -100 gives 0, -30 gives 1, -14 gives 2 and -1 gives 3.
    band.setThresholds({ -60.0, -14.0, -1.0 });
    band.setSource(meter.get());
    QCOMPARE(band.band(), 0);
    struct Step
    {
        double level;
        int band;
    };
    // Levels the device's conversion keeps as they are.
    const QVector<Step> steps { { -70, 0 }, { -60, 1 }, { -30, 1 }, { -20, 1 }, { -14, 2 },
                                { -1, 3 },  { 0, 3 },   { -40, 1 }, { -200, 0 } };
    // Counts the announcements due so far. The nine steps give five: at -60, -14, -1, -40 and
    // -200. The others stay in the band already shown.
    int changes = 0;
    int shown = band.band();
    for (const Step &step : steps) {
        meter->setValue(step.level);
        // The meter itself holds the new level at once; only its signal waits for the tick.
        QCOMPARE(meter->value(), step.level);
        if (step.band != shown)
            ++changes;
        shown = step.band;
        // The meter is paced: its band follows on the next display tick.
        QTRY_COMPARE(band.band(), step.band);
        // Needed for the steps that keep their band: the check above then passes immediately,
        // before the tick on which an unwanted signal could still come.
        QTest::qWait(DisplayPacer::IntervalMs + 10);
        QCOMPARE(bandChanged.count(), changes);
    }

    // The last level was -200, so the band is 0 with or without a source. The -1.0 set afterwards
    // shows that a source attached again is followed again.
    band.setSource(nullptr);
    QCOMPARE(band.band(), 0);
    band.setSource(meter.get());
    QCOMPARE(band.band(), 0);
    meter->setValue(-1.0);
    QTRY_COMPARE(band.band(), 3);
    // Takes the band from 3 to 0 directly, without waiting for a tick, and clears the source
    // pointer.
    meter.reset();
    QCOMPARE(band.band(), 0);
    QCOMPARE(band.source(), nullptr);
    // Without thresholds there is none to reach, so the band is 0.
    band.setThresholds({});
    QCOMPARE(band.band(), 0);
}

// A limiter lamp through its activity: on while any report is on (a flag
// set, a gain reduction other than zero, or one not known), announced only
// when that changes; a report that goes leaves the others to decide.
void TestParamInterfaces::limiterActivityFollowsItsReports()
{
    OfflineTestLease lease(QStringLiteral("ArcoS"));
    auto flag = std::make_unique<BoolMachineParameter>(&lease, QStringLiteral("out/1/limiter/tmax_gain_reduction"),
                                                       false);
    auto reduction = std::make_unique<DoubleMachineParameter>(
        &lease, QStringLiteral("out/1/limiter/amp_protec_gain_reduction"), 0.0);
    flag->setPacedForDisplay(true);
    reduction->setPacedForDisplay(true);
    LimiterActivity activity;
    QSignalSpy activeChanged(&activity, &LimiterActivity::activeChanged);
    QSignalSpy sourcesChanged(&activity, &LimiterActivity::sourcesChanged);
    // The third entry holds no object and is left out, hence two sources after setting three.
    // Setting the same list again is not announced.
    const QVariantList sources { QVariant::fromValue<QObject *>(flag.get()),
                                 QVariant::fromValue<QObject *>(reduction.get()), QVariant() };
    activity.setSources(sources);
    QCOMPARE(activity.sources().size(), 2);
    QCOMPARE(sourcesChanged.count(), 1);
    activity.setSources(sources);
    QCOMPARE(sourcesChanged.count(), 1);
    QVERIFY(!activity.active());

    struct Step
    {
        bool flag;
        double reduction;
        bool active;
    };
    // Stands for a reduction that is not known. NaN is not equal to zero, so it turns the lamp on
    // just as a real reduction does.
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    const QVector<Step> steps { { true, 0, true },   { true, 3, true },       { false, 3, true },
                                { false, 0, false }, { false, -1.5, true },   { false, 0, false },
                                { false, unknown, true }, { false, 0, false } };
    // Counts the announcements due so far: six for the eight steps. The second and third steps add
    // none, because the reduction of 3 keeps the lamp on when the flag goes off.
    int changes = 0;
    bool shown = false;
    for (const Step &step : steps) {
        flag->setValue(step.flag);
        reduction->setValue(step.reduction);
        if (step.active != shown)
            ++changes;
        shown = step.active;
        // Both reports are paced: the lamp follows on the next display tick.
        QTRY_COMPARE(activity.active(), step.active);
        // Gives a signal that should not come time to arrive, for the steps that leave the lamp as
        // it was.
        QTest::qWait(DisplayPacer::IntervalMs + 10);
        QCOMPARE(activeChanged.count(), changes);
    }

    reduction->setValue(2.0);
    QTRY_VERIFY(activity.active());
    // The reduction was the only report still on, so the lamp goes off with it at once, without a
    // tick. The flag stays as a source and can light the lamp again below.
    reduction.reset();
    QVERIFY(!activity.active());
    QCOMPARE(activity.sources().size(), 1);
    flag->setValue(true);
    QTRY_VERIFY(activity.active());
    // The flag is still true here, but a lamp without sources is off.
    activity.setSources({});
    QVERIFY(!activity.active());
}

// Creates a QCoreApplication, whose event loop the display ticks and the waiting macros depend on;
// no display is needed.
QTEST_GUILESS_MAIN(TestParamInterfaces)
#include "tst_paraminterfaces.moc"
