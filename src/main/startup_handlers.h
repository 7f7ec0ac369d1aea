// The functions the event loop runs on behalf of main: a message from a second instance, the
// main window's creation, its native set-up and its activation after a forwarded message.
#pragma once

#include <QString>
#include <QUrl>

class QObject;
class QQmlApplicationEngine;
class QWindow;

namespace KOV {

// Deletes the reply socket; a non-empty message is the sign-in return (or a plain second launch):
// it is handed to the sign-in callback parser and the main window is shown, raised and activated
// 300 ms later.
void OnSecondaryInstanceMessage(QQmlApplicationEngine& engine, const QString& message, QObject* socket);

// When the main window's root object could not be created, makes the event loop return -1 as
// soon as it runs.
void OnQmlObjectCreated(const QUrl& mainWindowUrl, QObject* object, const QUrl& url);

// The native set-up of the main window (colour space, frameless chrome).
void SetupMainWindowChrome(QWindow* window);

// Asks for the window's activation.
void ActivateMainWindow(QWindow* window);

}  // namespace KOV
