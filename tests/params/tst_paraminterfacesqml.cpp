/*
 * Builds a set of parameter objects in C++ and hands them to a Qt Quick Test run, whose QML test
 * cases then reach them by context property name. The test runner calls qmlEngineAvailable()
 * before it loads the QML, and there the lease is made first, since each machine-backed object is
 * constructed on it. The class keeps ownership throughout, because a context property does not
 * take it. After the run, cleanupTestCase() takes the lease-bound objects down in a fixed order.
 */
#include <QtQuickTest>

#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

#include "boolmachineparameter.h"
#include "codectable.h"
#include "constdoublevalue.h"
#include "constselectvalue.h"
#include "alwaysfalse.h"
#include "doublemachineparameter.h"
#include "selectmachineparameter.h"
#include "startup.h"
#include "stringmachineparameter.h"
#include "testleases.h"
#include "volatilestringparameter.h"

// Publishes one instance of each interface, machine-backed ones on an
// offline lease, as context properties of the QML test; a meter and a
// limiter lamp are paced for display, as the machine makes them.
class ParamQmlSetup : public QObject
{
    Q_OBJECT

public slots:
    // Found by name and signature through the meta-object, as is cleanupTestCase(): a renamed slot
    // would still compile but no longer be called.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        Startup::registerQmlTypes();
        m_lease = std::make_unique<OfflineTestLease>();
        m_bool = std::make_unique<BoolMachineParameter>(m_lease.get(), QStringLiteral("out/1/mute"));
        m_double = std::make_unique<DoubleMachineParameter>(m_lease.get(), QStringLiteral("out/1/gain"));
        m_meter = std::make_unique<DoubleMachineParameter>(m_lease.get(), QStringLiteral("out/1/meter"));
        m_meter->setPacedForDisplay(true);
        m_limiting = std::make_unique<BoolMachineParameter>(m_lease.get(),
                                                            QStringLiteral("out/1/limiter/tmax_gain_reduction"));
        m_limiting->setPacedForDisplay(true);
        m_string = std::make_unique<StringMachineParameter>(m_lease.get(), QStringLiteral("out/1/name"));
        m_select = std::make_unique<SelectMachineParameter>(m_lease.get(), QStringLiteral("out/1/output_type"),
                                                            CodecTable::outputTypes(), QStringLiteral("Analog"));
        m_constDouble = std::make_unique<ConstDoubleValue>(-12.5);
        m_constSelect = std::make_unique<ConstSelectValue>(QStringLiteral("Analog"));
        m_volatile = std::make_unique<VolatileStringParameter>();
        // Set before the object is published, so QML bindings see "fixed" from their first
        // evaluation.
        m_volatile->setValue(QStringLiteral("fixed"));

        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("boolParam"), m_bool.get());
        context->setContextProperty(QStringLiteral("doubleParam"), m_double.get());
        context->setContextProperty(QStringLiteral("meterParam"), m_meter.get());
        context->setContextProperty(QStringLiteral("limitingParam"), m_limiting.get());
        context->setContextProperty(QStringLiteral("stringParam"), m_string.get());
        context->setContextProperty(QStringLiteral("selectParam"), m_select.get());
        context->setContextProperty(QStringLiteral("constDouble"), m_constDouble.get());
        context->setContextProperty(QStringLiteral("constSelect"), m_constSelect.get());
        context->setContextProperty(QStringLiteral("volatileString"), m_volatile.get());
        // Comes from a shared accessor, so no member here holds it and cleanupTestCase() has
        // nothing to reset for it.
        context->setContextProperty(QStringLiteral("alwaysFalse"), AlwaysFalse::shared(0));
    }

    void cleanupTestCase()
    {
        // Interfaces unregister from the lease, so they go first.
        m_bool.reset();
        m_double.reset();
        m_meter.reset();
        m_limiting.reset();
        m_string.reset();
        m_select.reset();
        // The constant and volatile values were built without the lease, so they can outlive it
        // and go with this object.
        m_lease.reset();
    }

private:
    // Declared ahead of the objects built on it: members are destroyed in reverse order, so the
    // lease would go last even if cleanupTestCase() did not run.
    std::unique_ptr<OfflineTestLease> m_lease;
    std::unique_ptr<BoolMachineParameter> m_bool;
    std::unique_ptr<DoubleMachineParameter> m_double;
    std::unique_ptr<DoubleMachineParameter> m_meter;   // paced for display
    std::unique_ptr<BoolMachineParameter> m_limiting; // paced for display
    std::unique_ptr<StringMachineParameter> m_string;
    std::unique_ptr<SelectMachineParameter> m_select;
    std::unique_ptr<ConstDoubleValue> m_constDouble;
    std::unique_ptr<ConstSelectValue> m_constSelect;
    std::unique_ptr<VolatileStringParameter> m_volatile;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_paraminterfacesqml, ParamQmlSetup)
#include "tst_paraminterfacesqml.moc"
