// EQ copy and paste through a clipboard file, EQ files the user chooses,
// and the EQ reset of what the equaliser page shows.

#include "system.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

#include "input.h"
#include "jsonfile.h"
#include "machine.h"
#include "output.h"

namespace {

// Passed to JsonFile with every EQ read and write, for the clipboard and for files the user picks
// alike.
const QString kEqExtension = QStringLiteral(".crdeq");
const QString kEqParams = QStringLiteral("EQ_params");

QString localPath(const QString &filename)
{
    if (filename.startsWith(QLatin1String("file:")))
        return QUrl(filename).toLocalFile();
    return filename;
}

} // namespace

QString System::eqClipboardPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Creates missing parent folders too and does no harm when the folder exists.
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("eq.json"));
}

bool System::actionSaveCurrentEQ(const QString &filename)
{
    const QString path = localPath(filename);
    qInfo() << "Saving current eq in file: " << path;
    QJsonValue value(QJsonValue::Null);
    if (m_currentMachine)
        value = m_currentMachine->eqToJson(m_settingsEqId, m_subSettingsEqId);
    else if (m_currentGroup)
        value = m_currentGroup->eqToJson();
    const QJsonDocument document(QJsonObject { { kEqParams, value } });
    QString why;
    if (!JsonFile::write(path, document, kEqExtension, &why)) {
        // The old file stays as it was.
        qCritical() << "Can't open file" << path << why;
        emit saveFailed(path, why);
        return false;
    }
    return true;
}

void System::actionLoadEQFromFile(const QString &filename)
{
    const QString path = localPath(filename);
    qInfo() << "Loading EQ from file: " << path;
    const JsonFile::ReadResult result = JsonFile::read(path, kEqExtension);
    if (!result.ok() || !result.document.isObject()) {
        qInfo() << "No EQ loaded from" << path << ":"
                << (result.ok() ? QStringLiteral("not an EQ file") : JsonFile::describe(result.error))
                << result.errorText;
        return;
    }
    const EditScope step(m_journal, QStringLiteral("EQ load"));
    // Each member is checked where the machine or the group takes it (FileValues).
    const QJsonValue eq = result.document.object().value(kEqParams);
    if (m_currentMachine) {
        m_currentMachine->loadEqFromJson(m_settingsEqId, m_subSettingsEqId, eq);
        return;
    }
    if (!m_currentGroup)
        return;
    if (!eq.isObject()) {
        qInfo() << "No EQ in" << path << "- the group keeps its EQ";
        return;
    }
    // Members the file lacks keep the group's values: the group writes all
    // its values to its members, so none of them may read as 0.
    QJsonObject merged = m_currentGroup->eqToJson().toObject();
    const QJsonObject given = eq.toObject();
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (merged.contains(it.key()) && !it.value().isNull() && !it.value().isUndefined())
            merged.insert(it.key(), it.value());
    }
    m_currentGroup->eqFromJson(merged);
}

bool System::actionCopyCurrentEq()
{
    const QString path = eqClipboardPath();
    qInfo() << "Copying EQ to temporary" << path;
    return actionSaveCurrentEQ(path);
}

void System::actionPasteCurrentEq()
{
    const QString path = eqClipboardPath();
    qInfo() << "Pasting EQ";
    const EditScope step(m_journal, QStringLiteral("EQ paste"));
    actionLoadEQFromFile(path);
}

void System::actionResetCurrentEq()
{
    const EditScope step(m_journal, QStringLiteral("EQ reset"));
    if (m_currentGroup && m_groupSettingsViewId == 0)
        m_currentGroup->resetEq();
    const BypassChannel channel = bypassChannel();
    if (channel.input)
        channel.input->resetEq();
    if (channel.output)
        channel.output->resetEq();
}
