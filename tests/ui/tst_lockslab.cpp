// Every lock and mask of the bottom panels against every tab they cover,
// with real clicks, drags, typing and wheel turns on a simulated Pelion:
// while a lock holds (monitoring, a refresh, the "Online ≠ Offline"
// question, a pairing, a factory reset) nothing reaches
// the device nor the machine's own values; once it is gone the same events
// write. Writes travel in order, so a value written afterwards through the
// model and found on the device proves that nothing written before it is
// still on its way.

#include "boolparaminterface.h"
#include "comclient.h"
#include "doubleparaminterface.h"
#include "group.h"
#include "input.h"
#include "labrig.h"
#include "machine.h"
#include "machinetiming.h"
#include "netlab.h"
#include "output.h"
#include "pairingtiming.h"
#include "parameter.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
constexpr int Handle = 100;
const QString Model = QStringLiteral("Pelion");

// One user action on a tab and the slot of the device it writes.
struct Probe
{
    QString tab;
    QString kind; // "click", "drag", "type" or "wheel"
    QString item; // the item acted on (inside `within` when set)
    QString within;
    QString slot;
    QPoint offset; // of a drag
};

// The tabs of the set-up view, one write each; MIXER also tries a wheel turn.
const QList<Probe> &setupProbes()
{
    static const QList<Probe> probes = {
        { "SETUP", "type", "machineNameEdit", "", "name", {} },
        { "I/O", "drag", "aesTrim_1", "", "in/1/aes_trim", { 60, 0 } },
        { "ROUTING", "type", "moduleName_DSP A", "", "in/1/name", {} },
        { "PRESETS", "type", "presetModuleName_DSP B", "", "in/2/name", {} },
        { "MIXER", "click", "muteButton", "volumeSlice_out_0", "out/1/mute", {} },
        { "MIXER", "drag", "faderKnob", "volumeSlice_in_0", "in/1/gain", { 0, -40 } },
        { "MIXER", "wheel", "faderKnob", "volumeSlice_in_2", "in/3/gain", {} },
        { "MIXER", "type", "gainField", "volumeSlice_out_1", "out/2/gain", {} },
        { "EQ", "click", "muteButton", "eqSlice", "in/1/mute", {} },
        { "EQ", "drag", "cellGain_IIR2", "", "in/1/eq/2/gain", { 0, -100 } },
        { "LIMITERS", "drag", "limiter_amplifierGain_1", "", "out/1/amplifier_gain", { 60, 0 } },
    };
    return probes;
}
} // namespace

class TestLocksLab : public QObject
{
    Q_OBJECT

public:
    // Five procedures, each held while every tab is tried: longer than the
    // five minutes a test function gets by default.
    TestLocksLab()
    {
        if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "900000");
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void locksHoldOnEveryTab_data();
    void locksHoldOnEveryTab();

private:
    Machine *joinSession();
    QQuickItem *probeItem(const Probe &probe);
    // A click on the visible item of that name (of two panels, the one shown).
    void clickShown(const QString &name)
    {
        QQuickItem *item = m_ui->waitShown(name);
        QVERIFY2(item, qPrintable(name));
        m_ui->click(item);
    }
    // The machine's own value of the probe's slot.
    QString modelValue(Machine *machine, const Probe &probe) const;
    void act(const Probe &probe, int round);
    // Waits until everything written before now has reached the device.
    bool flushWrites(Machine *machine);
    void expectLocked(Machine *machine, const QList<Probe> &probes, const QString &mask);
    void expectWrites(Machine *machine, const QList<Probe> &probes);

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
    Group *m_group = nullptr;
    int m_sentinel = 0;
    // Nothing but the user's events would change the device while locked.
    bool m_deviceUntouched = true;
};

void TestLocksLab::initTestCase()
{
    CARDELA_PREPARE_WINDOW_TEST();
    NetLab::quietWriteLog();
    QVERIFY2(m_rig.start({ { Handle, "Pelion", "Stage left" } }), qPrintable(m_rig.error()));
}

void TestLocksLab::init()
{
    // Answers held back by a slow device are not taken for a dead one.
    ComClientTiming timing = LabRig::labTiming();
    timing.deadPeerTimeoutMs = 60000;
    m_system = LabRig::newSystem(timing);
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
    m_ui->window()->resize(1280, 800);
    m_group = nullptr;
    m_deviceUntouched = true;
}

void TestLocksLab::cleanup()
{
    m_ui.reset();
    m_system.reset();
    QVERIFY(m_rig.command(Handle, QStringLiteral("lag 0")));
    QVERIFY(m_rig.restartDevices());
}

void TestLocksLab::cleanupTestCase()
{
    m_rig.finish();
}

Machine *TestLocksLab::joinSession()
{
    Machine *orphan = LabRig::readyOrphan(m_system.get(), Handle, 60000);
    if (!orphan)
        return nullptr;
    m_system->actionAddOrphanMachineToSession(orphan);
    Machine *machine = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                machine = m_system->machineMap().value(Handle);
                return machine && machine->isRefreshed()
                    && !m_ui->root()->property("progressRunning").toBool();
            },
            60000))
        return nullptr;
    return machine;
}

QQuickItem *TestLocksLab::probeItem(const Probe &probe)
{
    if (probe.within.isEmpty())
        return m_ui->waitShown(probe.item);
    QQuickItem *outer = m_ui->waitShown(probe.within);
    if (!outer)
        return nullptr;
    // The visual tree: what repeaters create is there too.
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *parent) -> QQuickItem * {
        const QList<QQuickItem *> children = parent->childItems();
        for (QQuickItem *child : children) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == probe.item)
                return child;
            if (QQuickItem *found = find(child))
                return found;
        }
        return nullptr;
    };
    return find(outer);
}

QString TestLocksLab::modelValue(Machine *machine, const Probe &probe) const
{
    if (probe.slot.contains(QLatin1String("/group/")))
        return m_group ? QString::number(m_group->mute()->value()) : QString();
    if (probe.slot == QLatin1String("name"))
        return machine->name();
    const Parameter *parameter = machine->parameter(probe.slot);
    return parameter ? parameter->value().toString() : QStringLiteral("(none)");
}

void TestLocksLab::act(const Probe &probe, int round)
{
    QQuickItem *item = probeItem(probe);
    QVERIFY2(item, qPrintable(probe.tab + QLatin1Char(' ') + probe.item));
    QQuickWindow *window = m_ui->window();
    const QPoint at = m_ui->centre(item);
    if (probe.kind == QLatin1String("click")) {
        m_ui->click(item);
    } else if (probe.kind == QLatin1String("drag")) {
        m_ui->drag(item, probe.offset);
    } else if (probe.kind == QLatin1String("wheel")) {
        m_ui->wheelAt(QPointF(at), QPoint(0, 120), QPoint(0, 120));
    } else {
        // What a user does: click the field, select all, type, press Return.
        m_ui->click(item);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        // A number into a number field, a name into a name field.
        const QString text = probe.slot.endsWith(QLatin1String("gain")) ? QStringLiteral("-12")
                                                                        : QStringLiteral("Lock%1").arg(round);
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
    }
}

bool TestLocksLab::flushWrites(Machine *machine)
{
    if (machine->connectionStatus() != Machine::Connected)
        return true; // nothing is sent to the device
    const double value = -1 - (m_sentinel++ % 10);
    machine->inputList().at(3)->delay()->actionSet(value + 11);
    return QTest::qWaitFor(
        [&] {
            return qAbs(m_rig.deviceValue(Handle, QStringLiteral("in/4/delay")).toDouble() - (value + 11))
                < 0.01;
        },
        20000);
}

void TestLocksLab::expectLocked(Machine *machine, const QList<Probe> &probes, const QString &mask)
{
    for (const Probe &probe : probes) {
        if (m_system->currentGroup() == nullptr)
            QVERIFY(m_ui->openSettings(machine, probe.tab));
        QVERIFY2(m_ui->isShown(mask), qPrintable(mask + QStringLiteral(" is not shown on ") + probe.tab));
        const QString before = modelValue(machine, probe);
        const QString deviceBefore = m_rig.deviceValue(Handle, probe.slot);
        act(probe, 0);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(flushWrites(machine));
        QVERIFY2(
            m_ui->isShown(mask), qPrintable(mask + QStringLiteral(" went before the check on ") + probe.tab));
        const QString what = probe.tab + QLatin1Char(' ') + probe.kind + QLatin1Char(' ') + probe.item;
        QVERIFY2(
            modelValue(machine, probe) == before, qPrintable(what + QStringLiteral(" changed the machine")));
        // A pairing writes the session's values to the device itself.
        if (m_deviceUntouched)
            QVERIFY2(m_rig.deviceValue(Handle, probe.slot) == deviceBefore,
                qPrintable(what + QStringLiteral(" changed the device")));
    }
}

void TestLocksLab::expectWrites(Machine *machine, const QList<Probe> &probes)
{
    for (const Probe &probe : probes) {
        if (probe.kind == QLatin1String("wheel"))
            continue; // no view takes the wheel: nothing to see unlocked
        if (m_system->currentGroup() == nullptr)
            QVERIFY(m_ui->openSettings(machine, probe.tab));
        const QString before = modelValue(machine, probe);
        const QString deviceBefore = m_rig.deviceValue(Handle, probe.slot);
        act(probe, 1);
        if (QTest::currentTestFailed())
            return;
        const QString what = probe.tab + QLatin1Char(' ') + probe.kind + QLatin1Char(' ') + probe.item;
        QTRY_VERIFY2_WITH_TIMEOUT(
            modelValue(machine, probe) != before, qPrintable(what + " wrote nothing"), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(m_rig.deviceValue(Handle, probe.slot) != deviceBefore,
            qPrintable(what + " did not reach the device"), 15000);
    }
}

void TestLocksLab::locksHoldOnEveryTab_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("mask");
    QTest::newRow("monitoring") << "monitoring"
                                << "monitoringCatcher";
    QTest::newRow("refresh") << "refresh"
                             << "progressMask";
    QTest::newRow("online differs from offline") << "dirty"
                                                 << "dirtyMask";
    QTest::newRow("pairing") << "pairing"
                             << "progressMask";
    QTest::newRow("factory reset") << "reset"
                                   << "progressMask";
}

void TestLocksLab::locksHoldOnEveryTab()
{
    QFETCH(QString, lock);
    QFETCH(QString, mask);

    QList<Probe> probes = setupProbes();
    Machine *machine = nullptr;
    if (lock == QLatin1String("pairing")) {
        // A virtual machine, prepared offline, paired with the device.
        PairingTiming timing;
        timing.checkDelayMs = 20000;
        timing.recheckDelayMs = 2000;
        timing.limitMs = 60000;
        m_system->setPairingTiming(timing);
        Machine *orphan = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((orphan = m_system->orphanMap().value(Handle))
                && orphan->connectionStatus() == Machine::Connected && orphan->isRefreshed(),
            60000);
        m_system->actionAddVirtualMachine();
        QTRY_VERIFY(!m_system->machineMap().isEmpty());
        machine = m_system->machineMap().first();
        QVERIFY(m_ui->openSettings(machine, QStringLiteral("MIXER")));
        m_system->actionPairVirtualMachineToOrphan(machine, orphan);
        m_deviceUntouched = false;
    } else {
        machine = joinSession();
        QVERIFY(machine);
    }

    if (lock == QLatin1String("monitoring")) {
        // Only MIXER, EQ and LIMITERS are offered; the group panel's two tabs too.
        probes.erase(std::remove_if(probes.begin(), probes.end(),
                         [](const Probe &p) {
                             return p.tab != QLatin1String("MIXER") && p.tab != QLatin1String("EQ")
                                 && p.tab != QLatin1String("LIMITERS");
                         }),
            probes.end());
        // A field being typed into when the lock comes loses its focus and
        // what was typed: neither that nor what follows is written.
        QVERIFY(m_ui->openSettings(machine, QStringLiteral("MIXER")));
        const Probe typing { "MIXER", "type", "gainField", "volumeSlice_out_2", "out/3/gain", {} };
        QQuickItem *field = probeItem(typing);
        QVERIFY(field);
        m_ui->click(field);
        QTRY_VERIFY(field->property("editing").toBool());
        QTest::keyClick(m_ui->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_ui->window(), '-');
        QTest::keyClick(m_ui->window(), '1');
        const QString typedBefore = modelValue(machine, typing);
        m_system->actionSetWorkspaceViewId(2);
        QTRY_VERIFY(!field->property("editing").toBool());
        QTest::keyClick(m_ui->window(), '5');
        QTest::keyClick(m_ui->window(), Qt::Key_Return);
        QVERIFY(flushWrites(machine));
        QCOMPARE(modelValue(machine, typing), typedBefore);
        QCOMPARE(m_rig.deviceValue(Handle, typing.slot).toDouble(), 0.0);
    } else if (lock == QLatin1String("refresh")) {
        // A slow device: the refresh's answers come 25 s late.
        QVERIFY(m_rig.command(Handle, QStringLiteral("lag 25000")));
        machine->refresh();
    } else if (lock == QLatin1String("dirty")) {
        // Changed on its front panel while out of reach.
        QVERIFY(m_rig.command(Handle, QStringLiteral("refuse on")));
        QVERIFY(m_rig.command(Handle, QStringLiteral("drop")));
        QTRY_COMPARE_WITH_TIMEOUT(machine->connectionStatus(), Machine::Disconnected, 15000);
        QVERIFY(m_rig.command(Handle, QStringLiteral("set 100 out/8/gain -7")));
        QVERIFY(m_rig.command(Handle, QStringLiteral("refuse off")));
        QTRY_VERIFY_WITH_TIMEOUT(
            machine->connectionStatus() == Machine::ConnectedDirty && machine->isRefreshed(), 30000);
    } else if (lock == QLatin1String("reset")) {
        MachineTiming timing;
        timing.resetFlatPresetsDelayMs = 25000;
        timing.resetCheckDelayMs = 27000;
        timing.readBackTimeoutMs = 90000;
        m_system->setMachineTiming(timing);
        machine->actionResetToDefault(QString());
    }
    QVERIFY(m_ui->openSettings(machine, probes.first().tab));
    QTRY_VERIFY_WITH_TIMEOUT(m_ui->isShown(mask), 30000);

    expectLocked(machine, probes, mask);
    if (QTest::currentTestFailed())
        return;

    QList<Probe> groupProbes;
    if (lock == QLatin1String("monitoring")) {
        // The group panel's tabs, under the same lock.
        m_system->actionAddGroup();
        QTRY_COMPARE(m_system->groupMap().size(), 1);
        m_group = m_system->groupMap().first();
        m_group->actionToggleMachineModule(machine, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            machine->inputList().at(0)->groupMemberShip().value(m_group->index()), 30000);
        m_system->actionToggleMachineSelection(machine);
        m_system->actionToggleGroupSelection(m_group);
        QTRY_VERIFY(m_ui->isShown(QStringLiteral("groupPanel")));
        const QString slot = QStringLiteral("in/1/group/%1/mute").arg(m_group->index() + 1);
        const Probe own { "", "click", "muteButton", "groupSlice", slot, {} };
        const Probe mixer { "", "click", "muteButton", "groupMixerSlice_0", slot, {} };
        clickShown(QStringLiteral("panelTab_") + m_group->name()->value());
        expectLocked(machine, { own }, mask);
        clickShown(QStringLiteral("panelTab_MIXER"));
        QTRY_COMPARE(m_system->groupSettingsViewId(), 1);
        expectLocked(machine, { mixer }, mask);
        if (QTest::currentTestFailed())
            return;
        m_system->actionSetWorkspaceViewId(0);
        QTRY_VERIFY(!m_ui->isShown(mask));
        expectWrites(machine, { mixer });
        clickShown(QStringLiteral("panelTab_") + m_group->name()->value());
        QTRY_COMPARE(m_system->groupSettingsViewId(), 0);
        expectWrites(machine, { own });
        m_system->actionToggleGroupSelection(m_group);
        m_group = nullptr;
        QTRY_VERIFY(!m_ui->isShown(QStringLiteral("groupPanel")));
    }

    // The lock goes; the same events write.
    if (lock == QLatin1String("monitoring")) {
        m_system->actionSetWorkspaceViewId(0);
        probes = setupProbes();
    } else if (lock == QLatin1String("refresh")) {
        QVERIFY(m_rig.command(Handle, QStringLiteral("lag 0")));
        QTRY_VERIFY_WITH_TIMEOUT(machine->isRefreshed(), 60000);
    } else if (lock == QLatin1String("dirty")) {
        QVERIFY(m_ui->click(QStringLiteral("resolveLoad")));
        QTRY_COMPARE_WITH_TIMEOUT(machine->connectionStatus(), Machine::Connected, 30000);
    } else if (lock == QLatin1String("pairing")) {
        QTRY_VERIFY_WITH_TIMEOUT(m_system->isDonePairing(), 90000);
        QCOMPARE(m_system->machineMap().value(Handle), machine);
        QVERIFY(m_ui->click(QStringLiteral("resultNoticeOk")));
    } else if (lock == QLatin1String("reset")) {
        QTRY_VERIFY_WITH_TIMEOUT(machine->isDoneReseting(), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(machine->isRefreshed(), 60000);
        // How it ended, over the window until dismissed.
        QTRY_VERIFY_WITH_TIMEOUT(m_ui->isShown(QStringLiteral("resetNotice")), 10000);
        QVERIFY(m_ui->click(QStringLiteral("resetNoticeOk")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->isShown(mask), 30000);
    QCOMPARE(machine->connectionStatus(), Machine::Connected);
    expectWrites(machine, probes);
}

QTEST_MAIN(TestLocksLab)
#include "tst_lockslab.moc"
