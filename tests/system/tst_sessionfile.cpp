/*
 * Exercises System through saving, loading and its settings file, with each test building its own
 * System objects and dropping them again. A load has two parts: the call itself fills the machine
 * and group maps, and delayed steps then re-apply and check values while the event loop runs. The
 * tests therefore inspect the maps right after the call, or interfere at that point, and use
 * waitForLoad() before they judge the outcome. Outcomes are read from the done, saved and
 * incomplete flags, and from captured log lines where the flags cannot tell which path was taken.
 * Session files share one temporary directory and the settings file has a single fixed path, so
 * state can pass between tests unless names differ and the settings are removed.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../peakmemory.h"
#include "group.h"
#include "jsonfile.h"
#include "machine.h"
#include "parameter.h"
#include "sessiontestsupport.h"
#include "system.h"
#include "valuelimits.h"

using SessionTest::LogCapture;

// Session files and settings without devices: virtual machines, and network
// machines whose devices are absent. Files are written, read back by an
// independent reader and loaded again; the delayed steps of a load run with
// shortened delays.
class TstSessionFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs slots by name: one ending in _data is not run as a test but fills the table
    // for the slot without the suffix, which then runs once for each row. Renaming one of the two
    // means renaming the other.
    void roundTrip_data();
    void roundTrip();
    void movedGroupFailsTheCheck();
    void failedSaveIsNotSaved();
    void pendingSaveIsWrittenOnClose();
    void unusableFileKeepsSession_data();
    void unusableFileKeepsSession();
    void missingDeviceFailsAndNewSessionClearsLostConnection();
    void checkCorrectsDevicesButKeepsUserChanges();
    void laterLoadCancelsEarlierSteps();
    void duplicateHandleAndUnknownModel();
    void hostileValuesAreChecked_data();
    void hostileValuesAreChecked();
    void hostileHandlesAreRefused();
    void fullShowLoads();
    void settingsAcrossRuns();
    void unreadableSettingsAreIgnored();
    void settingsOutOfRangeFallBack();
    void translateFileUrl_data();
    void translateFileUrl();

private:
    // The caller owns the System. Letting it go at the end of a block stands for closing the
    // application, and a further call then plays the next run, which starts from the settings file
    // the earlier one left.
    std::unique_ptr<System> makeSystem()
    {
        return std::make_unique<System>(nullptr, ComClientTiming(), 200, SessionTest::shortTiming());
    }
    // last() is the entry with the highest handle, not the one added last. It is the new machine
    // only while no higher handle is in the session, which holds here because the callers add to
    // systems whose machines are all virtual and numbered upwards from 65536.
    static Machine *addVirtual(System *system)
    {
        system->actionAddVirtualMachine();
        return system->machineMap().last();
    }
    // A failed QVERIFY returns from this helper only; the test is marked as failed but its body
    // goes on. The bytes are flushed when file is destroyed on return. Opening does not create
    // directories, so callers that write the settings file make its directory first.
    static void writeText(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QString settingsPath() { return QDir(System::sessionSettingsDirectory()).filePath("config.json"); }
    // Runs the event loop, without which the delayed steps would not fire. Done does not mean
    // successful: a failed load also ends with this flag set, so callers look at
    // hasIncompleteLoadedSession() or the log as well. On a timeout only this helper returns, and
    // the caller carries on with a failure recorded.
    static void waitForLoad(System *system)
    {
        QTRY_VERIFY_WITH_TIMEOUT(system->isDoneLoadingFromFile(), 20000);
    }

    // Lives as long as the test object, so files of earlier tests and rows are still there for
    // later ones. A new test needs file names of its own, and none may create missing.crd, which
    // one row expects to be absent.
    QTemporaryDir m_dir;
};

void TstSessionFile::initTestCase()
{
    ComMessage::registerMetaType();
    // From here on QStandardPaths reports test locations instead of the user's own. It has to come
    // before init(), which deletes the settings file at whatever path is then in force.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

// Runs before each test function and each data row, so a System starts without stored settings
// unless the test writes some. A file that is not there makes remove() return false, which is of
// no interest here.
void TstSessionFile::init()
{
    QFile::remove(settingsPath());
}

// The test's local System objects are already destroyed at this point, so settings written while
// they closed are removed too.
void TstSessionFile::cleanup()
{
    QFile::remove(settingsPath());
}

void TstSessionFile::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("show.crd") << "show.crd" << true;
    QTest::newRow("show.json") << "show.json" << false;
    // The suffix is matched with its case: only a lower-case .crd is compressed, and SHOW.CRD is
    // expected to hold plain text like a .json file.
    QTest::newRow("SHOW.CRD") << "SHOW.CRD" << false;
}

void TstSessionFile::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(bool, compressed);
    const QString path = m_dir.filePath(name);
    auto system = makeSystem();
    Machine *front = addVirtual(system.get());
    front->actionSetName("Front");
    front->writeParameter("in/1/gain", -4.5);
    front->writeParameter("out/3/mute", true);
    front->actionSetPosition(QPoint(300, 200));
    system->actionAddGroup();
    Group *group = system->groupMap().value(0);
    QVERIFY(group);
    group->actionSetPosition(QPoint(400, 100));
    // Modules and groups count from 0 in calls and from 1 in parameter paths. Module 2 of group 0
    // is saved as the member [65536, 2], and its share of the group's gain is found after loading
    // under in/3/group/1/gain.
    group->actionToggleMachineModule(front, 2);
    QVERIFY(group->hasMember(front, 2));
    group->gain()->actionSet(-6.0);
    QSignalSpy saved(system.get(), &System::isSavedChanged);

    system->actionSaveCurrentSession(path);
    QVERIFY(system->isSaved());
    QVERIFY(!system->hasPendingChanges());
    QCOMPARE(system->filename(), path);

    // Going through a reader other than JsonFile keeps a mistake made alike in writing and reading
    // from cancelling itself out. The result wraps the session: error is present only on failure,
    // compressed and indented describe the file, and document is its content.
    const QJsonObject read = SessionTest::readWithPython(path, compressed).object();
    QVERIFY2(!read.contains("error"), qPrintable(read.value("error").toString()));
    QCOMPARE(read.value("compressed").toBool(), compressed);
    QVERIFY(read.value("indented").toBool());
    const QJsonObject document = read.value("document").toObject();
    const QJsonArray groups = document.value("groups").toArray();
    QCOMPARE(groups.size(), 1);
    const QJsonObject meta = groups.at(0).toObject().value("meta").toObject();
    QCOMPARE(meta.value("index").toInt(), 0);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping and
    // would take the comma in {400, 100} as the start of another macro argument.
    QCOMPARE(meta.value("position").toArray(), (QJsonArray{400, 100}));
    QCOMPARE(meta.value("members").toArray(), (QJsonArray{QJsonArray{65536, 2}}));
    QCOMPARE(groups.at(0).toObject().value("parameters").toObject().value("gain").toDouble(), -6.0);
    const QJsonArray machines = document.value("machines").toArray();
    QCOMPARE(machines.size(), 1);
    const QJsonObject entry = machines.at(0).toObject();
    QCOMPARE(entry.value("handle").toInt(), 65536);
    QCOMPARE(entry.value("model_name").toString(), QStringLiteral("Pelion"));
    QCOMPARE(entry.value("name").toString(), QStringLiteral("Front"));
    QCOMPARE(entry.value("in/1/gain").toDouble(), -4.5);
    // The parts are looked for anywhere in a key, so in/3/group/1/gain would be caught by "group".
    // The group's -6.0 belongs in the groups array alone; a second copy in the member's entry
    // could contradict it on loading.
    for (const QString &key : entry.keys()) {
        for (const char *part : {"group", "overlays", "preset/", "power_on", "meter"})
            QVERIFY2(!key.contains(QLatin1String(part)), qPrintable(key));
    }

    // Empties the session first, so that whatever is found after the load can only come from the
    // file.
    system->actionNewSession();
    QVERIFY(system->machineMap().isEmpty());
    QVERIFY(system->groupMap().isEmpty());
    QCOMPARE(system->filename(), QStringLiteral("- unsaved -"));

    LogCapture log;
    system->actionLoadSessionFromFile(path);
    // Nothing has run the event loop since the call, so the delayed steps are still to come. The
    // machine, its values and the group's position must be there without them.
    QVERIFY(!system->isDoneLoadingFromFile());
    QCOMPARE(system->filename(), path);
    QCOMPARE(system->machineMap().size(), 1);
    Machine *loaded = system->machineMap().value(65536);
    QVERIFY(loaded);
    QCOMPARE(loaded->name(), QStringLiteral("Front"));
    QCOMPARE(loaded->position(), QPoint(300, 200));
    QCOMPARE(loaded->parameter("in/1/gain")->value().toDouble(), -4.5);
    QCOMPARE(loaded->parameter("out/3/mute")->value().toBool(), true);
    Group *loadedGroup = system->groupMap().value(0);
    QVERIFY(loadedGroup);
    QCOMPARE(loadedGroup->position(), QPoint(400, 100));
    // Membership, unlike the values above, is waited for and may need the event loop. The member's
    // group gain below depends on it, so this line has to stay ahead of that check.
    QTRY_VERIFY(loadedGroup->hasMember(loaded, 2));
    QCOMPARE(loadedGroup->gain()->value(), -6.0);
    QCOMPARE(loaded->parameter("in/3/group/1/gain")->value().toDouble(), -6.0);
    waitForLoad(system.get());
    QVERIFY(!system->hasIncompleteLoadedSession());
    QCOMPARE(log.count("Loading session from file completed"), 1);
    // Loading leaves the save state alone.
    QVERIFY(system->isSaved());
}

// Changes the session between the load call and its delayed check. The file says y = 100 and the
// check finds 125, so the load must end as incomplete. A machine value that differs is put right
// instead, as checkCorrectsDevicesButKeepsUserChanges() shows.
void TstSessionFile::movedGroupFailsTheCheck()
{
    const QString path = m_dir.filePath("moved.json");
    auto system = makeSystem();
    Machine *front = addVirtual(system.get());
    system->actionAddGroup();
    Group *group = system->groupMap().value(0);
    QVERIFY(group);
    group->actionSetPosition(QPoint(400, 100));
    group->actionToggleMachineModule(front, 0);
    system->actionSaveCurrentSession(path);
    QVERIFY(system->isSaved());

    LogCapture log;
    system->actionLoadSessionFromFile(path);
    QVERIFY(system->groupMap().value(0));
    // Fetched from the map again, because the load may have replaced the group that the earlier
    // pointer refers to.
    system->groupMap().value(0)->actionSetPosition(QPoint(400, 125));
    waitForLoad(system.get());
    QVERIFY(system->hasIncompleteLoadedSession());
    QVERIFY(log.contains("Loading session from file failed"));
}

void TstSessionFile::failedSaveIsNotSaved()
{
    // A small tmpfs stands for a full disk. Mounting it needs the private mount
    // namespace that ./test runs in; never mount on the machine's own tree.
    const QString own = QFile::symLinkTarget("/proc/self/ns/mnt");
    if (own.isEmpty() || own == QFile::symLinkTarget("/proc/1/ns/mnt"))
        QFAIL("this test mounts a small file system: run it through ./test, which gives it a private mount namespace");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // execute() returns the exit code, or a negative number when the program cannot be started or
    // crashes, so only 0 means that the file system is in place. Going on without it would write
    // to the ordinary disk, where the save would succeed.
    QVERIFY2(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) == 0,
             "mount of a small tmpfs failed");
    const QString path = dir.filePath("show.json");

    auto system = makeSystem();
    system->actionSaveCurrentSession(path); // an empty session is small
    QVERIFY(system->isSaved());
    // Keeps the content of the good save for the comparison at the end. If the file cannot be
    // opened the lambda gives an empty array, which the next check turns into a failure.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());

    // Four entries of more than 16 KiB pass the 64 KiB of the whole file system. The .json suffix
    // matters as well: compressed, the same text might fit and the save would succeed.
    for (int i = 0; i < 4; ++i) // each uncompressed entry is far over 16 KiB
        addVirtual(system.get());
    {
        LogCapture log;
        system->actionSaveCurrentSession(path);
        QVERIFY(!system->isSaved());
        QVERIFY(system->hasPendingChanges());
        QVERIFY(log.contains("Can't open file"));
        QVERIFY(log.contains("cannot write file"));
    }
    // The failed save must leave the earlier file byte for byte as it was, neither cut short nor
    // half overwritten, so that a full disk does not cost the user the last good session.
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);

    // A directory that does not exist fails the same way.
    system->actionSaveCurrentSession(m_dir.filePath("no/such/dir/show.crd"));
    QVERIFY(!system->isSaved());

    // Unmounting comes before dir goes out of scope, so that its destructor finds an ordinary
    // empty directory to remove rather than a mount point that is in use.
    QDir(dir.path()).removeRecursively();
    QProcess::execute("umount", {dir.path()});
}

// A save waits while a machine is not refreshed. This machine is virtual and nothing here marks it
// as refreshed again, so the file can only come from the System being destroyed at the end of the
// block.
void TstSessionFile::pendingSaveIsWrittenOnClose()
{
    const QString path = m_dir.filePath("closing.crd");
    const QString settingsFile = settingsPath();
    {
        auto system = makeSystem();
        Machine *machine = addVirtual(system.get());
        machine->actionSetName("Late");
        machine->setIsRefreshed(false); // as while its device is still answering
        LogCapture log;
        system->actionSaveCurrentSession(path);
        // Seeing the message twice shows that the save keeps trying and has not given up; only
        // then does the missing file below prove that it is still waiting.
        QTRY_VERIFY_WITH_TIMEOUT(log.count("Waiting for refresh to save session") >= 2, 5000);
        QVERIFY(!QFile::exists(path));
    }
    // Closing wrote it, and remembered it as saved.
    const JsonFile::ReadResult file = JsonFile::read(path, ".crd");
    QVERIFY(file.ok());
    const QJsonArray machines = file.document.object().value("machines").toArray();
    QCOMPARE(machines.size(), 1);
    QCOMPARE(machines.at(0).toObject().value("name").toString(), QStringLiteral("Late"));
    // Compares with QJsonValue(false) instead of using toBool(), which would also give false for a
    // key that is not there.
    QCOMPARE(JsonFile::read(settingsFile).document.object().value("has_pending_changes"), QJsonValue(false));
}

void TstSessionFile::unusableFileKeepsSession_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Empty bytes tell the test to write no file at all, so this row is about a path that does not
    // exist, not about an empty file.
    QTest::newRow("missing") << "missing.crd" << QByteArray();
    QTest::newRow("not JSON") << "garbage.json" << QByteArray("machines: none");
    QTest::newRow("not compressed") << "garbage.crd" << QByteArray("{\"machines\": []}");
    // The explicit length is needed because the literal begins with a zero byte, where the
    // constructor would otherwise stop. The first four bytes are the big-endian length that
    // qUncompress() expects, here 0x100 = 256, and the x bytes after them are no zlib stream.
    QTest::newRow("damaged stream") << "damaged.crd" << QByteArray("\x00\x00\x01\x00xxxxxxxxxxxx", 16);
    QTest::newRow("not an object") << "array.json" << QByteArray("[1, 2, 3]");
    // Parseable, but not the shape of a session.
    QTest::newRow("machines an object") << "shape1.json" << QByteArray(R"({"machines": {}, "groups": []})");
    QTest::newRow("machines a text") << "shape2.json" << QByteArray(R"({"machines": "all", "groups": []})");
    QTest::newRow("no machines") << "shape3.json" << QByteArray(R"({"groups": []})");
    QTest::newRow("groups an object") << "shape4.json" << QByteArray(R"({"machines": [], "groups": {}})");
    // Small when compressed, but 10,000 machines once loaded. The file has to be refused as a
    // whole, not cut down to the limit.
    QJsonArray many;
    for (int i = 0; i < 10000; ++i)
        many.append(QJsonObject { { "handle", i }, { "model_name", "Pelion" } });
    QTest::newRow("10,000 machines")
        << "many.crd"
        << qCompress(
               QJsonDocument(QJsonObject { { "machines", many }, { "groups", QJsonArray() } }).toJson());
    QJsonArray groups;
    // The index runs from 0 to 11 and the thirteenth entry has 0 again, so the row tests the
    // number of entries and not an index above 11.
    for (int i = 0; i < 13; ++i)
        groups.append(QJsonObject { { "meta", QJsonObject { { "index", i % 12 } } } });
    QTest::newRow("13 groups")
        << "groups.json"
        << QJsonDocument(QJsonObject { { "machines", QJsonArray() }, { "groups", groups } }).toJson();
    // The length header lies: the stream holds far more (or far less) than it says.
    QByteArray lying = qCompress(QJsonDocument(QJsonObject { { "machines", many } }).toJson());
    // qCompress() puts the unpacked size in the first four bytes, high byte first. Overwriting
    // them with 1 leaves the stream itself intact, so only the announced size is false.
    lying.replace(0, 4, QByteArray("\x00\x00\x00\x01", 4));
    QTest::newRow("length header says 1") << "lying.crd" << lying;
    // The text is 1 MiB longer than MaxTextSize, yet as a run of blanks it packs very small. The
    // header then claims 0x1000 = 4096 bytes, so a reader that checks only the announced size
    // would let it pass; the limit must also hold while unpacking.
    QByteArray bomb = qCompress(QByteArray(JsonFile::MaxTextSize + (1 << 20), ' '), 9);
    bomb.replace(0, 4, QByteArray("\x00\x00\x10\x00", 4));
    QTest::newRow("zip bomb") << "bomb.crd" << bomb;
}

void TstSessionFile::unusableFileKeepsSession()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString bad = m_dir.filePath(name);
    if (!bytes.isEmpty())
        writeText(bad, bytes);
    auto system = makeSystem();
    Machine *machine = addVirtual(system.get());
    const QString current = m_dir.filePath("current.crd");
    // Gives the session a file name and the saved state, so that the checks after the failed load
    // can tell "kept" from "reset".
    system->actionSaveCurrentSession(current);

    LogCapture log;
    QSignalSpy done(system.get(), &System::isDoneLoadingFromFileChanged);
    PeakMemory::reset();
    system->actionLoadSessionFromFile(bad);
    QCOMPARE(system->machineMap().size(), 1);
    // Compares the pointer, not the content: the machine must be the very same object, so clearing
    // the session and building an equal one would fail.
    QCOMPARE(system->machineMap().first(), machine);
    QCOMPARE(system->filename(), current);
    QVERIFY(system->isSaved());
    QVERIFY(system->isDoneLoadingFromFile());
    QVERIFY(system->hasIncompleteLoadedSession());
    // The load is refused within the call and there are no delayed steps to wait for, yet the
    // change must still be signalled so that listeners learn that it has ended.
    QVERIFY(done.count() >= 1);
    QVERIFY(log.contains("Loading session from file failed"));
    QVERIFY(!log.contains("Creating new session"));
    // Covers the time since reset(), which is called just before the load. An empty text means
    // that the limit was kept; otherwise the text becomes the failure message.
    const QString memory = PeakMemory::exceeds(300);
    QVERIFY2(memory.isEmpty(), qPrintable(memory));
}

// Handle 12 stands for a network device, unlike 65536 and up in the virtual tests. The machine is
// created from the file all the same and shows as Disconnected, which raises the lost-connection
// state at once, and the delayed check later ends the load as failed.
void TstSessionFile::missingDeviceFailsAndNewSessionClearsLostConnection()
{
    const QString path = m_dir.filePath("absent.json");
    writeText(path, R"({"machines": [{"handle": 12, "model_name": "ArcoL", "name": "Gone"}], "groups": []})");
    auto system = makeSystem();
    LogCapture log;
    system->actionLoadSessionFromFile(path);
    Machine *machine = system->machineMap().value(12);
    QVERIFY(machine);
    QCOMPARE(machine->connectionStatus(), Machine::Disconnected);
    QVERIFY(system->connectionLost());
    waitForLoad(system.get());
    QVERIFY(system->hasIncompleteLoadedSession());
    QVERIFY(log.contains("Loading session from file failed"));

    // Created after the load, so it counts only what actionNewSession() signals and not the change
    // that raised the state.
    QSignalSpy lost(system.get(), &System::connectionLostChanged);
    system->actionNewSession();
    QVERIFY(!system->connectionLost());
    QVERIFY(lost.count() >= 1);
}

void TstSessionFile::checkCorrectsDevicesButKeepsUserChanges()
{
    const QString path = m_dir.filePath("check.crd");
    {
        auto source = makeSystem();
        Machine *m = addVirtual(source.get());
        m->writeParameter("in/1/gain", -2.0);
        source->actionSaveCurrentSession(path);
        QVERIFY(source->isSaved());
    }
    auto system = makeSystem();
    system->actionLoadSessionFromFile(path);
    Machine *machine = system->machineMap().value(65536);
    QVERIFY(machine);
    QCOMPARE(machine->parameter("mute_all")->value().toBool(), false);
    // The user presses mute-all while the load runs; a value arrives that
    // is not the file's (as from a device that did not take it).
    system->actionToggleMuteAll();
    QCOMPARE(machine->parameter("mute_all")->value().toBool(), true);
    // Set on the parameter itself and not with writeParameter(), so that it counts as an arriving
    // value and not as a user's write. The load must bring back the file's -2.0, while mute_all,
    // changed by a user action, has to stay true although it was loaded as false.
    machine->parameter("in/1/gain")->setValue(0.0);
    waitForLoad(system.get());
    QCOMPARE(machine->parameter("mute_all")->value().toBool(), true);
    QCOMPARE(machine->parameter("in/1/gain")->value().toDouble(), -2.0);
    QVERIFY(!system->hasIncompleteLoadedSession());
}

void TstSessionFile::laterLoadCancelsEarlierSteps()
{
    const QString first = m_dir.filePath("first.crd");
    const QString second = m_dir.filePath("second.crd");
    {
        auto source = makeSystem();
        addVirtual(source.get());
        source->actionSaveCurrentSession(first);
        // The first file holds one machine and the second holds two, so the size of the map tells
        // which of them is in the session.
        addVirtual(source.get());
        source->actionSaveCurrentSession(second);
    }
    auto system = makeSystem();
    LogCapture log;
    system->actionLoadSessionFromFile(first);
    // Follows without the event loop in between, so the delayed steps of the first load are still
    // pending and have to be dropped. Left in place, they would check the new session against the
    // wrong file.
    system->actionLoadSessionFromFile(second);
    QCOMPARE(system->machineMap().size(), 2);
    // The second check is due after the first would have been.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Loading session from file completed"), 20000);
    QCOMPARE(log.count("Checking loading session completion from file: "), 1);
    // The two blanks are intended: the message ends in one and QDebug adds another before the
    // path, which it puts in quotes.
    QVERIFY(log.contains(QStringLiteral("Checking loading session completion from file:  \"%1\"").arg(second)));
    QCOMPARE(log.count("Loading session from file cancelled"), 1);
    QVERIFY(system->isDoneLoadingFromFile());
    QVERIFY(!system->hasIncompleteLoadedSession());
    QCOMPARE(system->filename(), second);
}

void TstSessionFile::duplicateHandleAndUnknownModel()
{
    const QString path = m_dir.filePath("odd.json");
    writeText(path, R"({"machines": [
        {"handle": 70000, "model_name": "Pelion", "name": "First"},
        {"handle": 70001, "model_name": "Toaster", "name": "Odd"},
        {"handle": 70000, "model_name": "ArcoS", "name": "Second"}], "groups": []})");
    auto system = makeSystem();
    LogCapture log;
    system->actionLoadSessionFromFile(path);
    QCOMPARE(system->machineMap().keys(), QList<int>{70000});
    // The later entry wins: "First" is replaced by "Second", together with its model. The unknown
    // model between them costs only its own entry.
    QCOMPARE(system->machineMap().value(70000)->name(), QStringLiteral("Second"));
    QCOMPARE(system->machineMap().value(70000)->modelName(), QStringLiteral("ArcoS"));
    QVERIFY(log.contains("Session entry skipped"));
    // An object released with deleteLater() stays a child of its parent until this event is
    // delivered. Delivering it here keeps the count below from including a replaced machine that
    // is already on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(system->findChildren<Machine *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    waitForLoad(system.get());
}

void TstSessionFile::hostileValuesAreChecked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("huge numbers") << "huge";
    QTest::newRow("huge negative numbers") << "negative";
    QTest::newRow("numbers as text") << "text";
    QTest::newRow("every member of another type") << "types";
}

// A session file whose every value is hostile still loads, but nothing it
// says gets beyond what a stored value may hold: numbers are limited, members
// of the wrong type leave the defaults. The same for the groups' values.
void TstSessionFile::hostileValuesAreChecked()
{
    QFETCH(QString, kind);
    const QString clean = m_dir.filePath("clean-" + kind + ".json");
    {
        auto system = makeSystem();
        addVirtual(system.get());
        system->actionAddVirtualMachine();
        // Adds the second model, so that the parameters of both a Pelion and an ArcoL go through
        // the checks below.
        system->machineMap().last()->actionSetModel("ArcoL");
        system->actionAddGroup();
        system->actionSaveCurrentSession(clean);
        QVERIFY(system->isSaved());
    }
    // The first three kinds touch numbers only and leave booleans and texts as saved. The last one
    // changes the type of every value: number to true, boolean to "yes", text to 5, anything else
    // to an array. 1e308 is close to the largest double but still finite, so JSON can carry it.
    const auto spoil = [&kind](const QJsonValue &value) -> QJsonValue {
        if (kind == "huge")
            return value.isDouble() ? QJsonValue(1e308) : value;
        if (kind == "negative")
            return value.isDouble() ? QJsonValue(-1e308) : value;
        if (kind == "text")
            return value.isDouble() ? QJsonValue(QStringLiteral("99")) : value;
        if (value.isDouble())
            return QJsonValue(true);
        if (value.isBool())
            return QJsonValue(QStringLiteral("yes"));
        if (value.isString())
            return QJsonValue(5);
        return QJsonValue(QJsonArray { 1e308 });
    };
    QJsonObject root = JsonFile::read(clean).document.object();
    QJsonArray machines;
    for (const QJsonValue &entry : root.value("machines").toArray()) {
        QJsonObject spoiled;
        const QJsonObject object = entry.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // These two must stay intact. With a bad handle or model the whole entry would be
            // skipped, and none of its values would be tested.
            const bool identity = it.key() == "handle" || it.key() == "model_name";
            spoiled.insert(it.key(), identity ? it.value() : spoil(it.value()));
        }
        machines.append(spoiled);
    }
    QJsonArray groups;
    for (const QJsonValue &entry : root.value("groups").toArray()) {
        // Only the parameters are spoiled. The meta part keeps its index, so the group is still
        // created and its limits can be checked.
        QJsonObject group = entry.toObject();
        QJsonObject parameters = group.value("parameters").toObject();
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            it.value() = spoil(it.value());
        group.insert("parameters", parameters);
        groups.append(group);
    }
    const QString path = m_dir.filePath("hostile-" + kind + ".crd");
    QVERIFY(JsonFile::write(
        path, QJsonDocument(QJsonObject { { "machines", machines }, { "groups", groups } }), ".crd"));

    auto system = makeSystem();
    LogCapture log;
    PeakMemory::reset();
    system->actionLoadSessionFromFile(path);
    QCOMPARE(system->machineMap().size(), 2);
    QCOMPARE(system->groupMap().size(), 1);
    QVERIFY(log.contains("values refused"));
    int limited = 0;
    for (Machine *machine : system->machineMap()) {
        // A machine from an entry without values: every default.
        const std::unique_ptr<Machine> fresh(Machine::fromSessionJson(
            system.get(), QJsonObject { { "handle", 70000 }, { "model_name", machine->modelName() } }));
        QVERIFY(fresh);
        for (const QString &name : machine->parameterNames()) {
            // Other parameters are not taken from a session file, so their values say nothing
            // about this load.
            if (!Machine::isSessionParameter(name, machine->modelName()))
                continue;
            const QVariant value = machine->parameter(name)->value();
            const ValueLimits stored = ValueLimits::forStoredPath(name);
            // Numbers of the right type are accepted but must end within the stored limits, while
            // members of the wrong type must leave the value a fresh machine has. In the text row
            // only numbers were changed, so values that are not doubles are left out of that
            // comparison.
            if (kind == "huge" || kind == "negative") {
                if (stored.valid) {
                    ++limited;
                    const double number = value.toDouble();
                    QVERIFY2(number >= stored.minimum && number <= stored.maximum,
                        qPrintable(name + " " + value.toString()));
                }
            } else if (name != "metadata" && name != "outputs_metadata"
                && !(kind == "text" && value.userType() != QMetaType::Double)) {
                // Refused: the default stays.
                QVERIFY2(value == fresh->parameter(name)->value(), qPrintable(name + " " + value.toString()));
            }
        }
    }
    // Guards against a loop that passes because it checked nothing. The second half makes the
    // condition true for the rows that do not count limited values.
    QVERIFY(limited > 100 || (kind != "huge" && kind != "negative"));
    Group *group = system->groupMap().first();
    QVERIFY(group->gain()->value() >= -40 && group->gain()->value() <= 20);
    QVERIFY(qAbs(group->delay()->value()) <= 997.2);
    const QString memory = PeakMemory::exceeds(300);
    QVERIFY2(memory.isEmpty(), qPrintable(memory));
    // The checks above ran before any delayed step. Waiting here lets the re-application and the
    // check run on the hostile values as well.
    waitForLoad(system.get());
}

// A handle that is not a whole number, or none the application gives, is
// refused with its entry; the others load.
void TstSessionFile::hostileHandlesAreRefused()
{
    const QString path = m_dir.filePath("handles.json");
    writeText(path, R"({"machines": [
        {"handle": 1e308, "model_name": "Pelion"}, {"handle": -1, "model_name": "Pelion"},
        {"handle": 12.5, "model_name": "Pelion"}, {"handle": "12", "model_name": "Pelion"},
        {"handle": 131072, "model_name": "Pelion"}, {"handle": [12], "model_name": "Pelion"},
        {"handle": 12, "model_name": "ArcoS"}, {"handle": 70000, "model_name": "ArcoL"}], "groups": []})");
    auto system = makeSystem();
    LogCapture log;
    system->actionLoadSessionFromFile(path);
    QCOMPARE(system->machineMap().keys(), (QList<int> { 12, 70000 }));
    // Six of the eight entries: 1e308, -1, 12.5, the text "12", 131072 and [12]. 131072 is a whole
    // number but beyond the handles the application gives, and it is logged with the same words.
    QCOMPARE(log.count("the handle is not a whole number"), 6);
    waitForLoad(system.get());
}

// As many machines as a show can have load; one more and the file is refused.
// Entries repeating one handle replace each other at once.
void TstSessionFile::fullShowLoads()
{
    // With oneHandle each entry has handle 70000 and replaces the one before it; otherwise the
    // handles run upwards from 65536 and are all different.
    const auto write = [this](const QString &name, int count, bool oneHandle) {
        QJsonArray machines;
        for (int i = 0; i < count; ++i)
            machines.append(QJsonObject{{"handle", oneHandle ? 70000 : 65536 + i}, {"model_name", "ArcoL"}});
        const QString path = m_dir.filePath(name);
        JsonFile::write(path, QJsonDocument(QJsonObject{{"machines", machines}, {"groups", QJsonArray()}}), ".crd");
        return path;
    };
    auto system = makeSystem();
    system->actionLoadSessionFromFile(write("full.crd", System::MaxSessionMachines, false));
    QCOMPARE(system->machineMap().size(), System::MaxSessionMachines);
    const QString full = system->filename();

    system->actionLoadSessionFromFile(write("over.crd", System::MaxSessionMachines + 1, false));
    QCOMPARE(system->machineMap().size(), System::MaxSessionMachines);
    // The size alone would be the same if the file had been cut to the limit. The unchanged name
    // shows that it was refused and the full session kept.
    QCOMPARE(system->filename(), full);

    system->actionNewSession();
    // Gets rid of the machines of the full show now, so that the count of children below sees only
    // what the next load created.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    system->actionLoadSessionFromFile(write("same.crd", System::MaxSessionMachines, true));
    QCOMPARE(system->machineMap().size(), 1);
    // Without returning to the event loop: the replaced machines are gone already.
    QCOMPARE(system->findChildren<Machine *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    waitForLoad(system.get());
}

void TstSessionFile::settingsAcrossRuns()
{
    const QString show = m_dir.filePath("settings-show.crd");
    {
        auto system = makeSystem();
        system->actionSetSettingsViewId(5);
        system->actionSetWorkspaceViewId(2);
        system->actionSetSettingsEqId(2);
        system->actionSetSubSettingsEqId(3);
        system->actionSetGroupSettingsViewId(1);
        system->actionSaveCurrentSession(show);
    }
    const JsonFile::ReadResult stored = JsonFile::read(settingsPath());
    QVERIFY(stored.ok());
    const QJsonObject settings = stored.document.object();
    // toInt(-1) tells a stored 0 from a key that is not there. The 2 set above is not expected
    // back: the file holds 0 for this view. Reading is not what resets it, since
    // settingsOutOfRangeFallBack() gets a stored 3 back.
    QCOMPARE(settings.value("workspace_view_id").toInt(-1), 0);
    QCOMPARE(settings.value("settings_view_id").toInt(), 5);
    QCOMPARE(settings.value("eq_view_id").toInt(), 2);
    QCOMPARE(settings.value("sub_eq_view_id").toInt(), 3);
    QCOMPARE(settings.value("group_settings_view_id").toInt(), 1);
    QCOMPARE(settings.value("network_enabled"), QJsonValue(true));
    QCOMPARE(settings.value("has_pending_changes"), QJsonValue(false));
    QCOMPARE(settings.value("active_filename").toString(), show);

    auto next = makeSystem();
    QCOMPARE(next->settingsViewId(), 5);
    QCOMPARE(next->workspaceViewId(), 0);
    QCOMPARE(next->settingsEqId(), 2);
    QCOMPARE(next->subSettingsEqId(), 3);
    QCOMPARE(next->groupSettingsViewId(), 1);
    QVERIFY(next->networkEnabled());
    QVERIFY(next->isSaved());
    // The stored file exists, yet a session starts unnamed.
    QCOMPARE(next->filename(), QStringLiteral("- unsaved -"));
}

void TstSessionFile::unreadableSettingsAreIgnored()
{
    QDir().mkpath(System::sessionSettingsDirectory());
    // The object is never closed, so parsing fails as a whole. The 4 must not come through,
    // although it could be read on its own.
    writeText(settingsPath(), "{\"settings_view_id\": 4,");
    auto system = makeSystem();
    QCOMPARE(system->settingsViewId(), 0);
    QVERIFY(!system->isSaved());
    QVERIFY(system->networkEnabled());
}

// Stored view ids no view knows, or of another type, start as the defaults.
void TstSessionFile::settingsOutOfRangeFallBack()
{
    QDir().mkpath(System::sessionSettingsDirectory());
    // One bad value of each sort: above the range, negative, a number as text, a fraction, and one
    // too large for an int. Each of the five ids must be reported, which gives the count below.
    writeText(settingsPath(), R"({"workspace_view_id": 77, "settings_view_id": -1, "eq_view_id": "2",
        "sub_eq_view_id": 1.5, "group_settings_view_id": 1e308, "has_pending_changes": "yes"})");
    LogCapture log;
    auto system = makeSystem();
    QCOMPARE(system->workspaceViewId(), 0);
    QCOMPARE(system->settingsViewId(), 0);
    QCOMPARE(system->settingsEqId(), 0);
    QCOMPARE(system->subSettingsEqId(), 0);
    QCOMPARE(system->groupSettingsViewId(), 0);
    // Unlike with an unreadable file, where isSaved() is false, the rest of this one is read, and
    // the text "yes" does not count as pending changes.
    QVERIFY(system->isSaved());
    QCOMPARE(log.count("the default 0 is used"), 5);
    QVERIFY(log.contains("has_pending_changes"));

    // The ends of each range are kept.
    writeText(settingsPath(), R"({"workspace_view_id": 3, "settings_view_id": 6, "eq_view_id": 3,
        "sub_eq_view_id": 8, "group_settings_view_id": 1})");
    // The first System is still alive, so anything it may write while closing comes only after
    // this one has read the file.
    auto next = makeSystem();
    QCOMPARE(next->workspaceViewId(), 3);
    QCOMPARE(next->settingsViewId(), 6);
    QCOMPARE(next->settingsEqId(), 3);
    QCOMPARE(next->subSettingsEqId(), 8);
    QCOMPARE(next->groupSettingsViewId(), 1);
}

void TstSessionFile::translateFileUrl_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("path");
    // The scheme is dropped and %20 becomes a blank. The second row shows that a plain path passes
    // through unchanged, so callers need not know which of the two they have.
    QTest::newRow("file url with a space") << "file:///tmp/a%20b.crd" << "/tmp/a b.crd";
    QTest::newRow("plain path") << "/tmp/show.crd" << "/tmp/show.crd";
}

void TstSessionFile::translateFileUrl()
{
    QFETCH(QString, input);
    QFETCH(QString, path);
    auto system = makeSystem();
    QCOMPARE(system->translateFileUrl(input), path);
}

// Runs the tests under a QCoreApplication: no display is needed, but timers and posted events
// work, on which the delayed load steps depend. The moc file is included because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSessionFile)
#include "tst_sessionfile.moc"
