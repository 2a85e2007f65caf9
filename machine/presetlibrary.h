#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

class PresetInfo;
class QObject;

// The loudspeaker preset catalogue and the channel defaults carried in the
// resources. The owner (the system) loads it once and keeps it for the
// process' life; its look-ups serve the outputs, the machine and the views.
class PresetLibrary
{
public:
    static QString defaultBankPath() { return QStringLiteral(":/presets/preset_bank.json"); }
    static QString defaultDefaultsPath() { return QStringLiteral(":/presets/inout_defaults.json"); }

    explicit PresetLibrary(
        const QString &bankPath = defaultBankPath(), const QString &defaultsPath = defaultDefaultsPath());
    // Deletes the presets when they were loaded without a parent; with a parent
    // they belong to it, whichever of the two goes first.
    ~PresetLibrary();
    PresetLibrary(const PresetLibrary &) = delete;
    PresetLibrary &operator=(const PresetLibrary &) = delete;

    // Reads the catalogue: one PresetInfo per element, in file order, each a
    // child of `parent`. Stops the program when the catalogue or the channel
    // defaults cannot be opened. Only the first call loads.
    void load(QObject *parent);

    const QList<PresetInfo *> &presets() const { return m_presets; }
    // The first preset of that name, or nullptr.
    PresetInfo *presetByName(const QString &name) const;
    // The first preset one of whose variants has that id, or nullptr.
    PresetInfo *presetByVariantId(int id) const;

    // The channel defaults file as one object; stops the program when it
    // cannot be opened.
    QJsonObject readDefaultsFile() const;

    // The default value of a channel slot ("in/3/gain", "out/6/source") on a
    // model, from the defaults object and the per-model rules; an invalid
    // value when the slot has no default.
    static QVariant channelDefault(
        const QJsonObject &defaults, const QString &slotName, const QString &modelName);
    // The same from this library's defaults file, worked out once per model
    // and slot and kept for the library's lifetime: every machine applies
    // the same 1400 or so defaults as it is made, and a show makes hundreds.
    QVariant channelDefaultOf(const QString &slotName, const QString &modelName) const;

private:
    QString m_bankPath;
    QString m_defaultsPath;
    QList<PresetInfo *> m_presets;
    bool m_loaded = false;
    bool m_ownsPresets = false;
    mutable QJsonObject m_defaults;
    mutable bool m_defaultsRead = false;
    mutable QHash<QString, QHash<QString, QVariant>> m_channelDefaults; // by model, then slot
};
