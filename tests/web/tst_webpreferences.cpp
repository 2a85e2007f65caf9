#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

#include <memory>

#include "privatenetwork.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "webpairing.h"
#include "webqrcode.h"
#include "webremote.h"
#include "webserver.h"
#include "websettings.h"
#include "windowdriver.h"

// The "Browser remote" section of the preferences panel in the real window:
// off and on loopback at first; its switches and fields store the settings
// and restart the server; the page's address as text and QR code; the PIN
// while a browser asks; paired browsers revoked by their button. The
// window's own notice of the PIN, over any view, for browsers asking over
// HTTP, closing when one pairs or the user refuses it.
class TstWebPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void switchesFieldsPinAndRevocation();
    void windowShowsThePinUntilPairedOrRefused();

private:
    // A POST of the pairing page to the running server: the status and the JSON answer.
    int post(const QString &path, const QJsonObject &body, QJsonObject *answer = nullptr);
    void type(const QString &field, const QString &text) { QVERIFY(m_ui->typeInto(field, text)); }
    QString text(const QString &name) const { return m_ui->text(name); }

    std::unique_ptr<System> m_system;
    std::unique_ptr<WebRemote> m_remote;
    std::unique_ptr<WindowDriver> m_ui;
};

void TstWebPreferences::initTestCase()
{
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    CARDELA_PREPARE_WINDOW_TEST();
    QCoreApplication::setOrganizationName(QStringLiteral("Vossa"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_webpreferences"));
    QSettings().clear();
    m_system = std::make_unique<System>();
    m_remote = std::make_unique<WebRemote>(m_system.get());
    m_remote->start();
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    m_ui->setContextProperty(QStringLiteral("webRemote"), m_remote.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
}

void TstWebPreferences::cleanupTestCase()
{
    m_ui.reset();
    m_remote.reset();
    m_system.reset();
}

void TstWebPreferences::switchesFieldsPinAndRevocation()
{
    QVERIFY(m_ui->click(QStringLiteral("logoButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("preferenceTab")));
    QVERIFY(m_ui->isShown(QStringLiteral("webRemoteSection")));
    // Off, and on loopback only, until the user says otherwise.
    QVERIFY(!m_remote->running());
    QCOMPARE(text("webStatusText"), QStringLiteral("Off"));
    QCOMPARE(text("webPortField"), QStringLiteral("9280"));
    QCOMPARE(text("webBindField"), QStringLiteral("127.0.0.1"));
    QVERIFY(!m_ui->item(QStringLiteral("webQrCode"))->isVisible());

    QVERIFY(m_ui->click(QStringLiteral("webEnabledSwitch")));
    QTRY_VERIFY(m_remote->running());
    QCOMPARE(QSettings().value(QLatin1String(WebSettings::EnabledKey)).toBool(), true);
    type(QStringLiteral("webPortField"), QStringLiteral("9381"));
    QTRY_COMPARE(m_remote->server()->port(), quint16(9381));
    QCOMPARE(
        text("webStatusText"), QStringLiteral("Listening on 127.0.0.1:9381\nPage: http://127.0.0.1:9381/"));
    type(QStringLiteral("webBindField"), QStringLiteral("not an address"));
    QTRY_COMPARE(text("webBindField"), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_remote->bindAddress(), QStringLiteral("127.0.0.1"));
    // The QR code holds the page's address.
    const WebQrCode code = WebQrCode::encode(QStringLiteral("http://127.0.0.1:9381/"));
    QVERIFY(code.size >= 21);
    QTRY_VERIFY(m_ui->item(QStringLiteral("webQrCode"))->isVisible());
    QCOMPARE(m_remote->qrSize(), code.size);
    QCOMPARE(m_remote->qrModules().size(), code.modules.size());
    for (int i = 0; i < code.modules.size(); ++i)
        QCOMPARE(m_remote->qrModules().at(i).toBool(), code.modules.at(i));

    QVERIFY(m_ui->click(QStringLiteral("webReadOnlySwitch")));
    QTRY_VERIFY(m_remote->readOnly());
    QCOMPARE(QSettings().value(QLatin1String(WebSettings::ReadOnlyKey)).toBool(), true);

    // A browser asks: its PIN shows until it pairs.
    const QString id = m_remote->pairing()->request(QStringLiteral("127.0.0.1"), QStringLiteral("Tablet"));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("webPinText")));
    QCOMPARE(text("webPinText"), m_remote->pendingPin());
    QVERIFY(!m_remote->pairing()->confirm(id, m_remote->pendingPin()).isEmpty());
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("webPinText")));
    m_remote->pairing()->request(QStringLiteral("127.0.0.2"), QStringLiteral("Phone"));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("webCancelPairingButton")));
    QVERIFY(m_ui->click(QStringLiteral("webCancelPairingButton")));
    QTRY_VERIFY(m_remote->pendingPin().isEmpty());

    QCOMPARE(m_remote->clients().size(), 1);
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("webRevokeButton0")));
    QVERIFY(m_ui->click(QStringLiteral("webRevokeButton0")));
    QTRY_VERIFY(m_remote->clients().isEmpty());
    QVERIFY(QSettings().value(QLatin1String(WebPairing::TokensKey)).toList().isEmpty());

    QVERIFY(m_ui->click(QStringLiteral("webEnabledSwitch")));
    QTRY_VERIFY(!m_remote->running());
    QCOMPARE(text("webStatusText"), QStringLiteral("Off"));
}

int TstWebPreferences::post(const QString &path, const QJsonObject &body, QJsonObject *answer)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_remote->port()).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return -1;
    if (answer)
        *answer = QJsonDocument::fromJson(reply->readAll()).object();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

void TstWebPreferences::windowShowsThePinUntilPairedOrRefused()
{
    m_remote->actionSetEnabled(true);
    QTRY_VERIFY(m_remote->running());
    QVERIFY(!m_ui->isShown(QStringLiteral("webPinNotice")));

    // A tablet asks over HTTP: the window shows its PIN; the tablet sends it back and pairs.
    QJsonObject answer;
    QCOMPARE(post(QStringLiteral("/pair/request"), { { QStringLiteral("client"), QStringLiteral("Tablet") } },
                 &answer),
        200);
    const QString tabletRequest = answer.value(QStringLiteral("request")).toString();
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("webPinNotice")));
    const QString pin = m_remote->pendingPin();
    QCOMPARE(text("webPinNoticePin"), pin);
    QVERIFY(text("webPinNoticeText").contains(QLatin1String("\"Tablet\"")));
    QCOMPARE(post(QStringLiteral("/pair/confirm"),
                 { { QStringLiteral("request"), tabletRequest }, { QStringLiteral("pin"), pin } }),
        200);
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("webPinNotice")));
    QCOMPARE(m_remote->clients().size(), 1);

    // Two ask; refusing the one shown shows the other, refusing that one closes the notice.
    QCOMPARE(post(QStringLiteral("/pair/request"), { { QStringLiteral("client"), QStringLiteral("Phone") } },
                 &answer),
        200);
    const QString phoneRequest = answer.value(QStringLiteral("request")).toString();
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("webPinNotice")));
    const QString phonePin = m_remote->pendingPin();
    m_remote->pairing()->request(QStringLiteral("127.0.0.2"), QStringLiteral("Laptop"));
    QTRY_VERIFY(text("webPinNoticeText").contains(QLatin1String("\"Laptop\"")));
    QVERIFY(m_ui->click(QStringLiteral("webPinNoticeRefuseButton")));
    QTRY_VERIFY(text("webPinNoticeText").contains(QLatin1String("\"Phone\"")));
    QCOMPARE(text("webPinNoticePin"), phonePin);
    QVERIFY(m_ui->click(QStringLiteral("webPinNoticeRefuseButton")));
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("webPinNotice")));
    // A refused browser cannot pair with the PIN it was shown.
    QCOMPARE(post(QStringLiteral("/pair/confirm"),
                 { { QStringLiteral("request"), phoneRequest }, { QStringLiteral("pin"), phonePin } }),
        403);
    QCOMPARE(m_remote->clients().size(), 1);
    m_remote->actionRevokeAll();
    m_remote->actionSetEnabled(false);
    QTRY_VERIFY(!m_remote->running());
}

QTEST_MAIN(TstWebPreferences)
#include "tst_webpreferences.moc"
