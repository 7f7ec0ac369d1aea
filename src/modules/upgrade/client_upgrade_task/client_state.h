// KOV::ClientState: the states of the controller's own upgrade, numbered as the update window
// compares them.
#pragma once

#include <QObject>

namespace KOV {

class ClientState : public QObject {
  Q_OBJECT

 public:
  enum State {
    None = 0,            // nothing known; also after a failed version check
    Checking = 1,        // the version check runs
    NoNew = 2,           // the running version is the newest
    FoundNew = 3,        // a newer version is offered
    Downloading = 4,     // the package download runs
    Downloaded = 5,      // the offered version's package is stored and can be installed
    DownloadFailed = 6,  // the download failed, was cancelled, or the package could not be stored
    CheckFailed = 7,     // never entered
  };
  Q_ENUM(State)

  using QObject::QObject;
};

}  // namespace KOV
