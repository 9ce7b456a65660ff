#include "rex/logging.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <map>
#include <mutex>
#include <string>

#include "rex/cvar.h"

namespace rex {
namespace {

constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %s:%# %!: %v";

struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = [] {
    auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    dist->add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    dist->set_pattern(kPattern);
    return dist;
  }();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  spdlog::level::level_enum level = spdlog::level::info;
};

// Never destroyed: a detached thread (a picture loader, a bridge) may still log
// while the process ends. Exit flushes the file sink's stream.
LogState& State() {
  static auto* state = new LogState();
  return *state;
}

}  // namespace

// Every change of the flag (command line, settings file, ...) applies at once.
REX_DEFINE_FLAG(std::string, log_level, "info", "Logging",
                "Least level written: trace, debug, info, warn or error",
                {.allowed_values = {"trace", "debug", "info", "warn", "error"},
                 .on_change = [] { SetLogLevel(spdlog::level::from_str(FLAGS_log_level.Get())); }});

void RegisterLogCategory(std::string_view category) {
  GetLoggerRaw(category);
}

std::shared_ptr<spdlog::logger> GetLoggerRaw(std::string_view category) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  const auto found = state.loggers.find(category);
  if (found != state.loggers.end()) {
    return found->second;
  }
  auto logger = std::make_shared<spdlog::logger>(std::string(category), state.sinks);
  logger->set_level(state.level);
  logger->flush_on(spdlog::level::warn);
  state.loggers.emplace(std::string(category), logger);
  return logger;
}

bool InitLogging(const std::filesystem::path& log_file) {
  try {
    std::error_code ec;
    std::filesystem::create_directories(log_file.parent_path(), ec);
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file.string(), true);
    file->set_pattern(kPattern);
    State().sinks->add_sink(file);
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
  for (auto& [name, logger] : state.loggers) {
    logger->set_level(level);
  }
}

bool ShouldLog(std::string_view category, spdlog::level::level_enum level) {
  return GetLoggerRaw(category)->should_log(level);
}

void FlushLogging() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  for (auto& [name, logger] : state.loggers) {
    logger->flush();
  }
}

}  // namespace rex
