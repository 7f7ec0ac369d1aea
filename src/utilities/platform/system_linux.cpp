/*
 * Collects facts about the computer from small Linux system files and from the kernel's memory
 * figures, with a fixed text or 0 as the answer when a source gives nothing. File paths go through
 * SystemFile, which puts the test root in front; ReadFile then loads the file whole and the getter
 * picks out its line. Nothing is cached, so a file is read again on the next call. The static
 * collector functions forward to a temporary SystemToolLinux, except two that answer with empty
 * text.
 */
#include "utilities/platform/system_linux.h"

#include <sys/sysinfo.h>

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QSysInfo>

#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

#if KOV_TEST_SEAMS
// Guards the two test overrides below, which a test may change while another thread reads them.
QMutex g_seamMutex;
QString g_fileRoot;
std::optional<unsigned long long> g_memoryBytes;
#endif

QString FileRoot() {
#if KOV_TEST_SEAMS
  QMutexLocker lock(&g_seamMutex);
  return g_fileRoot;
#else
  return QString();
#endif
}

// Value part of one os-release line: quotes removed, backslash escapes inside double quotes undone.
QString Unquote(const QString& raw) {
  // The size check keeps a lone quote character from counting as both the opening and the closing
  // one. Text in single quotes is taken literally, backslashes included.
  if (raw.size() >= 2 && raw.front() == QLatin1Char('\'') && raw.back() == QLatin1Char('\'')) {
    return raw.mid(1, raw.size() - 2);
  }
  if (raw.size() >= 2 && raw.front() == QLatin1Char('"') && raw.back() == QLatin1Char('"')) {
    const QString inner = raw.mid(1, raw.size() - 2);
    QString out;
    for (qsizetype i = 0; i < inner.size(); ++i) {
      // Steps over the backslash so that the character after it is appended as it is: a\"b becomes
      // a"b. A backslash at the very end has nothing to escape and is kept.
      if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size()) ++i;
      out.append(inner[i]);
    }
    return out;
  }
  return raw;
}

// A file that cannot be opened and an empty file give the same empty result, which the callers
// treat alike.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

}  // namespace

#if KOV_TEST_SEAMS
void SystemToolLinux::SetFileRootForTest(const QString& root) {
  QMutexLocker lock(&g_seamMutex);
  g_fileRoot = root;
}

void SystemToolLinux::SetTotalMemoryBytesForTest(std::optional<unsigned long long> bytes) {
  QMutexLocker lock(&g_seamMutex);
  g_memoryBytes = bytes;
}
#endif

QString SystemToolLinux::SystemFile(const QString& absolutePath) { return FileRoot() + absolutePath; }

QString SystemToolLinux::OsReleaseValue(const QString& key) {
  QByteArray content = ReadFile(SystemFile(QStringLiteral("/etc/os-release")));
  // The second location is tried only when the first file yields no content at all, not when it
  // merely lacks the key.
  if (content.isEmpty()) content = ReadFile(SystemFile(QStringLiteral("/usr/lib/os-release")));
  const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
  for (const QString& rawLine : lines) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // The whole key is compared, so NAME does not match a PRETTY_NAME line. Lines without "=" or
    // with nothing before it are skipped, and the first match decides even if its value is empty.
    if (eq <= 0 || line.left(eq) != key) continue;
    return Unquote(line.mid(eq + 1).trimmed()).trimmed();
  }
  return QString();
}

std::string SystemToolLinux::getOSName() const {
  const QString name = OsReleaseValue(QStringLiteral("NAME"));
  return name.isEmpty() ? std::string("Linux") : name.toStdString();
}

std::string SystemToolLinux::getOSVersion() const {
  QString version = OsReleaseValue(QStringLiteral("PRETTY_NAME"));
  if (version.isEmpty()) version = QSysInfo::prettyProductName().trimmed();
  return version.isEmpty() ? std::string("Unknown") : version.toStdString();
}

std::string SystemToolLinux::getCPUModel() const {
  const QStringList lines =
      QString::fromUtf8(ReadFile(SystemFile(QStringLiteral("/proc/cpuinfo")))).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // The key is padded before its colon, hence the trimming. Later processors repeat the key, but
    // the first entry ends the search.
    if (colon < 0 || line.left(colon).trimmed() != QLatin1String("model name")) continue;
    const QString model = line.mid(colon + 1).trimmed();
    return model.isEmpty() ? std::string("Unknown") : model.toStdString();
  }
  return "Unknown";
}

std::string SystemToolLinux::getCPUName() const {
  const std::vector<std::string> pieces = Helper::splitStdString(getCPUModel(), ' ');
  if (pieces.empty()) return "Unknown";
  return pieces.front();
}

float SystemToolLinux::getPhysicalMemory() const {
  unsigned long long bytes = 0;
#if KOV_TEST_SEAMS
  {
    QMutexLocker lock(&g_seamMutex);
    if (g_memoryBytes) return static_cast<float>(static_cast<double>(*g_memoryBytes) / 1024.0 / 1024.0);
  }
#endif
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // The kernel counts totalram in units of mem_unit bytes. The cast comes before the
  // multiplication so that the product is formed in the wider type; 8589934592 bytes then give
  // 8192 MiB.
  bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
  return static_cast<float>(static_cast<double>(bytes) / 1024.0 / 1024.0);
}

std::string SystemToolLinux::getDeviceModel() const {
  const QString model =
      QString::fromUtf8(ReadFile(SystemFile(QStringLiteral("/sys/class/dmi/id/product_name")))).trimmed();
  return model.isEmpty() ? std::string("unknown") : model.toStdString();
}

std::vector<GraphicsCardInfo> SystemToolLinux::getGraphicsCards() const { return {}; }

void SystemToolLinux::logAll() const {
  LOG(INFO) << "OS version: " << getOSVersion();
  for (const GraphicsCardInfo& card : getGraphicsCards()) LOG(INFO) << card.vendor << ": " << card.name;
  LOG(INFO) << "CPU: " << getCPUName();
  LOG(INFO) << "CPU model: " << getCPUModel();
  LOG(INFO) << "Physical memory: " << getPhysicalMemory();
  LOG(INFO) << "Device model: " << getDeviceModel();
}

std::string PlatformDataCollector::getOSName() { return SystemToolLinux().getOSName(); }
std::string PlatformDataCollector::getOSVersion() { return SystemToolLinux().getOSVersion(); }
std::string PlatformDataCollector::getSimpleOSVer() { return std::string(); }
std::string PlatformDataCollector::getCPUName() { return SystemToolLinux().getCPUName(); }
std::string PlatformDataCollector::getCPUModel() { return SystemToolLinux().getCPUModel(); }
float PlatformDataCollector::getPhysicalMemory() { return SystemToolLinux().getPhysicalMemory(); }
std::vector<GraphicsCardInfo> PlatformDataCollector::getGraphicsCards() { return SystemToolLinux().getGraphicsCards(); }
std::string PlatformDataCollector::getGPUDriverVersion() { return std::string(); }
std::string PlatformDataCollector::getDeviceModel() { return SystemToolLinux().getDeviceModel(); }

}  // namespace KOV
