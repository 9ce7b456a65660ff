#pragma once

// The write watch's side facing the system: the hardware breakpoint on the
// other threads and the trap handler, which hands each trap of the watch to
// RecordWatchTrap. Linux has perf events and SIGTRAP; Windows the threads'
// debug registers and a vectored exception handler.

#include <cstdint>
#include <optional>

#include "dev/thread_stacks.h"

namespace dawnrecomp {

// Whether the system gives this process hardware breakpoints; says so once
// when it does not.
bool SystemAllowsBreakpoints(std::uint64_t host_address, bool include_reads);

// Arms the breakpoint (a non-zero address) on every other thread, or clears it
// (0); the number of threads changed, nothing when the threads cannot be listed.
std::optional<int> SetBreakpointOnOtherThreads(std::uint64_t host_address, bool include_reads);

// Installs the trap handler, once.
void InstallWatchTrapHandler();

// On the thread that made the watched access, right after it: counts and
// records the hit. Takes no lock and allocates nothing.
void RecordWatchTrap(const HostContext& context);

}  // namespace dawnrecomp
