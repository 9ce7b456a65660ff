#include "rex/logging.h"

#include <spdlog/details/os.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <mutex>
#include <string>

#include "rex/cvar.h"

namespace rex {
namespace {

constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %s:%# %!: %v";

// One category's logger. Entries are only ever added, at the head, and live as
// long as the state: lookups walk the list without the lock, so a level check
// on a hot path costs the logger's own relaxed atomic load.
struct Category {
  std::string name;
  std::shared_ptr<spdlog::logger> logger;
  std::unique_ptr<Category> next;
};

struct LogState {
  // Taken to add a category, to set every level and to flush.
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = [] {
    auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    dist->add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    dist->set_pattern(kPattern);
    return dist;
  }();
  std::unique_ptr<Category> categories;
  std::atomic<const Category*> head{nullptr};
  spdlog::level::level_enum level = spdlog::level::info;

  const Category* Find(std::string_view name) const {
    for (const Category* entry = head.load(std::memory_order_acquire); entry != nullptr;
         entry = entry->next.get()) {
      if (entry->name == name) {
        return entry;
      }
    }
    return nullptr;
  }

  template <typename Visit>
  void ForEachLogger(Visit visit) {
    for (Category* entry = categories.get(); entry != nullptr; entry = entry->next.get()) {
      visit(*entry->logger);
    }
  }
};

// Never destroyed: a detached thread (a picture loader, a bridge) may still log
// while the process ends. Exit flushes the file sink's stream.
LogState& State() {
  static auto* state = new LogState();
  return *state;
}

const Category& CategoryOf(std::string_view category) {
  LogState& state = State();
  if (const Category* found = state.Find(category)) {
    return *found;
  }
  std::lock_guard lock(state.mutex);
  // Another thread may have added it meanwhile.
  if (const Category* found = state.Find(category)) {
    return *found;
  }
  auto entry = std::make_unique<Category>();
  entry->name = std::string(category);
  entry->logger = std::make_shared<spdlog::logger>(entry->name, state.sinks);
  entry->logger->set_level(state.level);
  entry->logger->flush_on(spdlog::level::warn);
  entry->next = std::move(state.categories);
  state.categories = std::move(entry);
  state.head.store(state.categories.get(), std::memory_order_release);
  return *state.categories;
}

// A log past this size at the start is moved to "<name>.1" (replacing an
// older one), so appending run after run keeps the log bounded.
constexpr std::uintmax_t kLogMoveAsideBytes = std::uintmax_t{8} << 20;

void MoveAsideIfLarge(const std::filesystem::path& log_file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(log_file, error);
  if (!error && size > kLogMoveAsideBytes) {
    std::filesystem::path older = log_file;
    older += ".1";
    std::filesystem::rename(log_file, older, error);
  }
}

}  // namespace

// Every change of the flag (command line, settings file, ...) applies at once.
REX_DEFINE_FLAG(std::string, log_level, "info", "Logging",
                "Least level written: trace, debug, info, warn or error",
                {.allowed_values = {"trace", "debug", "info", "warn", "error"},
                 .on_change = [] { SetLogLevel(spdlog::level::from_str(FLAGS_log_level.Get())); }});

void RegisterLogCategory(std::string_view category) {
  CategoryOf(category);
}

spdlog::logger& Logger(std::string_view category) {
  return *CategoryOf(category).logger;
}

std::shared_ptr<spdlog::logger> GetLoggerRaw(std::string_view category) {
  return CategoryOf(category).logger;
}

bool InitLogging(const std::filesystem::path& log_file) {
  try {
    std::error_code ec;
    std::filesystem::create_directories(log_file.parent_path(), ec);
    MoveAsideIfLarge(log_file);
    // Appended, not truncated: a second instance on the same data folder
    // keeps the lines of the first, and each run's lines begin at its marker.
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file.native(), false);
    file->set_pattern(kPattern);
    State().sinks->add_sink(file);
    REXLOG_INFO("core", "Logging: process {} starts here", spdlog::details::os::pid());
    return true;
  } catch (const spdlog::spdlog_ex& error) {
    REXLOG_ERROR("core", "Logging: cannot open {}: {}", log_file.string(), error.what());
    return false;
  }
}

void SetLogLevel(spdlog::level::level_enum level) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.level = level;
  state.ForEachLogger([level](spdlog::logger& logger) { logger.set_level(level); });
}

bool ShouldLog(std::string_view category, spdlog::level::level_enum level) {
  return Logger(category).should_log(level);
}

void FlushLogging() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.ForEachLogger([](spdlog::logger& logger) { logger.flush(); });
}

}  // namespace rex
