#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../machine/machinetesthost.h"
#include "conflictmerge.h"
#include "editjournal.h"
#include "eqcompare.h"
#include "machine.h"
#include "parameter.h"
#include "system.h"
#include "workspaceview.h"

// The edit journal over a system of virtual machines: every kind of step is
// one step that undo takes back and redo brings again, on every machine it
// touched.
class TstEditJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_system.reset(); }
    void oneStepEach_data();
    void oneStepEach();
    void undoRedoOrder();
    void boundedOldestFirst();
    void clearedBySessionAndLoad_data();
    void clearedBySessionAndLoad();
    void machineLeavingTakesItsValues();
    void deviceChangesAreNotSteps();
    void unsavedFollowsTheSavedStep();
    void deviceChangedSinceIsLogged();
    void conflictResolutionOneStep_data();
    void conflictResolutionOneStep();
    void eqCompareSides();

private:
    Machine *addMachine();
    EditJournal *journal() const { return m_system->editJournal(); }
    // Every machine's session values, to compare whole states.
    QJsonObject snapshot() const;
    // The values that differ between two snapshots, as "handle slot: now (was)".
    static QStringList differences(const QJsonObject &now, const QJsonObject &was);
    // Control back to the event loop: what was written so far closes its step.
    static void turn() { QCoreApplication::processEvents(); }

    QTemporaryDir m_dir;
    std::unique_ptr<System> m_system;
};

void TstEditJournal::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    ComMessage::registerMetaType();
    QVERIFY(m_dir.isValid());
}

void TstEditJournal::init()
{
    SystemTiming systemTiming;
    systemTiming.loadReapplyDelayMs = 20;
    systemTiming.loadCheckDelayMs = 50;
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200, systemTiming);
    m_system->actionSetNetworkEnabled(false);
    MachineTiming timing;
    timing.configLoadDelayMs = 20;
    timing.configMetadataDelayMs = 20;
    m_system->setMachineTiming(timing);
}

Machine *TstEditJournal::addMachine()
{
    m_system->actionAddVirtualMachine();
    Machine *m = m_system->machineMap().last();
    // As a device would hold them: a link left blank reads as off once anything sets it.
    m->applyDeviceValue("stereo_link_ab", "false");
    m->applyDeviceValue("stereo_link_cd", "false");
    return m;
}

QJsonObject TstEditJournal::snapshot() const
{
    QJsonObject all;
    for (const Machine *m : m_system->machineMap())
        all.insert(QString::number(m->handle()), m->toSessionJson());
    return all;
}

QStringList TstEditJournal::differences(const QJsonObject &now, const QJsonObject &was)
{
    QStringList list;
    for (auto m = now.begin(); m != now.end(); ++m) {
        const QJsonObject n = m.value().toObject();
        const QJsonObject w = was.value(m.key()).toObject();
        for (auto it = n.begin(); it != n.end(); ++it) {
            if (it.value() != w.value(it.key()))
                list.append(QStringLiteral("%1 %2: %3 (%4)")
                                .arg(m.key(), it.key(), it.value().toVariant().toString(),
                                    w.value(it.key()).toVariant().toString()));
        }
    }
    return list;
}

void TstEditJournal::oneStepEach_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label");
    QTest::newRow("typed value") << "typed"
                                 << "out/2/gain";
    QTest::newRow("fader drag") << "drag"
                                << "in/1/gain";
    QTest::newRow("group edit over three machines") << "group"
                                                    << "in/1/gain";
    QTest::newRow("preset apply") << "preset"
                                  << "Preset V12 on output 1";
    QTest::newRow("EQ paste") << "paste"
                              << "EQ paste";
    QTest::newRow("configuration load") << "config"
                                        << "Configuration a.crdmc";
    QTest::newRow("EQ A/B flip") << "flip"
                                 << "EQ A on in/2 of Machine 3";
}

void TstEditJournal::oneStepEach()
{
    QFETCH(QString, kind);
    QFETCH(QString, label);
    Machine *a = addMachine();
    Machine *b = addMachine();
    Machine *c = addMachine();
    const QString config = m_dir.filePath("a.crdmc");
    if (kind == "paste") {
        a->writeParameter("in/2/eq/3/gain", 4.5);
        a->writeParameter("in/2/eq/3/freq", 2500.0);
        m_system->setCurrentMachine(a);
        m_system->actionSetSettingsEqId(1);
        m_system->actionSetSubSettingsEqId(0);
        QVERIFY(m_system->actionCopyCurrentEq());
    } else if (kind == "config") {
        b->writeParameter("out/1/gain", -7.5);
        QVERIFY(b->actionSaveMachineConfigToFile(config));
    } else if (kind == "flip") {
        m_system->setCurrentMachine(c);
        m_system->actionSetSettingsEqId(1);
        m_system->actionSetSubSettingsEqId(0);
        QVERIFY(m_system->eqCompare()->actionStoreA());
        c->writeParameter("in/2/eq/3/gain", -6.0);
        c->writeParameter("in/2/low_shelf/gain", 3.0);
    }
    turn();
    journal()->clear();
    const QJsonObject before = snapshot();

    if (kind == "typed") {
        b->writeParameter("out/2/gain", 3.5);
    } else if (kind == "drag") {
        for (double g = -1; g >= -6; g -= 1) {
            a->writeParameter("in/1/gain", g);
            turn();
        }
    } else if (kind == "group") {
        for (Machine *m : { a, b, c })
            m->writeParameter("in/1/gain", -4.0);
    } else if (kind == "preset") {
        c->actionApplyPresetStartingAtChannel(0, "V12", "FULL RANGE");
    } else if (kind == "paste") {
        m_system->setCurrentMachine(c);
        m_system->actionSetSettingsEqId(3);
        m_system->actionPasteCurrentEq();
    } else if (kind == "config") {
        QVERIFY(a->isFileCompatibleWithMachineModel(config));
        QSignalSpy written(a, &Machine::parameterWritten);
        a->actionLoadMachineConfigFromFile(config);
        // Its last part writes the outputs' record after the settings.
        QTRY_VERIFY(written.count() > 0 && written.last().first() == "outputs_metadata"
            && a->parameter("out/1/gain")->value().toDouble() == -7.5);
    } else if (kind == "flip") {
        QVERIFY(m_system->eqCompare()->actionFlip());
        QCOMPARE(c->parameter("in/2/eq/3/gain")->value().toDouble(), 0.0);
    }
    turn();
    const QJsonObject after = snapshot();
    QVERIFY(before != after);
    QCOMPARE(journal()->steps().size(), 1);
    QCOMPARE(journal()->undoLabel(), label);

    QVERIFY(journal()->undo());
    QCOMPARE(differences(snapshot(), before), QStringList());
    QVERIFY(!journal()->canUndo());
    QCOMPARE(journal()->redoLabel(), label);
    QVERIFY(journal()->redo());
    QCOMPARE(differences(snapshot(), after), QStringList());
    // Neither wrote a step of its own.
    turn();
    QCOMPARE(journal()->steps().size(), 1);
    QVERIFY(journal()->canUndo() && !journal()->canRedo());
}

void TstEditJournal::undoRedoOrder()
{
    Machine *a = addMachine();
    turn();
    journal()->clear();
    a->writeParameter("out/1/gain", 1.0);
    turn();
    a->writeParameter("out/2/gain", 2.0);
    turn();
    a->writeParameter("out/3/gain", 3.0);
    turn();
    // The same value again changes nothing to take back.
    a->writeParameter("out/3/gain", 3.0);
    turn();
    QCOMPARE(journal()->steps().size(), 3);
    QCOMPARE(journal()->history().first().toMap().value("label").toString(), QString("out/3/gain"));
    QCOMPARE(journal()->history().first().toMap().value("origin").toString(), QString("window"));

    QVERIFY(journal()->undo());
    QVERIFY(journal()->undo());
    QCOMPARE(a->parameter("out/3/gain")->value().toDouble(), 0.0);
    QCOMPARE(a->parameter("out/2/gain")->value().toDouble(), 0.0);
    QCOMPARE(a->parameter("out/1/gain")->value().toDouble(), 1.0);
    QVERIFY(journal()->redo());
    QCOMPARE(a->parameter("out/2/gain")->value().toDouble(), 2.0);
    QCOMPARE(journal()->redoLabel(), QString("out/3/gain"));
    // Right after a redo, the same slot again is a step of its own.
    a->writeParameter("out/2/gain", 2.5);
    turn();
    QCOMPARE(journal()->steps().size(), 3);
    QVERIFY(journal()->undo());
    QCOMPARE(a->parameter("out/2/gain")->value().toDouble(), 2.0);

    // A new edit drops what was left to redo.
    a->writeParameter("out/4/gain", 4.0);
    turn();
    QVERIFY(!journal()->canRedo());
    QVERIFY(!journal()->redo());
    QCOMPARE(a->parameter("out/3/gain")->value().toDouble(), 0.0);
    QCOMPARE(journal()->steps().size(), 3);
    QCOMPARE(journal()->undoLabel(), QString("out/4/gain"));
    while (journal()->undo()) { }
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(a->parameter(QString("out/%1/gain").arg(n))->value().toDouble(), 0.0);
}

void TstEditJournal::boundedOldestFirst()
{
    Machine *a = addMachine();
    turn();
    journal()->clear();
    const int edits = EditJournal::MaxSteps + 5;
    for (int i = 1; i <= edits; ++i) {
        // Alternating slots: no two neighbours are one drag.
        a->writeParameter(i % 2 ? "out/1/gain" : "out/2/gain", double(i % 40) / 4 - 5);
        turn();
    }
    QCOMPARE(journal()->steps().size(), EditJournal::MaxSteps);
    int undone = 0;
    while (journal()->undo())
        ++undone;
    QCOMPARE(undone, EditJournal::MaxSteps);
    // Back to where step 6 started: the values of steps 4 and 5.
    QCOMPARE(a->parameter("out/1/gain")->value().toDouble(), double(5 % 40) / 4 - 5);
    QCOMPARE(a->parameter("out/2/gain")->value().toDouble(), double(4 % 40) / 4 - 5);
}

void TstEditJournal::clearedBySessionAndLoad_data()
{
    QTest::addColumn<bool>("load");
    QTest::newRow("new session") << false;
    QTest::newRow("session loaded") << true;
}

void TstEditJournal::clearedBySessionAndLoad()
{
    QFETCH(bool, load);
    Machine *a = addMachine();
    const QString path = m_dir.filePath("s.crdses");
    QVERIFY(m_system->actionSaveCurrentSession(path));
    a->writeParameter("out/1/gain", 2.0);
    turn();
    QVERIFY(journal()->canUndo());
    QSignalSpy changed(journal(), &EditJournal::changed);
    if (load) {
        m_system->actionLoadSessionFromFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(m_system->isDoneLoadingFromFile(), 60000);
    } else {
        m_system->actionNewSession();
    }
    turn();
    QVERIFY(!changed.isEmpty());
    QVERIFY(!journal()->canUndo() && !journal()->canRedo());
    QVERIFY(journal()->history().isEmpty());
}

void TstEditJournal::machineLeavingTakesItsValues()
{
    QPointer<Machine> a = addMachine();
    Machine *b = addMachine();
    turn();
    journal()->clear();
    a->writeParameter("out/1/gain", 1.0);
    turn();
    for (Machine *m : { a.data(), b })
        m->writeParameter("in/1/gain", -3.0);
    turn();
    QCOMPARE(journal()->steps().size(), 2);

    m_system->setCurrentMachine(a);
    m_system->actionDeleteSelected();
    // Out of the session, not yet deleted: a write that still reaches it
    // (a view's last event, a delayed procedure) is no step.
    QVERIFY(a);
    a->writeParameter("out/2/gain", 5.0);
    turn();
    QTRY_VERIFY(!a);
    // The step of a alone is gone; the shared one keeps b's value.
    QCOMPARE(journal()->steps().size(), 1);
    QCOMPARE(journal()->steps().first().entries.size(), 1);
    QVERIFY(journal()->undo());
    QCOMPARE(b->parameter("in/1/gain")->value().toDouble(), 0.0);
    QVERIFY(!journal()->undo());
}

void TstEditJournal::deviceChangesAreNotSteps()
{
    Machine *a = addMachine();
    turn();
    journal()->clear();
    a->applyDeviceValue("out/1/gain", 5.0);
    a->readSessionValues(QJsonObject { { "out/2/gain", 4.0 } });
    turn();
    QVERIFY(!journal()->canUndo());
    QCOMPARE(a->parameter("out/1/gain")->value().toDouble(), 5.0);
}

void TstEditJournal::deviceChangedSinceIsLogged()
{
    Machine *a = addMachine();
    turn();
    journal()->clear();
    a->writeParameter("out/1/gain", 2.0);
    a->writeParameter("out/2/gain", 3.0);
    turn();
    // The device moves one of the step's values by itself.
    a->applyDeviceValue("out/2/gain", -8.0);
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            "Undo of out/1/gain and 1 more restores the values from before it, though the device "
            "changed 1 of them since: .* out/2/gain"));
    QVERIFY(journal()->undo());
    QCOMPARE(a->parameter("out/1/gain")->value().toDouble(), 0.0);
    QCOMPARE(a->parameter("out/2/gain")->value().toDouble(), 0.0);
}

void TstEditJournal::unsavedFollowsTheSavedStep()
{
    Machine *a = addMachine();
    turn();
    journal()->clear();
    QVERIFY(!journal()->hasUnsavedChanges());
    a->writeParameter("out/1/gain", 1.0);
    turn();
    QVERIFY(journal()->hasUnsavedChanges());
    QVERIFY(m_system->actionSaveCurrentSession(m_dir.filePath("u.crdses")));
    QTRY_VERIFY(m_system->isSaved());
    QVERIFY(!journal()->hasUnsavedChanges());

    // An edit, then its undo: back to what was saved.
    a->writeParameter("out/1/gain", 2.0);
    turn();
    QVERIFY(journal()->hasUnsavedChanges());
    QVERIFY(journal()->undo());
    QVERIFY(!journal()->hasUnsavedChanges());
    // Undoing the saved step itself leaves the saved session.
    QVERIFY(journal()->undo());
    QVERIFY(journal()->hasUnsavedChanges());
    QVERIFY(journal()->redo());
    QVERIFY(!journal()->hasUnsavedChanges());
    // A machine added is a change without a step.
    addMachine();
    QVERIFY(journal()->hasUnsavedChanges());
    m_system->actionNewSession();
    QVERIFY(!journal()->hasUnsavedChanges());
}

namespace {

// The system as a lone machine sees it, with the journal to record in.
class JournalHost : public MachineTestHost
{
public:
    EditRecorder *editRecorder() const override { return journal; }
    EditJournal *journal = nullptr;
};

// A device that keeps what it is written and answers what it is asked:
// `pump` hands the machine's traffic to it and its answers back until quiet.
struct FakeDevice
{
    JournalHost &host;
    Machine &machine;
    QMap<QString, QVariant> values;

    ComMessage answer(const QString &name, const QVariant &value) const
    {
        return ComMessage(quint16(machine.handle()), ComMessage::Write, name, value);
    }
    void pump()
    {
        while (!host.sent.isEmpty()) {
            const ComMessage msg = host.sent.takeFirst();
            if (msg.type == ComMessage::Write)
                values.insert(msg.name, msg.value);
            if (msg.name == QLatin1String("device_handle"))
                machine.handleComMessage(answer(msg.name, QByteArray("\x00\x07", 2)));
            else if (msg.type == ComMessage::Write || msg.type == ComMessage::Read)
                machine.handleComMessage(answer(msg.name, values.value(msg.name)));
        }
    }
    // Connects and reports every value: the session's, except where the device differs.
    void connect(const QMap<QString, QVariant> &differing)
    {
        const QStringList names = machine.parameterNames();
        for (const QString &name : names) {
            if (Machine::isRefreshableParameter(name) && name != QLatin1String("device_handle"))
                values.insert(name, differing.value(name, machine.parameter(name)->value()));
        }
        machine.handleComMessage(ComMessage(quint16(machine.handle()), ComMessage::Connected));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            machine.handleComMessage(answer(it.key(), it.value()));
        machine.handleComMessage(answer(QStringLiteral("device_handle"), QByteArray("\x00\x07", 2)));
        host.sent.clear();
    }
};

} // namespace

void TstEditJournal::conflictResolutionOneStep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label");
    // in/2/gain and out/1/eq/2/gain after the resolution and after its undo,
    // on the machine and its device alike. The session holds -9 and -3, the device -1 and 5.
    QTest::addColumn<QVariantList>("resolved");
    QTest::addColumn<QVariantList>("undone");
    QTest::newRow("Apply: the device's values written back")
        << "apply"
        << "Apply on " << QVariantList { -9.0, -3.0 } << QVariantList { -1.0, 5.0 };
    QTest::newRow("Load: the session's values back")
        << "load"
        << "Load on " << QVariantList { -1.0, 5.0 } << QVariantList { -9.0, -3.0 };
    QTest::newRow("merge, EQ from the device: each slot to the side left out")
        << "merge"
        << "Merge on " << QVariantList { -9.0, 5.0 } << QVariantList { -1.0, -3.0 };
}

void TstEditJournal::conflictResolutionOneStep()
{
    QFETCH(QString, kind);
    QFETCH(QString, label);
    QFETCH(QVariantList, resolved);
    QFETCH(QVariantList, undone);
    EditJournal journal;
    JournalHost host;
    Machine m(&host, 7, QStringLiteral("Pelion"));
    m.parameter("in/2/gain")->setValue(-9.0);
    m.parameter("out/1/eq/2/gain")->setValue(-3.0);
    FakeDevice device { host, m, {} };
    device.connect({ { "in/2/gain", -1.0 }, { "out/1/eq/2/gain", 5.0 } });
    QCOMPARE(m.connectionStatus(), Machine::ConnectedDirty);
    // From here on, as in the session: the machine's first values were not edits.
    host.journal = &journal;

    if (kind == "apply") {
        m.actionResolveConflictApply();
    } else if (kind == "load") {
        m.actionResolveConflictLoad();
    } else {
        ConflictMerge merge;
        merge.blocks.insert(QStringLiteral("eq"), ConflictMerge::Device);
        QVERIFY(ConflictMerge::resolve(m, merge));
    }
    // Until the device has answered, an undo would reach the session alone.
    QCOMPARE(m.connectionStatus(), Machine::ResolvingConflicts);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Undo of .* waits: machine .* is being read"));
    QVERIFY(!journal.undo());
    QVERIFY(journal.canUndo());
    device.pump();
    QCOMPARE(m.connectionStatus(), Machine::Connected);
    const auto holds = [&](const QVariantList &expected) {
        const QStringList names { "in/2/gain", "out/1/eq/2/gain" };
        QStringList wrong;
        for (int i = 0; i < names.size(); ++i) {
            const double want = expected.at(i).toDouble();
            const double model = m.parameter(names.at(i))->value().toDouble();
            const double held = device.values.value(names.at(i)).toDouble();
            if (model != want || held != want)
                wrong.append(QStringLiteral("%1: machine %2, device %3, not %4")
                                 .arg(names.at(i))
                                 .arg(model)
                                 .arg(held)
                                 .arg(want));
        }
        return wrong;
    };
    QCOMPARE(holds(resolved), QStringList());
    QCOMPARE(journal.steps().size(), 1);
    QCOMPARE(journal.undoLabel(), label + m.name());
    // Only the two slots that differed: the rest was the same on both sides.
    QCOMPARE(journal.steps().first().entries.size(), 2);

    QVERIFY(journal.undo());
    device.pump();
    QCOMPARE(holds(undone), QStringList());
    QVERIFY(journal.redo());
    device.pump();
    QCOMPARE(holds(resolved), QStringList());
    QCOMPARE(journal.steps().size(), 1);
    QCOMPARE(m.connectionStatus(), Machine::Connected);
}

void TstEditJournal::eqCompareSides()
{
    Machine *a = addMachine();
    Machine *b = addMachine();
    EqCompare *compare = m_system->eqCompare();
    m_system->setCurrentMachine(a);
    m_system->actionSetSettingsEqId(0);
    m_system->actionSetSubSettingsEqId(2);
    a->writeParameter("out/2/eq/1/gain", 2.0);
    turn();
    journal()->clear();
    QVERIFY(compare->canStore() && !compare->hasA());
    // Nothing to flip to before A is stored.
    QVERIFY(!compare->actionFlip());
    QVERIFY(compare->actionStoreA());
    QCOMPARE(compare->side(), QString("B"));
    QCOMPARE(compare->channelLabel(), QString("out/2 of Machine 1"));

    const auto cell = [a] { return a->parameter("out/2/eq/1/gain")->value().toDouble(); };
    a->writeParameter("out/2/eq/1/gain", -4.0);
    turn();
    QVERIFY(compare->actionFlip());
    QCOMPARE(cell(), 2.0);
    QCOMPARE(compare->side(), QString("A"));
    // A stays as stored: what is edited on A goes with the next flip.
    a->writeParameter("out/2/eq/1/gain", 7.0);
    turn();
    QVERIFY(compare->actionFlip());
    QCOMPARE(cell(), -4.0);
    QCOMPARE(compare->side(), QString("B"));
    QVERIFY(compare->actionFlip());
    QCOMPARE(cell(), 2.0);
    QCOMPARE(journal()->undoLabel(), QString("EQ A on out/2 of Machine 1"));

    // An undone flip puts the side back with the values: the next flip keeps B.
    QVERIFY(journal()->undo());
    QCOMPARE(cell(), -4.0);
    QCOMPARE(compare->side(), QString("B"));
    a->writeParameter("out/2/eq/1/gain", -5.0);
    turn();
    QVERIFY(compare->actionFlip());
    QCOMPARE(cell(), 2.0);
    QVERIFY(compare->actionFlip());
    QCOMPARE(cell(), -5.0);
    QVERIFY(journal()->undo());
    QCOMPARE(compare->side(), QString("A"));
    QVERIFY(journal()->redo());
    QCOMPARE(compare->side(), QString("B"));

    // Another channel, or another machine, has no A; monitoring changes nothing.
    m_system->actionSetSubSettingsEqId(1);
    QVERIFY(!compare->hasA() && !compare->actionFlip());
    m_system->actionSetSubSettingsEqId(2);
    m_system->setCurrentMachine(b);
    QVERIFY(!compare->hasA() && !compare->actionFlip());
    m_system->setCurrentMachine(a);
    QVERIFY(compare->hasA());
    m_system->actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    QVERIFY(!compare->actionFlip() && !compare->actionStoreA());
    QCOMPARE(cell(), -5.0);
    m_system->actionSetWorkspaceViewId(WorkspaceView::SetupView);

    // The machine leaving takes the compare with it.
    m_system->actionDeleteSelected();
    QTRY_VERIFY(!m_system->machineMap().values().contains(a));
    QVERIFY(!compare->hasA());
    QCOMPARE(compare->side(), QString());
}

QTEST_GUILESS_MAIN(TstEditJournal)
#include "tst_editjournal.moc"
