/*
 * Takes chunks from the caller's thread and writes them in batches on one worker. Append, Finish
 * and Discard change the shared state under mutex_ and wake Run, which empties the queue before it
 * looks at Finish or the destructor's stop mark. Results go back as queued calls, so the signals
 * and the done callback run on the object's thread. Finish must follow the last Append, as later
 * bytes are ignored.
 */
#include "modules/upgrade/package_file_writer.h"

#include <algorithm>
#include <utility>

#include "settings/app_settings.h"

namespace KOV {

#if KOV_TEST_SEAMS
namespace {
std::function<void()>& BatchHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void PackageFileWriter::SetBatchHookForTest(std::function<void()> hook) { BatchHook() = std::move(hook); }
#endif

PackageFileWriter::PackageFileWriter(const QString& path, QObject* parent) : QObject(parent), path_(path) {
  // Started in the body, when the mutex, the queue and the flags that Run uses are already
  // constructed.
  thread_ = std::thread([this] { Run(); });
}

PackageFileWriter::~PackageFileWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that Run cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PackageFileWriter::Append(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || discarded_ || finishing_) return;
    queue_.push_back(bytes);
    pending_ += bytes.size();
  }
  wake_.notify_all();
}

qint64 PackageFileWriter::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

bool PackageFileWriter::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void PackageFileWriter::Finish(std::function<void(bool)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
    done_ = std::move(done);
  }
  wake_.notify_all();
}

// A Finish still to be answered reports false after this, even if no write failed.
void PackageFileWriter::Discard() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    discarded_ = true;
    queue_.clear();
    pending_ = 0;
  }
  wake_.notify_all();
}

void PackageFileWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // finishing_ stays set for good, so done_ is tested with it; otherwise the wait would return
    // at once, over and over, after the callback was posted.
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || (finishing_ && done_); });
    if (!queue_.empty()) {
      // One batch: everything queued so far in one append, forced to disk. The chunks leave the
      // queue under the lock; they are joined, written and freed outside it, so that Append and
      // Pending on the GUI thread never wait for a copy of megabytes.
      std::deque<QByteArray> chunks;
      chunks.swap(queue_);
      lock.unlock();
      // What this batch takes off pending_ afterwards: with 300 bytes in the batch and 50 appended
      // during the write, 350 - 300 leaves 50.
      qint64 size = 0;
      for (const QByteArray& chunk : chunks) size += chunk.size();
      bool written = false;
#if KOV_TEST_SEAMS
      if (BatchHook()) BatchHook()();
#endif
      {
        QByteArray batch;
        // A single chunk is moved, which saves joining it into a second buffer.
        if (chunks.size() == 1) {
          batch = std::move(chunks.front());
        } else {
          batch.reserve(size);
          for (const QByteArray& chunk : chunks) batch.append(chunk);
        }
        chunks.clear();
        written = AppSettings::UpdateDownloadedModel(path_, batch);
      }
      lock.lock();
      // Chunks queued during the write stay counted (a Discard meanwhile has zeroed the count).
      pending_ = discarded_ ? 0 : std::max<qint64>(0, pending_ - size);
      if (!written && !discarded_) {
        failed_ = true;
        QMetaObject::invokeMethod(this, [this] { emit failed(); }, Qt::QueuedConnection);
      }
      // Once Finish was called no more bytes are wanted, so its callback takes the place of
      // drained().
      if (queue_.empty() && !finishing_) {
        QMetaObject::invokeMethod(this, [this] { emit drained(); }, Qt::QueuedConnection);
      }
      continue;
    }
    // Reached only with an empty queue, so the callback follows the last batch.
    if (finishing_ && done_) {
      std::function<void(bool)> done = std::move(done_);
      // A moved-from std::function need not be empty, and the wait condition tests it.
      done_ = nullptr;
      const bool ok = !failed_ && !discarded_;
      QMetaObject::invokeMethod(this, [done = std::move(done), ok] { done(ok); }, Qt::QueuedConnection);
      continue;
    }
    if (stopping_) return;
  }
}

}  // namespace KOV
