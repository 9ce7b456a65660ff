#pragma once

// The write watch: which code writes (or reads) one 32-bit word of guest
// memory, and along which call chains. A hardware breakpoint on the word is set
// on every thread of the process (a perf event per thread on Linux, the
// threads' debug registers on Windows; either traps the thread right after
// each access) and set again every 250 ms for threads that started since. The
// trap handler counts the hits and records the first 2048 without allocating
// or logging; the stop logs the report. One watch at a time. Where the system
// refuses hardware breakpoints the watch says so once and stays off.

#include <cstdint>
#include <optional>

namespace rex::memory {
class Memory;
}

namespace dawnrecomp {

// Arms the watch on the word at guest_address. value: only hits after which
// the word holds it are counted and recorded. text_words words from
// text_address are kept at the first counted hit and printed as text. Does
// nothing while a watch is armed or without memory.
void StartWriteWatch(rex::memory::Memory* memory, std::uint32_t guest_address,
                     std::optional<std::uint32_t> value, bool include_reads,
                     std::uint32_t text_address, std::uint32_t text_words);

// Disarms the watch and logs its report; nothing without an armed watch.
void StopWriteWatch();

}  // namespace dawnrecomp
