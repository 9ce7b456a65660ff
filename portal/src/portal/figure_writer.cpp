/*
 * Submit leaves the newest image of each file in pending_, and Run takes the waiting ones as a
 * batch and writes them with mutex_ released, so submitting goes on during disk work. mutex_
 * guards the map, counters and flags. Finish takes direct_mutex_ before mutex_; keep that order.
 */
#include "portal/figure_writer.h"

#include <system_error>
#include <utility>

#include "rex/logging.h"

namespace brightkins::portal {

FigureWriter::FigureWriter(Save save, Written written)
    : save_(std::move(save)), written_(std::move(written)) {
  try {
    thread_ = std::thread([this] { Run(); });
    threaded_ = true;
  } catch (const std::system_error& error) {
    REXLOG_WARN("core", "Portal: cannot start the figure writer ({}); saving on the game's thread",
                error.what());
  }
}

FigureWriter::~FigureWriter() {
  Finish();
}

void FigureWriter::Submit(int slot, const std::filesystem::path& file, const FigureDump& image) {
  bool queued = false;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (threaded_) {
      Pending& pending = pending_[file];
      pending.slot = slot;
      pending.image = image;
      // A file counts once however often it is replaced: two quick images of one file add 1 to
      // waiting_ but 2 to submitted_.
      if (!std::exchange(pending.waiting, true)) {
        ++waiting_;
      }
      ++submitted_;
      queued = true;
      // A thread in the middle of a write looks again once done: only an idle
      // one is woken, after the lock is let go, so the game's thread seldom
      // enters the kernel.
      wake = std::exchange(idle_, false);
    }
  }
  if (wake) {
    wake_.notify_one();
  }
  if (queued) {
    return;
  }
  std::lock_guard direct(direct_mutex_);
  WriteOne(slot, file, image);
}

void FigureWriter::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = submitted_;
  finished_.wait(lock, [&] { return written_count_ >= target; });
}

void FigureWriter::Finish() {
  // Held to the end, so a direct write that finds threaded_ false waits until the leftover images
  // are on their way out first.
  std::lock_guard direct(direct_mutex_);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
  // Images that came between the thread's last look and the switch below.
  Batch left;
  {
    std::lock_guard lock(mutex_);
    // Switched under the same lock as the last take, so no image can enter a queue that nobody
    // reads.
    threaded_ = false;
    left = TakeWaiting();
  }
  WriteAll(left);
  std::lock_guard lock(mutex_);
  written_count_ = submitted_;
  finished_.notify_all();
}

void FigureWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    idle_ = true;
    wake_.wait(lock, [&] { return stopping_ || waiting_ != 0; });
    idle_ = false;
    // Stopping alone does not end the loop; waiting images are written first.
    if (waiting_ == 0) {
      return;
    }
    const Batch batch = TakeWaiting();
    // Read under the same lock as the take, so it covers exactly the images taken or replaced so
    // far.
    const std::uint64_t taken = submitted_;
    lock.unlock();
    WriteAll(batch);
    lock.lock();
    written_count_ = taken;
    finished_.notify_all();
  }
}

FigureWriter::Batch FigureWriter::TakeWaiting() {
  Batch batch;
  batch.reserve(waiting_);
  for (auto entry = pending_.begin(); entry != pending_.end();) {
    if (!entry->second.waiting) {
      entry = pending_.erase(entry);
      continue;
    }
    entry->second.waiting = false;
    // Copied, because Submit may overwrite the entry while the batch is being written.
    batch.emplace_back(entry->first, entry->second);
    ++entry;
  }
  waiting_ = 0;
  return batch;
}

void FigureWriter::WriteOne(int slot, const std::filesystem::path& file, const FigureDump& image) {
  std::string why;
  const bool saved = save_(file, image, &why);
  written_(slot, file, saved, why);
}

void FigureWriter::WriteAll(const Batch& batch) {
  for (const auto& [file, pending] : batch) {
    WriteOne(pending.slot, file, pending.image);
  }
}

}  // namespace brightkins::portal
