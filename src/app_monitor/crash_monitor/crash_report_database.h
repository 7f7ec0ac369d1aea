// kiln::CrashReportDatabase: the crash report folder ("pending" for reports not yet delivered,
// "completed" for uploaded ones) and its settings file, which tells the handler whether it
// may upload.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace kiln {

class CrashReportDatabase {
 public:
  class Settings {
   public:
    explicit Settings(const QString& path) : path_(path) {}
    bool SetUploadsEnabled(bool enabled);
    // False when the settings file is missing or unreadable.
    bool GetUploadsEnabled(bool* enabled) const;

   private:
    QString path_;
  };

  // Reports each of "pending" and "completed" keeps: the newest ones, by modification time.
  static constexpr int kMaxReports = 20;

  // Opens the database at the folder, creating it and its sub-folders; null on failure.
  static std::unique_ptr<CrashReportDatabase> Initialize(const QString& path);
  // Opens an existing database without creating anything; null when it is not complete.
  static std::unique_ptr<CrashReportDatabase> Open(const QString& path);

  Settings* GetSettings() { return &settings_; }
  QString path() const { return path_; }
  QString PendingPath() const;
  QString CompletedPath() const;

  // Removes the reports ("*.crash") of `folder` beyond the newest `keep` (by modification time,
  // then name); returns the ones that could not be removed.
  static QStringList PruneReports(const QString& folder, int keep = kMaxReports);

 private:
  explicit CrashReportDatabase(const QString& path);

  QString path_;
  Settings settings_;
};

}  // namespace kiln
