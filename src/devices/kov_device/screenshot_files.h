// The screenshot pictures in the cache folder. What the user's screens showed during a meeting does
// not stay on disk: a picture is deleted once its upload has ended, either way, and its preview is
// closed (the preview shows the file itself), and pictures an earlier run left behind are deleted
// at start. The folder is the user's alone (0700), and so is every picture (0600).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

class QPixmap;

namespace KOV {

class ScreenshotFiles {
 public:
  static ScreenshotFiles& Instance();

  // Writes the picture as a JPG of quality 100 into a new file at path, created with mode 0600;
  // an existing file is left alone and counts as a failure. A file that was created but not
  // written whole (or is empty) is deleted again.
  static bool Save(const QPixmap& pixmap, const QString& path);

  // A picture just saved: its upload and its preview still need it.
  void Add(const QString& path);
  // Its upload has ended, whether it succeeded or not. Any thread.
  void UploadEnded(const QString& path);
  void UploadEnded(const QStringList& paths);
  // Its preview is closed or was never opened. Any thread; a path that is not a held picture is
  // ignored (the preview may show any picture it is given).
  void PreviewClosed(const QString& path);

  // Deletes every file in the cache folder: pictures an earlier run left behind. Called once at
  // start, before the first capture.
  static void RemoveLeftovers();

 private:
  ScreenshotFiles() = default;

  struct Holds {
    bool upload = true;
    bool preview = true;
  };
  // Drops one hold; deletes the file when it was the last one.
  void Release(const QString& path, bool upload);
  // Deletes one file; a file that is already gone counts as deleted. Logs a failure.
  static bool Delete(const QString& path);

  std::mutex mutex_;
  QHash<QString, Holds> held_;
};

}  // namespace KOV
