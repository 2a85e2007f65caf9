#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

#include <memory>

#include "oscremote.h"
#include "oscrequesthandler.h"
#include "oscserver.h"
#include "oscsettings.h"
#include "privatenetwork.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

// The "Remote control" section of the preferences panel in the real window:
// it shows the settings in force, its switches and fields store them and
// restart the server, and it lists the subscribers.
class TstOscPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void switchesAndFieldsStoreTheSettings();

private:
    void type(const QString &field, const QString &text) { QVERIFY(m_ui->typeInto(field, text)); }
    QString text(const QString &name) const { return m_ui->text(name); }

    std::unique_ptr<System> m_system;
    std::unique_ptr<OscRemote> m_remote;
    std::unique_ptr<WindowDriver> m_ui;
};

void TstOscPreferences::initTestCase()
{
    // The system behind the window starts discovery; the server listens on loopback.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    CARDELA_PREPARE_WINDOW_TEST();
    // A settings file of this test's own.
    QCoreApplication::setOrganizationName(QStringLiteral("Vossa"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_oscpreferences"));
    QSettings().clear();
    m_system = std::make_unique<System>();
    m_remote = std::make_unique<OscRemote>(m_system.get());
    m_remote->start();
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    m_ui->setContextProperty(QStringLiteral("oscRemote"), m_remote.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
}

void TstOscPreferences::cleanupTestCase()
{
    // The window goes first because it uses the other two, and the system last. Resetting an empty
    // pointer does nothing, so this also works when initTestCase() skipped before creating them.
    m_ui.reset();
    m_remote.reset();
    m_system.reset();
}

void TstOscPreferences::switchesAndFieldsStoreTheSettings()
{
    QVERIFY(m_ui->click(QStringLiteral("logoButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("preferenceTab")));
    QVERIFY(m_ui->isShown(QStringLiteral("remoteControlSection")));
    QCOMPARE(text("oscStatusText"), QStringLiteral("Off"));
    QCOMPARE(text("oscPortField"), QStringLiteral("9210"));
    QCOMPARE(text("oscBindField"), QStringLiteral("127.0.0.1"));
    QCOMPARE(text("oscSubscribersText"), QStringLiteral("none"));

    QVERIFY(m_ui->click(QStringLiteral("oscEnabledSwitch")));
    // The QTRY macros keep the event loop running while they wait, so effects that arrive after
    // the click are seen too.
    QTRY_VERIFY(m_remote->running());
    QCOMPARE(text("oscStatusText"), QStringLiteral("Listening on 127.0.0.1:9210"));
    QCOMPARE(QSettings().value(QLatin1String(OscSettings::EnabledKey)).toBool(), true);

    type(QStringLiteral("oscPortField"), QStringLiteral("9311"));
    QTRY_COMPARE(m_remote->port(), 9311);
    QCOMPARE(m_remote->server()->port(), quint16(9311));
    QCOMPARE(text("oscStatusText"), QStringLiteral("Listening on 127.0.0.1:9311"));
    QCOMPARE(QSettings().value(QLatin1String(OscSettings::PortKey)).toInt(), 9311);
    // Not a port: nothing changes.
    type(QStringLiteral("oscPortField"), QStringLiteral("99999"));
    // A port has 16 bits, so 99999 lies above the highest value, 65535. Waiting until the field
    // shows 9311 again makes sure the entry was handled before the port is checked.
    QTRY_COMPARE(text("oscPortField"), QStringLiteral("9311"));
    QCOMPARE(m_remote->port(), 9311);

    type(QStringLiteral("oscPeersField"), QStringLiteral("10.0.0.0/24"));
    QTRY_COMPARE(QSettings().value(QLatin1String(OscSettings::AllowedPeersKey)).toString(),
        QStringLiteral("10.0.0.0/24"));

    QVERIFY(m_ui->click(QStringLiteral("oscReadOnlySwitch")));
    QTRY_VERIFY(m_remote->readOnly());
    QVERIFY(m_remote->handler()->readOnly());
    QCOMPARE(QSettings().value(QLatin1String(OscSettings::ReadOnlyKey)).toBool(), true);

    // A subscriber shows with its address.
    m_remote->handler()->setPeerFilter(OscPeerFilter(QHostAddress::LocalHost, QString()));
    // The message is handed straight to the handler, so no socket takes part. It is accepted
    // although read-only is on: subscribing changes no parameter. The peer's address and port and
    // the path argument make up the line expected below.
    m_remote->handler()->handle(OscPeer { QHostAddress::LocalHost, 5000 },
        OscMessage { QStringLiteral("/vossa/subscribe"),
            { OscArgument::text(QStringLiteral("/vossa/system/mute_all")) } });
    QTRY_COMPARE(text("oscSubscribersText"), QStringLiteral("127.0.0.1:5000 /vossa/system/mute_all"));

    // The same switch now turns the server off, which must also empty the list of subscribers.
    QVERIFY(m_ui->click(QStringLiteral("oscEnabledSwitch")));
    QTRY_VERIFY(!m_remote->running());
    QCOMPARE(text("oscStatusText"), QStringLiteral("Off"));
    QCOMPARE(text("oscSubscribersText"), QStringLiteral("none"));
}

QTEST_MAIN(TstOscPreferences)
#include "tst_oscpreferences.moc"
