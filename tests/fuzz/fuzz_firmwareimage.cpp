// libFuzzer target for the firmware image reader (the application checks the
// image it sends, the simulated device the one it receives): any bytes give
// a check result, and a valid image written again reads back the same. The bytes
// are also tried with their length and CRC fields made right, so mutations
// reach the family and version fields behind the checksum.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "firmwareimage.h"

namespace {

void check(const QByteArray &bytes)
{
    FirmwareImage image;
    if (FirmwareImage::parse(bytes, &image) != FirmwareImage::Check::Valid)
        return;
    FirmwareImage again;
    if (FirmwareImage::parse(image.toBytes(), &again) != FirmwareImage::Check::Valid
        || again.family != image.family || again.version != image.version || again.payload != image.payload)
        std::abort();
}

void putU32(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    check(bytes);
    if (bytes.size() >= FirmwareImage::HeaderLength) {
        putU32(bytes, 24, quint32(bytes.size() - FirmwareImage::HeaderLength));
        putU32(bytes, 28, FirmwareImage::crc32(bytes.mid(FirmwareImage::HeaderLength)));
        check(bytes);
    }
    return 0;
}
