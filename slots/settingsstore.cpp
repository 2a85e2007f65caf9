#include "settingsstore.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

namespace {

// The store reports no more than that it failed: a write of the same size
// next to its file (removed at once) tells why, as the system says it.
QString reasonNextTo(const QString &path)
{
    QTemporaryFile probe(QFileInfo(path).absolutePath() + QStringLiteral("/.settings-probe-XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    const QByteArray bytes(int(qBound<qint64>(1, QFileInfo(path).size(), 64 * 1024)), '\n');
    if (probe.write(bytes) != bytes.size() || !probe.flush())
        return probe.errorString();
    return QStringLiteral("the settings store could not write its file");
}

} // namespace

bool SettingsStore::commit(QSettings &settings, QString *why)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    const QString reason = settings.status() == QSettings::FormatError
        ? QStringLiteral("the settings file is not in the store's format")
        : reasonNextTo(settings.fileName());
    qWarning() << "Settings not saved in" << settings.fileName() << reason;
    if (why)
        *why = reason;
    return false;
}
