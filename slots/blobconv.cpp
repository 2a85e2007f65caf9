#include "blobconv.h"

QVariant BlobConv::decode(const SlotValue &value) const
{
    return value.blob;
}

SlotValue BlobConv::encode(const QVariant &value) const
{
    QByteArray bytes = value.toByteArray();
    if (bytes.isNull())
        bytes = QByteArray(""); // still a blob value, of length 0
    return SlotValue(bytes);
}
