/*
 * Finds a guest function by a linear walk that ends at the null host_function or, since the table
 * is sorted, at the first larger address.
 */
#include "rex/ppc.h"

namespace rex {

PPCFunc* LookupGuestFunction(const GuestFunctionMapping* table, std::uint32_t guest_address) {
  if (table == nullptr) {
    return nullptr;
  }
  for (const GuestFunctionMapping* entry = table; entry->host_function != nullptr; ++entry) {
    if (entry->guest_address == guest_address) {
      return entry->host_function;
    }
    if (entry->guest_address > guest_address) {
      break;
    }
  }
  return nullptr;
}

}  // namespace rex
