#pragma once

// Saves figure dumps to their figure files on one thread of its own, so that
// the thread handing them in (the game's) never waits for the disk. Only the
// newest dump of each file is kept: dumps that arrive while a write is under
// way replace one another and the newest one is written next. A failed write is
// reported and not repeated; the next dump of that file tries again.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "portal/figure_dump.h"

namespace brightkins::portal {

class FigureWriter {
 public:
  // Writes one image to its file; true on success, else false with the reason
  // in `why`.
  using Save = std::function<bool(const std::filesystem::path& file, const FigureDump& image,
                                  std::string* why)>;
  // Told of each write's outcome, on the writer's thread, with the slot the
  // image came from and, after a failure, the reason.
  using Written = std::function<void(int slot, const std::filesystem::path& file, bool saved,
                                     const std::string& why)>;

  FigureWriter(Save save, Written written);
  // Finishes (below).
  ~FigureWriter();
  FigureWriter(const FigureWriter&) = delete;
  FigureWriter& operator=(const FigureWriter&) = delete;

  // Keeps the image as the file's newest and returns without waiting. When the
  // thread could not be started, writes it at once instead.
  void Submit(int slot, const std::filesystem::path& file, const FigureDump& image);
  // Returns once every image submitted before the call has been written (or
  // has failed). Not to be called from the written callback.
  void Flush();
  // Writes every pending image and ends the thread; images submitted later are
  // written at once on the submitting thread. For the end of the process.
  void Finish();

 private:
  struct Pending {
    int slot = 0;
    FigureDump image{};
    // Not yet taken for writing.
    bool waiting = false;
  };
  using Batch = std::vector<std::pair<std::filesystem::path, Pending>>;

  // Under the lock: the waiting images, for writing. An entry that got no image
  // since the last batch goes; the others stay, so that the game's writes to a
  // figure on the portal find their entry and allocate nothing.
  Batch TakeWaiting();
  void Run();
  void WriteOne(int slot, const std::filesystem::path& file, const FigureDump& image);
  void WriteAll(const Batch& batch);

  Save save_;
  Written written_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::map<std::filesystem::path, Pending> pending_;
  std::size_t waiting_ = 0;
  // Submissions counted, and how many of them are written: Flush waits for the
  // second to reach the first as it was.
  std::uint64_t submitted_ = 0;
  std::uint64_t written_count_ = 0;
  bool stopping_ = false;
  bool threaded_ = false;
  // Set while the thread waits for work.
  bool idle_ = false;
  std::thread thread_;
  // Held by every write on a submitting thread and by Finish, so that those
  // writes follow the writer thread's last ones in order.
  std::mutex direct_mutex_;
};

}  // namespace brightkins::portal
