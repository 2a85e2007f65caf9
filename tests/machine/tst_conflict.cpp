/*
 * Plays the device's part by hand: feeds messages to a Machine, then reads its connection status
 * and the messages the host recorded. A connection puts the machine into Refreshing, and the
 * device_handle report closes the reading and triggers the comparison. The outcome is Connected,
 * or ConnectedDirty until a resolution pushes the session's values or takes the device's, passing
 * through ResolvingConflicts on the way to Connected. Messages take effect before handleComMessage
 * returns, so no test waits for an event loop.
 */
#include <QSignalSpy>
#include <QtTest>

#include "groupsmetadata.h"
#include "machine.h"
#include "machinetesthost.h"
#include "messagelog.h"
#include "parameter.h"

// The comparison a session machine makes when its device connects, and the
// two resolutions, against a host that keeps what the machine sends.
class TstConflict : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ComMessage::registerMetaType(); }
    void comparison_data();
    void comparison();
    void classOfNames_data();
    void classOfNames();
    void resolveApplyPushesSession();
    void resolveLoadTakesDevice();
    void resolutionLinkDroppedOnDisconnection();
    void applyWhileComparingWaitsForTheDevice();

private:
    // Connects `m` as a session machine and lets its device report every
    // compared value equal to the session's, except `overrides`.
    static void reconnect(Machine &m, const QMap<QString, QVariant> &overrides);
};

namespace {
const QString kModel = QStringLiteral("Pelion");

// A report from the device is a Write, the same type the machine uses to push a value to it.
ComMessage valueMsg(const Machine &m, const QString &name, const QVariant &value)
{
    return ComMessage(quint16(m.handle()), ComMessage::Write, name, value);
}

// Changes a single flag in a copy of the machine's record. An empty record gives an invalid
// QVariant, which comparison() turns into a failure.
QVariant flippedOverlays(const Machine &m)
{
    GroupsMetadata md = m.parameter(QStringLiteral("overlays"))->value().value<GroupsMetadata>();
    if (md.isInModulesGroup.isEmpty() || md.isInModulesGroup.first().isEmpty())
        return QVariant();
    md.isInModulesGroup[0][0] = !md.isInModulesGroup[0][0];
    return QVariant::fromValue(md);
}
} // namespace

// The order matters: Connected first, so that the reports count for the comparison, and
// device_handle last, because it ends the reading.
void TstConflict::reconnect(Machine &m, const QMap<QString, QVariant> &overrides)
{
    m.handleComMessage(ComMessage(quint16(m.handle()), ComMessage::Connected));
    QCOMPARE(m.connectionStatus(), Machine::Refreshing);
    const QStringList names = m.parameterNames();
    for (const QString &name : names) {
        if (name == QLatin1String("device_handle") || !Machine::isRefreshableParameter(name))
            continue;
        // The device echoes the session's own value unless it is overridden, which leaves the
        // overrides as the only cause of a conflict.
        m.handleComMessage(valueMsg(m, name, overrides.value(name, m.parameter(name)->value())));
    }
    // The loop above passes over names that are not refreshable, so the overrides are sent here in
    // any case; some arrive twice with the same value.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        m.handleComMessage(valueMsg(m, it.key(), it.value()));
    // Two bytes, high byte first, hold 7, the handle the tests here give their machines. The
    // explicit length keeps the leading zero from ending the data.
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
}

void TstConflict::comparison_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("local");
    QTest::addColumn<QVariant>("device");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("logged");

    // The first three rows pin the tolerance from both sides: a gap of 0.005 at 0 dB is a
    // conflict, 0.004 at -3 dB is not, 0.02 is.
    QTest::newRow("0.005 vs 0 dB") << "in/1/gain" << QVariant(0.0) << QVariant(0.005) << true << true;
    QTest::newRow("-3.004 vs -3 dB") << "in/1/gain" << QVariant(-3.0) << QVariant(-3.004) << false << false;
    QTest::newRow("-3.02 vs -3 dB") << "in/1/gain" << QVariant(-3.0) << QVariant(-3.02) << true << true;
    QTest::newRow("all equal") << "in/1/gain" << QVariant(-6.0) << QVariant(-6.0) << false << false;
    // mute_all may differ without a question: neither the status nor the log shows it.
    QTest::newRow("only mute_all") << "mute_all" << QVariant(false) << QVariant(true) << false << false;
    QTest::newRow("name") << "name" << QVariant(QStringLiteral("Stage L")) << QVariant(QStringLiteral("Proc"))
                          << true << true;
    QTest::newRow("switch off vs on") << "out/1/mute" << QVariant(false) << QVariant(true) << true << true;
    // The values stay invalid because the record has to come from a live machine; comparison()
    // fills in the device's side. This conflict makes the machine dirty without a log line.
    QTest::newRow("one overlays bit") << "overlays" << QVariant() << QVariant() << true << false;
}

void TstConflict::comparison()
{
    QFETCH(QString, name);
    QFETCH(QVariant, local);
    QFETCH(QVariant, device);
    QFETCH(bool, dirty);
    QFETCH(bool, logged);

    MachineTestHost host;
    Machine m(&host, 7, kModel);
    QVERIFY(m.parameter(name));
    if (name == QLatin1String("overlays"))
        device = flippedOverlays(m);
    else
        m.parameter(name)->setValue(local);
    QVERIFY(device.isValid());

    MessageLog log;
    reconnect(m, {{name, device}});
    QVERIFY(m.isRefreshed());
    QCOMPARE(m.connectionStatus(), dirty ? Machine::ConnectedDirty : Machine::Connected);
    // One conflicting name gives one line, even where reconnect() has reported it twice.
    QCOMPARE(log.matching(QStringLiteral("offline != online")).size(), logged ? 1 : 0);
    if (logged)
        QVERIFY(log.matching(QStringLiteral("offline != online")).first().contains(name));
    if (name != QLatin1String("overlays"))
        QCOMPARE(m.parameter(name)->value(), local); // dirty or not, the session keeps its value
    // The device's collected values must be gone after either outcome, so that none can reach a
    // later comparison.
    QVERIFY(m.refreshBuffer().isEmpty());

    // Without a conflict the device takes the session's group record and place.
    QStringList writes;
    for (const ComMessage &msg : qAsConst(host.sent)) {
        // Reads are skipped, so that asking the device for a record doesn't count as writing it.
        if (msg.type == ComMessage::Write)
            writes << msg.name;
    }
    QCOMPARE(writes.contains(QStringLiteral("overlays")), !dirty);
    QCOMPARE(writes.contains(QStringLiteral("metadata")), !dirty);
}

void TstConflict::classOfNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("compared");
    QTest::newRow("gain") << "in/1/gain" << "Pelion" << true;
    QTest::newRow("name") << "name" << "Pelion" << true;
    QTest::newRow("model_name") << "model_name" << "ArcoL" << true;
    QTest::newRow("group slot") << "in/1/group/3/gain" << "Pelion" << false;
    // False although one changed bit makes comparison() dirty: the group record is not judged
    // through this classification.
    QTest::newRow("overlays") << "overlays" << "Pelion" << false;
    QTest::newRow("metadata") << "metadata" << "Pelion" << false;
    QTest::newRow("power_on") << "power_on" << "ArcoL" << false;
    QTest::newRow("meter") << "out/1/meter" << "Pelion" << false;
    QTest::newRow("locate") << "locate" << "Pelion" << false;
    QTest::newRow("preset") << "preset/3/name" << "Pelion" << false;
    // Neither name nor model decides alone: this name is refused on a processor and accepted on an
    // amplifier, where output 2's bridge is refused again.
    QTest::newRow("bridge on a processor") << "out/1/amplifier_bridge" << "Pelion" << false;
    QTest::newRow("out 5 on an amplifier") << "out/5/gain" << "ArcoS" << false;
    QTest::newRow("out 1 bridge on an amplifier") << "out/1/amplifier_bridge" << "ArcoS" << true;
    QTest::newRow("out 2 bridge on an amplifier") << "out/2/amplifier_bridge" << "ArcoS" << false;
}

void TstConflict::classOfNames()
{
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(bool, compared);
    QCOMPARE(Machine::isConflictParameter(name, model), compared);
}

void TstConflict::resolveApplyPushesSession()
{
    MachineTestHost host;
    Machine m(&host, 7, kModel);
    // Three values tell the sides apart: -9 is the session's, -1 the device's at connection and -2
    // a later report.
    m.parameter(QStringLiteral("in/2/gain"))->setValue(-9.0);
    reconnect(m, {{QStringLiteral("in/2/gain"), -1.0}});
    QCOMPARE(m.connectionStatus(), Machine::ConnectedDirty);
    // A dirty machine keeps the session's values whatever the device reports.
    m.handleComMessage(valueMsg(m, QStringLiteral("in/2/gain"), -2.0));
    QCOMPARE(m.parameter(QStringLiteral("in/2/gain"))->value().toDouble(), -9.0);

    // Cleared after the connection, so that what is recorded from here on comes from the
    // resolution.
    host.sent.clear();
    QSignalSpy status(&m, &Machine::connectionStatusChanged);
    m.actionResolveConflictApply();
    QCOMPARE(m.connectionStatus(), Machine::ResolvingConflicts);
    // The status already reads ResolvingConflicts, but no change signal has gone out; the single
    // one counted below comes with the return to Connected.
    QCOMPARE(status.count(), 0);
    QStringList pushed;
    for (const ComMessage &msg : qAsConst(host.sent)) {
        if (msg.type == ComMessage::Write) {
            pushed << msg.name;
            if (msg.name == QLatin1String("in/2/gain"))
                QCOMPARE(msg.value.toDouble(), -9.0);
        }
    }
    QVERIFY(pushed.contains(QStringLiteral("in/2/gain")));
    QVERIFY(pushed.contains(QStringLiteral("name")));
    QVERIFY(!pushed.contains(QStringLiteral("out/1/meter")));
    // The read goes out behind all the writes, and its answer is what ends the resolution below.
    QCOMPARE(host.sent.last().type, ComMessage::Read);
    QCOMPARE(host.sent.last().name, QStringLiteral("device_handle"));

    m.handleComMessage(valueMsg(m, QStringLiteral("in/2/gain"), -9.0));
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
    QCOMPARE(m.connectionStatus(), Machine::Connected);
    QCOMPARE(status.count(), 1);
    QCOMPARE(m.parameter(QStringLiteral("in/2/gain"))->value().toDouble(), -9.0);

    // The link is gone: a later refresh leaves the status alone.
    m.handleComMessage(ComMessage(7, ComMessage::Disconnected));
    m.refresh();
    QCOMPARE(m.connectionStatus(), Machine::Disconnected);
}

void TstConflict::resolveLoadTakesDevice()
{
    MachineTestHost host;
    Machine m(&host, 7, kModel);
    m.parameter(QStringLiteral("in/2/gain"))->setValue(-9.0);
    reconnect(m, {{QStringLiteral("in/2/gain"), -1.0}});
    QCOMPARE(m.connectionStatus(), Machine::ConnectedDirty);

    host.sent.clear();
    m.actionResolveConflictLoad();
    QCOMPARE(m.connectionStatus(), Machine::ResolvingConflicts);
    for (const ComMessage &msg : qAsConst(host.sent))
        QVERIFY2(msg.type == ComMessage::Read, qPrintable(msg.name)); // nothing written to the device
    // In resolveApplyPushesSession a dirty machine ignores such a report. Here it is accepted,
    // because the machine is taking the device's side.
    m.handleComMessage(valueMsg(m, QStringLiteral("in/2/gain"), -1.0));
    QCOMPARE(m.parameter(QStringLiteral("in/2/gain"))->value().toDouble(), -1.0);
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
    QCOMPARE(m.connectionStatus(), Machine::Connected);
}

void TstConflict::resolutionLinkDroppedOnDisconnection()
{
    MachineTestHost host;
    Machine m(&host, 7, kModel);
    reconnect(m, {{QStringLiteral("name"), QStringLiteral("other")}});
    QCOMPARE(m.connectionStatus(), Machine::ConnectedDirty);
    m.actionResolveConflictLoad();
    // Twice: one link only, and it dies with the connection.
    m.handleComMessage(ComMessage(7, ComMessage::Disconnected));
    QCOMPARE(m.connectionStatus(), Machine::Disconnected);
    // Counting starts after the disconnection, so that its own status change is left out. A
    // leftover link would answer the refresh by changing the status again.
    QSignalSpy status(&m, &Machine::connectionStatusChanged);
    m.refresh(); // not connected: answers with `refreshed` at once
    QCOMPARE(m.connectionStatus(), Machine::Disconnected);
    QCOMPARE(status.count(), 0);
}

void TstConflict::applyWhileComparingWaitsForTheDevice()
{
    // A session load re-applies its values while a device is still being read.
    MachineTestHost host;
    Machine m(&host, 7, kModel);
    m.parameter(QStringLiteral("in/2/gain"))->setValue(-9.0);
    m.handleComMessage(ComMessage(7, ComMessage::Connected));
    QCOMPARE(m.connectionStatus(), Machine::Refreshing);
    // The request is only remembered at this point; the status stays Refreshing until
    // device_handle arrives.
    m.actionResolveConflictApply();
    QCOMPARE(m.connectionStatus(), Machine::Refreshing);
    m.handleComMessage(valueMsg(m, QStringLiteral("in/2/gain"), -1.0));
    // The device's -1 must not replace the session's -9, or the push would send the device its own
    // value back.
    QCOMPARE(m.parameter(QStringLiteral("in/2/gain"))->value().toDouble(), -9.0);

    // Once read, the device gets the session's values instead of a question.
    host.sent.clear();
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
    QCOMPARE(m.connectionStatus(), Machine::ResolvingConflicts);
    bool pushed = false;
    for (const ComMessage &msg : qAsConst(host.sent)) {
        if (msg.type == ComMessage::Write && msg.name == QLatin1String("in/2/gain"))
            pushed = msg.value.toDouble() == -9.0;
    }
    QVERIFY(pushed);
    m.handleComMessage(valueMsg(m, QStringLiteral("in/2/gain"), -9.0));
    // The second device_handle report: the first ended the reading and started the push, this one
    // ends the resolution.
    m.handleComMessage(valueMsg(m, QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
    QCOMPARE(m.connectionStatus(), Machine::Connected);

    // A connection lost before the comparison forgets the request: the next
    // connection is compared and asks the user.
    m.handleComMessage(ComMessage(7, ComMessage::Disconnected));
    m.handleComMessage(ComMessage(7, ComMessage::Connected));
    m.actionResolveConflictApply();
    m.handleComMessage(ComMessage(7, ComMessage::Disconnected));
    // The same -1 against -9 now ends in ConnectedDirty instead of ResolvingConflicts, so nothing
    // was pushed on the strength of the request made in the broken connection.
    reconnect(m, {{QStringLiteral("in/2/gain"), -1.0}});
    QCOMPARE(m.connectionStatus(), Machine::ConnectedDirty);
}

// A QCoreApplication is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(TstConflict)
#include "tst_conflict.moc"
