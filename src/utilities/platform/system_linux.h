// Facts about the computer for crash annotations and the analytics context: operating system,
// processor, memory, graphics adapters and device model. KOV::SystemToolLinux reads them from
// the Linux system files; KOV::PlatformDataCollector is the entry point the rest of the program uses.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "kov_build_config.h"

namespace KOV {

struct GraphicsCardInfo {
  std::string vendor;
  std::string name;
};

// Stateless: each call reads the system afresh.
class SystemToolLinux {
 public:
  std::string getOSName() const;       // os-release NAME, else "Linux"
  std::string getOSVersion() const;    // os-release PRETTY_NAME, else the toolkit's product name, else "Unknown"
  std::string getCPUModel() const;     // first "model name" of /proc/cpuinfo, else "Unknown"
  std::string getCPUName() const;      // first word of the CPU model, else "Unknown"
  float getPhysicalMemory() const;     // total RAM in MiB, 0 when unknown
  std::string getDeviceModel() const;  // DMI product name, else "unknown"
  std::vector<GraphicsCardInfo> getGraphicsCards() const;  // always empty
  void logAll() const;

#if KOV_TEST_SEAMS
  // Test only: system files are read below root ("" = the real file system).
  static void SetFileRootForTest(const QString& root);
  // Test only: replaces the total RAM in bytes that the kernel reports (nullopt: the real value).
  static void SetTotalMemoryBytesForTest(std::optional<unsigned long long> bytes);
#endif

 private:
  static QString SystemFile(const QString& absolutePath);
  static QString OsReleaseValue(const QString& key);
};

class PlatformDataCollector {
 public:
  PlatformDataCollector() = delete;

  static std::string getOSName();
  static std::string getOSVersion();
  static std::string getSimpleOSVer();
  static std::string getCPUName();
  static std::string getCPUModel();
  static float getPhysicalMemory();
  static std::vector<GraphicsCardInfo> getGraphicsCards();
  static std::string getGPUDriverVersion();
  static std::string getDeviceModel();
};

}  // namespace KOV
