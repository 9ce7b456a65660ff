#include <windows.h>

#include "rex/signal_stack.h"

namespace rex {
namespace {

// Room for a handler that formats and writes log lines.
constexpr ULONG kGuaranteedSize = 64 * 1024;

}  // namespace

struct AlternateSignalStack::Installed {};

AlternateSignalStack::AlternateSignalStack() {
  ULONG size = kGuaranteedSize;
  SetThreadStackGuarantee(&size);
}

AlternateSignalStack::~AlternateSignalStack() = default;

}  // namespace rex
