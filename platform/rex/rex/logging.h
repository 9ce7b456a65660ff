#pragma once

// Category loggers. Every line carries its source file, line and function, so
// log through the REXLOG_* macros rather than the raw logger.

#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace rex {

// Registers the category's logger once; later calls do nothing.
void RegisterLogCategory(std::string_view category);

// The category's logger, registered on first use. Safe from any thread; a
// category once registered is found without taking a lock.
spdlog::logger& Logger(std::string_view category);
std::shared_ptr<spdlog::logger> GetLoggerRaw(std::string_view category);

// Full logging: every category also writes to log_file (its folder is created).
// Lines are appended after the earlier runs' (a second instance keeps the
// first one's), the run's first line "Logging: process <id> starts here"; a
// file past 8 MiB is first moved to "<log_file>.1". Before this is called,
// lines go to standard error only. Returns false, and keeps logging to
// standard error, when the file cannot be opened.
bool InitLogging(const std::filesystem::path& log_file);

// The least level logged by every category; every change of the flag log_level
// ("trace", "debug", "info", "warn", "error") sets it.
void SetLogLevel(spdlog::level::level_enum level);

// Whether a line of this level would be written, for lines costly to build:
// one relaxed atomic load of the category's level once the category exists.
bool ShouldLog(std::string_view category, spdlog::level::level_enum level);

// Writes out everything buffered; called before every process end (the
// windowed entry and the window close do).
void FlushLogging();

}  // namespace rex

#define REXLOG_AT(category, level, ...)                                                  \
  ::rex::Logger(category).log(::spdlog::source_loc{__FILE__, __LINE__, __func__}, level, \
                              __VA_ARGS__)
#define REXLOG_TRACE(category, ...) REXLOG_AT(category, ::spdlog::level::trace, __VA_ARGS__)
#define REXLOG_DEBUG(category, ...) REXLOG_AT(category, ::spdlog::level::debug, __VA_ARGS__)
#define REXLOG_INFO(category, ...) REXLOG_AT(category, ::spdlog::level::info, __VA_ARGS__)
#define REXLOG_WARN(category, ...) REXLOG_AT(category, ::spdlog::level::warn, __VA_ARGS__)
#define REXLOG_ERROR(category, ...) REXLOG_AT(category, ::spdlog::level::err, __VA_ARGS__)
