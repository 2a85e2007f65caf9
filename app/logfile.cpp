/*
 * Routes the process's log messages into a dated file and thins out floods on the way.
 * messageHandler passes a message through s_repeats.take and writes the resulting lines; a timer
 * calls expireRepeats for counts that no later message brings out. File writes and the repeat
 * counts are guarded by s_mutex, which is not recursive, so code holding it must not log.
 * removeOldLogFiles works apart from this: it reads the logs in a directory and deletes those
 * whose last recorded version is too old.
 */
#include "logfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTextStream>
#include <QTimer>

#include <chrono>

#include "logrepeats.h"

namespace {
QFile *s_file = nullptr;
QtMessageHandler s_previous = nullptr;
// The device connections log from their own thread.
QBasicMutex s_mutex;
// A message repeated in a burst is written once with its count.
LogRepeats s_repeats;
// Writes the count of a flood that stopped without waiting for the next message.
QTimer *s_repeatsTimer = nullptr;

qint64 nowMs()
{
    // A steady clock, so that changing the system time cannot stretch or cut short a window; the
    // printed times come from QTime.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Under s_mutex.
void writeLines(const QVector<LogRepeats::Line> &lines)
{
    if (lines.isEmpty() || !s_file || !s_file->isOpen())
        return;
    for (const LogRepeats::Line &line : lines)
        s_file->write(LogFile::formatLine(line.type, line.time, line.text).toLocal8Bit() + '\n');
    s_file->flush();
}

void writeToFile(QtMsgType type, const QString &message)
{
    if (!s_file || !s_file->isOpen())
        return;
    writeLines(s_repeats.take(type, message, nowMs(), QTime::currentTime()));
}

void expireRepeats()
{
    const QMutexLocker lock(&s_mutex);
    writeLines(s_repeats.expire(nowMs()));
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler terminal = nullptr;
    {
        const QMutexLocker lock(&s_mutex);
        writeToFile(type, message);
        // Debug and info messages end in the file; the rest are passed on unfolded, even when no
        // file is open.
        if (type != QtDebugMsg && type != QtInfoMsg)
            terminal = s_previous;
    }
    // Outside the lock: the previous handler may log itself.
    if (terminal)
        terminal(type, context, message);
}
} // namespace

QString LogFile::fileName(const QDate &date)
{
    return QStringLiteral("log-%1.txt").arg(date.toString(Qt::ISODate));
}

QString LogFile::formatLine(QtMsgType type, const QTime &time, const QString &message)
{
    const char *format = "[Debug] %1 %2";
    switch (type) {
    case QtDebugMsg:
        format = "[Debug] %1 %2";
        break;
    case QtInfoMsg:
        format = "[Info] %1 %2";
        break;
    case QtWarningMsg:
        format = "[Warning] %1 %2";
        break;
    case QtCriticalMsg:
        format = "[Critical] %1 %2";
        break;
    case QtFatalMsg:
        format = "[Fatal] %1 %2";
        break;
    }
    // The two-argument arg() fills both places in one pass, so a "%1" inside the message stays as
    // it is. versionFromLine goes by the total line length, so the prefix must keep its width.
    return QString::fromLatin1(format).arg(time.toString(QStringLiteral("HH:mm:ss")), message);
}

bool LogFile::install(const QString &dataDir)
{
    uninstall();
    s_file = new QFile(QDir(dataDir).filePath(fileName(QDate::currentDate())));
    const bool opened = s_file->open(QIODevice::WriteOnly | QIODevice::Append);
    s_previous = qInstallMessageHandler(messageHandler);
    // A QTimer needs the application's event loop. It fires every 250 ms, so a stopped flood's
    // count follows soon after its one-second window.
    if (QCoreApplication::instance()) {
        s_repeatsTimer = new QTimer;
        QObject::connect(s_repeatsTimer, &QTimer::timeout, &expireRepeats);
        s_repeatsTimer->start(LogRepeats::WindowMs / 4);
    }
    return opened;
}

void LogFile::uninstall()
{
    if (!s_file)
        return;
    // The old handler goes back in before the lock is taken, so new messages no longer reach
    // messageHandler. A call already waiting for the lock then finds s_file null and writes
    // nothing.
    qInstallMessageHandler(s_previous);
    delete s_repeatsTimer;
    s_repeatsTimer = nullptr;
    const QMutexLocker lock(&s_mutex);
    writeLines(s_repeats.flush());
    s_previous = nullptr;
    delete s_file;
    s_file = nullptr;
}

QString LogFile::currentPath()
{
    return s_file ? s_file->fileName() : QString();
}

void LogFile::logSessionStart()
{
    qInfo() << QStringLiteral(">>>>>>>>>>>>>>>> New session -- %1 <<<<<<<<<<<<<<")
                   .arg(QDate::currentDate().toString(Qt::ISODate));
}

void LogFile::logSessionEnd()
{
    {
        // The counts of the last second come before the banner.
        const QMutexLocker lock(&s_mutex);
        writeLines(s_repeats.flush());
    }
    // Logged after the lock is released: the handler takes the same mutex and would deadlock.
    qInfo() << QStringLiteral(">>>>>>>>>>>>>>>> End of session <<<<<<<<<<<<<<");
}

QString LogFile::versionFromLine(const QString &line)
{
    if (!line.contains(QLatin1String("version retrieved locally")))
        return QString();
    QString version;
    if (line.size() == 40)
        version = line.right(8);
    else if (line.size() == 49)
        version = line.right(7);
    else
        return QString();
    // Joins version and sub-version: "1.72 . 3" becomes "1.723". The seven-character tail "1.7 .
    // 3" becomes "1.7 ", without the sub-version.
    return version.remove(4, 3);
}

void LogFile::removeOldLogFiles(const QString &dataDir)
{
    const QDir dir(dataDir);
    // The file this process logs into may hold lines of an older version that
    // ran earlier the same day; it is never removed.
    const QString openLog
        = currentPath().isEmpty() ? QString() : QFileInfo(currentPath()).canonicalFilePath();
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : files) {
        if (!info.fileName().startsWith(QLatin1String("log-")))
            continue;
        if (!openLog.isEmpty() && info.canonicalFilePath() == openLog)
            continue;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString kept;
        QTextStream in(&file);
        QString line;
        while (in.readLineInto(&line)) {
            const QString version = versionFromLine(line);
            // A later line replaces an earlier one, so a log shared by several versions is judged
            // by the last of them.
            if (!version.isNull())
                kept = version;
        }
        // Without a recognised version line the file's age is unknown, and it is kept.
        if (kept.isEmpty())
            continue;
        const double number = kept.toDouble(); // not a number reads as 0
        if (number < 1.73) {
            qDebug() << info.fileName() << number;
            file.close();
            file.remove();
        }
    }
}
