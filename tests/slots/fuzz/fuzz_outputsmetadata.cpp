// libFuzzer target: OutputsMetadataConv::decode on arbitrary device blobs.
#include <cstddef>
#include <cstdint>

#include <QtGlobal>

#include "outputsmetadataconv.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Malformed blobs log by design; keep the run quiet and fast.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray blob(reinterpret_cast<const char *>(data), int(size));
    const OutputsMetadataConv conv;
    const QVariant value = conv.decode(SlotValue(blob));
    // What decodes must encode again without trouble.
    conv.encode(value);
    return 0;
}
