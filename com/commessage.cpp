/*
 * Registers, compares and prints the message record; registration lets Qt carry single messages
 * and batches through queued connections between threads.
 */
#include "commessage.h"

ComMessage::ComMessage(quint16 handle, int type, const QString &name, const QVariant &value)
    : handle(handle), type(type), name(name), value(value)
{
}

void ComMessage::registerMetaType()
{
    qRegisterMetaType<ComMessage>("ComMessage");
    qRegisterMetaType<QVector<ComMessage>>("QVector<ComMessage>");
}

bool operator==(const ComMessage &a, const ComMessage &b)
{
    return a.handle == b.handle && a.type == b.type && a.name == b.name && a.value == b.value;
}

QDebug operator<<(QDebug dbg, const ComMessage &msg)
{
    // Restores the caller's stream settings on return, so nospace() affects this message alone.
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "ComMessage(" << msg.handle << ", " << msg.type << ", " << msg.name << ", " << msg.value
                  << ')';
    return dbg;
}
