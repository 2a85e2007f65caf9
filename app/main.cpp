/*
 * Starts the application and takes it down again. The command line is parsed first and can end the
 * run before a window system is touched; then come the settings Qt must know before its
 * application object exists, and after that the splash screen, names, data directory and log. The
 * System object is the centre: the remotes, the show recorder and the QML engine receive a pointer
 * to it, so it is made before them and deleted after them. QML reaches these objects through
 * context properties, which are set before main.qml loads.
 */
#include "appversion.h"
#include "autoupdate.h"
#include "commandline.h"
#include "instancelock.h"
#include "interfacescale.h"
#include "logfile.h"
#include "oscremote.h"
#include "recentsessions.h"
#include "screenshothook.h"
#include "sessionargument.h"
#include "startup.h"
#include "viewrenderer.h"
#include "webremote.h"
#include "slotmetatypes.h"
#include "showrecorder.h"
#include "system.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QNetworkProxyFactory>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScreen>
#include <QSettings>
#include <QSplashScreen>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // The command line first, without a display: --help and --version answer
    // from a terminal or a build machine too.
    CommandLine commandLine;
    {
        // Qt allows one application object at a time, so this one lives in its own block and is
        // gone before the QApplication below is made.
        const QCoreApplication parsing(argc, argv);
        commandLine = CommandLine::parse(QCoreApplication::arguments());
    }
    // Anything but Run prints its text and ends here. A failure goes to stderr with a newline
    // added; other text goes to stdout as it stands.
    if (commandLine.action != CommandLine::Action::Run) {
        std::fputs(qPrintable(commandLine.text), commandLine.action == CommandLine::Action::Fail ? stderr : stdout);
        if (commandLine.action == CommandLine::Action::Fail)
            std::fputc('\n', stderr);
        return commandLine.exitCode();
    }

    // Qt's QML engine reads both variables from the process environment, so they are set well
    // before the engine is made.
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    qputenv("QV4_FORCE_INTERPRETER", "1");

    int interfacePercent = 100;
    {
        // The names are passed explicitly because the application's own are set further down; a
        // default-constructed QSettings would not find this store yet.
        const QSettings settings(QLatin1String(Startup::organizationName), QLatin1String(Startup::applicationName));
        // Qt honours this attribute only if it is set before the QApplication is constructed. An
        // absent key leaves the attribute untouched, while a stored false sets it to false.
        if (const auto software = Startup::forcedSoftwareRendering(settings))
            QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, *software);
        // Kept beyond this block so that the InterfaceScale object given to QML starts from the
        // same percentage that was applied here.
        interfacePercent = InterfaceScale::storedPercent(settings);
        InterfaceScale::applyAtStartup(interfacePercent);
    }
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache, true);
    QNetworkProxyFactory::setUseSystemConfiguration(false);

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QLatin1String(Startup::desktopFileName));
    QApplication::setWindowIcon(Startup::windowIcon());

    QSplashScreen splash(QPixmap(QStringLiteral(":/ui/images/logoCRD")));
    splash.show();
    splash.showMessage(Startup::splashText(), Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
    // The event loop does not run until exec(), so pending events are handled once by hand to get
    // the splash screen painted during the slow part of start-up.
    app.processEvents();

    // The default-constructed QSettings and the AppDataLocation path below are derived from these
    // names, so they must be set first.
    QCoreApplication::setOrganizationName(QLatin1String(Startup::organizationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(Startup::organizationDomain));
    QCoreApplication::setApplicationName(QLatin1String(Startup::applicationName));
    QCoreApplication::setApplicationVersion(AppVersion::text());

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // writableLocation() only names the directory and does not create it.
    QDir().mkpath(dataDir);

    LogFile::install(dataDir);
    LogFile::logSessionStart();

    QDir(dataDir).mkpath(QStringLiteral("crashes"));

    QApplication::setFont(QFont(QStringLiteral("Arial"), 11));

    // At most 1024 by 640, less on a smaller screen: 1920 by 1040 available gives 1024 by 640,
    // while 800 by 600 gives 800 by 600. The primary screen can be asked for only once the
    // QApplication exists.
    const QSize minSize = Startup::minimumWindowSize(QGuiApplication::primaryScreen()->availableSize());

    Startup::registerQmlTypes();
    registerSlotMetaTypes(); // the value records, with the OutputsMetadata comparisons

    // One instance on this computer drives the network; a second starts offline.
    InstanceLock instanceLock;
    // Declared after instanceLock, whose address it receives, and deleted by hand at the end of
    // main, so the lock outlives it.
    auto *system = new System(
        &app, ComClientTiming(), System::DefaultOverlaysCheckDelayMs, SystemTiming(), &instanceLock);
    auto autoUpdate = std::make_unique<AutoUpdate>();
    auto oscRemote = std::make_unique<OscRemote>(system);
    oscRemote->start(commandLine.oscPort);
    // The show recorder keeps a replayable record of every show, bounded by
    // its retention; a missing SQLite driver only costs the record.
    QSettings recorderSettings;
    auto recorder = std::make_unique<ShowRecorder>(system, ShowRecorder::defaultPath(),
        recorderSettings.value(QStringLiteral("recorder_retention_days"), ShowRecorder::defaultRetentionDays)
            .toInt());
    // With recording switched off, start() is not called and no warning is logged. A failed start
    // does not stop the application.
    if (recorderSettings.value(QStringLiteral("recorder_enabled"), true).toBool() && !recorder->start())
        qWarning() << "The show recorder could not open its database: this show is not recorded";
    // The preferences change both; they hold from the next start too.
    QObject::connect(recorder.get(), &ShowRecorder::recordingChanged, recorder.get(),
        [r = recorder.get()] { QSettings().setValue(QStringLiteral("recorder_enabled"), r->isRunning()); });
    QObject::connect(
        recorder.get(), &ShowRecorder::retentionDaysChanged, recorder.get(), [r = recorder.get()] {
            QSettings().setValue(QStringLiteral("recorder_retention_days"), r->retentionDays());
        });
    auto webRemote = std::make_unique<WebRemote>(system);
    webRemote->start();

    // Before the first window: on a machine whose OpenGL is a software
    // rasterizer the views are painted by Qt Quick's software renderer.
    ViewRenderer::chooseForThisMachine();

    // On the heap so that it can be destroyed explicitly before the objects its QML refers to.
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("DEBUG"), false);
    context->setContextProperty(QStringLiteral("system"), system);
    context->setContextProperty(QStringLiteral("oscRemote"), oscRemote.get());
    context->setContextProperty(QStringLiteral("showRecorder"), recorder.get());
    context->setContextProperty(QStringLiteral("webRemote"), webRemote.get());
    QSettings userSettings;
    // Lives on the stack of main, as do its settings, so both still exist when the engine is reset
    // after the event loop.
    RecentSessions recentSessions(&userSettings);
    context->setContextProperty(QStringLiteral("recentSessions"), &recentSessions);
    InterfaceScale interfaceScale(interfacePercent);
    QObject::connect(&interfaceScale, &InterfaceScale::saveFailed, system, &System::reportSaveFailure);
    context->setContextProperty(QStringLiteral("interfaceScale"), &interfaceScale);
    context->setContextProperty(QStringLiteral("minWidth"), minSize.width());
    context->setContextProperty(QStringLiteral("minHeight"), minSize.height());
    // Loaded after the last context property is set, so bindings find every name on their first
    // evaluation.
    engine->load(QUrl(QStringLiteral("qrc:/ui/main.qml")));

    splash.close();
    autoUpdate->checkForUpdate();

    // Comes after the load because it works on the window the engine has created; an empty path
    // makes it do nothing.
    ScreenshotHook::installIfRequested(engine.get(), system, commandLine.screenshotPath,
                                       commandLine.screenshotWaitDevices);
    if (!commandLine.sessionFile.isEmpty())
        SessionArgument::openAtStart(system, commandLine.sessionFile);

    const int exitCode = app.exec();
    LogFile::logSessionEnd();

    // The engine goes first, since its QML may still read the objects exposed to it. The recorder
    // and both remotes were given the System pointer, so they go before it.
    engine.reset();
    recorder.reset();
    webRemote.reset();
    oscRemote.reset();
    autoUpdate.reset();
    // Deleting a child removes it from its parent, so app does not delete it a second time.
    delete system;
    return exitCode;
}
