#pragma once

// The title's game data (achievement images and the like), looked up by section
// and id. A copy shares the entries, so a block stays valid while any copy lives.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rex::system::util {

enum class XdbfSection : std::uint16_t {
  kMetadata = 1,
  kImage = 2,
  kStringTable = 3,
};

struct XdbfBlock {
  const std::uint8_t* buffer = nullptr;  // null when there is no such entry
  std::size_t size = 0;
};

struct XdbfEntry {
  XdbfSection section = XdbfSection::kMetadata;
  std::uint64_t id = 0;
  std::vector<std::uint8_t> data;
};

class XdbfWrapper {
 public:
  XdbfWrapper() = default;
  explicit XdbfWrapper(std::vector<XdbfEntry> entries);

  // False for the empty game data of a title that has none.
  bool is_valid() const { return entries_ != nullptr; }
  XdbfBlock GetEntry(XdbfSection section, std::uint64_t id) const;

 private:
  std::shared_ptr<const std::vector<XdbfEntry>> entries_;
};

class XdbfGameData : public XdbfWrapper {
 public:
  using XdbfWrapper::XdbfWrapper;
};

}  // namespace rex::system::util
