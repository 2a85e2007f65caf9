// The machine's group record ("overlays"): which of its inputs belong to
// which of the twelve groups and where each group stands in the workspace.
#include <QDebug>
#include <QPointer>

#include "input.h"
#include "machine.h"
#include "machinehost.h"
#include "machineparameter.h"
#include "slotmap.h"

namespace {
// A device that never stored a group's place reports coordinates far off the workspace.
constexpr int UnsetPositionLimit = 7000;

// Every list at its full length, whatever the value held.
GroupsMetadata normalised(const GroupsMetadata &record)
{
    // The copy starts from a default record, whose lists must already have full length for the
    // indexed writes below. Groups and modules missing from a short list keep their defaults;
    // entries past GroupCount or ModuleCount are dropped.
    GroupsMetadata full;
    for (int g = 0; g < GroupsMetadata::GroupCount; ++g) {
        if (g < record.positions.size())
            full.positions[g] = record.positions.at(g);
        if (g < record.isInDeviceGroup.size())
            full.isInDeviceGroup[g] = record.isInDeviceGroup.at(g);
        if (g < record.isInModulesGroup.size()) {
            const QList<bool> &modules = record.isInModulesGroup.at(g);
            for (int m = 0; m < qMin(int(GroupsMetadata::ModuleCount), modules.size()); ++m)
                full.isInModulesGroup[g][m] = modules.at(m);
        }
    }
    return full;
}
} // namespace

const QList<QPair<QString, QVariant>> &Machine::neutralGroupFields()
{
    static const QList<QPair<QString, QVariant>> fields = {
        {QStringLiteral("delay"), 0.0},
        {QStringLiteral("eq/1/gain"), 0.0},
        {QStringLiteral("eq/2/gain"), 0.0},
        {QStringLiteral("eq/3/gain"), 0.0},
        {QStringLiteral("eq/4/gain"), 0.0},
        {QStringLiteral("eq/5/gain"), 0.0},
        {QStringLiteral("eq/6/gain"), 0.0},
        {QStringLiteral("fir_high_shelf/gain"), 0.0},
        {QStringLiteral("gain"), 0.0},
        {QStringLiteral("low_shelf/1/gain"), 0.0},
        {QStringLiteral("low_shelf/2/gain"), 0.0},
        {QStringLiteral("mute"), false},
        {QStringLiteral("polarity"), false},
    };
    return fields;
}

GroupsMetadata Machine::overlaysForEdit() const
{
    // While connected, the last written record wins over m_overlays, which may not show that write
    // yet. Setting module 0 and then module 1 of a group before the echo arrives thus keeps both;
    // starting from the old value, the second write would undo the first.
    if (m_pendingOverlays && m_connectionStatus == Connected)
        return *m_pendingOverlays;
    return normalised(m_overlays->get());
}

void Machine::writeOverlays(const GroupsMetadata &record)
{
    if (m_connectionStatus == Connected) {
        // Kept as the device will store it, so that its echo compares equal.
        const SlotDef &def = SlotMap::slotMapForModel(modelName()).slotByName(QStringLiteral("overlays"));
        m_pendingOverlays = def.isValid() ? def.decode(def.encode(QVariant::fromValue(record))).value<GroupsMetadata>()
                                          : record;
    }
    m_overlays->write(record);
}

void Machine::onOverlaysDelivered()
{
    // Only an equal value ends the wait. After two quick writes the first echo differs from the
    // pending record, which already holds the second edit, so later edits go on building on the
    // pending one.
    if (m_pendingOverlays && *m_pendingOverlays == m_overlays->get())
        m_pendingOverlays.reset();
}

bool Machine::checkGroupIndex(int group, const char *operation) const
{
    // The edits below index the record's lists directly, so they call this first. With twelve
    // groups, 0 to 11 pass and 12 is refused.
    if (group >= 0 && group < GroupsMetadata::GroupCount)
        return true;
    qWarning() << operation << "refused: no group index" << group << "on machine" << name();
    return false;
}

void Machine::setModuleMembership(int group, int module)
{
    if (!checkGroupIndex(group, "setModuleMembership"))
        return;
    if (module < 0 || module >= m_inputs.size()) {
        qWarning() << "setModuleMembership refused: no input module" << module << "on machine" << name();
        return;
    }
    GroupsMetadata record = overlaysForEdit();
    record.isInModulesGroup[group][module] = true;
    writeOverlays(record);
}

void Machine::clearModuleMembership(int group, int module)
{
    if (!checkGroupIndex(group, "clearModuleMembership"))
        return;
    // Checked against the record's width, not the inputs, so a membership can be cleared even for
    // a module this machine has no input for.
    if (module < 0 || module >= GroupsMetadata::ModuleCount) {
        qWarning() << "clearModuleMembership refused: no module" << module << "on machine" << name();
        return;
    }
    GroupsMetadata record = overlaysForEdit();
    record.isInModulesGroup[group][module] = false;
    writeOverlays(record);
}

void Machine::clearGroupMembership(int group)
{
    if (!checkGroupIndex(group, "clearGroupMembership"))
        return;
    GroupsMetadata record = overlaysForEdit();
    for (int m = 0; m < GroupsMetadata::ModuleCount; ++m)
        record.isInModulesGroup[group][m] = false;
    writeOverlays(record);
}

void Machine::toggleWholeMachineInGroup(int group)
{
    if (!checkGroupIndex(group, "toggleWholeMachineInGroup"))
        return;
    GroupsMetadata record = overlaysForEdit();
    // Module 0 decides for the whole machine. If 0 is a member and 1 is not, both leave; if only 1
    // is a member, both join.
    const bool wasMember = record.isInModulesGroup[group][0];
    for (int j = 0; j < qMin(m_inputs.size(), int(GroupsMetadata::ModuleCount)); ++j)
        record.isInModulesGroup[group][j] = !wasMember;
    writeOverlays(record);
}

void Machine::setGroupPosition(int group, QPoint position)
{
    if (!checkGroupIndex(group, "setGroupPosition"))
        return;
    GroupsMetadata record = overlaysForEdit();
    record.positions[group] = qMakePair(position.x(), position.y());
    writeOverlays(record);
}

void Machine::updateGroupMembershipFromGroupsMetadata()
{
    // Stored before the early returns, so a nested call leaves its newer record for the running
    // loop to pick up.
    m_lastGroupsMetadata = m_overlays->get();
    if (!m_system)
        return;
    // Joining a group may write the record again (its position); that value
    // is applied once this pass is done, not inside it.
    if (m_applyingOverlays) {
        m_overlaysChangedAgain = true;
        return;
    }
    m_applyingOverlays = true;
    // The host call below may delete this machine; after that no member may be touched, not even
    // the flag reset at the end.
    const QPointer<Machine> self(this);
    do {
        // Cleared before the record is read, so a change during the pass asks for another one.
        // Several changes in one pass cost a single extra pass, with the latest record.
        m_overlaysChangedAgain = false;
        const GroupsMetadata record = normalised(m_lastGroupsMetadata);
        for (int g = 0; g < GroupsMetadata::GroupCount; ++g) {
            const auto stored = record.positions.at(g);
            QPoint position(stored.first, stored.second);
            // One coordinate over the limit is enough: (7001, 10) is replaced, (7000, 10) is kept.
            // The place is chosen once per group, so all its inputs are reported with the same
            // position.
            if (position.x() > UnsetPositionLimit || position.y() > UnsetPositionLimit)
                position = m_system->findCandidatePosition();
            const int inputs = qMin(m_inputs.size(), int(GroupsMetadata::ModuleCount));
            for (int j = 0; j < inputs; ++j) {
                const bool member = record.isInModulesGroup.at(g).at(j);
                m_system->applyGroupMembership(this, g, j, member, position);
                if (!self)
                    return;
                // The count was taken before the host call, which may have shortened the input
                // list.
                if (j < m_inputs.size())
                    m_inputs.at(j)->setGroupMembership(g, member);
            }
        }
    } while (m_overlaysChangedAgain);
    m_applyingOverlays = false;
}
