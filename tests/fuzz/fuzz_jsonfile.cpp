// libFuzzer target for the file module's reader: any bytes, as plain JSON
// or as a compressed buffer, give a document or an error, never a crash.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "jsonfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    JsonFile::decode(bytes, false);
    JsonFile::decode(bytes, true);
    return 0;
}
