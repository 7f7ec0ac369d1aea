/*
 * Implements the analytics calls as a process-wide record of settings plus an optional local event
 * file. Each C entry point first passes its arguments to Record, then locks the one shared State
 * and updates it. AppLog_onEvent goes further: it builds a JSON line and appends it to the file in
 * the configured folder, so AppLog_setDbDir must come before the first event that is to be kept.
 * In test builds a hook sees the calls, and overrides decide whether the file is written and when
 * it rotates.
 */
#include "modules/analysis/applog/applog.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "kov_build_config.h"
#include "modules/analysis/applog/applog_test_hook.h"

namespace {

constexpr char kEventFileName[] = "applog_events.jsonl";
constexpr char kRotatedFileName[] = "applog_events.jsonl.1";
constexpr std::uintmax_t kDefaultRotateLimit = 1024 * 1024;

// The mutex guards every other field; helpers that take a State reference expect the caller to
// hold it.
struct State {
  std::mutex mutex;
  std::string db_dir;
  std::string domain;
  std::string app_id;
  std::string page_url;
  std::string user_id;
  std::string id_type;
  bool auto_register = false;
  bool log_enabled = false;
  bool launched = false;
#if KOV_TEST_SEAMS
  std::function<void(const applog::Call&)> hook;
  // Negative means no override, 1 turns the file on, and other values turn it off.
  int file_log_override = -1;
  std::uintmax_t rotate_limit = 0;
#endif
};

// A function-local static is built on first use, and thread-safely, so calls made during static
// initialisation find a valid State.
State& state() {
  static State s;
  return s;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Hands the call to the test hook, outside the lock so that the hook may call back.
void Record(const char* function, std::vector<std::string> args) {
#if KOV_TEST_SEAMS
  // The hook is copied under the lock and run from the copy. Entry points must call Record before
  // they lock, because the mutex is not recursive and Record takes it too. Calls later rejected
  // with -1 are therefore recorded as well.
  std::function<void(const applog::Call&)> hook;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    hook = s.hook;
  }
  if (hook) hook(applog::Call{function, std::move(args)});
#else
  (void)function;
  (void)args;
#endif
}

bool FileLogEnabled(const State& s) {
#if KOV_TEST_SEAMS
  if (s.file_log_override >= 0) return s.file_log_override == 1;
#endif
  (void)s;
  return KOV::BuildConfig::kAnalyticsFileLog;
}

std::uintmax_t RotateLimit(const State& s) {
#if KOV_TEST_SEAMS
  if (s.rotate_limit > 0) return s.rotate_limit;
#endif
  (void)s;
  return kDefaultRotateLimit;
}

// {"name":...,"params":...}: the parameters as JSON when they parse, otherwise as their text.
std::string EventLine(const std::string& name, const std::string& params) {
  nlohmann::json line = nlohmann::json::object();
  line["name"] = name;
  // Parsing without exceptions yields a discarded value on bad input. So {"a":1} is stored as an
  // object, while oops or an empty text is stored as a JSON string.
  nlohmann::json parsed = nlohmann::json::parse(params, nullptr, false);
  line["params"] = parsed.is_discarded() ? nlohmann::json(params) : std::move(parsed);
  // Indent -1 keeps the record on one line, and line breaks inside texts are escaped. Invalid
  // UTF-8 is replaced, where the default handler would throw.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Appends one line to the event file, moving a full file aside first.
void AppendEvent(const State& s, const std::string& line) {
  // Without a folder the event is dropped, yet AppLog_onEvent still returns 0.
  if (s.db_dir.empty()) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::u8path(s.db_dir);
  fs::create_directories(dir, ec);
  if (ec) return;
  const fs::path file = dir / kEventFileName;
  const std::uintmax_t size = fs::exists(file, ec) ? fs::file_size(file, ec) : 0;
  // With a limit of 100, a file of 80 bytes takes a 20-byte line but rotates before a 30-byte one.
  // An empty file is never rotated, so a line longer than the limit is still written. When the
  // size cannot be read, rotation is skipped.
  if (!ec && size > 0 && size + line.size() > RotateLimit(s)) {
    const fs::path rotated = dir / kRotatedFileName;
    // Only one predecessor is kept: the older one is deleted to make room for the rename. If the
    // rename fails, the line below goes on the end of the current file.
    fs::remove(rotated, ec);
    fs::rename(file, rotated, ec);
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << line;
}

}  // namespace

extern "C" {

int AppLog_setDbDir(const char* db_dir) {
  Record("AppLog_setDbDir", {Text(db_dir)});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!db_dir) return -1;
  s.db_dir = db_dir;
  return 0;
}

int AppLog_setAutoRegisterWhenUuidChanged(int enable) {
  Record("AppLog_setAutoRegisterWhenUuidChanged", {std::to_string(enable)});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.auto_register = enable != 0;
  return 0;
}

int AppLog_setCustomDomain(const char* domain) {
  Record("AppLog_setCustomDomain", {Text(domain)});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!domain) return -1;
  s.domain = domain;
  return 0;
}

int AppLog_init_rangers(const char* app_id, const char* page_url) {
  Record("AppLog_init_rangers", {Text(app_id), Text(page_url)});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!app_id) return -1;
  s.app_id = app_id;
  // The page URL is optional: null is stored as an empty text, and only a missing app id is
  // refused.
  s.page_url = Text(page_url);
  return 0;
}

int AppLog_setLogEnabled(int enable) {
  Record("AppLog_setLogEnabled", {std::to_string(enable)});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.log_enabled = enable != 0;
  return 0;
}

int AppLog_setUserUniqueIdAndType(const char* user_id, const char* id_type) {
  Record("AppLog_setUserUniqueIdAndType", {Text(user_id), Text(id_type)});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Both arguments are checked before either is stored, so the id and its type change together or
  // not at all.
  if (!user_id || !id_type) return -1;
  s.user_id = user_id;
  s.id_type = id_type;
  return 0;
}

int AppLog_launch(void) {
  Record("AppLog_launch", {});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.launched = true;
  return 0;
}

int AppLog_onEvent(const char* event_name, const char* params_json) {
  Record("AppLog_onEvent", {Text(event_name), Text(params_json)});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!event_name) return -1;
  if (!FileLogEnabled(s)) return 0;
  // Exceptions must not escape through the C interface. The lock is held during the write, so
  // lines from different threads do not mix.
  try {
    AppendEvent(s, EventLine(event_name, Text(params_json)));
  } catch (const std::exception&) {
    // Best effort: an event that cannot be written is dropped.
  }
  return 0;
}

int AppLog_terminate(void) {
  Record("AppLog_terminate", {});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Clears the launched flag alone; the folder and ids stay in place.
  s.launched = false;
  return 0;
}

}  // extern "C"

#if KOV_TEST_SEAMS
namespace applog {

// Record runs its own copy, so a call already under way on another thread may still reach the
// previous hook after this returns.
void SetCallHookForTest(std::function<void(const Call&)> hook) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.hook = std::move(hook);
}

void SetFileLogForTest(int enabled) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.file_log_override = enabled;
}

void SetRotateLimitForTest(std::size_t bytes) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.rotate_limit = bytes;
}

std::string EventFileNameForTest() { return kEventFileName; }
std::string RotatedFileNameForTest() { return kRotatedFileName; }

// The hook, the file override and the rotation limit survive this and need their own setters to be
// undone.
void ResetForTest() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.db_dir.clear();
  s.domain.clear();
  s.app_id.clear();
  s.page_url.clear();
  s.user_id.clear();
  s.id_type.clear();
  s.auto_register = false;
  s.log_enabled = false;
  s.launched = false;
}

}  // namespace applog
#endif
