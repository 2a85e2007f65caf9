#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class EditJournal;
class Machine;
class System;

// The A/B compare of the selected channel's equaliser: A is stored, the
// channel is edited, and each flip writes the other side through the
// machine's write path as one undoable step. A stays as stored; B is what
// the channel held when it was last left for A.
class EqCompare : public QObject
{
    Q_OBJECT

    // The selected channel is the one A was stored for.
    Q_PROPERTY(bool hasA READ hasA NOTIFY changed)
    // "A" or "B": the side the channel holds ("" when it has no A).
    Q_PROPERTY(QString side READ side NOTIFY changed)
    // An EQ of a machine's channel is selected (a group's has no compare).
    Q_PROPERTY(bool canStore READ canStore NOTIFY changed)
    // The channel and machine the compare belongs to, as "in/1 of Proc".
    Q_PROPERTY(QString channelLabel READ channelLabel NOTIFY changed)

public:
    EqCompare(System *system, EditJournal *journal);

    bool hasA() const;
    QString side() const;
    bool canStore() const;
    QString channelLabel() const;

    // A: the selected channel's EQ as it stands; the channel then holds B.
    Q_INVOKABLE bool actionStoreA();
    // Writes the other side onto the channel (one undoable step).
    Q_INVOKABLE bool actionFlip();
    Q_INVOKABLE void clear();

signals:
    void changed();

private:
    struct Channel
    {
        QPointer<Machine> machine;
        int input = 0;
        int output = 0; // 0: the input's EQ; k >= 1: output k
    };
    struct Flip
    {
        quint64 step = 0; // 0: it wrote nothing, so no undo takes it back
        bool done = true;
    };

    // The channel of the EQ page now, if it is a machine's and editable.
    bool selected(Channel *channel) const;
    bool isStoredChannel(const Channel &channel) const;
    static QString prefixOf(const Channel &channel);
    // Every value of the channel's EQ (cells, shelves, passes) by slot name.
    static QMap<QString, QVariant> capture(const Channel &channel);
    bool showsA() const;
    void followJournal();

    System *const m_system;
    EditJournal *const m_journal;
    Channel m_channel;
    QMap<QString, QVariant> m_a;
    QMap<QString, QVariant> m_b;
    // The flips since A was stored; an undone flip does not count.
    QVector<Flip> m_flips;
};
