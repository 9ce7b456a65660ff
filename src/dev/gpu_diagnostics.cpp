#include "dev/gpu_diagnostics.h"

#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(bool, gpu_crash_diagnostics, false, "GPU",
                "Record what the GPU did last (D3D12 DRED), so a lost graphics device logs the "
                "command and address that caused it. Small cost; for testing",
                {.lifecycle = rex::cvar::Lifecycle::kStartOnly});

namespace dawnrecomp {

void EnableGpuCrashDiagnostics() {
  if (!FLAGS_gpu_crash_diagnostics.Get()) {
    return;
  }
  // The breadcrumbs and page-fault records are Direct3D 12's; this build's
  // graphics have none to switch on.
  REXLOG_WARN("core", "GPU crash diagnostics: D3D12 DRED is not available");
}

}  // namespace dawnrecomp
