#include "slotvalue.h"

QString SlotValue::toString() const
{
    return QStringLiteral("{ ival: %1 , blob: '%2' }").arg(word).arg(QString::fromLatin1(blob.toHex()));
}

bool operator==(const SlotValue &a, const SlotValue &b)
{
    // A null and an empty blob compare equal: only length and bytes count.
    return a.word == b.word && a.blob.size() == b.blob.size()
        && (a.blob.isEmpty() || a.blob == b.blob);
}

QDebug operator<<(QDebug dbg, const SlotValue &v)
{
    QDebugStateSaver saver(dbg);
    dbg.noquote().nospace() << v.toString();
    return dbg;
}
