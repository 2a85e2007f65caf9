#pragma once

#include <QString>

// Tests and benchmarks that open network sockets run only in a private
// network namespace (./test makes one): never on the machine's own network,
// where discovery would send multicast on the real interfaces.
namespace PrivateNetwork {
// True when this process's network namespace is not the machine's own: it
// differs from that of process 1 (when that can be read), and it has no
// interface but loopback. Otherwise false, and `why` says what was found and
// that the program runs through ./test.
bool check(QString *why);
} // namespace PrivateNetwork

// In a Qt test: fails the test function (in initTestCase, the whole test)
// outside a private network namespace.
#define CARDELA_REQUIRE_PRIVATE_NETWORK()                                                                            \
    do {                                                                                                             \
        QString privateNetworkWhy;                                                                                   \
        QVERIFY2(PrivateNetwork::check(&privateNetworkWhy), qPrintable(privateNetworkWhy));                          \
    } while (false)
