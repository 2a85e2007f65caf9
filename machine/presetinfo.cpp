/*
 * Turns one catalogue entry into lists and tables that are filled once, during construction, and
 * only read afterwards. Both constructors end in build(), which walks the variants in file order,
 * lays each output's own settings over the shared output defaults and picks out crossover values
 * on the way. Names, ids and output counts go into parallel lists with one element per variant,
 * while complete settings and impedances are keyed by variant name. The name table and the
 * position table turn the catalogue's name indexes into output names.
 */
#include "presetinfo.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char kDefaultsResource[] = ":/presets/inout_defaults.json";
// No device has more outputs; bounds the work a damaged catalogue can cause.
constexpr int kMaxOutputs = 8;
const QString kDirectRadiation = QStringLiteral("DIRECT RADIATION");

} // namespace

PresetInfo::PresetInfo(QObject *parent, const QJsonValue &entry)
    : QObject(parent)
{
    QFile file(QString::fromLatin1(kDefaultsResource));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Could not open preset defaults file");
    // Text that does not parse gives an empty object here, so the outputs would then hold only the
    // catalogue's own settings.
    const QJsonObject defaults = QJsonDocument::fromJson(file.readAll()).object();
    build(entry, defaults.value(QStringLiteral("output")).toObject().toVariantMap());
}

PresetInfo::PresetInfo(const QJsonValue &entry, const QVariantMap &outputDefaults, QObject *parent)
    : QObject(parent)
{
    build(entry, outputDefaults);
}

const QStringList &PresetInfo::outputNameTable()
{
    // The order matters: catalogue name indexes are positions in this list, so 0 is "FLAT", 5 is
    // "LO" and 12 is "MID".
    static const QStringList table { QStringLiteral("FLAT"), QStringLiteral("FR"), QStringLiteral("FI"),
        QStringLiteral("MO"), QStringLiteral("WS"), QStringLiteral("LO"), QStringLiteral("HI"),
        QStringLiteral("SUB"), QStringLiteral("SUB_R"), QStringLiteral("INFRA"), QStringLiteral("INFRA_R"),
        QStringLiteral("DF"), QStringLiteral("MID") };
    return table;
}

int PresetInfo::outputPosition(int k)
{
    static const int positions[] = { 0, 3, 6, 7 };
    // A k outside 0 to 3 falls back to position 0, so a fifth output takes the same name index as
    // the first.
    return k >= 0 && k < 4 ? positions[k] : 0;
}

void PresetInfo::build(const QJsonValue &entry, const QVariantMap &outputDefaults)
{
    const QJsonObject model = entry.toObject();
    m_name = model.value(QStringLiteral("preset_model")).toString();

    const QJsonArray variants = model.value(QStringLiteral("preset_variants")).toArray();
    for (const QJsonValue &v : variants) {
        const QJsonObject variant = v.toObject();
        const QString variantName = variant.value(QStringLiteral("preset_name")).toString();
        // Appended before firstAndLast is worked out, so a direct-radiation variant already counts
        // for itself as well as for the variants after it.
        m_variantNames.append(variantName);
        m_variantIds.append(variant.value(QStringLiteral("preset_id")).toInt());
        const int n = variant.value(QStringLiteral("out_count")).toInt();
        // The count is kept as read, even when out of range; only the loop below is bounded, and a
        // negative count gives no outputs.
        m_variantOutCounts.append(n);
        if (n < 0 || n > kMaxOutputs)
            qWarning() << "PresetInfo: unusable output count:" << m_name << variantName << n;

        // A multi-output variant is described by its first high pass and its
        // last low pass; a model with a direct-radiation variant records every output.
        const bool firstAndLast = n >= 2 && !m_variantNames.contains(kDirectRadiation);

        const QJsonArray nameIndexes = variant.value(QStringLiteral("name_indexes")).toArray();
        const QJsonObject presetData = variant.value(QStringLiteral("preset_data")).toObject();
        QList<QVariantMap> outputs;
        for (int k = 0; k < qMin(n, kMaxOutputs); ++k) {
            QVariantMap settings = outputDefaults;
            const QJsonObject data
                = presetData.value(QStringLiteral("[%1]").arg(k + 1, 2, 10, QLatin1Char('0'))).toObject();
            for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
                const QVariant value = it.value().toVariant();
                settings.insert(it.key(), value);
                // Only values the variant states itself reach the crossover lists, never defaults.
                // With two outputs, k = 0 supplies the high pass and k = 1 the low pass.
                if (it.key() == QLatin1String("high_pass/freq")) {
                    if (!firstAndLast || k == 0)
                        m_hpfList.append(value);
                } else if (it.key() == QLatin1String("high_pass/type")) {
                    if (!firstAndLast || k == 0)
                        m_hpfTypes.append(value.toString());
                } else if (it.key() == QLatin1String("low_pass/freq")) {
                    if (!firstAndLast || k == n - 1)
                        m_lpfList.append(value);
                }
            }
            // The second output (k = 1) reads element 3 of name_indexes. A missing element reads
            // as 0 and so names the output "FLAT".
            const int nameIndex = nameIndexes.at(outputPosition(k)).toInt();
            if (nameIndex >= 0 && nameIndex < outputNameTable().size())
                settings.insert(QStringLiteral("name"), outputNameTable().at(nameIndex));
            else
                qWarning() << "PresetInfo: output name index out of range:" << m_name << variantName
                           << nameIndex;
            outputs.append(settings);
        }
        // A repeated variant name replaces the earlier settings here, while the parallel lists
        // keep both entries.
        m_outputsData.insert(variantName, outputs);
        QList<double> ohms;
        for (const QJsonValue &o : variant.value(QStringLiteral("nominal_impedances")).toArray())
            ohms.append(o.toDouble());
        m_nominalImpedances.insert(variantName, ohms);
    }
}

double PresetInfo::nominalImpedance(const QString &variantName, int way) const
{
    // An unknown name gives an empty list, and a way outside the list, negative included, gives
    // 0.0.
    return m_nominalImpedances.value(variantName).value(way, 0.0);
}

QList<QVariantMap> PresetInfo::outputsData(const QString &variantName) const
{
    return m_outputsData.value(variantName);
}
