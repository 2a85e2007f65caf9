#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QUrl>

#include <cstdio>

#include "machine.h"
#include "machinetesthost.h"
#include "startup.h"

// A virtual Pelion (no network) and a scene of the EQ views in a window of
// its own, its QML types registered as the application registers them.
struct BenchWindow
{
    MachineTestHost host;
    Machine pelion { &host, 65536, QStringLiteral("Pelion") };
    QQmlEngine engine;
    QQmlComponent component { &engine };
    QScopedPointer<QObject> root;
    QQuickWindow *window = nullptr;

    BenchWindow() { Startup::registerQmlTypes(); }

    // Builds the scene (a Window at its root); false, with the error
    // printed, when it does not load.
    bool load(const char *source, const QUrl &url = QUrl())
    {
        component.setData(source, url);
        root.reset(component.create());
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        window = qobject_cast<QQuickWindow *>(root.data());
        return true;
    }
};
