/*
 * Finds the figures that have a figure file but no upgrade list yet and writes their lists and
 * pictures. WriteUpgradeCache works in cycles: the UI thread turns the pending keys into trees,
 * and a background task writes the accepted ones while the caller pauses. A tree holds shared
 * pointers, so its records and pixels stay alive after the UI thread has answered. The list file
 * on disk is what keeps a figure out of later calls.
 */
#include "portal_rex/launcher_exports/upgrade_export.h"

#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "portal/figure_file.h"
#include "portal/game_content.h"
#include "portal_rex/launcher_exports/export_steps.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

using Picture = std::shared_ptr<const FigureImage>;
using Key = std::pair<std::uint16_t, std::uint16_t>;

constexpr int kCycles = 40;
// The loop runs while the count is at most 9, so the tenth empty answer in a row ends it; an
// answer with a tree in it starts the count again.
constexpr int kEmptyAnswersGivenUp = 9;
constexpr int kIncompleteAnswersWaited = 5;

struct Tree {
  Key key;
  std::shared_ptr<const FigureUpgrades> upgrades;
  // One entry per upgrade, counted through the groups in order and null where no picture was
  // provided; WriteList walks the groups the same way, so the positions must stay in step.
  std::vector<Picture> pictures;
  bool complete = true;
};

// The longest text is "65535-65535", 11 characters and the terminator, so 16 bytes are enough.
std::string KeyText(const Key& key) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u-%u", static_cast<unsigned>(key.first),
                static_cast<unsigned>(key.second));
  return text;
}

std::filesystem::path ListFile(const std::filesystem::path& folder, const Key& key) {
  return folder / ("upgrades-" + KeyText(key) + ".txt");
}

// The set merges several figure files of the same toy id and variant into one key. An error while
// walking ends the walk and keeps the keys found so far.
std::set<Key> PendingFigures(const std::filesystem::path& folder,
                             const std::filesystem::path& figures_folder) {
  std::set<Key> pending;
  std::error_code error;
  std::filesystem::recursive_directory_iterator walk(figures_folder, error);
  for (const std::filesystem::recursive_directory_iterator end; !error && walk != end;
       walk.increment(error)) {
    std::error_code status_error;
    if (!walk->is_regular_file(status_error)) {
      continue;
    }
    const auto dump = portal::LoadFigureFile(walk->path());
    if (!dump) {
      continue;
    }
    const Key key{portal::FigureToyId(*dump), portal::FigureVariant(*dump)};
    std::error_code exists_error;
    if (!std::filesystem::exists(ListFile(folder, key), exists_error)) {
      pending.insert(key);
    }
  }
  return pending;
}

std::vector<Tree> GatherTrees(const std::vector<Key>& keys) {
  std::vector<Tree> trees;
  for (const Key& key : keys) {
    std::shared_ptr<const FigureUpgrades> upgrades = ProvidedUpgrades(key.first, key.second);
    // A figure whose records are not provided gets no tree, so it stays pending for the next
    // cycle.
    if (upgrades == nullptr) {
      continue;
    }
    Tree tree{.key = key, .upgrades = upgrades, .pictures = {}, .complete = true};
    for (const UpgradeGroup& group : upgrades->groups) {
      for (const UpgradeInfo& upgrade : group.upgrades) {
        Picture picture = upgrade.picture.empty() ? nullptr : ProvidedNamedImage(upgrade.picture);
        // An upgrade that names no picture does not make the tree incomplete; a named picture that
        // is not there yet does.
        tree.complete = tree.complete && (upgrade.picture.empty() || picture != nullptr);
        tree.pictures.push_back(std::move(picture));
      }
    }
    trees.push_back(std::move(tree));
  }
  return trees;
}

std::string PictureField(const std::filesystem::path& folder, const Tree& tree, std::size_t index) {
  const Picture& picture = tree.pictures[index];
  if (!UsablePicture(picture.get())) {
    return {};
  }
  const std::string name = "up-" + KeyText(tree.key) + "-" + std::to_string(index) + ".png";
  PlanExportFiles(1);
  const bool saved = ExportPng(folder / name, static_cast<std::int32_t>(picture->width),
                               static_cast<std::int32_t>(picture->height), picture->pixels.data());
  return saved ? name : std::string();
}

// Only path groups use up a number: groups of the kinds other, path, path give "-1", "0", "1".
std::string PathColumn(const UpgradeGroup& group, unsigned& paths) {
  if (group.kind != kUpgradeKindPath) {
    return "-1";
  }
  return std::to_string(paths++);
}

// False when the list could not be written (logged; asked again at the next start).
bool WriteList(const std::filesystem::path& folder, const Tree& tree) {
  std::string text;
  std::size_t index = 0;
  unsigned paths = 0;
  for (const UpgradeGroup& group : tree.upgrades->groups) {
    text += "P\t" + std::to_string(static_cast<std::int32_t>(group.kind)) + "\t" +
            PathColumn(group, paths) + "\t" + SanitizeLine(group.name) + "\t" +
            SanitizeLine(group.description) + "\n";
    for (const UpgradeInfo& upgrade : group.upgrades) {
      // PictureField saves the picture while the row is built, so the pictures are on disk before
      // the list that marks the figure as done. The index runs on across groups: after a group of
      // two upgrades the next one is number 2.
      text += "U\t" + SanitizeLine(upgrade.name) + "\t" +
              std::to_string(static_cast<std::uint32_t>(upgrade.cost)) + "\t" +
              std::to_string(upgrade.flag_bit) + "\t" +
              std::to_string(upgrade.other_path_flag_bit) + "\t" +
              PictureField(folder, tree, index++) + "\t" + SanitizeLine(upgrade.description) + "\n";
    }
  }
  PlanExportFiles(1);
  return ExportText(ListFile(folder, tree.key), text);
}

}  // namespace

void WriteUpgradeCache(const std::filesystem::path& folder,
                       const std::filesystem::path& figures_folder) {
  std::set<Key> pending = PendingFigures(folder, figures_folder);
  std::map<Key, int> tries;
  std::uint64_t written = 0;
  int empty_answers = 0;
  for (int cycle = 0; cycle < kCycles && empty_answers <= kEmptyAnswersGivenUp &&
                      !pending.empty() && !ExportShuttingDown();
       ++cycle) {
    // The task shares ownership of the keys, so it can still read them if it outlives this cycle.
    auto request = std::make_shared<const std::vector<Key>>(pending.begin(), pending.end());
    std::vector<Tree> answer;
    const UiAnswer asked =
        AskUiThread<std::vector<Tree>>([request] { return GatherTrees(*request); }, answer);
    if (asked == UiAnswer::kNoContext) {
      return;
    }
    if (asked == UiAnswer::kTimedOut) {
      continue;
    }
    empty_answers = answer.empty() ? empty_answers + 1 : 0;
    std::vector<Tree> done;
    for (Tree& tree : answer) {
      // The count is compared before it goes up: five incomplete answers see 0 to 4 and wait, the
      // sixth sees 5 and is accepted.
      if (!tree.complete && tries[tree.key]++ < kIncompleteAnswersWaited) {
        continue;
      }
      pending.erase(tree.key);
      done.push_back(std::move(tree));
    }
    // The lists and their pictures are written during the pause that follows,
    // which only waits for the game, as the figures' pictures are.
    std::future<std::uint64_t> writing =
        std::async(std::launch::async, [&folder, done = std::move(done)] {
          std::uint64_t lists = 0;
          for (const Tree& tree : done) {
            lists += WriteList(folder, tree) ? 1 : 0;
          }
          return lists;
        });
    PauseSteps(4);
    // Waits for the task before the next cycle, so two writers never overlap and the captured
    // folder reference stays valid.
    written += writing.get();
  }
  if (written != 0) {
    REXLOG_INFO("core", "Portal menu: the upgrades of {} figures for the launcher", written);
  }
}

}  // namespace brightkins
