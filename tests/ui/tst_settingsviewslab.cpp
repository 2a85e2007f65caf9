// The machine settings views against simulated devices on a private test
// network, driven with real mouse and key events, one case per workflow: the
// device is renamed and its input types and trims set; outputs are routed to
// modules; a loudspeaker preset is applied and its crossover moved; a preset
// is applied across stereo-linked modules; a conflict between the session and
// the device is resolved from the mask both ways; a virtual machine is paired
// with a device from the set-up view; the device is reset to its factory
// defaults; the firmware is updated through the real upload, once refused
// (the mask goes, a failure is shown) and once through to the new version.
// Values are read back from the simulator, which starts every case afresh.

#include "comclient.h"
#include "doubleparaminterface.h"
#include "highlowpass.h"
#include "input.h"
#include "labrig.h"
#include "machine.h"
#include "machinetiming.h"
#include "netlab.h"
#include "output.h"
#include "outputsmetadata.h"
#include "pairingtiming.h"
#include "presetinfo.h"
#include "presetlibrary.h"
#include "selectparaminterface.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "stringparaminterface.h"
#include "system.h"
#include "windowdriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int Handle = 100;
const QString Model = QStringLiteral("Pelion");
} // namespace

class TestSettingsViewsLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void renameAndSetInputs();
    void routeOutputsToModules();
    void applyLoudspeakerPresetAndMoveCrossover_data();
    void applyLoudspeakerPresetAndMoveCrossover();
    void applyPresetAcrossStereoLink();
    void resolveConflictFromMask_data();
    void resolveConflictFromMask();
    void pairVirtualMachineFromSetup();
    void factoryResetWithBankChoice();
    void refusedFirmwareUpdateEndsWithMessage();
    void firmwareUpdateThroughUpload();

private:
    QVariant readFromDevice(const QString &slot) { return m_rig.readFromDevice(Handle, slot); }
    // The simulated Pelion in the session, selected, with the settings tab `tab` shown.
    Machine *openPelion(const QString &tab);
    QQuickItem *shown(const QString &name) { return m_ui->waitShown(name); }
    void typeInto(QQuickItem *field, const QString &text) { m_ui->typeInto(field, text); }
    // Opens the preset box of output `out`, chooses the row and the variant
    // and presses APPLY; true once the output holds the preset.
    bool applyFromBox(Machine *machine, int out, const QString &preset, const QString &variant);
    void setFtpPassword(const QString &password);

    LabRig m_rig;
    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
};

void TestSettingsViewsLab::initTestCase()
{
    CARDELA_PREPARE_WINDOW_TEST();
    NetLab::quietWriteLog();
    QString why;
    LabRig::Options options;
    options.simulatorArgs = QStringList { "--install-ms", "1500" };
    options.readyText = "ftp: listening on port 21";
    QVERIFY2(m_rig.start(
                 { { Handle, Model, "Stage left", 2, R"("firmware": 256)" }, { 200, "ArcoL", "Front fill" } },
                 &why, options),
        qPrintable(why));
}

void TestSettingsViewsLab::init()
{
    m_system = LabRig::newSystem();
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
    m_ui->window()->resize(1280, 800);
}

void TestSettingsViewsLab::cleanup()
{
    m_ui.reset();
    m_system.reset();
    // The devices go back to their starting values for the next case.
    QVERIFY(m_rig.restartDevices());
}

void TestSettingsViewsLab::cleanupTestCase()
{
    QSettings settings(QStringLiteral("Vossa"), QStringLiteral("Vossa Cardela"));
    settings.remove(QStringLiteral("firmware_ftp_password"));
    m_rig.finish();
}

Machine *TestSettingsViewsLab::openPelion(const QString &tab)
{
    // A minute: the device restarted for this case, and the sanitizer build is slow.
    Machine *orphan = LabRig::readyOrphan(m_system.get(), Handle, 60000);
    if (!orphan)
        return nullptr;
    m_system->actionAddOrphanMachineToSession(orphan);
    Machine *machine = nullptr;
    const bool joined = QTest::qWaitFor([&] {
        machine = m_system->machineMap().value(Handle);
        return machine && machine->isRefreshed() && !m_ui->root()->property("progressRunning").toBool();
    }, 60000);
    if (!joined || !m_ui->openSettings(machine, tab))
        return nullptr;
    return machine;
}

bool TestSettingsViewsLab::applyFromBox(Machine *machine, int out, const QString &preset, const QString &variant)
{
    QQuickItem *button = shown(QStringLiteral("presetButton_%1").arg(out));
    if (!button)
        return false;
    m_ui->click(button);
    QQuickItem *row = shown(QStringLiteral("presetRow_") + preset);
    if (!row)
        return false;
    m_ui->click(row);
    QQuickItem *variantButton = shown(QStringLiteral("variant_") + variant);
    if (!variantButton)
        return false;
    m_ui->click(variantButton);
    QQuickItem *apply = shown(QStringLiteral("presetApply"));
    if (!apply)
        return false;
    m_ui->click(apply);
    Output *output = machine->outputList().at(out - 1);
    return QTest::qWaitFor([&] {
        return output->presetName()->value() == preset && output->variantName()->value() == variant;
    }, 30000);
}

void TestSettingsViewsLab::setFtpPassword(const QString &password)
{
    QSettings settings(QStringLiteral("Vossa"), QStringLiteral("Vossa Cardela"));
    if (password.isEmpty())
        settings.remove(QStringLiteral("firmware_ftp_password"));
    else
        settings.setValue(QStringLiteral("firmware_ftp_password"), password);
    settings.sync();
}


void TestSettingsViewsLab::renameAndSetInputs()
{
    Machine *machine = openPelion(QStringLiteral("SETUP"));
    QVERIFY(machine);
    QQuickItem *name = shown(QStringLiteral("machineNameEdit"));
    QVERIFY(name);
    typeInto(name, QStringLiteral("Main L"));
    QTRY_COMPARE_WITH_TIMEOUT(machine->name(), QStringLiteral("Main L"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("name")).toString(), QStringLiteral("Main L"), 10000);

    // I/O: the type of input 2 from its list, the trims of input 1 typed.
    QVERIFY(m_ui->click(QStringLiteral("panelTab_I/O")));
    Input *input2 = machine->inputList().at(1);
    const QStringList types = input2->sourceType()->enumeration();
    QVERIFY(types.size() > 1);
    const QString type = types.last() == input2->sourceType()->value() ? types.first() : types.last();
    QQuickItem *combo = shown(QStringLiteral("inputType_2"));
    QVERIFY(combo);
    m_ui->click(combo);
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = m_ui->itemWithPrefix(QStringLiteral("comboEntry_") + type)));
    m_ui->click(entry);
    QTRY_COMPARE_WITH_TIMEOUT(input2->sourceType()->value(), type, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("in/2/source")).toString(), type, 10000);

    QQuickItem *aes = shown(QStringLiteral("aesTrim_1"));
    QVERIFY(aes);
    typeInto(aes, QStringLiteral("-6.5"));
    QQuickItem *dante = shown(QStringLiteral("danteTrim_1"));
    QVERIFY(dante);
    // Past the limit: written as the upper limit, 20 dB.
    typeInto(dante, QStringLiteral("35"));
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("in/1/aes_trim")).toDouble(), -6.5, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("in/1/dante_trim")).toDouble(), 20.0, 10000);
}

void TestSettingsViewsLab::routeOutputsToModules()
{
    Machine *machine = openPelion(QStringLiteral("ROUTING"));
    QVERIFY(machine);
    const QStringList targets { QStringLiteral("DSP B"), QStringLiteral("None") };
    for (int i = 0; i < targets.size(); ++i) {
        const int out = 3 + i;
        QQuickItem *button = shown(QStringLiteral("routingOut_%1").arg(out));
        QVERIFY(button);
        m_ui->click(button);
        QQuickItem *choice = shown(QStringLiteral("routeTo_") + targets[i]);
        QVERIFY(choice);
        m_ui->click(choice);
        QTRY_COMPARE_WITH_TIMEOUT(machine->outputList().at(out - 1)->routing()->value(), targets[i], 30000);
        QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("out/%1/source").arg(out)).toString(), targets[i], 10000);
        // The output now shows in the box of its module.
        QQuickItem *moved = shown(QStringLiteral("routingOut_%1").arg(out));
        QVERIFY(moved);
        QQuickItem *box = moved;
        while (box && !box->objectName().startsWith(QStringLiteral("routingModule_")))
            box = box->parentItem();
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("routingModule_") + targets[i]);
    }
}

void TestSettingsViewsLab::applyLoudspeakerPresetAndMoveCrossover_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("moved"); // Hz typed into the high-pass field
    QTest::addColumn<int>("back");  // Hz typed again, within 0.09 Hz of the preset's value
    QTest::addColumn<QString>("buttonText"); // on the row's high-pass button ("" for the frequency)
    QTest::newRow("full range") << QStringLiteral("V8") << QStringLiteral("FULL RANGE") << 85 << 75 << QString();
    // The high band of a two-way box: its high pass is far above the 250 Hz
    // that limits the other presets, and must never be pulled down to it.
    // Its output is named "HI", whose row shows no high-pass frequency.
    QTest::newRow("high band") << QStringLiteral("V8") << QStringLiteral("BI-AMP HI") << 2200 << 1800
                               << QStringLiteral("-");
}

void TestSettingsViewsLab::applyLoudspeakerPresetAndMoveCrossover()
{
    QFETCH(QString, preset);
    QFETCH(QString, variant);
    QFETCH(int, moved);
    QFETCH(int, back);
    QFETCH(QString, buttonText);
    const PresetInfo *chosen = m_system->presetLibrary().presetByName(preset);
    QVERIFY(chosen);
    const int variantIndex = chosen->variantNames().indexOf(variant);
    QVERIFY(variantIndex >= 0);

    Machine *machine = openPelion(QStringLiteral("PRESETS"));
    QVERIFY(machine);
    QQuickItem *presetButton = shown(QStringLiteral("presetButton_1"));
    QVERIFY(presetButton);
    m_ui->click(presetButton);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("presetBox")));
    QQuickItem *row = shown(QStringLiteral("presetRow_") + preset);
    QVERIFY(row);
    m_ui->click(row);
    QQuickItem *variantButton = shown(QStringLiteral("variant_") + variant);
    QVERIFY(variantButton);
    m_ui->click(variantButton);
    QQuickItem *text = m_ui->item(QStringLiteral("presetSettingsText"));
    QTRY_VERIFY(text->property("text").toString().contains(preset + QLatin1Char(' ') + variant));
    QVERIFY(text->property("text").toString().endsWith(QStringLiteral("on Output 1")));
    QVERIFY(m_ui->click(QStringLiteral("presetApply")));

    Output *out1 = machine->outputList().at(0);
    QTRY_COMPARE_WITH_TIMEOUT(out1->presetName()->value(), preset, 30000);
    QCOMPARE(out1->variantName()->value(), variant);
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("presetBox")));
    QTRY_COMPARE(presetButton->findChild<QQuickItem *>(QStringLiteral("presetButtonText"))->property("text").toString(),
                 preset + QLatin1Char(' ') + variant);
    // The device holds the preset's variant id for output 1.
    const int variantId = chosen->variantIds().at(variantIndex);
    QTRY_VERIFY_WITH_TIMEOUT(
        readFromDevice(QStringLiteral("outputs_metadata")).value<OutputsMetadata>().presetIds.value(0) == variantId, 10000);

    // Opened again, the box shows the preset as loaded, with its cutoff fields.
    m_ui->click(presetButton);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("presetBox")));
    text = m_ui->item(QStringLiteral("presetSettingsText"));
    QTRY_VERIFY(text->property("text").toString().contains(QStringLiteral("loaded on Output 1")));
    QVERIFY(!m_ui->isShown(QStringLiteral("presetApply")));
    QQuickItem *hpfField = shown(QStringLiteral("cutoff_HPF"));
    QVERIFY(hpfField);
    QQuickItem *crossover = shown(QStringLiteral("crossoverHigh_1"));
    QVERIFY(crossover);
    const QString presetText = crossover->property("name").toString();

    // The crossover moved in the box: away from the preset's high pass the
    // filter becomes a Linkwitz-Riley; typed back to the preset's value it
    // takes the preset's own type again.
    const auto deviceHz = [&] { return readFromDevice(QStringLiteral("out/1/high_pass/freq")).toDouble(); };
    typeInto(hpfField, QString::number(moved));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceHz() - moved) < moved * 0.01, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("out/1/high_pass/type")).toString(),
                              QStringLiteral("24dB Linkwitz-Riley"), 10000);
    QTRY_VERIFY(qAbs(out1->highPass()->freq()->value() - moved) < moved * 0.01);
    // The row's crossover button follows.
    if (buttonText.isEmpty())
        QTRY_VERIFY(crossover->property("name").toString() != presetText);
    else
        QCOMPARE(crossover->property("name").toString(), buttonText);

    typeInto(hpfField, QString::number(back));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(deviceHz() - back) < back * 0.01, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("out/1/high_pass/type")).toString(),
                              chosen->hpfTypes().at(variantIndex), 10000);
    QTRY_COMPARE(crossover->property("name").toString(), presetText);
    // The preset itself stays on the output.
    QCOMPARE(out1->presetName()->value(), preset);
}

void TestSettingsViewsLab::applyPresetAcrossStereoLink()
{
    Machine *machine = openPelion(QStringLiteral("PRESETS"));
    QVERIFY(machine);
    // Outputs 1 and 2 on module A, 3 and 4 on module B, the modules linked.
    const QStringList modules { "DSP A", "DSP A", "DSP B", "DSP B" };
    for (int i = 0; i < modules.size(); ++i)
        machine->outputList().at(i)->routing()->actionSet(modules.at(i));
    machine->stereoLinkAb()->actionSet(QStringLiteral("true"));
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("stereo_link_ab")).toString(), QStringLiteral("true"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("out/4/source")).toString(), QStringLiteral("DSP B"), 15000);
    // Module B's rows are covered: the link drives them.
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("stereoLinkCover_DSP B")));
    QVERIFY(!m_ui->isShown(QStringLiteral("stereoLinkCover_DSP A")));

    const QString preset = QStringLiteral("V12");
    const QString variant = QStringLiteral("BI-AMP");
    QVERIFY(applyFromBox(machine, 1, preset, variant));
    // The pair on module A and its partners on module B hold the preset.
    for (int out = 1; out <= 4; ++out) {
        Output *output = machine->outputList().at(out - 1);
        QTRY_COMPARE_WITH_TIMEOUT(output->presetName()->value(), preset, 30000);
        QCOMPARE(output->variantName()->value(), variant);
    }
    const PresetInfo *info = m_system->presetLibrary().presetByName(preset);
    QVERIFY(info);
    const int variantId = info->variantIds().at(info->variantNames().indexOf(variant));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const OutputsMetadata md = readFromDevice(QStringLiteral("outputs_metadata")).value<OutputsMetadata>();
            for (int i = 0; i < 4; ++i) {
                if (md.presetIds.value(i) != variantId)
                    return false;
            }
            return md.presetIds.value(4) != variantId;
        }(),
        15000);
    // Every row of both modules names it, none as inconsistent.
    for (int out = 1; out <= 4; ++out) {
        QQuickItem *text = m_ui->item(QStringLiteral("presetButton_%1").arg(out))
                               ->findChild<QQuickItem *>(QStringLiteral("presetButtonText"));
        QVERIFY(text);
        QTRY_COMPARE(text->property("text").toString(), preset + QLatin1Char(' ') + variant);
    }
}

void TestSettingsViewsLab::resolveConflictFromMask_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("expected"); // out/1/gain on both sides afterwards
    QTest::newRow("Apply: the session's value") << QStringLiteral("resolveApply") << 0.0;
    QTest::newRow("Load: the device's value") << QStringLiteral("resolveLoad") << -7.0;
}

void TestSettingsViewsLab::resolveConflictFromMask()
{
    QFETCH(QString, button);
    QFETCH(double, expected);
    Machine *machine = openPelion(QStringLiteral("SETUP"));
    QVERIFY(machine);
    Output *out1 = machine->outputList().at(0);
    QCOMPARE(out1->gain()->value(), 0.0);

    // Out of reach, the device is changed on its front panel.
    QVERIFY(m_rig.command(Handle, QStringLiteral("refuse on")));
    QVERIFY(m_rig.command(Handle, QStringLiteral("drop")));
    QTRY_COMPARE_WITH_TIMEOUT(machine->connectionStatus(), Machine::Disconnected, 15000);
    QVERIFY(m_rig.command(Handle, QStringLiteral("set 100 out/1/gain -7")));
    // The settings panel's question (the machine's widget has a mark of the same name).
    QQuickItem *mask = m_ui->item(QStringLiteral("panelLocks"))->findChild<QQuickItem *>(QStringLiteral("dirtyMask"));
    QVERIFY(mask);
    QVERIFY(!mask->isVisible());
    QVERIFY(m_rig.command(Handle, QStringLiteral("refuse off")));

    // Back, it differs from the session: the question covers the view.
    QTRY_VERIFY_WITH_TIMEOUT(mask->isVisible(), 30000);
    QCOMPARE(machine->connectionStatus(), Machine::ConnectedDirty);
    QCOMPARE(out1->gain()->value(), 0.0);
    QQuickItem *choice = shown(button);
    QVERIFY(choice);
    m_ui->click(choice);

    QTRY_COMPARE_WITH_TIMEOUT(machine->connectionStatus(), Machine::Connected, 30000);
    QTRY_VERIFY(!mask->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(out1->gain()->value(), expected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("out/1/gain")).toDouble(), expected, 10000);
    QVERIFY(m_ui->isShown(QStringLiteral("machineNameEdit")));
}

void TestSettingsViewsLab::pairVirtualMachineFromSetup()
{
    PairingTiming timing;
    timing.checkDelayMs = 1500;
    timing.recheckDelayMs = 1500;
    m_system->setPairingTiming(timing);
    QTRY_VERIFY_WITH_TIMEOUT(m_system->orphanMap().size() == 2, 20000);
    for (Machine *m : m_system->orphanMap())
        QTRY_VERIFY_WITH_TIMEOUT(m->connectionStatus() == Machine::Connected && m->isRefreshed(), 30000);

    // A virtual Pelion prepared offline: its name and one output gain.
    m_system->actionAddVirtualMachine();
    Machine *machine = nullptr;
    QTRY_VERIFY((machine = m_system->machineMap().isEmpty() ? nullptr : m_system->machineMap().first()));
    QCOMPARE(machine->connectionStatus(), Machine::Virtual);
    machine->actionSetName(QStringLiteral("Prep left"));
    machine->outputList().at(2)->gain()->actionSet(-9);
    QVERIFY(m_ui->openSettings(machine, QStringLiteral("SETUP")));

    // The amplifier is offered but forbidden; the Pelion can be chosen.
    QQuickItem *pair = shown(QStringLiteral("pairButton"));
    QVERIFY(pair);
    QVERIFY(!pair->isEnabled());
    QQuickItem *amplifier = shown(QStringLiteral("pairingOrphan_Front fill"));
    QVERIFY(amplifier);
    m_ui->click(amplifier);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("incompatibleNotice")));
    QVERIFY(!pair->isEnabled());
    QQuickItem *pelion = shown(QStringLiteral("pairingOrphan_Stage left"));
    QVERIFY(pelion);
    m_ui->click(pelion);
    QTRY_VERIFY(pair->isEnabled());
    m_ui->click(pair);

    // Progress the whole time, then the outcome.
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("progressMask")));
    QCOMPARE(m_ui->item(QStringLiteral("progressMaskText"))->property("text").toString(),
             QStringLiteral("Pairing to machine. Please wait..."));
    QTRY_VERIFY_WITH_TIMEOUT(m_ui->isShown(QStringLiteral("resultNotice")), 30000);
    QCOMPARE(m_ui->item(QStringLiteral("resultNoticeText"))->property("text").toString(),
             QStringLiteral("Pairing of Prep left completed"));
    // The device's values are read back once they are written.
    QTRY_VERIFY_WITH_TIMEOUT(!m_ui->isShown(QStringLiteral("progressMask")), 30000);
    QCOMPARE(m_system->machineMap().value(Handle), machine);
    QVERIFY(!m_system->orphanMap().contains(Handle));
    QCOMPARE(machine->connectionStatus(), Machine::Connected);
    // The session's side went to the device.
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("name")).toString(), QStringLiteral("Prep left"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("out/3/gain")).toDouble(), -9.0, 10000);
    // The view now shows a paired machine.
    QVERIFY(m_ui->click(QStringLiteral("resultNoticeOk")));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("unpairButton")));
    QVERIFY(!m_ui->isShown(QStringLiteral("pairButton")));
}

void TestSettingsViewsLab::factoryResetWithBankChoice()
{
    MachineTiming timing;
    timing.resetFlatPresetsDelayMs = 3000;
    timing.resetCheckDelayMs = 5000;
    timing.readBackTimeoutMs = 90000;
    m_system->setMachineTiming(timing);
    // Settings of the device's own and a stored preset of its bank.
    QVERIFY(m_rig.command(Handle, QStringLiteral("set 100 in/1/gain -12")));
    QVERIFY(m_rig.command(Handle, QStringLiteral("set 100 out/1/delay 4")));
    QVERIFY(m_rig.command(Handle, QStringLiteral("set 100 preset/5/preset_name House")));
    Machine *machine = openPelion(QStringLiteral("SETUP"));
    QVERIFY(machine);
    QTRY_COMPARE_WITH_TIMEOUT(machine->inputList().at(0)->gain()->value(), -12.0, 10000);

    QQuickItem *resetButton = shown(QStringLiteral("resetButton"));
    QVERIFY(resetButton);
    m_ui->click(resetButton);
    QQuickItem *mask = shown(QStringLiteral("resetMask"));
    QVERIFY(mask);
    // The bank choice: the factory banks are offered but cannot be chosen.
    QQuickItem *keepBank = shown(QStringLiteral("resetOption_NONE"));
    QVERIFY(keepBank);
    QVERIFY(keepBank->property("checked").toBool());
    // Each circle stands left of its label, not on it.
    auto *circle = keepBank->property("indicator").value<QQuickItem *>();
    auto *label = keepBank->property("contentItem").value<QQuickItem *>();
    QVERIFY(circle && label);
    QVERIFY2(circle->x() + circle->width() <= label->x() + label->property("leftPadding").toReal(),
             qPrintable(QStringLiteral("circle ends at %1, label starts at %2")
                            .arg(circle->x() + circle->width())
                            .arg(label->x() + label->property("leftPadding").toReal())));
    QQuickItem *standard = m_ui->item(QStringLiteral("resetOption_STANDARD"));
    QVERIFY(standard);
    QVERIFY(!standard->isEnabled());
    m_ui->click(standard);
    QVERIFY(keepBank->property("checked").toBool());
    QVERIFY(!standard->property("checked").toBool());
    QCOMPARE(mask->property("chosenBank").toString(), QString());

    // CANCEL leaves everything as it was.
    QVERIFY(m_ui->click(QStringLiteral("resetCancel")));
    QTRY_VERIFY(!mask->isVisible());
    QVERIFY(machine->isDoneReseting());

    m_ui->click(resetButton);
    QTRY_VERIFY(mask->isVisible());
    QVERIFY(m_ui->click(QStringLiteral("resetConfirm")));
    // The machine is deselected while the reset runs.
    QTRY_VERIFY(m_system->currentMachine() == nullptr);
    QVERIFY(!machine->isDoneReseting());
    QTRY_VERIFY_WITH_TIMEOUT(machine->isDoneReseting(), 90000);
    QVERIFY(!machine->hasIncompleteReset());
    // The outcome is told, on the window: the settings panel is closed.
    QTRY_VERIFY_WITH_TIMEOUT(m_ui->isShown(QStringLiteral("resetNotice")), 10000);
    QCOMPARE(m_ui->item(QStringLiteral("resetNoticeText"))->property("text").toString(),
             QStringLiteral("Factory reset of Stage left completed"));
    QVERIFY(m_ui->click(QStringLiteral("resetNoticeOk")));
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("resetNotice")));

    // The device holds the factory defaults and the neutral preset; its own
    // preset bank was kept, as chosen.
    QCOMPARE(readFromDevice(QStringLiteral("in/1/gain")).toDouble(), 0.0);
    const QJsonObject defaults = m_system->presetLibrary().readDefaultsFile();
    const double delay = PresetLibrary::channelDefault(defaults, QStringLiteral("out/1/delay"), Model).toDouble();
    QVERIFY(delay < 1);
    QCOMPARE(readFromDevice(QStringLiteral("out/1/delay")).toDouble(), delay);
    const OutputsMetadata md = readFromDevice(QStringLiteral("outputs_metadata")).value<OutputsMetadata>();
    for (int i = 0; i < machine->outputList().size(); ++i)
        QCOMPARE(md.presetIds.value(i), 1);
    QCOMPARE(readFromDevice(QStringLiteral("preset/5/preset_name")).toString(), QStringLiteral("House"));
}

void TestSettingsViewsLab::refusedFirmwareUpdateEndsWithMessage()
{
    setFtpPassword(QStringLiteral("not-the-password"));
    Machine *machine = openPelion(QStringLiteral("SETUP"));
    QVERIFY(machine);
    QQuickItem *update = shown(QStringLiteral("firmwareUpdateButton"));
    QVERIFY(update);
    QQuickItem *mask = m_ui->item(QStringLiteral("firmwareMask"));
    QVERIFY(mask);
    QSignalSpy maskShown(mask, SIGNAL(visibleChanged()));
    m_ui->click(update);
    QQuickItem *question = shown(QStringLiteral("firmwareQuestion"));
    QVERIFY(question);
    m_ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmYes")));

    QTRY_VERIFY_WITH_TIMEOUT(m_ui->isShown(QStringLiteral("resultNotice")), 30000);
    QVERIFY(maskShown.count() >= 2); // shown, then gone
    QVERIFY(!mask->isVisible());
    QVERIFY(!machine->isUpdating());
    QVERIFY(m_ui->item(QStringLiteral("resultNoticeText"))->property("text").toString().startsWith(
        QStringLiteral("Firmware update FAILED")));
    QCOMPARE(machine->firmwareVersion(), 256);
    // Dismissed, the view is usable again and still offers the update.
    QVERIFY(m_ui->click(QStringLiteral("resultNoticeOk")));
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("resultNotice")));
    QVERIFY(m_ui->isShown(QStringLiteral("firmwareUpdateButton")));
    setFtpPassword(QString());
}

void TestSettingsViewsLab::firmwareUpdateThroughUpload()
{
    setFtpPassword(QString());
    Machine *machine = openPelion(QStringLiteral("SETUP"));
    QVERIFY(machine);
    QCOMPARE(m_ui->item(QStringLiteral("firmwareVersionText"))->property("text").toString(), QStringLiteral("0.256"));
    QQuickItem *update = shown(QStringLiteral("firmwareUpdateButton"));
    QVERIFY(update);
    m_ui->click(update);
    QQuickItem *question = shown(QStringLiteral("firmwareQuestion"));
    QVERIFY(question);
    QQuickItem *bar = m_ui->item(QStringLiteral("firmwareProgressBar"));
    QVERIFY(bar);
    QList<double> progress;
    connect(machine, &Machine::firmwareUpdateProgressChanged, this, [&] {
        progress << bar->property("progressValue").toDouble();
    });
    m_ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("firmwareMask")));
    QVERIFY(m_ui->item(QStringLiteral("firmwareMaskText"))->property("text").toString().startsWith(
        QStringLiteral("Updating firmware from version 0.256 to ")));

    QTRY_VERIFY_WITH_TIMEOUT(m_ui->isShown(QStringLiteral("resultNotice")), 90000);
    QVERIFY2(m_ui->item(QStringLiteral("resultNoticeText"))->property("text").toString().startsWith(
                 QStringLiteral("Firmware update succeeded")),
        qPrintable(m_ui->item(QStringLiteral("resultNoticeText"))->property("text").toString()));
    QVERIFY(!m_ui->isShown(QStringLiteral("firmwareMask")));
    // The bar followed the upload up to the whole image.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 100.0);
    const int target = qRound(m_system->pelionFirmwareVersion() * 1000);
    QCOMPARE(machine->firmwareVersion(), target);
    QTRY_COMPARE_WITH_TIMEOUT(readFromDevice(QStringLiteral("firmware_version")).toInt(), target, 15000);
    QVERIFY(m_ui->click(QStringLiteral("resultNoticeOk")));
    QTRY_COMPARE(m_ui->item(QStringLiteral("firmwareVersionText"))->property("text").toString(),
                 QString::number(target / 1000.0));
}

QTEST_MAIN(TestSettingsViewsLab)
#include "tst_settingsviewslab.moc"
