// Runs a fuzz target's entry function over corpus files without libFuzzer: every file named on
// the command line, every file of every folder named there, or (no arguments) the seed corpus
// folder compiled in. Used by the corpus regression tests of the normal test build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined by targets that keep an application object for the whole run: ends it after the last
// input, while the program's static objects still exist.
extern "C" void KovFuzzEndRun() __attribute__((weak));

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<std::string> roots(argv + 1, argv + argc);
#ifdef KOV_FUZZ_CORPUS_DIR
  if (roots.empty()) roots.emplace_back(KOV_FUZZ_CORPUS_DIR);
#endif
  std::vector<fs::path> files;
  for (const std::string& root : roots) {
    if (fs::is_directory(root)) {
      for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (fs::is_regular_file(root)) {
      files.emplace_back(root);
    } else {
      std::fprintf(stderr, "no such corpus: %s\n", root.c_str());
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "no corpus files\n");
    return 2;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  if (KovFuzzEndRun) KovFuzzEndRun();
  std::fprintf(stderr, "ran %zu corpus files\n", files.size());
  return 0;
}
