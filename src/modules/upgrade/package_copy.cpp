#include "modules/upgrade/package_copy.h"

#include <QFile>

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
#endif

}  // namespace

#if KOV_TEST_SEAMS
void PackageCopy::SetBlockHookForTest(std::function<void(qint64)> hook) { BlockHook() = std::move(hook); }
#endif

PackageCopyResult PackageCopy::Run(const QString& source, const QString& target, const std::atomic<bool>& cancelled,
                                   const std::function<void()>& onOpened,
                                   const std::function<void(qint64)>& onBlock) {
  PackageCopyResult result;
  std::ifstream in(QFile::encodeName(source).toStdString(), std::ios::binary);
  std::ofstream out(QFile::encodeName(target).toStdString(), std::ios::binary | std::ios::trunc);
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
    out.write(buffer.data(), n);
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
  out.close();
  // Data still in the stream's buffer is written by close; a failure there is a failed copy.
  result.targetCloseFailed = out.fail() && !result.target.fail;
  return result;
}

}  // namespace KOV
