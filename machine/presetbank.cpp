// The device's preset bank: its 50 presets saved to a file (".crdpb"
// compressed, plain JSON otherwise) and loaded from one, a factory bank among
// them, each bank preset completed from the channel defaults, and the check
// that the device holds what was loaded.

#include "machine.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "filevalues.h"
#include "jsonfile.h"
#include "machinehost.h"
#include "machineparameter.h"
#include "parameter.h"
#include "preset.h"
#include "presetlibrary.h"
#include "slotmap.h"
#include "valuelimits.h"

namespace {

const QString kBankExtension = QStringLiteral(".crdpb");
const QString kPresetPrefix = QStringLiteral("preset/");
const QString kDataSuffix = QStringLiteral("/data");
// What the views show as 100 % of a bank initialisation (initBankProgress / 310).
constexpr int kBankProgressFullMs = 31000;

// The header of a preset record written to a device of each model.
struct RecordHeader
{
    qint16 firmwareVersion;
    qint16 modelNumber;
};

RecordHeader recordHeader(const QString &model)
{
    if (model == QLatin1String("Pelion"))
        return { 1391, 2746 };
    if (model == QLatin1String("PelionF"))
        return { 1462, 3748 };
    if (model == QLatin1String("ArcoS") || model == QLatin1String("ArcoL"))
        return { 1306, 3123 };
    if (model == QLatin1String("ArcoSF") || model == QLatin1String("ArcoLF"))
        return { 1518, 3544 };
    return { 0, 0 };
}

// A record already in the amplifiers' form: saved from an amplifier's bank.
bool isAmplifierRecord(int modelNumber)
{
    return modelNumber == 3123 || modelNumber == 3544;
}

// The views hand over what their file dialogs return, which may be a URL.
QString localPath(const QString &filename)
{
    if (filename.startsWith(QLatin1String("file:")))
        return QUrl(filename).toLocalFile();
    return filename;
}

// The bank document of a file; the reason in `why` when there is none.
bool readBank(const QString &path, QJsonObject *bank, QString *why)
{
    const JsonFile::ReadResult result = JsonFile::read(path, kBankExtension);
    if (!result.ok()) {
        *why = JsonFile::describe(result.error) + QLatin1Char(' ') + result.errorText;
        return false;
    }
    if (!result.document.isObject()) {
        *why = QStringLiteral("not a preset bank");
        return false;
    }
    *bank = result.document.object();
    return true;
}

QString channelKey(int channel)
{
    return QStringLiteral("[%1]").arg(channel, 2, 10, QLatin1Char('0'));
}

QJsonObject channelsToJson(const PresetData::Channels &channels)
{
    QJsonObject json;
    for (auto it = channels.cbegin(); it != channels.cend(); ++it)
        json.insert(channelKey(it.key()), QJsonObject::fromVariantMap(it.value()));
    return json;
}

QJsonObject presetDataToJson(const PresetData &data)
{
    QJsonObject json;
    json.insert(QStringLiteral("firmware_version"), data.firmwareVersion);
    json.insert(QStringLiteral("model_number"), data.modelNumber);
    json.insert(QStringLiteral("oem_name"), data.oemName);
    json.insert(QStringLiteral("inputs"), channelsToJson(data.inputs));
    json.insert(QStringLiteral("outputs"), channelsToJson(data.outputs));
    return json;
}

// A value as the device stores it in a channel of a preset record.
QVariant onGrid(const SlotMap &channelTemplate, const QString &field, const QVariant &value)
{
    return channelTemplate.slotByName(field).deviceForm(value);
}

// A defaults section as the device stores it, without the fields a preset never holds.
QVariantMap channelDefaults(const QJsonObject &section, const QStringList &left, const SlotMap &channelTemplate)
{
    QVariantMap map;
    for (auto it = section.constBegin(); it != section.constEnd(); ++it) {
        if (!left.contains(it.key()))
            map.insert(it.key(), onGrid(channelTemplate, it.key(), it.value().toVariant()));
    }
    return map;
}

} // namespace

QString Machine::factoryBankPath(const QString &presetBankType)
{
    static const QStringList types
        = { QStringLiteral("STANDARD"), QStringLiteral("INSTALL"), QStringLiteral("TOURING") };
    if (!types.contains(presetBankType))
        return QString();
    return QStringLiteral(":/presets/VOSSA_PELION_%1_BANK_V242.json").arg(presetBankType);
}

// --- Saving ---------------------------------------------------------------------------

bool Machine::actionSaveMachinePresetBank(const QString &filename)
{
    const QString path = localPath(filename);
    qInfo() << "Saving machine preset bank to file: " << path;
    QJsonObject bank;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (!it.key().startsWith(kPresetPrefix))
            continue;
        if (it.key().endsWith(kDataSuffix))
            bank.insert(it.key(), presetDataToJson(it.value()->value().value<PresetData>()));
        else
            bank.insert(it.key(), QJsonValue::fromVariant(it.value()->value()));
    }
    bank.insert(QStringLiteral("model_name"), modelName());

    QString why;
    if (!JsonFile::write(path, QJsonDocument(bank), kBankExtension, &why)) {
        qCritical() << "Can't open file" << path << why;
        m_system->reportSaveFailure(path, why);
        return false;
    }
    return true;
}

// --- Loading ----------------------------------------------------------------------------

void Machine::actionLoadMachinePresetBank(const QString &filename, QTime progressTime, QTimer *timer)
{
    if (filename.isEmpty()) {
        stopProgressTimer(timer);
        return;
    }
    const QString path = localPath(filename);
    qInfo() << "Loading machine preset bank from file: " << path;
    forgetInterruptedReset("loaded");
    if (skipsMismatchedDevice("Loading machine preset bank")) {
        ++m_bankGeneration;
        finishPresetBankCheck(false, timer);
        return;
    }
    m_isDoneInitializingBank = false;
    m_hasIncompletePresetBank = false;
    emit isDoneInitializingBankChanged();
    emit hasIncompletePresetBankChanged();

    QJsonObject bank;
    QString why;
    m_loadedBank = LoadedBank();
    if (readBank(path, &bank, &why)) {
        // The check compares with what was read here, without reading the file again.
        m_loadedBank = { path, bank };
        FileValues values(QStringLiteral("Preset bank %1").arg(path));
        const QStringList names = m_registry.keys();
        for (const QString &name : names) {
            if (!name.startsWith(kPresetPrefix) || !m_registry.contains(name))
                continue;
            if (name.contains(kDataSuffix)) {
                const QJsonValue member = bank.value(name);
                if (!member.isUndefined() && !member.isNull())
                    actionLoadPresetDataIntoMachinePresetBank(name, bank);
                continue;
            }
            const QJsonValue member = values.check(*m_registry.value(name), bank.value(name));
            if (!member.isUndefined())
                writeParameter(name, member.toVariant());
        }
        values.log();
    } else {
        // Nothing written; the check reports the bank as not initialised.
        qWarning() << "Can't load machine preset bank from" << path << why;
    }

    const int generation = ++m_bankGeneration;
    const QPointer<QTimer> progress(timer);
    const int delay = m_system ? m_system->machineTiming().bankCheckDelayMs : MachineTiming().bankCheckDelayMs;
    QTimer::singleShot(delay, this, [this, generation, filename, progressTime, progress] {
        if (generation != m_bankGeneration) {
            // A later load or a reconnection took over; only the progress of this one ends.
            stopProgressTimer(progress);
            return;
        }
        actionCheckMachinePresetBank(filename, progressTime, progress);
    });
}

PresetData Machine::actionGetMergedPresetDataWithDefault(const QString &slotname, const QJsonObject &obj)
{
    if (!m_system)
        return PresetData::empty();
    const QJsonObject defaults = m_system->presetLibrary().readDefaultsFile();
    if (defaults.isEmpty())
        return PresetData::empty();
    // The completed record holds what the device would give back: defaults
    // and converted values are put on the device's grid, the bank's own
    // values are taken as they are.
    const SlotMap &inputTemplate = SlotMap::inputTemplate();
    const SlotMap &outputTemplate = SlotMap::outputTemplate();
    const QVariantMap inputDefaults = channelDefaults(defaults.value(QStringLiteral("input")).toObject(),
        { QStringLiteral("meter"), QStringLiteral("preset_number") }, inputTemplate);
    const QVariantMap outputDefaults = channelDefaults(defaults.value(QStringLiteral("output")).toObject(),
        { QStringLiteral("meter"), QStringLiteral("module_preset_number") }, outputTemplate);

    QString countName = slotname;
    countName.replace(kDataSuffix, QStringLiteral("/out_count"));
    const int count = obj.value(countName).toInt();
    // A record covers at most the outputs a preset names.
    const int n = qBound(0, count, int(Preset::NameIndexCount));
    if (n != count)
        qWarning() << "Preset bank:" << countName << count << "is out of range, taken as" << n;
    const QJsonObject d = obj.value(slotname).toObject();

    const RecordHeader header = recordHeader(modelName());
    PresetData result;
    result.firmwareVersion = header.firmwareVersion;
    result.modelNumber = header.modelNumber;
    result.oemName = d.value(QStringLiteral("oem_name")).toString();
    result.inputs.insert(1, inputDefaults);

    // Channel keys "[01]", "[02]", ... read by removing the brackets.
    QMap<int, QJsonObject> fileOutputs;
    const QJsonObject outputs = d.value(QStringLiteral("outputs")).toObject();
    for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it) {
        QString key = it.key();
        key.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        bool ok = false;
        const int channel = key.toInt(&ok);
        if (ok)
            fileOutputs.insert(channel, it.value().toObject());
    }

    // Factory banks describe outputs the way a processor drives them; an
    // amplifier takes the voltage limit in its own form. A bank saved from an
    // amplifier is in that form already.
    // The level trim ("out_gain_oem") is taken as it stands on every model,
    // as applying the same loudspeaker preset from the library writes it: a
    // bank preset and a library preset then give an amplifier the same trim,
    // and a bank saved and loaded again (whatever model number its records
    // carry) keeps its trims instead of moving 6 dB, rounded, on each load.
    const bool convert = !isProcessor() && !isAmplifierRecord(d.value(QStringLiteral("model_number")).toInt());
    // A field's value is checked as any file value is, against the type of
    // its default; a field without a default keeps its own type (numbers are
    // still checked).
    FileValues values(QStringLiteral("Preset bank record %1").arg(slotname));
    for (int k = 1; k <= n; ++k) {
        QVariantMap channel = outputDefaults;
        const QJsonObject overlay = fileOutputs.value(k);
        for (auto it = overlay.constBegin(); it != overlay.constEnd(); ++it) {
            const QString &field = it.key();
            const QJsonValue own = outputDefaults.contains(field)
                ? QJsonValue::fromVariant(outputDefaults.value(field))
                : it.value();
            const QJsonValue value = values.check(field, own, it.value());
            if (value.isUndefined())
                continue;
            if (convert && field == QLatin1String("limiter/vx_threshold")) {
                const double volts
                    = 0.775 * std::pow(10.0, (qRound(qBound(-100.0, value.toDouble(), 100.0)) + 32) / 20.0);
                const QString target = QStringLiteral("limiter/vx_threshold_volts");
                channel.insert(
                    target, onGrid(outputTemplate, target, ValueLimits::forStoredPath(target).clamp(volts)));
            } else if (convert && field == QLatin1String("limiter/vx_threshold_hide")) {
                channel.insert(QStringLiteral("limiter/vx_threshold_volts_hide"), value.toVariant());
            } else {
                channel.insert(field, value.toVariant());
            }
        }
        result.outputs.insert(k, channel);
    }
    values.log();
    return result;
}

void Machine::actionLoadPresetDataIntoMachinePresetBank(const QString &slotname, const QJsonObject &obj)
{
    writeParameter(slotname, QVariant::fromValue(actionGetMergedPresetDataWithDefault(slotname, obj)));
}

// --- Checking ------------------------------------------------------------------------------

void Machine::actionCheckMachinePresetBank(const QString &filename, QTime progressTime, QTimer *timer)
{
    checkPresetBankPass(filename, progressTime, timer, 1);
}

void Machine::checkPresetBankPass(const QString &filename, QTime progressTime, QTimer *timer, int pass)
{
    const QString path = localPath(filename);
    qInfo() << "Checking machine preset bank from file: " << path;
    const QPointer<QTimer> progress(timer);
    QJsonObject bank;
    QString why;
    if (m_loadedBank.path == path) {
        bank = m_loadedBank.bank;
    } else if (!readBank(path, &bank, &why)) {
        qInfo() << "Preset bank check:" << path << why;
        finishPresetBankCheck(false, progress);
        return;
    }
    // A check that comes too late belongs to a procedure the device has long
    // left. The first pass counts from the load's start, the second from its
    // own scheduling (the first pass's read-back takes as long as the device
    // needs), each with the same slack past its delay.
    const MachineTiming timing = m_system ? m_system->machineTiming() : MachineTiming();
    int elapsed = progressTime.isValid() ? progressTime.msecsTo(QTime::currentTime()) : 0;
    if (elapsed < 0)
        elapsed += 24 * 3600 * 1000;
    const int slack = qMax(0, timing.bankCheckWindowMs - timing.bankCheckDelayMs);
    const int window = pass == 1 ? timing.bankCheckWindowMs : timing.bankRecheckDelayMs + slack;
    if (elapsed > window) {
        qInfo() << "Preset bank check too late:" << elapsed << "ms after"
                << (pass == 1 ? "the start" : "the rewrite");
        finishPresetBankCheck(false, progress);
        return;
    }
    if (m_connectionStatus != Connected) {
        qInfo() << "Preset bank check: the machine is not connected";
        finishPresetBankCheck(false, progress);
        return;
    }

    QStringList names;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        const QJsonValue member = bank.value(it.key());
        if (it.key().startsWith(kPresetPrefix) && !member.isUndefined() && !member.isNull())
            names.append(it.key());
    }
    const int generation = m_bankGeneration;
    // What the device holds, not what was sent to it.
    readBackFromDevice(names, [this, generation, names, bank, filename, progressTime, progress, pass](bool answered) {
        if (generation != m_bankGeneration) {
            stopProgressTimer(progress);
            return;
        }
        if (!answered) {
            qInfo() << "Preset bank check: the device did not answer";
            finishPresetBankCheck(false, progress);
            return;
        }
        if (m_presets.size() < 2 || !m_presets.at(1)->data().get().outputs.contains(1)) {
            qInfo() << "Preset bank check: preset 2 has no output 1";
            finishPresetBankCheck(false, progress);
            return;
        }
        const SlotMap &map = SlotMap::slotMapForModel(modelName());
        int differences = 0;
        for (const QString &name : names) {
            Parameter *parameter = m_registry.value(name);
            if (!parameter)
                continue;
            const SlotDef &def = map.slotByName(name);
            if (name.contains(QLatin1String("data"))) {
                const PresetData held = def.deviceForm(parameter->value()).value<PresetData>();
                const PresetData wanted
                    = def.deviceForm(QVariant::fromValue(actionGetMergedPresetDataWithDefault(name, bank)))
                          .value<PresetData>();
                if (held.inputs == wanted.inputs && held.outputs == wanted.outputs)
                    continue;
                ++differences;
                qInfo() << "Preset bank check: wrong preset data" << name;
                actionLoadPresetDataIntoMachinePresetBank(name, bank);
            } else {
                const QVariant member = bank.value(name).toVariant();
                if (def.deviceForm(parameter->value()) == def.deviceForm(member))
                    continue;
                ++differences;
                qInfo() << "Preset bank check: wrong value" << name << parameter->value() << "instead of" << member;
                writeParameter(name, member);
            }
        }
        if (differences == 0) {
            finishPresetBankCheck(true, progress);
            return;
        }
        if (pass > 1) {
            finishPresetBankCheck(false, progress);
            return;
        }
        // Rewritten: look once more when the device has taken it.
        qInfo() << "Preset bank check: rewrote" << differences << "values, checking again";
        const int delay
            = m_system ? m_system->machineTiming().bankRecheckDelayMs : MachineTiming().bankRecheckDelayMs;
        const QTime recheckStart = QTime::currentTime();
        QTimer::singleShot(delay, this, [this, generation, filename, recheckStart, progress] {
            if (generation != m_bankGeneration) {
                stopProgressTimer(progress);
                return;
            }
            checkPresetBankPass(filename, recheckStart, progress, 2);
        });
    });
}

void Machine::finishPresetBankCheck(bool complete, QTimer *timer)
{
    qInfo() << (complete ? "Init library successful" : "Init library failed");
    m_isDoneInitializingBank = true;
    m_hasIncompletePresetBank = !complete;
    emit isDoneInitializingBankChanged();
    emit hasIncompletePresetBankChanged();
    m_initBankProgress = kBankProgressFullMs;
    emit initBankProgressChanged();
    stopProgressTimer(timer);
}

// --- Progress ------------------------------------------------------------------------------

QTimer *Machine::startProgressTimer(QTime progressTime)
{
    auto *timer = new QTimer(this);
    timer->setInterval(m_system ? m_system->machineTiming().progressTickMs : MachineTiming().progressTickMs);
    connect(timer, &QTimer::timeout, this, [this, progressTime] {
        int elapsed = progressTime.msecsTo(QTime::currentTime());
        if (elapsed < 0)
            elapsed += 24 * 3600 * 1000;
        m_initBankProgress = qMin(elapsed, kBankProgressFullMs);
        emit initBankProgressChanged();
    });
    timer->start();
    return timer;
}

void Machine::stopProgressTimer(QTimer *timer)
{
    if (!timer)
        return;
    timer->stop();
    // The machine's own progress timers go with their procedure.
    if (timer->parent() == this)
        timer->deleteLater();
}
