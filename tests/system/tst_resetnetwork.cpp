#include <QMutex>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "comdispatch.h"
#include "input.h"
#include "jsonfile.h"
#include "labrig.h"
#include "machine.h"
#include "output.h"
#include "parameter.h"
#include "preset.h"
#include "presetinfo.h"
#include "presetlibrary.h"
#include "slotmap.h"
#include "slotmetatypes.h"
#include "system.h"

// Factory reset and preset banks against simulated devices: a Pelion (100)
// and an ArcoL (200) on host 2 of a test network, the application's model on
// host 1. What a device holds is read back from the device itself; the cases
// run in order on the same system and devices.
class TstResetNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void resetLeavesDefaultsOnDevice_data();
    void resetLeavesDefaultsOnDevice();
    void standardBankInitialises();
    void outputKeepingItsPresetFailsThreeTimes();
    void droppedReset_data();
    void droppedReset();
    void refusedConnectionFailsBankCheck();
    void amplifierTrimSameFromLibraryAndBank();
    void bankRecheckWindowStartsAtTheRewrite_data();
    void bankRecheckWindowStartsAtTheRewrite();

private:
    // The device's values of these slots, read over the connection.
    QMap<QString, QVariant> deviceValues(int handle, const QStringList &names);
    void control(const QByteArray &line);
    bool connected(int handle) const;
    // A session machine of that handle, connected and refreshed.
    Machine *sessionMachine(int handle);

    LabRig m_rig;
    std::unique_ptr<System> m_system;
};

namespace {

// Appended to from the device connections' thread too.
QStringList g_log;
QMutex g_logMutex;
QtMessageHandler g_previousHandler = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Every write is logged once: kept out of the test's output, which has a limit.
    if (type == QtInfoMsg && text.startsWith(QLatin1String("WOOWW")))
        return;
    {
        const QMutexLocker lock(&g_logMutex);
        g_log.append(text);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

int logCount(const QString &text)
{
    const QMutexLocker lock(&g_logMutex);
    int n = 0;
    for (const QString &line : qAsConst(g_log))
        n += line.contains(text) ? 1 : 0;
    return n;
}

QVariant deviceForm(const QString &model, const QString &name, const QVariant &value)
{
    const SlotDef &def = SlotMap::slotMapForModel(model).slotByName(name);
    return def.decode(def.encode(value));
}

MachineTiming resetTiming()
{
    MachineTiming timing;
    timing.resetFlatPresetsDelayMs = 3000;
    timing.resetCheckDelayMs = 5000;
    timing.bankCheckDelayMs = 10000;
    timing.bankCheckWindowMs = 11000;
    timing.bankRecheckDelayMs = 3000;
    // A reset queues thousands of paced writes ahead of the check's reads;
    // on a loaded machine they take longer than the default allows.
    timing.readBackTimeoutMs = 90000;
    return timing;
}

} // namespace

void TstResetNetwork::initTestCase()
{
    ComMessage::registerMetaType();
    // As the application does at start-up: the records compare by value.
    registerSlotMetaTypes();
    g_previousHandler = qInstallMessageHandler(captureLog);
    // The log capture sees every line, the writes' too.
    LabRig::Options options;
    options.quietWrites = false;
    QVERIFY2(m_rig.start({ { 100, "Pelion", "Proc" }, { 200, "ArcoL", "Amp" } }, options),
        qPrintable(m_rig.error()));
    // A short overlays check, so an orphan joins the session quickly.
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);
    m_system->setMachineTiming(resetTiming());
    QTRY_VERIFY_WITH_TIMEOUT(connected(100) && connected(200), 30000);
}

void TstResetNetwork::cleanupTestCase()
{
    m_system.reset();
    m_rig.finish();
    qInstallMessageHandler(g_previousHandler);
}

void TstResetNetwork::init()
{
    const QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

bool TstResetNetwork::connected(int handle) const
{
    const Machine *m = m_system->machineByHandle(handle);
    return m && m->connectionStatus() == Machine::Connected && m->isRefreshed();
}

void TstResetNetwork::control(const QByteArray &line)
{
    QVERIFY(m_rig.command(100, QString::fromUtf8(line)));
}

QMap<QString, QVariant> TstResetNetwork::deviceValues(int handle, const QStringList &names)
{
    return LabRig::readThroughSession(m_system.get(), handle, names, 30000);
}

Machine *TstResetNetwork::sessionMachine(int handle)
{
    Machine *m = m_system->machineByHandle(handle);
    if (m && m_system->isOrphan(m)) {
        m_system->actionAddOrphanMachineToSession(m);
        if (!QTest::qWaitFor([&] { return m_system->machineMap().contains(handle); }, 10000))
            return nullptr;
    }
    if (!QTest::qWaitFor([&] { return connected(handle); }, 30000))
        return nullptr;
    return m_system->machineByHandle(handle);
}

// A device with settings of its own and a loudspeaker preset is reset: it
// holds every channel default, the neutral preset's values where the preset
// sets them (an amplifier's level trim among them) and the neutral preset in
// its outputs record.
void TstResetNetwork::resetLeavesDefaultsOnDevice_data()
{
    QTest::addColumn<int>("handle");
    QTest::newRow("Pelion") << 100;
    QTest::newRow("ArcoL") << 200;
}

void TstResetNetwork::resetLeavesDefaultsOnDevice()
{
    QFETCH(int, handle);
    Machine *m = m_system->machineByHandle(handle);
    QVERIFY(m);
    const QString model = m->modelName();
    control(QByteArray("set ") + QByteArray::number(handle) + " in/1/gain -12");
    control(QByteArray("set ") + QByteArray::number(handle) + " out/1/delay 4");
    m->actionApplyPresetStartingAtChannel(1, QStringLiteral("V12"), QStringLiteral("FULL RANGE"));
    QTRY_VERIFY_WITH_TIMEOUT(m->outputList().at(1)->presetId() != 1, 20000);

    m->actionResetToDefault(QString());
    QVERIFY(!m->isDoneReseting());
    QTRY_VERIFY_WITH_TIMEOUT(m->isDoneReseting(), 40000);
    QVERIFY(!m->hasIncompleteReset());
    QCOMPARE(logCount("Reset succeeded"), 1);
    QCOMPARE(logCount("wrong value"), 0);

    const QJsonObject defaults = m_system->presetLibrary().readDefaultsFile();
    const QVariantMap flat
        = m_system->presetLibrary().presetByName(QStringLiteral("FLAT"))->outputsData(QStringLiteral("MONO")).value(0);
    const SlotMap &map = SlotMap::slotMapForModel(model);
    QMap<QString, QVariant> expected;
    for (const QString &name : m->parameterNames()) {
        if (!map.slotByName(name).isValid() || Machine::isStatusValue(name) || name.contains("group")
            || Machine::isNonConfigurationName(name) || name == QLatin1String("locate"))
            continue;
        QVariant value = PresetLibrary::channelDefault(defaults, name, model);
        const QString field = QString(name).remove(QRegularExpression(QStringLiteral("^out/[0-9]/")));
        if (name.startsWith(QLatin1String("out/")) && flat.contains(field))
            value = flat.value(field);
        if (value.isValid())
            expected.insert(name, deviceForm(model, name, value));
    }
    QVERIFY2(expected.size() > (m->isProcessor() ? 700 : 400), qPrintable(QString::number(expected.size())));
    const QMap<QString, QVariant> held = deviceValues(handle, expected.keys() + QStringList { "outputs_metadata" });
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(held.value(it.key()) == it.value(),
                 qPrintable(it.key() + ": " + held.value(it.key()).toString() + " != " + it.value().toString()));
    QCOMPARE(held.value("in/1/gain").toDouble(), 0.0);
    QCOMPARE(held.value("out/2/out_gain_oem").toDouble(), 0.0);
    const OutputsMetadata md = held.value("outputs_metadata").value<OutputsMetadata>();
    for (int i = 0; i < m->outputList().size(); ++i) {
        QCOMPARE(md.presetIds.value(i), 1);
        QCOMPARE(md.syncIds.value(i), 0);
    }
}

// A reset with the STANDARD bank: the device holds every bank preset, and
// the bank check reports the library initialised.
void TstResetNetwork::standardBankInitialises()
{
    Machine *m = m_system->machineByHandle(100);
    QVERIFY(m);
    m->actionResetToDefault(QStringLiteral("STANDARD"));
    QVERIFY(!m->isDoneInitializingBank());
    QTRY_VERIFY_WITH_TIMEOUT(m->isDoneReseting() && m->isDoneInitializingBank(), 60000);
    QVERIFY(!m->hasIncompleteReset());
    QVERIFY(!m->hasIncompletePresetBank());
    QCOMPARE(logCount("Reset succeeded"), 1);
    QCOMPARE(logCount("Init library successful"), 1);
    QCOMPARE(m->initBankProgress(), 31000);

    const JsonFile::ReadResult bank = JsonFile::read(Machine::factoryBankPath(QStringLiteral("STANDARD")));
    QVERIFY(bank.ok());
    QStringList names;
    for (int n = 1; n <= Machine::PresetCount; ++n)
        names << QStringLiteral("preset/%1/preset_name").arg(n) << QStringLiteral("preset/%1/data").arg(n);
    const QMap<QString, QVariant> held = deviceValues(100, names);
    for (int n = 1; n <= Machine::PresetCount; ++n) {
        const QString name = QStringLiteral("preset/%1/preset_name").arg(n);
        QCOMPARE(held.value(name).toString(), bank.document.object().value(name).toString());
        const QString data = QStringLiteral("preset/%1/data").arg(n);
        const PresetData wanted = m->actionGetMergedPresetDataWithDefault(data, bank.document.object());
        QVERIFY2(held.value(data).value<PresetData>() == wanted, qPrintable(data));
    }
    QCOMPARE(held.value("preset/1/preset_name").toString(), QStringLiteral("FLAT_STEREO"));
}

// An output whose device keeps module preset number 2: every check finds it,
// two more resets run, then "Reset failed"; a reconnection starts nothing.
void TstResetNetwork::outputKeepingItsPresetFailsThreeTimes()
{
    Machine *m = sessionMachine(100);
    QVERIFY(m);
    control("pin 100 out/2/module_preset_number 2");
    m->actionResetToDefault(QString());
    QTRY_VERIFY_WITH_TIMEOUT(logCount("Reset failed, second attempt") == 1, 40000);
    QVERIFY(logCount("wrong value for output 2 presetId") >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(logCount("Reset failed, second attempt") == 2, 40000);
    QTRY_VERIFY_WITH_TIMEOUT(logCount("Reset failed") == 3, 40000);
    QVERIFY(m->isDoneReseting());
    QVERIFY(m->hasIncompleteReset());
    QCOMPARE(m->resetAttempts(), 0);
    QCOMPARE(logCount("Reseting"), 3);
    control("unpin 100 all");

    control("drop");
    QTRY_COMPARE_WITH_TIMEOUT(m->connectionStatus(), Machine::Disconnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m->connectionStatus() != Machine::Disconnected && m->isRefreshed(), 30000);
    QTest::qWait(2000);
    QCOMPARE(logCount("Reseting"), 3);
    QCOMPARE(logCount("Performing second reset"), 0);
    QVERIFY(m->isDoneReseting());
}

// The connection drops while a reset waits for its check: the reset ends
// failed at once. It resumes, without a bank, only when the device is back
// within the resume window and nothing was done to the machine meanwhile;
// otherwise the device keeps its values. A device that never comes back
// leaves a machine that can be deleted.
void TstResetNetwork::droppedReset_data()
{
    QTest::addColumn<int>("awayMs");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("resumes");
    QTest::newRow("back after 5 s: resumes") << 5000 << 60000 << "" << true;
    // 70 s away with a window of 60 s, both shortened tenfold.
    QTest::newRow("back after 70 s: does not resume") << 7000 << 6000 << "" << false;
    QTest::newRow("front panel changed, the device's values kept: does not resume")
        << 5000 << 60000 << "resolve load" << false;
    QTest::newRow("edited meanwhile: does not resume") << 5000 << 60000 << "edit" << false;
    QTest::newRow("never back: the machine can be deleted") << -1 << 60000 << "delete" << false;
}

void TstResetNetwork::droppedReset()
{
    QFETCH(int, awayMs);
    QFETCH(int, windowMs);
    QFETCH(QString, meanwhile);
    QFETCH(bool, resumes);
    Machine *m = sessionMachine(100);
    QVERIFY(m);
    MachineTiming timing = resetTiming();
    // Enough time for the drop and the reconnection before the neutral presets.
    timing.resetFlatPresetsDelayMs = 12000;
    timing.resetCheckDelayMs = 14000;
    timing.resetResumeWindowMs = windowMs;
    m_system->setMachineTiming(timing);
    m->actionResetToDefault(QString());
    // Everything sent so far has reached the device.
    deviceValues(100, { "in/4/name" });
    QVERIFY(!m->isDoneReseting());
    control("refuse on");
    control("drop");
    QTRY_COMPARE_WITH_TIMEOUT(m->connectionStatus(), Machine::Disconnected, 10000);
    // Over at once, as failed: nothing waits for the device.
    QVERIFY(m->isDoneReseting());
    QVERIFY(m->hasIncompleteReset());

    if (meanwhile == QLatin1String("delete")) {
        QPointer<Machine> guard(m);
        m_system->setCurrentMachine(m);
        m_system->actionDeleteSelected();
        QVERIFY(!m_system->machineMap().contains(100));
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
        m_system->setMachineTiming(resetTiming());
        control("refuse off");
        // The device comes back as an orphan and nothing resets it.
        QTRY_VERIFY_WITH_TIMEOUT(connected(100), 30000);
        QVERIFY(m_system->isOrphan(m_system->machineByHandle(100)));
        QCOMPARE(logCount("Reseting"), 1);
        return;
    }
    if (meanwhile == QLatin1String("resolve load"))
        control("set 100 in/1/gain -12");
    if (meanwhile == QLatin1String("edit"))
        m->writeParameter(QStringLiteral("in/2/gain"), -3.0);
    // How long the device stays away is the scenario.
    QTest::qWait(awayMs);
    control("refuse off");
    if (meanwhile == QLatin1String("resolve load")) {
        QTRY_COMPARE_WITH_TIMEOUT(m->connectionStatus(), Machine::ConnectedDirty, 30000);
        m->actionResolveConflictLoad();
    } else if (meanwhile == QLatin1String("edit")) {
        // The edit made offline differs from the device: the session's side wins.
        QTRY_VERIFY_WITH_TIMEOUT(
            m->connectionStatus() == Machine::ConnectedDirty || m->connectionStatus() == Machine::Connected,
            30000);
        if (m->connectionStatus() == Machine::ConnectedDirty)
            m->actionResolveConflictApply();
    }
    QTRY_COMPARE_WITH_TIMEOUT(m->connectionStatus(), Machine::Connected, 30000);
    // The resumption starts, or not, on the change to Connected.
    QCOMPARE(
        logCount("Performing second reset after first one failed due to disconnection"), resumes ? 1 : 0);
    m_system->setMachineTiming(resetTiming());
    if (resumes) {
        QTRY_VERIFY_WITH_TIMEOUT(m->isDoneReseting(), 60000);
        QVERIFY(!m->hasIncompleteReset());
        QCOMPARE(logCount("Reset succeeded"), 1);
        QCOMPARE(logCount("Reseting"), 2);
        return;
    }
    QCOMPARE(logCount("will not resume"), 1);
    QCOMPARE(logCount("Reseting"), 1);
    QVERIFY(m->isDoneReseting());
    QVERIFY(m->hasIncompleteReset());
    if (meanwhile == QLatin1String("resolve load")) {
        QCOMPARE(m->parameter("in/1/gain")->value().toDouble(), -12.0);
        QCOMPARE(deviceValues(100, { "in/1/gain" }).value("in/1/gain").toDouble(), -12.0);
    }
    // The user may start it again, and then it completes.
    m->actionResetToDefault(QString());
    QTRY_VERIFY_WITH_TIMEOUT(m->isDoneReseting(), 60000);
    QVERIFY(!m->hasIncompleteReset());
    QCOMPARE(deviceValues(100, { "in/1/gain" }).value("in/1/gain").toDouble(), 0.0);
}

// The device refuses connections while the bank waits for its check: the
// check cannot see the device and reports the bank as not initialised.
void TstResetNetwork::refusedConnectionFailsBankCheck()
{
    Machine *m = sessionMachine(100);
    QVERIFY(m);
    m->actionLoadMachinePresetBank(
        Machine::factoryBankPath(QStringLiteral("INSTALL")), QTime::currentTime(), nullptr);
    QVERIFY(!m->isDoneInitializingBank());
    deviceValues(100, { "in/4/name" });
    control("refuse on");
    control("drop");
    QTRY_COMPARE_WITH_TIMEOUT(m->connectionStatus(), Machine::Disconnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m->isDoneInitializingBank(), 30000);
    QVERIFY(m->hasIncompletePresetBank());
    QCOMPARE(logCount("Init library failed"), 1);
    QCOMPARE(logCount("Init library successful"), 0);
    control("refuse off");
    QTRY_VERIFY_WITH_TIMEOUT(m->connectionStatus() != Machine::Disconnected, 30000);
}

// The same loudspeaker preset gives an amplifier the same level trim whether
// it comes from the library onto an output or from a factory bank into the
// device's bank; a bank saved from the device and loaded again keeps it.
void TstResetNetwork::amplifierTrimSameFromLibraryAndBank()
{
    // A drop of an earlier case took the amplifier's connection too.
    QTRY_VERIFY_WITH_TIMEOUT(connected(200), 30000);
    Machine *m = m_system->machineByHandle(200);
    QVERIFY(m);
    struct Case
    {
        QString speaker, variant, bankName;
    };
    const QList<Case> cases { { "V8", "DOWN FILL", "V8_DF" }, { "V10", "MONITOR", "V10_MON" } };
    const PresetLibrary &library = m_system->presetLibrary();

    // Library: output n + 1 takes case n.
    QMap<QString, double> libraryTrims;
    for (int n = 0; n < cases.size(); ++n) {
        const PresetInfo *preset = library.presetByName(cases.at(n).speaker);
        QVERIFY(preset);
        const double trim
            = preset->outputsData(cases.at(n).variant).value(0).value("out_gain_oem").toDouble();
        QVERIFY2(trim != 0.0, qPrintable(cases.at(n).speaker)); // a case that tells the rules apart
        libraryTrims.insert(cases.at(n).bankName, trim);
        m->actionApplyPresetStartingAtChannel(n, preset->name(), cases.at(n).variant);
    }
    for (int n = 0; n < cases.size(); ++n) {
        const QString slot = QStringLiteral("out/%1/out_gain_oem").arg(n + 1);
        QTRY_COMPARE_WITH_TIMEOUT(deviceValues(200, { slot }).value(slot).toDouble(),
            libraryTrims.value(cases.at(n).bankName), 20000);
    }

    // Bank: the device's preset of the same name holds the same trim.
    const JsonFile::ReadResult bank = JsonFile::read(Machine::factoryBankPath(QStringLiteral("STANDARD")));
    QVERIFY(bank.ok());
    QMap<QString, QString> dataSlots;
    for (int p = 1; p <= Machine::PresetCount; ++p) {
        const QString name
            = bank.document.object().value(QStringLiteral("preset/%1/preset_name").arg(p)).toString();
        if (libraryTrims.contains(name))
            dataSlots.insert(name, QStringLiteral("preset/%1/data").arg(p));
    }
    QCOMPARE(dataSlots.size(), cases.size());
    const auto bankTrims = [&] {
        QMap<QString, double> trims;
        const QMap<QString, QVariant> held = deviceValues(200, dataSlots.values());
        for (auto it = dataSlots.cbegin(); it != dataSlots.cend(); ++it)
            trims.insert(it.key(),
                held.value(it.value()).value<PresetData>().outputs.value(1).value("out_gain_oem").toDouble());
        return trims;
    };
    const auto loadBank = [&](const QString &file) {
        m->actionLoadMachinePresetBank(file, QTime::currentTime(), nullptr);
        return QTest::qWaitFor([&] { return m->isDoneInitializingBank(); }, 60000)
            && !m->hasIncompletePresetBank();
    };
    QVERIFY(loadBank(Machine::factoryBankPath(QStringLiteral("STANDARD"))));
    QCOMPARE(bankTrims(), libraryTrims);

    // Saved from the device and loaded again: unchanged.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = dir.filePath(QStringLiteral("amp.crdpb"));
    QVERIFY(m->actionSaveMachinePresetBank(saved));
    QVERIFY(loadBank(saved));
    QCOMPARE(bankTrims(), libraryTrims);
}

// The device keeps a preset's flags through the first bank check, which
// rewrites them; the second check finds the bank right and passes, also when
// the device answers late: its window counts from the rewrite, not from the
// load, so the first check's reading time does not use it up.
void TstResetNetwork::bankRecheckWindowStartsAtTheRewrite_data()
{
    QTest::addColumn<int>("lagMs");
    QTest::newRow("answers at once") << 0;
    QTest::newRow("answers 700 ms late") << 700;
}

void TstResetNetwork::bankRecheckWindowStartsAtTheRewrite()
{
    QFETCH(int, lagMs);
    Machine *m = sessionMachine(100);
    QVERIFY(m);
    // Half a second of slack past each check's delay: a late device uses it
    // up within the first check's reading.
    MachineTiming timing = resetTiming();
    timing.bankCheckWindowMs = timing.bankCheckDelayMs + 500;
    m_system->setMachineTiming(timing);
    control("pin 100 preset/5/flags 0");
    control("lag " + QByteArray::number(lagMs));
    const int refusals = m_rig.output(100).count("set of pinned slot preset/5/flags refused");
    m->actionLoadMachinePresetBank(
        Machine::factoryBankPath(QStringLiteral("INSTALL")), QTime::currentTime(), nullptr);
    // The load's write is refused; the first check's own write will be taken.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_rig.output(100).count("set of pinned slot preset/5/flags refused") > refusals, 30000);
    control("unpin 100 all");
    QTRY_VERIFY_WITH_TIMEOUT(logCount("Preset bank check: rewrote") == 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(m->isDoneInitializingBank(), 60000);
    control("lag 0");
    m_system->setMachineTiming(resetTiming());
    QVERIFY(!m->hasIncompletePresetBank());
    QCOMPARE(logCount("Init library successful"), 1);
    QCOMPARE(logCount("too late"), 0);
    QCOMPARE(deviceValues(100, { "preset/5/flags" }).value("preset/5/flags"),
        m->parameter("preset/5/flags")->value());
}

QTEST_MAIN(TstResetNetwork)
#include "tst_resetnetwork.moc"
