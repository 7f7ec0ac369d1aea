// KOV::KOVApplication: the program's one application object, a single-instance application keyed
// by the application version. It adds the window icon, the sign-in return delivered as a
// file-open event (FileOpenFilter), the application-active flag of the settings store, the
// route from a language chosen in the UI to the translator, the start-up language, and how an open
// menu meets the focus moving and the program's windows showing.
#pragma once

#include <QObject>

#include "app/single_application/qtsingleapplication.h"

class QEvent;

namespace KOV {

// Consumes every file-open event sent to the application: for a non-empty URL every open menu
// closes, then the URL is handed to the sign-in callback parser (which may wait for the keyring)
// and the main window is asked to show itself.
class FileOpenFilter : public QObject {
  Q_OBJECT

 public:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class KOVApplication : public QtSingleApplication {
  Q_OBJECT

 public:
  KOVApplication(int& argc, char** argv);

  // Loads and installs the translation of the configured language, or of the system language
  // (stored when it differs). A downloaded translation that fails to load falls back to the
  // shipped one of the same language.
  void SetLanguage();
  // Starts the check for a newer downloadable translation.
  static void UpdateTranslation();
  // Registers the Gilroy text fonts and makes "Gilroy" the application font (unused: the QML
  // theme chooses its own fonts).
  void SetFont();

  // An open menu that holds the keyboard and the pointer stays open for now when the application
  // loses the focus right after the menu opened (KOV::PopupInput::StaysOpenAsFocusMoves); a window
  // of the program showing closes every open menu first, and one with the focus hiding is noted
  // for the menus (KOV::PopupInput::NoteFocusedWindowHidden). Every event then goes the usual way.
  bool notify(QObject* receiver, QEvent* event) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FileOpenFilter fileOpenFilter_;
};

}  // namespace KOV
