#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVector>

#include "editrecorder.h"

class Machine;

// The undo history of the session: each step holds, for every slot it
// wrote, the value before and after. Undo writes the values before through
// the machines' own write path, redo the values after. Values the devices
// change by themselves are not steps.
class EditJournal : public QObject, public EditRecorder
{
    Q_OBJECT

    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
    Q_PROPERTY(QString undoLabel READ undoLabel NOTIFY changed)
    Q_PROPERTY(QString redoLabel READ redoLabel NOTIFY changed)
    // Newest first: {label, machine, time, origin, undone}.
    Q_PROPERTY(QVariantList history READ history NOTIFY changed)
    // Edits or other changes of the session since it was saved, loaded or made new.
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY changed)

public:
    // Steps kept; the oldest go first.
    static constexpr int MaxSteps = 200;
    // Writes of the same slots closer than this make one step (a fader drag).
    static constexpr int CoalesceMs = 1000;

    explicit EditJournal(QObject *parent = nullptr);

    struct Entry
    {
        QPointer<Machine> machine;
        QString name;
        QVariant before;
        QVariant after;
    };
    struct Step
    {
        quint64 id = 0;
        QString label;
        Origin origin = Window;
        QDateTime time;
        qint64 firstWriteMs = 0;
        qint64 lastWriteMs = 0;
        bool named = false; // opened by a scope, not one event-loop turn
        QVector<Entry> entries;
    };

    bool canUndo() const;
    bool canRedo() const;
    QString undoLabel() const;
    QString redoLabel() const;
    QVariantList history() const;
    // Undoable steps first (oldest first), then the undone ones (next to redo first).
    const QVector<Step> &steps() const { return m_steps; }
    int undoneCount() const { return m_undone; }

    Q_INVOKABLE bool undo();
    Q_INVOKABLE bool redo();
    Q_INVOKABLE void clear();
    bool hasUnsavedChanges() const;
    // The session as it stands is saved.
    void markSaved();
    // A change of the session that is not a step (a machine or group added or removed).
    void noteChange();
    // Drops every value of the machines not in `session`; a step left empty
    // goes. From then on only the writes of those machines are recorded.
    void keepMachines(const QSet<Machine *> &session);

    quint64 newStep(const QString &label, Origin origin) override;
    void enterStep(quint64 step) override;
    void leaveStep() override;
    void enterSuppressed() override;
    void leaveSuppressed() override;
    void recordWrite(
        Machine *machine, const QString &name, const QVariant &before, const QVariant &after) override;

    // Whether two values of a slot are the same as the device keeps them.
    static bool sameValue(const QVariant &a, const QVariant &b);
    // How the history and the event log name an origin and a step.
    static QString originName(Origin origin);
    static QString describe(const Step &step);
    // A step still held (undoable or undone), or nullptr.
    const Step *step(quint64 id) const;

signals:
    void changed();
    // A finished step joined the history (once per step, not per value).
    void stepRecorded(quint64 id);
    // Quick writes of the same slots were merged into the step `id` (a drag).
    void stepExtended(quint64 id);
    // The step was taken back (undone) or brought back.
    void stepReplayed(quint64 id, bool undone);

private:
    Step *openStep(quint64 id, const QString &label, Origin origin, bool named);
    void closeTurnStep();
    void finishStep(int index);
    void dropRedo();
    void replay(const Step &step, bool undo);
    // Whether every machine of the step takes writes now (logged when not).
    static bool canReplay(const Step &step, bool undo);

    QElapsedTimer m_clock;
    QVector<Step> m_steps;
    int m_undone = 0;
    // The step on top of the undo stack when the session was saved (0: none), and other changes since.
    quint64 m_savedTop = 0;
    bool m_otherChanges = false;
    quint64 topStep() const;
    quint64 m_nextId = 1;
    // Steps made by newStep() that have no write yet: their label and origin.
    QHash<quint64, QPair<QString, Origin>> m_pending;
    quint64 m_scopeStep = 0;
    int m_scopeDepth = 0;
    int m_suppressed = 0;
    bool m_replaying = false;
    // The step of the current event-loop turn's writes outside any scope.
    quint64 m_turnStep = 0;
    // The session's machines, once keepMachines() has told them: a machine
    // that left (its deletion still pending) makes no step.
    QSet<Machine *> m_session;
    bool m_sessionKnown = false;
    // Where each (machine, slot) sits in the open steps' entries.
    QHash<quint64, QHash<QPair<Machine *, QString>, int>> m_index;
};
