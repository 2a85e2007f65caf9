#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "conflictmerge.h"
#include "editjournal.h"
#include "labrig.h"
#include "machine.h"
#include "parameter.h"
#include "sessiontestsupport.h"
#include "slotmap.h"
#include "system.h"

// Snapshot recall and the slot-by-slot merge against a simulated Pelion on
// the test network: what the device is sent (counted by the simulator) and
// what it ends up holding.
class TstSnapshotsNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recallScopedToEqWritesOnlyEq();
    void mergeTakesDeviceEqAndSessionGains();
    void undoOfRecallRestoresTheDevice();

private:
    static constexpr int Handle = 100;
    bool command(const QByteArray &line);
    // The value the simulator prints, decoded; raw: with the bytes of a blob ("... hex 01ab").
    QString deviceText(const QString &path);
    QString rawDeviceText(const QString &path);
    // The simulator's count of the writes it received.
    int sets();
    // A write sent after everything before it on the connection, awaited on the device.
    bool syncWithDevice();
    // Writes and waits until the device and the session hold the values.
    bool writeAndWait(const QMap<QString, QVariant> &values);
    // Paths whose device value is not the session's, with both sides.
    QStringList differences(const QStringList &paths);

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    Machine *m_machine = nullptr;
    int m_syncs = 0;
};

void TstSnapshotsNetwork::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_rig.start({ { Handle, "Pelion", "Proc" } }), qPrintable(m_rig.error()));
    m_system = std::make_unique<System>(nullptr, LabRig::patientTiming(), 200, SessionTest::shortTiming());
    m_machine = LabRig::takeIntoSession(m_system.get(), Handle);
    QVERIFY(m_machine);
    QTRY_COMPARE_WITH_TIMEOUT(m_machine->connectionStatus(), Machine::Connected, 20000);
}

void TstSnapshotsNetwork::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
}

bool TstSnapshotsNetwork::command(const QByteArray &line)
{
    return m_rig.command(Handle, QString::fromUtf8(line));
}

QString TstSnapshotsNetwork::deviceText(const QString &path)
{
    const QString text = rawDeviceText(path);
    const int hex = text.lastIndexOf(QLatin1String(" hex "));
    return hex >= 0 ? text.left(hex) : text;
}

QString TstSnapshotsNetwork::rawDeviceText(const QString &path)
{
    return m_rig.deviceValue(Handle, path);
}

int TstSnapshotsNetwork::sets()
{
    return m_rig.deviceSets(Handle);
}

bool TstSnapshotsNetwork::syncWithDevice()
{
    const QString marker = QStringLiteral("sync%1").arg(++m_syncs);
    m_machine->writeParameter(QStringLiteral("out/8/name"), marker);
    return QTest::qWaitFor([&] { return deviceText(QStringLiteral("out/8/name")) == marker; }, 20000);
}

bool TstSnapshotsNetwork::writeAndWait(const QMap<QString, QVariant> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_machine->writeParameter(it.key(), it.value());
    // The session hears of them when it reads them back.
    if (m_machine->connectionStatus() == Machine::Connected) {
        bool answered = false;
        bool done = false;
        m_machine->readBackFromDevice(
            values.keys(),
            [&](bool ok) {
                answered = ok;
                done = true;
            },
            20000);
        if (!QTest::qWaitFor([&] { return done; }, 30000) || !answered)
            return false;
    }
    return QTest::qWaitFor(
        [&] {
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                // Within the device's step (the frequency grid is about 0.06 %).
                const double wanted = it.value().toDouble();
                if (qAbs(m_machine->parameter(it.key())->value().toDouble() - wanted)
                    > 0.001 * qAbs(wanted) + 0.01)
                    return false;
            }
            return true;
        },
        20000);
}

QStringList TstSnapshotsNetwork::differences(const QStringList &paths)
{
    QStringList wrong;
    const SlotMap &map = SlotMap::slotMapForModel(m_machine->modelName());
    for (const QString &path : paths) {
        const SlotDef &def = map.slotByName(path);
        const SlotValue raw = def.encode(m_machine->parameter(path)->value());
        const QString wanted = raw.isBlob() ? QStringLiteral("hex ") + QString::fromLatin1(raw.blob.toHex())
                                            : def.decode(raw).toString();
        const QString text = rawDeviceText(path);
        const int hex = text.lastIndexOf(QLatin1String(" hex "));
        const QString got = hex >= 0 ? text.mid(hex + 1) : text;
        if (got != wanted)
            wrong << QStringLiteral("%1: device %2, session %3").arg(path, got, wanted);
    }
    return wrong;
}

// The recall of a snapshot scoped to EQ sends the device the EQ slots that
// differ and nothing else, though the gains differ too.
void TstSnapshotsNetwork::recallScopedToEqWritesOnlyEq()
{
    QVERIFY(writeAndWait({ { "in/1/gain", -6.0 }, { "out/2/eq/3/gain", -4.5 }, { "out/2/eq/3/freq", 500.0 },
        { "in/2/eq/1/gain", 3.0 }, { "out/1/limiter/tmax_threshold", 20.0 } }));
    QVERIFY(m_system->actionTakeSnapshot(QStringLiteral("Verse")));
    QVERIFY(writeAndWait({ { "in/1/gain", 0.0 }, { "out/2/eq/3/gain", 2.0 }, { "out/2/eq/3/freq", 800.0 },
        { "in/2/eq/1/gain", 0.0 }, { "out/1/limiter/tmax_threshold", 25.0 } }));
    // Changed from the front panel since, unknown to the session: the recall
    // reads the device first and puts it back too.
    QVERIFY(command(QStringLiteral("set %1 out/5/eq/6/gain 7").arg(Handle).toUtf8()));
    QVERIFY(syncWithDevice());
    const int before = sets();
    QVERIFY(before >= 0);

    int written = -1;
    QVERIFY(m_system->recallSnapshot(
        QStringLiteral("Verse"), QStringLiteral("eq"), [&written](int n) { written = n; }));
    QTRY_COMPARE_WITH_TIMEOUT(written, 4, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceText("out/2/eq/3/gain"), QStringLiteral("-4.5"), 20000);
    QVERIFY(syncWithDevice());
    // Four EQ slots and the sync's own write.
    QCOMPARE(sets(), before + 4 + 1);
    QCOMPARE(deviceText("out/5/eq/6/gain"), QStringLiteral("0"));
    QCOMPARE(deviceText("in/2/eq/1/gain"), QStringLiteral("3"));
    QVERIFY(qAbs(deviceText("out/2/eq/3/freq").toDouble() - 500.0) < 0.5);
    QCOMPARE(deviceText("in/1/gain"), QStringLiteral("0"));
    QCOMPARE(deviceText("out/1/limiter/tmax_threshold").toDouble(),
        m_machine->parameter("out/1/limiter/tmax_threshold")->value().toDouble());
    QVERIFY(qAbs(m_machine->parameter("out/1/limiter/tmax_threshold")->value().toDouble() - 25.0) < 0.1);
}

// A front-panel change while the device is away makes the machine dirty; the
// merge takes the device's EQ and the session's gains, and the device ends
// holding exactly that.
void TstSnapshotsNetwork::mergeTakesDeviceEqAndSessionGains()
{
    QVERIFY(writeAndWait({ { "in/1/gain", -6.0 }, { "out/3/gain", -2.0 }, { "out/1/eq/2/gain", -3.0 } }));
    QVERIFY(command("refuse on"));
    QVERIFY(command("drop"));
    QTRY_COMPARE_WITH_TIMEOUT(m_machine->connectionStatus(), Machine::Disconnected, 20000);
    QVERIFY(command(QStringLiteral("set %1 in/1/gain 4").arg(Handle).toUtf8()));
    QVERIFY(command(QStringLiteral("set %1 out/3/gain 1").arg(Handle).toUtf8()));
    QVERIFY(command(QStringLiteral("set %1 out/1/eq/2/gain 5").arg(Handle).toUtf8()));
    QVERIFY(command(QStringLiteral("set %1 in/3/eq/4/freq 2000").arg(Handle).toUtf8()));
    QVERIFY(command("refuse off"));
    QTRY_COMPARE_WITH_TIMEOUT(m_machine->connectionStatus(), Machine::ConnectedDirty, 30000);

    QStringList shown;
    for (const SlotDifference &d : ConflictMerge::difference(*m_machine)) {
        // The syncs' marker name is the test's own.
        if (d.block == SlotDifference::Names)
            continue;
        shown << QStringLiteral("%1 %2 %3").arg(d.path, d.left.toString(), d.right.toString());
    }
    QCOMPARE(shown.size(), 4);
    QVERIFY2(shown.contains("in/1/gain -6 4"), qPrintable(shown.join(", ")));
    QVERIFY2(shown.contains("out/3/gain -2 1"), qPrintable(shown.join(", ")));
    QVERIFY2(shown.contains("out/1/eq/2/gain -3 5"), qPrintable(shown.join(", ")));

    ConflictMerge merge;
    merge.blocks.insert(QStringLiteral("eq"), ConflictMerge::Device);
    merge.blocks.insert(QStringLiteral("gains"), ConflictMerge::Session);
    QVERIFY(ConflictMerge::resolve(*m_machine, merge));
    QTRY_COMPARE_WITH_TIMEOUT(m_machine->connectionStatus(), Machine::Connected, 30000);
    QCOMPARE(m_machine->parameter("in/1/gain")->value().toDouble(), -6.0);
    QCOMPARE(m_machine->parameter("out/3/gain")->value().toDouble(), -2.0);
    QCOMPARE(m_machine->parameter("out/1/eq/2/gain")->value().toDouble(), 5.0);
    QVERIFY(qAbs(m_machine->parameter("in/3/eq/4/freq")->value().toDouble() - 2000.0) < 1.0);
    QVERIFY(syncWithDevice());
    QCOMPARE(deviceText("in/1/gain"), QStringLiteral("-6"));
    QCOMPARE(deviceText("out/3/gain"), QStringLiteral("-2"));
    QCOMPARE(deviceText("out/1/eq/2/gain"), QStringLiteral("5"));
    // Every gain and EQ slot of the device is the session's.
    QStringList paths;
    for (const QString &name : m_machine->parameterNames()) {
        const SlotDifference::Block block = MachineDiff::blockOf(name);
        if (MachineDiff::isComparedSlot(name, m_machine->modelName())
            && (block == SlotDifference::Eq || block == SlotDifference::Gains))
            paths << name;
    }
    QVERIFY(paths.size() > 100);
    const QStringList wrong = differences(paths);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// Undo of a recall puts back on the device what it held before the recall,
// a value changed from the front panel (which the recall read back) included.
void TstSnapshotsNetwork::undoOfRecallRestoresTheDevice()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_machine->connectionStatus(), Machine::Connected, 30000);
    QVERIFY(writeAndWait({ { "in/2/gain", -4.0 }, { "out/4/gain", -8.0 }, { "out/6/eq/1/gain", 2.5 },
        { "in/4/eq/2/freq", 250.0 }, { "out/7/eq/5/gain", 0.0 } }));
    QVERIFY(m_system->actionTakeSnapshot(QStringLiteral("Chorus")));
    QVERIFY(writeAndWait({ { "in/2/gain", -1.0 }, { "out/4/gain", -3.0 }, { "out/6/eq/1/gain", -6.0 },
        { "in/4/eq/2/freq", 1000.0 } }));
    QVERIFY(command(QStringLiteral("set %1 out/7/eq/5/gain -5").arg(Handle).toUtf8()));
    QVERIFY(syncWithDevice());
    const QStringList paths
        = { "in/2/gain", "out/4/gain", "out/6/eq/1/gain", "in/4/eq/2/freq", "out/7/eq/5/gain" };
    QMap<QString, QString> before;
    for (const QString &path : paths)
        before.insert(path, deviceText(path));
    QCOMPARE(before.value("out/7/eq/5/gain"), QStringLiteral("-5"));

    int written = -1;
    // The syncs' marker name changed since the snapshot too: gains and EQ only.
    QVERIFY(m_system->recallSnapshot(
        QStringLiteral("Chorus"), QStringLiteral("gains,eq"), [&written](int n) { written = n; }));
    QTRY_COMPARE_WITH_TIMEOUT(written, 5, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceText("out/7/eq/5/gain"), QStringLiteral("0"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceText("in/2/gain"), QStringLiteral("-4"), 20000);
    QCOMPARE(deviceText("out/6/eq/1/gain"), QStringLiteral("2.5"));
    QCOMPARE(m_system->editJournal()->undoLabel(), QStringLiteral("Snapshot Chorus"));

    // One step undoes the whole recall, on the device.
    QVERIFY(m_system->editJournal()->undo());
    for (const QString &path : paths)
        QTRY_COMPARE_WITH_TIMEOUT(deviceText(path), before.value(path), 20000);
    QCOMPARE(m_machine->parameter("out/7/eq/5/gain")->value().toDouble(), -5.0);
    QCOMPARE(m_machine->parameter("in/2/gain")->value().toDouble(), -1.0);
}

QTEST_GUILESS_MAIN(TstSnapshotsNetwork)
#include "tst_snapshotsnetwork.moc"
