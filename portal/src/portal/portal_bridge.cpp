/*
 * Mirrors figures from a real portal into the software portal and carries the game's changes back.
 * Poll drives the exchange: it takes in replies, ages the outstanding request, tracks where
 * mirrors sit and sends at most one new command that awaits an answer. A figure is read block by
 * block, backed up and placed in an emulated slot; EmulatedSlotWritten then queues its changed
 * blocks. The slot states and the outstanding request are used without a lock and belong to the
 * thread that calls Poll, while mirrors_, writes_ and the waiting colour are shared under mutex_.
 */
#include "portal/portal_bridge.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "portal/brightkin_catalog.h"
#include "portal/figure_file.h"
#include "portal/path_names.h"

namespace brightkins::portal {
namespace {

// A quarter of a second; a request older than this counts as failed.
constexpr std::int64_t kRequestTimeOutNs = 250'000'000;
constexpr std::int64_t kColourSpacingNs = 100'000'000;
// Bounds the work of one Poll, so a portal that keeps reporting cannot hold up the caller. Reports
// beyond this number wait for the next call.
constexpr int kRepliesPerPoll = 16;
// The third failure of a block read or write gives up.
constexpr int kFailuresBeforeGivingUp = 2;
// Set in the second byte of a block reply when the block was read or written. The low four bits
// hold the slot, so 0x12 means done for slot 2 and 0x02 means failed for slot 2.
constexpr std::uint8_t kBlockDoneBit = 0x10;

// Blocks 0 and 1 (UID, toy id) and the sector trailers are never written back.
bool IsWrittenBack(int block) {
  // Of blocks 4 to 7, for example, 4, 5 and 6 pass and 7 is a trailer.
  return block >= 2 && block % 4 != 3;
}

const std::uint8_t* BlockOf(const FigureDump& image, int block) {
  return image.data() + static_cast<std::size_t>(block) * kFigureBlockSize;
}

// Something (a file, a folder, a link) is at the path. A state that cannot be
// read counts as nothing there, which keeps the bridge going; the save then
// reports what is wrong.
bool SomethingAt(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // something at the path.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::uint32_t FigureUid(const FigureDump& image) {
  // The lowest byte comes first: 78 56 34 12 gives 0x12345678. The last byte is widened before its
  // shift because a value of 0x80 or more would otherwise reach the sign bit of an int.
  return image[0] | (image[1] << 8) | (image[2] << 16) |
         (static_cast<std::uint32_t>(image[3]) << 24);
}

std::string FormatUid(std::uint32_t uid) {
  // Eight hexadecimal digits and the closing zero; small values are padded, so 0xAB gives
  // 000000AB.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", uid);
  return text;
}

PortalBridge::PortalBridge(SoftwarePortal* software, BridgeOptions options, SteadyClock clock)
    : software_(software), options_(std::move(options)), clock_(std::move(clock)) {}

void PortalBridge::Poll(PortalDevice* real) {
  // A changed pointer, null included, means another portal. The old slots are detached before
  // real_ changes, so their mirrors and queued writes cannot carry over to the new device.
  if (real != real_) {
    for (int slot = 0; slot < static_cast<int>(kPortalSlotCount); ++slot) {
      if (slots_[slot].state != SlotState::kEmpty) {
        DetachRealSlot(slot, "the real portal went away");
      }
    }
    real_ = real;
    request_.pending = false;
    if (real_ == nullptr) {
      return;
    }
    Send(PortalCommand('R'));
    Send(PortalCommand('A', 0x01));
    Notify("Hybrid portal: real portal connected");
  }
  if (real_ == nullptr) {
    return;
  }
  for (int i = 0; i < kRepliesPerPoll; ++i) {
    const PortalReport report = real_->Read();
    // A first byte of zero marks the end of the waiting reports.
    if (report[0] == 0) {
      break;
    }
    HandleReply(report);
  }
  // Replies are handled before this check, so an answer that was already waiting is not counted as
  // a time-out.
  HandleTimeOut();
  RefreshMirrorSlots();
  if (!request_.pending) {
    IssueNextRequest();
  }
}

void PortalBridge::Send(const PortalReport& command) {
  real_->Write(command);
}

// Nothing is sent again from here. Clearing the pending flag is enough, because the write is still
// at the front of the queue or the slot is still reading, and IssueNextRequest picks the same
// block again.
void PortalBridge::HandleTimeOut() {
  if (!request_.pending || clock_() - request_.sent_ns <= kRequestTimeOutNs) {
    return;
  }
  request_.pending = false;
  if (request_.letter == 'W') {
    std::lock_guard lock(mutex_);
    // The count is compared before it is raised: 0 and 1 leave the job for another try, 2 drops
    // it.
    if (!writes_.empty() && writes_.front().tries++ >= kFailuresBeforeGivingUp) {
      Notify("Hybrid portal: block " + std::to_string(writes_.front().block) +
             " could not be written to the real figure; it is in the backup file");
      writes_.pop_front();
    }
    return;
  }
  RealSlot& slot = slots_[request_.real_slot];
  if (slot.state == SlotState::kReading && slot.read_failures++ >= kFailuresBeforeGivingUp) {
    slot.state = SlotState::kFailed;
    Notify("Hybrid portal: could not read the figure in real slot " +
           std::to_string(request_.real_slot) + "; lift it off and put it back");
  }
}

// Follows mirrored figures that were moved or removed in the emulated portal, so that
// EmulatedSlotWritten matches the right slot. A result of -1 stops new writes from matching; jobs
// already queued are still sent.
void PortalBridge::RefreshMirrorSlots() {
  for (int slot = 0; slot < static_cast<int>(kPortalSlotCount); ++slot) {
    if (slots_[slot].state != SlotState::kMirrored) {
      continue;
    }
    int placed_slot = -1;
    {
      std::lock_guard lock(mutex_);
      placed_slot = mirrors_[slot].emulated_slot;
    }
    // mutex_ is not held here, so the calls into the software portal do not run under the bridge's
    // lock.
    const int emulated = FindMirrorSlot(slots_[slot], placed_slot);
    std::lock_guard lock(mutex_);
    mirrors_[slot].emulated_slot = emulated;
  }
}

// Writes go first, then reads, and a colour only when neither is waiting. The caller must have
// made sure that no request is pending, since request_ has room for one.
void PortalBridge::IssueNextRequest() {
  {
    std::unique_lock lock(mutex_);
    while (!writes_.empty()) {
      const WriteJob& job = writes_.front();
      if (!mirrors_[job.real_slot].mirrored) {
        writes_.pop_front();
        continue;
      }
      PortalReport command = PortalCommand('W', job.real_slot, job.block);
      std::copy(job.data.begin(), job.data.end(), command.begin() + 3);
      // The job stays in the queue until its answer or its last failure, which is what makes a
      // retry possible. Its data is already in the command, so the lock can be released before
      // sending.
      request_ = {'W', job.real_slot, job.block, clock_(), true};
      lock.unlock();
      Send(command);
      return;
    }
  }
  for (int slot = 0; slot < static_cast<int>(kPortalSlotCount); ++slot) {
    if (slots_[slot].state == SlotState::kReading) {
      // blocks_read is both the number of blocks held and the next block to ask for. The search
      // starts at slot 0, so a lower slot that is reading goes first.
      request_ = {'Q', slot, slots_[slot].blocks_read, clock_(), true};
      Send(PortalCommand('Q', slot, slots_[slot].blocks_read));
      return;
    }
  }
  std::unique_lock lock(mutex_);
  const std::int64_t now = clock_();
  // A colour that comes too soon stays pending for a later Poll. No answer is awaited for it, so
  // it leaves request_ alone.
  if (!colour_pending_ || now - colour_sent_ns_ < kColourSpacingNs) {
    return;
  }
  const PortalReport colour = colour_;
  colour_pending_ = false;
  lock.unlock();
  colour_sent_ns_ = now;
  Send(colour);
}

void PortalBridge::HandleReply(const PortalReport& report) {
  switch (report[0]) {
    case kStatusLetter:
      HandleStatus(report);
      break;
    case 'Q':
      HandleBlockRead(report);
      break;
    case 'W':
      HandleBlockWrite(report);
      break;
    default:
      break;
  }
}

// Letter, slot and block must all match, so a late answer to an earlier, different request is
// ignored.
bool PortalBridge::AnswersPending(const PortalReport& report) const {
  return request_.pending && request_.letter == report[0] &&
         (report[1] & 0x0F) == request_.real_slot && report[2] == request_.block;
}

void PortalBridge::HandleBlockRead(const PortalReport& report) {
  if (!AnswersPending(report)) {
    return;
  }
  request_.pending = false;
  const int real_slot = request_.real_slot;
  RealSlot& slot = slots_[real_slot];
  if (slot.state != SlotState::kReading) {
    return;
  }
  // After a failed read blocks_read is unchanged, so the next request asks for the same block.
  if ((report[1] & kBlockDoneBit) == 0) {
    if (slot.read_failures++ >= kFailuresBeforeGivingUp) {
      slot.state = SlotState::kFailed;
    }
    return;
  }
  std::copy_n(report.begin() + 3, kFigureBlockSize,
              slot.image.begin() + static_cast<std::size_t>(request_.block) * kFigureBlockSize);
  // The figure is mirrored only once its last block has arrived, so the software portal is never
  // given a partly read image.
  if (++slot.blocks_read == static_cast<int>(kFigureBlockCount)) {
    MirrorRealFigure(real_slot);
  }
}

void PortalBridge::HandleBlockWrite(const PortalReport& report) {
  if (!AnswersPending(report)) {
    return;
  }
  request_.pending = false;
  std::lock_guard lock(mutex_);
  // The answer applies to the front job only. EmulatedSlotWritten leaves that job alone, so the
  // job removed here is the one whose data was sent.
  if (writes_.empty() || writes_.front().real_slot != request_.real_slot ||
      writes_.front().block != request_.block) {
    return;
  }
  if ((report[1] & kBlockDoneBit) != 0) {
    writes_.pop_front();
  } else if (writes_.front().tries++ >= kFailuresBeforeGivingUp) {
    Notify("Hybrid portal: the real portal refused block " + std::to_string(request_.block) +
           "; it is in the backup file");
    writes_.pop_front();
  }
}

void PortalBridge::HandleStatus(const PortalReport& report) {
  const std::uint32_t word = SlotStatusWord(report);
  for (int slot = 0; slot < static_cast<int>(kPortalSlotCount); ++slot) {
    // Each slot has two bits in the word and the lower one tells presence. A word of 0x41 has bits
    // 0 and 6 set, so slots 0 and 3 are occupied.
    const bool present = ((word >> (2 * slot)) & 1U) != 0;
    if (present && slots_[slot].state == SlotState::kEmpty) {
      slots_[slot] = RealSlot{};
      slots_[slot].state = SlotState::kReading;
    } else if (!present && slots_[slot].state != SlotState::kEmpty) {
      DetachRealSlot(slot, "lifted off the real portal");
    }
  }
}

std::filesystem::path PortalBridge::SaveBackup(RealSlot& slot, const std::string& name) {
  const std::filesystem::path& folder = options_.backup_folder;
  std::error_code ignored;
  // An error here is not reported on its own, because the save below fails and gives the reason.
  std::filesystem::create_directories(folder, ignored);
  // The UID keeps two figures of the same name in separate files.
  const std::string base = SafeFileName(name) + " " + FormatUid(slot.uid);
  const std::filesystem::path path = folder / PathFromUtf8(base + ".dump");
  if (SomethingAt(path)) {
    const std::optional<FigureDump> earlier = LoadFigureFile(path);
    // A file that cannot be loaded is treated like one with other data and moved aside. An
    // identical one is simply saved again.
    if (!earlier || *earlier != slot.image) {
      const std::filesystem::path kept = UniqueDumpPath(folder, base + " before");
      std::error_code error;
      if (kept.empty()) {
        error = std::make_error_code(std::errc::file_exists);
      } else {
        std::filesystem::rename(path, kept, error);
      }
      if (error) {
        // The other data stays where it is rather than being saved over; the
        // game's writes still reach the real figure.
        Notify("Hybrid portal: could not save the backup of " + name + " (" + PathToUtf8(path) +
               " holds other data that cannot be kept aside: " + error.message() + ")");
        return {};
      }
      Notify("Hybrid portal: the backup of " + name + " had other data; kept as " +
             PathToUtf8(kept.filename()));
    }
  }
  std::string why;
  if (!SaveFigureFile(path, slot.image, &why)) {
    Notify("Hybrid portal: could not save the backup of " + name + " (" + PathToUtf8(path) + ": " +
           why + ")");
  }
  return path;
}

// Runs once the whole image is held. The backup is made before the figure is placed, so it has the
// contents from before the game could change them.
void PortalBridge::MirrorRealFigure(int real_slot) {
  RealSlot& slot = slots_[real_slot];
  slot.uid = FigureUid(slot.image);
  const BrightkinInfo* info = FindBrightkinInfo(FigureToyId(slot.image), FigureVariant(slot.image));
  const std::string name = info != nullptr ? std::string(info->name) : "Unknown figure";
  if (!options_.backup_folder.empty()) {
    slot.backup_path = SaveBackup(slot, name);
  }
  // The search runs from the highest emulated slot down, which leaves the low slots free for
  // longest.
  for (int emulated = static_cast<int>(kPortalSlotCount) - 1; emulated >= 0; --emulated) {
    if (software_->IsOccupied(static_cast<unsigned>(emulated))) {
      continue;
    }
    std::optional<std::filesystem::path> file;
    if (!slot.backup_path.empty()) {
      file = slot.backup_path;
    }
    software_->PlaceFigure(static_cast<unsigned>(emulated), slot.image, file);
    slot.state = SlotState::kMirrored;
    {
      std::lock_guard lock(mutex_);
      // The image as read becomes the baseline against which EmulatedSlotWritten finds changed
      // blocks.
      mirrors_[real_slot] = {emulated, slot.image, slot.uid, true};
    }
    Notify("Hybrid portal: " + name + " from real slot " + std::to_string(real_slot) +
           " is in emulated slot " + std::to_string(emulated));
    if (options_.placed) {
      options_.placed(emulated);
    }
    return;
  }
  // The slot stays failed even if an emulated slot becomes free later; the figure has to be lifted
  // off first.
  slot.state = SlotState::kFailed;
  Notify("Hybrid portal: the emulated portal is full; " + name + " is left out");
}

void PortalBridge::DetachRealSlot(int real_slot, const std::string& reason) {
  int emulated = -1;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    emulated = mirrors_[real_slot].emulated_slot;
    dropped = std::erase_if(
        writes_, [real_slot](const WriteJob& job) { return job.real_slot == real_slot; });
    mirrors_[real_slot].emulated_slot = -1;
    mirrors_[real_slot].mirrored = false;
    mirrors_[real_slot].uid = 0;
  }
  // With the request dropped, a late answer for this slot no longer matches, and the next Poll
  // step need not wait for the time-out.
  if (request_.pending && request_.real_slot == real_slot) {
    request_.pending = false;
  }
  RealSlot& slot = slots_[real_slot];
  // A figure the portal menu has put there in the meantime stays.
  if (emulated >= 0 && FindMirrorSlot(slot, emulated) == emulated) {
    software_->RemoveFigure(static_cast<unsigned>(emulated));
  }
  // A figure that was still being read, or had failed, leaves without a notice.
  if (slot.state == SlotState::kMirrored) {
    std::string text = "Hybrid portal: real slot " + std::to_string(real_slot) + " " + reason;
    if (dropped > 0) {
      text += "; " + std::to_string(dropped) + " blocks not written, they are in the backup";
    }
    Notify(text);
  }
  // Cleared last, because the lookup above still needs the slot's UID and backup path.
  slot = RealSlot{};
}

// Takes the whole image after a game write and queues only the blocks that differ from the last
// one seen. Nothing is sent here; Poll does that later.
void PortalBridge::EmulatedSlotWritten(int emulated_slot, const FigureDump& image) {
  std::lock_guard lock(mutex_);
  const auto mirror = std::find_if(mirrors_.begin(), mirrors_.end(), [&](const Mirror& entry) {
    return entry.mirrored && entry.emulated_slot == emulated_slot;
  });
  if (mirror == mirrors_.end()) {
    return;
  }
  const int real_slot = static_cast<int>(mirror - mirrors_.begin());
  for (int block = 0; block < static_cast<int>(kFigureBlockCount); ++block) {
    if (!IsWrittenBack(block) ||
        std::equal(BlockOf(image, block), BlockOf(image, block) + kFigureBlockSize,
                   BlockOf(mirror->last_known, block))) {
      continue;
    }
    // The oldest job may be on the wire already: it is never changed.
    const auto queued = std::find_if(
        writes_.begin() + (writes_.empty() ? 0 : 1), writes_.end(),
        [&](const WriteJob& job) { return job.real_slot == real_slot && job.block == block; });
    // If block 8 is at the front and changes again, a second job for it is added behind. A third
    // change overwrites that second job, so only the newest waiting data is sent.
    WriteJob* job = queued != writes_.end() ? &*queued : &writes_.emplace_back();
    job->real_slot = real_slot;
    job->block = block;
    std::copy_n(BlockOf(image, block), kFigureBlockSize, job->data.begin());
  }
  mirror->last_known = image;
}

// Only the latest colour is kept: one that arrives before the previous was sent replaces it.
void PortalBridge::SetColour(const PortalReport& command) {
  std::lock_guard lock(mutex_);
  colour_ = command;
  colour_pending_ = true;
}

std::vector<std::uint32_t> PortalBridge::RealFigureUids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> uids;
  for (const Mirror& mirror : mirrors_) {
    // Figures still being read are left out, while one taken out of its emulated slot still counts
    // as long as it stands on the real portal.
    if (mirror.mirrored) {
      uids.push_back(mirror.uid);
    }
  }
  return uids;
}

bool PortalBridge::IsMirrored(int emulated_slot) const {
  std::lock_guard lock(mutex_);
  return std::any_of(mirrors_.begin(), mirrors_.end(), [&](const Mirror& mirror) {
    return mirror.mirrored && mirror.emulated_slot == emulated_slot;
  });
}

// With a backup file the figure is recognised by its path and can be followed to another emulated
// slot. Without one it is recognised only where it was placed, by its UID and by having no file,
// so a figure loaded from a file with the same UID is not mistaken for it.
int PortalBridge::FindMirrorSlot(const RealSlot& slot, int placed_slot) const {
  if (!slot.backup_path.empty()) {
    return FindEmulatedSlotByPath(slot.backup_path);
  }
  if (placed_slot < 0) {
    return -1;
  }
  const auto emulated = static_cast<unsigned>(placed_slot);
  const std::optional<FigureDump> image = software_->GetFigureData(emulated);
  const bool ours =
      image && FigureUid(*image) == slot.uid && !software_->GetFigurePath(emulated).has_value();
  return ours ? placed_slot : -1;
}

int PortalBridge::FindEmulatedSlotByPath(const std::filesystem::path& path) const {
  if (path.empty()) {
    return -1;
  }
  for (unsigned slot = 0; slot < kPortalSlotCount; ++slot) {
    const std::optional<std::filesystem::path> file = software_->GetFigurePath(slot);
    // This compares the paths as written, not the files they lead to.
    if (file && *file == path) {
      return static_cast<int>(slot);
    }
  }
  return -1;
}

void PortalBridge::Notify(const std::string& text) const {
  if (options_.notice) {
    options_.notice(text);
  }
}

}  // namespace brightkins::portal
