/*
 * Lets the user switch one channel's EQ between a stored side A and an edited side B. Storing
 * captures the channel's EQ values as A; each flip then writes the differing values of the other
 * side under a journal step of its own. The side now held is not stored but follows from how many
 * flips are in effect, so undo and redo in the journal move it too. Selection, session and journal
 * signals all lead to the one changed signal, on which the properties are read again.
 */
#include "eqcompare.h"

#include <QDebug>
#include <QJsonObject>

#include "editjournal.h"
#include "machine.h"
#include "parameter.h"
#include "system.h"
#include "workspaceview.h"

EqCompare::EqCompare(System *system, EditJournal *journal)
    : QObject(system)
    , m_system(system)
    , m_journal(journal)
{
    // What hasA, side and canStore return depends on the selection, so each change of it counts as
    // a change here.
    connect(m_system, &System::currentMachineChanged, this, &EqCompare::changed);
    connect(m_system, &System::currentGroupChanged, this, &EqCompare::changed);
    connect(m_system, &System::currentSettingsEqIdChanged, this, &EqCompare::changed);
    connect(m_system, &System::currentSubSettingsEqIdChanged, this, &EqCompare::changed);
    // The machine of A may have left the session: its compare goes with it.
    connect(m_system, &System::machinesChanged, this, [this] {
        // Compared by pointer against the machines of the session. If the machine is already
        // destroyed the QPointer is null and only changed is emitted.
        if (m_channel.machine && !m_system->machineMap().values().contains(m_channel.machine.data()))
            clear();
        else
            emit changed();
    });
    connect(m_journal, &EditJournal::changed, this, &EqCompare::followJournal);
}

// Fills the channel only when it returns true. Output 0 means an input is selected, whose index
// counts from 0; outputs count from 1, so with 4 outputs 4 is accepted and 5 refused.
bool EqCompare::selected(Channel *channel) const
{
    Machine *machine = m_system->currentMachine();
    if (!machine || m_system->currentGroup())
        return false;
    const int input = m_system->settingsEqId();
    const int output = m_system->subSettingsEqId();
    if (output == 0 && (input < 0 || input >= machine->inputList().size()))
        return false;
    if (output < 0 || output > machine->outputList().size())
        return false;
    channel->machine = machine;
    channel->input = input;
    channel->output = output;
    return true;
}

bool EqCompare::isStoredChannel(const Channel &channel) const
{
    return m_channel.machine && channel.machine == m_channel.machine && channel.input == m_channel.input
        && channel.output == m_channel.output;
}

// Slot paths count from 1 while the input index counts from 0: input 0 gives "in/1/", output 3
// gives "out/3/".
QString EqCompare::prefixOf(const Channel &channel)
{
    return channel.output != 0 ? QStringLiteral("out/%1/").arg(channel.output)
                               : QStringLiteral("in/%1/").arg(channel.input + 1);
}

QMap<QString, QVariant> EqCompare::capture(const Channel &channel)
{
    // The slots the EQ clipboard carries: the same notion of "the channel's EQ".
    QMap<QString, QVariant> values;
    const QString prefix = prefixOf(channel);
    // Only the keys of the JSON are used. The values come from the parameters themselves, so that
    // actionFlip can compare and write them in the same form; a key without a parameter is
    // skipped.
    const QJsonObject eq = channel.machine->eqToJson(channel.input, channel.output).toObject();
    for (auto it = eq.begin(); it != eq.end(); ++it) {
        if (const Parameter *p = channel.machine->parameter(prefix + it.key()))
            values.insert(prefix + it.key(), p->value());
    }
    return values;
}

bool EqCompare::hasA() const
{
    Channel channel;
    return selected(&channel) && isStoredChannel(channel);
}

// An odd number of flips in effect means A. After storing, 0 flips give B, one gives A, two give
// B, and undoing the second gives A again.
bool EqCompare::showsA() const
{
    int done = 0;
    for (const Flip &flip : m_flips)
        done += flip.done ? 1 : 0;
    return done % 2 == 1;
}

QString EqCompare::side() const
{
    if (!hasA())
        return QString();
    return showsA() ? QStringLiteral("A") : QStringLiteral("B");
}

bool EqCompare::canStore() const
{
    Channel channel;
    return selected(&channel);
}

QString EqCompare::channelLabel() const
{
    if (!m_channel.machine)
        return QString();
    // Drops the closing slash: "in/1/" becomes "in/1".
    return QStringLiteral("%1 of %2").arg(prefixOf(m_channel).chopped(1), m_channel.machine->name());
}

bool EqCompare::actionStoreA()
{
    Channel channel;
    if (m_system->workspaceViewId() == WorkspaceView::MonitoringView || !selected(&channel))
        return false;
    m_channel = channel;
    m_a = capture(channel);
    // The flips of an earlier A must go too, or their count would decide the side of the new one.
    m_b.clear();
    m_flips.clear();
    qInfo().noquote() << "EQ compare: A stored for" << channelLabel() << "-" << m_a.size() << "values";
    emit changed();
    return true;
}

bool EqCompare::actionFlip()
{
    Channel channel;
    if (m_system->workspaceViewId() == WorkspaceView::MonitoringView || !selected(&channel)
        || !isStoredChannel(channel))
        return false;
    // Read before this flip joins m_flips, which would turn the result round.
    const bool toA = !showsA();
    // B is captured anew each time it is left, while A is not: edits made while A shows do not
    // enter m_a, and the next flip to A brings back the values as stored.
    if (toA)
        m_b = capture(channel);
    // Before any B was left, B is the channel as it is.
    const QMap<QString, QVariant> &target = toA ? m_a : m_b;
    const QString label = QStringLiteral("EQ %1 on %2").arg(toA ? "A" : "B", channelLabel());
    qInfo().noquote() << "EQ compare:" << label;
    Flip flip;
    // The id is taken in advance so that the step can be looked up once the scope has closed.
    const quint64 step = m_journal->newStep(label, EditRecorder::Window);
    {
        const EditScope scope(m_journal, step);
        // In name order, as an EQ load writes them.
        for (auto it = target.cbegin(); it != target.cend(); ++it) {
            const Parameter *p = channel.machine->parameter(it.key());
            // Equal values are skipped, so a flip between identical sides writes nothing.
            if (p && !EditJournal::sameValue(p->value(), it.value()))
                channel.machine->writeParameter(it.key(), it.value());
        }
    }
    // Keeps the id only if the journal really holds the step. Otherwise it stays 0, and the flip
    // counts as done for good because followJournal passes over it.
    for (const EditJournal::Step &s : m_journal->steps())
        flip.step = s.id == step ? step : flip.step;
    m_flips.append(flip);
    emit changed();
    return true;
}

// Forgets the compare without writing to the channel, which keeps whichever side it holds.
void EqCompare::clear()
{
    m_channel = Channel();
    m_a.clear();
    m_b.clear();
    m_flips.clear();
    emit changed();
}

void EqCompare::followJournal()
{
    // A flip undone or redone: the channel holds the side it had before or after it.
    const QVector<EditJournal::Step> &steps = m_journal->steps();
    // Undone steps stand at the end of the list: with 5 steps and 2 undone this is 3, so indexes 0
    // to 2 are in effect and 3 and 4 are not.
    const int firstUndone = steps.size() - m_journal->undoneCount();
    bool any = false;
    for (Flip &flip : m_flips) {
        if (flip.step == 0)
            continue;
        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i).id != flip.step)
                continue;
            // A flip whose step has left the list never gets here and keeps its last state.
            const bool done = i < firstUndone;
            any = any || done != flip.done;
            flip.done = done;
            break;
        }
    }
    // The journal also signals edits that touch no flip, and those leave the side as it was.
    if (any)
        emit changed();
}
