/*
 * Turns the argument list and two environment variables into one CommandLine value, without
 * writing to the terminal or exiting itself. The known options are registered with the parser
 * first, the framework's own included, because an unknown one makes the whole parse fail. The
 * results are then read in a fixed order: parse errors, help, version, session file, screenshot,
 * port and device count. The first of these that fails or asks for text returns at once, and the
 * caller acts on the action and the text.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include "appversion.h"
#include "startup.h"

namespace {

// The framework's command-line options (QGuiApplication, QApplication),
// with whether each takes a value. They are accepted here and consumed by
// the application object.
struct FrameworkOption
{
    const char *name;
    bool takesValue;
};

// takesValue decides how the next word is read: in "-platform xcb" the xcb belongs to the option.
// With false it would be taken for the session file.
constexpr FrameworkOption frameworkOptions[] = {
    { "platform", true }, { "platformpluginpath", true }, { "platformtheme", true }, { "plugin", true },
    { "qmljsdebugger", true }, { "qwindowgeometry", true }, { "qwindowicon", true }, { "qwindowtitle", true },
    { "session", true }, { "display", true }, { "geometry", true }, { "style", true }, { "stylesheet", true },
    { "reverse", false }, { "widgetcount", false }, { "nograb", false }, { "dograb", false }, { "sync", false },
};

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, const QProcessEnvironment &environment)
{
    CommandLine result;
    const QString program = arguments.isEmpty() ? QStringLiteral("vossa-cardela") : QFileInfo(arguments.first()).fileName();
    // Changes the shared result and returns a copy, so that a check can end with "return
    // fail(...)". Fields filled in earlier stay as they are; after a failure only action and text
    // count. The text has no final line feed, main adds it.
    const auto fail = [&](const QString &why) {
        result.action = Action::Fail;
        result.text = QStringLiteral("%1: %2\nTry '%1 --help' for more information.").arg(program, why);
        return result;
    };

    QCommandLineParser parser;
    // "-platform xcb" as the framework writes it, and "--screenshot" alike.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Vossa Cardela: finds the Vossa loudspeaker processors and amplifiers on the network and controls them."));
    const QCommandLineOption help(QStringList { QStringLiteral("h"), QStringLiteral("help") },
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version(QStringList { QStringLiteral("v"), QStringLiteral("version") },
                                     QStringLiteral("Shows the version and exits."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Saves a PNG of the main window to <file> once it has drawn, then exits."),
        QStringLiteral("file"));
    const QCommandLineOption waitDevices(
        QStringLiteral("screenshot-wait-devices"),
        QStringLiteral("With --screenshot: first waits until <n> devices are found and completely read "
                       "(at most 60 s)."),
        QStringLiteral("n"));
    const QCommandLineOption oscPort(
        QStringLiteral("osc-port"),
        QStringLiteral("Turns the OSC remote control on for this run, listening on UDP port <n>."),
        QStringLiteral("n"));
    parser.addOptions({ help, version, screenshot, waitDevices, oscPort });
    for (const FrameworkOption &option : frameworkOptions) {
        QCommandLineOption hidden(QLatin1String(option.name));
        if (option.takesValue)
            hidden.setValueName(QStringLiteral("value"));
        hidden.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(hidden);
    }
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A session file to open."),
                                 QStringLiteral("[file]"));

    // parse only reports errors, where the parser's process would print and exit by itself. An
    // unknown option fails here even next to --help.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Help and version are answered before the values are checked, so "--help --osc-port 0" still
    // shows the help.
    if (parser.isSet(help)) {
        result.action = Action::ShowHelp;
        // The usage line names the program; the parser takes it from the application.
        result.text = QCoreApplication::instance() ? parser.helpText() : QString();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = Action::ShowVersion;
        result.text = QStringLiteral("%1 %2\n").arg(QLatin1String(Startup::applicationName), AppVersion::text());
        return result;
    }

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return fail(QStringLiteral("only one session file can be opened, got %1").arg(files.size()));
    // value(0) gives a null string when no file was named, where first() would need a list that is
    // not empty.
    result.sessionFile = files.value(0);

    // A given option wins over the environment even when its value is empty, and that is then an
    // error. An empty or unset variable just means no screenshot.
    result.screenshotPath = parser.isSet(screenshot) ? parser.value(screenshot)
                                                     : environment.value(QStringLiteral("VOSSA_CARDELA_SCREENSHOT"));
    if (parser.isSet(screenshot) && result.screenshotPath.isEmpty())
        return fail(QStringLiteral("--screenshot needs a file name"));

    if (parser.isSet(oscPort)) {
        bool ok = false;
        // 0 is refused although it is a number, because an oscPort of 0 says that the option was
        // not given. "9000" is kept as 9000; "65536" and "9000x" fail.
        const int port = parser.value(oscPort).toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return fail(QStringLiteral("--osc-port needs a UDP port from 1 to 65535, not '%1'").arg(parser.value(oscPort)));
        result.oscPort = port;
    }

    const bool waitSet = parser.isSet(waitDevices);
    const QString count = waitSet ? parser.value(waitDevices)
                                  : environment.value(QStringLiteral("VOSSA_CARDELA_SCREENSHOT_ORPHANS"));
    // An empty count keeps the default of 0, with which ScreenshotHook waits for no devices. "3"
    // is kept as 3. "-1" or "abc" stops the start when it came from the option, but is only logged
    // when it came from the environment.
    if (!count.isEmpty()) {
        bool ok = false;
        const int n = count.toInt(&ok);
        if (!ok || n < 0) {
            if (waitSet)
                return fail(QStringLiteral("--screenshot-wait-devices needs a count of devices, not '%1'").arg(count));
            // A stray environment value must not stop the application.
            qWarning() << "VOSSA_CARDELA_SCREENSHOT_ORPHANS is not a count, not waiting for devices:" << count;
        } else {
            result.screenshotWaitDevices = n;
        }
    }
    return result;
}
