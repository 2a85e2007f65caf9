#include "sessionargument.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "system.h"

namespace SessionArgument {

QString sessionPath(const QString &argument)
{
    if (argument.isEmpty())
        return QString();
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    // Absolute, so a later save goes where the file is whatever the working directory.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void openAtStart(System *system, const QString &argument)
{
    const QString path = sessionPath(argument);
    if (path.isEmpty() || !system)
        return;
    qInfo() << "Opening the session given on the command line:" << path;
    QPointer<System> guard(system);
    QTimer::singleShot(0, system, [guard, path] {
        // The window is up: a device that comes back differing is asked about.
        if (guard)
            guard->actionLoadSessionFromFile(path, true);
    });
}

} // namespace SessionArgument
