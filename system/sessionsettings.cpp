// The session settings: the views shown and the save state, remembered
// between runs in "config.json" in the per-user application data directory.
#include "system.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>

#include "jsonfile.h"

namespace {
const QString SettingsFileName = QStringLiteral("config.json");
} // namespace

QString System::sessionSettingsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void System::readSessionSettings()
{
    const QString directory = sessionSettingsDirectory();
    qInfo() << "Loading Session Settings from" << directory;
    const QString path = QDir(directory).filePath(SettingsFileName);
    if (!QFileInfo::exists(path))
        return;
    const JsonFile::ReadResult file = JsonFile::read(path);
    if (!file.ok() || !file.document.isObject()) {
        qWarning() << "Session settings" << path << "ignored:"
                   << (file.ok() ? QStringLiteral("not a JSON object") : JsonFile::describe(file.error))
                   << file.errorText;
        return;
    }
    const QJsonObject settings = file.document.object();
    m_workspaceViewId = settings.value(QStringLiteral("workspace_view_id")).toInt(0);
    m_settingsViewId = settings.value(QStringLiteral("settings_view_id")).toInt(0);
    m_settingsEqId = settings.value(QStringLiteral("eq_view_id")).toInt(0);
    m_subSettingsEqId = settings.value(QStringLiteral("sub_eq_view_id")).toInt(0);
    m_groupSettingsViewId = settings.value(QStringLiteral("group_settings_view_id")).toInt(0);
    m_hasPendingChanges = settings.value(QStringLiteral("has_pending_changes")).toBool(false);
    emit workspaceViewIdChanged();
    emit settingsViewIdChanged();
    emit currentSettingsEqIdChanged();
    emit currentSubSettingsEqIdChanged();
    emit isSavedChanged();
    // The switch follows the stored value for real (a missing key leaves it on):
    // the views never show the network off while discovery runs.
    // Another instance on this computer holding the network keeps it off.
    const QJsonValue network = settings.value(QStringLiteral("network_enabled"));
    setNetworkEnabled(
        network.isBool() && !m_localInstanceConflict ? network.toBool() : m_networkEnabled, false);
    // A session always starts empty and unnamed; the stored name is only looked at.
    if (!QFileInfo::exists(settings.value(QStringLiteral("active_filename")).toString())) {
        m_filename.clear();
        emit filenameChanged();
    }
}

void System::writeSessionSettings()
{
    const QString directory = sessionSettingsDirectory();
    qInfo() << "Saving Session Settings to" << directory;
    if (!QDir().mkpath(directory)) {
        qWarning() << "Session settings not saved: cannot create" << directory;
        return;
    }
    QJsonObject settings;
    settings.insert(QStringLiteral("workspace_view_id"), 0);
    settings.insert(QStringLiteral("settings_view_id"), m_settingsViewId);
    settings.insert(QStringLiteral("eq_view_id"), m_settingsEqId);
    settings.insert(QStringLiteral("sub_eq_view_id"), m_subSettingsEqId);
    settings.insert(QStringLiteral("group_settings_view_id"), m_groupSettingsViewId);
    settings.insert(QStringLiteral("network_enabled"), true);
    settings.insert(QStringLiteral("has_pending_changes"), m_hasPendingChanges);
    settings.insert(QStringLiteral("active_filename"), m_filename);
    JsonFile::write(QDir(directory).filePath(SettingsFileName), QJsonDocument(settings));
}
