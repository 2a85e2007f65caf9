/*
 * Runs Qt Test cases that take named snapshots of virtual machines, move the values away and
 * recall them, checking the values, the write signals, the counts and the refusals. Tests build a
 * System of their own with makeSystem, fill it through addVirtual and set, and read it back
 * through value and recall, so their only shared state is the temporary directory. Session cases
 * save a .crd file, look at its raw JSON and load it into a second System. The last case works the
 * DifferenceModel and feeds the machine messages by hand in place of a device, where the order of
 * the messages matters.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "differencemodel.h"
#include "jsonfile.h"
#include "editjournal.h"
#include "machine.h"
#include "parameter.h"
#include "sessiontestsupport.h"
#include "snapshotrecall.h"
#include "snapshotstore.h"
#include "system.h"

// Snapshots of a session of virtual machines: what a recall writes within its
// scope, the session file member (read back raw, and by a load), hostile members.
class TstSnapshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs this with recallWithinScope by the _data suffix and runs the test once per
    // row, so the two names must change together.
    void recallWithinScope_data();
    void recallWithinScope();
    void recallMuted();
    void recallIsOneUndoableStep();
    void recallSkipsOtherMachinesAndRefusals();
    void scopeText_data();
    void scopeText();
    void sessionFileMember();
    void hostileMembersAreSkipped_data();
    void hostileMembersAreSkipped();
    void storeBounds();
    void differenceRowsAndMerge();

private:
    std::unique_ptr<System> makeSystem()
    {
        return std::make_unique<System>(nullptr, ComClientTiming(), 200, SessionTest::shortTiming());
    }
    // The map is ordered by handle, so last() is the new machine only while new handles are higher
    // than those in use. The System keeps the machine, and the pointer must not outlive it.
    static Machine *addVirtual(System *system)
    {
        system->actionAddVirtualMachine();
        return system->machineMap().last();
    }
    static void set(Machine *m, const QString &path, const QVariant &value)
    {
        m->writeParameter(path, value);
    }
    // The parameter is dereferenced unchecked, so the path must name a slot the machine has.
    static double value(Machine *m, const QString &path) { return m->parameter(path)->value().toDouble(); }
    // The slots a recall wrote (it is through at once without devices), or -1 when refused.
    static int recall(System *system, const QString &name, const QString &scope = QString())
    {
        // Stays -2 if the recall is accepted but its callback has not run on return. A late
        // completion then fails the comparison instead of passing for a count or for the refusal's
        // -1.
        int written = -2;
        if (!system->recallSnapshot(name, scope, [&written](int n) { written = n; }))
            return -1;
        return written;
    }
    // Goes around the session loader, so a test sees the members as they were stored. A document
    // that holds no object gives an empty one.
    static QJsonObject readRoot(const QString &path)
    {
        return JsonFile::read(path, QStringLiteral(".crd")).document.object();
    }
    // Deleted with its files when the test object goes. The tests use different file names in it,
    // so they do not depend on the order they run in.
    QTemporaryDir m_dir;
};

void TstSnapshots::initTestCase()
{
    ComMessage::registerMetaType();
    // Sends QStandardPaths to its test locations, away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    // A failure in initTestCase keeps the tests from running at all, so they need not check the
    // directory again.
    QVERIFY(m_dir.isValid());
}

void TstSnapshots::recallWithinScope_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("restored");
    // The same five paths as the keys of "then" in recallWithinScope; a slot added there has to be
    // added here too.
    const QStringList all = { "in/1/gain", "out/2/eq/3/gain", "out/2/limiter/tmax_threshold",
        "out/3/eq/1/freq", "out/3/delay" };
    // An empty scope sets no limit.
    QTest::newRow("everything") << QString() << all;
    QTest::newRow("eq") << "eq" << QStringList({ "out/2/eq/3/gain", "out/3/eq/1/freq" });
    QTest::newRow("eq and gains, never limiters")
        << "eq,gains" << QStringList({ "in/1/gain", "out/2/eq/3/gain", "out/3/eq/1/freq" });
    // A channel without a block takes in whatever belongs to that channel, here an EQ line and the
    // delay.
    QTest::newRow("one channel") << "out/3" << QStringList({ "out/3/eq/1/freq", "out/3/delay" });
    // Blocks add up among themselves, but a block and a channel narrow each other: eq alone gives
    // the lines of out/2 and out/3, and out/2 leaves just the first.
    QTest::newRow("eq of one channel") << "eq, out/2" << QStringList({ "out/2/eq/3/gain" });
}

void TstSnapshots::recallWithinScope()
{
    QFETCH(QString, scope);
    QFETCH(QStringList, restored);
    auto system = makeSystem();
    Machine *m = addVirtual(system.get());
    // Left out of the snapshot, as a witness that a recall does not spill over to a machine it
    // does not cover.
    Machine *other = addVirtual(system.get());
    const QMap<QString, double> then = { { "in/1/gain", -6.0 }, { "out/2/eq/3/gain", -4.5 },
        { "out/2/limiter/tmax_threshold", 20.0 }, { "out/3/eq/1/freq", 250.0 }, { "out/3/delay", 3.0 } };
    for (auto it = then.cbegin(); it != then.cend(); ++it)
        set(m, it.key(), it.value());
    // The handle list limits the snapshot to m; without a list, as in recallIsOneUndoableStep,
    // both machines are taken.
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("Verse"), { m->handle() }));
    QCOMPARE(system->snapshots()->names(), QStringList({ "Verse" }));
    // Holds what the slots read after the change, not the number written, since a value may settle
    // on the device's step, as the 252 written to the frequency may.
    QMap<QString, double> now;
    for (auto it = then.cbegin(); it != then.cend(); ++it) {
        set(m, it.key(), it.value() + 2.0);
        now.insert(it.key(), value(m, it.key()));
    }
    set(other, QStringLiteral("out/2/eq/3/gain"), 1.0);

    // Connected only after the setup, so the writes made by set are not collected.
    QStringList written;
    connect(m, &Machine::parameterWritten, this, [&written](const QString &name) { written << name; });
    connect(other, &Machine::parameterWritten, this,
        [&written](const QString &name) { written << "other:" + name; });
    QCOMPARE(recall(system.get(), QStringLiteral("Verse"), scope), restored.size());
    // Both lists are sorted because the order of the writes is not tested here; recallMuted does
    // test it.
    written.sort();
    QStringList expected = restored;
    expected.sort();
    // Only what differs within the scope, on the snapshot's machine alone.
    QCOMPARE(written, expected);
    for (auto it = then.cbegin(); it != then.cend(); ++it) {
        // Out of scope, a slot must keep its changed value. For the frequency the tolerance is
        // 0.001 * 250 + 0.01 = 0.26, well under the shift of 2, so an untouched slot cannot pass
        // for a restored one.
        const double wanted = restored.contains(it.key()) ? it.value() : now.value(it.key());
        // Within the device's step (the frequency grid is about 0.06 %).
        QVERIFY2(qAbs(value(m, it.key()) - wanted) <= 0.001 * qAbs(wanted) + 0.01, qPrintable(it.key()));
    }
    QCOMPARE(value(other, "out/2/eq/3/gain"), 1.0);
    // Recalled again, nothing differs and nothing is written.
    written.clear();
    // Zero, not -1: a recall with nothing to write is accepted and still calls back.
    QCOMPARE(recall(system.get(), QStringLiteral("Verse"), scope), 0);
    QVERIFY(written.isEmpty());
}

void TstSnapshots::recallMuted()
{
    auto system = makeSystem();
    Machine *m = addVirtual(system.get());
    set(m, "out/1/gain", -3.0);
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("A")));
    set(m, "out/1/gain", 0.0);
    QStringList written;
    connect(m, &Machine::parameterWritten, this, [&written](const QString &name) { written << name; });
    // The count covers restored slots only: mute_all is written as well, yet the result is 1.
    QCOMPARE(recall(system.get(), QStringLiteral("A"), QStringLiteral("gains,muted")), 1);
    // The mute goes first, and stays for the engineer to lift.
    QCOMPARE(written, QStringList({ "mute_all", "out/1/gain" }));
    QCOMPARE(m->parameter("mute_all")->value().toBool(), true);
    QCOMPARE(value(m, "out/1/gain"), -3.0);
}

// A recall over several machines is one step of the undo history: undone,
// every machine holds again what it held before the recall.
void TstSnapshots::recallIsOneUndoableStep()
{
    auto system = makeSystem();
    Machine *a = addVirtual(system.get());
    Machine *b = addVirtual(system.get());
    set(a, "out/1/gain", -3.0);
    set(b, "in/2/gain", -5.0);
    // Taken without handles, so one snapshot holds both machines.
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("A")));
    set(a, "out/1/gain", 1.0);
    set(b, "in/2/gain", 2.0);
    // The count is the sum over the machines, here one slot on each.
    QCOMPARE(recall(system.get(), QStringLiteral("A")), 2);
    QCOMPARE(value(a, "out/1/gain"), -3.0);
    QCOMPARE(value(b, "in/2/gain"), -5.0);
    // A single undo has to revert both machines; with a step per machine, one of them would still
    // hold its recalled value.
    QVERIFY(system->editJournal()->undo());
    QCOMPARE(value(a, "out/1/gain"), 1.0);
    QCOMPARE(value(b, "in/2/gain"), 2.0);
    QVERIFY(system->editJournal()->redo());
    QCOMPARE(value(a, "out/1/gain"), -3.0);
    QCOMPARE(value(b, "in/2/gain"), -5.0);
}

void TstSnapshots::recallSkipsOtherMachinesAndRefusals()
{
    auto system = makeSystem();
    Machine *m = addVirtual(system.get());
    set(m, "in/1/gain", -3.0);
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("A")));
    // An unknown name and a scope word that does not parse are both refused outright, without a
    // count.
    QCOMPARE(recall(system.get(), QStringLiteral("missing")), -1);
    QCOMPARE(recall(system.get(), QStringLiteral("A"), QStringLiteral("everything")), -1);
    // A machine of another model now under that handle takes nothing.
    set(m, "in/1/gain", 0.0);
    // The handle still matches, so the model alone is the ground for refusing.
    m->actionSetModel(QStringLiteral("ArcoS"));
    QCOMPARE(recall(system.get(), QStringLiteral("A")), -1);
    // Nor does a machine whose difference with its device is unresolved.
    m->actionSetModel(QStringLiteral("Pelion"));
    // Set directly here; differenceRowsAndMerge reaches the same state through messages that
    // disagree with the session.
    m->setConnectionStatus(Machine::ConnectedDirty);
    QCOMPARE(recall(system.get(), QStringLiteral("A")), -1);
    // Would read -3 if the refused recall had written anyway.
    QCOMPARE(value(m, "in/1/gain"), 0.0);
}

void TstSnapshots::scopeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("muted");
    QTest::newRow("empty") << "" << true << 0 << 0 << false;
    QTest::newRow("blocks") << "eq,gains,limiters" << true << 3 << 0 << false;
    // Spaces around the commas are dropped, and "machine" counts as a channel: with in/2 and out/8
    // that makes three, beside the one block.
    QTest::newRow("spaces and channels") << " eq , in/2,out/8 ,machine" << true << 1 << 3 << false;
    // A flag of its own, counted neither as a block nor as a channel.
    QTest::newRow("muted") << "muted" << true << 0 << 0 << true;
    // In the refused rows the counts are fillers, since scopeText returns before it compares them.
    QTest::newRow("unknown block") << "eq,loudness" << false << 0 << 0 << false;
    // Channels count from 1: out/8 is accepted above, while out/9 and in/0 are refused.
    QTest::newRow("channel out of range") << "out/9" << false << 0 << 0 << false;
    QTest::newRow("channel zero") << "in/0" << false << 0 << 0 << false;
    // A scope goes down to a channel, not to a single slot.
    QTest::newRow("slot path") << "out/1/gain" << false << 0 << 0 << false;
}

void TstSnapshots::scopeText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    RecallScope scope;
    QString why;
    QCOMPARE(RecallScope::parse(text, &scope, &why), ok);
    if (!ok) {
        // A refusal has to come with a reason in words.
        QVERIFY(!why.isEmpty());
        return;
    }
    QTEST(scope.blocks.size(), "blocks");
    QTEST(scope.channels.size(), "channels");
    QTEST(scope.muted, "muted");
}

void TstSnapshots::sessionFileMember()
{
    const QString path = m_dir.filePath("snapshots.crd");
    auto system = makeSystem();
    Machine *m = addVirtual(system.get());
    set(m, "out/4/eq/2/gain", -2.5);
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("Soundcheck")));
    set(m, "out/4/eq/2/gain", 0.0);
    // The slot is back at 0 for the second snapshot, so the two differ and the session is saved
    // with 0.
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("Show")));
    QVERIFY(system->actionSaveCurrentSession(path));

    // The file as an older reader sees it: the machines and groups as before,
    // the snapshots in a member of their own.
    const QJsonObject root = readRoot(path);
    QCOMPARE(root.value("machines").toArray().size(), 1);
    QVERIFY(root.value("groups").isArray());
    // The array keeps the order in which the snapshots were taken.
    const QJsonArray snapshots = root.value("snapshots").toArray();
    QCOMPARE(snapshots.size(), 2);
    const QJsonObject first = snapshots.at(0).toObject();
    QCOMPARE(first.value("name").toString(), QStringLiteral("Soundcheck"));
    const QJsonObject entry = first.value("machines").toArray().at(0).toObject();
    QCOMPARE(entry.value("handle").toInt(), m->handle());
    QCOMPARE(entry.value("values").toObject().value("out/4/eq/2/gain").toDouble(), -2.5);

    // Loaded again, the snapshots come back and recall.
    auto loaded = makeSystem();
    loaded->actionLoadSessionFromFile(path);
    // Loading goes on after the call returns. The macro runs the event loop until it is done, and
    // reading the names earlier could find them incomplete.
    QTRY_VERIFY_WITH_TIMEOUT(loaded->isDoneLoadingFromFile(), 20000);
    QCOMPARE(loaded->snapshots()->names(), QStringList({ "Soundcheck", "Show" }));
    // A machine keeps its handle through saving and loading, which is how a snapshot finds it
    // again.
    Machine *again = loaded->machineMap().value(m->handle());
    QVERIFY(again);
    // One write: the loaded slot holds the saved 0 and the snapshot has -2.5.
    QCOMPARE(recall(loaded.get(), QStringLiteral("Soundcheck"), QStringLiteral("eq")), 1);
    QCOMPARE(value(again, "out/4/eq/2/gain"), -2.5);

    // A new session has none; one without snapshots writes no member.
    loaded->actionNewSession();
    QVERIFY(loaded->snapshots()->names().isEmpty());
    addVirtual(loaded.get());
    // Saved over the file that had two snapshots, so the missing member also shows that nothing of
    // the old content is carried over.
    QVERIFY(loaded->actionSaveCurrentSession(path));
    QVERIFY(!readRoot(path).contains("snapshots"));
}

void TstSnapshots::hostileMembersAreSkipped_data()
{
    QTest::addColumn<QJsonValue>("member");
    QTest::addColumn<QStringList>("names");
    // The entry that passes; the others are copies with one member changed. Its handle of 70000
    // does not fit in 16 bits and is still accepted.
    const QJsonObject good { { "name", "Good" },
        { "machines",
            QJsonArray { QJsonObject { { "handle", 70000 }, { "model_name", "Pelion" },
                { "values", QJsonObject { { "in/1/gain", -3.0 } } } } } } };
    QJsonObject noName = good;
    noName.remove("name");
    QJsonObject longName = good;
    longName.insert("name", QString(65, QLatin1Char('x')));
    QJsonObject badHandle = good;
    badHandle.insert("machines",
        QJsonArray {
            QJsonObject { { "handle", -1 }, { "model_name", "Pelion" }, { "values", QJsonObject() } } });
    QJsonObject badModel = good;
    badModel.insert("machines",
        QJsonArray {
            QJsonObject { { "handle", 1 }, { "model_name", "Quill" }, { "values", QJsonObject() } } });
    // Has a name of its own, so in the "unknown model" row the result tells which of the two
    // entries was kept.
    QJsonObject renamed = good;
    renamed.insert("name", "Other");
    QTest::newRow("not a list") << QJsonValue(QJsonObject { { "a", 1 } }) << QStringList();
    QTest::newRow("good") << QJsonValue(QJsonArray { good }) << QStringList({ "Good" });
    QTest::newRow("no name") << QJsonValue(QJsonArray { noName, good }) << QStringList({ "Good" });
    QTest::newRow("long name") << QJsonValue(QJsonArray { longName, good }) << QStringList({ "Good" });
    QTest::newRow("bad handle") << QJsonValue(QJsonArray { badHandle, good }) << QStringList({ "Good" });
    QTest::newRow("unknown model") << QJsonValue(QJsonArray { badModel, renamed })
                                   << QStringList({ "Other" });
    // Names are unique in the store, so a repeated entry adds nothing.
    QTest::newRow("twice") << QJsonValue(QJsonArray { good, good }) << QStringList({ "Good" });
    QTest::newRow("numbers") << QJsonValue(QJsonArray { 1, 2, "x" }) << QStringList();
}

void TstSnapshots::hostileMembersAreSkipped()
{
    QFETCH(QJsonValue, member);
    QFETCH(QStringList, names);
    // The session itself loads whatever its snapshots hold.
    auto system = makeSystem();
    Machine *m = addVirtual(system.get());
    const QString path = m_dir.filePath("hostile.crd");
    // The program writes a valid session first and only the snapshots member is replaced, so
    // nothing else in the file can disturb the load.
    QVERIFY(system->actionSaveCurrentSession(path));
    QJsonObject root = readRoot(path);
    root.insert("snapshots", member);
    QVERIFY(JsonFile::write(path, QJsonDocument(root), QStringLiteral(".crd")));
    auto loaded = makeSystem();
    loaded->actionLoadSessionFromFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(loaded->isDoneLoadingFromFile(), 20000);
    QCOMPARE(loaded->machineMap().size(), 1);
    QVERIFY(loaded->machineMap().contains(m->handle()));
    QCOMPARE(loaded->snapshots()->names(), names);
}

void TstSnapshots::storeBounds()
{
    auto system = makeSystem();
    addVirtual(system.get());
    // Empty, blank and overlong names are refused, and so is a handle list that matches no
    // machine.
    QVERIFY(!system->actionTakeSnapshot(QString()));
    QVERIFY(!system->actionTakeSnapshot(QStringLiteral("   ")));
    QVERIFY(!system->actionTakeSnapshot(QString(65, QLatin1Char('x'))));
    QVERIFY(!system->actionTakeSnapshot(QStringLiteral("none"), { 12345 }));
    // Also shows that the refused attempts took no place, or the loop would run out of room before
    // its end. The name "7" used below needs a limit of at least 8.
    for (int i = 0; i < SnapshotStore::MaxSnapshots; ++i)
        QVERIFY(system->actionTakeSnapshot(QString::number(i)));
    QVERIFY(!system->actionTakeSnapshot(QStringLiteral("one more")));
    // Taking one again under its name replaces it.
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("7")));
    QCOMPARE(system->snapshots()->names().size(), SnapshotStore::MaxSnapshots);
    // Removing frees a place: "one more", refused while the store was full, is accepted below. A
    // second removal finds nothing and returns false.
    QVERIFY(system->actionRemoveSnapshot(QStringLiteral("7")));
    QVERIFY(!system->actionRemoveSnapshot(QStringLiteral("7")));
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("one more")));
}

// The rows the views show before a recall and a merge, and the merge the
// rows' switches make.
void TstSnapshots::differenceRowsAndMerge()
{
    auto system = makeSystem();
    Machine *m = addVirtual(system.get());
    set(m, "out/1/eq/2/gain", -3.0);
    QVERIFY(system->actionTakeSnapshot(QStringLiteral("A")));
    set(m, "out/1/eq/2/gain", 1.5);
    set(m, "in/1/gain", -9.0);
    DifferenceModel *rows = system->differences();
    rows->showSnapshot(QStringLiteral("A"), m);
    // in/1/gain was not set before the snapshot but differs by now, so it makes a row beside the
    // EQ gain.
    QCOMPARE(rows->rowCount(), 2);
    // Rows follow the channels, inputs first, not the order of the changes.
    const QModelIndex first = rows->index(0);
    QCOMPARE(rows->data(first, DifferenceModel::PathRole).toString(), QStringLiteral("in/1/gain"));
    QCOMPARE(rows->data(first, DifferenceModel::BlockRole).toString(), QStringLiteral("gains"));
    // Left is the snapshot and right is the machine as it stands: 0 when taken, -9 now.
    QCOMPARE(rows->data(first, DifferenceModel::LeftRole).toString(), QStringLiteral("0"));
    QCOMPARE(rows->data(first, DifferenceModel::RightRole).toString(), QStringLiteral("-9"));
    QCOMPARE(rows->data(rows->index(1), DifferenceModel::ChannelRole).toString(), QStringLiteral("out/1"));

    // The device comes back holding other values than the session.
    const auto report = [m](const QString &name, const QVariant &v) {
        // Hands the machine a write as if its device had sent it.
        m->handleComMessage(ComMessage(quint16(m->handle()), ComMessage::Write, name, v));
    };
    m->handleComMessage(ComMessage(quint16(m->handle()), ComMessage::Connected));
    // Echoes the session's own values first, so that only the three slots reported afterwards
    // differ. The device_handle is held back because it has to come last.
    for (const QString &name : m->parameterNames()) {
        if (name != QLatin1String("device_handle") && Machine::isRefreshableParameter(name))
            report(name, m->parameter(name)->value());
    }
    report("out/1/eq/2/gain", 4.0);
    report("out/1/eq/3/freq", 3000.0);
    report("in/1/gain", -1.0);
    // The length is given because the first byte is zero and would otherwise end the string.
    report("device_handle", QByteArray("\x00\x07", 2));
    QCOMPARE(m->connectionStatus(), Machine::ConnectedDirty);
    rows->showConflict(m);
    // Three rows, in order: in/1/gain (-9 against -1), out/1/eq/2/gain (1.5 against 4) and
    // out/1/eq/3/freq.
    QCOMPARE(rows->rowCount(), 3);
    // The EQ of out/1 from the device, but one of its lines from the session.
    rows->setBlockTakesRight(QStringLiteral("out/1"), QStringLiteral("eq"), true);
    // Comes after the block switch, which turned both EQ rows to the device, and takes this one
    // back as an exception.
    rows->setLineTakesRight(QStringLiteral("out/1/eq/3/freq"), false);
    QCOMPARE(rows->data(rows->index(1), DifferenceModel::TakesRightRole).toBool(), true);
    QCOMPARE(rows->data(rows->index(2), DifferenceModel::TakesRightRole).toBool(), false);
    // The merge empties the rows, but the machine stays in ResolvingConflicts until the device
    // reports its handle again.
    QVERIFY(rows->applyMerge());
    QCOMPARE(rows->rowCount(), 0);
    QCOMPARE(m->connectionStatus(), Machine::ResolvingConflicts);
    report("device_handle", QByteArray("\x00\x07", 2));
    QCOMPARE(m->connectionStatus(), Machine::Connected);
    QCOMPARE(value(m, "out/1/eq/2/gain"), 4.0);
    // No switch was set for this row, so it keeps the session's side.
    QCOMPARE(value(m, "in/1/gain"), -9.0);
    QVERIFY(value(m, "out/1/eq/3/freq") != 3000.0);
}

// Runs on a QCoreApplication, so no display is needed while the timed waits still have an event
// loop. The moc include has to follow because the Q_OBJECT class is defined in this source, not in
// a header.
QTEST_GUILESS_MAIN(TstSnapshots)
#include "tst_snapshots.moc"
