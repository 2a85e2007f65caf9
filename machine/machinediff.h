#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class Machine;

// The values of one machine's slots in engineering units, wherever they come
// from: the session, the device (a refresh), a snapshot, a configuration file
// or another machine of the same model. A slot the set does not hold is missing.
struct MachineValues
{
    QString model;
    QHash<QString, QVariant> values;

    // The session's values of a machine (what its parameters hold now).
    static MachineValues fromMachine(const Machine &machine);
    // The values its device last reported in a refresh.
    static MachineValues fromRefresh(const Machine &machine);
    // A session entry, a snapshot entry or a configuration file: the members
    // of compared slots, each as the slot's parameter takes it; a member of
    // the wrong JSON type (or unknown) is missing.
    static MachineValues fromJson(const QString &model, const QJsonObject &json);
    // The compared slots of this set as JSON members.
    QJsonObject toJson() const;
};

// One slot that differs between two sets of values.
struct SlotDifference
{
    // Where the slot sits in the views, in the order a list shows them.
    enum Block { Gains, Delay, Crossover, Shelves, Eq, Limiters, Routing, Names, Settings };

    QString path;
    // "in/2", "out/5", or "machine" for the machine's own slots.
    QString channel;
    Block block = Settings;
    // The EQ cell's number (1..8), 0 for any other block.
    int cell = 0;
    // Invalid when that side has no value for the slot.
    QVariant left;
    QVariant right;
};

// The difference of two sets of values of machines of one model.
class MachineDiff
{
public:
    // Compares every slot that a session or snapshot carries and that a write
    // may set (configuration slots, without group records, the workspace place
    // and the outputs' preset records). An empty list when the models differ:
    // see comparable().
    static QList<SlotDifference> compare(const MachineValues &left, const MachineValues &right);
    static bool comparable(const MachineValues &left, const MachineValues &right);

    // Whether the slot is one compare() looks at.
    static bool isComparedSlot(const QString &path, const QString &model);
    // Equal as the device would hold them: both sides encode to the same raw
    // value through the slot's conversion (within the pairing tolerance for a
    // slot the model does not define).
    static bool sameValue(
        const QString &path, const QString &model, const QVariant &left, const QVariant &right);

    // The place of a slot path in the views.
    static QString channelOf(const QString &path);
    static SlotDifference::Block blockOf(const QString &path, int *cell = nullptr);
    // "gains", "delay", "crossover", "shelves", "eq", "limiters", "routing",
    // "names", "settings": the names a recall scope uses.
    static QString blockName(SlotDifference::Block block);
    // The block of a name, or -1 for an unknown one.
    static int blockFromName(const QString &name);
};
