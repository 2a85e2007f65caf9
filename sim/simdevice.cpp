/*
 * Fills in a simulated device's announce message, using the interface's address where the device
 * has none of its own.
 */
#include "simdevice.h"

NddpMessage SimDevice::announce(const QHostAddress &interfaceAddress) const
{
    NddpMessage msg;
    msg.ipAddress = address.isNull() ? interfaceAddress : address;
    msg.secondAddress = interfaceAddress;
    msg.handle = handle;
    msg.oemName = name;
    msg.text2 = QStringLiteral("vossa-devsim");
    msg.model = NddpMessage::reportedModelName(model);
    msg.word2 = firmware;
    return msg;
}
