/*
 * Links one set of parameters to many machine inputs. Each parameter is registered in the member
 * machines under a path: group-level ones once per machine, module-level ones once per member
 * input. m_ownsValues sets the direction: while it is false a joining input is only registered and
 * the group waits to collect the first member's values; once it is true the group writes its own
 * values to whoever joins. Removal drops the m_members entry first, because unlinkInput asks that
 * list whether the machine still has other inputs in the group. Machines are held in QPointers and
 * may vanish at any time.
 */
#include "group.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <memory>

#include "alwaysfalse.h"
#include "filevalues.h"
#include "firhighshelf.h"
#include "grouphost.h"
#include "highlowshelf.h"
#include "input.h"
#include "machine.h"
#include "parametric.h"
#include "refreshcollect.h"

namespace {
const QPoint InitialPosition(400, 100);
const double CellFrequencies[Group::EqCellCount] = {100, 250, 629, 1599.55, 3999.44, 10000};

int cellCount(QQmlListProperty<Parametric> *list)
{
    return static_cast<const QList<Parametric *> *>(list->data)->size();
}

Parametric *cellAt(QQmlListProperty<Parametric> *list, int index)
{
    return static_cast<const QList<Parametric *> *>(list->data)->value(index);
}

bool isEqName(const QString &name)
{
    // A prefix test, so eq/1/freq, low_shelf/2/gain and fir_high_shelf/enable belong to the EQ
    // while gain and mute do not; a new module-level parameter named with one of these prefixes
    // joins the EQ files by itself.
    return name.startsWith(QLatin1String("eq")) || name.startsWith(QLatin1String("fir_high_shelf"))
           || name.startsWith(QLatin1String("low_shelf"));
}

std::unique_ptr<DoubleParamInterface> doubleParam(Group *group, const QString &name, double initial)
{
    return std::make_unique<DoubleGroupModuleParameter>(group, name, initial);
}
} // namespace

Group::Group(GroupHost *system, int index)
    : QObject(system),
      m_system(system),
      m_index(index),
      m_name(this, QStringLiteral("name"), QStringLiteral("Group %1").arg(index + 1)),
      m_mute(this, QStringLiteral("mute"), false),
      m_gain(this, QStringLiteral("gain"), 0.0),
      m_polarity(this, QStringLiteral("polarity"), false),
      m_delay(this, QStringLiteral("delay"), 0.0),
      m_position(InitialPosition)
{
    if (!isValidIndex(index))
        qWarning() << "Group made with index" << index << ": its devices have no slots for it";
    // One parameter after the other: the creation order is the order of the lists.
    for (const auto &[prefix, freq] : {qMakePair(QStringLiteral("low_shelf/1"), 30.0),
                                       qMakePair(QStringLiteral("low_shelf/2"), 50.0)}) {
        // Separate statements, since C++ leaves open the order in which call arguments are
        // evaluated; made inside the constructor call, freq, slope and gain could end up listed in
        // another order.
        auto f = doubleParam(this, prefix + QStringLiteral("/freq"), freq);
        auto slope = doubleParam(this, prefix + QStringLiteral("/slope"), 6.0);
        auto gain = doubleParam(this, prefix + QStringLiteral("/gain"), 0.0);
        // The pointers must start null: the first pass finds m_lowShelf1 unset and fills it, the
        // second finds it set and fills m_lowShelf2.
        auto *shelf = new HighLowShelf(prefix, std::move(f), std::move(slope), std::move(gain),
                                       AlwaysFalse::shared(0), this);
        (m_lowShelf1 ? m_lowShelf2 : m_lowShelf1) = shelf;
    }
    {
        const QString prefix = QStringLiteral("fir_high_shelf");
        auto freq = doubleParam(this, prefix + QStringLiteral("/freq"), 14996.0);
        auto enable = std::make_unique<BoolGroupModuleParameter>(this, prefix + QStringLiteral("/enable"), false);
        auto gain = doubleParam(this, prefix + QStringLiteral("/gain"), 0.0);
        m_highShelf = new FirHighShelf(prefix, std::move(freq), std::move(gain), std::move(enable),
                                       AlwaysFalse::shared(1), this);
    }
    for (int c = 1; c <= EqCellCount; ++c) {
        const QString prefix = QStringLiteral("eq/%1").arg(c);
        auto freq = doubleParam(this, prefix + QStringLiteral("/freq"), CellFrequencies[c - 1]);
        auto gain = doubleParam(this, prefix + QStringLiteral("/gain"), 0.0);
        auto width = doubleParam(this, prefix + QStringLiteral("/width"), 1.0);
        m_eqCells.append(new Parametric(prefix, std::move(freq), std::move(gain), std::move(width),
                                        AlwaysFalse::shared(2), this));
    }
    for (Parameter *parameter : qAsConst(m_moduleLevel))
        parameter->setValue(parameter->value());
}

Group::Group(GroupHost *system, int index, Machine *machine, int module, QPoint position) : Group(system, index)
{
    // Must come before setMember, which would otherwise write this group's initial values over
    // those the machine holds.
    m_ownsValues = false;
    setPosition(position);
    setMember(machine, module, true);
    // setMember refuses bad arguments, a null machine among them, without telling its caller, so
    // the membership is asked for before the machine is used.
    if (hasMember(machine, module))
        collectValuesFrom(machine, module);
}

Group::~Group()
{
    // A pending wait or collection works on this group's parameters, so both are stopped before
    // anything is taken apart.
    disconnect(m_waitForConnection);
    delete m_collect.data();
    // The system clears the members first; whatever is left must not keep
    // pointers to this group's parameters in a machine.
    releaseMembers();
    // Before the parameters they hold go with this object's members.
    qDeleteAll(m_eqCells);
    m_eqCells.clear();
    delete m_highShelf;
    delete m_lowShelf2;
    delete m_lowShelf1;
    m_moduleLevel.clear();
    m_groupLevel.clear();
}

void Group::addGroupLevelParameter(Parameter *parameter)
{
    m_groupLevel.append(parameter);
}

void Group::moveToModuleLevel(Parameter *parameter)
{
    m_groupLevel.removeAll(parameter);
    m_moduleLevel.append(parameter);
}

QString Group::groupPath(const QString &name) const
{
    return QStringLiteral("group/%1/").arg(m_index + 1) + name;
}

QString Group::inputPath(int module, const QString &name) const
{
    // Numbers in paths count from 1: module 2 of group index 0 with mute gives in/3/group/1/mute.
    return QStringLiteral("in/%1/group/%2/").arg(module + 1).arg(m_index + 1) + name;
}

QQmlListProperty<Parametric> Group::eqCellsProperty()
{
    return QQmlListProperty<Parametric>(this, &m_eqCells, &cellCount, &cellAt);
}

void Group::setPosition(QPoint position)
{
    if (position == m_position)
        return;
    m_position = position;
    emit positionChanged();
}

void Group::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    emit editingChanged();
}

// --- Members -------------------------------------------------------------------

QList<Group::Member> Group::members() const
{
    // Entries whose machine is gone are left out. The order is that of joining, so the first one
    // is the member refresh asks for values.
    QList<Member> list;
    for (const Pair &pair : m_members) {
        if (pair.machine)
            list.append(Member(pair.machine.data(), pair.module));
    }
    return list;
}

QList<Machine *> Group::memberMachines() const
{
    QList<Machine *> machines;
    for (const Pair &pair : m_members) {
        if (pair.machine && !machines.contains(pair.machine.data()))
            machines.append(pair.machine.data());
    }
    return machines;
}

bool Group::hasMember(Machine *machine, int module_index) const
{
    for (const Pair &pair : m_members) {
        // Without the first test a null argument would match an entry whose machine has been
        // destroyed.
        if (pair.machine && pair.machine == machine && pair.module == module_index)
            return true;
    }
    return false;
}

bool Group::hasMachine(const Machine *machine) const
{
    for (const Pair &pair : m_members) {
        if (pair.machine && pair.machine == machine)
            return true;
    }
    return false;
}

// Adds or removes one input; adding a member again or removing a stranger changes nothing. For
// example, adding modules 0 and 1 of one machine to group index 0 registers group/1/name with the
// first call alone, then in/1/group/1/mute and in/2/group/1/mute, one with each call.
void Group::setMember(Machine *machine, int module, bool member)
{
    if (!machine)
        return;
    if (!isValidIndex(m_index)) {
        qWarning() << "Group" << m_index + 1 << "takes no members: no such group in the devices";
        return;
    }
    if (module < 0 || module >= machine->inputList().size()) {
        qWarning() << "Group" << m_index + 1 << "refused module" << module << "of machine" << machine->name();
        return;
    }
    if (!member) {
        bool found = false;
        for (int i = 0; i < m_members.size(); ++i) {
            if (m_members.at(i).machine == machine && m_members.at(i).module == module) {
                m_members.removeAt(i);
                found = true;
                break;
            }
        }
        if (found)
            unlinkInput(machine, module);
        return;
    }
    if (hasMember(machine, module))
        return;
    // Asked before the append below, after which the answer would be false every time.
    const bool firstOfMachine = !hasMachine(machine);
    if (firstOfMachine) {
        for (Parameter *parameter : qAsConst(m_groupLevel)) {
            const QString path = groupPath(parameter->name());
            machine->registerParameter(path, parameter);
            if (m_ownsValues)
                machine->writeParameter(path, parameter->value());
        }
    }
    m_members.append(Pair{machine, module});
    const QPointer<Machine> guard(machine);
    if (firstOfMachine && m_ownsValues)
        machine->setGroupPosition(m_index, m_position);
    // Calling into the machine may have led to its deletion, and the loop below uses the plain
    // pointer.
    if (!guard)
        return;
    for (Parameter *parameter : qAsConst(m_moduleLevel)) {
        const QString path = inputPath(module, parameter->name());
        machine->registerParameter(path, parameter);
        if (m_ownsValues)
            machine->writeParameter(path, parameter->value());
    }
}

// The caller has already taken the pair out of m_members; otherwise hasMachine below would count
// it and the group-level paths would stay registered after the last input leaves.
void Group::unlinkInput(Machine *machine, int module)
{
    // Unregistered before the neutral values are written, so that this group's parameters are no
    // longer tied to the paths being reset.
    for (Parameter *parameter : qAsConst(m_moduleLevel))
        unregisterIfOwn(machine, inputPath(module, parameter->name()), parameter);
    for (const auto &field : Machine::neutralGroupFields())
        machine->writeParameter(inputPath(module, field.first), field.second);
    if (!hasMachine(machine))
        unregisterGroupLevel(machine);
}

void Group::unregisterGroupLevel(Machine *machine)
{
    for (Parameter *parameter : qAsConst(m_groupLevel))
        unregisterIfOwn(machine, groupPath(parameter->name()), parameter);
}

void Group::unregisterIfOwn(Machine *machine, const QString &path, Parameter *parameter)
{
    // The path may by now belong to another object, such as a new group at the same index; that
    // registration stays.
    if (machine->parameter(path) == parameter)
        machine->unregisterParameter(path);
}

void Group::removeMachine(Machine *machine)
{
    for (int i = m_members.size() - 1; i >= 0; --i) {
        if (!m_members.at(i).machine || m_members.at(i).machine == machine)
            m_members.removeAt(i);
    }
}

void Group::clearMembers()
{
    // Working on a copy with the list already empty means that a call coming back from a machine
    // finds no members, and unlinkInput treats each machine as having left.
    const QList<Pair> pairs = m_members;
    m_members.clear();
    QList<QPointer<Machine>> former;
    for (const Pair &pair : pairs) {
        if (!pair.machine)
            continue;
        unlinkInput(pair.machine, pair.module);
        if (pair.machine)
            pair.machine->clearGroupMembership(m_index);
        if (!former.contains(pair.machine))
            former.append(pair.machine);
    }
    for (const QPointer<Machine> &machine : qAsConst(former)) {
        if (machine)
            unregisterGroupLevel(machine);
    }
}

// Unlike clearMembers this writes nothing and leaves the membership on the machines as it is; it
// only takes back the pointers to this group's parameters.
void Group::releaseMembers()
{
    const QList<Pair> pairs = m_members;
    m_members.clear();
    for (const Pair &pair : pairs) {
        if (!pair.machine)
            continue;
        for (Parameter *parameter : qAsConst(m_moduleLevel))
            unregisterIfOwn(pair.machine, inputPath(pair.module, parameter->name()), parameter);
        unregisterGroupLevel(pair.machine);
    }
}

void Group::actionSetPosition(QPoint position)
{
    for (Machine *machine : memberMachines())
        machine->setGroupPosition(m_index, position);
    setPosition(position);
}

void Group::actionToggleMachineModule(Machine *machine, int module_index)
{
    if (!machine)
        return;
    if (hasMember(machine, module_index))
        machine->clearModuleMembership(m_index, module_index);
    else
        machine->setModuleMembership(m_index, module_index);
}

// --- Values ----------------------------------------------------------------------

QStringList Group::allPaths(int module) const
{
    QStringList names;
    for (const Parameter *parameter : m_groupLevel)
        names.append(groupPath(parameter->name()));
    for (const Parameter *parameter : m_moduleLevel)
        names.append(inputPath(module, parameter->name()));
    return names;
}

void Group::collectValuesFrom(Machine *machine, int module)
{
    // A machine without a device would hand back the group's own initial
    // values at once: wait until its device can report what it holds.
    if (machine->connectionStatus() != Machine::Connected) {
        qInfo() << "Group " << m_index + 1 << "waits for machine" << machine->name() << "to take its values";
        const QPointer<Machine> guard(machine);
        // Kept in a member so that the slot can end its own wait and the destructor can cancel it.
        m_waitForConnection = connect(machine, &Machine::connectionStatusChanged, this, [this, guard, module] {
            if (!guard || guard->connectionStatus() != Machine::Connected)
                return;
            disconnect(m_waitForConnection);
            // The input may have left the group during the wait; then its values are no longer
            // wanted.
            if (hasMember(guard, module))
                collectValuesFrom(guard, module);
        });
        return;
    }
    QList<Parameter *> all = m_groupLevel;
    all += m_moduleLevel;
    // A new collection replaces an unfinished one, so two cannot both finish and push.
    delete m_collect.data();
    m_collect = new RefreshCollect(all);
    // Connected before the subscriptions are asked for, so an answer that arrives during that call
    // is not missed.
    connect(m_collect.data(), &RefreshCollect::refreshed, this, [this] {
        qInfo() << "Group " << m_index + 1 << "is now refreshed and has" << members().size() << "members";
        // m_ownsValues stays false here, so values gathered over a lost connection are not written
        // to inputs that join later.
        if (m_system && m_system->connectionLost())
            return;
        // Inputs that joined during the wait were only registered; this push brings them to the
        // collected values.
        pushToMembers();
        m_ownsValues = true;
    });
    machine->updateSubscriptions(true, allPaths(module));
}

void Group::pushToMembers()
{
    for (Machine *machine : memberMachines()) {
        for (Parameter *parameter : qAsConst(m_groupLevel))
            machine->writeParameter(groupPath(parameter->name()), parameter->value());
        machine->setGroupPosition(m_index, m_position);
    }
    for (const Member &member : members()) {
        for (Parameter *parameter : qAsConst(m_moduleLevel))
            member.first->writeParameter(inputPath(member.second, parameter->name()), parameter->value());
    }
}

void Group::refresh()
{
    const QList<Member> list = members();
    if (list.isEmpty())
        return;
    // Members share their values, so asking one is enough; the current group asks for everything,
    // the others only for name and mute.
    const Member first = list.first();
    QStringList names;
    if (m_system && m_system->currentGroup() == this)
        names = allPaths(first.second);
    else
        names << groupPath(QStringLiteral("name")) << inputPath(first.second, QStringLiteral("mute"));
    first.first->updateSubscriptions(true, names);
}

// --- Files -------------------------------------------------------------------------

QJsonValue Group::toSessionJson() const
{
    // Both levels share one object keyed by name, so a name may not occur on both levels. Unlike
    // in the paths, index and module numbers are saved counting from 0: [3, 1] is the second input
    // of the machine with handle 3.
    QJsonObject parameters;
    for (const Parameter *parameter : m_groupLevel)
        parameters.insert(parameter->name(), parameter->toJson());
    for (const Parameter *parameter : m_moduleLevel)
        parameters.insert(parameter->name(), parameter->toJson());
    QJsonArray members;
    for (const Member &member : this->members())
        members.append(QJsonArray{member.first->handle(), member.second});
    QJsonObject meta;
    meta.insert(QStringLiteral("index"), m_index);
    meta.insert(QStringLiteral("position"), QJsonArray{m_position.x(), m_position.y()});
    meta.insert(QStringLiteral("members"), members);
    QJsonObject entry;
    entry.insert(QStringLiteral("parameters"), parameters);
    entry.insert(QStringLiteral("meta"), meta);
    return entry;
}

Group *Group::fromSessionJson(GroupHost *system, const QJsonValue &entry)
{
    if (!system)
        return nullptr;
    if (!entry.isObject()) {
        qWarning() << "Session group entry refused: not an object";
        return nullptr;
    }
    const QJsonObject meta = entry.toObject().value(QLatin1String("meta")).toObject();
    const int index = meta.value(QLatin1String("index")).toInt(0);
    if (!isValidIndex(index)) {
        qWarning() << "Session group entry refused: no group index" << index;
        return nullptr;
    }
    const QJsonArray position = meta.value(QLatin1String("position")).toArray();
    const QJsonObject parameters = entry.toObject().value(QLatin1String("parameters")).toObject();
    const QJsonArray members = meta.value(QLatin1String("members")).toArray();

    auto *group = new Group(system, index);
    // There are no members yet, so this only sets the group's own position; missing coordinates
    // read as 0, not as InitialPosition.
    group->actionSetPosition(QPoint(position.at(0).toInt(0), position.at(1).toInt(0)));
    FileValues values(QStringLiteral("Session group %1").arg(index + 1));
    for (const QList<Parameter *> *list : {&group->m_groupLevel, &group->m_moduleLevel}) {
        for (Parameter *parameter : *list) {
            // A refused value reads as a missing one.
            parameter->fromJson(values.check(*parameter, parameters.value(parameter->name())));
        }
    }
    values.log();
    // Stored before the members join, because setModuleMembership names the group by index alone.
    system->storeGroup(group);
    const QPointer<Group> guard(group);
    for (const QJsonValue &member : members) {
        const QJsonArray pair = member.toArray();
        const double handle = pair.at(0).toDouble(-1);
        // Read as a double so that bad numbers can be told apart: 2.0 passes, while 2.5,
        // 3000000000 and a missing handle, read as -1, are skipped.
        if (handle < 0 || handle != std::floor(handle) || handle > double(std::numeric_limits<int>::max())) {
            qWarning() << "Session group" << index + 1 << "member skipped: bad handle" << pair.at(0);
            continue;
        }
        Machine *machine = system->sessionMachine(int(handle));
        if (!machine) {
            qInfo() << "Session group" << index + 1 << "member skipped: no session machine" << int(handle);
            continue;
        }
        machine->setModuleMembership(index, pair.at(1).toInt(-1));
        if (!guard)
            return nullptr;
    }
    return group;
}

QList<Parameter *> Group::eqParameters() const
{
    QList<Parameter *> list;
    for (Parameter *parameter : m_moduleLevel) {
        if (isEqName(parameter->name()))
            list.append(parameter);
    }
    return list;
}

QJsonValue Group::eqToJson() const
{
    QJsonObject eq;
    for (const Parameter *parameter : eqParameters())
        eq.insert(parameter->name(), parameter->toJson());
    return eq;
}

void Group::eqFromJson(const QJsonValue &value)
{
    const QJsonObject eq = value.toObject();
    FileValues values(QStringLiteral("EQ for group %1").arg(m_index + 1));
    for (Parameter *parameter : eqParameters()) {
        // A member the object lacks reads as 0; a refused one leaves the value as it is.
        const QJsonValue given = eq.value(parameter->name());
        const QJsonValue member = values.check(*parameter, given);
        // Undefined after the check but present before it means refused: the parameter keeps its
        // value. Missing and null members go on to fromJson.
        if (member.isUndefined() && !given.isUndefined() && !given.isNull())
            continue;
        parameter->fromJson(member);
    }
    values.log();
    pushToMembers();
}

// --- EQ bypass and reset --------------------------------------------------------------

template <class Block>
void Group::forEachBlock(Block &&action) const
{
    // The blocks are of three types, so the action is a generic lambda compiled for each; a new
    // block type must offer the methods the callers use, enabled() and gain().
    action(m_lowShelf1);
    action(m_lowShelf2);
    action(m_highShelf);
    for (Parametric *cell : m_eqCells)
        action(cell);
}

void Group::toggleBypass()
{
    // Flipped first because the action reads it. The blocks' earlier states are not kept: leaving
    // bypass switches on every block, also one that was off before.
    m_bypass = !m_bypass;
    // A group's blocks are never hidden: every one of them follows.
    forEachBlock([this](auto *block) { block->enabled()->actionSet(!m_bypass); });
}

void Group::resetEq()
{
    forEachBlock([](auto *block) {
        // A block that is off keeps its gain, and frequency, slope and width are untouched in all
        // of them.
        if (block->enabled()->value())
            block->gain()->actionSet(0.0);
    });
}
