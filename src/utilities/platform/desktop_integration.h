// Window and application integration with the desktop: the Dock hook, native window chrome,
// colour mode, bringing the application forward, full-screen detection, opening the installer
// and settings panes. A Linux desktop has no Dock, no Spaces and no settings panes that an
// application may open, so those functions log and return; the rest use what Qt offers.
// Functions that touch a window or the application object may be called from any thread: off
// the GUI thread they queue the same call onto it and return at once (GetUIColorMode waits).
#pragma once

#include <cstdint>
#include <string>

// Logs that there is no Dock-icon click on this platform; installs nothing.
void SetupDockClickEvent();
// The window's colour space is the desktop's already: nothing to do.
void disableColorSpaceConversion(uint64_t windowId);
// The frameless look comes from the window's own flags and QML: nothing to do.
void SetWindowFrameless(long windowId, bool borderless, bool resizable);
// True for a light window palette (lightness of the window colour at least 128), false for dark.
bool GetUIColorMode();
// There are no system settings panes to open: logs a warning.
void openSystemPreference(const std::string& pane);
// Fits the window (by native id) into the primary screen's available area and centres it there.
void screenChange(long windowId);
// Opens the file with its default application through the outside-action interface; false for
// an empty path or when the desktop refused it.
bool openPkg(const std::string& path);
// Always false here.
bool isMacos150Above();
// Always false here: the desktop has no full-screen Spaces.
bool isCurrentSpaceFullscreen();
// Raises and activates the first visible top-level window of the application (menus and tool
// tips skipped).
void forceActivateAppAndExitFullscreen();
// Logs; there is no script host to activate the application by name.
void forceActivateAppWithAppleScript();
