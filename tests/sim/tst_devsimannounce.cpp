// The simulator as a real UDP peer: one process playing several devices on
// host 2 answers each discovery request from host 1 with one announce per device.
#include <QtTest>

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "labrig.h"
#include "nddpmessage.h"
#include "netlab.h"

// Checks that one simulator process answers discovery for each device it plays. A JSON list goes
// to the simulator on host 2, and a multicast socket on host 1 sends requests and gathers the
// announces that come back. The first round checks handles, names, models and addresses by
// position, so the order of the answers counts. The second round mixes in a set-offline request
// and shows that it is neither answered nor counted. The simulator's own log confirms how many
// requests it saw.
class TestDevsimAnnounce : public QObject
{
    Q_OBJECT
private slots:
    void answersEveryRequestForEveryDevice();
};

void TestDevsimAnnounce::answersEveryRequestForEveryDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("devices.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"devices": [
        {"model": "SkuaLF", "handle": "0x0100", "name": "Sub", "firmware": 300, "count": 2},
        {"model": "Pelion", "handle": 9, "name": "Rack", "address": "10.77.0.99"}]})");
    file.close();
    // The simulator reads the list itself: its object form, counts and addresses.
    LabRig rig;
    LabRig::Options options;
    // The list file makes the process play three devices: 0x0100 and 0x0101 from the count of 2,
    // and handle 9. The rig itself is told of the first one, whose handle then finds the process.
    options.hostCommandLine[2] = QStringList { "--devices", file.fileName() };
    options.readyText = "listening on eth0";
    QVERIFY2(rig.start({ { 0x0100, "ArcoLF", "Sub" } }, options), qPrintable(rig.error()));
    NetLab &lab = rig.lab();
    QProcess *sim = rig.simulator(0x0100);
    QUdpSocket socket;
    const QHostAddress group(QStringLiteral("239.254.10.2"));
    const QNetworkInterface eth0 = QNetworkInterface::interfaceFromName(QStringLiteral("eth0"));
    // IPv4 multicast needs a socket bound to the IPv4 wildcard address. ShareAddress lets other
    // sockets use the same port beside this one.
    QVERIFY(socket.bind(QHostAddress(QHostAddress::AnyIPv4), 6002, QUdpSocket::ShareAddress));
    QVERIFY(socket.joinMulticastGroup(group, eth0));
    socket.setMulticastInterface(eth0);
    lab.leave();

    const QByteArray request = NddpMessage::discoveryRequest();
    QCOMPARE(socket.writeDatagram(request, group, 6002), qint64(request.size()));

    QList<NddpMessage> announces;
    const auto collect = [&] {
        // Several announces can wait behind one readyRead, and the signal does not come again
        // while datagrams are left unread, so the queue is emptied each time.
        while (socket.hasPendingDatagrams()) {
            const QByteArray data = socket.receiveDatagram().data();
            // The socket belongs to the group it sends to, so its own requests can come back to
            // it; the kind check keeps them out of the list.
            if (NddpMessage::kindOf(data) == NddpMessage::Kind::Announce)
                announces.append(NddpMessage::fromAnnounce(data));
        }
    };
    // Connecting after the request was sent loses nothing: readyRead is delivered from the event
    // loop, which first runs in the waits below.
    connect(&socket, &QUdpSocket::readyRead, this, collect);
    QTRY_VERIFY_WITH_TIMEOUT(lab.output(sim).contains("request 1 from 10.77.0.1: 3 announces sent"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(announces.size(), 3, 10000);

    QCOMPARE(announces.at(0).handle, quint16(0x0100));
    QCOMPARE(announces.at(1).handle, quint16(0x0101));
    QCOMPARE(announces.at(1).oemName, QStringLiteral("Sub 2"));
    QCOMPARE(announces.at(1).model, QStringLiteral("ArcoLF"));
    QCOMPARE(announces.at(1).firmwareVersion(), quint16(300));
    // Without an address in the list a device announces the host's own; the Pelion announces the
    // one it was given.
    QCOMPARE(announces.at(1).ipAddress, lab.hostAddress(2));
    QCOMPARE(announces.at(2).handle, quint16(9));
    QCOMPARE(announces.at(2).model, QStringLiteral("Pelion"));
    QCOMPARE(announces.at(2).ipAddress, QHostAddress(QStringLiteral("10.77.0.99")));

    // A second request, a second set of answers; set-offline requests are not for devices.
    socket.writeDatagram(NddpMessage::offlineRequest(), group, 6002);
    socket.writeDatagram(request, group, 6002);
    QTRY_COMPARE_WITH_TIMEOUT(announces.size(), 6, 10000);
    QVERIFY(lab.output(sim).contains("request 2 from 10.77.0.1: 3 announces sent"));
    // The offline request went out before the second discovery request, so had it been counted,
    // that one would have been number 3.
    QVERIFY(!lab.output(sim).contains("request 3"));
}

QTEST_GUILESS_MAIN(TestDevsimAnnounce)
#include "tst_devsimannounce.moc"
