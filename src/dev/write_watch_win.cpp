// The Windows form of the write watch. Hardware breakpoints there are the
// threads' debug registers, which wine does not give a program; until that
// form is built the watch says so once and stays off, as the Linux form does
// where the kernel refuses breakpoints.
#include <mutex>

#include "dev/write_watch.h"
#include "rex/logging.h"

namespace dawnrecomp {

void StartWriteWatch(rex::memory::Memory* memory, std::uint32_t /*guest_address*/,
                     std::optional<std::uint32_t> /*value*/, bool /*include_reads*/,
                     std::uint32_t /*text_address*/, std::uint32_t /*text_words*/) {
  if (memory == nullptr) {
    return;
  }
  static std::once_flag said;
  std::call_once(said, [] {
    REXLOG_WARN("core", "Write watch: this build has no hardware breakpoints; the watch stays off");
  });
}

void StopWriteWatch() {}

}  // namespace dawnrecomp
