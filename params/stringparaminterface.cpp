#include "stringparaminterface.h"

#include <QQmlEngine>

// Interfaces have no QObject parent; the model that publishes one owns it,
// never the QML engine.
StringParamInterface::StringParamInterface()
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}
