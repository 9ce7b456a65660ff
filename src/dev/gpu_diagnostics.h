#pragma once

// The switch gpu_crash_diagnostics (off by default, read at start): asks the
// graphics runtime to record what the GPU did last, so that a lost graphics
// device can be traced to the command and address that caused it.

namespace dawnrecomp {

// Flag off: nothing. On: switches the recording on before the first graphics
// device exists and logs whether that worked. Never fails the start.
void EnableGpuCrashDiagnostics();

}  // namespace dawnrecomp
