#include "selectparaminterface.h"

#include <QQmlEngine>

// Interfaces have no QObject parent; the model that publishes one owns it,
// never the QML engine.
SelectParamInterface::SelectParamInterface()
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}
