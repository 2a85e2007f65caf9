/*
 * Runs edits through a live session to a simulated device and checks that undo and redo reach both
 * the device and the session's model of it. One rig and one System serve the whole class, so
 * device state carries over from test to test; each test therefore takes its reference values from
 * the device and clears the journal before the edit whose steps it counts. Writes travel
 * asynchronously, so checks either poll with a timeout or first call syncWithDevice.
 */
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "comdispatch.h"
#include "editjournal.h"
#include "labrig.h"
#include "machine.h"
#include "parameter.h"
#include "system.h"

// Undo and redo against a simulated Pelion (handle 100) on host 2 of a test
// network, the application's model on host 1: what the device holds is read
// back from the device itself.
class TstJournalNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedValueUndoneOnDevice();
    void presetApplyUndoneOnDevice();
    void dirtyApplyUndoneOnDevice();

private:
    // A simulator command ("set 100 out/1/gain -7", "drop", ...), acknowledged.
    bool command(const QByteArray &line) { return m_rig.command(100, QString::fromUtf8(line)); }
    QMap<QString, QVariant> deviceValues(const QStringList &names)
    {
        return LabRig::readThroughSession(m_system.get(), 100, names);
    }
    // A write sent after everything before it, seen back: the device has taken them all.
    void syncWithDevice();
    Machine *device() const { return m_system->machineMap().value(100); }
    // The output slots a preset writes, and the outputs' record.
    QStringList outputNames() const;

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    // Counts on across tests, so no marker text repeats: one left on the device by an earlier sync
    // would end the next wait too soon.
    int m_marks = 0;
};

namespace {
bool same(const QVariant &a, const QVariant &b)
{
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    if (aNumber && bNumber && a.type() != QVariant::String && b.type() != QVariant::String)
        return qAbs(x - y) <= 1e-9 * qMax(1.0, qAbs(x));
    return EditJournal::sameValue(a, b);
}
} // namespace

void TstJournalNetwork::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_rig.start({ { 100, "Pelion", "Proc" } }), qPrintable(m_rig.error()));
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 500);
    QVERIFY(LabRig::takeIntoSession(m_system.get(), 100));
    // The tests take their reference values right away, so being connected is not enough; the
    // refresh must be over too.
    QTRY_VERIFY_WITH_TIMEOUT(
        device() && device()->connectionStatus() == Machine::Connected && device()->isRefreshed(), 30000);
}

void TstJournalNetwork::cleanupTestCase()
{
    // The session goes first, while the device it is connected to still runs.
    m_system.reset();
    m_rig.finish();
}

// The marker goes out through sendMessage, not writeParameter, and adds no step to the counts
// checked after a sync. Its slot is an input name that no test compares.
void TstJournalNetwork::syncWithDevice()
{
    const QString marker = QStringLiteral("in/4/name");
    const QString text = QStringLiteral("mark%1").arg(++m_marks);
    m_system->sendMessage(ComMessage(100, ComMessage::Write, marker, text));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValues({ marker }).value(marker).toString(), text, 20000);
}

QStringList TstJournalNetwork::outputNames() const
{
    QStringList names;
    for (const QString &name : device()->parameterNames()) {
        // The slash after the digit matters: without it "out/1" would also match a two-digit
        // output.
        if ((name.startsWith(QLatin1String("out/1/")) || name.startsWith(QLatin1String("out/2/")))
            && Machine::isConfigurationParameter(name, device()->modelName()))
            names.append(name);
    }
    // This record lies outside both prefixes, so the loop can't pick it up.
    names.append(QStringLiteral("outputs_metadata"));
    return names;
}

void TstJournalNetwork::typedValueUndoneOnDevice()
{
    const QString slot = QStringLiteral("out/3/gain");
    const double original = deviceValues({ slot }).value(slot).toDouble();
    // The offset guarantees a change, since writing the value already held makes no step. From -3
    // the typed value is 1.5, and undo must return to -3.
    const double typed = original + 4.5;
    m_system->editJournal()->clear();

    device()->writeParameter(slot, typed);
    QTRY_COMPARE_WITH_TIMEOUT(device()->parameter(slot)->value().toDouble(), typed, 20000);
    QCOMPARE(deviceValues({ slot }).value(slot).toDouble(), typed);

    QVERIFY(m_system->editJournal()->undo());
    QTRY_COMPARE_WITH_TIMEOUT(deviceValues({ slot }).value(slot).toDouble(), original, 20000);
    // Polled apart from the device's value, as the two sides need not settle at the same moment.
    QTRY_COMPARE_WITH_TIMEOUT(device()->parameter(slot)->value().toDouble(), original, 20000);

    QVERIFY(m_system->editJournal()->redo());
    QTRY_COMPARE_WITH_TIMEOUT(deviceValues({ slot }).value(slot).toDouble(), typed, 20000);
    // The device's echoes of undo and redo are not steps.
    QCOMPARE(m_system->editJournal()->steps().size(), 1);
    QVERIFY(!m_system->editJournal()->canRedo());
}

void TstJournalNetwork::presetApplyUndoneOnDevice()
{
    const QStringList names = outputNames();
    // Keeps the comparisons below from passing on a nearly empty list.
    QVERIFY(names.size() > 20);
    const QMap<QString, QVariant> before = deviceValues(names);
    QCOMPARE(before.size(), names.size());
    m_system->editJournal()->clear();

    device()->actionApplyPresetStartingAtChannel(0, QStringLiteral("V12"), QStringLiteral("BI-AMP"));
    syncWithDevice();
    const QMap<QString, QVariant> applied = deviceValues(names);
    QStringList moved;
    for (const QString &name : names) {
        if (!same(applied.value(name), before.value(name)))
            moved.append(name);
    }
    // Without slots that really moved, the check after undo would prove nothing.
    QVERIFY2(moved.size() > 5, qPrintable(moved.join(' ')));
    QTRY_VERIFY_WITH_TIMEOUT(
        same(device()->parameter(moved.first())->value(), applied.value(moved.first())), 20000);
    QCOMPARE(m_system->editJournal()->steps().size(), 1);

    QVERIFY(m_system->editJournal()->undo());
    syncWithDevice();
    const QMap<QString, QVariant> undone = deviceValues(names);
    QStringList differ;
    // Goes through all names, not just the moved ones, so a slot that undo disturbs shows up too.
    for (const QString &name : names) {
        if (!same(undone.value(name), before.value(name)))
            differ.append(QStringLiteral("%1: %2 (was %3)")
                              .arg(name, undone.value(name).toString(), before.value(name).toString()));
    }
    QCOMPARE(differ, QStringList());
}

// Changed on the device's front panel while it was away, the machine comes
// back dirty; Apply writes the session's values, and its undo gives the
// device its own values back.
void TstJournalNetwork::dirtyApplyUndoneOnDevice()
{
    const QStringList names { "out/4/gain", "in/2/eq/5/gain" };
    const QMap<QString, QVariant> session = deviceValues(names);
    QCOMPARE(session.size(), 2);
    // Both slots must differ from the session for a conflict to arise: a gain of -3 becomes -15,
    // an EQ gain of 0 becomes 4.
    const QMap<QString, QVariant> panel { { "out/4/gain", session.value("out/4/gain").toDouble() - 12 },
        { "in/2/eq/5/gain", session.value("in/2/eq/5/gain").toDouble() + 4 } };
    // Refusing comes before the drop, so the session can't reconnect until the panel values are
    // set.
    QVERIFY(command("refuse on"));
    QVERIFY(command("drop"));
    QTRY_COMPARE_WITH_TIMEOUT(device()->connectionStatus(), Machine::Disconnected, 20000);
    for (auto it = panel.cbegin(); it != panel.cend(); ++it)
        QVERIFY(command(QStringLiteral("set 100 %1 %2").arg(it.key()).arg(it.value().toDouble()).toUtf8()));
    QVERIFY(command("refuse off"));
    QTRY_COMPARE_WITH_TIMEOUT(device()->connectionStatus(), Machine::ConnectedDirty, 30000);
    m_system->editJournal()->clear();

    device()->actionResolveConflictApply();
    // Undo is turned down while the conflict is still being resolved, so wait for Connected first.
    QTRY_COMPARE_WITH_TIMEOUT(device()->connectionStatus(), Machine::Connected, 30000);
    syncWithDevice();
    QCOMPARE(deviceValues(names), session);
    QCOMPARE(m_system->editJournal()->steps().size(), 1);
    QCOMPARE(m_system->editJournal()->undoLabel(), QStringLiteral("Apply on Proc"));

    QVERIFY(m_system->editJournal()->undo());
    for (const QString &slot : names) {
        // Undo leads to the panel's values, not the session's, on device and model alike.
        QTRY_VERIFY_WITH_TIMEOUT(same(deviceValues({ slot }).value(slot), panel.value(slot)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(same(device()->parameter(slot)->value(), panel.value(slot)), 20000);
    }
    QVERIFY(m_system->editJournal()->redo());
    for (const QString &slot : names)
        QTRY_VERIFY_WITH_TIMEOUT(same(deviceValues({ slot }).value(slot), session.value(slot)), 20000);
    // Writing the session's values again must not leave the machine dirty.
    QCOMPARE(device()->connectionStatus(), Machine::Connected);
}

QTEST_GUILESS_MAIN(TstJournalNetwork)
#include "tst_journalnetwork.moc"
