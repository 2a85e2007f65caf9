#include "doubleparaminterface.h"

#include <QQmlEngine>

// Interfaces have no QObject parent; the model that publishes one owns it,
// never the QML engine.
DoubleParamInterface::DoubleParamInterface()
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}
