// libFuzzer target for the device messages the application receives: the
// in-place decoder of value reports and batches (against every model's slot
// map) and the record reader, on any bytes, must stay inside the payload.
#include <QByteArray>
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
    int reports = 0;
    ComCodec::decode(payload.constData(), payload.size(), map, [&](const ComMessage &) { ++reports; });
    DeviceMessage::fromBytes(payload);
    return 0;
}
