// Every writer of the application on a disk that has no room for its file
// (a full tmpfs, and one with a single free page, each far smaller than the
// write buffers of the file classes): the call returns false, the file of
// the last save is byte-identical, nothing is left behind, and the log says why.

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

#include "autoupdate.h"
#include "jsonfile.h"
#include "machine.h"
#include "privatenetwork.h"
#include "recentsessions.h"
#include "sessiontestsupport.h"
#include "system.h"
#include "tinyfs.h"

using SessionTest::LogCapture;

namespace {

// What a row's writer works with; everything its files go to is on the tmpfs.
struct Scene
{
    TinyFs *fs = nullptr;
    System *system = nullptr;
    Machine *machine = nullptr;
    QString sessionFile; // an existing session file, for the recent-sessions list
};

struct Writer
{
    QString file; // relative to the tmpfs
    std::function<bool(Scene &)> write;
};

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

const QMap<QString, Writer> &writers()
{
    static const QMap<QString, Writer> table {
        { "session",
            { "show.crd",
                [](Scene &s) { return s.system->actionSaveCurrentSession(s.fs->filePath("show.crd")); } } },
        { "session settings",
            { "data/config.json", [](Scene &s) { return s.system->writeSessionSettings(); } } },
        { "EQ file",
            { "front.crdeq",
                [](Scene &s) { return s.system->actionSaveCurrentEQ(s.fs->filePath("front.crdeq")); } } },
        { "EQ clipboard", { "data/eq.json", [](Scene &s) { return s.system->actionCopyCurrentEq(); } } },
        { "configuration",
            { "front.crdmc",
                [](Scene &s) {
                    return s.machine->actionSaveMachineConfigToFile(s.fs->filePath("front.crdmc"));
                } } },
        { "preset bank",
            { "front.crdpb",
                [](Scene &s) {
                    return s.machine->actionSaveMachinePresetBank(s.fs->filePath("front.crdpb"));
                } } },
        { "version file",
            { "data/version.json", [](Scene &) { return AutoUpdate(dataDir()).writeLocalVersion(); } } },
        // What every writer goes through, with a file of a few pages.
        { "file module",
            { "raw.json",
                [](Scene &s) {
                    const QByteArray text = QByteArray(10000, s.machine->name().at(0).toLatin1());
                    return JsonFile::writeBytes(s.fs->filePath("raw.json"), text);
                } } },
        { "recent sessions",
            { "recent_sessions.json",
                [](Scene &s) {
                    RecentSessions recent(nullptr, s.fs->filePath("recent_sessions.json"));
                    return recent.add(s.sessionFile);
                } } },
    };
    return table;
}

} // namespace

class TstSaveFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noRoomKeepsTheOldFile_data();
    void noRoomKeepsTheOldFile();
};

void TstSaveFailures::initTestCase()
{
    // The system behind the writers starts discovery.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    ComMessage::registerMetaType();
}

void TstSaveFailures::noRoomKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("freePages");
    for (auto it = writers().cbegin(); it != writers().cend(); ++it)
        QTest::newRow(qPrintable(it.key() + " on a full disk")) << it.key() << 0;
    // Files larger than a page (and under 16 KiB): the first page fits, the rest does not.
    for (const char *name : { "session", "file module" })
        QTest::newRow(qPrintable(QStringLiteral("%1 with one free page").arg(name))) << QString(name) << 1;
}

void TstSaveFailures::noRoomKeepsTheOldFile()
{
    QFETCH(QString, writer);
    QFETCH(int, freePages);
    const Writer &w = writers().value(writer);

    TinyFs fs(64);
    QString error;
    QVERIFY2(fs.mount(&error), qPrintable(error));
    // The application data directory ("config.json", "eq.json", "version.json") on the tmpfs too.
    qputenv("XDG_DATA_HOME", QFile::encodeName(fs.path()));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("data"));
    QCOMPARE(dataDir(), fs.filePath("data"));

    auto system = std::make_unique<System>(nullptr, ComClientTiming(), 200, SessionTest::shortTiming());
    system->actionAddVirtualMachine();
    if (freePages > 0)
        system->actionAddVirtualMachine(); // a session of more than a page
    Scene scene { &fs, system.get(), system->machineMap().first(), fs.filePath("a.crd") };
    scene.machine->actionSetName("Front");
    scene.machine->writeParameter("in/1/eq/1/gain", 3.0);
    system->actionToggleMachineSelection(scene.machine);
    QCOMPARE(system->currentMachine(), scene.machine);
    QVERIFY(QDir().mkpath(dataDir()));
    QVERIFY(QFile(scene.sessionFile).open(QIODevice::WriteOnly));

    // The last save, while there was room.
    QVERIFY(w.write(scene));
    const QString path = fs.filePath(w.file);
    const QByteArray before = TinyFs::readAll(path);
    QVERIFY2(!before.isEmpty(), qPrintable(path));
    QVERIFY2(before.size() < 16 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(before.size())));
    if (freePages > 0)
        QVERIFY2(before.size() > freePages * TinyFs::PageSize,
            qPrintable(QStringLiteral("%1 bytes").arg(before.size())));
    const QStringList entries = fs.entries();

    // Then the user changes things and saves again, with no room left.
    scene.machine->actionSetName("Back!");
    scene.machine->writeParameter("in/1/eq/1/gain", -3.0);
    system->actionSetSettingsViewId(5);
    scene.sessionFile = fs.filePath("b.crd");
    QVERIFY(QFile(scene.sessionFile).open(QIODevice::WriteOnly));
    QVERIFY2(fs.fill(freePages, &error), qPrintable(error));

    QSignalSpy failures(system.get(), &System::saveFailed);
    {
        LogCapture log;
        QVERIFY2(!w.write(scene), "the writer reported a save that did not happen");
        QVERIFY2(log.contains("No space left on device"), "the log does not say why");
    }
    QCOMPARE(TinyFs::readAll(path), before);
    // No temporary file left behind.
    QStringList after = fs.entries();
    after.removeAll(QStringLiteral("b.crd"));
    QCOMPARE(after, entries);

    // What the user saved tells the window why it failed; a session stays unsaved.
    if (writer == "session" || writer.startsWith("EQ") || writer == "configuration"
        || writer == "preset bank") {
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures.at(0).at(1).toString().contains("No space left on device"));
    }
    if (writer == "session")
        QVERIFY(!system->isSaved());
    system.reset(); // its own settings write fails too, and logs
}

TINYFS_TEST_MAIN(TstSaveFailures, QCoreApplication)
#include "tst_savefailures.moc"
