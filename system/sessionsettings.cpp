// The session settings: the views shown and the save state, remembered
// between runs in "config.json" in the per-user application data directory.
#include "system.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>

#include "jsonfile.h"
#include "settingsview.h"
#include "workspaceview.h"

namespace {
const QString SettingsFileName = QStringLiteral("config.json");
// The EQ page shows inputs 0-3, or output 1-8 (0: the input itself); the
// group panel has two pages.
constexpr int MaxSettingsEqId = 3;
constexpr int MaxSubSettingsEqId = 8;
constexpr int MaxGroupSettingsViewId = 1;

// A stored view id as the views know it: a whole number from 0 to `highest`;
// anything else is the default 0, with a log line.
int storedViewId(const QJsonObject &settings, const QString &key, int highest)
{
    const QJsonValue member = settings.value(key);
    if (member.isUndefined() || member.isNull())
        return 0;
    const double number = member.toDouble(-1);
    if (member.isDouble() && number >= 0 && number <= highest && number == std::floor(number))
        return int(number);
    qWarning() << "Session settings:" << key << member << "is not a view id from 0 to" << highest
               << "- the default 0 is used";
    return 0;
}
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
    m_workspaceViewId
        = storedViewId(settings, QStringLiteral("workspace_view_id"), WorkspaceView::ModulesView);
    m_settingsViewId = storedViewId(settings, QStringLiteral("settings_view_id"), SettingsView::Limiters);
    m_settingsEqId = storedViewId(settings, QStringLiteral("eq_view_id"), MaxSettingsEqId);
    m_subSettingsEqId = storedViewId(settings, QStringLiteral("sub_eq_view_id"), MaxSubSettingsEqId);
    m_groupSettingsViewId
        = storedViewId(settings, QStringLiteral("group_settings_view_id"), MaxGroupSettingsViewId);
    const QJsonValue pending = settings.value(QStringLiteral("has_pending_changes"));
    if (!pending.isUndefined() && !pending.isBool())
        qWarning() << "Session settings: has_pending_changes" << pending
                   << "is not a boolean - false is used";
    m_hasPendingChanges = pending.toBool(false);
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

bool System::writeSessionSettings()
{
    const QString directory = sessionSettingsDirectory();
    qInfo() << "Saving Session Settings to" << directory;
    if (!QDir().mkpath(directory)) {
        qWarning() << "Session settings not saved: cannot create" << directory;
        return false;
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
    const QString path = QDir(directory).filePath(SettingsFileName);
    QString why;
    if (JsonFile::write(path, QJsonDocument(settings), QString(), &why))
        return true;
    // The file of the last run stays as it was.
    qWarning() << "Session settings not saved in" << path << why;
    return false;
}
