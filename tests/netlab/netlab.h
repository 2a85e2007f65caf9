#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

// A private test network: one switch namespace holding a bridge, and hosts
// 1..K, each a network namespace linked to the bridge by a veth pair, with
// address 10.77.0.<host>/24 on "eth0" and loopback up. Names carry the process
// id and a counter, so labs of concurrent runs never collide. Everything,
// programs included, is removed by the destructor, also after a failed test.
//
// Needs the right to create network namespaces: ./test runs the tests in a
// private network and mount namespace with its own /run/netns (as root, or as
// a normal user inside a user namespace). Refuses to start on the machine's
// own network (PrivateNetwork::check). A test that cannot build its lab fails.
class NetLab
{
public:
    enum class SetUp { Ready, NotPermitted, Failed };

    NetLab();
    ~NetLab();
    NetLab(const NetLab &) = delete;
    NetLab &operator=(const NetLab &) = delete;

    // On NotPermitted or Failed, `error` says why and nothing is left behind.
    SetUp setUp(int hosts, QString *error);

    int hostCount() const { return int(m_hosts.size()); }
    QString hostNamespace(int host) const;
    QHostAddress hostAddress(int host) const;

    // Starts `program` inside the host; its stdout and stderr are collected.
    QProcess *start(int host, const QString &program, const QStringList &args = {});
    // Everything the program wrote so far.
    QByteArray output(QProcess *process);
    // Ends the program (SIGTERM, then SIGKILL) and waits for it.
    void stop(QProcess *process);

    // Moves the calling thread into the host's network namespace: sockets
    // and interface lists it makes from then on belong to that host. Sockets
    // keep their namespace after leave().
    bool enter(int host);
    void leave();

    // Keeps the info line that every write to a device logs out of the
    // test's output, which ctest cuts beyond a limit.
    static void quietWriteLog();

private:
    struct Program;

    bool ip(const QStringList &args, QString *error);
    void tearDown();

    QString m_prefix;
    QString m_switch;
    std::vector<QString> m_hosts;
    std::vector<std::unique_ptr<Program>> m_programs;
    int m_originalNamespace = -1;
    bool m_entered = false;
};
