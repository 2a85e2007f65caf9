// libFuzzer target for the device messages the application receives: the
// in-place decoder of value reports and batches (against every model's slot
// map) and the record reader, on any bytes, must stay inside the payload.
// A connection decodes with its slot cache, kept from frame to frame: here
// one cache lives across all inputs, and what it decodes must be what the
// decoder without it finds.
#include <QByteArray>
#include <QVector>
#include <QLoggingCategory>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#include "comcodec.h"
#include "devicemessage.h"
#include "slotmap.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Bad input logs by design; formatted, but not written.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // A copy, so the sanitizer sees reads past the end of the real bytes.
    const QByteArray payload(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const QStringList &models = SlotMap::modelNames();
    const SlotMap &map = SlotMap::slotMapForModel(models.at(data[0] % models.size()));
    QVector<ComMessage> plain, cached;
    ComCodec::decode(payload.constData(), payload.size(), map, [&](const ComMessage &m) { plain.append(m); });
    static ComCodec::SlotCache cache;
    ComCodec::decode(
        payload.constData(), payload.size(), map, [&](const ComMessage &m) { cached.append(m); }, &cache);
    if (plain.size() != cached.size())
        __builtin_trap();
    // The cache only chooses the slot; the same slot decodes the same bytes
    // alike (and record values have no equality to compare with).
    for (int i = 0; i < plain.size(); ++i) {
        if (plain[i].name != cached[i].name || plain[i].slotIndex != cached[i].slotIndex
            || plain[i].value.userType() != cached[i].value.userType())
            __builtin_trap();
    }
    DeviceMessage::fromBytes(payload);
    return 0;
}
