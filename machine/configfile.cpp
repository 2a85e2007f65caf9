// Machine configuration files (".crdmc"): a machine's settings saved on
// their own and loaded onto another machine of the same model.

#include "machine.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

#include "filevalues.h"
#include "jsonfile.h"
#include "machinehost.h"
#include "machineparameter.h"
#include "parameter.h"

namespace {

const QString kConfigExtension = QStringLiteral(".crdmc");
const QString kModelName = QStringLiteral("model_name");
const QString kOutputsMetadata = QStringLiteral("outputs_metadata");

// The views hand over what their file dialogs return, which may be a URL.
QString localPath(const QString &filename)
{
    if (filename.startsWith(QLatin1String("file:")))
        return QUrl(filename).toLocalFile();
    return filename;
}

// The file's configuration object; the reason in `why` when there is none.
bool readConfig(const QString &path, QJsonObject *config, QString *why)
{
    const JsonFile::ReadResult result = JsonFile::read(path, kConfigExtension);
    if (!result.ok()) {
        *why = JsonFile::describe(result.error) + QLatin1Char(' ') + result.errorText;
        return false;
    }
    if (!result.document.isObject()) {
        *why = QStringLiteral("not a machine configuration");
        return false;
    }
    *config = result.document.object();
    return true;
}

} // namespace

bool Machine::actionSaveMachineConfigToFile(const QString &filename)
{
    const QString path = localPath(filename);
    qInfo() << "Saving machine configuration to file: " << path;
    const QJsonDocument document(toSessionJson().toObject());
    QString why;
    if (!JsonFile::write(path, document, kConfigExtension, &why)) {
        qCritical() << "Can't open file" << path << why;
        m_system->reportSaveFailure(path, why);
        return false;
    }
    return true;
}

bool Machine::isFileCompatibleWithMachineModel(const QString &filename)
{
    const QString path = localPath(filename);
    QJsonObject config;
    QString why;
    m_checkedConfig = CheckedConfig();
    m_configFileCompatible
        = readConfig(path, &config, &why) && config.value(kModelName).toString() == modelName();
    if (m_configFileCompatible) {
        const QFileInfo info(path);
        m_checkedConfig = { path, info.lastModified(), info.size(), config };
    }
    return m_configFileCompatible;
}

void Machine::actionLoadMachineConfigFromFile(const QString &filename)
{
    const QString path = localPath(filename);
    qInfo() << "Loading machine config from file: " << path;
    // Read and checked before anything changes: a bad file leaves the
    // machine and its device as they were.
    // The file the compatibility check has just read is not read again,
    // unless it changed since.
    QJsonObject config;
    const QFileInfo info(path);
    if (m_checkedConfig.path == path && m_checkedConfig.modified == info.lastModified()
        && m_checkedConfig.size == info.size()) {
        config = m_checkedConfig.config;
    } else {
        QString why;
        if (!readConfig(path, &config, &why)) {
            qWarning() << "Can't load machine config from" << path << why;
            return;
        }
    }
    m_checkedConfig = CheckedConfig();
    if (config.value(kModelName).toString() != modelName()) {
        qInfo() << "Trying to load a config that was saved for an other machine model";
        return;
    }

    // One undo step for the whole load, its delayed parts included.
    EditRecorder *recorder = m_system ? m_system->editRecorder() : nullptr;
    m_configLoadStep = recorder ? recorder->newStep(QStringLiteral("Configuration %1").arg(QFileInfo(path).fileName()),
                                                    EditRecorder::Window)
                                : 0;
    const EditScope step(recorder, m_configLoadStep);
    // Neutral outputs first, then the file's settings once the device has taken them.
    for (int i = 0; i < m_outputs.size(); ++i)
        actionApplyPresetStartingAtChannel(i, QStringLiteral("FLAT"), QStringLiteral("MONO"));

    const int generation = ++m_configLoadGeneration;
    const int delay
        = m_system ? m_system->machineTiming().configLoadDelayMs : MachineTiming().configLoadDelayMs;
    QTimer::singleShot(delay, this, [this, generation, config] { loadConfigSettings(generation, config); });
}

void Machine::loadConfigSettings(int generation, const QJsonObject &config)
{
    // A later load took over, or the model changed meanwhile (virtual machines).
    if (generation != m_configLoadGeneration)
        return;
    const QString model = modelName();
    if (config.value(kModelName).toString() != model) {
        qInfo() << "Trying to load a config that was saved for an other machine model";
        return;
    }

    const EditScope step(m_system ? m_system->editRecorder() : nullptr, m_configLoadStep);
    FileValues values(QStringLiteral("Machine configuration for %1").arg(name()));
    const QStringList names = m_registry.keys();
    for (const QString &name : names) {
        if (!isConfigFileParameter(name, model) || name == kOutputsMetadata || !m_registry.contains(name))
            continue;
        const QJsonValue member = values.check(*m_registry.value(name), config.value(name));
        if (member.isUndefined())
            continue;
        writeParameter(name, member.toVariant());
    }
    values.log();

    const int delay
        = m_system ? m_system->machineTiming().configMetadataDelayMs : MachineTiming().configMetadataDelayMs;
    QTimer::singleShot(
        delay, this, [this, generation, config] { loadConfigOutputsMetadata(generation, config); });

    if (m_system)
        actionSetPosition(m_system->findCandidatePosition());
}

void Machine::loadConfigOutputsMetadata(int generation, const QJsonObject &config)
{
    if (generation != m_configLoadGeneration)
        return;
    const EditScope step(m_system ? m_system->editRecorder() : nullptr, m_configLoadStep);
    const QJsonObject stored = config.value(kOutputsMetadata).toObject();
    const QJsonArray presetIds = stored.value(QStringLiteral("preset_ids")).toArray();
    const QJsonArray syncIds = stored.value(QStringLiteral("sync_ids")).toArray();
    OutputsMetadata md;
    for (int i = 0; i < m_outputs.size() && i < md.presetIds.size(); ++i) {
        md.presetIds[i] = presetIds.at(i).toInt(0);
        md.syncIds[i] = syncIds.at(i).toInt(0);
    }
    writeOutputsMetadata(md);
}
