/*
 * Decides once, at start-up, whether Qt Quick draws with OpenGL or with its software renderer. A
 * choice made in the environment ends the decision at once; otherwise a throwaway OpenGL context
 * is created to learn the renderer's name, and that name is matched against known software
 * rasterizers.
 */
#include "viewrenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace ViewRenderer {

bool isSoftwareRasterizer(const QString &glRenderer)
{
    // Case and surrounding blanks are ignored. The short "swr" must start the name, as those
    // letters could turn up inside another one.
    const QString name = glRenderer.trimmed().toLower();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe"))
        || name.contains(QLatin1String("software rasterizer")) || name.startsWith(QLatin1String("swr"))
        || name.contains(QLatin1String("gdi generic"));
}

bool backendChosenByUser()
{
    // A variable that is set but empty counts as no choice.
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE");
}

QString probeOpenGlRenderer()
{
    QOpenGLContext context;
    // The default format is used so that the probe asks for the kind of context windows get by
    // default.
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create())
        return QString();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return QString();
    // glGetString needs the context to be current and may return null; the text is copied before
    // the context is released.
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    // A context that gives no name still draws: OpenGL is kept for it.
    return renderer.isEmpty() ? QStringLiteral("unknown") : renderer;
}

bool chooseForThisMachine()
{
    if (backendChosenByUser()) {
        qInfo().noquote() << "Views drawn by the Qt Quick backend set in the environment:"
                          << qEnvironmentVariable("QT_QUICK_BACKEND", qEnvironmentVariable("QMLSCENE_DEVICE"));
        return false;
    }
    const QString renderer = probeOpenGlRenderer();
    // An empty name means no context and leads to the software renderer, whereas "unknown" passes
    // this test and keeps OpenGL.
    if (!renderer.isEmpty() && !isSoftwareRasterizer(renderer)) {
        qInfo().noquote() << "Views drawn with OpenGL on" << renderer;
        return false;
    }
    // Qt takes this setting only before the first QQuickWindow is constructed.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    if (renderer.isEmpty())
        qInfo() << "Views drawn by Qt Quick's software renderer: no OpenGL context could be made";
    else
        qInfo().noquote() << "Views drawn by Qt Quick's software renderer, which repaints only what changed:"
                          << "OpenGL here is the software rasterizer" << renderer;
    return true;
}

} // namespace ViewRenderer
