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

    // A Canvas function that strokes one curve, for the comparison with
    // CurveItem: stroke(ctx, curve, colour, width).
    static constexpr const char *canvasStroke = R"(
        function stroke(ctx, curve, colour, width) {
            var xs = curve.xPixValues
            var ys = curve.yPixValues
            ctx.strokeStyle = colour
            ctx.lineWidth = width
            ctx.beginPath()
            for (var i = 0; i < xs.length; ++i) {
                if (i === 0) ctx.moveTo(xs[i], ys[i]); else ctx.lineTo(xs[i], ys[i])
            }
            ctx.stroke()
        }
)";

    BenchWindow() { Startup::registerQmlTypes(); }

    // Builds the scene (a Window at its root); false, with the error
    // printed, when it does not load.
    bool load(const QByteArray &source, const QUrl &url = QUrl())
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
