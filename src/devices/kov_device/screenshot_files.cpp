/*
 * Writes screenshot pictures as JPG files and deletes each held one when nothing needs it any
 * more. Add records a path with two holds, and UploadEnded and PreviewClosed each drop one through
 * Release, which deletes the file after the second. Add must come first, because Release ignores a
 * path that is not in held_. mutex_ guards held_ only, not the files.
 */
#include "devices/kov_device/screenshot_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>

#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

ScreenshotFiles& ScreenshotFiles::Instance() {
  static ScreenshotFiles instance;
  return instance;
}

bool ScreenshotFiles::Save(const QPixmap& pixmap, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    LOG(ERROR) << "[Screenshot] cannot create " << path.toStdString() << ": " << file.errorString().toStdString();
    return false;
  }
  // The explicit flush pushes out buffered bytes, so a full disk counts as a failed write here.
  const bool written = pixmap.save(&file, "JPG", 100) && file.flush();
  file.close();
  // The error is read after close() because closing can fail too.
  if (written && file.error() == QFileDevice::NoError && QFileInfo(path).size() > 0) return true;
  Delete(path);
  return false;
}

void ScreenshotFiles::Add(const QString& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.insert(path, Holds{});
}

void ScreenshotFiles::UploadEnded(const QString& path) { Release(path, true); }

void ScreenshotFiles::UploadEnded(const QStringList& paths) {
  for (const QString& path : paths) Release(path, true);
}

void ScreenshotFiles::PreviewClosed(const QString& path) { Release(path, false); }

void ScreenshotFiles::Release(const QString& path, bool upload) {
  {
    // Erasing under the lock lets just one caller reach Delete; the disk work then runs unlocked.
    // A repeated UploadEnded clears the same flag again and leaves the preview's hold alone.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = held_.find(path);
    if (it == held_.end()) return;
    (upload ? it->upload : it->preview) = false;
    if (it->upload || it->preview) return;
    held_.erase(it);
  }
  if (Delete(path)) LOG(INFO) << "[Screenshot] deleted " << path.toStdString();
}

bool ScreenshotFiles::Delete(const QString& path) {
  QFile file(path);
  if (file.remove()) return true;
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one, so isSymLink() keeps that from passing
  // as gone.
  if (!info.exists() && !info.isSymLink()) return true;  // already gone
  LOG(ERROR) << "[Screenshot] failed to delete " << path.toStdString() << ": " << file.errorString().toStdString();
  return false;
}

void ScreenshotFiles::RemoveLeftovers() {
  const QDir dir(PathHelper::GetScreenShotCacheDir());
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  int removed = 0;
  for (const QFileInfo& file : files) {
    if (Delete(file.absoluteFilePath())) ++removed;
  }
  if (!files.isEmpty()) {
    LOG(INFO) << "[Screenshot] pictures of an earlier run deleted: " << removed << " of " << files.size();
  }
}

}  // namespace KOV
