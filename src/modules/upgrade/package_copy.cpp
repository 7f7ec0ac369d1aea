#include "modules/upgrade/package_copy.h"

#include <QFile>

#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

namespace KOV {

namespace {

StreamState StateOf(const std::ios& stream) {
  StreamState s;
  s.good = stream.good();
  s.eof = stream.eof();
  s.fail = stream.fail();
  s.bad = stream.bad();
  return s;
}

#if KOV_TEST_SEAMS
std::function<void(qint64)>& BlockHook() {
  static std::function<void(qint64)> hook;
  return hook;
}

std::function<int(qint64)>& WriteFault() {
  static std::function<int(qint64)> fault;
  return fault;
}
#endif

}  // namespace

#if KOV_TEST_SEAMS
void PackageCopy::SetBlockHookForTest(std::function<void(qint64)> hook) { BlockHook() = std::move(hook); }
void PackageCopy::SetWriteFaultForTest(std::function<int(qint64)> fault) { WriteFault() = std::move(fault); }
#endif

PackageCopyResult PackageCopy::Run(const QString& source, const QString& target, const std::atomic<bool>& cancelled,
                                   const std::function<void()>& onOpened,
                                   const std::function<void(qint64)>& onBlock) {
  PackageCopyResult result;
  std::ifstream in(QFile::encodeName(source).toStdString(), std::ios::binary);
  errno = 0;
  std::ofstream out(QFile::encodeName(target).toStdString(), std::ios::binary | std::ios::trunc);
  if (!out.is_open()) result.error = errno;
  result.sourceOpened = in.is_open();
  result.targetOpened = out.is_open();
  if (!result.sourceOpened || !result.targetOpened) {
    result.source = StateOf(in);
    result.target = StateOf(out);
    return result;
  }

  if (onOpened) onOpened();
  std::vector<char> buffer(static_cast<size_t>(kBlockSize));
  while (!cancelled.load()) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize n = in.gcount();
    if (n < 1) break;
#if KOV_TEST_SEAMS
    if (WriteFault()) {
      if (const int fault = WriteFault()(result.copied)) {
        result.error = fault;
        out.setstate(std::ios::badbit);
        break;
      }
    }
#endif
    errno = 0;
    out.write(buffer.data(), n);
    if (out.fail() && result.error == 0) result.error = errno;
    result.copied += n;
    if (onBlock) onBlock(result.copied);
#if KOV_TEST_SEAMS
    if (BlockHook()) BlockHook()(result.copied);
#endif
    if (in.eof() || in.fail() || out.fail()) break;
  }
  result.cancelled = cancelled.load();
  result.source = StateOf(in);
  result.target = StateOf(out);
  in.close();
  errno = 0;
  out.close();
  if (out.fail() && result.error == 0) result.error = errno;
  // Data still in the stream's buffer is written by close; a failure there is a failed copy.
  result.targetCloseFailed = out.fail() && !result.target.fail;
  return result;
}

}  // namespace KOV
