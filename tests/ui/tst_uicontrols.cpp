// The shared controls in a real window, driven with real mouse and key
// events, bound to parameters of an offline machine.
#include <QtQuickTest>

#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

#include "doublemachineparameter.h"
#include "selectmachineparameter.h"
#include "codectable.h"
#include "startup.h"
#include "testleases.h"

// A stand-in carrying only what the controls read of the system.
class SystemStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString delayUnit MEMBER m_delayUnit NOTIFY delayUnitChanged)
    Q_PROPERTY(QObject *currentMachine READ currentMachine CONSTANT)

public:
    // Stays null for the whole run, so bindings on the current machine take their path for no
    // selection.
    QObject *currentMachine() const { return nullptr; }

signals:
    void delayUnitChanged();

private:
    // QML can write this through the MEMBER property; assigning a different unit emits
    // delayUnitChanged, assigning the same one does not.
    QString m_delayUnit = QStringLiteral("milliseconds");
};

class ControlsSetup : public QObject
{
    Q_OBJECT

public slots:
    // Qt Quick Test finds this slot by name and calls it before the test's QML is loaded, so the
    // types and context properties exist when the first bindings run.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        Startup::registerQmlTypes();
        // Has to exist before the parameters, since each of them is built on the raw lease
        // pointer.
        m_lease = std::make_unique<OfflineTestLease>();
        m_gain = std::make_unique<DoubleMachineParameter>(m_lease.get(), QStringLiteral("out/1/gain"));
        m_frequency = std::make_unique<DoubleMachineParameter>(m_lease.get(), QStringLiteral("out/1/high_pass/freq"));
        m_delay = std::make_unique<DoubleMachineParameter>(m_lease.get(), QStringLiteral("out/1/delay"));
        m_select = std::make_unique<SelectMachineParameter>(m_lease.get(), QStringLiteral("out/1/output_type"),
                                                            CodecTable::outputTypes(), QStringLiteral("Analog"));
        QQmlContext *context = engine->rootContext();
        // The context takes no ownership; the unique_ptr members keep these objects alive while
        // QML uses them.
        context->setContextProperty(QStringLiteral("gainParam"), m_gain.get());
        context->setContextProperty(QStringLiteral("frequencyParam"), m_frequency.get());
        context->setContextProperty(QStringLiteral("delayParam"), m_delay.get());
        context->setContextProperty(QStringLiteral("selectParam"), m_select.get());
        // The views read the delay unit and the selected machine from here.
        context->setContextProperty(QStringLiteral("system"), &m_system);
    }

    void cleanupTestCase()
    {
        // Parameters go before the lease because they were constructed with a pointer to it.
        m_gain.reset();
        m_frequency.reset();
        m_delay.reset();
        m_select.reset();
        m_lease.reset();
    }

private:
    // Declared ahead of the parameters so that plain destruction, which runs in reverse order of
    // declaration, also ends with the lease.
    std::unique_ptr<OfflineTestLease> m_lease;
    std::unique_ptr<DoubleMachineParameter> m_gain;
    std::unique_ptr<DoubleMachineParameter> m_frequency;
    std::unique_ptr<DoubleMachineParameter> m_delay;
    std::unique_ptr<SelectMachineParameter> m_select;
    SystemStandIn m_system;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_uicontrols, ControlsSetup)
#include "tst_uicontrols.moc"
