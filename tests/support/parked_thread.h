#pragma once

// A named thread that waits in a condition until the object goes away, and
// the stack samples taken while one waits, for the suites of the samples.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dev/thread_stacks.h"
#include "log_capture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace dawn::test {

class ParkedThread {
 public:
  // The name as UTF-8; Linux keeps its first 15 bytes.
  explicit ParkedThread(std::string name)
      : thread_([this, name = std::move(name)] {
          NameThisThread(name);
          std::unique_lock lock(mutex_);
          parked_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return released_; });
        }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return parked_; });
  }
  ~ParkedThread() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ParkedThread(const ParkedThread&) = delete;
  ParkedThread& operator=(const ParkedThread&) = delete;

 private:
  static void NameThisThread(const std::string& name) {
#ifdef _WIN32
    // Looked up: the toolchain's headers do not declare it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    std::wstring wide(name.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    if (set_description != nullptr) {
      set_description(GetCurrentThread(), wide.c_str());
    }
#else
    pthread_setname_np(pthread_self(), name.c_str());
#endif
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool parked_ = false;
  bool released_ = false;
  std::thread thread_;
};

// The lines of two stack samples taken while a thread named name is parked,
// that list that thread as the log shows its name.
inline std::vector<std::string> SampledLinesOf(const std::string& name,
                                               const std::string& shown_name) {
  ParkedThread parked(name);
  LogCapture log;
  dawnrecomp::LogThreadStacks(2, 0);
  std::vector<std::string> listed;
  if (log.Lines("Stacks: sample 1/2, ") != 1 || log.Lines("Stacks: sample 2/2, ") != 1) {
    return listed;
  }
  for (const std::string& line : log.AllLines()) {
    if (line.find("'" + shown_name + "': ") != std::string::npos) {
      listed.push_back(line);
    }
  }
  return listed;
}

}  // namespace dawn::test
