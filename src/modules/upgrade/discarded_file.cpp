#include "modules/upgrade/discarded_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QThreadPool>

#include <cstdio>

#include "utilities/log/llog.h"

namespace KOV {

namespace {

const char kDiscardedMark[] = ".discarded-";

}  // namespace

void DiscardFileInBackground(const QString& path) {
  const QFileInfo info(path);
  QDir folder = info.absoluteDir();
  // Files of earlier calls whose removal the end of the application cut short.
  QStringList doomed;
  const QStringList pattern{info.fileName() + QLatin1String(kDiscardedMark) + QLatin1Char('*')};
  for (const QString& name : folder.entryList(pattern, QDir::Files | QDir::Hidden | QDir::System)) {
    doomed << folder.absoluteFilePath(name);
  }
  // Only a file: a folder in its place stays, and the write into it fails as it would have.
  if (info.isFile() || info.isSymLink()) {
    const QString away = path + QLatin1String(kDiscardedMark) +
                         QString::number(QRandomGenerator::global()->generate64(), 16);
    // A plain rename within the folder (QFile::rename would copy when it cannot rename).
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(away).constData()) == 0) {
      doomed << away;
    } else if (!QFile::remove(path)) {
      LOG(ERROR) << "failed to remove the kept package: " << info.fileName().toStdString();
    }
  }
  if (doomed.isEmpty()) return;
  QThreadPool::globalInstance()->start([doomed] {
    for (const QString& file : doomed) QFile::remove(file);
  });
}

}  // namespace KOV
