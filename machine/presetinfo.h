#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// One loudspeaker model of the preset catalogue: its variants, their output
// counts, crossover limits and the complete output settings of each variant.
class PresetInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QStringList variantNames READ variantNames CONSTANT)
    Q_PROPERTY(QList<int> variantIds READ variantIds CONSTANT)
    Q_PROPERTY(QList<int> variantOutCounts READ variantOutCounts CONSTANT)
    Q_PROPERTY(QVariantList hpfList READ hpfList CONSTANT)
    Q_PROPERTY(QVariantList lpfList READ lpfList CONSTANT)
    Q_PROPERTY(QStringList hpfTypes READ hpfTypes CONSTANT)

public:
    // Reads the output defaults from ":/presets/inout_defaults.json"; stops the
    // program when that resource cannot be opened.
    PresetInfo(QObject *parent, const QJsonValue &entry);
    // With the "output" section of the channel defaults already read.
    PresetInfo(const QJsonValue &entry, const QVariantMap &outputDefaults, QObject *parent = nullptr);

    QString name() const { return m_name; }
    QStringList variantNames() const { return m_variantNames; }
    QList<int> variantIds() const { return m_variantIds; }
    QList<int> variantOutCounts() const { return m_variantOutCounts; }
    QVariantList hpfList() const { return m_hpfList; }
    QVariantList lpfList() const { return m_lpfList; }
    QStringList hpfTypes() const { return m_hpfTypes; }

    // The complete settings of each output of the variant, in output order;
    // empty for an unknown variant name.
    QList<QVariantMap> outputsData(const QString &variantName) const;

    // The nominal load in ohms of the variant's way `way` (0 = its first
    // output); 0 when the catalogue gives none (FLAT, an unknown variant).
    double nominalImpedance(const QString &variantName, int way) const;
    // The output name table of device presets: "FLAT", "FR", ... "MID".
    static const QStringList &outputNameTable();
    // Device output position of the k-th output of a variant (0, 3, 6, 7).
    static int outputPosition(int k);

private:
    void build(const QJsonValue &entry, const QVariantMap &outputDefaults);

    QString m_name;
    QStringList m_variantNames;
    QList<int> m_variantIds;
    QList<int> m_variantOutCounts;
    QVariantList m_hpfList;
    QVariantList m_lpfList;
    QStringList m_hpfTypes;
    QHash<QString, QList<QVariantMap>> m_outputsData;
    QHash<QString, QList<double>> m_nominalImpedances;
};
