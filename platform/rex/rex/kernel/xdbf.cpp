/*
 * Keeps the entries in one shared, immutable vector and searches it linearly, so the first match
 * of section and id wins; a default-constructed wrapper finds nothing.
 */
#include "rex/kernel/xdbf.h"

namespace rex::system::util {

XdbfWrapper::XdbfWrapper(std::vector<XdbfEntry> entries)
    : entries_(std::make_shared<const std::vector<XdbfEntry>>(std::move(entries))) {}

XdbfBlock XdbfWrapper::GetEntry(XdbfSection section, std::uint64_t id) const {
  if (entries_ == nullptr) {
    return {};
  }
  for (const XdbfEntry& entry : *entries_) {
    if (entry.section == section && entry.id == id) {
      return {entry.data.data(), entry.data.size()};
    }
  }
  return {};
}

}  // namespace rex::system::util
