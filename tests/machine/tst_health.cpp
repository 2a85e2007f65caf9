/*
 * Checks how an amplifier's readings become a health state, signals, requests to the device and a
 * load verdict. Values go in through takeValue on the MachineHealth or applyDeviceValue on its
 * Machine, and come out as state, reason, alarm and output events. MachineTestHost takes the
 * application's place: it supplies the timing, the session membership and the preset catalogue,
 * and keeps outgoing messages in sent, which the subscription test counts and orders. Tests that
 * need a host or machines build their own, so no state passes between tests. The load tests
 * compare impedance with a nominal, first as bare numbers, then from readings and presets.
 */
#include <QSignalSpy>
#include <QtTest>

#include "health.h"
#include "loadcheck.h"
#include "output.h"
#include "presetinfo.h"
#include "machinetesthost.h"

// Health without a network: values handed in as the device would report
// them, the states they give, the transitions the log hears and the polls.
class TstHealth : public QObject
{
    Q_OBJECT

private slots:
    void slotsOfEachFamily();
    // QtTest pairs a slot ending in _data with the slot of the same name without it and runs that
    // one once per row, so the two must be renamed together.
    void statesFromReadings_data();
    void statesFromReadings();
    void alarmRaisedAndCleared();
    void limiterDurationAndProtection();
    void subscribesOnlyConnectedSessionMachines();
    void disconnectionForgetsReadings();
    void loadClassification_data();
    void loadClassification();
    void loadCheckRowsFromTheCatalogue();
};

// The slot lists depend on the model name alone, so no machine is built here.
void TstHealth::slotsOfEachFamily()
{
    const QStringList amp = MachineHealth::machineSlots(QStringLiteral("ArcoS"));
    QVERIFY(amp.contains(QStringLiteral("worst_alarm")));
    QVERIFY(amp.contains(QStringLiteral("psu_temperature")));
    const QStringList proc = MachineHealth::machineSlots(QStringLiteral("Pelion"));
    QVERIFY(proc.contains(QStringLiteral("temperature")));
    QVERIFY(!proc.contains(QStringLiteral("worst_alarm"))); // amplifiers only
    // The whole list is compared, so a slot added, dropped or moved fails here. Outputs are
    // numbered from 1, as in the device's names.
    QCOMPARE(MachineHealth::outputSlots(QStringLiteral("ArcoL"), 4),
        (QStringList { "out/4/amplifier_clip", "out/4/limiter/amp_protec_reason",
            "out/4/overall_gain_reduction", "out/4/amplifier_impedance" }));
    QVERIFY(MachineHealth::outputSlots(QStringLiteral("Pelion"), 1).isEmpty());
}

// A row is one reading on top of a cool amplifier. The values sit on either side of the limits
// without pinning them: gain reduction -1.0 is still Ok and -4.0 warns.
void TstHealth::statesFromReadings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("reason");

    QTest::newRow("cool") << "temperature" << QVariant(45.0) << int(MachineHealth::Ok) << "";
    QTest::newRow("warm") << "temperature" << QVariant(70.0) << int(MachineHealth::Warning)
                          << "temperature 70.0 °C";
    QTest::newRow("hot psu") << "psu_temperature" << QVariant(90.0) << int(MachineHealth::Fault)
                             << "psu_temperature 90.0 °C";
    // This supply is judged by how far it falls: 5.2 is Ok, 4.6 warns, 3.9 is a fault. The reason
    // carries two decimals, where temperatures carry one.
    QTest::newRow("5 V fine") << "analog_5V" << QVariant(5.2) << int(MachineHealth::Ok) << "";
    QTest::newRow("5 V sagging") << "analog_5V" << QVariant(4.6) << int(MachineHealth::Warning)
                                 << "analog supply 4.60 V";
    QTest::newRow("5 V gone") << "analog_5V" << QVariant(3.9) << int(MachineHealth::Fault)
                              << "analog supply 3.90 V";
    QTest::newRow("alarm") << "worst_alarm" << QVariant(12) << int(MachineHealth::Fault) << "alarm 12";
    QTest::newRow("clip") << "out/2/amplifier_clip" << QVariant(true) << int(MachineHealth::Warning)
                          << "output 2: clip";
    QTest::newRow("limiting") << "out/3/overall_gain_reduction" << QVariant(-4.0)
                              << int(MachineHealth::Warning) << "output 3: limiting";
    QTest::newRow("light limiting") << "out/3/overall_gain_reduction" << QVariant(-1.0)
                                    << int(MachineHealth::Ok) << "";
    QTest::newRow("protection") << "out/1/limiter/amp_protec_reason" << QVariant(3)
                                << int(MachineHealth::Fault) << "output 1: protection (reason 3)";
}

void TstHealth::statesFromReadings()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(int, state);
    QFETCH(QString, reason);
    MachineTestHost host;
    Machine amp(&host, 7, QStringLiteral("ArcoS"));
    MachineHealth *health = amp.health();
    // Without any reading the state is Unknown, not Ok.
    QCOMPARE(health->state(), MachineHealth::Unknown);
    // A cool temperature first brings the state to Ok, so what follows is the row's doing. In the
    // temperature rows the second value replaces this one; in the others both are held, and the
    // bad reading must decide the state.
    QVERIFY(health->takeValue(QStringLiteral("temperature"), 40.0));
    QCOMPARE(health->state(), MachineHealth::Ok);
    QVERIFY(health->takeValue(name, value));
    QCOMPARE(int(health->state()), state);
    QCOMPARE(health->reason(), reason);
    // Not a health slot, or an output the model lacks: left alone.
    QVERIFY(!health->takeValue(QStringLiteral("in/1/gain"), 0.0));
    // False tells the caller that the name was not taken as a health reading.
    QVERIFY(!health->takeValue(QStringLiteral("out/9/amplifier_clip"), true));
}

// Signals follow changes of the code, not reports. The sequence 5, 5, 9, 0 gives raised 5,
// nothing, cleared 5 with raised 9, then cleared 9: two of each.
void TstHealth::alarmRaisedAndCleared()
{
    MachineTestHost host;
    Machine amp(&host, 7, QStringLiteral("ArcoL"));
    QSignalSpy raised(amp.health(), &MachineHealth::alarmRaised);
    QSignalSpy cleared(amp.health(), &MachineHealth::alarmCleared);
    // Through the machine, as a report would come: no parameter holds it.
    amp.applyDeviceValue(QStringLiteral("worst_alarm"), 5);
    amp.applyDeviceValue(QStringLiteral("worst_alarm"), 5); // the same alarm read again
    QCOMPARE(raised.count(), 1);
    QCOMPARE(amp.health()->alarm(), 5);
    amp.applyDeviceValue(QStringLiteral("worst_alarm"), 9); // another code replaces it
    amp.applyDeviceValue(QStringLiteral("worst_alarm"), 0);
    QCOMPARE(raised.count(), 2);
    QCOMPARE(cleared.count(), 2);
    // The cleared signal carries the code that went away, not the one that replaced it.
    QCOMPARE(cleared.at(0).at(0).toInt(), 5);
    QCOMPARE(cleared.at(1).at(0).toInt(), 9);
    QCOMPARE(amp.health()->state(), MachineHealth::Ok);
    // The health slots never enter the registry: sessions and pairing never see them.
    QVERIFY(!amp.parameter(QStringLiteral("worst_alarm")));
}

// Five readings give four events: -6.0 starts the limiter, -8.0 is still the same limiting and
// stays silent, 0.0 ends it, then reason 4 engages protection and reason 0 releases it.
void TstHealth::limiterDurationAndProtection()
{
    MachineTestHost host;
    Machine amp(&host, 7, QStringLiteral("ArcoS"));
    QSignalSpy events(amp.health(), &MachineHealth::outputEvent);
    amp.applyDeviceValue(QStringLiteral("out/2/overall_gain_reduction"), -6.0);
    amp.applyDeviceValue(QStringLiteral("out/2/overall_gain_reduction"), -8.0);
    amp.applyDeviceValue(QStringLiteral("out/2/overall_gain_reduction"), 0.0);
    amp.applyDeviceValue(QStringLiteral("out/2/limiter/amp_protec_reason"), 4);
    amp.applyDeviceValue(QStringLiteral("out/2/limiter/amp_protec_reason"), 0);
    QCOMPARE(events.count(), 4);
    QCOMPARE(events.at(0).at(1).toString(), QStringLiteral("limiter"));
    // The duration comes from real elapsed time, so only its form is checked, with one decimal.
    QVERIFY(events.at(1).at(2).toString().contains(QRegularExpression("released after \\d+\\.\\d s")));
    QCOMPARE(events.at(2).at(2).toString(), QStringLiteral("output 2 protection engaged, reason 4"));
    QCOMPARE(events.at(3).at(2).toString(), QStringLiteral("output 2 protection released"));
    // The outputs list counts from 0, so index 1 is output 2. With both conditions released it
    // must read ok again.
    QCOMPARE(amp.health()->outputs().at(1).toMap().value("stateName").toString(), QStringLiteral("ok"));
}

void TstHealth::subscribesOnlyConnectedSessionMachines()
{
    MachineTestHost host;
    MachineTiming timing;
    // A short poll interval lets the waits below span several polls: 120 ms covers two, 150 ms
    // about three.
    timing.healthPollIntervalMs = 50;
    host.setMachineTiming(timing);
    Machine amp(&host, 7, QStringLiteral("ArcoS"));
    Machine orphan(&host, 8, QStringLiteral("ArcoS"));
    // Handle 8 is now outside the session. Both machines get connected below, so membership is the
    // one difference between them.
    host.orphans.insert(8);
    // Counts from the first message on, as sent is not emptied in this test. The expected numbers
    // below are therefore running totals.
    const auto count = [&](int handle, ComMessage::Type type, const QString &name) {
        int n = 0;
        for (const ComMessage &m : qAsConst(host.sent))
            n += m.handle == handle && m.type == type && m.name == name;
        return n;
    };
    QTest::qWait(120);
    QCOMPARE(count(7, ComMessage::Subscribe, "worst_alarm"), 0); // not connected
    QCOMPARE(count(7, ComMessage::Read, "out/1/overall_gain_reduction"), 0);
    amp.setConnectionStatus(Machine::Connected);
    orphan.setConnectionStatus(Machine::Connected);
    // Taken before the health subscriptions are awaited, to tell the views' names from the health
    // ones in sent and to show later that the list did not change.
    const QStringList views = amp.currentSubscriptions();
    // The slow readings are subscribed once, each with a read for its value
    // now, after the views' own list; the two that move with the signal are
    // read at the low rate and never subscribed.
    QTRY_COMPARE(count(7, ComMessage::Subscribe, "worst_alarm"), 1);
    QCOMPARE(count(7, ComMessage::Read, "worst_alarm"), 1);
    QCOMPARE(count(7, ComMessage::Subscribe, "out/4/amplifier_impedance"), 1);
    QCOMPARE(count(7, ComMessage::Subscribe, "out/4/limiter/amp_protec_reason"), 1);
    // Positions in sent give the order. With no health subscription the second index stays -1 and
    // the check below fails, as it should.
    int lastViewSubscribe = -1, firstHealthSubscribe = -1;
    for (int i = 0; i < host.sent.size(); ++i) {
        const ComMessage &m = host.sent.at(i);
        if (m.handle != 7 || m.type != ComMessage::Subscribe)
            continue;
        if (views.contains(m.name))
            lastViewSubscribe = i;
        else if (firstHealthSubscribe < 0)
            firstHealthSubscribe = i;
    }
    QVERIFY(lastViewSubscribe >= 0 && firstHealthSubscribe > lastViewSubscribe);
    QTRY_VERIFY(count(7, ComMessage::Read, "out/4/overall_gain_reduction") >= 3);
    // No wait of its own: the clip reads must already have reached three when output 4's gain
    // reduction has.
    QVERIFY(count(7, ComMessage::Read, "out/2/amplifier_clip") >= 3);
    QCOMPARE(count(7, ComMessage::Subscribe, "out/4/overall_gain_reduction"), 0);
    QCOMPARE(count(7, ComMessage::Subscribe, "out/2/amplifier_clip"), 0);
    QCOMPARE(count(7, ComMessage::Subscribe, "worst_alarm"), 1); // no re-subscription per poll
    // The orphan's health is neither subscribed nor read.
    QCOMPARE(count(8, ComMessage::Subscribe, "worst_alarm"), 0);
    QCOMPARE(count(8, ComMessage::Read, "out/1/overall_gain_reduction"), 0);
    // The views' list is what it was: health slots ride beside it.
    QCOMPARE(amp.currentSubscriptions(), views);

    // A change of view replaces (cancels) every subscription: the health
    // ones follow once, however many replacements the turn made.
    host.view.workspaceViewId = WorkspaceView::MonitoringView;
    // Two replacements without a return to the event loop between them must lead to one new health
    // subscription, so the total goes from 1 to 2, not 3.
    amp.updateSubscriptions(false, {});
    amp.updateSubscriptions(true, {});
    QTRY_COMPARE(count(7, ComMessage::Subscribe, "worst_alarm"), 2);
    // Gives a surplus subscription time to show up, as the wait above ends at the first moment the
    // count is 2.
    QTest::qWait(20);
    QCOMPARE(count(7, ComMessage::Subscribe, "worst_alarm"), 2);
    int lastCancel = -1, lastAlarm = -1;
    for (int i = 0; i < host.sent.size(); ++i) {
        const ComMessage &m = host.sent.at(i);
        if (m.handle == 7 && m.type == ComMessage::CancelSubscriptions)
            lastCancel = i;
        if (m.handle == 7 && m.type == ComMessage::Subscribe && m.name == QLatin1String("worst_alarm"))
            lastAlarm = i;
    }
    // A health subscription sent before the last cancel would be dropped by it, leaving the alarm
    // unwatched.
    QVERIFY(lastAlarm > lastCancel);

    amp.setConnectionStatus(Machine::Disconnected);
    // Counted right after the disconnection, with no event loop turn between, so any later read
    // comes from a poll that should have stopped.
    const int before = count(7, ComMessage::Read, "out/1/overall_gain_reduction");
    QTest::qWait(150);
    QCOMPARE(count(7, ComMessage::Read, "out/1/overall_gain_reduction"), before);
    // On reconnection they are subscribed and read again.
    amp.setConnectionStatus(Machine::Connected);
    // The third follows the first connection and the change of view. Each of the three came with
    // its own read.
    QTRY_COMPARE(count(7, ComMessage::Subscribe, "worst_alarm"), 3);
    QCOMPARE(count(7, ComMessage::Read, "worst_alarm"), 3);
}

void TstHealth::disconnectionForgetsReadings()
{
    MachineTestHost host;
    Machine amp(&host, 7, QStringLiteral("ArcoS"));
    amp.setConnectionStatus(Machine::Connected);
    amp.applyDeviceValue(QStringLiteral("worst_alarm"), 3);
    amp.applyDeviceValue(QStringLiteral("out/1/amplifier_impedance"), 7.5);
    QCOMPARE(amp.health()->impedance(1), 7.5);
    // Spied on from here, after the alarm was raised, so that just the disconnection is observed.
    QSignalSpy cleared(amp.health(), &MachineHealth::alarmCleared);
    amp.setConnectionStatus(Machine::Disconnected);
    QCOMPARE(cleared.count(), 0); // the device cleared nothing
    QCOMPARE(amp.health()->alarm(), 0);
    QCOMPARE(amp.health()->state(), MachineHealth::Unknown);
    // -1 stands for no measurement, the value that the load check below classifies as unknown.
    QCOMPARE(amp.health()->impedance(1), -1.0);
}

void TstHealth::loadClassification_data()
{
    QTest::addColumn<double>("measured");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<QString>("result");
    QTest::newRow("on the nominal") << 8.0 << 8.0 << "pass";
    QTest::newRow("within the tolerance") << 6.0 << 8.0 << "pass";
    QTest::newRow("top of the tolerance") << 10.4 << 8.0 << "pass";
    QTest::newRow("extra cabinet") << 4.0 << 8.0 << "low";
    QTest::newRow("short") << 0.4 << 8.0 << "low";
    QTest::newRow("one of two drivers lost") << 8.0 << 4.0 << "high";
    QTest::newRow("open") << 150.0 << 8.0 << "high";
    QTest::newRow("not measured") << -1.0 << 8.0 << "unknown";
    QTest::newRow("no nominal (FLAT)") << 8.0 << 0.0 << "unknown";
    // Comparisons with NaN are false, so range checks alone could let it through as a pass.
    QTest::newRow("not a number") << qQNaN() << 8.0 << "unknown";
}

void TstHealth::loadClassification()
{
    QFETCH(double, measured);
    QFETCH(double, nominal);
    QFETCH(QString, result);
    // Compared as text, so the rows can hold plain strings and a failure prints readable words.
    QCOMPARE(LoadCheck::resultText(LoadCheck::classify(measured, nominal)), result);
}

// Rows of an amplifier: the catalogue's nominal of each way its outputs
// carry, a two-way variant on consecutive outputs taking each way's own.
void TstHealth::loadCheckRowsFromTheCatalogue()
{
    MachineTestHost host;
    Machine amp(&host, 7, QStringLiteral("ArcoS"));
    const PresetInfo *sub = host.presetLibrary().presetByName(QStringLiteral("V218 SUB"));
    const PresetInfo *v8 = host.presetLibrary().presetByName(QStringLiteral("V8"));
    QVERIFY(sub && v8);
    // Names and ids are parallel lists: the position of a variant's name gives its id. The name
    // must exist, since indexOf gives -1 for a missing one and at() does not accept that.
    const int cardioid = sub->variantIds().at(sub->variantNames().indexOf(QStringLiteral("CARDIOID")));
    const int fullRange = v8->variantIds().at(v8->variantNames().indexOf(QStringLiteral("FULL RANGE")));
    // The same variant on two neighbouring outputs: the first carries its first way and the second
    // its other way.
    amp.outputList().at(0)->setPresetId(cardioid);
    amp.outputList().at(1)->setPresetId(cardioid);
    amp.outputList().at(2)->setPresetId(fullRange);
    amp.outputList().at(3)->setPresetId(1); // FLAT
    // Output 2 reads 8.0 and the others 4.2. Against a nominal of 4.0 that makes 4.2 a pass (ratio
    // 1.05) and 8.0 high (ratio 2).
    for (int n = 1; n <= 4; ++n)
        amp.applyDeviceValue(QStringLiteral("out/%1/amplifier_impedance").arg(n), n == 2 ? 8.0 : 4.2);
    const QList<LoadCheck::Row> rows = LoadCheck::checkMachine(amp, host.presetLibrary());
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).nominalOhms, 4.0);
    QCOMPARE(rows.at(0).result, LoadCheck::Result::Pass);
    QCOMPARE(rows.at(1).nominalOhms, 4.0); // the rear way: one of its two drivers gone
    QCOMPARE(rows.at(1).result, LoadCheck::Result::High);
    QCOMPARE(rows.at(2).loudspeaker, QStringLiteral("V8"));
    QCOMPARE(rows.at(2).result, LoadCheck::Result::Low); // a second box on the line
    // Output 4 has a reading of 4.2 too, but FLAT has no nominal to hold it against.
    QCOMPARE(rows.at(3).result, LoadCheck::Result::Unknown);
    Machine proc(&host, 8, QStringLiteral("Pelion"));
    // A processor has no output health slots, so it gives no rows at all rather than unknown ones.
    QVERIFY(LoadCheck::checkMachine(proc, host.presetLibrary()).isEmpty());
}

// Runs on a QCoreApplication: no display is needed, yet there is an event loop for the poll timers
// and the QTRY waits. The moc file is included because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TstHealth)
#include "tst_health.moc"
