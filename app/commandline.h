#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The command line of vossa-cardela, read before the application object
// exists, so that --help and --version work without a display. The
// framework's own options (-platform, -style, ...) are accepted and left to it.
struct CommandLine
{
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    Action action = Action::Run;
    // For ShowHelp and ShowVersion what goes to standard output; for Fail the
    // message for standard error (the program then exits with code 2).
    QString text;

    // --screenshot FILE (or the environment's VOSSA_CARDELA_SCREENSHOT): save
    // the main window to FILE once it has drawn, then quit.
    QString screenshotPath;
    // --screenshot-wait-devices N (or VOSSA_CARDELA_SCREENSHOT_ORPHANS): with a
    // screenshot, wait first until N devices are found and read.
    int screenshotWaitDevices = 0;
    // --osc-port N: the OSC remote control on port N for this run; 0 when not given.
    int oscPort = 0;
    // The positional FILE: a session file to open at start-up.
    QString sessionFile;

    // `arguments` starts with the program's name. Options win over the environment.
    static CommandLine parse(const QStringList &arguments,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    // The exit code for ShowHelp, ShowVersion (0) and Fail (2).
    int exitCode() const { return action == Action::Fail ? 2 : 0; }
};
