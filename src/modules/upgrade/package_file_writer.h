// KOV::PackageFileWriter: appends the chunks of a streamed package download to its file on a
// thread of its own (each batch forced to disk), so that the GUI thread only hands bytes over.
// The owner reads no more from the network while Pending() is high and goes on at drained().
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "kov_build_config.h"

namespace KOV {

class PackageFileWriter : public QObject {
  Q_OBJECT

 public:
  // The file is appended to; the caller empties it first.
  explicit PackageFileWriter(const QString& path, QObject* parent = nullptr);
  // Writes what is queued, then ends the thread.
  ~PackageFileWriter() override;

  PackageFileWriter(const PackageFileWriter&) = delete;
  PackageFileWriter& operator=(const PackageFileWriter&) = delete;

  const QString& path() const { return path_; }
  // Queues bytes for the file (ignored after a failure or Discard).
  void Append(const QByteArray& bytes);
  // Bytes queued and not yet written.
  qint64 Pending() const;
  bool Failed() const;
  // done(ok) runs on this object's thread once everything queued is on disk (ok false: a write
  // failed). Called once.
  void Finish(std::function<void(bool ok)> done);
  // Drops what is queued and writes nothing more (a batch being written is finished).
  void Discard();

#if KOV_TEST_SEAMS
  // Test only: runs on the writing thread before each batch is written; empty: nothing.
  static void SetBatchHookForTest(std::function<void()> hook);
#endif

 signals:
  // The queue ran empty (emitted on this object's thread).
  void drained();
  // A write failed; nothing more is written.
  void failed();

 private:
  void Run();

  const QString path_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QByteArray> queue_;
  qint64 pending_ = 0;
  bool failed_ = false;
  bool discarded_ = false;
  bool stopping_ = false;
  bool finishing_ = false;
  std::function<void(bool)> done_;
  std::thread thread_;
};

}  // namespace KOV
