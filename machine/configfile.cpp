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
#include "machinemetadata.h"
#include "machineparameter.h"
#include "outputsmetadata.h"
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
    forgetInterruptedReset("loaded");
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
            finishConfigLoad(false);
            return;
        }
    }
    m_checkedConfig = CheckedConfig();
    if (config.value(kModelName).toString() != modelName()) {
        qInfo() << "Trying to load a config that was saved for an other machine model";
        finishConfigLoad(false);
        return;
    }
    if (skipsMismatchedDevice("Loading machine config")) {
        finishConfigLoad(false);
        return;
    }
    // Half a load on a device that is away would make the session and the
    // device differ without anyone having chosen it.
    if (m_connectionStatus != Connected && m_connectionStatus != Virtual) {
        qInfo() << "Can't load machine config onto" << name() << ": the device is not connected";
        finishConfigLoad(false);
        return;
    }

    const int generation = ++m_configLoadGeneration;
    m_configLoadLosses = m_connectionLosses;
    setConfigLoadState(false, false);

    // One undo step for the whole load, its delayed parts included.
    EditRecorder *recorder = m_system ? m_system->editRecorder() : nullptr;
    m_configLoadStep = recorder ? recorder->newStep(QStringLiteral("Configuration %1").arg(QFileInfo(path).fileName()),
                                                    EditRecorder::Window)
                                : 0;
    const EditScope step(recorder, m_configLoadStep);
    // Neutral outputs first, then the file's settings once the device has taken them.
    for (int i = 0; i < m_outputs.size(); ++i)
        actionApplyPresetStartingAtChannel(i, QStringLiteral("FLAT"), QStringLiteral("MONO"));

    const int delay
        = m_system ? m_system->machineTiming().configLoadDelayMs : MachineTiming().configLoadDelayMs;
    QTimer::singleShot(delay, this, [this, generation, config] { loadConfigSettings(generation, config); });
}

bool Machine::configLoadCanGoOn(int generation, const char *step)
{
    // A later load took over: it owns the result.
    if (generation != m_configLoadGeneration)
        return false;
    const char *why = nullptr;
    if (m_modelMismatch)
        why = "the device on its handle is of another model";
    else if (m_connectionStatus != Connected && m_connectionStatus != Virtual)
        why = "the device is not connected";
    else if (m_connectionLosses != m_configLoadLosses)
        why = "the connection was lost during the load";
    if (!why)
        return true;
    qInfo() << "Loading machine config onto" << name() << "stopped before its" << step << "-" << why;
    finishConfigLoad(false);
    return false;
}

void Machine::loadConfigSettings(int generation, const QJsonObject &config)
{
    if (!configLoadCanGoOn(generation, "settings"))
        return;
    // The model changed meanwhile (virtual machines).
    const QString model = modelName();
    if (config.value(kModelName).toString() != model) {
        qInfo() << "Trying to load a config that was saved for an other machine model";
        finishConfigLoad(false);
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
        writeParameter(name, configFileValue(name, member));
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
    if (!configLoadCanGoOn(generation, "outputs metadata"))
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
    finishConfigLoad(true);
}

void Machine::finishConfigLoad(bool complete)
{
    qInfo() << (complete ? "Loading machine config completed" : "Loading machine config failed") << name();
    setConfigLoadState(true, !complete);
}

void Machine::setConfigLoadState(bool done, bool incomplete)
{
    m_isDoneLoadingConfig = done;
    m_hasIncompleteConfigLoad = incomplete;
    emit isDoneLoadingConfigChanged();
    emit hasIncompleteConfigLoadChanged();
}

QVariant Machine::configFileValue(const QString &name, const QJsonValue &member)
{
    // The records travel as their own types; as plain maps the device would
    // get empty records (a machine at (0,0), every output on preset 1).
    if (name == QLatin1String("metadata"))
        return QVariant::fromValue(MachineMetadata::fromJson(member.toObject()));
    if (name == QLatin1String("outputs_metadata"))
        return QVariant::fromValue(OutputsMetadata::fromJson(member.toObject()));
    return member.toVariant();
}
