// libFuzzer target for the announce decoder: any bytes must classify and
// decode without reading out of bounds, and a decoded announce re-encodes
// into one that decodes the same way.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "nddpmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy, so the sanitizer sees reads past the end of the real bytes.
    const QByteArray datagram(reinterpret_cast<const char *>(data), int(size));
    NddpMessage::kindOf(datagram);
    const NddpMessage msg = NddpMessage::fromAnnounce(datagram);

    NddpMessage copy = msg;
    copy.model = NddpMessage::reportedModelName(msg.model);
    const NddpMessage again = NddpMessage::fromAnnounce(copy.toAnnounce());
    if (again.handle != msg.handle || again.model != msg.model || again.oemName != msg.oemName
        || again.ipAddress != msg.ipAddress || again.word2 != msg.word2)
        std::abort();
    return 0;
}
