/*
 * Exercises Machine against MachineTestHost, a test host whose sent list collects the messages a
 * machine sends and whose flags and counters show how pairing and status changes reach it. Tests
 * push device messages in through handleComMessage, applyDeviceValue or applyDeviceValues, then
 * look at parameter values, connection status, signal spies and the sent list. Handles up to 65535
 * start Disconnected and those from 65536 start Virtual, so the handle a test picks decides
 * whether writes take effect locally or go out. Whether the handle is in host.orphans decides if a
 * connect leads to Connected or to Refreshing.
 */
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "input.h"
#include "limiter.h"
#include "machine.h"
#include "machinetesthost.h"
#include "output.h"
#include "parameter.h"
#include "presetlibrary.h"
#include "slotmap.h"

// Lets the enum travel in a QVariant, which the data columns and QFETCH rely on. It has to stand
// at global scope and before the first use of the type in a column.
Q_DECLARE_METATYPE(Machine::ConnectionStatus)

namespace {
QVariant paramValue(const Machine &m, const QString &name)
{
    const Parameter *p = m.parameter(name);
    return p ? p->value() : QVariant();
}

// Builds a value message as the device would send it. The cast keeps the low 16 bits of the
// handle, so 65536 would turn into 0; the tests calling this use small network handles such as 7
// or 20.
ComMessage valueMsg(const Machine &m, const QString &name, const QVariant &value)
{
    return ComMessage(quint16(m.handle()), ComMessage::Write, name, value);
}

// Passes a value through the slot's own encoding and back, which gives the value as the device
// format can hold it. Tests use it to get the rounded result without hard-coding a step size.
QVariant roundTrip(const QString &model, const QString &name, const QVariant &value)
{
    const SlotDef &def = SlotMap::slotMapForModel(model).slotByName(name);
    return def.decode(def.encode(value));
}
} // namespace

// QtTest runs the private slots as test functions, with initTestCase first and each _data slot
// supplying the rows for the function it is named after. Each test builds its own host and
// machines, so the functions can be run alone or in another order.
class TstMachine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ComMessage::registerMetaType(); }

    void newMachineStatus_data();
    void newMachineStatus();
    void orphanConnectRefreshesAndCompletesOnDeviceHandle();
    void sessionMachineRefreshingBuffersValues();
    void incomingValueByStatus_data();
    void incomingValueByStatus();
    void disconnectAndUnknownType();
    void writeByStatus();
    void setModelToAmplifierRestoresLayoutAndDefaults();
    void setModelBackBeforeDeferredDeletionKeepsRegistrations();
    void setModelOnConnectedMachineRefused();
    void modulesAndCompatibility();
    void slotNameClasses_data();
    void slotNameClasses();
    void sessionJsonExcludesAndRoundTrips_data();
    void sessionJsonExcludesAndRoundTrips();
    void sessionJsonMalformed();
    void overlaysFlushAndCheck();
    void positionAndBasicActions();
    void registryRules();
    void deviceValueBySlotIndex();
    void deviceValueRecords_data();
    void deviceValueRecords();
};

// The rows sit on both sides of the boundary between network and virtual handles: 65535 is the
// largest value that fits 16 bits, and 65536 is the first one beyond it.
void TstMachine::newMachineStatus_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<Machine::ConnectionStatus>("status");
    QTest::newRow("network, lowest") << 0 << Machine::Disconnected;
    QTest::newRow("network, highest") << 65535 << Machine::Disconnected;
    QTest::newRow("virtual, first") << 65536 << Machine::Virtual;
}

void TstMachine::newMachineStatus()
{
    QFETCH(int, handle);
    QFETCH(Machine::ConnectionStatus, status);
    MachineTestHost host;
    Machine m(&host, handle, QStringLiteral("Pelion"));
    QCOMPARE(m.connectionStatus(), status);
    // A new machine counts as refreshed before any device has answered; only a connect clears the
    // flag.
    QVERIFY(m.isRefreshed());
    QVERIFY(host.sent.isEmpty());
    QCOMPARE(m.inputList().size(), 4);
    QCOMPARE(m.outputList().size(), 8);
    QCOMPARE(m.presetList().size(), 50);
    // Outputs take their preset ids from the initial outputs metadata.
    QCOMPARE(m.outputList().at(7)->presetId(), 1);
    QCOMPARE(m.outputList().at(7)->syncId(), 0);
}

void TstMachine::orphanConnectRefreshesAndCompletesOnDeviceHandle()
{
    MachineTestHost host;
    // Listing the handle as an orphan makes the connect go straight to Connected. Without it the
    // machine would enter Refreshing and hold values back, as
    // sessionMachineRefreshingBuffersValues shows.
    host.orphans.insert(7);
    Machine m(&host, 7, QStringLiteral("Pelion"));
    // The spies are created before the connect so that they also catch the change of isRefreshed
    // to false.
    QSignalSpy refreshed(&m, &Machine::refreshed);
    QSignalSpy isRefreshed(&m, &Machine::isRefreshedChanged);

    m.handleComMessage(ComMessage(7, ComMessage::Connected));
    QCOMPARE(m.connectionStatus(), Machine::Connected);
    QVERIFY(!m.isRefreshed());
    QCOMPARE(refreshed.count(), 0);

    // One read per refreshable slot in name order, then "device_handle" last.
    QStringList expected;
    // parameterNames() is sorted, so filtering it gives the expected reads in the order they must
    // be sent.
    for (const QString &name : m.parameterNames()) {
        if (Machine::isRefreshableParameter(name))
            expected << name;
    }
    expected << QStringLiteral("device_handle");
    // Entering Connected first renews the subscriptions (cancel, then a
    // subscribe and a read per name); the refresh follows.
    const int subscriptionTraffic = 1 + 2 * m.currentSubscriptions().size();
    // Guards the offset above: with no subscriptions it would be 1, and the test would no longer
    // prove that the subscribe and read pairs come before the refresh. With 10 names, for example,
    // 21 messages are skipped.
    QVERIFY(m.currentSubscriptions().size() > 0);
    QCOMPARE(host.sent.first().type, int(ComMessage::CancelSubscriptions));
    QStringList reads;
    for (const ComMessage &msg : host.sent.mid(subscriptionTraffic)) {
        QCOMPARE(msg.type, int(ComMessage::Read));
        QCOMPARE(msg.handle, quint16(7));
        reads << msg.name;
    }
    QCOMPARE(reads, expected);
    // These three would already be missing from the expected list if isRefreshableParameter
    // excludes them; naming them here pins that down independently of the function that built the
    // list.
    QVERIFY(!reads.contains(QStringLiteral("locate")));
    QVERIFY(!reads.contains(QStringLiteral("in/1/meter")));
    QVERIFY(!reads.contains(QStringLiteral("preset/1/data")));

    // Other answers do not complete the refresh; the device handle does.
    m.handleComMessage(valueMsg(m, QStringLiteral("in/1/gain"), -3.0));
    QVERIFY(!m.isRefreshed());
    QCOMPARE(paramValue(m, QStringLiteral("in/1/gain")).toDouble(), -3.0);
    // The length is given explicitly because the first byte is zero; without it the array would be
    // built as a C string and end up empty.
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
    QVERIFY(m.isRefreshed());
    QCOMPARE(refreshed.count(), 1);
    // Two changes: to false on the connect and back to true on the device handle. The gain answer
    // in between must not add one.
    QCOMPARE(isRefreshed.count(), 2);

    // A second connected notice is logged and refreshes again.
    host.sent.clear();
    // The expected text has to be announced before the call that logs it, and the test fails if
    // the message never comes.
    QTest::ignoreMessage(QtCriticalMsg, "received a Connect message while already connected");
    m.handleComMessage(ComMessage(7, ComMessage::Connected));
    QCOMPARE(host.sent.last().name, QStringLiteral("device_handle"));
    QVERIFY(!m.isRefreshed());
}

void TstMachine::sessionMachineRefreshingBuffersValues()
{
    MachineTestHost host;
    // Starts as false so that the check after the connect proves the machine set it.
    host.donePairing = false;
    Machine m(&host, 9, QStringLiteral("ArcoS"));
    // Keeps the offline value, which has to survive the buffering and the comparison at the end.
    const QVariant before = paramValue(m, QStringLiteral("in/1/gain"));

    m.handleComMessage(ComMessage(9, ComMessage::Connected));
    // Handle 9 is not among the orphans, so the machine has values of its own to compare with the
    // device's and does not take the incoming ones over directly.
    QCOMPARE(m.connectionStatus(), Machine::Refreshing);
    QVERIFY(!m.isRefreshed());
    QVERIFY(host.donePairing);
    QVERIFY(host.incompletePairing);

    m.handleComMessage(valueMsg(m, QStringLiteral("in/1/gain"), -12.0));
    // A second answer for the same slot replaces the first in the buffer: -12.0 is followed by
    // -11.0, and -11.0 is what remains.
    m.handleComMessage(valueMsg(m, QStringLiteral("in/1/gain"), -11.0));
    QCOMPARE(paramValue(m, QStringLiteral("in/1/gain")), before);
    QCOMPARE(m.refreshBuffer().value(QStringLiteral("in/1/gain")).toDouble(), -11.0);

    // What the device left unanswered is read again, twice, before the
    // comparison (the refresh's last answer closes each round).
    for (int round = 0; round < 2; ++round) {
        // Emptied in each round so that the checks below see only the reads of that round.
        host.sent.clear();
        m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x09", 2)));
        QCOMPARE(m.connectionStatus(), Machine::Refreshing);
        QVERIFY(!m.isRefreshed());
        QVERIFY(!host.sent.isEmpty());
        QCOMPARE(host.sent.last().name, QStringLiteral("device_handle"));
        // in/2/gain never got an answer and has to be asked for again, while in/1/gain is already
        // in the buffer and must not be. Sending everything again would pass the first check but
        // fail the second.
        QVERIFY(std::any_of(host.sent.cbegin(), host.sent.cend(),
            [](const ComMessage &msg) { return msg.name == QLatin1String("in/2/gain"); }));
        QVERIFY(std::none_of(host.sent.cbegin(), host.sent.cend(),
            [](const ComMessage &msg) { return msg.name == QLatin1String("in/1/gain"); }));
    }

    // The device's values differ from the offline ones: the machine ends dirty
    // and keeps its own values.
    host.sent.clear();
    // This is the third device handle answer: the first two each started another round of reads,
    // and this one ends the refresh even though slots such as in/2/gain are still unanswered.
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x09", 2)));
    // No third round.
    QVERIFY(std::none_of(host.sent.cbegin(), host.sent.cend(),
        [](const ComMessage &msg) { return msg.name == QLatin1String("device_handle"); }));
    QCOMPARE(m.connectionStatus(), Machine::ConnectedDirty);
    // ConnectedDirty counts as refreshed: the reading is over, although the difference from the
    // device is still unresolved.
    QVERIFY(m.isRefreshed());
    QVERIFY(m.refreshBuffer().isEmpty());
    QCOMPARE(paramValue(m, QStringLiteral("in/1/gain")), before);
}

// Applied means the value reaches the parameter, buffered means it lands in refreshBuffer. No
// status does both.
void TstMachine::incomingValueByStatus_data()
{
    QTest::addColumn<Machine::ConnectionStatus>("status");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("buffered");
    QTest::newRow("Virtual") << Machine::Virtual << true << false;
    QTest::newRow("Connected") << Machine::Connected << true << false;
    QTest::newRow("Disconnected") << Machine::Disconnected << true << false;
    QTest::newRow("Refreshing") << Machine::Refreshing << false << true;
    // Here the value is dropped altogether: the parameter keeps its own value and nothing is
    // buffered for later.
    QTest::newRow("ConnectedDirty") << Machine::ConnectedDirty << false << false;
    QTest::newRow("ResolvingConflicts") << Machine::ResolvingConflicts << true << false;
}

void TstMachine::incomingValueByStatus()
{
    QFETCH(Machine::ConnectionStatus, status);
    QFETCH(bool, applied);
    QFETCH(bool, buffered);
    MachineTestHost host;
    Machine m(&host, 3, QStringLiteral("Pelion"));
    // Puts the machine into the wanted status directly, so no connect message, refresh or
    // subscription traffic is involved.
    m.setHandleAndStatus(3, status);
    const double before = paramValue(m, QStringLiteral("in/1/gain")).toDouble();

    m.handleComMessage(valueMsg(m, QStringLiteral("in/1/gain"), -7.5));
    // In the rows with applied set, the parameter must read -7.5; in the others it must still hold
    // the value taken before the message.
    QCOMPARE(paramValue(m, QStringLiteral("in/1/gain")).toDouble(), applied ? -7.5 : before);
    QCOMPARE(m.refreshBuffer().contains(QStringLiteral("in/1/gain")), buffered);

    // The address is kept whatever the status.
    m.handleComMessage(valueMsg(m, QStringLiteral("ip_address"), QStringLiteral("10.1.2.3")));
    QCOMPARE(m.ipAddress(), QStringLiteral("10.1.2.3"));
    // Names nobody registered are ignored.
    m.handleComMessage(valueMsg(m, QStringLiteral("no/such/slot"), 1));
}

void TstMachine::disconnectAndUnknownType()
{
    MachineTestHost host;
    host.orphans.insert(4);
    Machine m(&host, 4, QStringLiteral("PelionF"));
    m.handleComMessage(ComMessage(4, ComMessage::Connected));
    // The host is told once per status change, so the count goes to 1 on the connect and to 2 on
    // the disconnect.
    QCOMPARE(host.statusCalls, 1);
    m.handleComMessage(ComMessage(4, ComMessage::Disconnected));
    QCOMPARE(m.connectionStatus(), Machine::Disconnected);
    QCOMPARE(host.statusCalls, 2);
    // The text must match exactly, including the two spaces before the number.
    QTest::ignoreMessage(QtInfoMsg, "Unhandled message type  4");
    m.handleComMessage(ComMessage(4, ComMessage::Heartbeat));
    // An unhandled message type is only logged and leaves the status alone.
    QCOMPARE(m.connectionStatus(), Machine::Disconnected);
}

void TstMachine::writeByStatus()
{
    MachineTestHost host;
    Machine virt(&host, 70000, QStringLiteral("Pelion"));
    const QVariant expected = roundTrip(QStringLiteral("Pelion"), QStringLiteral("out/2/gain"), 1.234);
    // Makes sure 1.234 is not exactly representable in this slot. If it were, the next comparison
    // could not tell whether writeParameter had rounded the value.
    QVERIFY(expected.toDouble() != 1.234);
    virt.writeParameter(QStringLiteral("out/2/gain"), 1.234);
    QCOMPARE(paramValue(virt, QStringLiteral("out/2/gain")), expected);
    // Writing to an unknown name is a silent no-op, and a virtual machine sends nothing for known
    // names either.
    virt.writeParameter(QStringLiteral("no/such/slot"), 1.0);
    QVERIFY(host.sent.isEmpty());

    // A connected machine sends and waits for the echo.
    host.orphans.insert(5);
    Machine net(&host, 5, QStringLiteral("Pelion"));
    net.handleComMessage(ComMessage(5, ComMessage::Connected));
    host.sent.clear();
    const QVariant before = paramValue(net, QStringLiteral("out/2/gain"));
    net.writeParameter(QStringLiteral("out/2/gain"), 1.234);
    QCOMPARE(host.sent.size(), 1);
    // The message carries the value as given, 1.234, not the rounded one a virtual machine would
    // store.
    QCOMPARE(host.sent.first(), ComMessage(5, ComMessage::Write, QStringLiteral("out/2/gain"), 1.234));
    // The parameter changes only when the device reports the value back, so right after the write
    // it still reads as before.
    QCOMPARE(paramValue(net, QStringLiteral("out/2/gain")), before);
}

void TstMachine::setModelToAmplifierRestoresLayoutAndDefaults()
{
    MachineTestHost host;
    Machine m(&host, 65536, QStringLiteral("Pelion"));
    const QJsonObject defaults = host.presetLibrary().readDefaultsFile();
    // QPointer turns null when its object is deleted, which is how the test later sees the outputs
    // disappear without touching freed memory.
    QPointer<Output> out5 = m.outputList().at(4);
    QPointer<Output> out8 = m.outputList().at(7);
    // These values move away from what the machine started with, so that the reset by the model
    // change can be seen. The name is set too, because it must survive.
    m.writeParameter(QStringLiteral("in/2/gain"), -20.0);
    m.writeParameter(QStringLiteral("out/1/delay"), 5.0);
    m.actionSetName(QStringLiteral("Stage left"));
    QSignalSpy modelChanged(&m, &Machine::modelChanged);
    QSignalSpy outputsChanged(&m, &Machine::outputsChanged);
    QSignalSpy oddChanged(&m, &Machine::oddOutputsChanged);
    QSignalSpy inputsChanged(&m, &Machine::inputsChanged);

    m.actionSetModel(QStringLiteral("ArcoS"));
    QCOMPARE(m.modelName(), QStringLiteral("ArcoS"));
    QCOMPARE(modelChanged.count(), 1);
    // Going from eight outputs to four is reported once for the whole list, not once per removed
    // output.
    QCOMPARE(outputsChanged.count(), 1);
    QCOMPARE(oddChanged.count(), 1);
    // Both models have four inputs, so the input list is not reported as changed.
    QCOMPARE(inputsChanged.count(), 0);
    QCOMPARE(m.inputList().size(), 4);
    QCOMPARE(m.outputList().size(), 4);
    // Odd outputs are counted from 1, so outputs 1 and 3 sit at list positions 0 and 2.
    QCOMPARE(m.oddOutputList(), (QList<Output *>{m.outputList().at(0), m.outputList().at(2)}));
    QVERIFY(!m.parameter(QStringLiteral("out/5/gain")));
    // Removed outputs survive until the event loop runs.
    QVERIFY(out5 && out8);
    // The removed outputs are deleted from the event loop, not at once, so code still holding a
    // pointer during the model change does not lose it mid-call. QTRY_VERIFY keeps the loop
    // running until both are gone.
    QTRY_VERIFY(!out5 && !out8);

    for (const QString &name : {QStringLiteral("in/2/gain"), QStringLiteral("out/1/delay")}) {
        // The expected value is looked up for the new model, ArcoS. The validity check comes first
        // because an invalid default would otherwise read as 0.0.
        const QVariant def = PresetLibrary::channelDefault(defaults, name, QStringLiteral("ArcoS"));
        QVERIFY2(def.isValid(), qPrintable(name));
        QCOMPARE(paramValue(m, name).toDouble(), def.toDouble());
    }
    QCOMPARE(m.name(), QStringLiteral("Stage left"));

    // Same count again: nothing more changes.
    m.actionSetModel(QStringLiteral("ArcoL"));
    // ArcoS and ArcoL both have four outputs, so the count stays at the 1 from the first change.
    QCOMPARE(outputsChanged.count(), 1);
}

void TstMachine::setModelBackBeforeDeferredDeletionKeepsRegistrations()
{
    MachineTestHost host;
    Machine m(&host, 65540, QStringLiteral("Pelion"));
    const QStringList namesBefore = m.parameterNames();
    const QStringList sessionBefore = m.toSessionJson().toObject().keys();
    // The message handler is a plain function pointer, so its lambda cannot capture anything. Both
    // the collected texts and the previous handler have to be static for it to reach them.
    static QStringList criticals;
    // Cleared because a static list would keep its contents if the function ran again in the same
    // process.
    criticals.clear();
    static QtMessageHandler previous = nullptr;
    // Collects critical messages and passes everything on to the handler that was installed
    // before, so QtTest still sees the output.
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (type == QtCriticalMsg)
            criticals << text;
        previous(type, context, text);
    });

    // Across the families and back in one turn of the event loop: the first
    // rebuild's objects are still waiting for their deletion.
    m.actionSetModel(QStringLiteral("ArcoS"));
    m.actionSetModel(QStringLiteral("Pelion"));
    QCOMPARE(m.outputList().size(), 8);
    QCOMPARE(m.oddOutputList().size(), 4);
    QTest::qWait(0);
    // Forces out any deletion still pending, so the old objects are gone before the checks. If
    // their destruction removed entries by name alone, it would take away the registrations of the
    // objects that replaced them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(previous);
    QVERIFY2(criticals.isEmpty(), qPrintable(criticals.join(QLatin1String(" | "))));

    // Every slot is registered again, on every output (the kept outputs 1 to 4
    // rebuilt their processor settings; 5 to 8 are new), and stored in the session.
    QCOMPARE(m.parameterNames(), namesBefore);
    QCOMPARE(m.toSessionJson().toObject().keys(), sessionBefore);
    for (int n = 1; n <= 8; ++n) {
        const QString out = QStringLiteral("out/%1/").arg(n);
        // Slot names count outputs from 1, the list from 0.
        Output *output = m.outputList().at(n - 1);
        // Device values reach the objects the views hold.
        m.applyDeviceValue(out + QStringLiteral("amplifier_gain"), 3.0);
        m.applyDeviceValue(out + QStringLiteral("limiter/vx_threshold"), -9.0);
        // Taken from the parameter's own enumeration, so the value is one it accepts on any
        // output.
        const QString type = output->type()->enumeration().constLast();
        m.applyDeviceValue(out + QStringLiteral("output_type"), type);
        QCOMPARE(output->type()->value(), type);
        QCOMPARE(output->amplifierGain()->value(), 3.0);
        // The -6.0 equals the applied threshold of -9.0 plus the applied gain of 3.0, so the
        // expected result is about 0.388. It is compared with a tolerance because it comes out of
        // a power function.
        QVERIFY(qAbs(output->limiter()->vxThresholdVolts()->value() - std::pow(10.0, -6.0 / 20.0) * 0.775) < 1e-9);
        QVERIFY(Machine::isRefreshableParameter(out + QStringLiteral("amplifier_gain")));
    }
    // Output 6 is one of those created anew, so a write has to find its new parameter as well.
    m.writeParameter(QStringLiteral("out/6/gain"), -2.0);
    QCOMPARE(paramValue(m, QStringLiteral("out/6/gain")).toDouble(),
             roundTrip(QStringLiteral("Pelion"), QStringLiteral("out/6/gain"), -2.0).toDouble());
}

void TstMachine::setModelOnConnectedMachineRefused()
{
    MachineTestHost host;
    host.orphans.insert(11);
    Machine m(&host, 11, QStringLiteral("Pelion"));
    m.handleComMessage(ComMessage(11, ComMessage::Connected));
    QSignalSpy modelChanged(&m, &Machine::modelChanged);
    // A refused change shows only as this critical message: the model, the output count and the
    // signal count must all stay as they were.
    QTest::ignoreMessage(QtCriticalMsg, "Attempt to change model on a paired machine!");
    m.actionSetModel(QStringLiteral("ArcoS"));
    QCOMPARE(m.modelName(), QStringLiteral("Pelion"));
    QCOMPARE(m.outputList().size(), 8);
    QCOMPARE(modelChanged.count(), 0);
}

void TstMachine::modulesAndCompatibility()
{
    MachineTestHost host;
    Machine m(&host, 65536, QStringLiteral("Pelion"));
    // Entry i is the source of output i + 1. DSP A and DSP C feed two outputs each, DSP B and DSP
    // D one each, so neither pair matches in length.
    const QStringList routing = {"DSP A", "DSP A", "DSP B", "None", "DSP C", "DSP C", "DSP D", "None"};
    for (int i = 0; i < routing.size(); ++i)
        m.writeParameter(QStringLiteral("out/%1/source").arg(i + 1), routing.at(i));
    m.stereoLinkAb()->actionSet(QStringLiteral("true"));
    m.stereoLinkCd()->actionSet(QStringLiteral("true"));
    QCOMPARE(m.stereoLinkAb()->value(), QStringLiteral("true"));

    // The indexes are positions in the output list: DSP C is on outputs 5 and 6, which gives 4 and
    // 5.
    QCOMPARE(m.moduleIndexList(QStringLiteral("DSP C")), (QList<int>{4, 5}));
    QCOMPARE(m.moduleIndexList(QStringLiteral("DSP A")), (QList<int>{0, 1}));
    QCOMPARE(m.moduleLength(QStringLiteral("DSP B")), 1);
    // A module that no output uses has length 0 rather than being an error.
    QCOMPARE(m.moduleLength(QStringLiteral("DSP X")), 0);

    QSignalSpy ab(&m, &Machine::isABCompatibleChanged);
    QSignalSpy cd(&m, &Machine::isCDCompatibleChanged);
    // This call does more than answer: on a mismatch, here two outputs against one, it also sets
    // the link back to false and signals the change. The link therefore has to be read after it.
    QVERIFY(!m.isABCompatible());
    QCOMPARE(m.stereoLinkAb()->value(), QStringLiteral("false"));
    QCOMPARE(ab.count(), 1);
    // The C and D pair is mismatched in the same way, but this call leaves its link at true and
    // sends no signal.
    QVERIFY(!m.isCDCompatible());
    QCOMPARE(m.stereoLinkCd()->value(), QStringLiteral("true"));
    QCOMPARE(cd.count(), 0);

    // Output 4 had no source. Giving it DSP B makes the lengths 2 and 2, so the link set next is
    // allowed to stay.
    m.writeParameter(QStringLiteral("out/4/source"), QStringLiteral("DSP B"));
    m.stereoLinkAb()->actionSet(QStringLiteral("true"));
    QVERIFY(m.isABCompatible());
    QCOMPARE(m.stereoLinkAb()->value(), QStringLiteral("true"));
    QCOMPARE(ab.count(), 2);
}

// The four answers narrow from left to right: in every row, once one is false the ones after it
// are false too. A slot in the session, for example, is also part of the configuration and
// refreshable.
void TstMachine::slotNameClasses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("refreshable");
    QTest::addColumn<bool>("configuration");
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("configFile");
    QTest::newRow("gain") << "in/1/gain" << "Pelion" << true << true << true << true;
    QTest::newRow("name") << "name" << "Pelion" << true << true << true << false;
    QTest::newRow("metadata") << "metadata" << "ArcoS" << true << true << true << false;
    QTest::newRow("overlays") << "overlays" << "Pelion" << true << true << false << false;
    QTest::newRow("group slot") << "in/2/group/3/gain" << "Pelion" << true << true << false << false;
    // Not refreshable by this test, although a refresh reads it. The refresh adds it itself as the
    // last read, because its answer marks the end.
    QTest::newRow("device handle") << "device_handle" << "Pelion" << false << false << false << false;
    // On a Pelion the output type is refreshed and stored for output 1 but not for output 2.
    QTest::newRow("output type 2") << "out/2/output_type" << "Pelion" << false << false << false << false;
    QTest::newRow("output type 1") << "out/1/output_type" << "Pelion" << true << true << true << true;
    QTest::newRow("output type amp") << "out/1/output_type" << "ArcoS" << true << false << false << false;
    QTest::newRow("locate") << "locate" << "Pelion" << false << false << false << false;
    QTest::newRow("power") << "power_on" << "ArcoL" << true << false << false << false;
    QTest::newRow("meter") << "out/3/meter" << "Pelion" << false << false << false << false;
    QTest::newRow("firmware") << "firmware_version" << "Pelion" << false << false << false << false;
    QTest::newRow("gain reduction") << "out/1/limiter/xmax_gain_reduction" << "Pelion" << false << false << false
                                    << false;
    QTest::newRow("preset") << "preset/4/data" << "Pelion" << false << false << false << false;
    QTest::newRow("bridge") << "out/1/amplifier_bridge" << "ArcoS" << true << false << false << false;
    QTest::newRow("vx amp") << "out/1/limiter/vx_threshold_volts" << "ArcoSF" << true << false << false << false;
    QTest::newRow("vx proc") << "out/1/limiter/vx_threshold" << "PelionF" << true << true << true << true;
    // An amplifier has no output 5, yet the slot still counts as refreshable, since that answer
    // depends on the name alone. The model comes into play from the configuration class onwards.
    QTest::newRow("out 5 amp") << "out/5/gain" << "ArcoLF" << true << false << false << false;
    QTest::newRow("model name") << "model_name" << "Pelion" << true << false << false << false;
}

void TstMachine::slotNameClasses()
{
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(bool, refreshable);
    QFETCH(bool, configuration);
    QFETCH(bool, session);
    QFETCH(bool, configFile);
    // Only this function takes no model; the other three can answer differently for the same name
    // on different models.
    QCOMPARE(Machine::isRefreshableParameter(name), refreshable);
    QCOMPARE(Machine::isConfigurationParameter(name, model), configuration);
    QCOMPARE(Machine::isSessionParameter(name, model), session);
    QCOMPARE(Machine::isConfigFileParameter(name, model), configFile);
}

void TstMachine::sessionJsonExcludesAndRoundTrips_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("Pelion") << "Pelion";
    QTest::newRow("ArcoS") << "ArcoS";
}

void TstMachine::sessionJsonExcludesAndRoundTrips()
{
    QFETCH(QString, model);
    MachineTestHost host;
    Machine m(&host, 65537, model);
    m.actionSetName(QStringLiteral("FOH"));
    m.actionSetPosition(QPoint(450, 125));
    m.writeParameter(QStringLiteral("in/3/gain"), -4.5);
    m.writeParameter(QStringLiteral("out/2/mute"), true);
    const QJsonObject json = m.toSessionJson().toObject();

    QCOMPARE(json.value(QStringLiteral("model_name")).toString(), model);
    QCOMPARE(json.value(QStringLiteral("handle")).toInt(), 65537);
    QVERIFY(json.contains(QStringLiteral("in/3/gain")));
    QVERIFY(json.contains(QStringLiteral("name")));
    QVERIFY(json.contains(QStringLiteral("metadata")));
    // Matches the group slots below an input, such as in/2/group/3/gain, which belong to the
    // overlays and not to the session.
    const QRegularExpression groupSlot(QStringLiteral("^in/\\d+/group/\\d+/"));
    for (const QString &key : json.keys()) {
        QVERIFY2(key != QLatin1String("power_on") && key != QLatin1String("locate")
                     && key != QLatin1String("overlays") && !key.endsWith(QLatin1String("/meter"))
                     && !key.startsWith(QLatin1String("preset/")) && !groupSlot.match(key).hasMatch(),
                 qPrintable(key));
        // Amplifier sessions must also leave out the processor's output settings. On a Pelion
        // these keys are allowed, so the check is skipped there.
        if (!Machine::isProcessorModel(model)) {
            QVERIFY2(!key.contains(QLatin1String("output_type")) && !key.contains(QLatin1String("amplifier_gain"))
                         && !key.contains(QLatin1String("vx_threshold")),
                     qPrintable(key));
        }
    }

    // fromSessionJson hands over ownership of the new machine, or returns null when it cannot make
    // one; the scoped pointer covers both.
    QScopedPointer<Machine> copy(Machine::fromSessionJson(&host, json));
    QVERIFY(copy);
    QCOMPARE(copy->connectionStatus(), Machine::Virtual);
    QCOMPARE(copy->name(), QStringLiteral("FOH"));
    QCOMPARE(copy->position(), QPoint(450, 125));
    // Saving the copy again has to give the same object, which covers every stored slot and not
    // just the few checked by name.
    QCOMPARE(copy->toSessionJson().toObject(), json);
    QVERIFY(host.sent.isEmpty());
}

void TstMachine::sessionJsonMalformed()
{
    MachineTestHost host;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown model name"));
    QVERIFY(!Machine::fromSessionJson(&host, QJsonValue(QStringLiteral("junk"))));
    // Each announcement covers a single message, so the second failing call needs its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown model name"));
    QVERIFY(!Machine::fromSessionJson(&host, QJsonObject{{"model_name", "Toaster"}, {"handle", 3}}));

    // Wrong member types and nulls leave the defaults; the machine is still made.
    QScopedPointer<Machine> m(Machine::fromSessionJson(
        &host, QJsonObject{{"model_name", "ArcoL"}, {"in/1/gain", QJsonValue()}, {"name", QJsonArray{1, 2}}}));
    QVERIFY(m);
    // The object has no handle, so it becomes 0. That is in the network range, which is why the
    // status is Disconnected and not Virtual.
    QCOMPARE(m->handle(), 0);
    QCOMPARE(m->connectionStatus(), Machine::Disconnected);
}

void TstMachine::overlaysFlushAndCheck()
{
    MachineTestHost host;
    host.orphans.insert(20);
    Machine m(&host, 20, QStringLiteral("Pelion"));
    // While disconnected, the flush is refused with this message and nothing is queued for later.
    QTest::ignoreMessage(QtInfoMsg, "Can't clear overlays because of a disconnection");
    m.flushOverlays();
    QVERIFY(host.sent.isEmpty());

    m.handleComMessage(ComMessage(20, ComMessage::Connected));
    host.sent.clear();
    m.flushOverlays();
    // Four inputs with twelve groups of thirteen slots make 624 writes, and the overlays slot adds
    // one, giving 625.
    QCOMPARE(host.sent.size(), 4 * 12 * 13 + 1);
    QCOMPARE(host.sent.at(0).name, QStringLiteral("in/1/group/1/delay"));
    // Position 12 is the thirteenth and last slot of the first group, so position 13 starts group
    // 2 and position 623 ends group 12 of input 4.
    QCOMPARE(host.sent.at(12).name, QStringLiteral("in/1/group/1/polarity"));
    QCOMPARE(host.sent.at(12).value, QVariant(false));
    QCOMPARE(host.sent.at(13).name, QStringLiteral("in/1/group/2/delay"));
    QCOMPARE(host.sent.at(4 * 12 * 13 - 1).name, QStringLiteral("in/4/group/12/polarity"));
    // The overlays slot goes last, after the individual group values have been reset.
    QCOMPARE(host.sent.last().name, QStringLiteral("overlays"));
    QCOMPARE(host.sent.last().value.value<GroupsMetadata>(), GroupsMetadata());

    QSignalSpy cleared(&m, &Machine::overlaysCleared);
    QSignalSpy failed(&m, &Machine::overlaysClearedFailed);
    GroupsMetadata member;
    // A single set flag is enough for the metadata to differ from the default, and so for the
    // clearing to count as failed.
    member.isInModulesGroup[2][5] = true;
    m.handleComMessage(valueMsg(m, QStringLiteral("overlays"), QVariant::fromValue(member)));
    QCOMPARE(m.lastGroupsMetadata(), member);
    // The check compares what the device last reported, not what was sent, so it makes sense only
    // after an overlays answer has arrived.
    m.checkClearOverlays();
    QCOMPARE(failed.count(), 1);
    QVERIFY(!m.lastOverlaysClearResult());
    m.handleComMessage(valueMsg(m, QStringLiteral("overlays"), QVariant::fromValue(GroupsMetadata())));
    m.checkClearOverlays();
    QCOMPARE(cleared.count(), 1);
    QVERIFY(m.lastOverlaysClearResult());
}

void TstMachine::positionAndBasicActions()
{
    MachineTestHost host;
    Machine m(&host, 65536, QStringLiteral("ArcoL"));
    QSignalSpy position(&m, &Machine::positionChanged);
    QSignalSpy mute(&m, &Machine::muteChanged);
    QSignalSpy name(&m, &Machine::nameChanged);
    m.actionSetPosition(QPoint(650, 200));
    QCOMPARE(m.position(), QPoint(650, 200));
    QCOMPARE(position.count(), 1);
    m.actionSetPosition(QPoint(650, 200));
    // Setting the same position again still signals; the action does not filter out unchanged
    // values.
    QCOMPARE(position.count(), 2);

    // mute() returns one character whose code is 0 or 1, not readable text. Unmuted is a string of
    // length 1 holding a null character, so it is not equal to an empty string.
    QCOMPARE(m.mute(), QString(QChar(0)));
    m.actionSetMute(true);
    QCOMPARE(m.mute(), QString(QChar(1)));
    QCOMPARE(mute.count(), 1);
    m.actionSetName(QStringLiteral("Sub"));
    QCOMPARE(name.count(), 1);
    m.actionSetPower(true);
    QVERIFY(m.powerOn());

    // On a connected machine the actions only go out.
    host.orphans.insert(30);
    Machine net(&host, 30, QStringLiteral("ArcoL"));
    net.handleComMessage(ComMessage(30, ComMessage::Connected));
    host.sent.clear();
    net.actionLocate();
    net.actionSetPower(false);
    net.actionSetPosition(QPoint(250, 50));
    // One message per action, in the order of the calls.
    QCOMPARE(host.sent.size(), 3);
    QCOMPARE(host.sent.at(0), ComMessage(30, ComMessage::Write, QStringLiteral("locate"), true));
    QCOMPARE(host.sent.at(1).name, QStringLiteral("power_on"));
    QCOMPARE(host.sent.at(2).name, QStringLiteral("metadata"));
    // The position is an exception to waiting for the echo: it is taken over at once, while the
    // metadata is also sent.
    QCOMPARE(net.position(), QPoint(250, 50));
}

void TstMachine::registryRules()
{
    MachineTestHost host;
    Machine m(&host, 65536, QStringLiteral("Pelion"));
    // The quotes belong to the logged text, and removing an unknown name has no other effect.
    QTest::ignoreMessage(QtCriticalMsg, "can not unregister: parameter not found \"nothing/here\"");
    m.unregisterParameter(QStringLiteral("nothing/here"));
    // Compares the list with a sorted copy of itself. The refresh test relies on this order when
    // it builds its expected reads.
    QCOMPARE(m.parameterNames(), [&] {
        QStringList sorted = m.parameterNames();
        sorted.sort();
        return sorted;
    }());
    // Every device slot the model has and the channels bind is registered.
    QVERIFY(m.parameter(QStringLiteral("out/8/limiter/vx_threshold")));
    QVERIFY(m.parameter(QStringLiteral("preset/50/out8_name_index")));
    QVERIFY(m.parameter(QStringLiteral("stereo_link_cd")));
}


// Values found by the slot's position in the map, as the connection decodes
// them, reach the same parameter as by name: with an index of another
// family's map or out of range, and after the channels were rebuilt.
void TstMachine::deviceValueBySlotIndex()
{
    MachineTestHost host;
    Machine m(&host, 65541, QStringLiteral("Pelion"));
    // Finds a slot's position in a model's map by its path, or gives -1 when the map lacks it. The
    // same path can sit at different positions in different maps.
    const auto indexIn = [](const QString &model, const QString &path) {
        const QVector<SlotDef> &defs = SlotMap::slotMapForModel(model).allSlots();
        for (int i = 0; i < defs.size(); ++i) {
            if (defs.at(i).path() == path)
                return i;
        }
        return -1;
    };
    const QString gain3 = QStringLiteral("out/3/gain");
    const QString gain6 = QStringLiteral("out/6/gain");
    const int pelionIndex = indexIn(QStringLiteral("Pelion"), gain3);
    const int arcoIndex = indexIn(QStringLiteral("ArcoS"), gain3);
    // The two positions must differ, otherwise passing the ArcoS index to a Pelion below would
    // prove nothing.
    QVERIFY(pelionIndex >= 0 && arcoIndex >= 0 && pelionIndex != arcoIndex);

    // Each step from here uses a new value, so a result left over from the step before cannot
    // pass.
    m.applyDeviceValue(gain3, -3.0, pelionIndex);
    QCOMPARE(paramValue(m, gain3).toDouble(), -3.0);
    m.applyDeviceValue(gain3, -4.0, arcoIndex);
    QCOMPARE(paramValue(m, gain3).toDouble(), -4.0);
    // Seven past the end of the map: the index must be rejected and the name used in its place.
    m.applyDeviceValue(gain3, -5.0, SlotMap::slotMapForModel(QStringLiteral("Pelion")).size() + 7);
    QCOMPARE(paramValue(m, gain3).toDouble(), -5.0);
    // The index of another slot: the name decides.
    m.applyDeviceValue(gain3, -6.0, indexIn(QStringLiteral("Pelion"), gain6));
    QCOMPARE(paramValue(m, gain3).toDouble(), -6.0);
    // Shows that the value did not also reach the slot the index pointed to.
    QVERIFY(paramValue(m, gain6).toDouble() != -6.0);

    // Outputs 5 to 8 go and come back as new objects; the old ones are deleted.
    QPointer<Parameter> old6 = m.parameter(gain6);
    m.actionSetModel(QStringLiteral("ArcoS"));
    // Output 6 does not exist at this moment. The value has to be dropped without reaching the
    // removed parameter, which may still be waiting for its deletion, and without creating a new
    // one.
    m.applyDeviceValue(gain6, -7.0, indexIn(QStringLiteral("Pelion"), gain6));
    QVERIFY(!m.parameter(gain6));
    m.actionSetModel(QStringLiteral("Pelion"));
    // Waits until the old parameter is really gone, so that anything still remembered for this
    // index would now point to a deleted object.
    QTRY_VERIFY(!old6);
    m.applyDeviceValue(gain6, -8.0, indexIn(QStringLiteral("Pelion"), gain6));
    QCOMPARE(paramValue(m, gain6).toDouble(), -8.0);
    // Read through the output as well, to show that the registered parameter and the one the
    // output holds are the same new object.
    QCOMPARE(m.outputList().at(5)->gain()->value(), -8.0);
}

// A connection's value records, applied in one run: by slot index with this
// machine's map, by name with another family's, a blob among words, and kept
// out of the parameters while the machine refreshes (the refresh compares
// them with the session first) or is in conflict with it.
void TstMachine::deviceValueRecords_data()
{
    QTest::addColumn<QString>("mapModel");
    QTest::addColumn<int>("status"); // -1: as made (offline)
    QTest::addColumn<bool>("applied");
    QTest::newRow("own map") << "Pelion" << -1 << true;
    QTest::newRow("another family's map") << "ArcoS" << -1 << true;
    QTest::newRow("refreshing") << "Pelion" << int(Machine::Refreshing) << false;
    QTest::newRow("in conflict") << "Pelion" << int(Machine::ConnectedDirty) << false;
}

void TstMachine::deviceValueRecords()
{
    QFETCH(QString, mapModel);
    QFETCH(int, status);
    QFETCH(bool, applied);
    MachineTestHost host;
    Machine m(&host, 65541, QStringLiteral("Pelion"));
    // Handle 65541 is not among the orphans, so the connect message leads to Refreshing by the
    // normal route. The in-conflict row sets its status directly, and -1 leaves the machine
    // virtual.
    if (status == int(Machine::Refreshing))
        m.handleComMessage(ComMessage(65541, ComMessage::Connected));
    else if (status >= 0)
        m.setConnectionStatus(Machine::ConnectionStatus(status));
    if (status >= 0)
        QCOMPARE(int(m.connectionStatus()), status);

    const SlotMap &map = SlotMap::slotMapForModel(mapModel);
    const QStringList names { QStringLiteral("out/3/gain"), QStringLiteral("out/1/name"),
        QStringLiteral("in/1/gain") };
    // The values survive encoding without rounding, because the check at the end compares with
    // them directly and not with a decoded copy.
    const QVariantList values { -3.5, QStringLiteral("KICK"), -7.0 };
    const QVariantList before { paramValue(m, names.at(0)), paramValue(m, names.at(1)), paramValue(m, names.at(2)) };
    ComReports reports;
    // The records hold slot indexes, which have a meaning only together with the map they were
    // taken from. In the second row that map belongs to another model than the machine.
    reports.setMap(&map);
    reports.addMessage(ComMessage(65541, ComMessage::Heartbeat)); // not part of the run
    for (int i = 0; i < names.size(); ++i) {
        int index = -1;
        const SlotDef &def = map.slotByName(names.at(i));
        // The slot has to exist in the chosen map too, so the names are limited to ones both
        // families have.
        QVERIFY(def.isValid());
        // Looks the slot up a second time, by its ids, because this call also reports the position
        // in the map that the records need.
        map.slotById(def.objectId(), def.fieldId(), &index);
        QVERIFY(index >= 0);
        const SlotValue raw = def.encode(values.at(i));
        if (raw.isBlob())
            reports.addBlob(index, raw.blob.constData(), raw.blob.size());
        else
            reports.addValue(index, quint16(raw.word));
    }
    // Starts at 1 to step over the heartbeat at position 0, so the run covers the three value
    // records.
    m.applyDeviceValues(reports, 1, reports.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(paramValue(m, names.at(i)), applied ? values.at(i) : before.at(i));
}

// Supplies main() with an application object, which the event loop and the deferred deletions
// need. The moc include after it is required because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TstMachine)
#include "tst_machine.moc"
