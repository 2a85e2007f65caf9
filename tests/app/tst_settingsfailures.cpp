// The per-user settings store on a disk that has no room (a full tmpfs):
// what the user changes in the preferences stays in force for this run, the
// settings file of the last save is byte-identical, nothing is left beside
// it, and the user is told why as for every other file not saved.

#include <QCoreApplication>
#include <QDirIterator>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

#include "interfacescale.h"
#include "oscremote.h"
#include "privatenetwork.h"
#include "sessiontestsupport.h"
#include "system.h"
#include "tinyfs.h"
#include "webremote.h"

using SessionTest::LogCapture;

namespace {

// Every file and folder under `root` but the filler, sorted.
QStringList tree(const QString &root)
{
    QStringList names;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(root).relativeFilePath(it.next());
        if (name != QLatin1String("filler"))
            names << name;
    }
    names.sort();
    return names;
}

// A preference the user changes: `set(n)` gives it its n-th value; `inForce`
// reads what this run now holds.
struct Preference
{
    std::function<void(System *, int)> set;
    std::function<QVariant(System *)> inForce;
};

const QMap<QString, Preference> &preferences()
{
    static const QMap<QString, Preference> table {
        { "OSC settings",
            { [](System *system, int n) {
                 OscRemote osc(system);
                 osc.start(0);
                 osc.actionSetAllowedPeers(QStringLiteral("10.0.0.%1").arg(n));
             },
                [](System *system) {
                    OscRemote osc(system);
                    osc.start(0);
                    return QVariant(osc.settings().allowedPeers);
                } } },
        { "browser remote settings",
            { [](System *system, int n) {
                 WebRemote web(system);
                 web.start();
                 web.actionSetAllowedPeers(QStringLiteral("10.0.1.%1").arg(n));
             },
                [](System *system) {
                    WebRemote web(system);
                    web.start();
                    return QVariant(web.settings().allowedPeers);
                } } },
        { "interface size",
            { [](System *system, int n) {
                 InterfaceScale scale(100);
                 QObject::connect(&scale, &InterfaceScale::saveFailed, system, &System::reportSaveFailure);
                 QCOMPARE(scale.actionChoose(n == 1 ? 125 : 150), n == 1);
             },
                [](System *) { return QVariant(InterfaceScale::storedPercent(QSettings())); } } },
    };
    return table;
}

} // namespace

class TstSettingsFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fullDiskKeepsTheFile_data();
    void fullDiskKeepsTheFile();
};

void TstSettingsFailures::initTestCase()
{
    // The system behind the remotes starts discovery.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    ComMessage::registerMetaType();
    QCoreApplication::setOrganizationName(QStringLiteral("Vossa"));
    QCoreApplication::setApplicationName(QStringLiteral("Vossa Cardela"));
}

void TstSettingsFailures::fullDiskKeepsTheFile_data()
{
    QTest::addColumn<QString>("preference");
    for (auto it = preferences().cbegin(); it != preferences().cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

void TstSettingsFailures::fullDiskKeepsTheFile()
{
    QFETCH(QString, preference);
    const Preference &p = preferences().value(preference);

    TinyFs fs(64);
    QString error;
    QVERIFY2(fs.mount(&error), qPrintable(error));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, fs.path());
    // The session settings ("config.json") elsewhere: only the store is on the tmpfs.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString path = QSettings().fileName();
    QVERIFY2(path.startsWith(fs.path()), qPrintable(path));

    auto system = std::make_unique<System>(nullptr, ComClientTiming(), 200, SessionTest::shortTiming());
    QSignalSpy failures(system.get(), &System::saveFailed);
    // Other keys of the store, as a user's file holds them.
    {
        QSettings settings;
        settings.setValue(QStringLiteral("force_software_rendering"), true);
        settings.setValue(QStringLiteral("firmware_ftp_user"), QStringLiteral("stage"));
    }
    p.set(system.get(), 1);
    QCOMPARE(failures.count(), 0);
    const QByteArray before = TinyFs::readAll(path);
    QVERIFY2(!before.isEmpty(), qPrintable(path));
    const QVariant first = p.inForce(system.get());
    const QStringList entries = tree(fs.path());

    QVERIFY2(fs.fill(0, &error), qPrintable(error));
    {
        LogCapture log;
        p.set(system.get(), 2);
        QVERIFY2(log.contains("Settings not saved") && log.contains("No space left on device"),
            "the log does not say why");
    }
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.at(0).at(0).toString(), path);
    QVERIFY(failures.at(0).at(1).toString().contains("No space left on device"));
    QCOMPARE(TinyFs::readAll(path), before);
    QCOMPARE(tree(fs.path()), entries);
    // In force for this run.
    QVERIFY(p.inForce(system.get()) != first);
    // The other keys of the file are untouched.
    QCOMPARE(
        QSettings(path, QSettings::IniFormat).value("firmware_ftp_user").toString(), QStringLiteral("stage"));
    system.reset();
}

TINYFS_TEST_MAIN(TstSettingsFailures, QCoreApplication)
#include "tst_settingsfailures.moc"
