#pragma once

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QQmlListProperty>

#include "boolgroupmoduleparameter.h"
#include "doublegroupmoduleparameter.h"
#include "stringgroupparameter.h"

class FirHighShelf;
class GroupHost;
class HighLowShelf;
class Machine;
class Parameter;
class Parametric;
class RefreshCollect;

// One of the session's channel groups (index 0..11, shown as 1..12). The
// devices keep the group: its values in the group slots of every member
// input, its name in every member machine, its members and place in each
// machine's "overlays" record. The group writes its values to the members'
// slots and takes back what they report; its member list follows the
// machines' records (see Machine::updateGroupMembershipFromGroupsMetadata).
class Group : public QObject
{
    Q_OBJECT
    Q_PROPERTY(StringParamInterface *name READ name CONSTANT)
    Q_PROPERTY(BoolParamInterface *mute READ mute CONSTANT)
    Q_PROPERTY(DoubleParamInterface *gain READ gain CONSTANT)
    Q_PROPERTY(BoolParamInterface *polarity READ polarity CONSTANT)
    Q_PROPERTY(DoubleParamInterface *delay READ delay CONSTANT)
    Q_PROPERTY(HighLowShelf *lowShelf1 READ lowShelf1 CONSTANT)
    Q_PROPERTY(HighLowShelf *lowShelf2 READ lowShelf2 CONSTANT)
    Q_PROPERTY(FirHighShelf *highShelf READ highShelf CONSTANT)
    Q_PROPERTY(QQmlListProperty<Parametric> eqCells READ eqCellsProperty CONSTANT)
    Q_PROPERTY(QPoint position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)

public:
    static constexpr int GroupCount = 12;
    static constexpr int EqCellCount = 6;
    // A member: a session machine and one of its inputs (0-based).
    using Member = QPair<Machine *, int>;

    // A new group of the user or of a session file: no members, its values
    // are the reference written to members that join.
    Group(GroupHost *system, int index);
    // A group found in a machine's record: takes its values from that
    // machine's device first, then writes them to all its members.
    Group(GroupHost *system, int index, Machine *machine, int module, QPoint position);
    // Touches no machine's device; registrations still pointing here are removed.
    ~Group() override;

    static bool isValidIndex(int index) { return index >= 0 && index < GroupCount; }

    Q_INVOKABLE int index() const { return m_index; }
    Q_INVOKABLE void actionSetPosition(QPoint position);
    Q_INVOKABLE bool hasMember(Machine *machine, int module_index) const;
    Q_INVOKABLE void actionToggleMachineModule(Machine *machine, int module_index);

    StringParamInterface *name() { return &m_name; }
    BoolParamInterface *mute() { return &m_mute; }
    DoubleParamInterface *gain() { return &m_gain; }
    BoolParamInterface *polarity() { return &m_polarity; }
    DoubleParamInterface *delay() { return &m_delay; }
    HighLowShelf *lowShelf1() const { return m_lowShelf1; }
    HighLowShelf *lowShelf2() const { return m_lowShelf2; }
    FirHighShelf *highShelf() const { return m_highShelf; }
    const QList<Parametric *> &eqCells() const { return m_eqCells; }
    QQmlListProperty<Parametric> eqCellsProperty();
    QPoint position() const { return m_position; }
    bool editing() const { return m_editing; }
    bool ownsValues() const { return m_ownsValues; }
    bool bypass() const { return m_bypass; }

    void setPosition(QPoint position);
    void setEditing(bool editing);

    // Joins or leaves the pair (through the machines' records only).
    void setMember(Machine *machine, int module, bool member);
    // The machine is about to be deleted: its pairs go, nothing is written.
    void removeMachine(Machine *machine);
    // Before the group is deleted: every member input is unlinked and
    // neutralised and every record cleared of the group.
    void clearMembers();
    // Gives up every member without touching the devices: only the
    // registrations go (a group replaced by another of its index).
    void releaseMembers();
    // Asks the first member's device for the values the views need.
    void refresh();
    // Writes every value and the position to all members.
    void pushToMembers();

    // Members in the order they joined; the distinct member machines.
    QList<Member> members() const;
    QList<Machine *> memberMachines() const;

    QJsonValue toSessionJson() const;
    // Builds the group of a session entry and stores it with the system;
    // its members join as their records come back. Nullptr when refused.
    static Group *fromSessionJson(GroupHost *system, const QJsonValue &entry);
    QJsonValue eqToJson() const;
    void eqFromJson(const QJsonValue &value);

    void toggleBypass();
    void resetEq();

    // "group/%d/<name>" and "in/%d/group/%d/<name>" for this group.
    QString groupPath(const QString &name) const;
    QString inputPath(int module, const QString &name) const;
    const QList<Parameter *> &groupLevelParameters() const { return m_groupLevel; }
    const QList<Parameter *> &moduleLevelParameters() const { return m_moduleLevel; }
    // Construction of the group's parameters.
    void addGroupLevelParameter(Parameter *parameter);
    void moveToModuleLevel(Parameter *parameter);

signals:
    void selectedChanged();
    void positionChanged();
    void membersChanged();
    void editingChanged();

private:
    struct Pair
    {
        QPointer<Machine> machine;
        int module;
    };

    void unlinkInput(Machine *machine, int module);
    void unregisterGroupLevel(Machine *machine);
    // Removes the registration only when it is still this parameter's.
    static void unregisterIfOwn(Machine *machine, const QString &path, Parameter *parameter);
    bool hasMachine(const Machine *machine) const;
    // The discovered group's first read of its values from the device.
    void collectValuesFrom(Machine *machine, int module);
    QStringList allPaths(int module) const;
    // Module-level parameters whose names belong to an EQ.
    QList<Parameter *> eqParameters() const;
    template <class Block>
    void forEachBlock(Block &&action) const;

    GroupHost *m_system;
    const int m_index;
    QList<Parameter *> m_groupLevel;
    QList<Parameter *> m_moduleLevel;
    QList<Pair> m_members;

    StringGroupParameter m_name;
    BoolGroupModuleParameter m_mute;
    DoubleGroupModuleParameter m_gain;
    BoolGroupModuleParameter m_polarity;
    DoubleGroupModuleParameter m_delay;
    // Children, deleted first in the destructor.
    HighLowShelf *m_lowShelf1 = nullptr;
    HighLowShelf *m_lowShelf2 = nullptr;
    FirHighShelf *m_highShelf = nullptr;
    QList<Parametric *> m_eqCells;

    QPoint m_position;
    bool m_editing = false;
    bool m_ownsValues = true;
    bool m_bypass = false;
    QPointer<RefreshCollect> m_collect;
    QMetaObject::Connection m_waitForConnection;
};
