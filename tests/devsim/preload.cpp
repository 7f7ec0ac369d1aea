#include "preload.h"

#include "scenario.h"
#include "simulator.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace kovsim::preload {
namespace {

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

void startControl() {
  Simulator& sim = Simulator::instance();
  const char* socketPath = env("KOVSIM_SOCKET");
  if (!socketPath || sim.control().running()) return;
  std::string error;
  if (!sim.control().start(socketPath, &error)) std::fprintf(stderr, "kovsim: control socket: %s\n", error.c_str());
}

}  // namespace

void boot() {
  Simulator& sim = Simulator::instance();
  if (sim.claimBoot()) {
    if (const char* log = env("KOVSIM_LOG")) {
      struct Sink {
        std::mutex mutex;
        FILE* file = nullptr;
        ~Sink() {
          if (file && file != stderr) std::fclose(file);
        }
      };
      auto sink = std::make_shared<Sink>();
      sink->file = std::string(log) == "-" ? stderr : std::fopen(log, "a");
      if (sink->file) {
        sim.setEventEcho([sink](const std::string& line) {
          std::lock_guard<std::mutex> lock(sink->mutex);
          std::fprintf(sink->file, "kovsim %s\n", line.c_str());
          std::fflush(sink->file);
        });
      }
    }
    if (const char* path = env("KOVSIM_SCENARIO")) {
      try {
        Scenario::load(path).apply();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kovsim: %s\n", e.what());
      }
    }
  }
  startControl();
}

void shutdown() { Simulator::instance().control().stop(); }

}  // namespace kovsim::preload

#if KOVSIM_PRELOAD
// The program's children (a sound-server call, the crash handler) load neither the simulator nor
// the sanitizer runtime that a sanitized program puts before it: that runtime in an uninstrumented
// helper can hang it. Runs when the library loads, before the program has threads.
__attribute__((constructor)) static void kovsimKeepPreloadFromChildren() { unsetenv("LD_PRELOAD"); }
#endif
