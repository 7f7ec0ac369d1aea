// The functions the event loop runs on behalf of main: a message from a second instance, the
// main window's creation, its native set-up and its activation after a forwarded message.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QObject;
class QQmlApplicationEngine;
class QWindow;

namespace KOV {

// Whether a text is a sign-in return: it starts with the sign-in scheme and ":".
bool IsSignInReturn(const QString& text);

// The sign-in return among a launch's arguments (the program path first): the first argument after
// it that is one; empty when there is none.
QString SignInReturnArgument(const QStringList& arguments);

// What a second launch forwards to the running instance: its sign-in return alone, nothing else of
// its command line; without one the program path, which only asks for the main window.
QString ForwardedMessage(const QStringList& arguments);

// A later launch that found the running instance by its lock in the data folder (there is no private
// folder for the hand-off) ends: logs why (no log file is open, so the line reaches standard error)
// and gives the exit code, 1 when it carried a sign-in return, which cannot be delivered, else 0.
int EndLaunchWithoutHandOff(const QStringList& arguments);

// Deletes the reply socket; a non-empty message (a sign-in return or a plain second launch) closes
// any open menu first, then shows the main window, raises it and activates it 300 ms later. Only a
// sign-in return reaches the sign-in callback parser, after the menu closed (it may wait for the
// keyring).
void OnSecondaryInstanceMessage(QQmlApplicationEngine& engine, const QString& message, QObject* socket);

// When the main window's root object could not be created, makes the event loop return -1 as
// soon as it runs.
void OnQmlObjectCreated(const QUrl& mainWindowUrl, QObject* object, const QUrl& url);

// The native set-up of the main window (colour space, frameless chrome).
void SetupMainWindowChrome(QWindow* window);

// Asks for the window's activation.
void ActivateMainWindow(QWindow* window);

}  // namespace KOV
