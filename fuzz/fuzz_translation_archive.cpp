// Fuzz target of the translation archive reader and extractor: the input is a downloaded archive,
// unpacked into the downloaded-translations folder of a temporary root. Whatever the archive
// holds, nothing may appear outside that folder or below it, every file written must have a safe
// name and stay within the size limits, the archive itself must stay as it was, and a reported
// success must have written a file for every named entry.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <QString>

#include "fuzz_check.h"
#include "modules/translation/translation_archive.h"
#include "modules/translation/zipper.h"

namespace fs = std::filesystem;

namespace {

struct Root {
  fs::path root;
  fs::path folder;
  fs::path archive;
  fs::path outside;

  Root() {
    root = fs::temp_directory_path() / ("fuzz_translation_archive_" + std::to_string(::getpid()));
    fs::remove_all(root);
    folder = root / "translations";
    archive = root / KOV::TranslationArchive::kArchiveName;
    outside = root / "outside.json";
    fs::create_directories(folder);
    std::ofstream(outside, std::ios::binary) << "{}";
  }
  ~Root() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Root r;
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(r.archive, std::ios::binary | std::ios::trunc);
    out.write(input.data(), std::streamsize(input.size()));
  }

  const bool ok = KOV::TranslationArchive::Extract(Q(r.archive), Q(r.folder));

  // The root holds the folder, the archive and the untouched file beside them, nothing else (no
  // new or previous set left behind).
  std::set<std::string> top;
  for (const auto& entry : fs::directory_iterator(r.root)) top.insert(entry.path().filename().string());
  FUZZ_CHECK((top == std::set<std::string>{"outside.json", "translations", KOV::TranslationArchive::kArchiveName}));
  FUZZ_CHECK(ReadAll(r.outside) == "{}");
  FUZZ_CHECK(ReadAll(r.archive) == input);

  // The folder holds plain files with safe names, within the limits.
  std::set<std::string> written;
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(r.folder)) {
    FUZZ_CHECK(entry.is_regular_file() && !entry.is_symlink());
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(KOV::TranslationArchive::IsSafeTargetName(QString::fromStdString(name)));
    FUZZ_CHECK(entry.file_size() <= std::uintmax_t(KOV::TranslationArchive::kMaxEntryBytes));
    total += entry.file_size();
    written.insert(name);
  }
  FUZZ_CHECK(total <= std::uintmax_t(KOV::TranslationArchive::kMaxTotalBytes));

  // Success means every named entry reached its file.
  if (ok) {
    zipper::Unzipper unzipper(r.archive.string());
    for (const zipper::ZipEntry& entry : unzipper.entries()) {
      if (entry.name.empty()) continue;
      FUZZ_CHECK(written.count(KOV::TranslationArchive::TargetName(entry.name).toStdString()) == 1);
    }
  }

  for (const std::string& name : written) fs::remove(r.folder / name);
  return 0;
}
