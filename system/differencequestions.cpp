// Questions the window asks before values go onto a connected device that
// holds others: a session load's re-application onto a device that came back
// differing, and a configuration file loaded onto a machine whose device is
// connected. One at a time, first come first asked; the difference shows in
// `differences` while a question stands.
#include "system.h"

#include <QDebug>

#include "differencemodel.h"
#include "machine.h"

namespace {

// Whether the question still means something: a conflict not resolved
// meanwhile, a file for a device still connected.
bool stillOpen(const Machine *machine, bool configFile)
{
    // The pointer comes from a QPointer in the queue, so it is null when the machine was destroyed
    // while its question waited.
    if (!machine)
        return false;
    // Each kind needs exactly one status. A file question therefore lapses not only when the
    // device disconnects but also when it turns ConnectedDirty.
    return machine->connectionStatus() == (configFile ? Machine::Connected : Machine::ConnectedDirty);
}

QString differenceKindOf(bool configFile)
{
    // Must match the words of DifferenceModel::kindName, or a merge answer would be refused.
    return configFile ? QStringLiteral("file") : QStringLiteral("conflict");
}

} // namespace

Machine *System::differenceQuestion() const
{
    // Only the head of the queue is ever shown. The flag is needed as well, because the queue can
    // hold questions while none of them stands.
    return m_questionShown && !m_questions.isEmpty() ? m_questions.first().machine.data() : nullptr;
}

QString System::differenceQuestionKind() const
{
    if (!differenceQuestion())
        return QString();
    // An empty file name is what marks a question as one about a conflict.
    return differenceKindOf(!m_questions.first().configFile.isEmpty());
}

bool System::actionAskBeforeConfigLoad(Machine *machine, const QString &filename)
{
    // False means no question is asked. After true, the file is loaded only if the answer is
    // "apply", or in part by "merge".
    if (!machine || machine->connectionStatus() != Machine::Connected)
        return false;
    askAboutDifference(machine, filename);
    return true;
}

void System::askAboutDifference(Machine *machine, const QString &configFile)
{
    // The same machine with the same file is asked about once, while another file for that machine
    // gets its own place in the queue.
    for (const DifferenceQuestion &question : qAsConst(m_questions)) {
        if (question.machine == machine && question.configFile == configFile)
            return;
    }
    if (configFile.isEmpty())
        qInfo() << "Asking about the difference of machine" << machine->name() << "and the session";
    else
        qInfo() << "Asking about the difference of machine" << machine->name() << "and file" << configFile;
    m_questions.append({ machine, configFile });
    if (!m_questionShown)
        showNextQuestion();
}

void System::showNextQuestion()
{
    // The watches belong to the question shown before. Left connected, a status change of that
    // machine would remove the head of the queue, which by now may be another question.
    m_questionShown = false;
    disconnect(m_questionWatch);
    disconnect(m_questionGone);
    while (!m_questions.isEmpty()) {
        // A reference into the queue, invalid after removeFirst; the handlers below therefore
        // capture copies.
        const DifferenceQuestion &question = m_questions.first();
        const bool configFile = !question.configFile.isEmpty();
        // showConflict returns nothing, so the comma supplies the true. showConfigFile returns
        // false for a file it cannot compare, and that question is dropped like one no longer
        // open.
        if (stillOpen(question.machine, configFile)
            && (configFile ? m_differences->showConfigFile(question.machine, question.configFile)
                           : (m_differences->showConflict(question.machine), true))) {
            m_questionShown = true;
            Machine *machine = question.machine;
            // Runs on each status change of the machine and keeps the question while its status
            // still fits; otherwise it moves on to the next.
            const auto drop = [this, machine, configFile] {
                if (m_questionShown && !m_questions.isEmpty() && m_questions.first().machine == machine
                    && stillOpen(machine, configFile))
                    return;
                m_differences->clear();
                m_questions.removeFirst();
                showNextQuestion();
            };
            m_questionWatch = connect(machine, &Machine::connectionStatusChanged, this, drop);
            // When destroyed is emitted the Machine part of the object is already gone, so this
            // handler asks it nothing and removes the question outright.
            m_questionGone = connect(machine, &QObject::destroyed, this, [this] {
                m_differences->clear();
                m_questions.removeFirst();
                showNextQuestion();
            });
            break;
        }
        if (question.machine)
            qInfo() << "No longer asking about machine" << question.machine->name();
        m_questions.removeFirst();
    }
    // Also emitted when the queue ran empty, so that the window learns there is nothing left to
    // ask.
    emit differenceQuestionChanged();
}

void System::actionAnswerDifferenceQuestion(const QString &answer)
{
    if (!m_questionShown || m_questions.isEmpty()) {
        qInfo() << "No difference question to answer";
        return;
    }
    // Taken out of the queue and unwatched before acting: the answer may change the machine's
    // status, and the watch would then remove a second question.
    const DifferenceQuestion question = m_questions.takeFirst();
    m_questionShown = false;
    disconnect(m_questionWatch);
    disconnect(m_questionGone);
    Machine *machine = question.machine;
    const bool configFile = !question.configFile.isEmpty();
    if (!machine) {
        // Gone meanwhile: nothing to answer for.
    } else if (answer == QLatin1String("apply")) {
        if (configFile)
            machine->actionLoadMachineConfigFromFile(question.configFile);
        else
            machine->actionResolveConflictApply();
    } else if (answer == QLatin1String("load") && !configFile) {
        // Only a conflict knows this answer. For a file question "load" falls through to the last
        // branch, is logged as unknown and loads nothing.
        machine->actionResolveConflictLoad();
    } else if (answer == QLatin1String("merge")) {
        // The rows' choices are those of this question's difference only.
        if (m_differences->machine() == machine && m_differences->kindName() == differenceKindOf(configFile))
            m_differences->applyMerge();
        else
            qWarning() << "Merge on machine" << machine->name()
                       << "refused: its difference is no longer shown";
    } else {
        if (answer != QLatin1String("cancel"))
            qWarning() << "Unknown answer" << answer.left(16) << "to the question about machine"
                       << machine->name();
        qInfo() << "Machine" << machine->name() << "left as it is"
                << (configFile ? "(the file is not loaded)" : "(its conflict stays to resolve)");
    }
    // Only after the answer is carried out, because a merge reads the rows and switches from the
    // model.
    m_differences->clear();
    showNextQuestion();
}

void System::clearQuestions()
{
    // Remembered before the reset, so the model is cleared and the signal sent only if a question
    // stood. No queued question is acted on.
    const bool shown = m_questionShown;
    m_questions.clear();
    m_questionShown = false;
    disconnect(m_questionWatch);
    disconnect(m_questionGone);
    if (shown) {
        m_differences->clear();
        emit differenceQuestionChanged();
    }
}
