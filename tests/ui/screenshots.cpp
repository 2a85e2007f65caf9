// Drives the real main window against the simulated devices of ./run's test
// network and saves the README's pictures (scripts/screenshots.sh runs it):
//   ui-screenshots OUTPUT_DIR [--scaled SUFFIX]
// The add-machine panel with the devices found, the workspace with them in
// the session (setup and tuning views), the settings panel of the processor
// (set-up, routing, limiters, presets), its mixer and equaliser, the group
// panel, the session panel and the preferences (with the OSC remote
// control on and a client subscribed to the output meters), the system
// check with its load check and event log, and the history of an output
// over the demo (the show recorder records it).
// With --scaled (run under QT_SCALE_FACTOR) only the tuning view and the
// mixer are saved, with SUFFIX before the extension: the same scenes at
// another interface size.

#include "boolparaminterface.h"
#include "doubleparaminterface.h"
#include "group.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "input.h"
#include "parametric.h"
#include "machine.h"
#include "oscmessage.h"
#include "oscremote.h"
#include "output.h"
#include "selectparaminterface.h"
#include "showrecorder.h"
#include "stringparaminterface.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <cstdio>

namespace {
// Set by --scaled: the only pictures taken, and the suffix their names get.
QString scaledSuffix;
const QStringList scaledPictures { QStringLiteral("screenshot.png"), QStringLiteral("screenshot-mixer.png") };

bool waitFor(const std::function<bool()> &condition, int ms, const char *what)
{
    if (QTest::qWaitFor(condition, ms))
        return true;
    std::fprintf(stderr, "ui-screenshots: gave up waiting for %s\n", what);
    return false;
}

bool save(QQuickWindow *window, QString path)
{
    if (!scaledSuffix.isEmpty()) {
        const QFileInfo file(path);
        if (!scaledPictures.contains(file.fileName()))
            return true;
        path = file.dir().filePath(file.completeBaseName() + scaledSuffix + QLatin1Char('.') + file.suffix());
    }
    QTest::qWait(400); // let the panel animations and meters settle
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "ui-screenshots: could not save %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// The workspace tidied: the machines of the session in a column, the groups
// in a column beside them.
void arrangeWorkspace(System &system)
{
    int row = 0;
    for (Machine *m : system.machineMap())
        m->actionSetPosition(QPoint(50, 25 + 75 * row++));
    row = 0;
    for (Group *g : system.groupMap())
        g->actionSetPosition(QPoint(300, 25 + 50 * row++));
}

// The number of the machine's channels whose meter shows a signal.
int channelsWithSignal(Machine *machine)
{
    int lit = 0;
    for (Input *in : machine->inputList())
        lit += in->meter()->value() > -50;
    for (Output *out : machine->outputList())
        lit += out->meter()->value() > -38;
    return lit;
}

// The mixer of the processor with its meters moving, its equaliser with a
// few cells set and a group's total response over it, and the group panel
// with the group's own equaliser and its members. Equaliser and group panel
// are wider than 1280 pixels: those two are taken in a 1600 x 900 window.
bool mixerEqualiserAndGroupScenes(System &system, WindowDriver &ui, const QDir &out)
{
    Machine *stage = system.machineMap().value(0x0101);
    if (!stage || system.groupMap().isEmpty()) {
        std::fprintf(stderr, "ui-screenshots: no processor or no group for the mixer and equaliser\n");
        return false;
    }
    QQuickWindow *window = ui.window();
    bool ok = true;
    system.actionToggleMachineSelection(stage);
    system.actionSetSettingsViewId(4);
    waitFor([&] { return ui.isShown(QStringLiteral("volumeSlice_in_0")); }, 5000, "the mixer");
    // The simulated levels wander: a moment when most channels show a signal.
    waitFor([&] { return channelsWithSignal(stage) >= 6; }, 30000, "signal on the meters");
    ok = save(window, out.filePath(QStringLiteral("screenshot-mixer.png"))) && ok;

    // Input A shaped by its own cells and a member of a group that has its own EQ.
    Group *group = system.groupMap().first();
    group->actionToggleMachineModule(stage, 0);
    group->actionToggleMachineModule(stage, 1);
    group->gain()->actionSet(-3);
    group->eqCells().at(0)->freq()->actionSet(500);
    group->eqCells().at(0)->gain()->actionSet(-4);
    group->lowShelf1()->gain()->actionSet(3);
    Input *in = stage->inputList().at(0);
    const QList<QPair<double, double>> cells = {{80, 4}, {250, -3}, {1200, 5}, {4000, -6}, {9000, 2}};
    for (int i = 0; i < cells.size() && i < in->eqCells().size(); ++i) {
        in->eqCells().at(i)->freq()->actionSet(cells.at(i).first);
        in->eqCells().at(i)->gain()->actionSet(cells.at(i).second);
    }
    in->highPass()->freq()->actionSet(40);
    window->resize(1600, 900);
    system.actionSetSettingsEqId(0);
    system.actionSetSubSettingsEqId(0);
    system.actionSetSettingsViewId(5);
    // The writes wait behind the joining machines' group slots.
    waitFor([&] { return qAbs(in->eqCells().at(4)->gain()->value() - 2) < 0.01; }, 60000, "the EQ cells");
    waitFor([&] { return stage->inputList().at(1)->groupMemberShip().value(group->index())
                         && qAbs(group->eqCells().at(0)->gain()->value() + 4) < 0.01; },
            60000, "the group members");
    QTest::qWait(1000);
    ok = save(window, out.filePath(QStringLiteral("screenshot-eq.png"))) && ok;
    system.actionToggleMachineSelection(stage);

    system.actionToggleGroupSelection(group);
    waitFor([&] { return ui.isShown(QStringLiteral("groupSlice")); }, 5000, "the group panel");
    QTest::qWait(1000);
    ok = save(window, out.filePath(QStringLiteral("screenshot-group.png"))) && ok;
    system.actionToggleGroupSelection(group);
    window->resize(1280, 800);
    return ok;
}

// The settings panel of the processor as a system engineer leaves it: inputs
// named, outputs routed to the four modules, loudspeaker presets on most of
// them; then its set-up, routing, limiters and presets views, and the preset
// box of a loaded two-way preset.
bool settingsViewScenes(System &system, WindowDriver &ui, Machine *stage, const QDir &out)
{
    const QStringList inputNames { "Main L", "Main R", "Subs", "Fills" };
    for (int i = 0; i < inputNames.size() && i < stage->inputList().size(); ++i) {
        Input *in = stage->inputList().at(i);
        in->name()->actionSet(inputNames.at(i));
        // Each module takes its own input.
        const QString source = QStringLiteral("In %1").arg(i + 1);
        if (in->routing()->enumeration().contains(source))
            in->routing()->actionSet(source);
    }
    const QStringList routing { "DSP A", "DSP A", "DSP B", "DSP B", "DSP C", "DSP C", "DSP D", "None" };
    for (int i = 0; i < routing.size() && i < stage->outputList().size(); ++i)
        stage->outputList().at(i)->routing()->actionSet(routing.at(i));
    const struct { int output; const char *preset; const char *variant; } presets[] = {
        { 0, "V12", "BI-AMP" }, { 2, "V12", "BI-AMP" }, { 4, "V18 SUB", "CARDIOID" }, { 6, "VC6", "FRONT FILL" },
    };
    // The routing reaches the device before the presets are laid on its modules.
    waitFor([&] { return stage->outputList().at(6)->routing()->value() == QLatin1String("DSP D"); }, 60000,
            "the routing");
    for (const auto &p : presets)
        stage->actionApplyPresetStartingAtChannel(p.output, QLatin1String(p.preset), QLatin1String(p.variant));
    waitFor([&] { return stage->outputList().at(6)->presetName()->value() == QLatin1String("VC6"); }, 60000,
            "the presets");

    bool ok = true;
    system.actionToggleMachineSelection(stage);
    waitFor([&] { return ui.isShown(QStringLiteral("settingsTab")); }, 5000, "the settings panel");
    const struct { const char *tab; const char *file; } views[] = {
        { "SETUP", "screenshot-machine-setup.png" },
        { "ROUTING", "screenshot-routing.png" },
        { "LIMITERS", "screenshot-limiters.png" },
        { "PRESETS", "screenshot-presets.png" },
    };
    for (const auto &view : views) {
        ui.click(QStringLiteral("panelTab_") + QLatin1String(view.tab));
        ok = save(ui.window(), out.filePath(QLatin1String(view.file))) && ok;
    }
    waitFor([&] { return ui.itemWithPrefix(QStringLiteral("presetButton_1")); }, 5000, "the preset rows");
    ui.click(ui.itemWithPrefix(QStringLiteral("presetButton_1")));
    waitFor([&] { return ui.isShown(QStringLiteral("presetBox")); }, 5000, "the preset box");
    ok = save(ui.window(), out.filePath(QStringLiteral("screenshot-preset-box.png"))) && ok;
    system.actionToggleMachineSelection(stage);
    return ok;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[2], "--scaled") == 0 && argv[3][0] != 0) {
        scaledSuffix = QString::fromLocal8Bit(argv[3]);
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: ui-screenshots OUTPUT_DIR [--scaled SUFFIX]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QApplication::setFont(QFont(QStringLiteral("Arial"), 11));
    // The application's settings store (scripts/screenshots.sh gives it a HOME of its own).
    QCoreApplication::setOrganizationName(QLatin1String(Startup::organizationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(Startup::organizationDomain));
    QCoreApplication::setApplicationName(QLatin1String(Startup::applicationName));
    Startup::registerQmlTypes();
    registerSlotMetaTypes();

    System system;
    OscRemote remote(&system);
    remote.start();
    // The show recorder records the whole demo, for the history picture.
    QTemporaryDir recordings;
    RecorderTiming recorderTiming;
    recorderTiming.commitIntervalMs = 1000;
    auto *recorder = new ShowRecorder(
        &system, recordings.filePath(QStringLiteral("show-recorder.sqlite")), 7, recorderTiming);
    recorder->start();
    WindowDriver ui(&system);
    ui.setContextProperty(QStringLiteral("oscRemote"), &remote);
    ui.setContextProperty(QStringLiteral("showRecorder"), recorder);
    QString error;
    if (!ui.load(&error)) {
        std::fprintf(stderr, "ui-screenshots: %s\n", qPrintable(error));
        return 1;
    }
    QQuickWindow *window = ui.window();
    window->resize(1280, 800);

    const auto orphansReady = [&] {
        if (system.orphanMap().size() < 3)
            return false;
        for (Machine *m : system.orphanMap()) {
            if (!m->isRefreshed())
                return false;
        }
        return true;
    };
    if (!waitFor(orphansReady, 60000, "the three simulated devices"))
        return 1;

    bool ok = true;
    // The add-machine panel with the devices found.
    ui.click(QStringLiteral("addMachineButton"));
    waitFor([&] { return ui.isPanelOpen(QStringLiteral("networkTab")); }, 5000, "the add-machine panel");
    // Chosen once the panel has come out: its question shows.
    waitFor([&] { return ui.isShown(QStringLiteral("orphanWidget_Front fill")); }, 5000, "the devices in the panel");
    QTest::qWait(400);
    ui.click(QStringLiteral("orphanWidget_Front fill"));
    waitFor([&] { return ui.isShown(QStringLiteral("addOrphanConfirmation")); }, 5000, "the add-machine question");
    ok = save(window, out.filePath(QStringLiteral("screenshot-add-machine.png"))) && ok;
    ui.click(ui.item(QStringLiteral("addOrphanConfirmation"))->findChild<QQuickItem *>(QStringLiteral("confirmNo")));

    // The devices and a virtual machine in the session, a group beside them.
    for (Machine *m : system.orphanMap().values())
        system.actionAddOrphanMachineToSession(m);
    ui.click(QStringLiteral("newMachineWidget"));
    waitFor([&] { return system.machineMap().size() == 4; }, 20000, "the machines to join the session");
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(1200, 760));
    system.actionAddGroup();
    waitFor([&] { return !ui.root()->property("progressRunning").toBool(); }, 15000, "the progress animation");
    waitFor([&] {
        for (Machine *m : system.machineMap()) {
            if (m->connectionStatus() != Machine::Virtual && !m->isRefreshed())
                return false;
        }
        return true;
    }, 30000, "the session machines to refresh");
    // Devices that never had a place all sit at the top left corner.
    arrangeWorkspace(system);
    QTest::qWait(500);
    ok = save(window, out.filePath(QStringLiteral("screenshot-setup.png"))) && ok;

    // The settings panel of the processor: set-up, routing, limiters, presets.
    if (Machine *stage = system.machineMap().value(0x0101))
        ok = settingsViewScenes(system, ui, stage, out) && ok;

    // Tuning view: meters and mutes, one output muted.
    system.actionSetWorkspaceViewId(1);
    if (Machine *stage = system.machineMap().value(0x0101))
        stage->outputList().at(2)->mute()->actionSet(true);
    QTest::qWait(1500);
    // The devices keep the places they were given.
    arrangeWorkspace(system);
    QTest::qWait(1000);
    ok = save(window, out.filePath(QStringLiteral("screenshot.png"))) && ok;

    ok = mixerEqualiserAndGroupScenes(system, ui, out) && ok;
    system.actionSetWorkspaceViewId(0);

    // The session panel and the preferences.
    ui.click(QStringLiteral("sessionButton"));
    waitFor([&] { return ui.isPanelOpen(QStringLiteral("sessionTab")); }, 5000, "the session panel");
    ok = save(window, out.filePath(QStringLiteral("screenshot-session.png"))) && ok;
    ui.click(QStringLiteral("logoButton"));
    waitFor([&] { return ui.isPanelOpen(QStringLiteral("preferenceTab")); }, 5000, "the preferences panel");
    // The OSC server switched on in the panel, and a client on this host
    // (as `oscdump 9211` with the README's subscription) following the output meters.
    ui.click(QStringLiteral("oscEnabledSwitch"));
    waitFor([&] { return remote.running(); }, 5000, "the OSC server");
    QUdpSocket client;
    client.bind(QHostAddress::LocalHost, 9211);
    const QByteArray subscribe = OscMessage { QStringLiteral("/vossa/subscribe"),
        { OscArgument::text(QStringLiteral("/vossa/machine/*/out/*/meter")), OscArgument::integer(60) } }
                                     .encode();
    client.writeDatagram(subscribe, QHostAddress::LocalHost, quint16(remote.port()));
    waitFor([&] { return remote.subscribers().size() == 1; }, 5000, "the OSC subscriber");
    ok = save(window, out.filePath(QStringLiteral("screenshot-preferences.png"))) && ok;

    // The system check with the load check run, the event log below it;
    // then the history of the amplifier's first output over the demo.
    ui.click(QStringLiteral("logoButton"));
    ui.click(QStringLiteral("sessionButton"));
    waitFor([&] { return ui.isPanelOpen(QStringLiteral("sessionTab")); }, 5000, "the session panel");
    ui.click(QStringLiteral("systemCheckButton"));
    waitFor([&] { return ui.isShown(QStringLiteral("loadCheckButton")); }, 5000, "the system check");
    ui.click(QStringLiteral("loadCheckButton"));
    waitFor([&] { return ui.isShown(QStringLiteral("loadCheckRow0")); }, 5000, "the load check table");
    ok = save(window, out.filePath(QStringLiteral("screenshot-health.png"))) && ok;
    recorder->flush();
    recorder->waitForWriter();
    ui.click(QStringLiteral("historyButton"));
    waitFor([&] { return ui.isShown(QStringLiteral("historyLevelCurve")); }, 5000, "the history view");
    for (int i = 0; i < 8
         && ui.item(QStringLiteral("historyMachine"))->property("name").toString()
             != QLatin1String("Front fill");
         ++i)
        ui.click(QStringLiteral("historyMachine"));
    waitFor([&] { return ui.item(QStringLiteral("historyLevelCurve"))->property("pointCount").toInt() > 0; },
        5000, "the recorded rows");
    ok = save(window, out.filePath(QStringLiteral("screenshot-history.png"))) && ok;
    return ok ? 0 : 1;
}
