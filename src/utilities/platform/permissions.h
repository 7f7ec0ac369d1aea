// Whether the application holds one of the privacy permissions a desktop may ask for, and the
// application's own alert that explains the screen-capture permission. On this platform only
// screen capture can be missing; it is probed by grabbing one pixel of the primary screen.
#pragma once

#include <functional>

#include "kov_build_config.h"

enum MacPermissionType : int {
  MacPermissionMicrophone = 0,
  MacPermissionCamera = 1,
  MacPermissionAccessibility = 2,
  MacPermissionScreenCapture = 3,
};

// Status scale of the answers.
enum MacPermissionStatus : int {
  MacPermissionNotDetermined = 0,
  MacPermissionRestricted = 1,
  MacPermissionDenied = 2,
  MacPermissionGranted = 3,
};

// The status of one permission (0 to 3). Never blocks; with `prompt` a missing screen-capture
// permission shows the application's alert from the second asking on. Call on the GUI thread.
int CheckPermissionWithPrompt(MacPermissionType type, bool prompt);
// The screen-capture check alone (3 or 2), without the log line.
int CheckScreenRecordingPermission(bool prompt);
// Shows the alert explaining the screen-capture permission, queued: after the caller returned.
void requestScreenCapturePermission();

#if KOV_TEST_SEAMS
// Replaces the screen probe (true: capture works); an empty function restores the real one.
void SetScreenCaptureProbeForTest(std::function<bool()> probe);
// Forgets that the screen-capture permission was asked for before.
void ResetScreenCaptureAskedForTest();
#endif
