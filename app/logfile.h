#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

// The daily log file and the process-wide message handler that writes every
// message into it; a message repeated in a burst is folded into one line with
// its count (LogRepeats). Warnings and worse also go on to the handler that was
// installed before (the terminal), where whoever started the program sees them.
class LogFile
{
public:
    // "log-<yyyy-MM-dd>.txt" for the day of start-up.
    static QString fileName(const QDate &date);
    // One log line (without the line feed) for a message of the given type.
    static QString formatLine(QtMsgType type, const QTime &time, const QString &message);

    // Opens "<dataDir>/log-<today>.txt" in append mode and installs the
    // handler. A file that cannot be opened leaves the handler installed and
    // every message is dropped silently.
    static bool install(const QString &dataDir);
    // Restores the previous handler and closes the file.
    static void uninstall();
    static QString currentPath();

    static void logSessionStart();
    static void logSessionEnd();

    // Deletes log files written by application versions older than 1.73,
    // recognised by their "version retrieved locally" lines. The file open
    // for this process's log is always kept.
    static void removeOldLogFiles(const QString &dataDir);
    // The version text kept from one such line, or a null string when the
    // line does not carry one.
    static QString versionFromLine(const QString &line);
};
