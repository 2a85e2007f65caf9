/*
 * Gathers parameter writes into undo steps and replays them through the machines. A write enters
 * at recordWrite and lands in the step of the open scope or, outside a scope, in the step of the
 * current event-loop turn; finishStep then drops writes without effect and may merge the step into
 * the one before. All steps share one list whose last m_undone elements are the undone ones, so
 * undo and redo only move that border and a new step first cuts off what lies behind it. Scope and
 * suppression calls are counted and have to come in pairs.
 */
#include "editjournal.h"

#include <QDebug>
#include <QTimer>

#include <cmath>
#include <limits>

#include "groupsmetadata.h"
#include "machinemetadata.h"
#include "machine.h"
#include "outputsmetadata.h"
#include "parameter.h"

namespace {

using Key = QPair<Machine *, QString>;

// Bool is left out on purpose of the tolerance comparison: true against the integer 1 is compared
// as text, "true" with "1", and so counts as different.
bool isNumber(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

QString EditJournal::originName(Origin origin)
{
    switch (origin) {
    case Osc:
        return QStringLiteral("OSC");
    case Browser:
        return QStringLiteral("browser");
    case Window:
        break;
    }
    return QStringLiteral("window");
}

// The pointer leads into m_steps and holds only until that list next changes.
const EditJournal::Step *EditJournal::step(quint64 id) const
{
    for (int i = m_steps.size() - 1; i >= 0; --i) {
        if (m_steps.at(i).id == id)
            return &m_steps.at(i);
    }
    return nullptr;
}

EditJournal::EditJournal(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

// Decides which entries finishStep throws away and when an undo reports a value as changed
// meanwhile, so a false "same" would lose an undoable edit.
bool EditJournal::sameValue(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // The tolerance is relative: 1000 and 1000.0000005 are the same, as they differ by 5e-7
        // with 1e-6 allowed, while 0 and 1e-12 differ. The exact test comes first because it also
        // covers equal infinities, whose difference is not a number.
        return x == y || std::abs(x - y) <= 1e-9 * std::max(std::abs(x), std::abs(y));
    }
    // Values of different types match by their text, but two empty texts do not count: an invalid
    // variant and an empty string stay different.
    if (a.userType() != b.userType())
        return a.toString() == b.toString() && !a.toString().isEmpty();
    if (a.userType() == qMetaTypeId<OutputsMetadata>())
        return a.value<OutputsMetadata>() == b.value<OutputsMetadata>();
    if (a.userType() == qMetaTypeId<GroupsMetadata>())
        return a.value<GroupsMetadata>() == b.value<GroupsMetadata>();
    if (a.userType() == qMetaTypeId<MachineMetadata>())
        return a.value<MachineMetadata>() == b.value<MachineMetadata>();
    // Custom types without a comparison above count as changed even when equal, so their entries
    // stay in the step. A new metadata type kept in a slot needs its own case before this line.
    if (a.userType() >= QMetaType::User)
        return false;
    return a == b;
}

bool EditJournal::canUndo() const
{
    return m_undone < m_steps.size();
}

bool EditJournal::canRedo() const
{
    return m_undone > 0;
}

QString EditJournal::undoLabel() const
{
    // With 5 steps of which 2 are undone, the next undo is index 5 - 1 - 2 = 2 and the next redo
    // is index 5 - 2 = 3.
    return canUndo() ? describe(m_steps.at(m_steps.size() - 1 - m_undone)) : QString();
}

QString EditJournal::redoLabel() const
{
    return canRedo() ? describe(m_steps.at(m_steps.size() - m_undone)) : QString();
}

QString EditJournal::describe(const Step &step)
{
    if (step.named || step.entries.isEmpty())
        return step.label;
    // Distinct slot names are counted, not entries: "gain" on two machines reads "gain", and with
    // "delay" added it reads "gain and 1 more".
    QSet<QString> names;
    for (const Entry &e : step.entries)
        names.insert(e.name);
    if (names.size() == 1)
        return step.entries.first().name;
    // The first slot written names the step: the others followed from it.
    return QStringLiteral("%1 and %2 more").arg(step.entries.first().name).arg(names.size() - 1);
}

QVariantList EditJournal::history() const
{
    QVariantList list;
    for (int i = m_steps.size() - 1; i >= 0; --i) {
        const Step &step = m_steps.at(i);
        // Machines deleted since, or without a name, are left out, and two machines sharing a name
        // count once; with none left the text is empty.
        QStringList machines;
        for (const Entry &e : step.entries) {
            const QString name = e.machine ? e.machine->name() : QString();
            if (!name.isEmpty() && !machines.contains(name))
                machines.append(name);
        }
        QString machine = machines.value(0);
        if (machines.size() > 1)
            machine += QStringLiteral(" and %1 more").arg(machines.size() - 1);
        list.append(QVariantMap {
            { QStringLiteral("label"), describe(step) },
            { QStringLiteral("machine"), machine },
            { QStringLiteral("time"), step.time.toString(QStringLiteral("HH:mm:ss")) },
            { QStringLiteral("origin"), originName(step.origin) },
            { QStringLiteral("undone"), i >= m_steps.size() - m_undone },
        });
    }
    return list;
}

quint64 EditJournal::newStep(const QString &label, Origin origin)
{
    // Steps that never wrote anything are forgotten rather than piled up.
    if (m_pending.size() >= MaxSteps)
        m_pending.clear();
    const quint64 id = m_nextId++;
    m_pending.insert(id, qMakePair(label, origin));
    return id;
}

void EditJournal::enterStep(quint64 step)
{
    // Only the outermost scope chooses the step; writes in nested scopes join it, whatever id they
    // passed.
    if (m_scopeDepth++ == 0)
        m_scopeStep = step;
}

void EditJournal::leaveStep()
{
    // An unmatched call is ignored, and an inner scope leaves the step open for the outer one. A
    // scope that recorded nothing has no step in the list, so the loop below finds none to finish.
    if (m_scopeDepth == 0 || --m_scopeDepth > 0)
        return;
    for (int i = m_steps.size() - 1; i >= 0; --i) {
        if (m_steps.at(i).id == m_scopeStep) {
            finishStep(i);
            break;
        }
    }
    m_scopeStep = 0;
}

void EditJournal::enterSuppressed()
{
    ++m_suppressed;
}

void EditJournal::leaveSuppressed()
{
    if (m_suppressed > 0)
        --m_suppressed;
}

// Returns the step to append to, reusing the last one only while nothing is undone. The pointer is
// good until m_steps changes again, and the caller adds at least one entry, since an empty step
// would stand in the history until it is finished.
EditJournal::Step *EditJournal::openStep(quint64 id, const QString &label, Origin origin, bool named)
{
    if (m_undone == 0 && !m_steps.isEmpty() && m_steps.last().id == id)
        return &m_steps.last();
    dropRedo();
    Step step;
    step.id = id;
    step.label = label;
    step.origin = origin;
    step.named = named;
    step.time = QDateTime::currentDateTime();
    step.firstWriteMs = m_clock.elapsed();
    m_steps.append(step);
    // Positions kept under this id belong to an earlier step's entries and would point into the
    // wrong list here.
    m_index.remove(id);
    while (m_steps.size() > MaxSteps)
        m_index.remove(m_steps.takeFirst().id);
    return &m_steps.last();
}

void EditJournal::recordWrite(
    Machine *machine, const QString &name, const QVariant &before, const QVariant &after)
{
    // Writes made by a replay must not become steps, or each undo would itself be undoable and cut
    // off the redo steps. Until keepMachines has been called, writes of every non-null machine are
    // accepted.
    if (m_replaying || m_suppressed > 0 || !machine || (m_sessionKnown && !m_session.contains(machine)))
        return;
    Step *step = nullptr;
    if (m_scopeDepth > 0) {
        const QPair<QString, Origin> named = m_pending.value(m_scopeStep, qMakePair(QString(), Window));
        step = openStep(m_scopeStep, named.first, named.second, true);
    } else {
        // The turn's step takes further writes only while it is still the newest and not undone;
        // otherwise the write starts a step with a new id.
        const bool turnOpen
            = m_turnStep != 0 && m_undone == 0 && !m_steps.isEmpty() && m_steps.last().id == m_turnStep;
        if (!turnOpen) {
            m_turnStep = m_nextId++;
            // Everything written until control returns to the event loop is one step.
            QTimer::singleShot(0, this, &EditJournal::closeTurnStep);
        }
        step = openStep(m_turnStep, QString(), Window, false);
    }
    QHash<Key, int> &index = m_index[step->id];
    const Key key(machine, name);
    const auto found = index.constFind(key);
    // A slot written again keeps its first "before" and takes the newest "after": -10 to -8 and
    // then -8 to -6 is held as the single entry -10 to -6.
    if (found != index.cend()) {
        step->entries[*found].after = after;
    } else {
        index.insert(key, step->entries.size());
        step->entries.append(Entry { machine, name, before, after });
    }
    step->lastWriteMs = m_clock.elapsed();
}

void EditJournal::closeTurnStep()
{
    // Undo, redo and saving close the turn early, so the timer may fire later with nothing left to
    // close.
    if (m_turnStep == 0)
        return;
    for (int i = m_steps.size() - 1; i >= 0; --i) {
        if (m_steps.at(i).id == m_turnStep) {
            finishStep(i);
            break;
        }
    }
    m_turnStep = 0;
}

// Takes an index into m_steps and may remove that step, so callers must stop using the index and
// their loop afterwards. A step changed from 3 to 5 and back to 3 ends with no entries and
// disappears without stepRecorded.
void EditJournal::finishStep(int index)
{
    Step &step = m_steps[index];
    m_index.remove(step.id);
    // A write of the value already there changes nothing to take back.
    QVector<Entry> kept;
    kept.reserve(step.entries.size());
    for (const Entry &e : qAsConst(step.entries)) {
        if (!sameValue(e.before, e.after))
            kept.append(e);
    }
    step.entries = kept;
    if (step.entries.isEmpty()) {
        // Removing a step from the undone tail has to shrink m_undone as well, or the border would
        // move onto an undoable step.
        const bool redoable = index >= m_steps.size() - m_undone;
        m_steps.removeAt(index);
        if (redoable)
            --m_undone;
        emit changed();
        return;
    }
    // Quick writes of the same slots (a drag, a knob turned over OSC) make one step.
    if (index == m_steps.size() - 1 && m_undone == 0 && index > 0) {
        Step &prev = m_steps[index - 1];
        // A saved step stays as it was saved.
        if (prev.id != m_savedTop && prev.label == step.label && prev.origin == step.origin
            && step.firstWriteMs - prev.lastWriteMs <= CoalesceMs) {
            QHash<Key, int> prevKeys;
            for (int i = 0; i < prev.entries.size(); ++i)
                prevKeys.insert(Key(prev.entries.at(i).machine.data(), prev.entries.at(i).name), i);
            QSet<Key> keys;
            for (const Entry &e : qAsConst(step.entries))
                keys.insert(Key(e.machine.data(), e.name));
            // Equal sizes and every key found mean the same set of slots; a step touching one slot
            // more or less stays separate.
            if (keys.size() == prevKeys.size()) {
                bool same = true;
                for (const Key &k : qAsConst(keys))
                    same = same && prevKeys.contains(k);
                if (same) {
                    // The earlier "before" values stay, so one undo goes back to the start of the
                    // drag. Moving lastWriteMs along measures the gap from the latest write:
                    // writes at 0, 800 and 1600 ms merge although they span more than CoalesceMs.
                    for (const Entry &e : qAsConst(step.entries))
                        prev.entries[prevKeys.value(Key(e.machine.data(), e.name))].after = e.after;
                    prev.lastWriteMs = step.lastWriteMs;
                    m_steps.removeLast();
                    emit changed();
                    emit stepExtended(prev.id);
                    return;
                }
            }
        }
    }
    emit changed();
    emit stepRecorded(step.id);
}

// The undone steps are the tail of the list, so they are taken from the end. No signal is sent
// here; changed() follows when the new step is finished.
void EditJournal::dropRedo()
{
    while (m_undone > 0) {
        m_index.remove(m_steps.takeLast().id);
        --m_undone;
    }
}

void EditJournal::replay(const Step &step, bool undo)
{
    const QString label = describe(step);
    if (undo) {
        // The device's own changes since the step: the last value the step
        // wrote to a slot is no longer there, nor the one before it (a write
        // still on its way).
        QHash<Key, const Entry *> last;
        for (const Entry &e : step.entries)
            last.insert(Key(e.machine.data(), e.name), &e);
        QStringList changed;
        // This check only logs: the old values are written back even where the device has changed
        // them.
        for (const Entry *e : qAsConst(last)) {
            if (!e->machine)
                continue;
            const Parameter *p = e->machine->parameter(e->name);
            if (p && !sameValue(p->value(), e->after) && !sameValue(p->value(), e->before))
                changed.append(QStringLiteral("%1 %2").arg(e->machine->name(), e->name));
        }
        qInfo().noquote() << "Undo:" << label;
        if (!changed.isEmpty()) {
            changed.sort();
            qWarning().noquote() << "Undo of" << label
                                 << "restores the values from before it, though the device"
                                 << "changed" << changed.size()
                                 << "of them since:" << changed.join(QStringLiteral(", "));
        }
    } else {
        qInfo().noquote() << "Redo:" << label;
    }
    m_replaying = true;
    if (undo) {
        // Last written first: the earliest value before a slot's writes wins.
        for (int i = step.entries.size() - 1; i >= 0; --i) {
            const Entry &e = step.entries.at(i);
            if (e.machine)
                e.machine->rewriteParameter(e.name, e.before);
        }
    } else {
        for (const Entry &e : step.entries) {
            if (e.machine)
                e.machine->rewriteParameter(e.name, e.after);
        }
    }
    m_replaying = false;
}

// One busy machine holds back the whole step, so that it is never applied to some machines and not
// to others for this reason. Entries of deleted machines do not block it.
bool EditJournal::canReplay(const Step &step, bool undo)
{
    // While a device is read for its comparison or a conflict is resolved, a
    // write would reach only the session and the device's answers would then
    // overwrite it: the step waits for the machine.
    for (const Entry &e : step.entries) {
        if (!e.machine)
            continue;
        const Machine::ConnectionStatus status = e.machine->connectionStatus();
        if (status == Machine::Refreshing || status == Machine::ResolvingConflicts) {
            qWarning().noquote() << (undo ? "Undo of" : "Redo of") << describe(step) << "waits: machine"
                                 << e.machine->name() << "is being read from its device; nothing written";
            return false;
        }
    }
    return true;
}

bool EditJournal::undo()
{
    // Writes still open in this turn become a finished step first, so they are what gets undone.
    closeTurnStep();
    if (!canUndo())
        return false;
    // A copy, so the entries being replayed do not depend on m_steps while the machines are
    // written to.
    const Step step = m_steps.at(m_steps.size() - 1 - m_undone);
    if (!canReplay(step, true))
        return false;
    ++m_undone;
    replay(step, true);
    emit changed();
    emit stepReplayed(step.id, true);
    return true;
}

// Mirrors undo() from the other side of the border. Afterwards lastWriteMs is set to half the
// smallest value, which makes the gap to the next write far larger than CoalesceMs; subtracting
// the full minimum would overflow.
bool EditJournal::redo()
{
    closeTurnStep();
    if (!canRedo())
        return false;
    const int index = m_steps.size() - m_undone;
    const Step step = m_steps.at(index);
    if (!canReplay(step, false))
        return false;
    --m_undone;
    replay(step, false);
    // A step brought back is whole: the next edit is a step of its own.
    m_steps[index].lastWriteMs = std::numeric_limits<qint64>::min() / 2;
    emit changed();
    emit stepReplayed(step.id, false);
    return true;
}

quint64 EditJournal::topStep() const
{
    return canUndo() ? m_steps.at(m_steps.size() - 1 - m_undone).id : 0;
}

bool EditJournal::hasUnsavedChanges() const
{
    // Undoing back to the saved step counts as unsaved no longer: saved with step 7 on top, step 8
    // makes a difference and undoing it removes it. Changes from noteChange have no step and last
    // until markSaved or clear.
    return m_otherChanges || topStep() != m_savedTop;
}

void EditJournal::markSaved()
{
    // Finishing the open step may drop it or merge it into the previous one, so its id can be
    // remembered only after that.
    closeTurnStep();
    m_savedTop = topStep();
    m_otherChanges = false;
    emit changed();
}

void EditJournal::noteChange()
{
    if (m_otherChanges)
        return;
    m_otherChanges = true;
    emit changed();
}

void EditJournal::clear()
{
    m_steps.clear();
    m_undone = 0;
    m_savedTop = 0;
    m_otherChanges = false;
    m_index.clear();
    m_pending.clear();
    m_turnStep = 0;
    emit changed();
}

void EditJournal::keepMachines(const QSet<Machine *> &session)
{
    // The set is stored even when no entry has to go, because recordWrite filters by it from now
    // on.
    m_session = session;
    m_sessionKnown = true;
    bool any = false;
    // The border is taken from the old list and the undone steps are counted anew: with 5 steps
    // and 2 undone, losing the step at index 4 leaves m_undone at 1.
    const int firstUndone = m_steps.size() - m_undone;
    QVector<Step> kept;
    int undone = 0;
    for (int i = 0; i < m_steps.size(); ++i) {
        Step step = m_steps.at(i);
        const int before = step.entries.size();
        step.entries.erase(
            std::remove_if(step.entries.begin(), step.entries.end(),
                [&session](const Entry &e) { return !e.machine || !session.contains(e.machine.data()); }),
            step.entries.end());
        any = any || step.entries.size() != before;
        if (step.entries.isEmpty())
            continue;
        kept.append(step);
        if (i >= firstUndone)
            ++undone;
    }
    if (!any)
        return;
    m_steps = kept;
    m_undone = undone;
    // Erasing entries shifts the positions held here, so a later write to a step still open must
    // not look them up.
    m_index.clear();
    emit changed();
}
