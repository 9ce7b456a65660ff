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
  std::map<std::filesystem::path, Pending> left;
  {
    std::lock_guard lock(mutex_);
    threaded_ = false;
    left.swap(pending_);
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
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    idle_ = false;
    if (pending_.empty()) {
      return;
    }
    std::map<std::filesystem::path, Pending> batch;
    batch.swap(pending_);
    const std::uint64_t taken = submitted_;
    lock.unlock();
    WriteAll(batch);
    lock.lock();
    written_count_ = taken;
    finished_.notify_all();
  }
}

void FigureWriter::WriteOne(int slot, const std::filesystem::path& file, const FigureDump& image) {
  std::string why;
  const bool saved = save_(file, image, &why);
  written_(slot, file, saved, why);
}

void FigureWriter::WriteAll(const std::map<std::filesystem::path, Pending>& batch) {
  for (const auto& [file, pending] : batch) {
    WriteOne(pending.slot, file, pending.image);
  }
}

}  // namespace brightkins::portal
