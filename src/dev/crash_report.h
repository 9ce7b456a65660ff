#pragma once

// The crash report: on the first fault nothing else handles (an access
// violation, an illegal instruction, an integer division by zero), the log
// gets the exception code, the kind and place of the access (as a guest
// address inside guest memory), the faulting thread, its host call chain named
// in guest functions and, on a thread running recompiled code, the guest's
// general registers. Then the logs are flushed and the fault is handed to the
// handler that was installed before.

namespace rex::memory {
class Memory;
}

namespace dawnrecomp {

// Once per process (null memory: nothing): remembers the guest memory when no
// tool has yet, and installs the crash handler for SIGSEGV, SIGBUS, SIGILL and
// SIGFPE on an alternate signal stack, keeping each previous handler.
void InstallCrashFilter(rex::memory::Memory* memory);

}  // namespace dawnrecomp
