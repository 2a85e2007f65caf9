// The settings both remotes read from the store, as a user may write them by
// hand: the same text means the same for the OSC server and the browser
// remote, and what cannot be used falls back to the safe default.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "oscsettings.h"
#include "websettings.h"

// Feeds the same hand-written lines to both remotes and demands the same result from each. Every
// data row is written to two INI files, one with the osc key prefix and one with web, and read
// back through OscSettings and WebSettings. A second test goes the other way: it writes OSC
// settings to a store, reads them back, and checks that the browser remote finds nothing of its
// own in that store. The tests share no state, since each run works in its own temporary
// directory.
class TstRemoteSettings : public QObject
{
    Q_OBJECT

private slots:
    void readAsWritten_data();
    void readAsWritten();
    void writtenReadsBack();
};

namespace {

// The store a user left, with `lines` under [General] ("%1" stands for the
// remote's key prefix).
QString writeStore(const QTemporaryDir &dir, const QString &prefix, const QByteArray &lines)
{
    // The prefix names the file, so osc.conf and web.conf lie side by side in one directory
    // without overwriting each other.
    const QString path = dir.filePath(prefix + QStringLiteral(".conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // QSettings reads keys under [General] as keys without a group. For the prefix osc,
    // "%1_port=9400" becomes "osc_port=9400"; empty lines leave just the section header. The file
    // is closed when `file` goes out of scope, so the text is complete on disk before the caller
    // opens it.
    file.write("[General]\n" + QString::fromUtf8(lines).replace(QLatin1String("%1"), prefix).toUtf8() + "\n");
    return path;
}

} // namespace

void TstRemoteSettings::readAsWritten_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("enabled");
    // One row serves both classes, so it cannot name a default port that belongs to one of them.
    QTest::addColumn<int>("port"); // 0: the remote's default
    QTest::addColumn<QString>("bindAddress");
    QTest::addColumn<QString>("allowedPeers");

    QTest::newRow("nothing stored") << QByteArray() << false << 0 << "127.0.0.1"
                                    << "";
    QTest::newRow("all given") << QByteArray("%1_enabled=true\n%1_port=9400\n%1_bind_address=10.0.0.2\n"
                                             "%1_allowed_peers=10.0.0.7")
                               << true << 9400 << "10.0.0.2"
                               << "10.0.0.7";
    // QSettings splits an unquoted value at its commas into a string list, so the reader has to
    // join the parts again to arrive at this one text.
    QTest::newRow("peers as an unquoted list")
        << QByteArray("%1_allowed_peers=10.0.0.7, 10.0.1.0/24") << false << 0 << "127.0.0.1"
        << "10.0.0.7, 10.0.1.0/24";
    // Quotes keep the value one string, outer blanks included; the expected text has none, so
    // reading must trim it.
    QTest::newRow("peers quoted") << QByteArray("%1_allowed_peers=\" 10.0.0.7, 10.0.1.0/24 \"") << false << 0
                                  << "127.0.0.1"
                                  << "10.0.0.7, 10.0.1.0/24";
    // 70000 does not fit a 16-bit port. Cut to 16 bits it would become 4464, so the row also tells
    // falling back from wrapping round.
    QTest::newRow("port out of range") << QByteArray("%1_port=70000") << false << 0 << "127.0.0.1"
                                       << "";
    QTest::newRow("port not a number") << QByteArray("%1_port=high") << false << 0 << "127.0.0.1"
                                       << "";
    QTest::newRow("bind address not IPv4")
        << QByteArray("%1_bind_address=console.local") << false << 0 << "127.0.0.1"
        << "";
    // A key that is there but empty counts the same as a missing one and leads to the loopback
    // address.
    QTest::newRow("bind address empty") << QByteArray("%1_bind_address=") << false << 0 << "127.0.0.1"
                                        << "";
    // Listening on all interfaces is allowed, but just when it is written out; the blanks around
    // it do not spoil it.
    QTest::newRow("bind address padded")
        << QByteArray("%1_bind_address=\" 0.0.0.0 \"") << false << 0 << "0.0.0.0"
        << "";
}

void TstRemoteSettings::readAsWritten()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, enabled);
    QFETCH(int, port);
    QFETCH(QString, bindAddress);
    QFETCH(QString, allowedPeers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QSettings oscStore(writeStore(dir, QStringLiteral("osc"), lines), QSettings::IniFormat);
    const OscSettings osc = OscSettings::read(oscStore);
    const QSettings webStore(writeStore(dir, QStringLiteral("web"), lines), QSettings::IniFormat);
    const WebSettings web = WebSettings::read(webStore);

    QCOMPARE(osc.enabled, enabled);
    QCOMPARE(web.enabled, enabled);
    // A 0 in the row picks each class's own DefaultPort, while 9400 is compared as it stands.
    QCOMPARE(osc.port, port ? port : OscSettings::DefaultPort);
    QCOMPARE(web.port, port ? port : WebSettings::DefaultPort);
    QCOMPARE(osc.bindAddress, bindAddress);
    QCOMPARE(web.bindAddress, bindAddress);
    QCOMPARE(osc.allowedPeers, allowedPeers);
    QCOMPARE(web.allowedPeers, allowedPeers);
    // No row sets a read-only key, so both remotes must come out as not read-only throughout.
    QVERIFY(!osc.readOnly && !web.readOnly);
}

// What a remote writes it reads back the same, under its own keys only.
void TstRemoteSettings::writtenReadsBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings store(dir.filePath(QStringLiteral("both.conf")), QSettings::IniFormat);
    OscSettings osc;
    osc.enabled = true;
    osc.port = 9311;
    osc.bindAddress = QStringLiteral("10.0.0.2");
    osc.readOnly = true;
    // The comma is what makes this value delicate: it must return as the same text and not as a
    // split list.
    osc.allowedPeers = QStringLiteral("10.0.0.7, 10.0.1.0/24");
    osc.write(store);
    // QSettings holds changes back; sync() writes them out, so the status checked next covers the
    // writing as well.
    store.sync();
    QCOMPARE(store.status(), QSettings::NoError);

    const QSettings again(store.fileName(), QSettings::IniFormat);
    const OscSettings read = OscSettings::read(again);
    QCOMPARE(read.enabled, true);
    QCOMPARE(read.port, 9311);
    QCOMPARE(read.bindAddress, osc.bindAddress);
    QCOMPARE(read.readOnly, true);
    QCOMPARE(read.allowedPeers, osc.allowedPeers);
    // The browser remote's keys are its own: still off, on its own port.
    const WebSettings web = WebSettings::read(again);
    QCOMPARE(web.enabled, false);
    QCOMPARE(web.port, WebSettings::DefaultPort);
    QCOMPARE(web.readOnly, false);
}

QTEST_GUILESS_MAIN(TstRemoteSettings)
#include "tst_remotesettings.moc"
