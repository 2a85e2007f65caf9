// libFuzzer target for the OSC request handler: the bytes are one datagram,
// decoded by liblo as the server does and handled against a system of
// virtual machines (a processor and an amplifier, a group of both), as an
// allowed peer; half the inputs are handled read-only. Answers are encoded
// as they would be sent. The system's discovery needs a network: the target
// moves itself into a private network namespace first and stops if it cannot.
#include <QCoreApplication>
#include <QHostAddress>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <unistd.h>

#include "fuzzapplication.h"
#include "group.h"
#include "machine.h"
#include "oscmessage.h"
#include "oscpeerfilter.h"
#include "oscrequesthandler.h"
#include "oscsubscriptions.h"
#include "system.h"

namespace {
System *fuzzSystem = nullptr;
OscRequestHandler *handler = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (::unshare(getuid() == 0 ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        std::perror("fuzz_oscrequest: cannot make a private network namespace");
        std::abort();
    }
    startFuzzApplication(argc, argv);
    ComMessage::registerMetaType();
    fuzzSystem = new System(nullptr, ComClientTiming(), 0);
    fuzzSystem->actionSetNetworkEnabled(false);
    fuzzSystem->actionAddVirtualMachine();
    fuzzSystem->actionAddVirtualMachine();
    Machine *amp = fuzzSystem->machineMap().last();
    amp->actionSetModel(QStringLiteral("ArcoS"));
    fuzzSystem->actionAddGroup();
    Group *group = fuzzSystem->groupMap().first();
    group->actionToggleMachineModule(fuzzSystem->machineMap().first(), 0);
    group->actionToggleMachineModule(amp, 1);
    handler = new OscRequestHandler(fuzzSystem);
    handler->setPeerFilter(OscPeerFilter(QHostAddress::LocalHost, QString()));
    QObject::connect(handler, &OscRequestHandler::reply, [](const OscPeer &, const OscMessage &message) {
        if (message.encode().isEmpty())
            std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray datagram(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    OscMessage message;
    QString why;
    if (!OscMessage::decode(datagram, &message, &why))
        return 0;
    handler->setReadOnly(data[0] & 1);
    handler->handle(OscPeer { QHostAddress::LocalHost, 9000 }, message);
    QCoreApplication::processEvents();
    // Without an event loop, what the input had deleted later would never go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each subscription is matched against every value of the system when
    // the set changes: kept across inputs, they would make every later
    // subscribe input slower. One input's own subscriptions are enough.
    handler->subscriptions()->clear();
    return 0;
}
