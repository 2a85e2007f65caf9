/*
 * Checks what a Machine sends when its subscription list is recomputed, and what happens to its
 * parameters when no device is connected. A test sets the view, the orphans and the current
 * machine on a MachineTestHost, triggers a recompute, then inspects host.sent and
 * currentSubscriptions(). Expected lists come from SubscriptionLists::subscriptionList or from the
 * machine's own stored list, with a few names spelled out as anchors. host.sent accumulates, so
 * tests clear it after their set-up to count only the step under test.
 */
#include <QSignalSpy>
#include <QtTest>

#include "machine.h"
#include "machinetesthost.h"
#include "parameter.h"
#include "slotmap.h"
#include "subscriptionlists.h"

namespace {

// The traffic of one replacement of the subscriptions, as the device must see it.
QList<ComMessage> expectedSend(int handle, const QStringList &list, const QStringList &extraReads)
{
    // Messages carry a 16-bit handle, so a larger one would wrap here: 70000 would become 4464.
    // The callers pass 12, 4 and 5.
    const quint16 h = quint16(handle);
    QList<ComMessage> out;
    out << ComMessage(h, ComMessage::CancelSubscriptions, QString());
    // For a list {x, y} and an extra read z the result is Cancel, Subscribe x, Read x, Subscribe
    // y, Read y, Read z: 1 + 2 * 2 + 1 = 6 messages. An extra name that is also in the list is
    // read twice.
    for (const QString &name : list)
        out << ComMessage(h, ComMessage::Subscribe, name) << ComMessage(h, ComMessage::Read, name);
    for (const QString &name : extraReads)
        out << ComMessage(h, ComMessage::Read, name);
    return out;
}

// Compares message by message so a failure names the first wrong one.
void compareTraffic(const QList<ComMessage> &actual, const QList<ComMessage> &expected)
{
    // Stopping at the shorter list keeps at() in range; the size check after the loop catches a
    // missing or surplus tail.
    for (int i = 0; i < qMin(actual.size(), expected.size()); ++i) {
        const ComMessage &a = actual.at(i);
        const ComMessage &e = expected.at(i);
        // A failed check returns from this helper only, so the calling test runs on after the
        // failure is recorded. The text shows type and name; if these look equal, the handle or
        // the value differs.
        QVERIFY2(a.type == e.type && a.name == e.name && a.handle == e.handle && a.value == e.value,
                 qPrintable(QStringLiteral("message %1: got type %2 \"%3\", expected type %4 \"%5\"")
                                .arg(i)
                                .arg(a.type)
                                .arg(a.name)
                                .arg(e.type)
                                .arg(e.name)));
    }
    QCOMPARE(actual.size(), expected.size());
}

// Keeps the order of sending, so callers can ask for the last Read. The size of the result also
// serves as a count of messages of one type.
QStringList names(const QList<ComMessage> &messages, int type)
{
    QStringList out;
    for (const ComMessage &m : messages) {
        if (m.type == type)
            out << m.name;
    }
    return out;
}

} // namespace

// QtTest runs each private slot as a test and fills its rows from the slot of the same name ending
// in _data. Tests share no state: each builds its own host, declared before the machines that
// point to it so that it outlives them.
class TstMachineSubscriptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ComMessage::registerMetaType(); }

    void connectedSendOrder_data();
    void connectedSendOrder();
    void enteringConnectedAndModelChangeForce();
    void unchangedListSendsNothing();
    void switchingCurrentMachine();
    void offlineSendQuantisesLocally_data();
    void offlineSendQuantisesLocally();
    void firmwareVersionOnMachineSetupPage_data();
    void firmwareVersionOnMachineSetupPage();
};

void TstMachineSubscriptions::connectedSendOrder_data()
{
    // Each row must stream its values in this column order and with these exact types, which is
    // why the view enums are cast to int.
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("orphan");
    QTest::addColumn<bool>("current");
    QTest::addColumn<int>("workspace");
    QTest::addColumn<int>("settings");
    QTest::addColumn<int>("subEq");
    QTest::addColumn<QStringList>("extraReads");
    // Only the first names of the list are fixed here; the rest is checked against
    // SubscriptionLists.
    QTest::addColumn<QStringList>("head");

    const QStringList overlays = {QStringLiteral("overlays")};
    QTest::newRow("orphan ArcoS, monitoring, gains")
        << "ArcoS" << true << false << int(WorkspaceView::MonitoringView) << int(SettingsView::Gains) << 0
        << QStringList() << QStringList{"name", "out/1/mute", "out/1/meter", "out/1/limiter/amp_protec_gain_reduction"};
    // The extra read "overlays" is also in the list, so it is expected once with its subscription
    // and once more at the end.
    QTest::newRow("session Pelion, not current, set-up")
        << "Pelion" << false << false << int(WorkspaceView::SetupView) << int(SettingsView::Gains) << 0 << overlays
        << QStringList{"name", "metadata", "overlays", "in/1/meter", "in/1/name"};
    QTest::newRow("session PelionF, current, EQ of output 5")
        << "PelionF" << false << true << int(WorkspaceView::TuningView) << int(SettingsView::Equalizers) << 5
        << QStringList{"overlays", "in/1/group/1/gain"} << QStringList{"name", "metadata", "overlays"};
}

// A connected machine cancels everything first, then subscribes and reads
// each name in list order, then reads the extra names.
void TstMachineSubscriptions::connectedSendOrder()
{
    QFETCH(QString, model);
    QFETCH(bool, orphan);
    QFETCH(bool, current);
    QFETCH(int, workspace);
    QFETCH(int, settings);
    QFETCH(int, subEq);
    QFETCH(QStringList, extraReads);
    QFETCH(QStringList, head);

    MachineTestHost host;
    host.view.workspaceViewId = workspace;
    host.view.settingsViewId = settings;
    host.view.subSettingsEqId = subEq;
    if (orphan)
        host.orphans.insert(12);
    Machine m(&host, 12, model);
    if (current)
        host.current = &m;
    m.setHandleAndStatus(12, Machine::Connected);
    // Entering Connected sends a list by itself; clearing leaves only the traffic of the explicit
    // call below.
    host.sent.clear();

    // Forced, because the list stored on connecting may already equal this one and an unforced
    // call would then send nothing.
    m.updateSubscriptions(true, extraReads);

    const QStringList list = SubscriptionLists::subscriptionList(model, orphan, current, host.view);
    // mid() quietly returns fewer names when the list is short, so the length is checked first.
    QVERIFY(list.size() > head.size());
    QCOMPARE(list.mid(0, head.size()), head);
    QCOMPARE(m.currentSubscriptions(), list);
    compareTraffic(host.sent, expectedSend(12, list, extraReads));
    // The settings page counts for the current machine only: output 5's EQ must be listed, while
    // the session machine that is not current must lack in/1/gain although the Gains page is open.
    if (current)
        QVERIFY(list.contains(QStringLiteral("out/5/eq/8/gain")));
    else if (!orphan)
        QVERIFY(!list.contains(QStringLiteral("in/1/gain")));
}

// Entering Connected and a model change send the whole list again even
// when the stored one is the same.
void TstMachineSubscriptions::enteringConnectedAndModelChangeForce()
{
    MachineTestHost host;
    host.orphans.insert(4);
    Machine m(&host, 4, QStringLiteral("Pelion"));
    // The list is stored even while disconnected, which gives the later forced send something
    // identical to compare with.
    m.updateSubscriptions(false, QStringList());
    const QStringList pelionList = m.currentSubscriptions();
    QVERIFY(!pelionList.isEmpty());
    QVERIFY(host.sent.isEmpty()); // Disconnected: nothing goes out

    m.setConnectionStatus(Machine::Connected);
    compareTraffic(host.sent, expectedSend(4, pelionList, {}));

    // Only a virtual machine may change its model; the forced send follows it.
    Machine v(&host, 70000, QStringLiteral("Pelion"));
    // The machine must be current for the limiter page to enter its list; the names checked before
    // and after the model change come from that page.
    host.current = &v;
    host.view.settingsViewId = SettingsView::Limiters;
    v.updateSubscriptions(false, QStringList());
    QVERIFY(v.currentSubscriptions().contains(QStringLiteral("out/8/amplifier_gain")));
    v.actionSetModel(QStringLiteral("ArcoL"));
    QCOMPARE(v.currentSubscriptions(),
             SubscriptionLists::subscriptionList(QStringLiteral("ArcoL"), false, true, host.view));
    QVERIFY(v.currentSubscriptions().contains(QStringLiteral("out/4/limiter/vx_threshold_volts")));
    // The old list reached out/8; after the change no name of the old model's higher outputs may
    // remain, with out/5 as the sample.
    QVERIFY(!v.currentSubscriptions().contains(QStringLiteral("out/5/delay_oem")));
}

// Without a change of list nothing is sent, and the extra reads are dropped
// with it; a change sends, and force always sends.
void TstMachineSubscriptions::unchangedListSendsNothing()
{
    MachineTestHost host;
    Machine m(&host, 5, QStringLiteral("ArcoL"));
    m.setHandleAndStatus(5, Machine::Connected);
    m.updateSubscriptions(true, QStringList());
    host.sent.clear();

    // The view has not changed since the forced call, so the list is equal and "overlays" must not
    // go out on its own.
    m.updateSubscriptions(false, {QStringLiteral("overlays")});
    QVERIFY(host.sent.isEmpty());

    host.view.workspaceViewId = WorkspaceView::MonitoringView;
    m.updateSubscriptions(false, {QStringLiteral("overlays")});
    QCOMPARE(host.sent.first().type, int(ComMessage::CancelSubscriptions));
    // Extra reads follow those of the list, so the last Read must be the extra one.
    QCOMPARE(names(host.sent, ComMessage::Read).last(), QStringLiteral("overlays"));
    QVERIFY(names(host.sent, ComMessage::Subscribe).contains(QStringLiteral("out/4/meter")));

    host.sent.clear();
    m.updateSubscriptions(true, QStringList());
    compareTraffic(host.sent, expectedSend(5, m.currentSubscriptions(), {}));
}

// As the system does it: the previous current machine is recomputed without
// its settings page, the new one with it.
void TstMachineSubscriptions::switchingCurrentMachine()
{
    MachineTestHost host;
    Machine a(&host, 1, QStringLiteral("ArcoS"));
    Machine b(&host, 2, QStringLiteral("ArcoS"));
    a.setHandleAndStatus(1, Machine::Connected);
    b.setHandleAndStatus(2, Machine::Connected);
    // The current machine is null while the old one is recomputed, so its settings page drops out;
    // the new one is set before its own recompute, so its page comes in. This order also puts the
    // old machine's traffic first.
    auto select = [&](Machine *next) {
        Machine *old = host.current;
        host.current = nullptr;
        if (old)
            old->updateSubscriptions(false, QStringList());
        host.current = next;
        if (next)
            next->updateSubscriptions(false, QStringList());
    };

    // The EQ page of output 6 shows nothing on a four-output amplifier:
    // neither list changes, and the switch costs no traffic.
    host.view.settingsViewId = SettingsView::Equalizers;
    host.view.subSettingsEqId = 6;
    a.updateSubscriptions(true, QStringList());
    b.updateSubscriptions(true, QStringList());
    // Set directly, without a recompute: the lists were stored before either machine was made
    // current, and this EQ page adds no names, so they still hold.
    host.current = &a;
    host.sent.clear();
    select(&b);
    QVERIFY(host.sent.isEmpty());

    // A page with content: both machines are replaced, old one first.
    host.view.subSettingsEqId = 2;
    // Brings b, now current, to the page of output 2 first, so that the switch has something to
    // remove from it.
    b.updateSubscriptions(false, QStringList());
    host.sent.clear();
    select(&a);
    QCOMPARE(host.sent.first().handle, quint16(2));
    QCOMPARE(host.sent.last().handle, quint16(1));
    QVERIFY(!b.currentSubscriptions().contains(QStringLiteral("out/2/eq/1/freq")));
    QVERIFY(a.currentSubscriptions().contains(QStringLiteral("out/2/eq/1/freq")));
    // One cancel per machine: each list is replaced exactly once.
    QCOMPARE(names(host.sent, ComMessage::CancelSubscriptions).size(), 2);
}

void TstMachineSubscriptions::offlineSendQuantisesLocally_data()
{
    QTest::addColumn<int>("handle");
    // 65540 exceeds the 16-bit handle range, whereas 40 fits but its machine never enters
    // Connected. Both must behave alike.
    QTest::newRow("virtual") << 65540;
    QTest::newRow("disconnected") << 40;
}

// Without a connection a send reaches no device: the listed parameters and
// the extra reads take the value the slot would store, and nothing else changes.
void TstMachineSubscriptions::offlineSendQuantisesLocally()
{
    QFETCH(int, handle);
    MachineTestHost host;
    Machine m(&host, handle, QStringLiteral("Pelion"));
    host.current = &m;
    host.view.settingsViewId = SettingsView::Gains;
    host.sent.clear();

    const QString listed = QStringLiteral("out/3/gain");
    const QString extra = QStringLiteral("in/2/eq/4/freq");
    // Neither on the gains page nor among the extra reads, so it shows that other parameters stay
    // untouched.
    const QString unlisted = QStringLiteral("in/1/eq/1/gain");
    m.parameter(listed)->setValue(-3.14159);
    m.parameter(extra)->setValue(1234.567);
    m.parameter(unlisted)->setValue(1.23456);

    m.updateSubscriptions(true, {extra, QStringLiteral("no/such/slot")});
    QVERIFY(host.sent.isEmpty());
    QVERIFY(m.currentSubscriptions().contains(listed));

    const SlotMap &map = SlotMap::slotMapForModel(QStringLiteral("Pelion"));
    for (const QString &name : {listed, extra}) {
        const SlotDef &def = map.slotByName(name);
        const QVariant value = m.parameter(name)->value();
        // A value the slot can store survives encoding and decoding unchanged, so equality here
        // means the parameter already holds the quantised value.
        QCOMPARE(def.decode(def.encode(value)), value);
    }
    QVERIFY(m.parameter(listed)->value().toDouble() != -3.14159);
    // The value may move only by a small step: -3.1 would pass, being 0.04159 away, and -3.3 would
    // fail at 0.15841.
    QVERIFY(qAbs(m.parameter(listed)->value().toDouble() + 3.14159) < 0.1);
    QVERIFY(m.parameter(extra)->value().toDouble() != 1234.567);
    QCOMPARE(m.parameter(unlisted)->value().toDouble(), 1.23456);
}

void TstMachineSubscriptions::firmwareVersionOnMachineSetupPage_data()
{
    // The signal is expected only when the machine is current and the set-up page is open; the
    // other rows break at least one of these conditions.
    QTest::addColumn<int>("settings");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("orphan");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("current, machine set-up") << int(SettingsView::MachineSetup) << true << false << true;
    QTest::newRow("current, gains") << int(SettingsView::Gains) << true << false << false;
    QTest::newRow("not current, machine set-up") << int(SettingsView::MachineSetup) << false << false << false;
    QTest::newRow("orphan, machine set-up") << int(SettingsView::MachineSetup) << false << true << false;
}

// The machine set-up page shows the firmware version: a recompute for it
// tells the view to read it again, even when nothing is sent.
void TstMachineSubscriptions::firmwareVersionOnMachineSetupPage()
{
    QFETCH(int, settings);
    QFETCH(bool, current);
    QFETCH(bool, orphan);
    QFETCH(bool, emitted);
    MachineTestHost host;
    host.view.settingsViewId = settings;
    if (orphan)
        host.orphans.insert(3);
    Machine m(&host, 3, QStringLiteral("PelionF"));
    if (current)
        host.current = &m;
    // Stores the list before the spy exists, so a signal from this call is not counted and the
    // second call finds the list unchanged.
    m.updateSubscriptions(true, QStringList());
    QSignalSpy spy(&m, &Machine::firmwareVersionChanged);
    m.updateSubscriptions(false, QStringList());
    QCOMPARE(spy.count(), emitted ? 1 : 0);
}

// Runs the tests under a QCoreApplication, without a GUI. The moc include has to follow the class,
// since its Q_OBJECT declaration is in this .cpp.
QTEST_GUILESS_MAIN(TstMachineSubscriptions)
#include "tst_machinesubscriptions.moc"
