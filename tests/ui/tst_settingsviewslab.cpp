// The machine settings views against a simulated Pelion on a private test
// network, driven with real mouse and key events: the device is renamed and
// its input types and trims set, outputs are routed to modules, a
// loudspeaker preset is applied, and the firmware is updated through the
// real upload, once refused (the mask goes, a failure is shown) and once
// through to the new version. Values are read back from the simulator over a
// connection of their own.

#include "comclient.h"
#include "doubleparaminterface.h"
#include "input.h"
#include "machine.h"
#include "netlab.h"
#include "output.h"
#include "outputsmetadata.h"
#include "presetinfo.h"
#include "selectparaminterface.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "stringparaminterface.h"
#include "system.h"
#include "windowdriver.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <functional>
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
    void applyLoudspeakerPreset();
    void refusedFirmwareUpdateEndsWithMessage();
    void firmwareUpdateThroughUpload();

private:
    QVariant readFromDevice(const QString &slot);
    // The simulated Pelion in the session, selected, with the settings tab `tab` shown.
    Machine *openPelion(const QString &tab);
    QQuickItem *shown(const QString &name);
    void typeInto(QQuickItem *field, const QString &text);
    void setFtpPassword(const QString &password);

    std::unique_ptr<NetLab> m_lab;
    QProcess *m_sim = nullptr;
    QTemporaryFile m_devices;
    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
};

void TestSettingsViewsLab::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the main window needs an X display (./test provides one)");
    Startup::registerQmlTypes();
    registerSlotMetaTypes();
    m_lab = std::make_unique<NetLab>();
    QString why;
    const NetLab::SetUp result = m_lab->setUp(2, &why);
    QVERIFY2(result == NetLab::SetUp::Ready, qPrintable(why));

    QVERIFY(m_devices.open());
    m_devices.write(R"([{"model": "Pelion", "handle": 100, "name": "Stage left", "firmware": 256}])");
    m_devices.flush();
    m_sim = m_lab->start(2, QStringLiteral(DEVSIM_PROGRAM), { "--devices", m_devices.fileName(), "--install-ms", "1500" });
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->output(m_sim).contains("ftp: listening on port 21"), 20000);
    QVERIFY(m_lab->enter(1));
}

void TestSettingsViewsLab::init()
{
    ComClientTiming timing;
    timing.heartbeatIntervalMs = 300;
    timing.deadPeerTimeoutMs = 1500;
    m_system = std::make_unique<System>(nullptr, timing, 300);
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
    m_ui->window()->resize(1280, 800);
}

void TestSettingsViewsLab::cleanup()
{
    m_ui.reset();
    m_system.reset();
}

void TestSettingsViewsLab::cleanupTestCase()
{
    QSettings settings(QStringLiteral("Vossa"), QStringLiteral("Vossa Cardela"));
    settings.remove(QStringLiteral("firmware_ftp_password"));
    if (m_lab)
        m_lab->leave();
    m_lab.reset();
}

QVariant TestSettingsViewsLab::readFromDevice(const QString &slot)
{
    ComClientTiming timing;
    ComClient client(nullptr, quint16(Handle), m_lab->hostAddress(2), Model, timing);
    QVariant value;
    connect(&client, &ComClient::message, this, [&](const ComMessage &msg) {
        if (msg.type == ComMessage::Connected)
            client.dispatchMessage(ComMessage(quint16(Handle), ComMessage::Read, slot));
        else if (msg.type == ComMessage::Write && msg.name == slot)
            value = msg.value;
    });
    client.connectToDevice();
    QTest::qWaitFor([&] { return value.isValid(); }, 10000);
    client.disconnectFromDevice();
    return value;
}

Machine *TestSettingsViewsLab::openPelion(const QString &tab)
{
    Machine *orphan = nullptr;
    const bool found = QTest::qWaitFor([&] {
        orphan = m_system->orphanMap().value(Handle);
        return orphan && orphan->connectionStatus() == Machine::Connected && orphan->isRefreshed();
    }, 30000);
    if (!found)
        return nullptr;
    m_system->actionAddOrphanMachineToSession(orphan);
    Machine *machine = nullptr;
    QTest::qWaitFor([&] {
        machine = m_system->machineMap().value(Handle);
        return machine && machine->isRefreshed() && !m_ui->root()->property("progressRunning").toBool();
    }, 30000);
    if (!machine)
        return nullptr;
    QQuickItem *widget = nullptr;
    QTest::qWaitFor([&] { return (widget = m_ui->itemWithPrefix(QStringLiteral("machineWidget_"))); }, 5000);
    if (!widget)
        return nullptr;
    QTest::mouseClick(m_ui->window(), Qt::LeftButton, Qt::NoModifier, widget->mapToScene(QPointF(40, 6)).toPoint());
    if (!QTest::qWaitFor([&] { return m_ui->isShown(QStringLiteral("settingsTab")); }, 5000))
        return nullptr;
    if (QQuickItem *tabButton = m_ui->item(QStringLiteral("panelTab_") + tab))
        m_ui->click(tabButton);
    return machine;
}

QQuickItem *TestSettingsViewsLab::shown(const QString &name)
{
    QQuickItem *found = nullptr;
    QTest::qWaitFor([&] { return (found = m_ui->itemWithPrefix(name)) && found->objectName() == name; }, 5000);
    return found && found->objectName() == name ? found : nullptr;
}

void TestSettingsViewsLab::typeInto(QQuickItem *field, const QString &text)
{
    m_ui->click(field);
    QTest::keyClick(m_ui->window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::keyClick(m_ui->window(), c.toLatin1());
    QTest::keyClick(m_ui->window(), Qt::Key_Return);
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

void TestSettingsViewsLab::applyLoudspeakerPreset()
{
    Machine *machine = openPelion(QStringLiteral("PRESETS"));
    QVERIFY(machine);
    QQuickItem *presetButton = shown(QStringLiteral("presetButton_1"));
    QVERIFY(presetButton);
    m_ui->click(presetButton);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("presetBox")));

    // A loudspeaker row of the list (not FLAT) with a one-output variant.
    QQuickItem *list = m_ui->item(QStringLiteral("loudspeakerList"));
    QVERIFY(list);
    const PresetInfo *chosen = nullptr;
    QQuickItem *row = nullptr;
    int variant = -1;
    QList<QQuickItem *> rows;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            rows << child;
            collect(child);
        }
    };
    collect(list);
    for (QQuickItem *candidate : rows) {
        if (!candidate->objectName().startsWith(QStringLiteral("presetRow_")) || !candidate->isVisible())
            continue;
        const QString name = candidate->objectName().mid(10);
        for (const PresetInfo *p : m_system->presetLibrary().presets()) {
            if (p->name() != name || name == QStringLiteral("FLAT"))
                continue;
            for (int v = p->variantOutCounts().size() - 1; v >= 0 && variant < 0; --v) {
                if (p->variantOutCounts().at(v) == 1)
                    variant = v;
            }
            if (variant >= 0) {
                chosen = p;
                row = candidate;
            }
        }
        if (chosen)
            break;
    }
    QVERIFY2(chosen, "no one-output loudspeaker preset in the visible list");
    m_ui->click(row);
    const QString variantName = chosen->variantNames().at(variant);
    QQuickItem *variantButton = shown(QStringLiteral("variant_") + variantName);
    QVERIFY(variantButton);
    m_ui->click(variantButton);
    QQuickItem *text = m_ui->item(QStringLiteral("presetSettingsText"));
    QTRY_VERIFY(text->property("text").toString().contains(chosen->name()));
    QVERIFY(text->property("text").toString().endsWith(QStringLiteral("on Output 1")));
    QVERIFY(m_ui->click(QStringLiteral("presetApply")));

    Output *out1 = machine->outputList().at(0);
    QTRY_COMPARE_WITH_TIMEOUT(out1->presetName()->value(), chosen->name(), 30000);
    QCOMPARE(out1->variantName()->value(), variantName);
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("presetBox")));
    QTRY_COMPARE(presetButton->findChild<QQuickItem *>(QStringLiteral("presetButtonText"))->property("text").toString(),
                 chosen->name() + QLatin1Char(' ') + variantName);
    // The device holds the preset's variant id for output 1.
    const int variantId = chosen->variantIds().at(variant);
    QTRY_VERIFY_WITH_TIMEOUT(
        readFromDevice(QStringLiteral("outputs_metadata")).value<OutputsMetadata>().presetIds.value(0) == variantId, 10000);

    // Opened again, the box shows the preset as loaded, with its cutoff fields.
    m_ui->click(presetButton);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("presetBox")));
    text = m_ui->item(QStringLiteral("presetSettingsText"));
    QTRY_VERIFY(text->property("text").toString().contains(QStringLiteral("loaded on Output 1")));
    QVERIFY(!m_ui->isShown(QStringLiteral("presetApply")));
    QVERIFY(m_ui->isShown(QStringLiteral("cutoff_HPF")));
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
