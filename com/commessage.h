#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>
#include <QVariant>

// The unit of all device traffic between the connections, the dispatcher and
// the model: a handle, a message type, a slot path (or pseudo-slot) and an
// engineering value.
class ComMessage
{
public:
    enum Type {
        Write = 0, // a write request, or a value report / notification towards the model
        Read = 1,
        Subscribe = 2,
        CancelSubscriptions = 3,
        Heartbeat = 4,
        Connected = 5,
        Disconnected = 6,
        OfflineRequested = 7,
    };

    ComMessage() = default;
    ComMessage(quint16 handle, int type, const QString &name = QString(), const QVariant &value = QVariant());
    ComMessage(const ComMessage &) = default;
    ComMessage &operator=(const ComMessage &) = default;
    virtual ~ComMessage() = default;

    quint16 handle = 0;
    int type = Write;
    QString name;
    QVariant value;
    // For a value decoded from a device: the position of the slot in its
    // family's map (SlotMap::allSlots()), so the model finds the parameter
    // without hashing the name; -1 otherwise. A hint, not part of the
    // message's content: == ignores it.
    int slotIndex = -1;

    // Registers the record under "ComMessage", and batches of them; safe to
    // call more than once.
    static void registerMetaType();
};

bool operator==(const ComMessage &a, const ComMessage &b);
inline bool operator!=(const ComMessage &a, const ComMessage &b) { return !(a == b); }
QDebug operator<<(QDebug dbg, const ComMessage &msg);

Q_DECLARE_METATYPE(ComMessage)
