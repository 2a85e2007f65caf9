// Loads the preset library the way the application does, from the resources
// or from the paths given, and prints what it found:
//   presetlibrarytool load [bank [defaults]]   -> "presets <count>"
//   presetlibrarytool defaults [defaults]      -> "outputs <key count>"
// A fatal message is printed as "fatal: <text>" and ends the program with
// exit code 70, without a core dump.
#include <QCoreApplication>
#include <QJsonObject>
#include <QObject>

#include <cstdio>
#include <cstdlib>

#include "presetlibrary.h"

namespace {

constexpr int kFatalExitCode = 70;

void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::fflush(stderr);
        std::_Exit(kFatalExitCode);
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(handler);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    if (mode == QLatin1String("load")) {
        PresetLibrary library(args.value(2, PresetLibrary::defaultBankPath()),
            args.value(3, PresetLibrary::defaultDefaultsPath()));
        QObject owner;
        library.load(&owner);
        std::printf("presets %d\n", library.presets().size());
        return 0;
    }
    if (mode == QLatin1String("defaults")) {
        PresetLibrary library(
            PresetLibrary::defaultBankPath(), args.value(2, PresetLibrary::defaultDefaultsPath()));
        const QJsonObject defaults = library.readDefaultsFile();
        std::printf("outputs %d\n", defaults.value(QStringLiteral("output")).toObject().size());
        return 0;
    }
    std::fprintf(stderr, "usage: presetlibrarytool load [bank [defaults]] | defaults [defaults]\n");
    return 2;
}
