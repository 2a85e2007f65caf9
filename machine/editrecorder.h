#pragma once

#include <QString>
#include <QVariant>

class Machine;

// Where the machines report the writes the user asked for, so they can be
// undone (the edit journal implements it). Writes made inside an EditScope
// join the scope's step; the others form one step per event-loop turn.
class EditRecorder
{
public:
    enum Origin { Window, Osc, Browser };

    virtual ~EditRecorder() = default;

    // A new step that writes inside a scope naming it join (across delays too).
    virtual quint64 newStep(const QString &label, Origin origin) = 0;
    virtual void enterStep(quint64 step) = 0;
    virtual void leaveStep() = 0;
    // Writes that are not edits (a bank load, a factory reset) are not recorded.
    virtual void enterSuppressed() = 0;
    virtual void leaveSuppressed() = 0;
    // A write of `name` on `machine`: `before` is the value the machine held.
    virtual void recordWrite(
        Machine *machine, const QString &name, const QVariant &before, const QVariant &after)
        = 0;
};

// Makes one step of everything written while it lives. Nested scopes join
// the outermost. A null recorder makes it do nothing.
class EditScope
{
public:
    EditScope(
        EditRecorder *recorder, const QString &label, EditRecorder::Origin origin = EditRecorder::Window)
        : m_recorder(recorder)
    {
        if (m_recorder)
            m_recorder->enterStep(m_recorder->newStep(label, origin));
    }
    // Joins a step opened earlier (the later parts of a delayed procedure).
    EditScope(EditRecorder *recorder, quint64 step)
        : m_recorder(recorder)
    {
        if (m_recorder)
            m_recorder->enterStep(step);
    }
    ~EditScope()
    {
        if (m_recorder)
            m_recorder->leaveStep();
    }
    EditScope(const EditScope &) = delete;
    EditScope &operator=(const EditScope &) = delete;

private:
    EditRecorder *const m_recorder;
};

// Keeps the writes made while it lives out of the journal.
class NotAnEdit
{
public:
    explicit NotAnEdit(EditRecorder *recorder)
        : m_recorder(recorder)
    {
        if (m_recorder)
            m_recorder->enterSuppressed();
    }
    ~NotAnEdit()
    {
        if (m_recorder)
            m_recorder->leaveSuppressed();
    }
    NotAnEdit(const NotAnEdit &) = delete;
    NotAnEdit &operator=(const NotAnEdit &) = delete;

private:
    EditRecorder *const m_recorder;
};
