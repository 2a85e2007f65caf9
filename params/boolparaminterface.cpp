#include "boolparaminterface.h"

#include <QQmlEngine>

// Interfaces have no QObject parent; the model that publishes one owns it,
// never the QML engine.
BoolParamInterface::BoolParamInterface()
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}
