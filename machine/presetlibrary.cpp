#include "presetlibrary.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "presetinfo.h"
#include "slotdef.h"
#include "slotmap.h"

// The resources live in an object library that may reach a program only
// through this static library; naming their initialiser keeps the linker
// from dropping them. Q_INIT_RESOURCE must be used outside any namespace.
static void initPresetResources()
{
    // The initialiser of a local static runs once, so further libraries can be constructed without
    // registering the resources again.
    static const bool done = [] {
        Q_INIT_RESOURCE(presets);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

const QString kInputPrefix = QStringLiteral("in/");
const QString kOutputPrefix = QStringLiteral("out/");

// Amplifier outputs have a fixed amplifier gain and a different output trim.
constexpr double kAmplifierGain = 32.0;
constexpr double kAmplifierOutGainOem = 2.0;

// The file must already be open. After a parse error the returned document is null: isArray() is
// false and object() is empty, so callers go on without data.
QJsonDocument readJson(QFile &file)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "PresetLibrary: cannot parse" << file.fileName() << error.errorString() << "at offset"
                   << error.offset;
    return doc;
}

QString digitsOf(const QString &name)
{
    // Callers have already matched the field after the channel prefix, and those fields hold no
    // digits, so only the channel number is collected: "in/3/routing" gives "3".
    QString digits;
    for (const QChar c : name) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

// "DSP A" .. "DSP D": on a processor two outputs share a module, on an
// amplifier each output has its own.
QVariant outputSourceDefault(int output, const QString &modelName)
{
    int module = -1;
    switch (SlotMap::familyBit(modelName)) {
    case SlotDef::Processor:
        module = (output - 1) / 2;
        break;
    case SlotDef::Amplifier:
        module = output - 1;
        break;
    default:
        return QVariant();
    }
    // The output is tested as well as the module because integer division rounds toward zero:
    // output 0 on a processor would give module 0. Processor output 5 gives module 2, "DSP C";
    // amplifier output 5 gives module 4 and has no default.
    if (output < 1 || module > 3)
        return QVariant();
    return QStringLiteral("DSP %1").arg(QLatin1Char(char('A' + module)));
}

// The slot's name without its channel ("in/3/eq/1/gain" -> "eq/1/gain"):
// what follows the prefix, one digit and a slash; the name itself when it
// has no such channel. Called for every parameter a machine creates, so no
// regular expression.
QString withoutChannel(const QString &slotName, int prefixLength)
{
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (slotName.size() > prefixLength + 1 && digit(slotName.at(prefixLength))
        && slotName.at(prefixLength + 1) == QLatin1Char('/'))
        return slotName.mid(prefixLength + 2);
    return slotName;
}

QVariant sectionValue(const QJsonObject &defaults, const QString &section, const QString &field)
{
    const QJsonObject values = defaults.value(section).toObject();
    const auto it = values.constFind(field);
    // A JSON null would convert to a valid variant holding a null pointer, so it is turned into an
    // invalid one here, the same as a missing field.
    if (it == values.constEnd() || it.value().isNull())
        return QVariant();
    return it.value().toVariant();
}

} // namespace

PresetLibrary::PresetLibrary(const QString &bankPath, const QString &defaultsPath)
    : m_bankPath(bankPath)
    , m_defaultsPath(defaultsPath)
{
    initPresetResources();
}

PresetLibrary::~PresetLibrary()
{
    if (m_ownsPresets)
        qDeleteAll(m_presets);
}

void PresetLibrary::load(QObject *parent)
{
    if (m_loaded) {
        qWarning() << "PresetLibrary: already loaded";
        return;
    }
    // Set before any reading, so a bank that turns out not to be a list also counts as loaded and
    // is not tried again.
    m_loaded = true;

    QFile bank(m_bankPath);
    if (!bank.open(QIODevice::ReadOnly))
        qFatal("Could not open preset bank");
    const QJsonDocument doc = readJson(bank);
    if (!doc.isArray()) {
        qWarning() << "PresetLibrary: the preset bank is not a list of presets:" << m_bankPath;
        return;
    }
    const QJsonArray entries = doc.array();
    if (entries.isEmpty())
        return;

    // Every preset starts from the same output defaults: read them once.
    QFile defaultsFile(m_defaultsPath);
    if (!defaultsFile.open(QIODevice::ReadOnly))
        qFatal("Could not open preset defaults file");
    const QVariantMap outputDefaults
        = readJson(defaultsFile).object().value(QStringLiteral("output")).toObject().toVariantMap();

    // Without a parent the destructor has to delete the presets. With one, m_presets holds bare
    // pointers, so look-ups are valid only while the parent lives.
    m_ownsPresets = parent == nullptr;
    for (const QJsonValue &entry : entries)
        m_presets.append(new PresetInfo(entry, outputDefaults, parent));
}

PresetInfo *PresetLibrary::presetByName(const QString &name) const
{
    for (PresetInfo *preset : m_presets) {
        if (preset->name() == name)
            return preset;
    }
    return nullptr;
}

PresetInfo *PresetLibrary::presetByVariantId(int id) const
{
    // A variant without a "preset_id" was stored with id 0, so a search for 0 can match it.
    for (PresetInfo *preset : m_presets) {
        if (preset->variantIds().contains(id))
            return preset;
    }
    return nullptr;
}

QJsonObject PresetLibrary::readDefaultsFile() const
{
    // The file is read and parsed on every call; for many channelDefault calls, keep the returned
    // object and pass it in.
    QFile file(m_defaultsPath);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Could not open default values file");
    return readJson(file).object();
}

QVariant PresetLibrary::channelDefaultOf(const QString &slotName, const QString &modelName) const
{
    QHash<QString, QVariant> &known = m_channelDefaults[modelName];
    const auto it = known.constFind(slotName);
    if (it != known.cend())
        return *it;
    if (!m_defaultsRead) {
        m_defaults = readDefaultsFile();
        m_defaultsRead = true;
    }
    const QVariant value = channelDefault(m_defaults, slotName, modelName);
    known.insert(slotName, value);
    return value;
}

QVariant PresetLibrary::channelDefault(
    const QJsonObject &defaults, const QString &slotName, const QString &modelName)
{
    if (slotName.startsWith(kInputPrefix)) {
        const QString field = withoutChannel(slotName, kInputPrefix.size());
        // Each input routes to itself.
        if (field == QLatin1String("routing"))
            return QStringLiteral("In %1").arg(digitsOf(slotName));
        return sectionValue(defaults, QStringLiteral("input"), field);
    }

    if (slotName.startsWith(kOutputPrefix)) {
        const QString field = withoutChannel(slotName, kOutputPrefix.size());
        const bool amplifier = SlotMap::familyBit(modelName) == SlotDef::Amplifier;
        if (field == QLatin1String("source"))
            return outputSourceDefault(digitsOf(slotName).toInt(), modelName);
        if (field == QLatin1String("output_type"))
            return QStringLiteral("Analog");
        if (amplifier && field == QLatin1String("amplifier_gain"))
            return kAmplifierGain;
        if (amplifier && field == QLatin1String("out_gain_oem"))
            return kAmplifierOutGainOem;
        return sectionValue(defaults, QStringLiteral("output"), field);
    }

    return QVariant();
}
