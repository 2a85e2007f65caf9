#pragma once

#include <QString>

// How the views are drawn. Qt Quick's OpenGL renderer draws the whole window
// again for every frame. With a graphics processor that is cheap; where
// OpenGL is a software rasterizer (a machine or virtual machine without a
// usable graphics driver) the processor does all of it, and the monitoring
// view of a large show, which changes on every display tick, costs most of a
// core. Qt Quick's software renderer paints only what changed, so on those
// machines the views are drawn with it instead.
namespace ViewRenderer {

// Whether an OpenGL renderer's name is one of the software rasterizers
// (Mesa's llvmpipe, softpipe and swrast, OpenSWR, Windows' GDI Generic).
bool isSoftwareRasterizer(const QString &glRenderer);

// Whether the user chose Qt Quick's backend himself (QT_QUICK_BACKEND or
// QMLSCENE_DEVICE in the environment); that choice is kept.
bool backendChosenByUser();

// The name of the OpenGL renderer a window would get, or an empty string
// when no OpenGL context can be made. Needs the application object.
QString probeOpenGlRenderer();

// Picks the renderer for this machine before the first window is made and
// logs the choice. Returns whether the software renderer was chosen.
bool chooseForThisMachine();

} // namespace ViewRenderer
