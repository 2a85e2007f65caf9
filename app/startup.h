#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

#include <optional>

class QSettings;

// Pieces of start-up that do not need a running application.
namespace Startup {
extern const char *const organizationName;
extern const char *const organizationDomain;
extern const char *const applicationName;
extern const char *const softwareRenderingKey;
// The installed desktop entry's name (without ".desktop") and the icon's name
// in the icon theme, so that desktops match the window to its entry and icon.
extern const char *const desktopFileName;

// The window icon: the installed theme icon, else the logo carried inside.
QIcon windowIcon();

// The main window's minimum size for a screen's available area.
QSize minimumWindowSize(const QSize &available);

// The stored "force_software_rendering" choice; nothing when the key is absent.
std::optional<bool> forcedSoftwareRendering(const QSettings &settings);

// The text written on the splash screen.
QString splashText();

// Registers the model classes with the QML engine under "Cardela" 1.0.
void registerQmlTypes();
} // namespace Startup
