// The main window's word on who else wants the network, with real mouse
// events: a second instance on this computer starts offline and takes the
// network over from the notice; a machine whose handle two devices claim
// shows it.

#include "instancelock.h"
#include "machine.h"
#include "privatenetwork.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Filled by the message handler, emptied by open() and judged in cleanup(), so a QML warning fails
// the case that raised it.
QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;

// Qt takes a plain function here, hence the file-level state. A message counts only if it is a
// warning whose text contains ".qml"; every message is still passed on to the handler that was
// installed before.
void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String(".qml")))
        qmlWarnings.append(message);
    previousHandler(type, context, message);
}
} // namespace

class TestNetworkNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void secondLocalInstanceTakesOverFromNotice();
    void addressClashShownOnMachine();

private:
    bool open(InstanceLock *lock);

    // Members are destroyed in reverse order, so the directory outlives the locks whose file lies
    // in it.
    QTemporaryDir m_runtime;
    std::unique_ptr<InstanceLock> m_first;
    std::unique_ptr<InstanceLock> m_second;
    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
};

void TestNetworkNotice::initTestCase()
{
    // The system behind the window starts discovery.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    CARDELA_PREPARE_WINDOW_TEST();
    QVERIFY(m_runtime.isValid());
    previousHandler = qInstallMessageHandler(collectQmlWarnings);
}

// Builds a fresh system and window around the lock, which stays owned by the test; null runs the
// system without one.
bool TestNetworkNotice::open(InstanceLock *lock)
{
    qmlWarnings.clear();
    m_system = std::make_unique<System>(
        nullptr, ComClientTiming(), System::DefaultOverlaysCheckDelayMs, SystemTiming(), lock);
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    QString error;
    if (!m_ui->load(&error))
        qWarning() << "the window did not load:" << error;
    return error.isEmpty();
}

// Takes things down users first: the window was given a raw pointer to the system, and the system
// one to the second lock. The warnings are checked last so that those raised during teardown count
// too.
void TestNetworkNotice::cleanup()
{
    m_ui.reset();
    m_system.reset();
    m_second.reset();
    m_first.reset();
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(QLatin1Char('\n'))));
}

void TestNetworkNotice::secondLocalInstanceTakesOverFromNotice()
{
    const QString path = m_runtime.filePath(QStringLiteral("vossa-cardela.lock"));
    m_first = std::make_unique<InstanceLock>(path);
    QVERIFY(m_first->tryAcquire());
    // Two lock objects on one path stand in for two running instances, which lets the test look at
    // both ends of the handover.
    m_second = std::make_unique<InstanceLock>(path);
    QVERIFY(open(m_second.get()));
    QVERIFY(!m_system->networkEnabled());
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("networkNotice")));
    QVERIFY(m_ui->item(QStringLiteral("networkNoticeText"))
                ->property("text")
                .toString()
                .contains("this computer"));

    QVERIFY(m_ui->click(QStringLiteral("networkNoticeOnButton")));
    QTRY_VERIFY(m_system->networkEnabled());
    // Checked without waiting: once the network is reported enabled, the lock must already have
    // changed hands.
    QVERIFY(m_second->isHeld());
    QVERIFY(!m_first->isHeld());
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("networkNotice")));
}

void TestNetworkNotice::addressClashShownOnMachine()
{
    QVERIFY(open(nullptr));
    QVERIFY(!m_ui->isShown(QStringLiteral("networkNotice")));
    m_system->actionAddVirtualMachine();
    Machine *machine = m_system->machineMap().last();
    // Waits until the mask item exists, so that the check for it being hidden concerns a mask
    // already built.
    QTRY_VERIFY(m_ui->item(QStringLiteral("addressClashMask")));
    QVERIFY(!m_ui->isShown(QStringLiteral("addressClashMask")));
    machine->setClashAddress(QStringLiteral("10.77.0.9"));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("addressClashMask")));
    // A virtual machine has no device to move: the button changes nothing.
    QVERIFY(m_ui->click(QStringLiteral("acceptClashAddressButton")));
    QCOMPARE(machine->clashAddress(), QStringLiteral("10.77.0.9"));
    // An empty address ends the clash.
    machine->setClashAddress(QString());
    QTRY_VERIFY(!m_ui->isShown(QStringLiteral("addressClashMask")));
}

QTEST_MAIN(TestNetworkNotice)
#include "tst_networknotice.moc"
