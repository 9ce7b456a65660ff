/*
 * Writes figure pictures, then hat pictures and the hat list, and finally starts the upgrade
 * lists. Each pass sends a request to the UI thread, takes what the providers have by then, and
 * saves it on a second thread while this one pauses. Figures already on disk are not asked for
 * again, and an existing hats.txt skips the hat work. The requests carry their own copies of the
 * ids or keys, so the UI thread does not touch the tables that the passes change.
 */
#include "portal_rex/launcher_exports/figure_hat_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "portal/brightkin_catalog.h"
#include "portal/game_content.h"
#include "portal/path_names.h"
#include "portal_rex/launcher_exports/export_steps.h"
#include "portal_rex/launcher_exports/upgrade_export.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

using Picture = std::shared_ptr<const FigureImage>;
using Record = const portal::BrightkinInfo*;

constexpr int kFigurePasses = 60;
constexpr int kHatPasses = 30;
constexpr int kHatPicturePasses = 6;
constexpr std::uint16_t kLastHatId = 300;

// One hat as collected so far. info is set for the entries CollectHats returns; picture may stay
// null until a later pass brings it.
struct Hat {
  std::shared_ptr<const HatInfo> info;
  Picture picture;
  // Its picture file was tried already (saved is the outcome).
  bool picture_tried = false;
  bool picture_saved = false;
};

using HatTable = std::map<std::uint16_t, Hat>;

std::filesystem::path FigurePictureFile(const std::filesystem::path& folder, Record record) {
  // Room for two five-digit numbers: "65535-65535.png" is 15 characters plus the terminator.
  char name[16];
  std::snprintf(name, sizeof(name), "%u-%u.png", static_cast<unsigned>(record->toy_id),
                static_cast<unsigned>(record->variant));
  return folder / name;
}

std::filesystem::path HatPictureFile(const std::filesystem::path& folder, std::uint16_t id) {
  return folder / ("hat-" + std::to_string(id) + ".png");
}

// The error_code form does not throw; a check that fails reads as "not there", so the file is
// fetched and written again.
bool Exists(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::exists(file, error);
}

// The result points into the catalogue, so the records must stay in place while the passes run.
std::vector<Record> MissingFigures(const std::filesystem::path& folder) {
  std::vector<Record> missing;
  for (const portal::BrightkinInfo& record : portal::BrightkinCatalog()) {
    if (!Exists(FigurePictureFile(folder, &record))) {
      missing.push_back(&record);
    }
  }
  return missing;
}

// An unusable picture is turned away before ExportPng and so counts neither as written nor as
// failed.
bool SavePicture(const std::filesystem::path& file, const Picture& picture) {
  return UsablePicture(picture.get()) &&
         ExportPng(file, static_cast<std::int32_t>(picture->width),
                   static_cast<std::int32_t>(picture->height), picture->pixels.data());
}

using FigureAnswer = std::vector<std::pair<Record, Picture>>;

// Runs on the UI thread. Figures without a picture yet are left out of the answer, so they stay in
// the caller's missing list for the next pass.
FigureAnswer CollectFigurePictures(const std::vector<Record>& records) {
  FigureAnswer answer;
  for (Record record : records) {
    if (Picture picture = ProvidedFigureImage(record->toy_id, record->variant)) {
      answer.emplace_back(record, std::move(picture));
    }
  }
  return answer;
}

using HatAnswer = std::vector<std::pair<std::uint16_t, Hat>>;

// Runs on the UI thread. known must be sorted for the binary search, which HatIds ensures by
// walking a map. A hat without a record or a name is left out and thus asked for again in the next
// pass.
HatAnswer CollectHats(const std::vector<std::uint16_t>& known) {
  HatAnswer answer;
  for (std::uint16_t id = 1; id <= kLastHatId; ++id) {
    if (std::binary_search(known.begin(), known.end(), id)) {
      continue;
    }
    std::shared_ptr<const HatInfo> info = ProvidedHat(id);
    if (info == nullptr || info->name.empty()) {
      continue;
    }
    // The key is used here, before info is moved into the answer on the next statement.
    Picture picture = info->picture_key.empty() ? nullptr : ProvidedNamedImage(info->picture_key);
    answer.emplace_back(id, Hat{std::move(info), std::move(picture)});
  }
  return answer;
}

using HatPictures = std::vector<std::pair<std::uint16_t, Picture>>;

HatPictures CollectHatPictures(const std::vector<std::pair<std::uint16_t, std::string>>& keys) {
  HatPictures answer;
  for (const auto& [id, key] : keys) {
    if (Picture picture = ProvidedNamedImage(key)) {
      answer.emplace_back(id, std::move(picture));
    }
  }
  return answer;
}

enum class Outcome { kGoOn, kEndRun };

struct SavedFigures {
  std::uint64_t written = 0;
  bool abandoned = false;  // the menu shut down before every picture was saved
};

SavedFigures SaveFigurePictures(const std::filesystem::path& folder, const FigureAnswer& answer) {
  SavedFigures saved;
  for (const auto& [record, picture] : answer) {
    // Checked between pictures, so a shutdown waits for no more than the file being written.
    if (ExportShuttingDown()) {
      saved.abandoned = true;
      return saved;
    }
    saved.written += SavePicture(FigurePictureFile(folder, record), picture) ? 1 : 0;
  }
  return saved;
}

// Writes what the passes bring; kEndRun when the menu shut down meanwhile.
Outcome RunFigurePasses(const std::filesystem::path& folder) {
  const std::size_t catalogue_size = portal::BrightkinCatalog().size();
  std::vector<Record> missing = MissingFigures(folder);
  // The first wait comes before any request, to give the providers time to arrive.
  if (!PauseSteps(20)) {
    return Outcome::kGoOn;
  }
  std::uint64_t written = 0;
  int no_progress = 0;
  // Besides the pass limit, five answered passes in a row without a picture end the loop.
  for (int pass = 0;
       pass < kFigurePasses && no_progress <= 4 && !missing.empty() && !ExportShuttingDown();
       ++pass) {
    // A shared copy, because after a timeout the task may still run on the UI thread while this
    // thread goes on changing missing or has already returned.
    auto request = std::make_shared<const std::vector<Record>>(missing);
    FigureAnswer answer;
    const UiAnswer asked =
        AskUiThread<FigureAnswer>([request] { return CollectFigurePictures(*request); }, answer);
    if (asked == UiAnswer::kNoContext) {
      break;
    }
    // Uses up a pass but does not count as lack of progress, since the providers gave no answer at
    // all.
    if (asked == UiAnswer::kTimedOut) {
      continue;
    }
    // While the whole catalogue is missing and nothing was written, empty answers are taken as
    // content still loading and only the pass limit applies. If an earlier run left just a few
    // figures missing, five empty answers are enough to stop.
    const bool nothing_yet = written == 0 && missing.size() == catalogue_size;
    no_progress = !answer.empty() || nothing_yet ? 0 : no_progress + 1;
    PlanExportFiles(answer.size());
    for (const auto& entry : answer) {
      // Removed before the save, whatever its outcome, so a picture that fails to save is not
      // asked for again in this run.
      std::erase(missing, entry.first);
    }
    // The pictures are encoded and written during the pause that follows, which
    // only waits for the game, rather than before it: the first answer brings
    // about a hundred of them.
    std::future<SavedFigures> saving = std::async(
        std::launch::async,
        [&folder, answer = std::move(answer)] { return SaveFigurePictures(folder, answer); });
    // The result can be ignored: a shutdown shows up in saved.abandoned or in the loop condition.
    PauseSteps(4);
    // Joins the save before the next pass. That keeps the captured folder reference valid and lets
    // only this thread change written.
    const SavedFigures saved = saving.get();
    written += saved.written;
    if (saved.abandoned) {
      return Outcome::kEndRun;
    }
  }
  if (written > 0) {
    REXLOG_INFO("core", "Portal menu: {} figure pictures for the launcher in {}", written,
                portal::PathToUtf8(folder));
  }
  return Outcome::kGoOn;
}

std::vector<std::uint16_t> HatIds(const HatTable& hats) {
  std::vector<std::uint16_t> ids;
  for (const auto& entry : hats) {
    ids.push_back(entry.first);
  }
  return ids;
}

// The usable pictures of hats whose file was not tried yet, marked as tried.
HatPictures TakeUntriedPictures(HatTable& hats) {
  HatPictures pictures;
  for (auto& [id, hat] : hats) {
    if (!hat.picture_tried && UsablePicture(hat.picture.get())) {
      // Set before the write, so a picture that fails to save is not tried again by a later pass
      // or by WriteHats.
      hat.picture_tried = true;
      pictures.emplace_back(id, hat.picture);
    }
  }
  return pictures;
}

// The ids of the pictures saved.
std::vector<std::uint16_t> SaveHatPictures(const std::filesystem::path& folder,
                                           const HatPictures& pictures) {
  std::vector<std::uint16_t> saved;
  for (const auto& [id, picture] : pictures) {
    PlanExportFiles(1);
    if (SavePicture(HatPictureFile(folder, id), picture)) {
      saved.push_back(id);
    }
  }
  return saved;
}

// The hats' pictures that came are encoded and written during the pause after
// their pass, which only waits for the game, as the figures' are.
void PauseWhileSavingHatPictures(const std::filesystem::path& folder, HatTable& hats) {
  // The worker gets its own list of pictures and never sees the table; picture_saved is set below
  // on this thread, once the worker is done.
  std::future<std::vector<std::uint16_t>> saving =
      std::async(std::launch::async, [&folder, pictures = TakeUntriedPictures(hats)] {
        return SaveHatPictures(folder, pictures);
      });
  PauseSteps(4);
  for (const std::uint16_t id : saving.get()) {
    hats[id].picture_saved = true;
  }
}

// Gathers hats until three answers in a row bring nothing new. Empty answers before the first hat
// do not count, as the game's records may still be loading.
Outcome RunHatPasses(const std::filesystem::path& folder, HatTable& hats) {
  int empty_answers = 0;
  for (int pass = 0; pass < kHatPasses && empty_answers <= 2 && !ExportShuttingDown(); ++pass) {
    auto known = std::make_shared<const std::vector<std::uint16_t>>(HatIds(hats));
    HatAnswer answer;
    const UiAnswer asked = AskUiThread<HatAnswer>([known] { return CollectHats(*known); }, answer);
    if (asked == UiAnswer::kNoContext) {
      return Outcome::kEndRun;
    }
    if (asked == UiAnswer::kTimedOut) {
      continue;
    }
    empty_answers = answer.empty() && !hats.empty() ? empty_answers + 1 : 0;
    for (auto& [id, hat] : answer) {
      // Cannot overwrite a hat with its tried or saved marks, because ids already in the table
      // were excluded from the request.
      hats[id] = std::move(hat);
    }
    PauseWhileSavingHatPictures(folder, hats);
  }
  return Outcome::kGoOn;
}

// Asks again for pictures that had not loaded when their hat was found. It ends early once no hat
// with a picture key lacks its picture.
Outcome RunHatPicturePasses(const std::filesystem::path& folder, HatTable& hats) {
  for (int pass = 0; pass < kHatPicturePasses && !ExportShuttingDown(); ++pass) {
    auto keys = std::make_shared<std::vector<std::pair<std::uint16_t, std::string>>>();
    for (const auto& [id, hat] : hats) {
      // A picture that came but is unusable is not null, so it is not requested again.
      if (hat.picture == nullptr && !hat.info->picture_key.empty()) {
        keys->emplace_back(id, hat.info->picture_key);
      }
    }
    if (keys->empty()) {
      break;
    }
    HatPictures answer;
    const UiAnswer asked =
        AskUiThread<HatPictures>([keys] { return CollectHatPictures(*keys); }, answer);
    if (asked == UiAnswer::kNoContext) {
      return Outcome::kEndRun;
    }
    if (asked == UiAnswer::kTimedOut) {
      continue;
    }
    for (auto& [id, picture] : answer) {
      hats[id].picture = std::move(picture);
    }
    PauseWhileSavingHatPictures(folder, hats);
  }
  return Outcome::kGoOn;
}

std::string BonusText(const HatBonus& bonus) {
  const double value = bonus.value;
  char number[32];
  // Always signed, with a decimal only when needed: 5 becomes "+5", 2.5 becomes "+2.5" and -3
  // becomes "-3".
  std::snprintf(number, sizeof(number), std::floor(value) == value ? "%+.0f" : "%+.1f", value);
  return std::string(number) + " " + bonus.label;
}

// Three tab-separated columns, with the bonuses joined by " / ". A hat without bonuses keeps its
// second tab, so the column count stays the same.
std::string HatLine(std::uint16_t id, const HatInfo& info) {
  std::string line = std::to_string(id) + "\t" + info.name + "\t";
  for (std::size_t i = 0; i < info.bonuses.size(); ++i) {
    line += (i == 0 ? "" : " / ") + BonusText(info.bonuses[i]);
  }
  return line + "\n";
}

// Saves the pictures no pass has tried yet, then writes hats.txt last, because its presence makes
// later runs skip the hat passes.
void WriteHats(const std::filesystem::path& folder, HatTable& hats) {
  std::string text;
  PlanExportFiles(1);
  for (const std::uint16_t id : SaveHatPictures(folder, TakeUntriedPictures(hats))) {
    hats[id].picture_saved = true;
  }
  std::uint64_t pictures = 0;
  for (const auto& [id, hat] : hats) {
    text += HatLine(id, *hat.info);
    pictures += hat.picture_saved ? 1 : 0;
  }
  ExportText(folder / "hats.txt", text);
  REXLOG_INFO("core", "Portal menu: {} hats ({} pictures) for the launcher", hats.size(), pictures);
}

}  // namespace

void RunFigurePictureCache(const std::filesystem::path& folder,
                           const std::filesystem::path& figures_folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || folder.empty()) {
    NoteExportFileFailed(folder, error ? error.message() : "no folder was given");
    return;
  }
  if (RunFigurePasses(folder) == Outcome::kEndRun) {
    return;
  }
  if (Exists(folder / "hats.txt")) {
    WriteUpgradeCache(folder, figures_folder);
    return;
  }
  HatTable hats;
  // RunHatPasses also returns kGoOn when a shutdown ends its loop, so the extra check keeps a
  // partly filled table from becoming hats.txt.
  if (RunHatPasses(folder, hats) == Outcome::kEndRun || ExportShuttingDown()) {
    return;
  }
  // No hats.txt is written here, so the next run looks for hats again; the upgrade lists do not
  // depend on it.
  if (hats.empty()) {
    WriteUpgradeCache(folder, figures_folder);
    return;
  }
  if (RunHatPicturePasses(folder, hats) == Outcome::kEndRun) {
    return;
  }
  WriteHats(folder, hats);
  WriteUpgradeCache(folder, figures_folder);
}

}  // namespace brightkins
